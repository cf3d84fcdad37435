// The register set: the probe's registers by name and alternate name, the
// core's registers by number with gaps where a core register has no probe
// register, and the program's set as the disassembly scanner reads it.
#include "core/RegisterSet.h"
#include "core/SourceTokenizer.h"

#include <gtest/gtest.h>

namespace {

TEST(RegisterSet, ProbeRegistersByNameAndIndex)
{
  const RegisterSet set;
  const struct {
    const char* name;
    int index;
  } cases[] = {
    {"R0", 0}, {"r12", 12}, {"SP", 13}, {"r13", 13}, {" lr ", 14}, {"R15", 15}, {"pc", 15}, {"xPSR", 16},
    {"CONTROL", 22}, {"S0", 26}, {"s31", 57}, {"R16", -1}, {"S32", -1}, {"", -1}, {"CPACR", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(set.FindProbeIndex(c.name), c.index) << c.name;
  EXPECT_EQ(set.GetProbeNames(13), (QStringList{"SP", "R13"}));
  EXPECT_EQ(set.GetProbeNames(26), QStringList{"S0"});
  EXPECT_TRUE(set.GetProbeNames(58).isEmpty());
  EXPECT_TRUE(set.GetProbeNames(-1).isEmpty());
  EXPECT_TRUE(set.IsSystemRegister("CPACR"));
  EXPECT_FALSE(set.IsSystemRegister("cpacr")) << "system registers are named exactly";
  EXPECT_FALSE(set.IsSystemRegister("SP"));
}

// Core register n takes the name of the probe register the plug-in maps it
// to; one without a probe register has no name, and the list leaves it out.
TEST(RegisterSet, CoreRegistersByNumber)
{
  RegisterSet set;
  set.ListCoreRegisters({0, 1, RegisterSet::kNoProbeRegister, 13, 26, 999});
  const char* const names[] = {"R0", "R1", "", "SP", "S0", "", ""};
  for (int reg = 0; reg < 7; ++reg)
    EXPECT_EQ(set.GetCoreName(reg), QString(names[reg])) << reg;
  EXPECT_EQ(set.GetCoreName(-1), QString());
  EXPECT_EQ(set.GetNames(), (QStringList{"R0", "R1", "SP", "S0"}));
  EXPECT_EQ(set.FindCoreRegister("sp"), 3);
  EXPECT_EQ(set.FindCoreRegister("S0"), 4);
  EXPECT_EQ(set.FindCoreRegister("R13"), -1) << "alternate names are the probe's";
  EXPECT_EQ(set.FindCoreRegister(""), -1);

  set.SetNames({"R0"}, {"CONTROL"});
  EXPECT_EQ(set.GetNames(), (QStringList{"R0", "CONTROL"}));
  EXPECT_EQ(set.FindCoreRegister("CONTROL"), -1) << "not a core register";
  set.ListCoreRegisters({});
  EXPECT_TRUE(set.GetNames().isEmpty());
  EXPECT_EQ(set.GetCoreName(0), QString());
}

// The disassembly scanner marks exactly the names of the program's set,
// whatever their case; without a set, none.
TEST(RegisterSet, TheProgramsSetReachesTheDisassemblyScanner)
{
  const QString line = "ldr r0, [sp, #4]";
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 0;
  SetDisassemblyMnemonicColumn(0, 4);
  SetProgramRegisterSet(nullptr);
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(kinds, (QList<int>{HL_MNEMONIC, HL_ASM_WORD, HL_ASM_WORD, HL_IMMEDIATE}));

  RegisterSet set;
  set.ListCoreRegisters({0, 1, 13});
  SetProgramRegisterSet(&set);
  EXPECT_EQ(GetProgramRegisterSet(), &set);
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(kinds, (QList<int>{HL_MNEMONIC, HL_REGISTER, HL_REGISTER, HL_IMMEDIATE}));

  set.ListCoreRegisters({});
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(kinds, (QList<int>{HL_MNEMONIC, HL_ASM_WORD, HL_ASM_WORD, HL_IMMEDIATE}));
  SetProgramRegisterSet(nullptr);
  SetDisassemblyMnemonicColumn(10, 0);
}

}  // namespace
