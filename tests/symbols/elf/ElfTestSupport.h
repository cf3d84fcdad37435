// A fixture for engine tests: records every report and leaves no file in a slot.
#pragma once

#include "symbols/elf/Elf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarsus::test {

struct RecordedReport {
  U32 code;
  MSG_FLAGS flags;
  std::string text;
};

class ElfEngineTest : public testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Codes of the reports so far.
  std::vector<U32> Codes() const;
  // The reports other than information texts (code 0).
  std::vector<RecordedReport> Errors() const;

  static std::vector<RecordedReport> reports;
  // Called with every report, after it is recorded.
  static void (*onReport)(const ELF_REPORT*);

private:
  static void Record(const ELF_REPORT* report);
};

}  // namespace tarsus::test
