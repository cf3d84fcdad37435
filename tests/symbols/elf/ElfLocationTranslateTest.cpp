// Location expressions into location records, case by case, with the
// engine's reports; the short texts of locations; their classes; and the
// call-frame register rules as locations.
#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/ElfLocDwarf.h"
#include "symbols/elf/ElfReloc.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <dwarf.h>

#include <cstddef>

namespace tarsus::test {
namespace {

// The core plug-ins fill register rules in this layout (plugins/include/CorePluginApi.h).
static_assert(sizeof(ELF_SYM_LOC) == kElfSymLocSize, "register rule records of the plug-in interface");
static_assert(offsetof(ELF_SYM_LOC, pieces) == 8, "pieces after the count");
// The record size alone would not show two fields changing places, so the offsets are pinned as
// well.
static_assert(offsetof(ELF_LOC_PIECE, address) == 4 && offsetof(ELF_LOC_PIECE, reg) == 8 &&
                  offsetof(ELF_LOC_PIECE, value) == 24 && offsetof(ELF_LOC_PIECE, base) == 32,
              "piece fields where the plug-ins write them");

// Builds an expected piece; fields not given are zero. The cases write kinds as numbers: 1 is a
// constant, 2 memory at a fixed address, 4 a register, 5 a register plus an offset, 6 memory at
// the place given by base, 11 memory relative to the frame base, 12 memory relative to the CFA, 16
// a computed value that has no place. MakePiece(6, 0, 0, 0, 0, 0, {5, 0, 13, -8}) is thus memory
// at R13 - 8.
ELF_LOC_PIECE MakePiece(U32 kind, U32 address, U32 reg, I32 offset, U64 value = 0, U32 size = 0,
                        ELF_BASE_LOC base = {})
{
  ELF_LOC_PIECE p{};
  p.kind = kind;
  p.address = address;
  p.reg = reg;
  p.offset = offset;
  p.value = value;
  p.size = size;
  p.base = base;
  return p;
}

// Compares field by field, so padding bytes cannot matter, and without ELF_IsSameLoc, which is
// itself under test below.
bool SamePiece(const ELF_LOC_PIECE& a, const ELF_LOC_PIECE& b)
{
  return a.kind == b.kind && a.address == b.address && a.reg == b.reg && a.offset == b.offset &&
         a.value == b.value && a.size == b.size && a.base.kind == b.base.kind && a.base.address == b.base.address &&
         a.base.reg == b.base.reg && a.base.offset == b.base.offset;
}

// Text for failure messages. The count is printed as it is, but at most two pieces are read, so a
// wrong count in a failing case is not followed out of the record.
std::string Describe(const ELF_SYM_LOC& loc)
{
  std::string text = std::to_string(loc.count) + " piece(s):";
  for (U32 i = 0; i < loc.count && i < 2; ++i) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    text += " {" + std::to_string(p.kind) + " " + std::to_string(p.address) + " " + std::to_string(p.reg) + " " +
            std::to_string(p.offset) + " v" + std::to_string(p.value) + " s" + std::to_string(p.size) + " base " +
            std::to_string(p.base.kind) + " " + std::to_string(p.base.reg) + " " + std::to_string(p.base.offset) +
            "}";
  }
  return text;
}

// One expression and what must come of it. A failed translation has result -1 and no pieces; an
// empty reports list means that the engine must stay silent, not that reports are ignored.
struct ExprCase {
  const char* what;
  std::vector<ElfLocOp> ops;
  U16 attribute;
  int result;                          // of the translation
  std::vector<ELF_LOC_PIECE> pieces;
  std::vector<U32> reports;            // engine error codes
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const ExprCase& c, std::ostream* os)
{
  *os << c.what;
}

// Serves both the parameterised cases and plain TEST_F tests; the latter have no parameter, so
// they must not call GetParam.
class Translate : public ElfEngineTest, public testing::WithParamInterface<ExprCase> {
protected:
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    file = ELF_Open(FindFirmware("demo_O0_d5")->Elf().c_str(), true);
    ASSERT_NE(file, nullptr);
    // Whatever the open reported is dropped here, so that Codes() in a test holds the codes of its
    // own calls.
    reports.clear();
  }

  ELF_FILE* file = nullptr;
};

// Operands as the library gives them: an offset as a signed number in the
// unsigned field, a block by its length and the address of its bytes.
Dwarf_Unsigned Signed(long long v)
{
  // The conversion wraps modulo 2^64: -8 becomes 0xFFFFFFFFFFFFFFF8, and the translation has to
  // turn that back into an offset of -8.
  return static_cast<Dwarf_Unsigned>(v);
}

// The operands carry only the address of these bytes, so they need static storage: the case table
// outlives the expression that builds it. Twelve bytes are more than the 64-bit value of a piece
// can hold.
const U8 kTwelveBytes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
const Dwarf_Unsigned kBytes = static_cast<Dwarf_Unsigned>(reinterpret_cast<uintptr_t>(kTwelveBytes));
const U8 kRegZeroBlock[] = {DW_OP_reg0};
const Dwarf_Unsigned kRegZero = static_cast<Dwarf_Unsigned>(reinterpret_cast<uintptr_t>(kRegZeroBlock));
// A piece kept as expression bytes; the case checks the bytes it names.
const ELF_LOC_PIECE kKept = MakePiece(ELF_LOC_EXPR, 0, 0, 0);

TEST_P(Translate, Operations)
{
  const ExprCase& c = GetParam();
  // Zeroed first, so a refused expression that writes nothing still compares as count 0.
  ELF_SYM_LOC loc{};
  EXPECT_EQ(ELF_TranslateLocOps(file, 0x1000, c.attribute, c.ops.data(), static_cast<U32>(c.ops.size()), &loc),
            c.result);
  // Must be an ASSERT: the loop below indexes the translated pieces by the expected count.
  ASSERT_EQ(loc.count, c.pieces.size()) << Describe(loc);
  for (size_t i = 0; i < c.pieces.size(); ++i) {
    if (c.pieces[i].kind == ELF_LOC_EXPR) {
      // Kept: the bytes the piece names are the operations written back.
      std::vector<U8> kept, expected;
      ASSERT_EQ(loc.pieces[i].kind, ELF_LOC_EXPR) << Describe(loc);
      ASSERT_TRUE(ELF_GetLocExpr(&loc.pieces[i], &kept));
      // The expected bytes come from the encoder, so this shows that the whole expression was
      // kept, not that the encoding is right; KeptOperationsAreDwarfBytes checks that against
      // bytes written by hand.
      ASSERT_TRUE(ElfEncodeLocOps(c.ops.data(), static_cast<U32>(c.ops.size()), &expected));
      EXPECT_EQ(kept, expected);
      continue;
    }
    EXPECT_TRUE(SamePiece(loc.pieces[i], c.pieces[i])) << Describe(loc);
  }
  EXPECT_EQ(Codes(), c.reports);
}

// Operations written back as DWARF bytes, operands in their own encodings.
TEST_F(Translate, KeptOperationsAreDwarfBytes)
{
  const ElfLocOp ops[] = {{DW_OP_fbreg, Signed(-64), 0},   {DW_OP_deref, 0, 0},
                          {DW_OP_plus_uconst, 200, 0},     {DW_OP_const2u, 0x101, 0},
                          {DW_OP_entry_value, 1, kRegZero}, {DW_OP_bregx, 80, Signed(-1)},
                          {DW_OP_stack_value, 0, 0}};
  std::vector<U8> bytes;
  ASSERT_TRUE(ElfEncodeLocOps(ops, 7, &bytes));
  // Small operands are LEB128. -64 fits one signed byte, 0x40, whose bit 6 is the sign; 200 is 72
  // + 128, so 0xC8 then 0x01; -1 is 0x7F. The constant of DW_OP_const2u takes a fixed two bytes,
  // and DW_OP_entry_value writes its block length before the block.
  const std::vector<U8> expected = {DW_OP_fbreg,   0x40, DW_OP_deref, DW_OP_plus_uconst, 0xC8, 0x01,
                                    DW_OP_const2u, 0x01, 0x01,        DW_OP_entry_value, 1,    DW_OP_reg0,
                                    DW_OP_bregx,   80,   0x7F,        DW_OP_stack_value};
  EXPECT_EQ(bytes, expected);
  // The same expression is kept once; another gets its own index.
  const ELF_LOC_PIECE a = ElfKeepLocExpr(file, bytes), b = ElfKeepLocExpr(file, bytes);
  const ELF_LOC_PIECE c = ElfKeepLocExpr(file, {DW_OP_lit1});
  EXPECT_TRUE(SamePiece(a, b));
  EXPECT_NE(a.address, c.address);
  // A piece of another kind, or an index past the table, names no bytes.
  ELF_LOC_PIECE past = a;
  // Only the index differs from the piece that works, so the refusal can have no other cause.
  past.address = 1000000;
  std::vector<U8> none;
  EXPECT_FALSE(ELF_GetLocExpr(&past, &none));
  ELF_LOC_PIECE other = a;
  other.kind = ELF_LOC_MEM;
  EXPECT_FALSE(ELF_GetLocExpr(&other, &none));
}

// The first cases fold into pieces: 0x20000100 plus 8 is memory at 0x20000108. The attribute
// matters: R13 - 8 as a frame base is that sum itself, kind 5, but as a location it is the memory
// there, kind 6 with the sum in base. An implicit value is read lowest byte first, so 2 bytes give
// 0x0201, while 12 bytes keep the first eight and report 103. Expressions that fit no piece
// succeed with kKept. Only the last two fail: the indexed address with report 107, the empty list
// silently.
INSTANTIATE_TEST_SUITE_P(Cases, Translate, testing::Values(
  ExprCase{"address plus offset", {{DW_OP_addr, 0x20000100, 0}, {DW_OP_plus_uconst, 8, 0}}, DW_AT_location, 0,
           {MakePiece(2, 0x20000108, 0, 0)}, {}},
  ExprCase{"register plus offset", {{DW_OP_reg3, 0, 0}, {DW_OP_plus_uconst, 4, 0}}, DW_AT_location, 0,
           {MakePiece(5, 0, 3, 4)}, {}},
  ExprCase{"breg in a frame base", {{DW_OP_breg13, Signed(-8), 0}}, DW_AT_frame_base, 0, {MakePiece(5, 0, 13, -8)},
           {}},
  ExprCase{"breg elsewhere", {{DW_OP_breg13, Signed(-8), 0}}, DW_AT_location, 0,
           {MakePiece(6, 0, 0, 0, 0, 0, {5, 0, 13, -8})}, {}},
  ExprCase{"bregx", {{DW_OP_bregx, 80, 8}}, DW_AT_location, 0, {MakePiece(6, 0, 0, 0, 0, 0, {5, 0, 80, 8})}, {}},
  ExprCase{"two register pieces", {{DW_OP_reg0, 0, 0}, {DW_OP_piece, 4, 0}, {DW_OP_reg1, 0, 0}, {DW_OP_piece, 4, 0}},
           DW_AT_location, 0, {MakePiece(4, 0, 0, 0, 0, 4), MakePiece(4, 0, 1, 0, 0, 4)}, {}},
  ExprCase{"a third piece",
           {{DW_OP_reg0, 0, 0}, {DW_OP_piece, 4, 0}, {DW_OP_reg1, 0, 0}, {DW_OP_piece, 4, 0}, {DW_OP_reg2, 0, 0}},
           DW_AT_location, 0, {kKept}, {}},
  ExprCase{"implicit value of 12 bytes", {{DW_OP_implicit_value, 12, kBytes}}, DW_AT_location, 0,
           {MakePiece(1, 0, 0, 0, 0x0807060504030201ull)}, {103}},
  ExprCase{"implicit value of 2 bytes", {{DW_OP_implicit_value, 2, kBytes}}, DW_AT_location, 0,
           {MakePiece(1, 0, 0, 0, 0x0201)}, {}},
  ExprCase{"frame base offset", {{DW_OP_fbreg, Signed(-20), 0}}, DW_AT_location, 0, {MakePiece(11, 0, 0, -20)}, {}},
  ExprCase{"register by number", {{DW_OP_regx, 80, 0}}, DW_AT_location, 0, {MakePiece(4, 0, 80, 0)}, {}},
  ExprCase{"constant", {{DW_OP_const2u, 0x1234, 0}}, DW_AT_location, 0, {MakePiece(1, 0, 0, 0, 0x1234)}, {}},
  // A literal is a constant, and a constant's stack value is that constant.
  ExprCase{"literal", {{DW_OP_lit5, 0, 0}, {DW_OP_stack_value, 0, 0}}, DW_AT_location, 0,
           {MakePiece(1, 0, 0, 0, 5)}, {}},
  ExprCase{"unsigned constant", {{DW_OP_constu, 300, 0}, {DW_OP_stack_value, 0, 0}}, DW_AT_location, 0,
           {MakePiece(1, 0, 0, 0, 300)}, {}},
  // The value of a register plus an offset keeps its register.
  ExprCase{"register value", {{DW_OP_breg3, Signed(-3), 0}, {DW_OP_stack_value, 0, 0}}, DW_AT_location, 0,
           {MakePiece(16, 0, 0, 0, 0, 0, {5, 0, 3, -3})}, {}},
  ExprCase{"register value with an added offset",
           {{DW_OP_breg3, 0, 0}, {DW_OP_plus_uconst, 4, 0}, {DW_OP_stack_value, 0, 0}}, DW_AT_location, 0,
           {MakePiece(16, 0, 0, 0, 0, 0, {5, 0, 3, 4})}, {}},
  // The evaluator finds such an entry value unknown when it is read.
  ExprCase{"entry value without a block", {{DW_OP_entry_value, 0, 0}, {DW_OP_stack_value, 0, 0}}, DW_AT_location, 0,
           {kKept}, {}},
  // Shapes beyond the pieces' are kept as their bytes, evaluated when read.
  ExprCase{"computed value",
           {{DW_OP_breg4, 0, 0}, {DW_OP_lit2, 0, 0}, {DW_OP_shra, 0, 0}, {DW_OP_stack_value, 0, 0}},
           DW_AT_location, 0, {kKept}, {}},
  ExprCase{"dereference", {{DW_OP_fbreg, Signed(-4), 0}, {DW_OP_deref, 0, 0}}, DW_AT_location, 0, {kKept}, {}},
  ExprCase{"two places without a piece", {{DW_OP_breg4, 0, 0}, {DW_OP_breg0, 0, 0}, {DW_OP_plus, 0, 0}},
           DW_AT_location, 0, {kKept}, {}},
  ExprCase{"bit piece", {{DW_OP_reg0, 0, 0}, {DW_OP_bit_piece, 4, 0}}, DW_AT_location, 0, {kKept}, {}},
  ExprCase{"indexed address", {{DW_OP_addrx, 1, 0}}, DW_AT_location, -1, {}, {107}},
  ExprCase{"no operations", {}, DW_AT_location, -1, {}, {}}));

// Entry values of the firmware: the block a DW_OP_entry_value carries, read
// through the library from the section that holds it.
TEST_F(Translate, EntryValuesOfTheFirmware)
{
  // The fixture's file is closed before its pointer is replaced by the optimised build.
  ELF_Close(file);
  file = ELF_Open(FindFirmware("demo_O2_d5")->Elf().c_str(), true);
  ASSERT_NE(file, nullptr);
  // is_even's parameter after its first range: DW_OP_entry_value(DW_OP_reg0); DW_OP_stack_value.
  U32 found = 0;
  ELF_ENTRY* n = nullptr;
  for (U32 i = 0; i < ELF_GetFuncCount(file) && !n; ++i) {
    ELF_ENTRY* f = ELF_GetEntry(file, ELF_GetFuncIndex(file, i));
    const char* name = ELF_GetDieName(f, 0);
    // A function entry without a nonzero low_pc is passed over, so the search goes on to the
    // is_even that has code. Its first local is the parameter.
    if (name && std::string(name) == "is_even" && ELF_GetAttrValue(f, DW_AT_low_pc, &found) && found)
      n = ELF_GetLocal(f, 0);
  }
  ASSERT_NE(n, nullptr);
  const U32 low = static_cast<U32>(ELF_GetAttrValue(ELF_GetParent(n), DW_AT_low_pc, &found));
  bool sawEntryValue = false;
  // Six addresses, two bytes apart, from the function's start. One of them with an entry value is
  // enough, so the test does not depend on where exactly the first range ends.
  for (U32 pc = low; pc < low + 12; pc += 2) {
    const ELF_SYM_LOC loc = ELF_GetDieLoc(n, pc);
    if (loc.count == 1 && loc.pieces[0].kind == ELF_LOC_ENTRY_VALUE) {
      // The base names where the value was on entry: kind 4, register 0, which is the DW_OP_reg0
      // of the block.
      EXPECT_EQ(loc.pieces[0].base.kind, 4u);
      EXPECT_EQ(loc.pieces[0].base.reg, 0u);
      sawEntryValue = true;
    }
  }
  EXPECT_TRUE(sawEntryValue);
  // Covers the second open too, since the reports were last cleared in SetUp.
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Translate, CallFrameCfaIsTheCfaRuleAtThePc)
{
  ELF_SYM_LOC cfa;
  const ELF_SYMBOL* main = nullptr;
  // A symbol without a name counts as "", because a std::string cannot be made from a null
  // pointer. The loop does not stop at a match, so the last "main" is used.
  for (U32 i = 0; i < ELF_GetSymCount(file); ++i)
    if (std::string(ELF_GetSymName(ELF_GetSymHandle(file, static_cast<I32>(i))) ?: "") == "main")
      main = ELF_GetSymEntry(file, i);
  ASSERT_NE(main, nullptr);
  // Bit 0 of a Thumb function's symbol value marks the instruction set and is not part of the
  // address: 0x8001 gives 0x8000, and 0x8004 is asked for.
  const U32 pc = (main->st_value & ~1u) + 4;
  ELF_GetCfaRule(&cfa, file, pc);
  ASSERT_EQ(cfa.count, 1u);
  EXPECT_EQ(cfa.pieces[0].kind, 5u);  // a register plus an offset
  const ElfLocOp cfaOp{DW_OP_call_frame_cfa, 0, 0};
  ELF_SYM_LOC loc;
  ASSERT_EQ(ELF_TranslateLocOps(file, pc, DW_AT_frame_base, &cfaOp, 1, &loc), 0);
  EXPECT_TRUE(SamePiece(loc.pieces[0], cfa.pieces[0]));
  // No rule outside every FDE: an empty piece.
  ASSERT_EQ(ELF_TranslateLocOps(file, 0xFFFFFF00, DW_AT_frame_base, &cfaOp, 1, &loc), 0);
  // The translation still succeeds here with a count of 1, so only kind 0 tells that there is no
  // rule.
  EXPECT_EQ(loc.count, 1u);
  EXPECT_EQ(loc.pieces[0].kind, 0u);
}

struct TextCase {
  ELF_LOC_PIECE piece;
  const char* text;
};

TEST(LocationText, FirstPieceByKind)
{
  // Addresses print in hexadecimal, offsets in decimal with the sign as an operator, and a zero
  // offset is left out. Kind 2 ignores its offset, so the 6 in its case does not show. Kind 6 puts
  // the offset after the bracket, kinds 10 to 12 inside it. The last case needs care in the
  // engine: the magnitude of INT32_MIN, 2147483648, does not fit a signed 32-bit number, so it
  // cannot be had by negating the offset in that type.
  const TextCase cases[] = {
    {MakePiece(1, 0, 0, 0, 7), "const"},
    {MakePiece(2, 0x20000100, 0, 6), "[20000100]"},
    {MakePiece(3, 0x1000, 0, 8), "[1000] + 8"},
    {MakePiece(3, 0x1000, 0, -8), "[1000] - 8"},
    {MakePiece(4, 0, 14, 0), "R14"},
    {MakePiece(4, 0, ELF_REG_SAME_VALUE, 0), "same as caller"},
    {MakePiece(4, 0, ELF_REG_UNDEFINED, 0), "<undefined>"},
    {MakePiece(5, 0, 7, 8), "R7 + 8"},
    {MakePiece(5, 0, 13, 0), "R13"},
    {MakePiece(5, 0, 13, -8), "R13 - 8"},
    {MakePiece(6, 0, 0, 0, 0, 0, {5, 0, 13, -8}), "[R13] - 8"},
    {MakePiece(6, 0, 0, 0, 0, 0, {5, 0, 4, 0}), "[R4]"},
    {MakePiece(7, 0, 0, 4), "SP + 4"},
    {MakePiece(8, 0, 0, 0), "BP"},
    {MakePiece(9, 0, 0, 8), "CFA + 8"},
    {MakePiece(10, 0, 0, -4), "[SP - 4]"},
    {MakePiece(11, 0, 0, -20), "[BP - 20]"},
    {MakePiece(12, 0, 0, -4), "[CFA - 4]"},
    {MakePiece(12, 0, 0, 0), "[CFA]"},
    {MakePiece(13, 0, 0, 2), "Parent value + 2"},
    {MakePiece(14, 0, 0, 0), "Parent loc"},
    {MakePiece(14, 0, 0, 12), "Parent loc + 12"},
    {MakePiece(15, 0, 0, 0, 0, 0, {4, 0, 0, 0}), "? (on entry)"},
    {MakePiece(16, 0, 0, 0, 0, 0, {5, 0, 3, 0}), "N/A"},
    {MakePiece(0, 0, 0, 0), "N/A"},
    {MakePiece(5, 0, 13, INT32_MIN), "R13 - 2147483648"},
  };
  for (const TextCase& c : cases) {
    ELF_SYM_LOC loc{};
    loc.count = 1;
    loc.pieces[0] = c.piece;
    EXPECT_STREQ(ELF_GetLocText(&loc), c.text);
  }
  ELF_SYM_LOC empty{};
  EXPECT_STREQ(ELF_GetLocText(&empty), "N/A");
  // Asked by plain number, so the test pins the numbers themselves besides the constants used
  // above.
  EXPECT_STREQ(ELF_GetRegName(1035), "same as caller");
  EXPECT_STREQ(ELF_GetRegName(1034), "<undefined>");
  EXPECT_STREQ(ELF_GetRegName(14), "R14");
}

// The copy has no bound of its own, so a caller must not pass more pieces than a location holds;
// the tests pass one or two.
ELF_SYM_LOC Loc(std::vector<ELF_LOC_PIECE> pieces)
{
  ELF_SYM_LOC loc{};
  loc.count = static_cast<U32>(pieces.size());
  for (size_t i = 0; i < pieces.size(); ++i)
    loc.pieces[i] = pieces[i];
  return loc;
}

TEST(LocationClasses, ByTheirFirstPiece)
{
  const ELF_SYM_LOC empty{};
  const ELF_SYM_LOC reg = Loc({MakePiece(4, 0, 3, 0)});
  const ELF_SYM_LOC mem = Loc({MakePiece(2, 0x100, 0, 0)});
  const ELF_SYM_LOC regThenMem = Loc({MakePiece(4, 0, 3, 0, 0, 4), MakePiece(2, 0x100, 0, 0, 0, 4)});
  const ELF_SYM_LOC constant = Loc({MakePiece(1, 0, 0, 0, 5)});
  const ELF_SYM_LOC undefined = Loc({MakePiece(4, 0, ELF_REG_UNDEFINED, 0)});
  const ELF_SYM_LOC frame = Loc({MakePiece(11, 0, 0, -8)});
  // A location without pieces belongs to no class, though its zeroed first piece could be read.
  EXPECT_FALSE(ELF_IsMixedLoc(&empty));
  EXPECT_FALSE(ELF_IsRegisterLoc(&empty));
  EXPECT_FALSE(ELF_IsMemoryLoc(&empty));
  EXPECT_FALSE(ELF_IsLocDirect(&empty));
  EXPECT_TRUE(ELF_IsRegisterLoc(&reg));
  EXPECT_TRUE(ELF_IsMemoryLoc(&mem));
  EXPECT_FALSE(ELF_IsMixedLoc(&regThenMem));  // two pieces never report mixed
  // The memory piece behind the register does not change the class.
  EXPECT_TRUE(ELF_IsRegisterLoc(&regThenMem));
  EXPECT_TRUE(ELF_IsConstLoc(&constant));
  EXPECT_FALSE(ELF_IsConstLoc(&reg));
  EXPECT_TRUE(ELF_IsLocDirect(&regThenMem));
  EXPECT_TRUE(ELF_IsLocDirect(&constant));
  // This has the same kind as reg, so the register number must be looked at too: an undefined
  // register holds nothing to read directly.
  EXPECT_FALSE(ELF_IsLocDirect(&undefined));
  EXPECT_FALSE(ELF_IsLocDirect(&frame));
  EXPECT_TRUE(ELF_IsMemoryLoc(&frame));
}

TEST(LocationClasses, SameLocationComparesEveryFieldOfEveryPiece)
{
  const ELF_BASE_LOC base = {12, 0x20, 7, -4};
  // Every field is nonzero, so none of them agrees with a changed copy merely because both were
  // left at zero.
  const ELF_SYM_LOC one = Loc({MakePiece(6, 0x100, 3, 8, 5, 4, base)});
  const ELF_SYM_LOC two = Loc({MakePiece(4, 0, 3, 0, 0, 4), MakePiece(2, 0x100, 0, 0, 0, 4)});
  // Each case changes one thing of a copy of its base location.
  struct Case {
    const char* what;
    const ELF_SYM_LOC& from;
    // Edits a copy, never the base. The two offset cases only flip the sign, 8 to -8 and -4 to 4,
    // so comparing magnitudes would not pass. The last case changes pieces[1] of a location whose
    // count is 1: what lies beyond the count must not matter.
    void (*change)(ELF_SYM_LOC&);
    bool same;
  } const cases[] = {
    {"unchanged", one, [](ELF_SYM_LOC&) {}, true},
    {"two pieces unchanged", two, [](ELF_SYM_LOC&) {}, true},
    {"kind", one, [](ELF_SYM_LOC& l) { l.pieces[0].kind = 5; }, false},
    {"address", one, [](ELF_SYM_LOC& l) { l.pieces[0].address++; }, false},
    {"register", one, [](ELF_SYM_LOC& l) { l.pieces[0].reg++; }, false},
    {"offset", one, [](ELF_SYM_LOC& l) { l.pieces[0].offset = -8; }, false},
    {"size", one, [](ELF_SYM_LOC& l) { l.pieces[0].size = 2; }, false},
    {"value", one, [](ELF_SYM_LOC& l) { l.pieces[0].value = 6; }, false},
    {"base kind", one, [](ELF_SYM_LOC& l) { l.pieces[0].base.kind = 11; }, false},
    {"base address", one, [](ELF_SYM_LOC& l) { l.pieces[0].base.address++; }, false},
    {"base register", one, [](ELF_SYM_LOC& l) { l.pieces[0].base.reg++; }, false},
    {"base offset", one, [](ELF_SYM_LOC& l) { l.pieces[0].base.offset = 4; }, false},
    {"second piece", two, [](ELF_SYM_LOC& l) { l.pieces[1].address += 4; }, false},
    {"piece count", two, [](ELF_SYM_LOC& l) { l.count = 1; }, false},
    {"unused piece", one, [](ELF_SYM_LOC& l) { l.pieces[1].kind = 2; }, true},
  };
  for (const Case& c : cases) {
    ELF_SYM_LOC changed = c.from;
    c.change(changed);
    // Asked in both orders, since the answer must not depend on which side holds the change.
    EXPECT_EQ(ELF_IsSameLoc(&c.from, &changed), c.same) << c.what;
    EXPECT_EQ(ELF_IsSameLoc(&changed, &c.from), c.same) << c.what;
  }
  ELF_SYM_LOC malformed = one;
  malformed.count = 3;
  // A count of 3 is refused even when a location is compared with itself, so a shortcut for equal
  // pointers must not come before the check of the count.
  EXPECT_FALSE(ELF_IsSameLoc(&malformed, &malformed));
  const ELF_SYM_LOC empty{};
  EXPECT_TRUE(ELF_IsSameLoc(&empty, &empty));
  EXPECT_FALSE(ELF_IsSameLoc(&empty, &one));
  EXPECT_FALSE(ELF_IsSameLoc(&one, nullptr));
  EXPECT_FALSE(ELF_IsSameLoc(nullptr, &one));
  // Two null pointers are the same location, but null and a real location are not.
  EXPECT_TRUE(ELF_IsSameLoc(nullptr, nullptr));
}

// The inputs of one register rule: reg is the register the rule is for, ruleRegister the one it
// refers to or a special number. A piece of kind 0 means that no location is expected.
struct RuleCase {
  U32 valueType, offsetRelevant, reg, ruleRegister;
  I32 offset;
  ELF_LOC_PIECE piece;
  std::vector<U32> reports;
};

// Needs no firmware, because ELF_RuleToLoc works from its arguments and the stack pointer index
// alone.
class RuleToLoc : public ElfEngineTest {};

TEST_F(RuleToLoc, EveryRuleShape)
{
  ELF_SetSpRegIndex(13);
  // With an offset, value type 1 gives the sum CFA + 8 itself and value type 0 the memory at CFA -
  // 8. The exception is the stack pointer's own rule, which stays R13 + 8, so the index set above
  // has to be 13. Without an offset the result is a register: its own for the same-value rule,
  // otherwise the one named. Types 2, 3 and 5 give no location and one report each.
  const RuleCase cases[] = {
    {0, 0, 4, ELF_REG_SAME_VALUE, 0, MakePiece(4, 0, 4, 0), {}},
    {1, 1, 4, 13, 8, MakePiece(9, 0, 0, 8), {}},
    {0, 0, 4, 5, 0, MakePiece(4, 0, 5, 0), {}},
    {0, 0, 4, ELF_REG_UNDEFINED, 0, MakePiece(4, 0, ELF_REG_UNDEFINED, 0), {}},
    {0, 1, 13, 13, 8, MakePiece(5, 0, 13, 8), {}},   // the CFA rule, given for the stack pointer
    {0, 1, 4, 13, -8, MakePiece(12, 0, 0, -8), {}},
    {0, 1, 0, 13, -8, MakePiece(12, 0, 0, -8), {}},  // r0 is an ordinary register
    {2, 0, 4, 0, 0, MakePiece(0, 0, 0, 0), {115}},
    {3, 0, 4, 0, 0, MakePiece(0, 0, 0, 0), {116}},
    {5, 0, 4, 0, 0, MakePiece(0, 0, 0, 0), {117}},
  };
  for (const RuleCase& c : cases) {
    // All cases share one test, so earlier codes have to go before the next comparison.
    reports.clear();
    // Not initialised here, so the call must fill the first piece even when it sets the count to
    // 0; SamePiece reads it either way.
    ELF_SYM_LOC loc;
    ELF_RuleToLoc(&loc, c.valueType, c.offsetRelevant, c.reg, c.ruleRegister, c.offset);
    EXPECT_EQ(loc.count, c.piece.kind ? 1u : 0u) << Describe(loc);
    EXPECT_TRUE(SamePiece(loc.pieces[0], c.piece)) << Describe(loc);
    EXPECT_EQ(Codes(), c.reports);
  }
  // The index is engine-wide state and would otherwise carry over into later tests.
  ELF_SetSpRegIndex(0);
}

}  // namespace
}  // namespace tarsus::test
