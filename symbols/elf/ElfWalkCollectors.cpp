// The collectors of the unit walk: which entries the lists keep, with the
// entries' side records, links and kept library entries.
#include "symbols/elf/ElfWalkCollectors.h"

#include "symbols/elf/ElfEntryRecords.h"
#include "symbols/elf/ElfLocation.h"

#include <dwarf.h>

namespace {

// A collector returns 1 when the entry is to be registered. A return of 0 does not mean that no
// list changed: CollectMember may have added a definition in its place.
typedef int (*Collector)(const ElfWalkItem& w);

// The summary of the abbreviation answers first: without the present bit the attribute is not
// there, and with the set bit it is already known to be true. Only the remaining case reads the
// library entry.
bool Flag(const ElfWalkItem& w, U32 present, U32 set, U16 code)
{
  if (!(w.summary & present))
    return false;
  return (w.summary & set) || ElfDieFlag(w.die, code);
}

bool IsDeclaration(const ElfWalkItem& w)
{
  // The record must be asked first here and in the tests below, since an item that carries a
  // record may have no library entry to read.
  if (w.record)
    return w.record->facts & ELF_RECORD_DECLARATION;
  return Flag(w, ELF_ABBREV_DECLARATION, ELF_ABBREV_DECLARATION_SET, DW_AT_declaration);
}

bool IsArtificial(const ElfWalkItem& w)
{
  if (w.record)
    return w.record->facts & ELF_RECORD_ARTIFICIAL;
  return Flag(w, ELF_ABBREV_ARTIFICIAL, ELF_ABBREV_ARTIFICIAL_SET, DW_AT_artificial);
}

// The value of an own numeric attribute of the walked entry; 0 when absent.
U64 DieNumber(const ElfWalkItem& w, U32 present, U16 code)
{
  if (!(w.summary & present))
    return 0;
  ElfAttr a;
  Dwarf_Error error = nullptr;
  if (dwarf_attr(w.die, code, &a.attr, &error) != DW_DLV_OK ||
      dwarf_whatform(a.attr, &a.form, &error) != DW_DLV_OK) {
    // A failed read is reported and then treated like an absent attribute, so the walk goes on.
    ElfDwarfFail(w.file->dwarf, error, "dwarf_attr");
    return 0;
  }
  U64 value = 0;
  ElfAttrNumber(w.file, a, &value);
  return value;
}

// A byte size of 0 counts as none.
bool HasByteSize(const ElfWalkItem& w)
{
  if (w.record)
    return w.record->facts & ELF_RECORD_BYTE_SIZE;
  return DieNumber(w, ELF_ABBREV_BYTE_SIZE, DW_AT_byte_size) != 0;
}

bool IsExtension(const ElfWalkItem& w)
{
  if (w.record)
    return w.record->facts & ELF_RECORD_EXTENSION;
  return DieNumber(w, ELF_ABBREV_EXTENSION, DW_AT_extension) != 0;
}

// Keeps the entry's name, read while the library entry is at hand.
void KeepName(const ElfWalkItem& w)
{
  // The flag means that the name was looked for, not that there is one: it is set for nameless
  // entries and failed reads too, so the lookup is not repeated.
  if (w.entry->flags & ELF_ENTRY_NAME_KNOWN)
    return;
  if (w.record) {
    w.entry->name = w.record->name;
    w.entry->flags |= ELF_ENTRY_NAME_KNOWN;
    return;
  }
  char* name = nullptr;
  Dwarf_Error error = nullptr;
  if ((w.summary & ELF_ABBREV_NAME) && dwarf_diename(w.die, &name, &error) == DW_DLV_OK)
    w.entry->name = name;
  else if (error)
    ElfDwarfFail(w.file->dwarf, error, "dwarf_diename");
  w.entry->flags |= ELF_ENTRY_NAME_KNOWN;
}

ELF_DEBUG* Debug(const ElfWalkItem& w)
{
  return w.file->debug;
}

// The lists hold entry indexes, not pointers.
void AppendToList(const ElfWalkItem& w, ELF_PTR_ARRAY* list)
{
  ElfListAppend(list, ElfEntryIndexOf(w.entry));
}

int CollectGlobalVar(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_variable || IsDeclaration(w) || IsArtificial(w))
    return 0;
  // A variable inside a function belongs to the globals only if it has a static address. The
  // record can rule that out early, which spares the look at the location. Variables outside
  // functions are kept without this test.
  if (w.enclosingFunc && ((w.record && (w.record->facts & ELF_RECORD_NOT_STATIC)) || !ELF_HasStaticAddr(w.entry)))
    return 0;
  KeepName(w);
  AppendToList(w, &Debug(w)->globals);
  return 1;
}

int CollectFunction(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_subprogram || IsDeclaration(w) || IsArtificial(w))
    return 0;
  KeepName(w);
  AppendToList(w, &Debug(w)->functions);
  return 1;
}

int CollectInline(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_inlined_subroutine || IsDeclaration(w) || IsArtificial(w))
    return 0;
  AppendToList(w, &Debug(w)->inlines);
  return 1;
}

// Typedefs are kept unconditionally. The other type tags must be real definitions with a size, so
// forward declarations stay out of the list.
int CollectType(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_typedef) {
    if (w.tag != DW_TAG_class_type && w.tag != DW_TAG_structure_type && w.tag != DW_TAG_union_type &&
        w.tag != DW_TAG_enumeration_type)
      return 0;
    if (IsDeclaration(w) || IsArtificial(w) || !HasByteSize(w))
      return 0;
  }
  KeepName(w);
  AppendToList(w, &Debug(w)->types);
  return 1;
}

int CollectNamespace(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_namespace || !w.file->dwarf)
    return 0;
  AppendToList(w, &Debug(w)->namespaces);
  return 1;
}

// An extending namespace is also taken by CollectNamespace and so stands in both lists.
int CollectNsExtension(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_namespace || !IsExtension(w))
    return 0;
  AppendToList(w, &Debug(w)->nsExtensions);
  return 1;
}

bool IsAggregate(U32 tag)
{
  return tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type ||
         tag == DW_TAG_enumeration_type;
}

// Files fields, member functions and enumerators under their parent type. Declarations are not
// filtered out, because a member function usually appears inside its class as just that.
int CollectMember(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_member && w.tag != DW_TAG_subprogram && w.tag != DW_TAG_enumerator)
    return 0;
  if (!w.parent || !IsAggregate(w.parent->tag) || IsArtificial(w))
    return 0;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(w.parent, true);
  if (!extra)
    return 0;
  // The name index does not exist yet, so only a link made earlier in the
  // walk names a separate definition here.
  ELF_ENTRY* definition = ElfDefinitionLink(w.entry) ? ELF_FindDefinition(w.entry) : nullptr;
  // The parent lists the separate definition in place of the declaration. Returning 0 leaves the
  // declaration unregistered, unless another collector keeps it.
  if (definition && definition != w.entry) {
    ElfListAppend(&extra->members, ElfEntryIndexOf(definition));
    return 0;
  }
  ElfListAppend(&extra->members, ElfEntryIndexOf(w.entry));
  return 1;
}

// Unlike the global collectors this one keeps artificial entries, so the implicit this parameter
// is among the locals. A static local ends up both here and in the globals.
int CollectLocal(const ElfWalkItem& w)
{
  if ((w.tag != DW_TAG_variable && w.tag != DW_TAG_formal_parameter) || !w.enclosingFunc ||
      IsDeclaration(w))
    return 0;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(w.enclosingFunc, true);
  if (!extra)
    return 0;
  AppendToList(w, &extra->locals);
  return 1;
}

int CollectBase(const ElfWalkItem& w)
{
  if (w.tag != DW_TAG_inheritance || !w.parent || IsArtificial(w))
    return 0;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(w.parent, true);
  if (!extra)
    return 0;
  AppendToList(w, &extra->bases);
  return 1;
}

const Collector kInfoCollectors[] = {CollectGlobalVar, CollectFunction, CollectInline,
                                     CollectType,      CollectNamespace, CollectNsExtension,
                                     CollectMember,    CollectLocal,     CollectBase};
// Type units are searched only for types, their members and their bases.
const Collector kTypeCollectors[] = {CollectType, CollectMember, CollectBase};

// Registers an entry met in the walk, linking its DW_AT_specification from the
// library entry at hand.
void RegisterWalked(const ElfWalkItem& w)
{
  ELF_DEBUG* debug = Debug(w);
  // Guards registeredCount and the specification link against a second registration of the same
  // entry.
  if (w.entry->flags & ELF_ENTRY_REGISTERED)
    return;
  w.entry->flags |= ELF_ENTRY_REGISTERED;
  ++debug->registeredCount;
  const U64 target =
      w.record ? w.record->specLink : DieNumber(w, ELF_ABBREV_SPECIFICATION, DW_AT_specification);
  // 0 stands for no specification, and offsets beyond 31 bits are not linked.
  if (target != 0 && target <= 0x7FFFFFFF)
    ELF_LinkSpecification(w.file, static_cast<U32>(target), w.entry->offset, w.fromInfo);
}

// Keeps a library entry of a function or inline expansion for the load's
// questions; a unit a helper read is read again for it by offset, which
// costs little within the unit the library is at.
void KeepDie(const ElfWalkItem& w)
{
  if (w.die) {
    ElfKeepWalkDie(w.file, w.entry, w.die);
    return;
  }
  // Failure here is silent: the entry simply gets no kept library entry.
  Dwarf_Die die = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_offdie_b(w.file->dwarf, w.entry->offset, w.fromInfo, &die, &error) != DW_DLV_OK) {
    if (error)
      dwarf_dealloc_error(w.file->dwarf, error);
    return;
  }
  // An entry opened here belongs to this function until ElfKeepWalkDie accepts it; when it
  // declines, the entry must be freed or it leaks.
  if (!ElfKeepWalkDie(w.file, w.entry, die))
    dwarf_dealloc_die(die);
}

}  // namespace

bool ElfIsFunctionTag(U32 tag)
{
  return tag == DW_TAG_subprogram || tag == DW_TAG_inlined_subroutine;
}

// Links the parent, lets the collectors file the entry, then registers it if one of them kept it.
// The steps depend on each other: the collectors need the summary, and the registration needs
// their combined answer.
void ElfVisitEntry(ElfWalkItem& w, std::vector<U32>* summaries)
{
  const Collector* collectors = w.fromInfo ? kInfoCollectors : kTypeCollectors;
  const size_t n = w.fromInfo ? sizeof kInfoCollectors / sizeof kInfoCollectors[0]
                              : sizeof kTypeCollectors / sizeof kTypeCollectors[0];
  ELF_ENTRY* e = w.entry;
  if (w.parent)
    e->parent = ElfEntryIndexOf(w.parent);
  // A repeated meeting must stop here, or the entry would be appended to the lists a second time.
  if (e->flags & ELF_ENTRY_VISITED)
    return;
  w.summary = w.record ? w.record->summary : ElfAbbrevSummary(w.file, w.die, summaries);
  if (w.summary & ELF_ABBREV_SIGNATURE)
    e->flags |= ELF_ENTRY_SIGNATURE;
  int keep = 0;
  // Every collector runs even after one has kept the entry, since one entry may belong to several
  // lists, such as a static local.
  for (size_t i = 0; i < n; ++i)
    keep |= collectors[i](w);
  e->flags |= ELF_ENTRY_VISITED;
  // The unit entry has no parent and is never registered.
  if (keep && w.parent) {
    RegisterWalked(w);
    // The load asks for their ranges, origins and call sites next.
    if (ElfIsFunctionTag(e->tag))
      KeepDie(w);
  }
}
