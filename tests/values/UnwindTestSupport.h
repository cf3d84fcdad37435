// Unwinding over caches a test fills: a firmware program in the store, a
// core plug-in table of the test's own (Cortex-M numbering: SP 13, LR 14,
// PC 15) that unwinds the PCs it is given rules for and leaves every other
// PC to the program's call-frame information, the registers of frame 0 in
// the call stack's top register set (the task context) and memory in the
// target data cache. The device is "halted" and never connected.
#pragma once

#include "core/NumberText.h"
#include "core/Types.h"
#include "symbols/elf/ElfLocation.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <gtest/gtest.h>

#include <QString>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

class LoadedProgram;

constexpr U32 kSp = 13;
constexpr U32 kLr = 14;
constexpr U32 kPc = 15;
constexpr U32 kRegisters = 16;
constexpr U32 kStack = 0x20001000;

ELF_SYM_LOC Const(U64 value);
ELF_SYM_LOC Mem(U32 address);
ELF_SYM_LOC RegPlus(U32 reg, I32 offset);
inline ELF_SYM_LOC RegPlusLoc(U32 reg, I32 offset) { return RegPlus(reg, offset); }
I32 LocOffset(const ELF_SYM_LOC& loc);
inline QString FormatHex8(U64 value) { return FormatHex(value, 8, false, true); }

// The rules the test plug-in answers for one PC; registers not set keep
// their value ("same as in the frame above").
struct PluginRules {
  std::vector<ELF_SYM_LOC> rules;
  U32 raIndex = kLr;
  static PluginRules Empty();
  void Set(U32 reg, const ELF_SYM_LOC& rule) { rules[reg] = rule; }
};

struct UnwindResult {
  std::vector<CCallFrame> frames;  // the primary's, innermost first
  U32 reason = 0;
  QString text;
  bool complete = false;
};

struct InlineSite {
  U32 pc = 0;
  ELF_SYM_HANDLE expansion = 0;
  ELF_SYM_HANDLE scope = 0;
  U64 expansionEnd = 0;
};

class UnwindFixture : public testing::Test {
protected:
  UnwindFixture();
  ~UnwindFixture() override;
  void TearDown() override;

  // Loads the variant and sets up the module, the table and the device flags.
  void Start(const std::string& variant, U32 depth);
  void SetHalted(bool halted);
  void SetConnected(bool connected);

  // Frame 0: every register valid (r7 = SP), LR as given.
  void Seed(U32 pc, U32 sp, U32 lr = 0);
  void SeedWithout(U32 pc, U32 sp, std::initializer_list<U32> unavailable);
  void StoreWord(U32 address, U32 value);
  void FailMemory(U32 address, U32 size);

  void AddPluginFrame(U32 pc, const PluginRules& rules);
  void ClearPluginFrames();
  // Frames at the PCs, each unwound by the plug-in: frame k's CFA is
  // stack + 16 (k + 1) and its return address, the next PC, is saved at
  // stack + 16 k + 4. The last PC gets no rules.
  void ChainPluginFrames(const std::vector<U32>& pcs, U32 stack);

  // Unwinds on the primary stack, at most `steps` frames, and commits.
  UnwindResult Unwind(int steps = 1000);
  CCallStack* Secondary() { return CCallStack::Instance()->GetSecondary(); }

  // PCs 4 bytes into n functions of the program with code of their own.
  std::vector<U32> FunctionPCs(size_t n) const;
  U32 FunctionAddr(const char* name) const;
  QString FormatFunctionAddr(const CCallFrame& frame) const;
  // An inline expansion at whose first address it is the innermost
  // function, preferably one that starts its function's code.
  InlineSite FindInlineSite() const;

private:
  std::unique_ptr<LoadedProgram> program_;
};

}  // namespace tarsus::test
