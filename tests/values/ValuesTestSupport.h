// Helpers of the value layer's tests: symquery's answers split into tab
// fields, gdb's answer to each of many commands, and a firmware program
// loaded into the symbol store for the test's scope.
#pragma once

#include "symbols/elf/ElfTypes.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "values/Symbol.h"

#include <gtest/gtest.h>

#include <QtGlobal>

#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

// symquery's output lines for the arguments; fails the test on a non-zero exit.
std::vector<std::string> SymQueryLines(const std::vector<std::string>& args);

// gdb's standard output for each command, trimmed; empty for a command that failed.
std::vector<std::string> GdbAnswers(const std::string& elf, const std::vector<std::string>& commands);
// The same on QEMU, after the setup commands stopped it where the test wants.
std::vector<std::string> GdbAnswersOnQemu(const std::string& elf, const std::vector<std::string>& setup,
                                          const std::vector<std::string>& commands);
// The value of a "print" answer ("$3 = 4" gives "4").
std::string PrintedValue(const std::string& answer);

// The variant loaded into the symbol store; closed again at the end of the scope.
class LoadedProgram {
public:
  explicit LoadedProgram(const std::string& elf);
  ~LoadedProgram();
  LoadedProgram(const LoadedProgram&) = delete;
  LoadedProgram& operator=(const LoadedProgram&) = delete;
  bool Ok() const { return ok_; }

private:
  bool ok_ = false;
  // The handler before the load's: given back at the end.
  QtMessageHandler previous_ = nullptr;
};

// The global variable of that name in the loaded program; 0 when there is none.
ELF_SYM_HANDLE GlobalVariable(const char* name);

// Tests on demo_O0_d5 loaded into the store.
class LoadedDemoTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override { program.reset(); }
  // A global variable's symbol, without frame or data.
  CSymbol Root(const char* name);

  const FirmwareVariant* variant = nullptr;
  std::unique_ptr<LoadedProgram> program;
};

}  // namespace tarsus::test
