// The core plug-in set up for a Cortex-M core and a program opened and
// analysed: what the source, disassembly, trace and core tests need before
// any window.
#pragma once

#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "symbols/store/ElfApi.h"

#include <QString>

#include <cstring>
#include <string>

namespace tarsus::test {

// Core identifiers (family 14: Cortex-M cores).
inline constexpr U32 kSourceTestCortexM4 = 0x0E000004;
inline constexpr U32 kSourceTestCortexM33 = 0x0E000021;

// True when the plug-in and the program are loaded; the program is then analysed and, when asked, `analysed` gets
// what Core::AnalyzeProgram returns. Big-endian Cortex-M code is BE8: only the data byte order changes.
inline bool LoadProgramForCore(const std::string& elf, U32 coreId = kSourceTestCortexM4, bool bigEndian = false,
                               U32* analysed = nullptr)
{
  CORE_PLUGIN_CONFIG config{};
  config.coreId = coreId;
  config.dataEndianness = bigEndian ? 1 : 0;
  std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
  if (Core::Init(&config) != 0 || ElfApi::Load(QString::fromStdString(elf)) != 0)
    return false;
  const U32 count = Core::AnalyzeProgram();
  if (analysed)
    *analysed = count;
  return true;
}

}  // namespace tarsus::test
