// Checks of the symbol store's answers that depend on the core support
// module, against GCC's and objdump's figures. They ask whichever core
// services are installed, so that the Cortex-M stand-in and the real core
// support module must give the same answers.
#pragma once

struct ELF_FILE;

namespace tarsus::test {

struct FirmwareVariant;

// The call graph and each function's own stack use of the open file, on the
// firmware's call-tree unit, against GCC's -fcallgraph-info=su figures. The
// core services must know the file's instructions.
void CheckCallGraphAgainstGcc(const FirmwareVariant& variant, ELF_FILE* file);
// With the variant loaded into the store: the instruction count of each
// source file's code is objdump's, counted on the GUI thread only, and the
// code size of a file sums its functions.
void CheckSrcFileInstCounts(const FirmwareVariant& variant);

}  // namespace tarsus::test
