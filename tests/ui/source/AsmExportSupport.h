// The assembler export writer over a program loaded as the debugger loads
// it: the core plug-in initialised for the variant's core and byte order,
// the program in the symbol store, the instruction cache filled.
#pragma once

#include "core/Types.h"
#include "tests/support/Firmware.h"
#include "ui/source/AsmExport.h"

#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

class AsmExportProgram {
public:
  // bigEndian and v8 select the core configuration; path is the ELF file.
  AsmExportProgram(const std::string& path, bool v8, bool bigEndian);
  explicit AsmExportProgram(const FirmwareVariant& v);
  ~AsmExportProgram();
  bool Ok() const { return ok_; }

private:
  bool ok_ = false;
};

struct AsmExportOutcome {
  int create = -1;
  int write = -1;
  std::string text;
  std::vector<std::string> messages;  // every message with its level, "1 text"
  std::vector<int> progress;
};

// Create, write and free over the loaded program.
AsmExportOutcome RunAsmExport(const ASMEXPORT_OPTIONS* options, const std::string& outputPath = "out.s",
                              const std::string& programFile = "program.elf");

// The assembler's CPU options of a variant.
std::vector<std::string> AsmExportCpuFlags(const FirmwareVariant& v);

}  // namespace tarsus::test
