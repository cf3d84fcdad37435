// Queries on the copied header, program-header and section-header tables.
#include "symbols/elf/ElfFile.h"

#include <cstring>

namespace {


// One setting for all files. The default of 1 leaves addresses unrounded.
std::atomic<U32> instAlignment{1};
std::atomic<U32> spRegIndex{0};

// Null for a file in no slot or an index past the table; the segment getters turn that into 0 or
// null.
const ELF_PROGRAM_HEADER* Segment(ELF_FILE* file, U32 i)
{
  ELF_FILE* f = ElfValid(file);
  return f && f->segments && i < f->segmentCount ? &f->segments[i] : nullptr;
}

// The slot check has to come first, because ElfSection follows the file pointer without testing
// it.
const ELF_SECTION_HEADER* Section(ELF_FILE* file, U32 i)
{
  ELF_FILE* f = ElfValid(file);
  return f ? ElfSection(f, i) : nullptr;
}

}  // namespace

void ELF_SetInstAlignment(U32 alignment)
{
  instAlignment.store(alignment);
}

U32 ELF_GetInstAlignment()
{
  return instAlignment.load();
}

void ELF_SetSpRegIndex(U32 index)
{
  spRegIndex.store(index);
}

U32 ELF_GetSpRegIndex()
{
  return spRegIndex.load();
}

// Rounds down: with alignment 2, 0x8001 becomes 0x8000; with 4, 0x1003 becomes 0x1000. The marker
// 0xFFFFFFFF passes unchanged, and the test for 1 or less also keeps a 0 out of the division.
U32 ElfAlignToInstruction(U32 value)
{
  const U32 alignment = instAlignment.load();
  if (value == 0xFFFFFFFF || alignment <= 1)
    return value;
  return value - value % alignment;
}

const ELF_SECTION_HEADER* ElfSection(const ELF_FILE* file, U32 i)
{
  return file->sections && i < file->sectionCount ? &file->sections[i] : nullptr;
}

const U8* ElfSectionBytes(const ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = ElfSection(file, i);
  // A NOBITS section occupies no bytes in the file, so its offset must not be used to read any.
  // Other sections must lie wholly inside the image.
  if (!s || s->sh_type == SHT_NOBITS || !ElfInImage(file, s->sh_offset, s->sh_size))
    return nullptr;
  return file->image + s->sh_offset;
}

const char* ElfSectionText(const ELF_FILE* file, U32 section, U32 offset)
{
  const U8* data = ElfSectionBytes(file, section);
  const U32 size = data ? file->sections[section].sh_size : 0;
  // The terminating zero must be found inside the section, so that callers can use strcmp on the
  // result without running past its end.
  if (!data || offset >= size || !std::memchr(data + offset, 0, size - offset))
    return nullptr;
  return reinterpret_cast<const char*>(data + offset);
}

// Header and image.

U32 ELF_GetFileClass(ELF_FILE* file)
{
  // Identification byte 4 is 1 for 32-bit and 2 for 64-bit files; 3 is the answer when there is no
  // header.
  ELF_FILE* f = ElfValid(file);
  return f && f->hasHeader ? f->header.e_ident[4] : 3;
}

// Gives 0 for little-endian, 1 for big-endian and 2 for unknown, which is one less than the
// header's own codes 1 and 2.
U32 ELF_GetByteOrder(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || !f->hasHeader)
    return 2;
  switch (f->header.e_ident[5]) {
  case 1:
    return 0;
  case 2:
    return 1;
  default:
    return 2;
  }
}

U32 ELF_GetEntryPoint(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || !f->hasHeader)
    return 0;
  const U32 entry = f->header.e_entry;
  const U32 alignment = ELF_GetInstAlignment();
  // An alignment of 0 must not reach the remainder below, and the marker 0xFFFFFFFF is returned as
  // it is.
  if (entry == 0xFFFFFFFF || alignment == 0)
    return entry;
  return entry - entry % alignment;
}

const U8* ELF_GetFileData(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f && f->hasHeader ? f->image : nullptr;
}

const U8* ELF_GetFileImage(ELF_FILE* file)
{
  return ELF_GetFileData(file);
}

U32 ELF_GetFileSize(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->fileSize : 0;
}

const ELF_HEADER* ELF_GetHeader(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f && f->hasHeader ? &f->header : nullptr;
}

// Takes the physical address, where the bytes are loaded, not the virtual one. Without a loadable
// segment the output is -1 in 64 bits, which no 32-bit address can equal.
int ELF_GetLowestLoadAddr(ELF_FILE* file, U64* out)
{
  ELF_FILE* f = ElfValid(file);
  bool found = false;
  U32 lowest = 0;
  for (U32 i = 0; f && f->segments && i < f->segmentCount; ++i) {
    const ELF_PROGRAM_HEADER& p = f->segments[i];
    // Segments without file bytes, such as pure zero-filled memory, do not count. The found flag
    // lets the first candidate in whatever its address.
    if (p.p_type == PT_LOAD && p.p_filesz != 0 && (!found || p.p_paddr < lowest)) {
      lowest = p.p_paddr;
      found = true;
    }
  }
  if (out)
    *out = found ? lowest : static_cast<U64>(-1);
  return found ? 0 : -1;
}

// Segments.

U32 ELF_GetSegmentCount(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->segmentCount : 0;
}

const ELF_PROGRAM_HEADER* ELF_GetSegmentHeader(ELF_FILE* file, U32 i)
{
  return Segment(file, i);
}

U32 ELF_GetSegmentType(ELF_FILE* file, U32 i)
{
  const ELF_PROGRAM_HEADER* p = Segment(file, i);
  return p ? p->p_type : 0;
}

U32 ELF_GetSegmentVAddr(ELF_FILE* file, U32 i)
{
  const ELF_PROGRAM_HEADER* p = Segment(file, i);
  return p ? p->p_vaddr : 0;
}

U32 ELF_GetSegmentPAddr(ELF_FILE* file, U32 i)
{
  const ELF_PROGRAM_HEADER* p = Segment(file, i);
  return p ? p->p_paddr : 0;
}

U32 ELF_GetSegmentFileSize(ELF_FILE* file, U32 i)
{
  const ELF_PROGRAM_HEADER* p = Segment(file, i);
  return p ? p->p_filesz : 0;
}

const U8* ELF_GetSegmentData(ELF_FILE* file, U32 i)
{
  const ELF_PROGRAM_HEADER* p = Segment(file, i);
  // An offset of 0x80000000 or more is refused as negative, even if the image were large enough.
  if (!p || p->p_filesz == 0 || static_cast<I32>(p->p_offset) < 0 ||
      !ElfInImage(file, p->p_offset, p->p_filesz))
    return nullptr;
  return file->image + p->p_offset;
}

// The distance from the segment's start to the first allocated section lying wholly inside its
// file bytes. A segment at 0x8000 with sections at 0x8034 and 0x8100 gives 0x34. The result 0
// means either no gap or no such section.
U32 ELF_GetSegmentSectionOffset(ELF_FILE* file, U32 i)
{
  const ELF_PROGRAM_HEADER* p = Segment(file, i);
  if (!p || p->p_filesz == 0)
    return 0;
  const U64 start = p->p_vaddr;
  const U64 end = start + p->p_filesz;
  bool found = false;
  U32 lowest = 0;
  for (U32 s = 0; s < file->sectionCount; ++s) {
    const ELF_SECTION_HEADER& h = file->sections[s];
    // Summed in 64 bits, so a section reaching the top of the address space does not wrap and
    // appear to fit.
    const U64 sectionEnd = static_cast<U64>(h.sh_addr) + h.sh_size;
    if ((h.sh_flags & SHF_ALLOC) && h.sh_size != 0 && h.sh_addr >= start && sectionEnd <= end &&
        (!found || h.sh_addr < lowest)) {
      lowest = h.sh_addr;
      found = true;
    }
  }
  return found ? lowest - p->p_vaddr : 0;
}

// Sections.

U32 ELF_GetSectionCount(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->sectionCount : 0;
}

const ELF_SECTION_HEADER* ELF_GetSectionHeader(ELF_FILE* file, U32 i)
{
  return Section(file, i);
}

U32 ELF_GetSectionType(ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = Section(file, i);
  return s ? s->sh_type : 0;
}

U32 ELF_GetSectionFlags(ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = Section(file, i);
  return s ? s->sh_flags : 0;
}

U32 ELF_GetSectionAddr(ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = Section(file, i);
  return s ? s->sh_addr : 0;
}

U32 ELF_GetSectionOffset(ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = Section(file, i);
  return s ? s->sh_offset : 0;
}

U32 ELF_GetSectionSize(ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = Section(file, i);
  return s ? s->sh_size : 0;
}

U32 ELF_GetSectionEntSize(ELF_FILE* file, U32 i)
{
  const ELF_SECTION_HEADER* s = Section(file, i);
  return s ? s->sh_entsize : 0;
}

const U8* ELF_GetSectionData(ELF_FILE* file, U32 i)
{
  ELF_FILE* f = ElfValid(file);
  return f ? ElfSectionBytes(f, i) : nullptr;
}

const U8* ELF_GetSectionDataAt(ELF_FILE* file, U32 i, U32 offset)
{
  const U8* data = ELF_GetSectionData(file, i);
  // The section index is known to be valid once data is not null. An offset equal to the size is
  // already outside.
  if (!data || offset >= file->sections[i].sh_size)
    return nullptr;
  return data + offset;
}

// Names lie in the string section that the header's e_shstrndx selects; null when that section or
// a terminated text in it is missing.
const char* ELF_GetSectionName(ELF_FILE* file, U32 i)
{
  ELF_FILE* f = ElfValid(file);
  const ELF_SECTION_HEADER* s = f ? ElfSection(f, i) : nullptr;
  return s ? ElfSectionText(f, f->header.e_shstrndx, s->sh_name) : nullptr;
}

I32 ELF_FindSectionByName(ELF_FILE* file, const char* name)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || !name)
    return -1;
  for (U32 i = 0; i < f->sectionCount; ++i) {
    const char* n = ELF_GetSectionName(f, i);
    if (n && std::strcmp(n, name) == 0)
      return static_cast<I32>(i);
  }
  return -1;
}

// Takes a section of any type, so a value of 0 finds the first section that leaves sh_info at 0.
// RelocSectionFor is the search limited to relocation sections.
I32 ELF_FindSectionByInfo(ELF_FILE* file, U32 value)
{
  ELF_FILE* f = ElfValid(file);
  for (U32 i = 0; f && i < f->sectionCount; ++i)
    if (f->sections[i].sh_info == value)
      return static_cast<I32>(i);
  return -1;
}

// Decodes one entry in the file's byte order. A section of another type than REL or RELA still
// succeeds, with an entry of zeros, so the result 0 alone does not prove a relocation.
int ELF_GetRelocEntry(ELF_FILE* file, U32 section, U32 i, ELF_RELOC_ENTRY* out)
{
  const ELF_SECTION_HEADER* s = Section(file, section);
  if (!s || !out || s->sh_entsize == 0 || s->sh_size == 0 || i >= s->sh_size / s->sh_entsize)
    return -1;
  // Cleared first, so the addend of a REL entry, which stores none, reads as 0.
  std::memset(out, 0, sizeof *out);
  const U32 words = s->sh_type == SHT_REL ? 2 : s->sh_type == SHT_RELA ? 3 : 0;
  if (words == 0)
    return 0;
  // The entry must lie inside the section's bytes in the file.
  const U8* data = ElfSectionBytes(file, section);
  const U64 at = static_cast<U64>(i) * s->sh_entsize;
  // The index test relies on sh_entsize, which may be smaller than the words read. With size 20
  // and entry size 4, entry 4 starts at 16 and its 8 bytes would end at 24, so it is refused.
  if (!data || at + words * 4 > s->sh_size)
    return -1;
  const U8* p = data + at;
  const U32 info = ElfReadWord(file, p + 4);
  out->offset = ElfReadWord(file, p);
  // The info word holds the symbol in its upper 24 bits and the type in the low 8: 0x502 is symbol
  // 5, type 2.
  out->symbolIndex = info >> 8;
  out->type = info & 0xFF;
  if (words == 3)
    out->addend = static_cast<I32>(ElfReadWord(file, p + 8));
  return 0;
}

// Asks for a completed open, so it answers 0 for any file while some file is being opened or
// closed.
U32 ELF_GetSectionFlagsChecked(ELF_FILE* file, U32 i)
{
  return ElfValidOpen(file) ? ELF_GetSectionFlags(file, i) : 0;
}

// Tests only the slot, through ELF_GetSectionSize, so it also answers during an open.
U32 ELF_GetSectionSizeChecked(ELF_FILE* file, U32 i)
{
  return ELF_GetSectionSize(file, i);
}

U32 ELF_GetSectionAddrChecked(ELF_FILE* file, U32 i)
{
  return ELF_GetSectionAddr(file, i);
}
