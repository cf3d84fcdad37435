// Checks of the debug sections whose unit headers the library trusts: a
// .debug_rnglists or .debug_loclists unit that claims more bytes than its
// section holds sends the library's error path into a double free, so such a
// section is not handed to it.
#include "symbols/elf/ElfObjectAccess.h"

#include <cstring>

namespace {

U32 Read16(const ELF_FILE* file, const U8* p)
{
  return file->bigEndian ? (U32(p[0]) << 8) | p[1] : p[0] | (U32(p[1]) << 8);
}

U64 Read64(const ELF_FILE* file, const U8* p)
{
  const U64 a = ElfReadWord(file, p);
  const U64 b = ElfReadWord(file, p + 4);
  return file->bigEndian ? (a << 32) | b : (b << 32) | a;
}

// The DWARF 5 range and location list tables: each unit is its length, version
// 5, address size, segment selector size 0, offset count and that many offsets.
bool ListTablesAreSound(const ELF_FILE* file, const U8* data, U64 size)
{
  U64 at = 0;
  while (at < size) {
    if (size - at < 4)
      return false;
    U64 length = ElfReadWord(file, data + at);
    U32 offsetSize = 4;
    at += 4;
    if (length == 0xFFFFFFFF) {
      if (size - at < 8)
        return false;
      length = Read64(file, data + at);
      offsetSize = 8;
      at += 8;
    } else if (length >= 0xFFFFFFF0) {
      return false;
    }
    if (length > size - at || length < 8)
      return false;
    const U8* unit = data + at;
    const U32 version = Read16(file, unit);
    const U32 addressSize = unit[2];
    const U32 segmentSize = unit[3];
    const U64 offsetCount = ElfReadWord(file, unit + 4);
    if (version != 5 || (addressSize != 2 && addressSize != 4 && addressSize != 8) || segmentSize != 0 ||
        offsetCount > (length - 8) / offsetSize)
      return false;
    at += length;
  }
  return true;
}

}  // namespace

bool ElfDebugSectionIsSound(const ELF_FILE* file, U32 index, const U8* data)
{
  const char* name = ElfSectionText(file, file->header.e_shstrndx, file->sections[index].sh_name);
  if (!name)
    return true;
  // The library also takes the split-unit (".dwo") and compressed spellings.
  if (std::strstr(name, "rnglists") || std::strstr(name, "loclists"))
    return ListTablesAreSound(file, data, file->sections[index].sh_size);
  return true;
}
