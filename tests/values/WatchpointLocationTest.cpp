// The location texts of data breakpoints: the text shown and stored for a
// symbol or an address under a mask, and the addresses location texts
// resolve to on the demo firmware against nm and gdb's "info line".
#include "values/WatchpointLocation.h"

#include "core/NumberText.h"
#include "tests/support/CrossTools.h"
#include "tests/support/TestRegex.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

struct TextCase {
  const char* symbol;
  U32 address;
  U32 mask;
  bool forDisplay;
  const char* text;
};

TEST(WatchpointLocationText, ASymbolStaysAndAnAddressShowsItsMask)
{
  // Digit blocks off: the texts do not depend on the block preference.
  SetHexBlocksPrefReader([] { return false; });
  const TextCase cases[] = {
    {"g_tick", 0x200002A0, 0, true, "g_tick"},
    {"g_record.name", 0x80000000, 0xFF, false, "g_record.name"},
    {"", 0x20000010, 0, true, "0x20000010"},
    {"", 0x20000010, 0, false, "20000010"},
    {"", 0x10, 0, false, "00000010"},
    {"", 0x80000000, 0xFF, true, "800000XX"},
    {"", 0x80000000, 0xFF, false, "80000000"},
    {"", 0x20000010, 0xF0F, true, "20000X1X"},
    // A mask that ignores part of a nibble has no masked form.
    {"", 0x20000010, 7, true, "20000010"},
  };
  for (const TextCase& c : cases) {
    EXPECT_EQ(GetWatchpointLocationText(c.symbol, c.address, c.mask, c.forDisplay).toStdString(), c.text)
      << c.symbol << " 0x" << std::hex << c.address << " mask 0x" << c.mask << (c.forDisplay ? " shown" : " stored");
  }
  SetHexBlocksPrefReader(nullptr);
}

class ResolveLocation : public LoadedDemoTest {};

U32 NmAddressOf(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf))
    if (s.name == name)
      return static_cast<U32>(s.addr & ~1ull);
  ADD_FAILURE() << name << " not in nm's list";
  return 0;
}

TEST_F(ResolveLocation, ExpressionsFirstThenSourceLocationsNeverRegistersOrZero)
{
  const std::string elf = variant->Elf();
  // "Line 42 of "main.c" starts at address 0x1d4 <idle_step+4> and ends at ...".
  const std::vector<std::string> answers = GdbAnswers(elf, {"info line main.c:42"});
  RegexMatch match;
  ASSERT_TRUE(Regex("starts at address (0x[0-9a-f]+)").Search(answers.at(0), &match))
    << answers.at(0);
  const U32 line42 = static_cast<U32>(std::stoul(match[1].str(), nullptr, 16));

  struct Case {
    const char* text;
    int result;
    U32 address;  // 0xDEAD: left unchanged
  };
  const Case cases[] = {
    {"g_tick", 1, NmAddressOf(elf, "g_tick")},
    {"idle_step", 1, NmAddressOf(elf, "idle_step")},
    {"g_record.origin", 1, NmAddressOf(elf, "g_record") + 12},
    // A pointer value computed, not read from memory, is no location.
    {"&g_record.origin", -1, 0xDEAD},
    {"*(int*)0x20000010", 1, 0x20000010},
    {"main.c:42", 2, line42},
    {"r0", -1, 0xDEAD},
    {"0", -1, 0xDEAD},
    {"no_such_symbol", -1, 0xDEAD},
    {"", -1, 0xDEAD},
  };
  for (const Case& c : cases) {
    U32 address = 0xDEAD;
    bool valid = c.result > 0 ? false : true;
    EXPECT_EQ(ResolveLocationText(c.text, &address, &valid), c.result) << c.text;
    EXPECT_EQ(valid, c.result > 0) << c.text;
    EXPECT_EQ(address, c.address) << c.text;
  }
}

}  // namespace
}  // namespace tarsus::test
