/*
 * Routes the engine's reports into static storage during a test and resets the engine's global
 * settings afterwards. The storage is static because the callback is a plain function pointer with
 * no object to write to.
 */
#include "tests/symbols/elf/ElfTestSupport.h"

namespace tarsus::test {

std::vector<RecordedReport> ElfEngineTest::reports;
void (*ElfEngineTest::onReport)(const ELF_REPORT*) = nullptr;

void ElfEngineTest::Record(const ELF_REPORT* report)
{
  reports.push_back({report->code, report->flags, report->text ? report->text : ""});
  if (onReport)
    onReport(report);
}

void ElfEngineTest::SetUp()
{
  reports.clear();
  onReport = nullptr;
  ELF_ReportCallback = Record;
  ELF_SetInstAlignment(2);
}

void ElfEngineTest::TearDown()
{
  // Closing comes before the callback is removed, so reports made during a close still reach
  // Record.
  for (int slot = 0; slot < ELF_MAX_FILES; ++slot)
    ELF_Close(ELF_GetFileInSlot(slot));
  ELF_ReportCallback = nullptr;
  onReport = nullptr;
  ELF_SetInstAlignment(1);
}

std::vector<U32> ElfEngineTest::Codes() const
{
  std::vector<U32> codes;
  for (const RecordedReport& r : reports)
    codes.push_back(r.code);
  return codes;
}

std::vector<RecordedReport> ElfEngineTest::Errors() const
{
  std::vector<RecordedReport> errors;
  for (const RecordedReport& r : reports)
    if (r.code != 0)
      errors.push_back(r);
  return errors;
}

}  // namespace tarsus::test
