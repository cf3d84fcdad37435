// The ELF engine: opens 32-bit ELF program files of the target into one of
// three file slots, keeps byte-order-normalised copies of their header,
// program headers and section headers, and answers queries on them. Every
// query takes the file handle and answers a neutral value for a handle that
// stands in no slot. Failures are reported through ELF_ReportCallback as
// numbered codes; the engine never prints.
#pragma once

#include "core/ElfReport.h"
#include "core/Types.h"

#include <atomic>

struct ELF_FILE;  // the per-file record; the handle is a pointer to it

struct ELF_HEADER {
  U8 e_ident[16];
  U16 e_type;
  U16 e_machine;
  U32 e_version;
  U32 e_entry;
  U32 e_phoff;
  U32 e_shoff;
  U32 e_flags;
  U16 e_ehsize;
  U16 e_phentsize;
  U16 e_phnum;
  U16 e_shentsize;
  U16 e_shnum;
  U16 e_shstrndx;
};

struct ELF_SECTION_HEADER {
  U32 sh_name;
  U32 sh_type;
  U32 sh_flags;
  U32 sh_addr;
  U32 sh_offset;
  U32 sh_size;
  U32 sh_link;
  U32 sh_info;
  U32 sh_addralign;
  U32 sh_entsize;
};

struct ELF_PROGRAM_HEADER {
  U32 p_type;
  U32 p_offset;
  U32 p_vaddr;
  U32 p_paddr;
  U32 p_filesz;
  U32 p_memsz;
  U32 p_flags;
  U32 p_align;
};

struct ELF_RELOC_ENTRY {
  U32 type;
  U32 offset;
  U32 symbolIndex;
  I32 addend;
};

static_assert(sizeof(ELF_HEADER) == 52, "ELF32 header layout");
static_assert(sizeof(ELF_SECTION_HEADER) == 40, "ELF32 section header layout");
static_assert(sizeof(ELF_PROGRAM_HEADER) == 32, "ELF32 program header layout");

const int ELF_MAX_FILES = 3;
const U32 ELF_MESSAGE_BUFFER_SIZE = 2000;

typedef void (*ELF_REPORT_CALLBACK)(const ELF_REPORT* report);

// Receives every report; null drops them.
extern std::atomic<ELF_REPORT_CALLBACK> ELF_ReportCallback;
// The file most recently opened (the main program file); cleared by every close.
extern std::atomic<ELF_FILE*> ELF_CurrentFile;

// The core's instruction alignment (1 until the core support module sets it)
// and stack-pointer register index (0 until then).
void ELF_SetInstAlignment(U32 alignment);
U32 ELF_GetInstAlignment();
void ELF_SetSpRegIndex(U32 index);
U32 ELF_GetSpRegIndex();
// The threads that read a file's debug information in ELF_Open, the opening
// one included; 0 (the default) takes up to four, as many as the machine
// has processors, and reads the entries of small files on the opening
// thread alone; a count set here reads them on the helpers too. The load's result is the same for every count.
void ELF_SetLoadThreads(U32 threads);
U32 ELF_GetLoadThreads();

// Open and close.
ELF_FILE* ELF_Open(const char* path, bool withDebugInfo);
void ELF_Close(ELF_FILE* file);
void ELF_CloseChecked(ELF_FILE* file);
// Opens the file as a program without its debugging information and closes
// it again, reporting nothing and leaving the current file as it was: 0 when
// it opens, else the engine's code of the error that stopped it.
U32 ELF_CheckFile(const char* path);
// Version of the DWARF reading library (libdwarf) the engine uses.
const char* ELF_GetDwarfLibVersion();
U32 ELF_IsOpen(ELF_FILE* file);
bool ELF_IsOpening();
bool ELF_IsClosing();
// Slot 0-2 of a file, or -1.
int ELF_GetSlot(const ELF_FILE* file);
ELF_FILE* ELF_GetFileInSlot(int slot);

// Header and image.
U32 ELF_GetFileClass(ELF_FILE* file);  // 3 when invalid
U32 ELF_GetByteOrder(ELF_FILE* file);  // 0 little, 1 big, 2 other or invalid
U32 ELF_GetEntryPoint(ELF_FILE* file);
const U8* ELF_GetFileData(ELF_FILE* file);
const U8* ELF_GetFileImage(ELF_FILE* file);
U32 ELF_GetFileSize(ELF_FILE* file);
int ELF_GetLowestLoadAddr(ELF_FILE* file, U64* out);
const ELF_HEADER* ELF_GetHeader(ELF_FILE* file);

// Program headers (segments); an index out of range gives 0.
U32 ELF_GetSegmentCount(ELF_FILE* file);
U32 ELF_GetSegmentType(ELF_FILE* file, U32 i);
U32 ELF_GetSegmentVAddr(ELF_FILE* file, U32 i);
U32 ELF_GetSegmentPAddr(ELF_FILE* file, U32 i);
U32 ELF_GetSegmentFileSize(ELF_FILE* file, U32 i);
const U8* ELF_GetSegmentData(ELF_FILE* file, U32 i);
U32 ELF_GetSegmentSectionOffset(ELF_FILE* file, U32 i);
const ELF_PROGRAM_HEADER* ELF_GetSegmentHeader(ELF_FILE* file, U32 i);

// Section headers; an index out of range gives 0, the searches -1.
U32 ELF_GetSectionCount(ELF_FILE* file);
U32 ELF_GetSectionType(ELF_FILE* file, U32 i);
U32 ELF_GetSectionFlags(ELF_FILE* file, U32 i);
U32 ELF_GetSectionAddr(ELF_FILE* file, U32 i);
U32 ELF_GetSectionOffset(ELF_FILE* file, U32 i);
U32 ELF_GetSectionSize(ELF_FILE* file, U32 i);
U32 ELF_GetSectionEntSize(ELF_FILE* file, U32 i);
// The section's bytes in the image; 0 when the section has no bytes in the file.
const U8* ELF_GetSectionData(ELF_FILE* file, U32 i);
// 0 also when offset lies outside the section's bytes.
const U8* ELF_GetSectionDataAt(ELF_FILE* file, U32 i, U32 offset);
const char* ELF_GetSectionName(ELF_FILE* file, U32 i);
I32 ELF_FindSectionByName(ELF_FILE* file, const char* name);
I32 ELF_FindSectionByInfo(ELF_FILE* file, U32 value);
int ELF_GetRelocEntry(ELF_FILE* file, U32 section, U32 i, ELF_RELOC_ENTRY* out);
U32 ELF_GetSectionFlagsChecked(ELF_FILE* file, U32 i);
U32 ELF_GetSectionSizeChecked(ELF_FILE* file, U32 i);
U32 ELF_GetSectionAddrChecked(ELF_FILE* file, U32 i);
const ELF_SECTION_HEADER* ELF_GetSectionHeader(ELF_FILE* file, U32 i);

// Reporting.
const char* ELF_GetErrorText(U32 code);
void ELF_ReportError(U32 code);
void ELF_LogError(U32 code);
void ELF_ReportInfo();  // sends the message buffer
void ELF_RejectSymbolSize(U32* size, U32 address);
// The calling thread's text buffer that ELF_ReportInfo sends.
char* ELF_GetMessageBuffer();

// Texts of the type-name code.
U32 ELF_CopyString(char* dst, const char* src, I32 size);
int ELF_ReplaceFirst(const char* oldText, const char* newText, char* buffer);
int ELF_NormalizeTypeName(char* buffer);
