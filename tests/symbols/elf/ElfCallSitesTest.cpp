// What callers pass at their calls, read from the call-site entries of the
// firmware and compared with llvm-dwarfdump's reading of the same entries:
// DWARF 5's call sites and the GNU ones of DWARF 4. A site answers only for
// the function it calls and for the registers it records.
#include "symbols/elf/ElfCallSites.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfRanges.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"
#include "tests/symbols/elf/ElfTestSupport.h"

#include <dwarf.h>

#include <map>

namespace tarsus::test {
namespace {

// One parameter of a call site whose value is a literal, as the dump shows it.
struct DumpedValue {
  U32 returnPc = 0;
  std::string callee;
  U32 reg = 0;
  U32 literal = 0;
};

std::vector<DumpedValue> LiteralValues(const std::string& elf)
{
  const std::string dump = RunCrossTool("llvm-dwarfdump", {"--debug-info", elf});
  static const Regex die(R"(^0x([0-9a-f]+):\s+(DW_TAG_\w+))");
  static const Regex name(R"re(DW_AT_name\s+\("(\w+)"\))re");
  static const Regex pc(R"(DW_AT_(call_return_pc|low_pc)\s+\(0x([0-9a-f]+)\))");
  static const Regex origin(R"(DW_AT_(call_origin|abstract_origin)\s+\(0x([0-9a-f]+))");
  static const Regex location(R"(DW_AT_location\s+\(DW_OP_reg(\d+) )");
  static const Regex value(R"(DW_AT_(call_value|GNU_call_site_value)\s+\(DW_OP_lit(\d+)\)$)");
  std::map<U32, std::string> names;  // entry offset -> name
  std::vector<std::pair<DumpedValue, U32>> found;  // with the callee's offset
  std::string tag;
  U32 offset = 0;
  DumpedValue site;
  U32 siteOrigin = 0;
  DumpedValue parameter;
  RegexMatch m;
  for (const std::string& line : TextLines(dump)) {
    if (die.Search(line, &m)) {
      offset = static_cast<U32>(std::stoul(m[1], nullptr, 16));
      tag = m[2];
      if (tag == "DW_TAG_call_site" || tag == "DW_TAG_GNU_call_site") {
        site = DumpedValue{};
        siteOrigin = 0;
      }
      parameter = site;
    } else if (name.Search(line, &m)) {
      names[offset] = m[1];
    } else if ((tag == "DW_TAG_call_site" || tag == "DW_TAG_GNU_call_site") && pc.Search(line, &m)) {
      site.returnPc = static_cast<U32>(std::stoul(m[2], nullptr, 16));
    } else if ((tag == "DW_TAG_call_site" || tag == "DW_TAG_GNU_call_site") && origin.Search(line, &m)) {
      siteOrigin = static_cast<U32>(std::stoul(m[2], nullptr, 16));
    } else if (tag.find("call_site_parameter") != std::string::npos && location.Search(line, &m)) {
      parameter.reg = static_cast<U32>(std::stoul(m[1]));
    } else if (tag.find("call_site_parameter") != std::string::npos && value.Search(line, &m)) {
      parameter.literal = static_cast<U32>(std::stoul(m[2]));
      found.push_back({parameter, siteOrigin});
    }
  }
  std::vector<DumpedValue> values;
  for (auto& [v, calleeOffset] : found) {
    v.callee = names.count(calleeOffset) ? names[calleeOffset] : std::string();
    if (v.returnPc != 0 && !v.callee.empty())
      values.push_back(v);
  }
  return values;
}

class CallSites : public ElfEngineTest, public testing::WithParamInterface<const char*> {
protected:
  void SetUp() override
  {
    ElfEngineTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    elf = FindFirmware(GetParam())->Elf();
    file = ELF_Open(elf.c_str(), true);
    ASSERT_NE(file, nullptr);
  }
  void TearDown() override
  {
    ELF_Close(file);
    ElfEngineTest::TearDown();
  }

  // The handle of the function entry with code that has the name, or whose
  // code holds the address.
  ELF_SYM_HANDLE Function(const std::string& name, U32 address = 0)
  {
    for (U32 i = 0; i < ELF_GetFuncCount(file); ++i) {
      ELF_ENTRY* f = ELF_GetEntry(file, ELF_GetFuncIndex(file, i));
      U32 low = 0, high = 0;
      ELF_GetDieRangeBounds(f, &low, &high);
      if (low == high)
        continue;
      const char* own = ELF_GetDieName(f, 0);
      if (name.empty() ? low <= address && address < high : own && name == own)
        return ELF_MakeDieHandle(file, f);
    }
    return 0;
  }

  std::string elf;
  ELF_FILE* file = nullptr;
};

TEST_P(CallSites, LiteralArgumentsAsTheDumpReadsThem)
{
  const std::vector<DumpedValue> values = LiteralValues(elf);
  ASSERT_GE(values.size(), 5u) << "the firmware passes literals at its calls";
  const ELF_SYM_HANDLE other = Function("count_calls");
  ASSERT_NE(other, 0u);
  int checked = 0;
  for (const DumpedValue& v : values) {
    const ELF_SYM_HANDLE caller = Function("", v.returnPc);
    const ELF_SYM_HANDLE callee = Function(v.callee);
    if (!caller || !callee)
      continue;  // a library function without debugging information
    SCOPED_TRACE(v.callee + " returning to " + std::to_string(v.returnPc) + " r" + std::to_string(v.reg));
    std::vector<U8> bytes;
    ASSERT_TRUE(ELF_GetCallSiteValue(caller, v.returnPc, v.reg, callee, &bytes));
    EXPECT_EQ(bytes, std::vector<U8>{static_cast<U8>(DW_OP_lit0 + v.literal)});
    // Another function called from there went on from a tail call: not its argument.
    if (v.callee != "count_calls") {
      EXPECT_FALSE(ELF_GetCallSiteValue(caller, v.returnPc, v.reg, other, &bytes));
    }
    EXPECT_FALSE(ELF_GetCallSiteValue(caller, v.returnPc, 12, callee, &bytes)) << "r12 passes nothing";
    EXPECT_FALSE(ELF_GetCallSiteValue(caller, v.returnPc + 2, v.reg, callee, &bytes)) << "no call returns there";
    ++checked;
  }
  EXPECT_GE(checked, 3);
  EXPECT_TRUE(Errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Builds, CallSites, testing::Values("demo_mps2_soft_O2_d5", "demo_mps2_soft_O2_d4"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tarsus::test
