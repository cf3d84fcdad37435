// The collectors of the unit walk, run on every entry the walk meets.
// Internal to the engine's debug-information layer.
#pragma once

#include "symbols/elf/ElfDwarf.h"

#include <vector>

struct ElfEntryRecord;

// An entry met in the walk, with its library entry; or, for a unit a helper
// read, with the helper's record of it instead.
struct ElfWalkItem {
  ELF_FILE* file;
  ELF_ENTRY* entry;
  Dwarf_Die die;
  const ElfEntryRecord* record;
  U32 tag;
  U32 summary;
  bool fromInfo;
  ELF_ENTRY* parent;         // null for the unit entry
  ELF_ENTRY* enclosingFunc;  // the nearest function ancestor, null when none
  I32 depth;
};

bool ElfIsFunctionTag(U32 tag);
// Runs the collectors of the entry's section on an entry met for the first
// time and registers and keeps what they keep; the parent's link is set at
// every meeting. summaries caches the unit's abbreviation summaries.
void ElfVisitEntry(ElfWalkItem& w, std::vector<U32>* summaries);
