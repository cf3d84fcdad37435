// The engine's per-file record and the helpers its parts share. Internal to
// the engine and its debug-information layer.
#pragma once

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfPtrArray.h"
#include "symbols/elf/ElfSymbols.h"

#include <ctime>

// Numbers of the ELF format that the engine's parts read.
const U32 PT_LOAD = 1;
const U32 SHF_ALLOC = 2;
const U32 SHT_SYMTAB = 2;
const U32 SHT_RELA = 4;
const U32 SHT_NOBITS = 8;
const U32 SHT_REL = 9;
const U32 SHT_DYNSYM = 11;

// A symbol's type, the low four bits of st_info.
inline U32 ElfSymbolType(const ELF_SYMBOL& s)
{
  return s.st_info & 15;
}

struct Dwarf_Debug_s;
struct Dwarf_Obj_Access_Interface_s;
struct ELF_DEBUG;

struct ELF_FILE {
  U32 openComplete;
  U32 symCount;
  U32 funcCount;
  U32 fileSize;
  I64 openClock;
  U8* image;
  bool hasHeader;
  bool bigEndian;
  ELF_HEADER header;
  // Counts of the copied records; 0 until a table is complete.
  U32 sectionCount;
  U32 segmentCount;
  ELF_SECTION_HEADER* sections;
  ELF_PROGRAM_HEADER* segments;
  ELF_SYMBOL* symbols;
  ELF_SYMBOL** sortedSyms;  // symCount pointers, ascending st_value
  ELF_SYMBOL** funcList;    // funcCount pointers, strictly ascending st_value
  I32 strtabIndex;
  I32 symtabIndex;

  // Debug information.
  bool withDebugInfo;   // opened by the program load, not as a data file
  Dwarf_Debug_s* dwarf;
  Dwarf_Obj_Access_Interface_s* dwarfAccess;
  ELF_DEBUG* debug;     // the tables of the debug-information load
};

// The file when it stands in a slot, else null.
ELF_FILE* ElfValid(ELF_FILE* file);
// As ElfValid, and null also while an open or close runs or before the file is usable.
ELF_FILE* ElfValidOpen(ELF_FILE* file);

// The section's header, or null for an index out of range.
const ELF_SECTION_HEADER* ElfSection(const ELF_FILE* file, U32 i);
// The section's bytes when all sh_size of them lie inside the image, else null.
const U8* ElfSectionBytes(const ELF_FILE* file, U32 i);
// A zero-terminated text at offset inside the section's bytes, else null.
const char* ElfSectionText(const ELF_FILE* file, U32 section, U32 offset);
// True when [offset, offset + size) lies inside the image.
bool ElfInImage(const ELF_FILE* file, U64 offset, U64 size);

U16 ElfSwap16(U16 v);
U32 ElfSwap32(U32 v);
// A 32-bit word of the image in the file's byte order.
U32 ElfReadWord(const ELF_FILE* file, const U8* p);

// Hands a report to the installed callback, if any.
void ElfSendReport(const ELF_REPORT& report);
// Holds back the reports of the calling thread while it lives: for questions
// whose answer is only yes or no, or the reason of the first error.
class ElfQuietReports {
public:
  ElfQuietReports();
  ~ElfQuietReports();
  ElfQuietReports(const ElfQuietReports&) = delete;
  ElfQuietReports& operator=(const ElfQuietReports&) = delete;

  // Code of the first error held back by this object (the innermost one), or 0.
  U32 FirstError() const { return firstError_; }

private:
  friend void ElfSendReport(const ELF_REPORT& report);
  ElfQuietReports* outer_;
  U32 firstError_ = 0;
};

// Steps of the open, each 0 or negative (after reporting).
int ELF_ReadHeader(ELF_FILE* file);
int ELF_ReadSegments(ELF_FILE* file);
int ELF_ReadSections(ELF_FILE* file);
int ELF_ReadSymbols(ELF_FILE* file);
void ElfFreeSymbols(ELF_FILE* file);

// A value rounded down to the instruction alignment; 0xFFFFFFFF stays.
U32 ElfAlignToInstruction(U32 value);
// Symbol types 2 (STT_FUNC) and 13 (the Thumb function type).
inline bool ElfIsFunctionType(U32 type)
{
  return type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC;
}

// Name of symbol index in the string table; null when it cannot be read.
const char* ElfSymbolName(const ELF_FILE* file, U32 index);
