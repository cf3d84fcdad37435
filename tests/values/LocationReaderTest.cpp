// Every command's reading of five location texts on the demo firmware, where
// the function add meets the address 0xADD: addresses against nm and the
// line table objdump decodes, source lines and functions against addr2line,
// declarations against the source text, at -O0 and with inlining at -O2.
#include "values/LocationReader.h"

#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

#include <algorithm>
#include <map>

namespace tarsus::test {
namespace {
namespace reading {

// What a text should read as; each is worked out from the reference tools.
enum Want {
  Nothing,
  AddAddress,        // nm's add
  HexAdd,            // the number 0xADD
  Hex100,            // the number 0x100
  Line42Address,     // the lowest address of main.c:42 in the line table
  Inline21Address,   // the lowest address of inline.h:21
  TickAddress,       // nm's g_tick
  Line42,            // main.c:42 itself
  Inline21,          // inline.h:21 itself
  PlaceOfAdd,        // 0xADD's line, else its function's declaration, else add's declaration
  PlaceOf100,        // the same for 0x100 (no symbol of that name)
  TickDeclaration,   // the line that declares g_tick
  FunctionAdd,       // the function add
  FunctionOf100,     // addr2line's innermost function at the lowest address of 0x100's line
  FunctionOfLine42,  // ... at main.c:42's address
  FunctionOfInline21,
  SymbolTick,        // the variable g_tick
};

const char* const kTexts[] = {"add", "0x100", "main.c:42", "g_tick", "inline.h:21"};

struct CommandReading {
  const char* commands;
  LocationOrder order;
  Want wants[5];  // for kTexts, in order
};

const CommandReading kCommands[] = {
  {"Break.Set Break.SetEx Break.Clear Break.Enable Break.Disable Trace.SetPoint", LocationOrder::CodeAddress,
   {AddAddress, Hex100, Line42Address, TickAddress, Inline21Address}},
  {"Debug.RunTo Debug.SetNextStatement View.Disassembly", LocationOrder::StoreLocation,
   {HexAdd, Hex100, Line42Address, TickAddress, Inline21Address}},
  {"Break.SetOnSrc Break.SetOnSrcEx Break.ClearOnSrc Break.EnableOnSrc Break.DisableOnSrc View.Source",
   LocationOrder::SourceLine, {PlaceOfAdd, PlaceOf100, Line42, TickDeclaration, Inline21}},
  {"Break.SetCmdOnAddr, the data breakpoints' address", LocationOrder::HexAddress,
   {HexAdd, Hex100, Nothing, Nothing, Nothing}},
  {"Break.Edit Break.SetType Break.SetCommand", LocationOrder::BreakpointRecord,
   {HexAdd, Hex100, Line42, Nothing, Inline21}},
  // The first reading; the tracepoint list decides whether the next ones try.
  {"Trace.ClearPoint Trace.EnablePoint Trace.DisablePoint", LocationOrder::Tracepoint,
   {HexAdd, Hex100, Line42Address, TickAddress, Inline21Address}},
  {"View.CallGraph", LocationOrder::Function,
   {FunctionAdd, FunctionOf100, FunctionOfLine42, SymbolTick, FunctionOfInline21}},
  // Register names come after these, from the register window.
  {"View.Data View.MemoryMap", LocationOrder::DataLocation, {HexAdd, Hex100, Nothing, TickAddress, Nothing}},
  {"View.Memory Debug.SetNextPC", LocationOrder::AddressText, {HexAdd, Hex100, Nothing, Nothing, Nothing}},
  // Without the data breakpoints' test that a source line has code.
  {"ResolveLocationText", LocationOrder::DataBreakpoint, {AddAddress, PlaceOf100, Line42, TickAddress, Inline21}},
};

std::string Hex(U64 value)
{
  return "@0x" + QString::number(value, 16).toStdString();
}

std::string FileName(const std::string& path)
{
  return path.substr(path.find_last_of('/') + 1);
}

// "main.c:42" of a store location; "-" for none.
std::string PlaceText(const CSrcLoc& loc)
{
  return loc.IsUsable() ? FileName(ElfApi::GetSrcFilePath(loc.file).toStdString()) + ":" + std::to_string(loc.line)
                        : "-";
}

// An answer as text: "@0x..." an address, "main.c:42" a source line, "sym
// name" a function or variable, "-" nothing.
std::string AnswerText(const LocationMatch& match)
{
  if (!match.Found())
    return "-";
  if (match.symbol && match.reading != LocationReading::ExpressionAddress &&
      match.reading != LocationReading::ExpressionData)
    return "sym " + ElfApi::GetSymName(match.symbol, 0).toStdString();
  if (match.location.IsUsable())
    return PlaceText(match.location);
  return Hex(match.address);
}

class LocationReader : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* variant = FindFirmware(GetParam());
    ASSERT_TRUE(variant);
    elf_ = variant->Elf();
    program_ = std::make_unique<LoadedProgram>(elf_);
    ASSERT_TRUE(program_->Ok());
    rows_ = ObjdumpDecodedLines(elf_);
    for (int want = Nothing; want <= SymbolTick; ++want)
      expected_[want] = Expected(static_cast<Want>(want));
  }
  void TearDown() override { program_.reset(); }

  U64 Nm(const char* name) const
  {
    const std::string text = NmAddressText(elf_, name);
    EXPECT_FALSE(text.empty()) << name;
    return text.empty() ? 0 : std::stoull(text, nullptr, 16);
  }

  U64 LowestAddress(const std::string& file, unsigned line) const
  {
    U64 lowest = ~0ull;
    for (const DecodedLine& row : rows_)
      if (!row.end && row.file == file && row.line == line)
        lowest = std::min(lowest, row.address);
    EXPECT_NE(lowest, ~0ull) << file << ":" << line;
    return lowest;
  }

  // addr2line's innermost function at the address; "-" for none.
  std::string FunctionAt(U64 address) const
  {
    const SourcePlace place = Addr2line(elf_, {address}, true).at(0).at(0);
    return place.function == "??" ? "-" : "sym " + place.function;
  }

  // The innermost function at the lowest address of the address's line. At
  // -O2 0x100 is sub_op's one line, declaration and code, below add_op's.
  std::string FunctionOfLineAt(U64 address) const
  {
    const SourcePlace place = Addr2line(elf_, {address}).at(0).at(0);
    EXPECT_NE(place.line, 0u) << "0x" << std::hex << address;
    return FunctionAt(LowestAddress(FileName(place.file), place.line));
  }

  // The line of the source text that starts with the declaration.
  std::string DeclarationLine(const char* file, const char* declaration) const
  {
    QFile source(ElfApi::GetSrcFilePath(ElfApi::GetSrcFileId(file)));
    EXPECT_TRUE(source.open(QIODevice::ReadOnly)) << file;
    const QStringList lines = QString::fromUtf8(source.readAll()).split('\n');
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].startsWith(QLatin1String(declaration)))
        return std::string(file) + ":" + std::to_string(i + 1);
    ADD_FAILURE() << declaration;
    return "?";
  }

  // An address's line as addr2line gives it; without one, the declaration
  // of the function around it; without that, the symbol's own.
  std::string PlaceOf(U64 address, const std::string& symbolDeclaration) const
  {
    const SourcePlace place = Addr2line(elf_, {address}).at(0).at(0);
    if (place.line != 0)
      return FileName(place.file) + ":" + std::to_string(place.line);
    if (place.function != "??")
      return PlaceText(ElfApi::GetSymSrcLoc(ElfApi::GetFuncAtAddr(static_cast<U32>(address), true)));
    return symbolDeclaration;
  }

  std::string Expected(Want want) const
  {
    switch (want) {
    case Nothing: return "-";
    case AddAddress: return Hex(Nm("add"));
    case HexAdd: return Hex(0xADD);
    case Hex100: return Hex(0x100);
    case Line42Address: return Hex(LowestAddress("main.c", 42));
    case Inline21Address: return Hex(LowestAddress("inline.h", 21));
    case TickAddress: return Hex(Nm("g_tick"));
    case Line42: return "main.c:42";
    case Inline21: return "inline.h:21";
    case PlaceOfAdd: return PlaceOf(0xADD, DeclarationLine("recursion.c", "uint32_t add("));
    case PlaceOf100: return PlaceOf(0x100, "-");
    case TickDeclaration: return DeclarationLine("types.c", "volatile uint32_t g_tick;");
    case FunctionAdd: return "sym add";
    case FunctionOf100: return FunctionOfLineAt(0x100);
    case FunctionOfLine42: return FunctionAt(LowestAddress("main.c", 42));
    case FunctionOfInline21: return FunctionAt(LowestAddress("inline.h", 21));
    case SymbolTick: return "sym g_tick";
    }
    return "?";
  }

  std::string elf_;
  std::unique_ptr<LoadedProgram> program_;
  std::vector<DecodedLine> rows_;
  std::map<int, std::string> expected_;
};

TEST_P(LocationReader, EveryCommandsReadingOfFiveTexts)
{
  for (const CommandReading& c : kCommands) {
    SCOPED_TRACE(c.commands);
    for (size_t i = 0; i < std::size(kTexts); ++i)
      EXPECT_EQ(AnswerText(ReadLocation(kTexts[i], c.order)), expected_[c.wants[i]]) << kTexts[i];
  }
}

// A refused answer hands on to the next reading; blanks around the text do
// not count; a text that nothing reads is no answer.
TEST_P(LocationReader, RefusedAnswersAndPlainTexts)
{
  const auto notNumber = [](const LocationMatch& m) { return m.reading != LocationReading::HexNumber; };
  const LocationMatch byName = ReadLocation("add", LocationOrder::Tracepoint, notNumber);
  EXPECT_EQ(byName.reading, LocationReading::ExpressionAddress);
  EXPECT_EQ(AnswerText(byName), expected_[AddAddress]);
  EXPECT_FALSE(ReadLocation("add", LocationOrder::HexAddress, notNumber).Found());
  EXPECT_EQ(AnswerText(ReadLocation("  add\t", LocationOrder::CodeAddress)), expected_[AddAddress]);
  EXPECT_EQ(AnswerText(ReadLocation(" main.c:42 ", LocationOrder::StoreLocation)), expected_[Line42Address]);
  // A variable's size comes with its address; a range gives its size.
  EXPECT_EQ(ReadLocation("g_tick", LocationOrder::StoreLocation).size, 4u);
  const LocationMatch range = ReadLocation("20000000-20000010", LocationOrder::DataLocation);
  EXPECT_EQ(range.reading, LocationReading::AddressRange);
  EXPECT_EQ(range.size, 0x10u);
  for (LocationOrder order : {LocationOrder::CodeAddress, LocationOrder::SourceLine, LocationOrder::Function,
                              LocationOrder::DataLocation, LocationOrder::Tracepoint}) {
    EXPECT_FALSE(ReadLocation("no_such_symbol", order).Found());
    EXPECT_FALSE(ReadLocation("", order).Found());
  }
  // Above 32 bits is no address.
  EXPECT_FALSE(ReadLocation("100000000", LocationOrder::HexAddress).Found());
}

INSTANTIATE_TEST_SUITE_P(Demo, LocationReader, testing::Values("demo_O0_d5", "demo_O2_d5"));

}  // namespace reading
}  // namespace
}  // namespace tarsus::test
