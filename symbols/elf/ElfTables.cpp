// Reading the header, program-header and section-header tables at open.
// Every offset and count comes from the file, so each table is checked to lie
// inside the image before it is copied.
#include "symbols/elf/ElfFile.h"

#include <cstdlib>
#include <cstring>

namespace {

const U8 EI_CLASS = 4;
const U8 EI_DATA = 5;
const U8 EI_VERSION = 6;
const U16 ET_EXEC = 2;

// Byte-swaps every 32-bit word of a record made only of such words.
template <typename Record>
void SwapWords(Record& record)
{
  U32 words[sizeof(Record) / 4];
  std::memcpy(words, &record, sizeof words);
  for (U32& w : words)
    w = ElfSwap32(w);
  std::memcpy(&record, words, sizeof words);
}

// Copies count records of recordSize bytes from the image, taken at offset
// with the file's stride; a smaller stride leaves the rest of each record 0.
// Null after reporting when the table runs past the end of the file or memory
// runs out.
void* CopyTable(ELF_FILE* file, U32 offset, U32 count, U32 stride, U32 recordSize)
{
  const U32 take = stride < recordSize ? stride : recordSize;
  const U64 last = static_cast<U64>(offset) + static_cast<U64>(count - 1) * stride;
  if (!ElfInImage(file, last, take)) {
    ELF_ReportError(ELF_ERR_FILE_SIZE);
    return nullptr;
  }
  U8* table = static_cast<U8*>(std::calloc(count, recordSize));
  if (!table) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  for (U32 i = 0; i < count; ++i)
    std::memcpy(table + static_cast<size_t>(i) * recordSize,
                file->image + offset + static_cast<U64>(i) * stride, take);
  return table;
}

}  // namespace

U16 ElfSwap16(U16 v)
{
  return static_cast<U16>((v >> 8) | (v << 8));
}

U32 ElfSwap32(U32 v)
{
  return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

U32 ElfReadWord(const ELF_FILE* file, const U8* p)
{
  U32 v;
  std::memcpy(&v, p, 4);
  return file->bigEndian ? ElfSwap32(v) : v;
}

bool ElfInImage(const ELF_FILE* file, U64 offset, U64 size)
{
  return file->image && offset <= file->fileSize && size <= file->fileSize - offset;
}

int ELF_ReadHeader(ELF_FILE* file)
{
  if (!ElfValid(file)) {
    ELF_LogError(ELF_ERR_INVALID_HANDLE);
    return -1;
  }
  ELF_HEADER& h = file->header;
  std::memset(&h, 0, sizeof h);
  std::memcpy(&h, file->image, file->fileSize < sizeof h ? file->fileSize : sizeof h);
  file->hasHeader = true;
  file->bigEndian = h.e_ident[EI_DATA] == 2;
  if (file->bigEndian) {
    h.e_type = ElfSwap16(h.e_type);
    h.e_machine = ElfSwap16(h.e_machine);
    h.e_version = ElfSwap32(h.e_version);
    h.e_entry = ElfSwap32(h.e_entry);
    h.e_phoff = ElfSwap32(h.e_phoff);
    h.e_shoff = ElfSwap32(h.e_shoff);
    h.e_flags = ElfSwap32(h.e_flags);
    h.e_ehsize = ElfSwap16(h.e_ehsize);
    h.e_phentsize = ElfSwap16(h.e_phentsize);
    h.e_phnum = ElfSwap16(h.e_phnum);
    h.e_shentsize = ElfSwap16(h.e_shentsize);
    h.e_shnum = ElfSwap16(h.e_shnum);
    h.e_shstrndx = ElfSwap16(h.e_shstrndx);
  }
  U32 error = 0;
  if (std::memcmp(h.e_ident, "\x7F" "ELF", 4) != 0)
    error = ELF_ERR_NO_MAGIC;
  else if (file->fileSize < sizeof h)  // the header itself is cut off
    error = ELF_ERR_FILE_SIZE;
  else if (h.e_type != ET_EXEC)
    error = ELF_ERR_NOT_EXECUTABLE;
  else if (h.e_ident[EI_CLASS] == 0)
    error = ELF_ERR_CLASS_NONE;
  else if (h.e_ident[EI_DATA] != 1 && h.e_ident[EI_DATA] != 2)
    error = ELF_ERR_DATA_NONE;
  else if (h.e_ident[EI_VERSION] != 1)
    error = ELF_ERR_HEADER_VERSION;
  else if (h.e_version == 0)
    error = ELF_ERR_FILE_VERSION;
  if (error) {
    ELF_ReportError(error);
    return -1;
  }
  return 0;
}

int ELF_ReadSegments(ELF_FILE* file)
{
  const ELF_HEADER& h = file->header;
  if (h.e_phnum == 0)
    return 0;
  auto* table = static_cast<ELF_PROGRAM_HEADER*>(
      CopyTable(file, h.e_phoff, h.e_phnum, h.e_phentsize, sizeof(ELF_PROGRAM_HEADER)));
  if (!table)
    return -1;
  if (file->bigEndian)
    for (U32 i = 0; i < h.e_phnum; ++i)
      SwapWords(table[i]);
  file->segments = table;
  file->segmentCount = h.e_phnum;
  return 0;
}

int ELF_ReadSections(ELF_FILE* file)
{
  const ELF_HEADER& h = file->header;
  if (h.e_shnum != 0) {
    auto* table = static_cast<ELF_SECTION_HEADER*>(
        CopyTable(file, h.e_shoff, h.e_shnum, h.e_shentsize, sizeof(ELF_SECTION_HEADER)));
    if (!table)
      return -1;
    if (file->bigEndian)
      for (U32 i = 0; i < h.e_shnum; ++i)
        SwapWords(table[i]);
    file->sections = table;
    file->sectionCount = h.e_shnum;
  }
  file->strtabIndex = ELF_FindSectionByName(file, ".strtab");
  file->symtabIndex = ELF_FindSectionByName(file, ".symtab");
  return 0;
}
