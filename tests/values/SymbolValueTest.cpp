// Symbol values from their bytes: numbers of every width, bit-fields (the
// field, sign-extended when signed), stored bytes and texts, the locations
// of members and pointer targets next to nm's addresses, and reads without
// a connected target.
#include "values/Symbol.h"

#include "core/BaseTypes.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tarsus::test {
namespace {

QByteArray Bytes(U64 value, int size)
{
  return QByteArray(reinterpret_cast<const char*>(&value), size);
}

class SymbolValue : public LoadedDemoTest {
protected:
  U64 NmAddress(const char* name)
  {
    for (const NmSymbol& s : Nm(variant->Elf()))
      if (s.name == name)
        return s.addr;
    ADD_FAILURE() << "nm has no " << name;
    return 0;
  }
};

struct NumberCase {
  const char* root;
  int member;  // -1: the root itself
  U64 bytes;
  int size;
  U64 u64;       // GetValueU64 with bit-fields applied
  U64 u64Raw;    // without
  I64 i64;       // GetValueI64
  I64 intValue;  // GetIntValue
};

// g_flags: mode:3 at bit 0, level:5 (signed) at bit 3, enabled:1 at bit 8.
const NumberCase kNumberCases[] = {
  {"g_uchar", -1, 200, 1, 200, 200, -56, 200},
  {"g_schar", -1, 0xC8, 1, 0xC8, 0xC8, -56, -56},
  {"g_short", -1, 0xFB2E, 2, 0xFB2E, 0xFB2E, -1234, -1234},
  {"g_ushort", -1, 60000, 2, 60000, 60000, 60000 - 65536, 60000},
  {"g_uint", -1, 4000000000u, 4, 4000000000u, 4000000000u, I64(4000000000u) - (I64(1) << 32), 4000000000u},
  {"g_llong", -1, U64(-9000000000000000000LL), 8, U64(-9000000000000000000LL), U64(-9000000000000000000LL),
   -9000000000000000000LL, -9000000000000000000LL},
  {"g_bool", -1, 0x02, 1, 1, 1, 1, 1},
  {"g_flags", 0, 0x1CD, 4, 5, 0x1CD, 5, 5},
  // A signed field gives the field, sign-extended: -7, never the unit.
  {"g_flags", 1, 0x1CD, 4, 25, 0x1CD, -7, -7},
  {"g_flags", 2, 0x1CD, 4, 1, 0x1CD, 1, 1},
  // The neighbours change, the field does not.
  {"g_flags", 1, 0x88, 4, 17, 0x88, -15, -15},
  {"g_flags", 1, 0x47, 4, 8, 0x47, 8, 8},
};

TEST_F(SymbolValue, NumbersOfEveryWidthAndBitField)
{
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(std::string(c.root) + " member " + std::to_string(c.member));
    CSymbol root = Root(c.root);
    CSymbol& s = c.member < 0 ? root : root.GetChild(c.member);
    s.SetData(Bytes(c.bytes, c.size));
    bool valid = false;
    EXPECT_EQ(s.GetValueU64(&valid, true), c.u64);
    EXPECT_TRUE(valid);
    EXPECT_EQ(s.GetValueU64(&valid, false), c.u64Raw);
    EXPECT_EQ(static_cast<I64>(s.GetValueI64(&valid)), c.i64);
    EXPECT_TRUE(valid);
    EXPECT_EQ(static_cast<I64>(s.GetIntValue(&valid)), c.intValue);
    EXPECT_TRUE(valid);
  }
}

TEST_F(SymbolValue, FloatsWidenAndShortValuesAreNoFloats)
{
  CSymbol f = Root("g_float");
  f.SetData(Bytes(0x3FC00000, 4));
  bool valid = false;
  EXPECT_EQ(f.GetValueF64(&valid), 1.5);
  EXPECT_TRUE(valid);
  CSymbol d = Root("g_double");
  double minus = -2.25;
  d.SetData(QByteArray(reinterpret_cast<const char*>(&minus), 8));
  EXPECT_EQ(d.GetValueF64(&valid), -2.25);
  CSymbol s = Root("g_short");
  s.SetData(Bytes(3, 2));
  EXPECT_EQ(s.GetValueF64(&valid), 0.0);
  EXPECT_FALSE(valid);
}

TEST_F(SymbolValue, TooFewBytesGiveNoValue)
{
  CSymbol s = Root("g_int");
  bool valid = true;
  EXPECT_EQ(s.GetValueU64(&valid, true), 0u);
  EXPECT_FALSE(valid);
  EXPECT_FALSE(s.HasValue());
  s.SetData(Bytes(7, 4));
  EXPECT_TRUE(s.HasValue());
}

TEST_F(SymbolValue, StoredBytesAreSizedToTheSymbol)
{
  CSymbol s = Root("g_int");
  EXPECT_TRUE(s.SetData(Bytes(0x1234, 2)));
  EXPECT_EQ(s.GetData(), QByteArray("\x34\x12\x00\x00", 4));
  EXPECT_FALSE(s.SetData(Bytes(0x1234, 2)));
  EXPECT_FALSE(s.SetData(QByteArray(9, 'x')));
  EXPECT_EQ(s.GetData(), QByteArray("\x34\x12\x00\x00", 4));
  // New bytes forget the text; the same bytes keep it.
  CSymbol p = Root("g_greeting");
  p.SetData(Bytes(0x1000, 4));
  p.SetTextData("hi");
  p.SetData(Bytes(0x1000, 4));
  EXPECT_FALSE(p.GetTextData().isEmpty());
  p.SetData(Bytes(0x1004, 4));
  EXPECT_TRUE(p.GetTextData().isEmpty());
  // Aggregates take bytes as they are.
  CSymbol r = Root("g_point");
  EXPECT_TRUE(r.SetData(QByteArray(12, 'a')));
  EXPECT_EQ(r.GetData().size(), 12);
}

struct TextCase {
  QByteArray bytes;
  const char* text;
};

TEST_F(SymbolValue, CharacterTexts)
{
  const TextCase cases[] = {
    {QByteArray("ab\n\0zz", 6), "ab\\n"},
    {QByteArray("abc", 3), "abc..."},
    {QByteArray("a\rb\0", 4), "a\\rb"},
    {QByteArray("\xe9t\xe9\0", 4), "\xc3\xa9t\xc3\xa9"},
    {QByteArray(), ""},
  };
  CSymbol s = Root("g_text");
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_TRUE(s.SetTextData(c.bytes));
    EXPECT_EQ(s.GetTextData(), QByteArray(c.text));
  }
}

TEST_F(SymbolValue, MembersAndPointerTargetsLieWhereNmSays)
{
  CSymbol record = Root("g_record");
  const U64 base = NmAddress("g_record");
  ELF_SYM_LOC loc = record.GetDataLoc();
  ASSERT_EQ(loc.count, 1u);
  EXPECT_EQ(loc.pieces[0].address, base);
  // origin at 12, its y 2 further.
  CSymbol& y = record.GetMember("origin").GetMember("y");
  loc = y.GetDataLoc();
  ASSERT_EQ(loc.count, 1u);
  EXPECT_EQ(loc.pieces[0].kind, U32(ELF_LOC_MEM));
  EXPECT_EQ(loc.pieces[0].address, base + 14);
  bool valid = false;
  EXPECT_EQ(y.GetAddress(&valid), base + 14);
  EXPECT_TRUE(valid);

  CSymbol pint = Root("g_pint");
  // Unread and null pointers have no target.
  EXPECT_EQ(pint.GetChild(0).GetDataLoc().count, 0u);
  pint.SetData(Bytes(0, 4));
  EXPECT_TRUE(pint.IsNullPointer());
  EXPECT_EQ(pint.GetChild(1).GetDataLoc().count, 0u);
  pint.SetData(Bytes(0x20000100, 4));
  EXPECT_FALSE(pint.IsNullPointer());
  EXPECT_EQ(pint.GetTextAddress(), 0x20000100u);
  for (int i : {0, 3}) {
    loc = pint.GetChild(i).GetDataLoc();
    ASSERT_EQ(loc.count, 1u);
    EXPECT_EQ(loc.pieces[0].kind, U32(ELF_LOC_MEM));
    EXPECT_EQ(loc.pieces[0].address, 0x20000100u + 4u * i);
  }
  // An array gives its address as value and text address.
  CSymbol text = Root("g_text");
  EXPECT_EQ(text.GetValueU64(&valid, true), NmAddress("g_text"));
  EXPECT_EQ(text.GetTextAddress(), NmAddress("g_text"));
  // Something of size 4 has no text.
  EXPECT_EQ(Root("g_int").GetTextAddress(), ~U64(0));
}

TEST_F(SymbolValue, AMemberOfAStructInARegisterKeepsTheRegisterPiece)
{
  // A 4-byte struct the compiler keeps in r5.
  CSymbol point = Root("g_point");
  SYM_INFO info{};
  info.location.count = 1;
  info.location.pieces[0].kind = ELF_LOC_REG;
  info.location.pieces[0].reg = 5;
  info.location.pieces[0].size = 4;
  info.size = point.GetSize();
  CSymbol held(GlobalVariable("g_point"), "p", point.GetTypeName(), info, nullptr);
  for (const char* member : {"x", "y"}) {
    SCOPED_TRACE(member);
    const ELF_SYM_LOC loc = held.GetMember(member).GetDataLoc();
    EXPECT_EQ(std::memcmp(&loc, &info.location, sizeof loc), 0) << "the register piece unchanged";
  }
}

TEST_F(SymbolValue, ReadsWithoutAConnectedTarget)
{
  ASSERT_FALSE(CDevice::Instance()->Connected.load());
  CSymbol s = Root("g_int");
  s.SetData(Bytes(0x55, 4));
  EXPECT_EQ(s.ReadData(~U64(0), 4, 0xFFFFFFFF, CNamedAddrRanges()), 0);
  EXPECT_EQ(s.GetData(), QByteArray(4, '\0'));
  EXPECT_EQ(s.ReadData(~U64(0), 0, 0xFFFFFFFF, CNamedAddrRanges()), -1);
  // A constant location reads its constant.
  CSymbol c(QStringLiteral("c"), BASE_TYPE_INT, [] {
    ELF_SYM_LOC l{};
    l.count = 1;
    l.pieces[0].kind = ELF_LOC_CONST;
    l.pieces[0].value = 0x11223344;
    return l;
  }());
  EXPECT_EQ(c.ReadData(~U64(0), 4, 0xFFFFFFFF, CNamedAddrRanges()), 0);
  EXPECT_EQ(c.GetData(), Bytes(0x11223344, 4));
  // Forgetting values reaches the cached children.
  CSymbol r = Root("g_point");
  r.SetData(QByteArray(4, 'a'));
  r.GetChild(0).SetData(Bytes(1, 2));
  r.Invalidate();
  EXPECT_TRUE(r.GetData().isEmpty());
  EXPECT_TRUE(r.GetChild(0).GetData().isEmpty());
}

struct ImageReadCase {
  const char* what;
  U32 offset;  // from the variable's address
  int size;
  U32 limit;
  QByteArray data;
};

// The evaluator's image of two ranges (8 bytes at the variable, 4 bytes 0x100
// further) holds 0x11 ... 0x1C; without a target, reads that lie in it give
// its bytes, any other read zeros as before.
TEST_F(SymbolValue, ReadsInsideTheMemoryImageWithoutAConnectedTarget)
{
  ASSERT_FALSE(CDevice::Instance()->Connected.load());
  const U32 address = static_cast<U32>(NmAddress("g_int"));
  ASSERT_NE(address, 0u);
  const U8 image[] = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C};
  CNamedAddrRanges context;
  context.ranges = {CAddrRange(address, 8), CAddrRange(address + 0x100, 4)};
  context.number = sizeof image;
  context.value = static_cast<U64>(reinterpret_cast<uintptr_t>(image));
  const QByteArray zeros(4, '\0');
  for (const ImageReadCase& c : {ImageReadCase{"first range", 0, 4, 0xFFFFFFFF, QByteArray("\x11\x12\x13\x14")},
                                 ImageReadCase{"inside", 5, 2, 0xFFFFFFFF, QByteArray("\x16\x17")},
                                 ImageReadCase{"second range", 0x100, 4, 0xFFFFFFFF, QByteArray("\x19\x1A\x1B\x1C")},
                                 ImageReadCase{"past the first range", 6, 4, 0xFFFFFFFF, zeros},
                                 ImageReadCase{"outside", 0x80, 4, 0xFFFFFFFF, zeros},
                                 ImageReadCase{"limited below the size", 0, 4, 2, QByteArray(2, '\0')}}) {
    SCOPED_TRACE(c.what);
    CSymbol s = Root("g_int");
    s.SetData(Bytes(0x55, 4));
    EXPECT_EQ(s.ReadData(address + c.offset, c.size, c.limit, context), SYM_READ_OK);
    EXPECT_EQ(s.GetData(), c.data);
  }
  // Without the image's bytes the ranges alone give zeros.
  context.value = 0;
  CSymbol s = Root("g_int");
  EXPECT_EQ(s.ReadData(address, 4, 0xFFFFFFFF, context), SYM_READ_OK);
  EXPECT_EQ(s.GetData(), zeros);
}

}  // namespace
}  // namespace tarsus::test
