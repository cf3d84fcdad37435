// The entry table: every entry the engine meets, found by its entry index,
// with its side record, without reserving a slot for every byte of the debug
// sections.
#include "symbols/elf/ElfDwarf.h"

#include <algorithm>

namespace {

// The units must stand in ascending offset order. The search finds the first unit that starts
// after the offset and steps back one. With units [0, 0x40) and [0x40, 0x90), offset 0x50 gives
// the second, and 0x90 gives null because end is exclusive.
ELF_UNIT* FindUnit(const std::vector<ELF_UNIT*>& units, U32 offset)
{
  auto it = std::upper_bound(units.begin(), units.end(), offset,
                             [](U32 off, const ELF_UNIT* u) { return off < u->offset; });
  if (it == units.begin())
    return nullptr;
  ELF_UNIT* unit = *(it - 1);
  return offset < unit->end ? unit : nullptr;
}

U32 SectionSize(const ELF_DEBUG* debug, bool fromInfo)
{
  return fromInfo ? debug->infoSize : debug->typesSize;
}

}  // namespace

void ElfEntryMap::SetSectionSizes(U32 infoSize, U32 typesSize)
{
  // Two slots beyond the whole pages: one for the last, partly filled page and one so that the
  // page after it exists too, which Add demands before it lists an entry in order.
  sections_[0].pages.assign((infoSize >> kPageShift) + 2, 0);
  sections_[1].pages.assign((typesSize >> kPageShift) + 2, 0);
  // Room for an entry per 8 bytes, more than programs have: the list then
  // never moves while the walk fills it, and untouched room costs no memory.
  sections_[0].entries.reserve(infoSize / 8);
  sections_[1].entries.reserve(typesSize / 8);
}

// pages[p] is the place in o.entries of the first entry in page p or later, so the binary search
// covers only the entries of the offset's own page. o.entries holds positions in nodes_, ascending
// by entry offset.
ELF_ENTRY* ElfEntryMap::FindOrdered(const Ordered& o, U32 offset) const
{
  if (offset > o.last || o.entries.empty())
    return nullptr;
  const size_t page = offset >> kPageShift;
  // Pages after the last entry's page are not filled in yet.
  const size_t lastPage = o.last >> kPageShift;
  const auto first = o.entries.begin() + o.pages[page];
  const auto last = page < lastPage ? o.entries.begin() + o.pages[page + 1] : o.entries.end();
  auto it = std::lower_bound(first, last, offset, [this](U32 position, U32 off) { return nodes_[position].offset < off; });
  if (it == last || nodes_[*it].offset != offset)
    return nullptr;
  // The entries are the file's; this map only finds them.
  return const_cast<ELF_ENTRY*>(&nodes_[*it]);
}

void ElfEntryMap::Append(Ordered& o, U32 offset, U32 position)
{
  // The pages from the one after the last entry's up to this entry's start here.
  const size_t page = offset >> kPageShift;
  // Pages skipped since the last entry get the same start, which makes them empty ranges. With 7
  // entries, the last in page 2, a new one in page 5 sets pages 3, 4 and 5 to 7. A second entry in
  // the same page changes no start.
  const size_t from = o.entries.empty() ? 0 : (o.last >> kPageShift) + 1;
  for (size_t p = from; p <= page; ++p)
    o.pages[p] = static_cast<U32>(o.entries.size());
  o.entries.push_back(position);
  o.last = offset;
}

ELF_ENTRY* ElfEntryMap::Find(U32 index) const
{
  if (index == 0)
    return nullptr;
  // Bit 31 of an index chooses the section, 0 for info and 1 for types, and the low 31 bits are
  // the offset in it. Entries that could not be listed in order are found in others_.
  if (ELF_ENTRY* e = FindOrdered(sections_[index >> 31], index & 0x7FFFFFFF))
    return e;
  if (others_.empty())
    return nullptr;
  auto it = others_.find(index);
  return it == others_.end() ? nullptr : it->second;
}

ELF_ENTRY* ElfEntryMap::Add(const ELF_ENTRY& entry)
{
  nodes_.push_back(entry);
  ELF_ENTRY* e = &nodes_.back();
  Ordered& o = sections_[(e->flags & ELF_ENTRY_FROM_TYPES) ? 1 : 0];
  // Only an offset above the last one keeps the list sorted, and only one within the page table
  // has a slot. Other entries, such as one read out of turn behind the walk, go to the hash map
  // instead.
  if (e->offset > o.last && (e->offset >> kPageShift) + 1 < o.pages.size())
    Append(o, e->offset, static_cast<U32>(nodes_.size() - 1));
  else
    others_.emplace(ElfEntryIndexOf(e), e);
  return e;
}

ELF_DEBUG* ElfDebugOf(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->debug : nullptr;
}

ELF_ENTRY* ElfFindEntry(ELF_FILE* file, U32 index)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->entryMap.Find(index) : nullptr;
}

// Gives the one record for an offset: an entry already known comes back unchanged, whatever tag or
// children flag is passed. The offset must fit in 31 bits, since bit 31 of the index marks the
// types section.
ELF_ENTRY* ElfMakeEntry(ELF_FILE* file, ELF_UNIT* unit, U32 offset, U16 tag, bool hasChildren)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !unit || offset == 0 || offset > 0x7FFFFFFF ||
      offset >= SectionSize(debug, unit->fromInfo))
    return nullptr;
  const U32 index = offset | (unit->fromInfo ? 0 : 0x80000000u);
  if (ELF_ENTRY* known = debug->entryMap.Find(index))
    return known;
  ELF_ENTRY proto{};
  proto.offset = offset;
  proto.tag = tag;
  proto.flags = static_cast<U8>((unit->fromInfo ? 0 : ELF_ENTRY_FROM_TYPES) |
                                (hasChildren ? ELF_ENTRY_HAS_CHILDREN : 0));
  proto.unit = unit;
  ELF_ENTRY* e = debug->entryMap.Add(proto);
  // A specification may have named this entry before it was made. ELF_LinkSpecification then left
  // the definition's index here, and the link is completed now and taken off the waiting list.
  if (!debug->pendingDefinitions.empty()) {
    auto it = debug->pendingDefinitions.find(index);
    if (it != debug->pendingDefinitions.end()) {
      ElfSetDefinitionLink(e, it->second);
      debug->pendingDefinitions.erase(it);
    }
  }
  return e;
}

ELF_ENTRY_EXTRA* ElfEntryExtra(ELF_ENTRY* entry, bool make)
{
  if (!entry)
    return nullptr;
  ELF_DEBUG* debug = ElfDebugOf(ElfEntryFile(entry));
  if (!debug)
    return nullptr;
  // extra counts from 1 so that 0 can mean no side record: the first record made is stored as 1
  // and read back from extras[0].
  if (entry->extra)
    return &debug->extras[entry->extra - 1];
  if (!make)
    return nullptr;
  debug->extras.push_back(ELF_ENTRY_EXTRA{});
  entry->extra = static_cast<U32>(debug->extras.size());
  return &debug->extras.back();
}

namespace {

// The tables of the entry's own file, in a slot or not: the maps hold what
// the entry would otherwise carry itself.
ELF_DEBUG* OwnDebug(const ELF_ENTRY* e)
{
  return e->unit && e->unit->file ? e->unit->file->debug : nullptr;
}

U32 Link(const ELF_ENTRY* e, U8 link, const std::unordered_map<U32, U32> ELF_DEBUG::*map)
{
  // The bit in links answers for entries without a link, so the map is searched only when SetLink
  // has stored something. 0 means no link.
  if (!e || !(e->links & link))
    return 0;
  const ELF_DEBUG* debug = OwnDebug(e);
  if (!debug)
    return 0;
  auto it = (debug->*map).find(ElfEntryIndexOf(e));
  return it != (debug->*map).end() ? it->second : 0;
}

void SetLink(ELF_ENTRY* e, U8 link, std::unordered_map<U32, U32> ELF_DEBUG::*map, U32 index)
{
  ELF_DEBUG* debug = OwnDebug(e);
  if (!debug)
    return;
  (debug->*map)[ElfEntryIndexOf(e)] = index;
  // The bit goes with the map entry: without it Link would report 0 for a stored link. Setting a
  // link again replaces the old index.
  e->links |= link;
}

}  // namespace

U32 ElfSpecLink(const ELF_ENTRY* e)
{
  return Link(e, ELF_LINK_SPECIFICATION, &ELF_DEBUG::specLinks);
}

U32 ElfDefinitionLink(const ELF_ENTRY* e)
{
  return Link(e, ELF_LINK_DEFINITION, &ELF_DEBUG::definitionLinks);
}

void ElfSetSpecLink(ELF_ENTRY* e, U32 index)
{
  SetLink(e, ELF_LINK_SPECIFICATION, &ELF_DEBUG::specLinks, index);
}

void ElfSetDefinitionLink(ELF_ENTRY* e, U32 index)
{
  SetLink(e, ELF_LINK_DEFINITION, &ELF_DEBUG::definitionLinks, index);
}

ELF_UNIT* ElfUnitAt(ELF_FILE* file, U32 offset, bool fromInfo)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug)
    return nullptr;
  return FindUnit(fromInfo ? debug->infoUnits : debug->typeUnits, offset);
}

void ElfListAppend(ELF_PTR_ARRAY* list, U64 value)
{
  if (list->capacity == 0)
    ELF_PtrArrayResize(list, 4);
  ELF_PtrArrayAppend(list, value);
}

ELF_ENTRY* ElfEntryOfDie(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die die)
{
  Dwarf_Off offset = 0;
  Dwarf_Half tag = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_dieoffset(die, &offset, &error) != DW_DLV_OK || dwarf_tag(die, &tag, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_dieoffset");
    return nullptr;
  }
  Dwarf_Half children = 0;
  dwarf_die_abbrev_children_flag(die, &children);
  // The given unit is only a hint. When the offset lies outside it, the owner is looked up in the
  // same section, or in the info section if no unit was given.
  ELF_UNIT* owner = unit && offset >= unit->offset && offset < unit->end
                        ? unit
                        : ElfUnitAt(file, static_cast<U32>(offset), unit ? unit->fromInfo : true);
  return ElfMakeEntry(file, owner, static_cast<U32>(offset), tag, children != 0);
}

// Positions here run through both sections joined together, info first and types after it. They
// are not entry indices, which mark the types section with bit 31.
bool ELF_IsValidEntryIndex(ELF_FILE* file, I64 position)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug && position >= 0 &&
         position < static_cast<I64>(debug->infoSize) + static_cast<I64>(debug->typesSize);
}

ELF_ENTRY* ELF_GetEntry(ELF_FILE* file, U32 index)
{
  ELF_ENTRY* e = ElfFindEntry(file, index);
  return e && (e->flags & ELF_ENTRY_REGISTERED) ? e : nullptr;
}

U32 ELF_GetEntryIndex(const ELF_ENTRY* entry)
{
  return entry ? ElfEntryIndexOf(entry) : 0;
}

ELF_FILE* ELF_GetEntryFile(const ELF_ENTRY* entry)
{
  return ElfEntryFile(entry);
}

// The table is asked first, so the library reads an entry only when it is not yet known. A new
// entry is made but not registered, and noEntry becomes 1 only when the library says that nothing
// is there, not on other failures.
ELF_ENTRY* ELF_ReadEntryAt(ELF_FILE* file, U32 offset, bool fromInfo, U32* noEntry)
{
  if (noEntry)
    *noEntry = 0;
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !file->dwarf || offset == 0 || offset > 0x7FFFFFFF)
    return nullptr;
  if (ELF_ENTRY* known = debug->entryMap.Find(offset | (fromInfo ? 0 : 0x80000000u)))
    return known;
  ELF_UNIT* unit = ElfUnitAt(file, offset, fromInfo);
  if (!unit)
    return nullptr;
  Dwarf_Die die = nullptr;
  Dwarf_Error error = nullptr;
  const int res = dwarf_offdie_b(file->dwarf, offset, fromInfo, &die, &error);
  if (res != DW_DLV_OK) {
    if (res == DW_DLV_NO_ENTRY && noEntry)
      *noEntry = 1;
    ElfDwarfFail(file->dwarf, error, "dwarf_offdie_b");
    return nullptr;
  }
  ELF_ENTRY* e = ElfEntryOfDie(file, unit, die);
  dwarf_dealloc_die(die);
  return e && e->offset == offset ? e : nullptr;
}

bool ELF_RegisterEntry(ELF_FILE* file, ELF_ENTRY* entry)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  // A types entry is placed after the info section: with infoSize 0x1000, its offset 0x20 becomes
  // position 0x1020. An entry already registered gives false, so registeredCount counts it once.
  if (!debug || !entry || (entry->flags & ELF_ENTRY_REGISTERED) ||
      !ELF_IsValidEntryIndex(file, static_cast<I64>(entry->offset) +
                                       (ElfEntryFromInfo(entry) ? 0 : debug->infoSize)))
    return false;
  entry->flags |= ELF_ENTRY_REGISTERED;
  ++debug->registeredCount;
  ElfAttr spec;
  U64 target = 0;
  // The reference is taken as an offset in the entry's own section, and the link is made in both
  // directions.
  if (ElfOwnAttr(entry, 0x47, &spec) && ElfAttrNumber(file, spec, &target) && target <= 0x7FFFFFFF)
    ELF_LinkSpecification(file, static_cast<U32>(target), entry->offset, ElfEntryFromInfo(entry));
  return true;
}

void ELF_LinkSpecification(ELF_FILE* file, U32 targetOffset, U32 entryOffset, bool fromInfo)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug)
    return;
  const U32 section = fromInfo ? 0 : 0x80000000u;
  ELF_ENTRY* entry = debug->entryMap.Find(entryOffset | section);
  if (!entry)
    return;
  // The entry's own link is stored even if the target is not known yet. The way back needs the
  // target's record, so it waits in pendingDefinitions until ElfMakeEntry creates that record.
  ElfSetSpecLink(entry, targetOffset | section);
  if (ELF_ENTRY* target = debug->entryMap.Find(targetOffset | section))
    ElfSetDefinitionLink(target, entryOffset | section);
  else if (targetOffset != 0)
    debug->pendingDefinitions[targetOffset | section] = entryOffset | section;
}

U32 ELF_GetCachedTag(ELF_FILE* file, U32 offset, bool fromInfo)
{
  // 65535 tells an invalid file apart from an entry that is not in the table, which gives 0.
  // Nothing is read from the library here.
  if (!ElfValid(file))
    return 65535;
  const ELF_ENTRY* e = ElfFindEntry(file, offset | (fromInfo ? 0 : 0x80000000u));
  return e ? e->tag : 0;
}

U32 ELF_GetEntryTag(const ELF_ENTRY* entry)
{
  return entry ? entry->tag : 65535;
}

U32 ELF_GetParentIndex(ELF_FILE* file, U32 offset, bool fromInfo)
{
  const ELF_ENTRY* e = ElfFindEntry(file, offset | (fromInfo ? 0 : 0x80000000u));
  return e ? e->parent : 0;
}

ELF_ENTRY* ELF_LookupEntry(ELF_FILE* file, U32 offset, bool fromInfo)
{
  if (offset == 0)
    return nullptr;
  ELF_ENTRY* e = ELF_ReadEntryAt(file, offset, fromInfo, nullptr);
  // ELF_ReadEntryAt may return an entry that was made but never registered, which ELF_GetEntry
  // would hide. The entry is returned even when registering it is refused.
  if (e && !(e->flags & ELF_ENTRY_REGISTERED))
    ELF_RegisterEntry(file, e);
  return e;
}
