// Checks of the debug sections whose contents the library trusts: a
// .debug_rnglists or .debug_loclists unit that claims more bytes than its
// section holds sends the library's error path into a double free, and an
// entry whose operands or expression run past its table makes the library
// read beyond the section. Such a section is not handed to it.
#include "symbols/elf/ElfObjectAccess.h"

#include "symbols/elf/ElfDwarfTables.h"

#include <algorithm>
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

bool SkipUleb(const U8*& p, const U8* end)
{
  for (int n = 0; p < end && n < 10; ++n)
    if (!(*p++ & 0x80))
      return true;
  return false;
}

bool Skip(const U8*& p, const U8* end, U64 n)
{
  if (n > static_cast<U64>(end - p))
    return false;
  p += n;
  return true;
}

// The entries of one list up to its end-of-list entry, each with the
// operands its kind has, all before the end of the list's table.
bool ListEntriesAreSound(const U8* p, const U8* end, U32 addressSize, bool locations)
{
  enum Operand { kNone, kUleb, kAddress };
  struct Kind {
    Operand first, second;
    bool expression;
  };
  // DW_LLE_* 0-9 (9: the GNU view pair) and DW_RLE_* 0-7.
  static const Kind kLocations[] = {{kNone, kNone, false},    {kUleb, kNone, false},    {kUleb, kUleb, true},
                                    {kUleb, kUleb, true},     {kUleb, kUleb, true},     {kNone, kNone, true},
                                    {kAddress, kNone, false}, {kAddress, kAddress, true}, {kAddress, kUleb, true},
                                    {kUleb, kUleb, false}};
  static const Kind kRanges[] = {{kNone, kNone, false}, {kUleb, kNone, false},    {kUleb, kUleb, false},
                                 {kUleb, kUleb, false}, {kUleb, kUleb, false},    {kAddress, kNone, false},
                                 {kAddress, kAddress, false}, {kAddress, kUleb, false}};
  const Kind* kinds = locations ? kLocations : kRanges;
  const U32 kindCount = locations ? 10 : 8;
  auto operand = [&](Operand o) {
    return o == kNone || (o == kUleb ? SkipUleb(p, end) : Skip(p, end, addressSize));
  };
  while (p < end) {
    const U32 code = *p++;
    if (code == 0)
      return true;
    if (code >= kindCount)
      return false;
    const Kind& k = kinds[code];
    if (!operand(k.first) || !operand(k.second))
      return false;
    if (k.expression) {
      const U8* lengthAt = p;
      if (!SkipUleb(p, end))
        return false;
      U64 length = 0;
      for (int shift = 0; lengthAt < p; shift += 7)
        length |= static_cast<U64>(*lengthAt++ & 0x7F) << shift;
      if (!Skip(p, end, length))
        return false;
    }
  }
  return false;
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

namespace {

// Calls visit(table start, header size, table end) for each table of the
// section while it returns true; false when a table header is broken.
template <typename Visit>
bool ForEachTable(ELF_FILE* file, bool locations, Visit visit)
{
  const I32 section = ELF_FindSectionByName(file, locations ? ".debug_loclists" : ".debug_rnglists");
  const U8* data = section >= 0 ? ElfSectionBytes(file, static_cast<U32>(section)) : nullptr;
  if (!data)
    return false;
  const U64 size = file->sections[section].sh_size;
  for (U64 at = 0; size - at >= 12;) {
    U64 length = ElfReadWord(file, data + at);
    U64 header = 4;
    if (length == 0xFFFFFFFF) {
      length = Read64(file, data + at + 4);
      header = 12;
    }
    if (length > size - at - header || length < 8)
      return false;
    if (!visit(data, at, header, at + header + length))
      return true;
    at += header + length;
  }
  return true;
}

}  // namespace

bool ElfIndexedListsAreSound(ELF_FILE* file, bool locations)
{
  bool sound = true;
  const bool read = ForEachTable(file, locations, [&](const U8* data, U64 at, U64 header, U64 end) {
    const U64 offsetSize = header == 12 ? 8 : 4;
    const U64 count = ElfReadWord(file, data + at + header + 4);
    const U64 base = at + header + 8;
    for (U64 i = 0; i < count && sound; ++i) {
      const U64 offset = offsetSize == 8 ? Read64(file, data + base + i * 8) : ElfReadWord(file, data + base + i * 4);
      sound = offset < end - base &&
              ListEntriesAreSound(data + base + offset, data + end, data[at + header + 2], locations);
    }
    return sound;
  });
  return read && sound;
}

namespace {

// The section's tables, read once: every list of an attribute is checked,
// and a search from the first table for each would grow with the units.
const std::vector<ELF_LIST_TABLE>* ListTables(ELF_FILE* file, bool locations)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug)
    return nullptr;
  std::vector<ELF_LIST_TABLE>& tables = debug->listTables[locations ? 1 : 0];
  bool& read = debug->listTablesRead[locations ? 1 : 0];
  if (!read) {
    read = true;
    ForEachTable(file, locations, [&](const U8* data, U64 at, U64 header, U64 end) {
      tables.push_back({at, at + header + 8, end, data[at + header + 2]});
      return true;
    });
  }
  return &tables;
}

}  // namespace

namespace {

// The list at a section offset: its first byte and the end of its table;
// false when no table holds it.
bool ListAt(ELF_FILE* file, bool locations, U64 offset, const U8** list, const U8** end, U32* addressSize)
{
  // The table that holds the offset (the tables' headers were checked when
  // the section was handed to the library).
  const std::vector<ELF_LIST_TABLE>* tables = ListTables(file, locations);
  if (!tables)
    return false;
  auto after = std::upper_bound(tables->begin(), tables->end(), offset,
                                [](U64 off, const ELF_LIST_TABLE& t) { return off < t.start; });
  if (after == tables->begin())
    return false;
  const ELF_LIST_TABLE& t = *(after - 1);
  if (offset < t.offsets || offset >= t.end)
    return false;
  const I32 section = ELF_FindSectionByName(file, locations ? ".debug_loclists" : ".debug_rnglists");
  const U8* data = section >= 0 ? ElfSectionBytes(file, static_cast<U32>(section)) : nullptr;
  if (!data)
    return false;
  *list = data + offset;
  *end = data + t.end;
  *addressSize = t.addressSize;
  return true;
}

bool ReadUleb(const U8*& p, const U8* end, U64* value)
{
  *value = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    const U8 byte = *p++;
    *value |= static_cast<U64>(byte & 0x7F) << shift;
    if (!(byte & 0x80))
      return true;
  }
  return false;
}

}  // namespace

bool ElfListIsSound(ELF_FILE* file, bool locations, U64 offset)
{
  const U8* list = nullptr;
  const U8* end = nullptr;
  U32 addressSize = 0;
  return ListAt(file, locations, offset, &list, &end, &addressSize) &&
         ListEntriesAreSound(list, end, addressSize, locations);
}

I32 ElfFirstListLocOp(ELF_FILE* file, U64 offset)
{
  const U8* p = nullptr;
  const U8* end = nullptr;
  U32 addressSize = 0;
  if (!ListAt(file, true, offset, &p, &end, &addressSize))
    return -1;
  U64 skipped = 0;
  for (;;) {
    if (p >= end)
      return -1;
    const U8 kind = *p++;
    switch (kind) {
    case 9:  // DW_LLE_GNU_view_pair: two view numbers, no description
      if (!ReadUleb(p, end, &skipped) || !ReadUleb(p, end, &skipped))
        return -1;
      continue;
    // A new base for the entries after it, no description: an index the
    // library cannot look up fails the list or marks only this entry.
    case 1:  // DW_LLE_base_addressx
      if (!ReadUleb(p, end, &skipped))
        return -1;
      continue;
    case 6:  // DW_LLE_base_address
      if (!Skip(p, end, addressSize))
        return -1;
      continue;
    case 2:  // DW_LLE_startx_endx
    case 3:  // DW_LLE_startx_length
    case 4:  // DW_LLE_offset_pair
      if (!ReadUleb(p, end, &skipped) || !ReadUleb(p, end, &skipped))
        return -1;
      break;
    case 5:  // DW_LLE_default_location
      break;
    case 7:  // DW_LLE_start_end
      if (!Skip(p, end, 2 * static_cast<U64>(addressSize)))
        return -1;
      break;
    case 8:  // DW_LLE_start_length
      if (!Skip(p, end, addressSize) || !ReadUleb(p, end, &skipped))
        return -1;
      break;
    default:
      return -1;
    }
    U64 length = 0;
    if (!ReadUleb(p, end, &length) || length > static_cast<U64>(end - p))
      return -1;
    // An empty description is passed over, whatever its range.
    if (length == 0)
      continue;
    // A range from an index the library cannot look up would pass this
    // description over.
    if (kind == 2 || kind == 3)
      return -1;
    return *p;
  }
}
