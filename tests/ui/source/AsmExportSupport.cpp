/*
 * Loads an ELF file for a chosen core and runs the assembler export over it, gathering return
 * codes, text, messages and progress in one outcome. An AsmExportProgram must stay alive around
 * RunAsmExport, because the export takes its program file from the core. The two callbacks get no
 * context argument, so they reach the outcome through one file-wide pointer, and runs must not
 * overlap.
 */
#include "tests/ui/source/AsmExportSupport.h"

#include "core/GuiThread.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"

#include <QString>

#include <cstring>

namespace tarsus::test {
namespace {


AsmExportOutcome* asmExportCollecting = nullptr;

void AsmExportCollectLog(const char* text, U32 level)
{
  if (asmExportCollecting)
    asmExportCollecting->messages.push_back(std::to_string(level) + " " + (text ? text : "(null)"));
}

void AsmExportCollectProgress(int percent)
{
  if (asmExportCollecting)
    asmExportCollecting->progress.push_back(percent);
}

}  // namespace

AsmExportProgram::AsmExportProgram(const std::string& path, bool v8, bool bigEndian)
{
  RecordGuiThread();
  ok_ = LoadProgramForCore(path, v8 ? kSourceTestCortexM33 : kSourceTestCortexM4, bigEndian);
}

AsmExportProgram::AsmExportProgram(const FirmwareVariant& v)
  : AsmExportProgram(v.Elf(), v.Has("v8m"), v.bigEndian)
{
}

AsmExportProgram::~AsmExportProgram()
{
  ElfApi::Close();
  Core::Deinit();
}

AsmExportOutcome RunAsmExport(const ASMEXPORT_OPTIONS* options, const std::string& outputPath,
                              const std::string& programFile)
{
  AsmExportOutcome outcome;
  asmExportCollecting = &outcome;
  ASMEXPORT_pfLog = AsmExportCollectLog;
  ASMEXPORT_pfProgress = AsmExportCollectProgress;
  ASMEXPORT_CONTEXT* context = nullptr;
  outcome.create = ASMEXPORT_Create(Core::GetProgramFile(), programFile.c_str(), options, &context);
  if (outcome.create == 0) {
    const char* text = nullptr;
    outcome.write = ASMEXPORT_Write(context, outputPath.c_str(), &text);
    // Copied before the context is freed, because the size is asked of it. Using that size instead
    // of stopping at a zero byte lets the tests notice one inside the text.
    if (text)
      outcome.text.assign(text, ASMEXPORT_GetTextSize(context));
    ASMEXPORT_Free(context);
  }
  // The callbacks and the pointer are cleared together, so a later call cannot write into an
  // outcome that has gone.
  ASMEXPORT_pfLog = nullptr;
  ASMEXPORT_pfProgress = nullptr;
  asmExportCollecting = nullptr;
  return outcome;
}

std::vector<std::string> AsmExportCpuFlags(const FirmwareVariant& v)
{
  if (v.Has("v8m"))
    return {"-mcpu=cortex-m33", "-mfpu=fpv5-sp-d16", "-mfloat-abi=hard"};
  if (v.Has("soft-float"))
    return {"-mcpu=cortex-m4", "-mfloat-abi=soft"};
  return {"-mcpu=cortex-m4", "-mfpu=fpv4-sp-d16", "-mfloat-abi=hard"};
}

}  // namespace tarsus::test
