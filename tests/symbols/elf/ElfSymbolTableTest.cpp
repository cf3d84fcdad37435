// The symbol copy: sorting, inferred sizes, the function list with its
// tie-break, lookups by address, and symbol handles.
#include "symbols/elf/ElfSymbols.h"
#include "tests/symbols/elf/ElfImageBuilder.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <cstring>

namespace tarsus::test {
namespace {

const U8 OBJECT = 1, FUNC = 2, THUMB_FUNC = 13, NOTYPE = 0;

class SymbolTable : public ElfEngineTest {
protected:
  // .text at 0x1000 of `textSize` bytes and .data at 0x20000000 of 0x100 bytes.
  SymbolTable() : text(b.AddSection({".text", 1, 6, 0x1000, std::vector<U8>(0x400, 0)})),
                  data(b.AddSection({".data", 1, 3, 0x20000000, std::vector<U8>(0x100, 0)})) {}

  U32 Add(const char* name, U32 value, U32 size, U8 type, U32 section)
  {
    return b.AddSymbol({name, value, size, type, 1, static_cast<U16>(section)});
  }

  ELF_FILE* Open()
  {
    file = ELF_Open(WriteTempFile("symbols.elf", b.Build()).c_str(), false);
    EXPECT_NE(file, nullptr);
    return file;
  }

  U32 SizeOf(U32 index) { return ELF_GetSymEntry(file, index)->st_size; }

  std::string At(U32 address, bool containingOnly)
  {
    const I32 index = ELF_FindSymByAddr(file, address, containingOnly);
    return index < 0 ? "-" : ELF_GetSymName(ELF_MakeSymHandle(file, index));
  }

  std::vector<std::string> FuncList()
  {
    std::vector<std::string> names;
    for (U32 pos = 0; pos < ELF_GetFuncSymCount(file); ++pos)
      names.push_back(ELF_GetSymName(ELF_MakeSymHandle(file, ELF_GetFuncSym(file, static_cast<I32>(pos)))));
    return names;
  }

  ElfImageBuilder b;
  const U32 text;
  const U32 data;
  ELF_FILE* file = nullptr;
};

TEST_F(SymbolTable, ThumbFunctionCoversItsBytes)
{
  Add("f", 0x1001, 0x20, FUNC, text);
  Add("arm", 0x1100, 8, FUNC, text);
  Open();
  for (U32 address : {0x1000u, 0x1001u, 0x101Fu})
    EXPECT_EQ(At(address, true), "f") << std::hex << address;
  EXPECT_EQ(At(0x1020, true), "-");
  EXPECT_EQ(At(0x1021, true), "-");
  EXPECT_EQ(At(0x1021, false), "f");  // nearest function below
  EXPECT_EQ(At(0x1100, true), "arm");  // key 0x1101 lies inside
  EXPECT_EQ(At(0x1107, true), "arm");
  EXPECT_EQ(At(0x1108, true), "-");
  EXPECT_EQ(At(0x0FFF, false), "-");
}

// Of several functions at one address the list keeps the largest, and of equal
// sizes the one with the lower symbol index, whatever order the sort left.
TEST_F(SymbolTable, OneFunctionPerAddress)
{
  Add("small", 0x1001, 4, FUNC, text);
  Add("large", 0x1001, 16, FUNC, text);
  Add("first", 0x1101, 8, THUMB_FUNC, text);
  Add("second", 0x1101, 8, FUNC, text);
  Add("late_large", 0x1201, 4, FUNC, text);
  Add("late_small", 0x1201, 2, FUNC, text);
  Open();
  EXPECT_EQ(FuncList(), (std::vector<std::string>{"large", "first", "late_large"}));
  EXPECT_EQ(At(0x100E, true), "large");
}

TEST_F(SymbolTable, MappingSymbolsAndLowAddressesStayOut)
{
  Add("zero", 0, 4, FUNC, text);
  Add("one", 1, 4, FUNC, text);
  Add("$t", 0x1001, 4, FUNC, text);
  Add("?x", 0x1011, 4, FUNC, text);
  Add("obj", 0x1021, 4, OBJECT, text);
  Add("real", 0x1031, 4, FUNC, text);
  Open();
  EXPECT_EQ(FuncList(), std::vector<std::string>{"real"});
}

TEST_F(SymbolTable, DataObjectSizesFromTheNextSymbol)
{
  const U32 a = Add("a", 0x20000000, 0, OBJECT, data);
  Add("b", 0x2000000C, 4, OBJECT, data);
  const U32 last = Add("last", 0x200000F0, 0, OBJECT, data);
  Add("beyond", 0x20000200, 4, NOTYPE, data);  // past .data's end
  const U32 far = Add("far", 0x20000010, 0, OBJECT, data);
  for (U32 i = 0; i < 9; ++i)
    Add("same", 0x20000010, 0, NOTYPE, data);  // nine symbols at far's own address
  Add("after", 0x20000020, 0, NOTYPE, data);
  const U32 sized = Add("sized", 0x20000080, 3, OBJECT, data);
  Open();
  EXPECT_EQ(SizeOf(a), 12u);
  EXPECT_EQ(SizeOf(last), 0u);
  EXPECT_EQ(SizeOf(far), 0u);  // the next higher symbol lies ten positions on
  EXPECT_EQ(SizeOf(sized), 3u);
}

TEST_F(SymbolTable, FunctionSizesUpToTheNextFunction)
{
  const U32 f = Add("f", 0x1001, 0, THUMB_FUNC, text);
  Add("data_in_between", 0x1010, 0, OBJECT, text);
  const U32 g = Add("g", 0x1041, 0, FUNC, text);
  const U32 tail = Add("tail", 0x1301, 0, FUNC, text);
  Open();
  EXPECT_EQ(SizeOf(f), 0x40u);
  EXPECT_EQ(SizeOf(g), 0x2C0u);
  EXPECT_EQ(SizeOf(tail), 0x100u);  // up to the end of .text at 0x1400
  EXPECT_EQ(At(0x133F, true), "tail");
}

TEST_F(SymbolTable, InferredSizesAboveTheLimitAreRefused)
{
  const U32 big = b.AddSection({".big", 1, 6, 0, {}, 0x01000000});
  const U32 f = Add("f", 0x0, 0, FUNC, big);
  Add("g", 0x00F00001, 4, FUNC, big);
  Open();
  EXPECT_EQ(SizeOf(f), 0u);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 0u);
  EXPECT_EQ(reports[0].flags, 9u);
  EXPECT_EQ(reports[0].text, "Symbol at 0: did not pass allocation size sanity check");
}

TEST_F(SymbolTable, ManySymbolsAtOneAddressStayQuick)
{
  // Equal values must not make the search for the next function quadratic.
  for (U32 i = 0; i < 20000; ++i)
    Add("same", 0x1001, 0, FUNC, text);
  Add("next", 0x1101, 4, FUNC, text);
  Open();
  EXPECT_EQ(SizeOf(1), 0x100u);
  EXPECT_EQ(SizeOf(20000), 0x100u);
}

TEST_F(SymbolTable, HandlesAndTheirQueries)
{
  const U32 f = Add("f", 0x1001, 0x20, FUNC, text);
  b.AddSymbol({"local", 0x20000000, 4, OBJECT, 0, static_cast<U16>(data)});
  ELF_FILE* other = ELF_Open(WriteTempFile("first.elf", b.Build()).c_str(), false);
  Open();
  ASSERT_EQ(ELF_GetSlot(file), 1);
  const ELF_SYM_HANDLE h = ELF_MakeSymHandle(file, static_cast<I32>(f));
  EXPECT_EQ(h, 0xE0FE0F0200000000ull | (1ull << 35) | f);
  EXPECT_EQ(ELF_GetSymHandle(file, static_cast<I32>(f)), h);
  EXPECT_EQ(ELF_GetSymTag(h), 2u);
  EXPECT_EQ(ELF_GetSymBinding(h), 1u);
  EXPECT_EQ(ELF_GetSymValue(h), 0x1001u);
  EXPECT_STREQ(ELF_GetSymName(h), "f");
  EXPECT_EQ(ELF_GetSymBinding(ELF_MakeSymHandle(file, 2)), 0u);
  EXPECT_EQ(ELF_GetSymValue(ELF_MakeSymHandle(other, static_cast<I32>(f))), 0x1001u);

  const U32 count = ELF_GetSymCount(file);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(ELF_GetSymHandle(file, static_cast<I32>(count)), 0u);
  EXPECT_EQ(ELF_GetSymHandle(file, -1), 0u);
  EXPECT_EQ(ELF_GetSymEntry(file, count), nullptr);
  EXPECT_EQ(ELF_GetFuncSym(file, 1), -1);

  const ELF_SYM_HANDLE others[] = {
    0,
    h ^ (1ull << 63),                                    // marker differs
    (h & ~(7ull << 35)) | (3ull << 35),                  // slot 3
    (h & ~(7ull << 32)) | (3ull << 32),                  // kind 3
    (h & ~(7ull << 32)) | (1ull << 32),                  // kind 1: no entry registered
    (h & ~0xFFFFFFFFull) | count,                        // index past the symbols
  };
  for (ELF_SYM_HANDLE bad : others) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ELF_GetSymTag(bad), 65535u);
    EXPECT_EQ(ELF_GetSymBinding(bad), 16u);
    EXPECT_EQ(ELF_GetSymValue(bad), 0u);
    EXPECT_EQ(ELF_GetSymName(bad), nullptr);
  }
}

TEST_F(SymbolTable, NamesOutsideTheStringTableAreNotRead)
{
  b.AddSymbol({"ok", 0x1001, 4, FUNC, 1, static_cast<U16>(text)});
  std::vector<U8> bytes = b.Build();
  // st_name of symbol 1 (the .symtab is section 3, its data starts at its sh_offset).
  U32 shoff, symtabOffset;
  std::memcpy(&shoff, &bytes[32], 4);
  std::memcpy(&symtabOffset, &bytes[shoff + 3 * 40 + 16], 4);
  const U32 farAway = 0x7FFFFFFF;
  std::memcpy(&bytes[symtabOffset + 16], &farAway, 4);
  file = ELF_Open(WriteTempFile("badname.elf", bytes).c_str(), false);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(ELF_GetSymName(ELF_MakeSymHandle(file, 1)), nullptr);
  EXPECT_EQ(ELF_GetFuncSymCount(file), 1u);  // a nameless function still has its address
}

}  // namespace
}  // namespace tarsus::test
