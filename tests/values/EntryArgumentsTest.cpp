// Where the calling convention passes each parameter at its function's first
// instruction, in the -O0 board demo whose debug information puts every
// parameter in a stack slot: R0 to R3 in their order, the object pointer of
// a member function first, and nothing one instruction later.
#include "tests/values/ValuesTestSupport.h"

#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "values/EntryArguments.h"

#include <memory>
#include <ostream>
#include <string>

namespace {

struct EntryCase {
  const char* function;
  const char* parameter;
  U32 offset;             // from the function's first instruction
  const char* registers;  // "" when the location is not the convention's
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
  *os << c.function << "." << c.parameter << " +" << c.offset;
}

const EntryCase kCases[] = {
  {"ct_c", "v", 0, "R0"},
  {"ct_c", "v", 2, ""},
  {"apply_ops", "a", 0, "R0"},
  {"apply_ops", "b", 0, "R1"},
  {"sum2", "b", 0, "R1"},
  {"count_file", "n", 0, "R0"},
  // A member function's object pointer comes first.
  {"Rect", "w", 0, "R2"},
  {"Rect", "h", 0, "R3"},
  {"push", "v", 0, "R1"},
};

ELF_SYM_HANDLE FunctionNamed(const char* name)
{
  for (ELF_SYM_HANDLE f : ElfApi::GetFunctions()) {
    if (ElfApi::GetSymName(f, 0) == QLatin1String(name))
      return f;
  }
  return 0;
}

ELF_SYM_HANDLE LocalNamed(ELF_SYM_HANDLE function, const char* name)
{
  ELF_SYM_LIST locals;
  ElfApi::GetLocalSyms(locals, function);
  for (ELF_SYM_HANDLE local : locals) {
    if (ElfApi::GetSymName(local, 0) == QLatin1String(name))
      return local;
  }
  return 0;
}

std::string RegisterText(const ELF_SYM_LOC& loc)
{
  std::string text;
  for (U32 i = 0; i < loc.count; ++i) {
    if (loc.pieces[i].kind != ELF_LOC_REG)
      return "not a register";
    text += (text.empty() ? "R" : " R") + std::to_string(loc.pieces[i].reg);
  }
  return text;
}

// The board build, which has the frames of structures passed by value.
class EntryArguments : public testing::TestWithParam<EntryCase> {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const tarsus::test::FirmwareVariant* variant = tarsus::test::FindFirmware("demo_mps2_soft_O0_d5");
    ASSERT_TRUE(variant);
    m_program = std::make_unique<tarsus::test::LoadedProgram>(variant->Elf());
    ASSERT_TRUE(m_program->Ok());
  }
  std::unique_ptr<tarsus::test::LoadedProgram> m_program;
};

TEST_P(EntryArguments, AreWhereTheCallPassesThem)
{
  const EntryCase& c = GetParam();
  SymbolStoreLocker lock;
  const ELF_SYM_HANDLE function = FunctionNamed(c.function);
  ASSERT_NE(function, 0u) << c.function;
  const ELF_SYM_HANDLE parameter = LocalNamed(function, c.parameter);
  ASSERT_NE(parameter, 0u) << c.parameter;
  // The debug information describes the slot, not the register.
  EXPECT_TRUE(IsFrameSlotLoc(ElfApi::GetSymLoc(parameter, ElfApi::GetEntryAddr(function))));
  const U64 pc = U64(ElfApi::GetEntryAddr(function)) + c.offset;
  EXPECT_EQ(RegisterText(EntryArgumentLoc(parameter, pc)), c.registers) << c.function << " " << c.parameter;
}

INSTANTIATE_TEST_SUITE_P(Demo, EntryArguments, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<EntryCase>& info) {
                           return std::string(info.param.function) + "_" + info.param.parameter + "_" +
                                  std::to_string(info.param.offset);
                         });

}  // namespace
