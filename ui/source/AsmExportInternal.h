// The export context and the steps the writer's files share: the text
// format and driver (AsmExport.cpp), symbols and labels
// (AsmExportSymbols.cpp), code sections (AsmExportCode.cpp), data sections
// and the vector table (AsmExportData.cpp).
#pragma once

#include "ui/source/AsmExport.h"

#include <string>
#include <vector>

// ELF section types and flags the export reads.
constexpr U32 kShtProgbits = 1;
constexpr U32 kShfWrite = 1;
constexpr U32 kShfAlloc = 2;
constexpr U32 kShfExec = 4;

enum : U32 {
  ASMEXPORT_KIND_OTHER = 0,
  ASMEXPORT_KIND_NOTYPE = 1,
  ASMEXPORT_KIND_OBJECT = 2,
  ASMEXPORT_KIND_FUNCTION = 3,
};

// Lookup modes: restricted to functions, to data objects, any symbol, or
// functions, then objects, then any symbol.
enum : int {
  ASMEXPORT_MODE_FUNCTION = 2,
  ASMEXPORT_MODE_OBJECT = 1,
  ASMEXPORT_MODE_ANY = 0,
  ASMEXPORT_MODE_TRY_ALL = -1,
};

// Block kinds of a code section.
enum : U32 {
  ASMEXPORT_BLOCK_CODE = 0,
  ASMEXPORT_BLOCK_LITERAL = 1,
  ASMEXPORT_BLOCK_BYTE_OFFSETS = 2,
  ASMEXPORT_BLOCK_HALF_OFFSETS = 3,
  ASMEXPORT_BLOCK_ADDRESSES = 4,
  ASMEXPORT_BLOCK_OBJECT = 5,
};

struct ASMEXPORT_SYMBOL {
  U64 start = 0;
  U64 end = 0;
  U64 size = 0;
  I32 index = 0;
  U32 kind = 0;
  const char* name = nullptr;
  std::string label;
};

struct ASMEXPORT_FUNCTION {
  ASMEXPORT_SYMBOL sym;   // index -1 for code no symbol covers
  U64 codeBytes = 0;
  U64 dataBytes = 0;
  bool tail = false;      // the last instruction does not end the flow
  bool align = false;     // the previous function ended the flow
  bool lastBlockCode = false;
  U32 lastInstSet = 2;
  int poolNumber = 0;
};

struct ASMEXPORT_BLOCK {
  U32 kind = 0;
  U64 start = 0;
  U64 end = 0;
  U64 size = 0;
  U32 itemSize = 0;
};

struct ASMEXPORT_SECTION {
  U64 start = 0;
  U64 end = 0;
  U64 size = 0;
  U32 index = 0;
  U32 flags = 0;
  const U8* data = nullptr;
  const char* name = nullptr;
};

struct ASMEXPORT_CONTEXT {
  ASMEXPORT_OPTIONS options{};
  U64 loadAddress = 0;
  U32 instByteOrder = 0;
  U32 dataByteOrder = 0;
  U64 maxFunctionSize = 0;
  U64 maxObjectSize = 0;
  U64 totalDataBytes = 0;
  U64 totalCodeBytes = 0;
  I32 sectionCount = 0;
  I32 vectorSection = -1;
  ELF_FILE* elf = nullptr;
  std::string programFile;

  ASMEXPORT_SECTION section;
  ASMEXPORT_FUNCTION function;
  ASMEXPORT_BLOCK block;
  ASMEXPORT_SYMBOL lookup;  // index -1 when the last lookup found nothing
  U32 announcedInstSet = 0; // 0 none, 1 ARM, 2 Thumb

  std::vector<ASMEXPORT_SYMBOL> symbols;
  std::vector<U64> labels;  // sorted, without repeats
  std::vector<std::pair<U64, I32>> functionStarts;  // usable function symbols by start
  std::vector<std::vector<U32>> callers;

  // Core facts used everywhere.
  U32 instAlignment = 2;
  U32 minInstLength = 2;
  U32 addressSize = 4;
  U32 mnemonicWidth = 8;    // W of the operand alignment

  float progress = 0;
  int lastProgress = -1;
  std::string text;
  std::string outputFile;
  bool written = false;
};

// Driver services (AsmExport.cpp).
void AsmExportLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf into a string of at most 1,023 characters: one line or one box.
std::string AsmExportFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AsmExportProgress(ASMEXPORT_CONTEXT* ctx, U64 bytes, bool code);
// The comment box opening sections, objects and data runs; closed adds the
// "*" and star lines before "*/".
std::string AsmExportBox(const char* kind, const char* name, U64 start, U64 size, bool closed);
bool AsmExportIsExportable(ELF_FILE* elf, U32 section);
// The start of the PT_LOAD physical ranges test [p_paddr, p_paddr + filesz].
bool AsmExportInPhysicalRange(ELF_FILE* elf, U64 value);
bool AsmExportInVirtualRange(ELF_FILE* elf, U64 value);

// Symbols and labels (AsmExportSymbols.cpp).
bool AsmExportIsUsableName(const char* name);
void AsmExportMakeSymbols(ASMEXPORT_CONTEXT* ctx);
void AsmExportMakeLabels(ASMEXPORT_CONTEXT* ctx);
// Looks up into ctx->lookup: true when found.
bool AsmExportLookup(ASMEXPORT_CONTEXT* ctx, U64 address, bool exact, int mode);
bool AsmExportSelect(ASMEXPORT_CONTEXT* ctx, I32 index);
bool AsmExportIsLabel(const ASMEXPORT_CONTEXT* ctx, U64 address);
bool AsmExportLabelText(ASMEXPORT_CONTEXT* ctx, U64 address, std::string* out);
bool AsmExportSymbolRelative(ASMEXPORT_CONTEXT* ctx, U64 value, std::string* out);
bool AsmExportSectionRelative(ASMEXPORT_CONTEXT* ctx, U64 value, std::string* out);
void AsmExportTargetOperand(ASMEXPORT_CONTEXT* ctx, U64 target, std::string* line);
void AsmExportSymbolicValue(ASMEXPORT_CONTEXT* ctx, U64 address, std::string* line);
bool AsmExportInstInfo(U64 address, struct CORE_INST_INFO* info);
// The tail flag of a function range.
bool AsmExportHasTail(ASMEXPORT_CONTEXT* ctx, U64 start, U64 end);

// Code sections (AsmExportCode.cpp).
int AsmExportCodeSection(ASMEXPORT_CONTEXT* ctx);
// Sets up ctx->block at the address: false when no mapping region holds it.
bool AsmExportSetBlock(ASMEXPORT_CONTEXT* ctx, U64 address);
// Replaces the tab after the mnemonic by the operand column and the other tabs by blanks.
void AsmExportAlignOperands(const ASMEXPORT_CONTEXT* ctx, std::string* line);

// Data (AsmExportData.cpp).
bool AsmExportReadItem(ASMEXPORT_CONTEXT* ctx, U64 address, U32 size, U32* value);
U32 AsmExportItemLine(ASMEXPORT_CONTEXT* ctx, U64 address, U32 size, std::string* out);
U64 AsmExportDataBlock(ASMEXPORT_CONTEXT* ctx, std::string* out);
int AsmExportDataSection(ASMEXPORT_CONTEXT* ctx);
int AsmExportVectorHeading(ASMEXPORT_CONTEXT* ctx);
int AsmExportVectorBody(ASMEXPORT_CONTEXT* ctx);
