// Relations between entries: DW_AT_specification and definition links, references,
// parents and children, and the searches along them.
#include "symbols/elf/ElfDwarf.h"

#include <dwarf.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

const I32 kMaxEnclosingDepth = 1000;
// Links between entries can form a lattice that a depth-first search would
// walk exponentially often; a search that takes this many steps gives up.
const U32 kMaxSearchSteps = 100000;
// ELF_GetScopeChain writes at most this many handles, so the array passed to it needs room for 64.
const I32 kMaxScopeChain = 64;

bool IsClassLike(U32 tag)
{
  return tag == DW_TAG_class_type || tag == DW_TAG_structure_type;
}

// A link packs section and offset into 32 bits: the low 31 bits are the offset, a set top bit
// means .debug_types and a clear one .debug_info. So 0x80000040 is offset 0x40 of .debug_types,
// and 0 means no link.
ELF_ENTRY* EntryOfLink(ELF_FILE* file, U32 index)
{
  return index ? ELF_LookupEntry(file, index & 0x7FFFFFFF, !(index & 0x80000000u)) : nullptr;
}

// Depth-first search for an entry with a wanted tag. An entry is tested itself before its parent,
// then its specification and last its abstract origin are followed, so the first hit in that order
// wins. Once stopped is set, the pending calls unwind with null.
struct EnclosingSearch {
  ELF_FILE* file;
  I32 n;
  const U32* tags;
  U32 steps = 0;
  bool stopped = false;

  bool Wanted(U32 tag) const
  {
    for (I32 i = 0; i < n; ++i)
      if (tags[i] == tag)
        return true;
    return false;
  }

  ELF_ENTRY* Find(U32 index, I32 depth)
  {
    if (stopped || index == 0)
      return nullptr;
    // Either limit ends the whole search and not just this branch, so the error is logged once per
    // search. The depth test is also what ends a cycle of links.
    if (depth >= kMaxEnclosingDepth || ++steps > kMaxSearchSteps) {
      ELF_LogError(ELF_ERR_RECURSION_LIMIT);
      stopped = true;
      return nullptr;
    }
    // An entry that cannot be read closes only this branch; the caller goes on with its other
    // links.
    ELF_ENTRY* e = EntryOfLink(file, index);
    if (!e)
      return nullptr;
    if (Wanted(e->tag))
      return e;
    if (ELF_ENTRY* r = Find(e->parent, depth + 1))
      return r;
    const U32 specLink = ElfSpecLink(e);
    // An entry can be linked to itself as its specification; following that link would repeat the
    // same entry until a limit stopped the search.
    if (specLink != ElfEntryIndexOf(e))
      if (ELF_ENTRY* r = Find(specLink, depth + 1))
        return r;
    // Without this test a stopped search would still read origin attributes while it unwinds.
    if (stopped)
      return nullptr;
    if (ELF_ENTRY* origin = ELF_GetRefDie(e, DW_AT_abstract_origin))
      return Find(ElfEntryIndexOf(origin), depth + 1);
    return nullptr;
  }
};

// The longest chain of enclosing entries reachable through parent,
// DW_AT_specification and abstract-origin links, remembered per entry and depth so
// that shared links are followed once.
struct ScopeSearch {
  ELF_FILE* file;
  // The depth is part of the key because the room left for a chain shrinks with it: an entry met
  // at depth 60 can contribute at most 4 entries, the same entry at depth 2 up to 62.
  std::map<std::pair<U32, I32>, std::vector<U32>> memo;
  U32 steps = 0;

  std::vector<U32> Longest(ELF_ENTRY* e, I32 depth)
  {
    // Past either limit the chain simply ends here, without an error, and the callers keep what
    // they have found so far. A cycle of links ends this way at depth 64.
    if (depth >= kMaxScopeChain || ++steps > kMaxSearchSteps)
      return {};
    const auto key = std::make_pair(ElfEntryIndexOf(e), depth);
    auto it = memo.find(key);
    if (it != memo.end())
      return it->second;
    std::vector<U32> best;
    auto consider = [&](U32 link) {
      ELF_ENTRY* next = link && link != ElfEntryIndexOf(e) ? EntryOfLink(file, link) : nullptr;
      if (!next)
        return;
      std::vector<U32> chain = Longest(next, depth + 1);
      // Only a strictly longer chain replaces the best one, so at equal length the parent's chain
      // beats the specification's, and that one beats the abstract origin's.
      if (chain.size() + 1 > best.size()) {
        chain.insert(chain.begin(), ElfEntryIndexOf(next));
        best.swap(chain);
      }
    };
    consider(e->parent);
    consider(ElfSpecLink(e));
    if (ELF_ENTRY* origin = ELF_GetRefDie(e, DW_AT_abstract_origin))
      consider(ElfEntryIndexOf(origin));
    if (best.size() > static_cast<size_t>(kMaxScopeChain - depth))
      best.resize(static_cast<size_t>(kMaxScopeChain - depth));
    memo[key] = best;
    return best;
  }
};

}  // namespace

bool ELF_IsTypeTag(const ELF_ENTRY* entry)
{
  if (!entry)
    return false;
  switch (entry->tag) {
  case DW_TAG_base_type:
  case DW_TAG_array_type:
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_enumeration_type:
  case DW_TAG_union_type:
  case DW_TAG_ptr_to_member_type:
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type:
  case DW_TAG_subprogram:
    return true;
  default:
    return false;
  }
}

bool ELF_IsDeclaration(ELF_ENTRY* entry)
{
  if (!entry)
    return false;
  // A link to a definition makes the entry a declaration even if it carries no DW_AT_declaration.
  if (ElfDefinitionLink(entry))
    return true;
  ElfAttr a;
  return ElfOwnAttr(entry, DW_AT_declaration, &a);
}

ELF_ENTRY* ELF_GetSpecification(ELF_ENTRY* entry)
{
  const U32 specLink = ElfSpecLink(entry);
  if (specLink == 0)
    return nullptr;
  // A self-link is answered with the entry itself and not with null; ELF_GetDieName tests for that
  // so as not to follow it.
  if (specLink == ElfEntryIndexOf(entry))
    return entry;
  return EntryOfLink(ElfEntryFile(entry), specLink);
}

// Tries the definition link kept for the entry first and the name index second. Null does not have
// to mean a failure: an entry that is no declaration and has a byte size of its own is complete
// and gets null at once.
ELF_ENTRY* ELF_FindDefinition(ELF_ENTRY* entry)
{
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file)
    return nullptr;
  const bool declaration = ELF_IsDeclaration(entry);
  if (!declaration && ELF_GetOwnByteSize(entry) != 0)
    return nullptr;
  if (const U32 definition = ElfDefinitionLink(entry)) {
    if (definition == ElfEntryIndexOf(entry))
      return entry;
    // A link that leads to no readable entry falls through to the name index.
    if (ELF_ENTRY* d = EntryOfLink(file, definition))
      return d;
  }
  // The name index finds the definition of a declaration made elsewhere. An
  // entry that is no declaration is its own definition: a same-named entry
  // of the index (a global for a local without location) is another symbol.
  if (!declaration)
    return nullptr;
  const char* name = ElfEntryName(entry);
  ELF_DEBUG* debug = file->debug;
  if (!name || !debug->nameIndex)
    return nullptr;
  // The value stored under the name's hash is used as an entry index; ELF_GetEntry answers 0 when
  // no entry is registered there.
  ELF_ENTRY* found = ELF_GetEntry(file, static_cast<U32>(ELF_HashFind(debug->nameIndex, ELF_HashName(name))));
  if (!found || found == entry)
    return nullptr;
  // C++ lets a type be declared with class and defined with struct, so these two tags match each
  // other. Other tags have to be equal.
  const bool sameKind = found->tag == entry->tag || (IsClassLike(found->tag) && IsClassLike(entry->tag));
  return sameKind ? found : nullptr;
}

namespace {

// The type entry of the type unit a DW_FORM_ref_sig8 attribute names. The
// unit's header names it; it may be nested in a namespace, so it need not be
// the unit's first child.
ELF_ENTRY* TypeUnitEntry(ELF_FILE* file, const ElfAttr& a)
{
  Dwarf_Sig8 signature;
  Dwarf_Error error = nullptr;
  if (dwarf_formsig8(a.attr, &signature, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_formsig8");
    return nullptr;
  }
  U64 key = 0;
  // The eight signature bytes become the key just as they lie in memory, so the keys of
  // typeUnitsBySignature must be formed in the same way.
  std::memcpy(&key, signature.signature, sizeof key);
  auto it = file->debug->typeUnitsBySignature.find(key);
  return it != file->debug->typeUnitsBySignature.end() ? ELF_LookupEntry(file, it->second->typeOffset, false)
                                                       : nullptr;
}

}  // namespace

// Finds the attribute, turns its value into an entry according to its form, and then swaps a
// declaration that carries a signature for the type it stands for. A reference that ends at the
// entry itself gives null.
ELF_ENTRY* ELF_GetRefDie(ELF_ENTRY* entry, U16 attribute)
{
  ELF_FILE* file = ElfEntryFile(entry);
  ElfAttr a;
  if (!file || !ElfFindAttr(entry, attribute, &a, 0))
    return nullptr;
  ELF_ENTRY* target = nullptr;
  if (a.form == DW_FORM_ref_sig8) {
    target = TypeUnitEntry(file, a);
  } else {
    U64 offset = 0;
    // Offsets above 0x7FFFFFFF are refused because an entry index has only 31 bits for them; the
    // top bit names the section.
    if (ElfAttrNumber(file, a, &offset) && offset != 0 && offset <= 0x7FFFFFFF) {
      // DW_FORM_ref_addr is taken as an offset in .debug_info. With the other forms the target
      // lies in the same section as the entry that holds the attribute.
      const bool fromInfo = a.form == DW_FORM_ref_addr || ElfEntryFromInfo(a.holder);
      target = ELF_LookupEntry(file, static_cast<U32>(offset), fromInfo);
    }
  }
  // A declaration that stands for a type of a type unit leads there.
  if (target && (target->flags & ELF_ENTRY_SIGNATURE)) {
    ElfAttr signature;
    if (ElfOwnAttr(target, DW_AT_signature, &signature) && signature.form == DW_FORM_ref_sig8)
      if (ELF_ENTRY* type = TypeUnitEntry(file, signature))
        target = type;
  }
  return target == entry ? nullptr : target;
}

ELF_ENTRY* ELF_GetAbstractOrigin(ELF_ENTRY* entry)
{
  return ELF_GetRefDie(entry, DW_AT_abstract_origin);
}

ELF_ENTRY* ELF_GetObjectPointer(ELF_ENTRY* entry)
{
  return ELF_GetRefDie(entry, DW_AT_object_pointer);
}

// Answers a position in the list, not an entry index. The attribute must also have been found, so
// a search for 0 does not match an entry without DW_AT_extension.
I32 ELF_FindExtension(ELF_FILE* file, const ELF_PTR_ARRAY* list, U32 value)
{
  if (!ElfValid(file) || !list)
    return -1;
  for (I32 i = 0; i < list->count; ++i) {
    U32 found = 0;
    ELF_ENTRY* e = ElfFindEntry(file, static_cast<U32>(list->items[i]));
    if (e && ELF_GetAttrValue(e, DW_AT_extension, &found) == value && found)
      return i;
  }
  return -1;
}

// An empty tag list accepts any entry, whereas a negative count accepts none.
bool ELF_HasTagIn(ELF_FILE* file, U32 offset, bool fromInfo, I32 n, const U32* tags)
{
  if (n < 0)
    return false;
  if (n == 0)
    return true;
  const U32 tag = ELF_GetCachedTag(file, offset, fromInfo);
  for (I32 i = 0; i < n; ++i)
    if (tags[i] == tag)
      return true;
  return false;
}

// The depth is where counting starts, not a limit: a caller that passes 990 leaves ten levels
// before the search gives up at 1000. The entry at the offset is itself a candidate.
ELF_ENTRY* ELF_FindEnclosingEntry(ELF_FILE* file, U32 offset, bool fromInfo, I32 depth, I32 n,
                                  const U32* tags)
{
  if (!ElfValid(file) || !file->debug || n <= 0 || !tags)
    return nullptr;
  EnclosingSearch search{file, n, tags};
  return search.Find(offset | (fromInfo ? 0 : 0x80000000u), depth);
}

ELF_ENTRY* ELF_FindEnclosingByTag(ELF_ENTRY* entry, U32 tag)
{
  if (!entry)
    return nullptr;
  return ELF_FindEnclosingEntry(ElfEntryFile(entry), entry->offset, ElfEntryFromInfo(entry), 0, 1, &tag);
}

// Climbs the links up to a DW_TAG_compile_unit, so an entry that reaches no such tag gets null.
// ELF_GetUnitDie goes straight to the unit's stored offset and uses this only as a fallback.
ELF_ENTRY* ELF_GetUnitEntry(ELF_ENTRY* entry)
{
  return ELF_FindEnclosingByTag(entry, DW_TAG_compile_unit);
}

I32 ELF_GetScopeChain(ELF_ENTRY* entry, ELF_SYM_HANDLE* handles)
{
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file || !handles)
    return 0;
  ScopeSearch search{file, {}};
  const std::vector<U32> chain = search.Longest(entry, 0);
  I32 n = 0;
  for (U32 index : chain) {
    if (n >= kMaxScopeChain)
      break;
    // An index that yields no handle is skipped, so the array has no gaps and n counts only what
    // was written.
    if (ELF_SYM_HANDLE h = ELF_MakeDieHandle(file, ElfFindEntry(file, index)))
      handles[n++] = h;
  }
  return n;
}

// Uses only the parent link stored in the entry. While that is 0 the answer is null, and nothing
// is read to find the parent.
ELF_ENTRY* ELF_GetParent(ELF_ENTRY* entry)
{
  return entry ? EntryOfLink(ElfEntryFile(entry), entry->parent) : nullptr;
}

ELF_ENTRY* ELF_GetUnitDie(ELF_ENTRY* entry)
{
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file)
    return nullptr;
  if (ELF_ENTRY* unit = ELF_LookupEntry(file, entry->unit->dieOffset, entry->unit->fromInfo))
    return unit;
  return ELF_GetUnitEntry(entry);
}

namespace {

// The entry's first child, or its next sibling, made into an entry that
// knows its parent.
ELF_ENTRY* Neighbour(ELF_ENTRY* entry, bool child)
{
  ELF_FILE* file = ElfEntryFile(entry);
  // The stored flag spares a library call for an entry that has no children.
  if (!file || (child && !(entry->flags & ELF_ENTRY_HAS_CHILDREN)))
    return nullptr;
  ElfDie die(entry);
  if (!die)
    return nullptr;
  Dwarf_Die next = nullptr;
  Dwarf_Error error = nullptr;
  const int res = child ? dwarf_child(die.get(), &next, &error)
                        : dwarf_siblingof_b(file->dwarf, die.get(), ElfEntryFromInfo(entry), &next, &error);
  if (res != DW_DLV_OK) {
    // DW_DLV_NO_ENTRY is the normal end of a list of children, so only a real error is reported.
    if (res == DW_DLV_ERROR)
      ElfDwarfFail(file->dwarf, error, child ? "dwarf_child" : "dwarf_siblingof_b");
    return nullptr;
  }
  // ElfEntryOfDie works from the library's entry, so next may be released only after this call.
  ELF_ENTRY* e = ElfEntryOfDie(file, entry->unit, next);
  dwarf_dealloc_die(next);
  // Only an unknown parent is filled in; a link set earlier stays. A sibling takes over the
  // entry's own parent, which may still be 0 itself.
  if (e && e->parent == 0)
    e->parent = child ? ElfEntryIndexOf(entry) : entry->parent;
  return e;
}

}  // namespace

ELF_ENTRY* ELF_GetFirstChild(ELF_ENTRY* entry)
{
  return Neighbour(entry, true);
}

ELF_ENTRY* ELF_GetNextSibling(ELF_ENTRY* entry)
{
  return Neighbour(entry, false);
}
