// The entries of one unit as a helper thread reads them with a library
// instance of its own: of each entry, what the walk's collectors ask of the
// library entry, so that the loading thread walks the unit from the records
// without reading its entries again.
#pragma once

#include "core/Types.h"

#include <memory>
#include <unordered_map>
#include <vector>

struct Dwarf_Debug_s;
struct Dwarf_Die_s;

enum : U8 {
  ELF_RECORD_CHILDREN = 1,
  ELF_RECORD_DECLARATION = 2,
  ELF_RECORD_ARTIFICIAL = 4,
  ELF_RECORD_BYTE_SIZE = 8,    // a DW_AT_byte_size other than 0
  ELF_RECORD_EXTENSION = 16,   // a DW_AT_extension other than 0
  ELF_RECORD_NOT_STATIC = 32,  // its own location is never a fixed address
};

struct ElfEntryRecord {
  U32 offset;
  U32 depth;          // 0 for the unit entry
  U32 summary;        // of its abbreviation (ElfAbbrevSummary)
  U32 specLink;  // the offset DW_AT_specification names; 0 when none
  const char* name;   // for the entries a collector names; into the image
  U16 tag;
  U8 facts;           // ELF_RECORD_*
};

struct ElfUnitEntries {
  std::vector<ElfEntryRecord> records;  // in file order
};

// Abbreviation summaries a helper read, by abbreviation offset.
typedef std::unordered_map<U64, U32> ElfAbbrevCache;

// The entries of the unit whose entry is unitDie, in file order; null when
// the library fails on any of them or one lies outside the unit, which the
// loading thread then walks itself with its usual reports.
std::unique_ptr<ElfUnitEntries> ElfReadUnitEntries(Dwarf_Debug_s* dbg, Dwarf_Die_s* unitDie, U32 unitOffset,
                                                   U32 unitEnd, ElfAbbrevCache* cache);
