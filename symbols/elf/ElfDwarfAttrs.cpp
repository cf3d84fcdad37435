// Reading attributes of entries through the library: an entry's own
// attribute, the search along its DW_AT_specification, abstract-origin and
// definition links, and the forms turned into numbers.
#include "symbols/elf/ElfDwarf.h"

#include "symbols/elf/ElfObjectAccess.h"

#include <dwarf.h>

namespace {

// Limit on the chain of DW_AT_abstract_origin links in ElfFindAttr. Callers start at 0, so at most
// six entries of a chain are asked, and damaged data whose origins form a ring still ends.
const I32 kMaxAttrDepth = 5;

// Attributes that name a link themselves and are never taken from another entry.
bool IsLinkAttr(U16 code)
{
  // DW_AT_declaration belongs here because it is a fact about the entry itself: a definition whose
  // specification is a declaration would otherwise read as a declaration too.
  return code == DW_AT_specification || code == DW_AT_abstract_origin || code == DW_AT_declaration ||
         code == DW_AT_extension;
}

}  // namespace

// Borrows the walk's library entry while one is kept, else reads a new one at the entry's offset.
// On failure the object stays empty, so callers test it before use.
ElfDie::ElfDie(const ELF_ENTRY* entry)
{
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file || !file->dwarf)
    return;
  if (entry->flags & ELF_ENTRY_DIE_KEPT) {
    // The index in extra counts from 1.
    die_ = file->debug->extras[entry->extra - 1].walkDie;
    // Borrowed: Reset must leave it alone, as ElfReleaseWalkDies frees it. A borrowed ElfDie must
    // therefore not be used after that release.
    owned_ = false;
    return;
  }
  Dwarf_Error error = nullptr;
  // An offset alone is ambiguous; the third argument says whether it counts within .debug_info or
  // .debug_types.
  if (dwarf_offdie_b(file->dwarf, entry->offset, ElfEntryFromInfo(entry), &die_, &error) != DW_DLV_OK) {
    die_ = nullptr;
    ElfDwarfFail(file->dwarf, error, "dwarf_offdie_b");
  }
}

ElfDie& ElfDie::operator=(ElfDie&& other) noexcept
{
  if (this != &other) {
    Reset();
    die_ = other.die_;
    owned_ = other.owned_;
    // Emptying the source leaves a single owner; otherwise both destructors would free the same
    // library entry.
    other.die_ = nullptr;
  }
  return *this;
}

void ElfDie::Reset()
{
  if (die_ && owned_)
    dwarf_dealloc_die(die_);
  die_ = nullptr;
  // Back to owning, so that an entry passed to Take after a borrowed one is freed in its turn.
  owned_ = true;
}

void ElfDie::Take(Dwarf_Die die)
{
  Reset();
  die_ = die;
}

// On success ownership passes to the entry's extra record, and walkDieEntries remembers the entry
// for the release. A second visit to the same entry returns false, which leaves the new library
// entry with the caller and the first one in place.
bool ElfKeepWalkDie(ELF_FILE* file, ELF_ENTRY* entry, Dwarf_Die die)
{
  if (entry->flags & ELF_ENTRY_DIE_KEPT)
    return false;
  ELF_ENTRY_EXTRA* extra = ElfEntryExtra(entry, true);
  if (!extra)
    return false;
  extra->walkDie = die;
  // Set only once walkDie is filled: the ElfDie constructor trusts this flag and does not look for
  // a null.
  entry->flags |= ELF_ENTRY_DIE_KEPT;
  file->debug->walkDieEntries.push_back(entry);
  return true;
}

void ElfReleaseWalkDie(const ELF_ENTRY* entry, Dwarf_Die die)
{
  if (!die)
    return;
  // Only the library entry the entry keeps stays: damaged data can lead the
  // walk to the same entry twice, each time with an entry of its own.
  if (entry && (entry->flags & ELF_ENTRY_DIE_KEPT)) {
    const ELF_ENTRY_EXTRA* extra = ElfEntryExtra(const_cast<ELF_ENTRY*>(entry), false);
    if (extra && extra->walkDie == die)
      return;
  }
  dwarf_dealloc_die(die);
}

void ELF_ReleaseWalkDies(ELF_FILE* file)
{
  if (ELF_DEBUG* debug = ElfDebugOf(file))
    ElfReleaseWalkDies(debug);
}

// Must run while the library instance is still open, as ELF_EndDwarf does. Afterwards the entries
// remain usable: with the flag cleared, ElfDie reads them from the library again.
void ElfReleaseWalkDies(ELF_DEBUG* debug)
{
  for (ELF_ENTRY* entry : debug->walkDieEntries) {
    ELF_ENTRY_EXTRA& extra = debug->extras[entry->extra - 1];
    dwarf_dealloc_die(extra.walkDie);
    extra.walkDie = nullptr;
    entry->flags &= static_cast<U8>(~ELF_ENTRY_DIE_KEPT);
  }
  debug->walkDieEntries.clear();
  // Clearing alone would keep the vector's capacity, which is large after a big load.
  debug->walkDieEntries.shrink_to_fit();
}

void ElfAttr::Reset()
{
  // The attribute is released before the library entry it was read from.
  if (attr)
    dwarf_dealloc_attribute(attr);
  attr = nullptr;
  die.Reset();
  holder = nullptr;
  form = 0;
}

bool ElfOwnAttr(ELF_ENTRY* entry, U16 code, ElfAttr* out)
{
  // Emptied first, so that each failure below leaves no attribute of an earlier question behind.
  out->Reset();
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file)
    return false;
  ElfDie die(entry);
  if (!die)
    return false;
  Dwarf_Attribute attr = nullptr;
  Dwarf_Error error = nullptr;
  const int res = dwarf_attr(die.get(), code, &attr, &error);
  if (res != DW_DLV_OK) {
    // Plain absence is DW_DLV_NO_ENTRY and stays silent; only a real error is reported.
    if (res == DW_DLV_ERROR)
      ElfDwarfFail(file->dwarf, error, "dwarf_attr");
    return false;
  }
  Dwarf_Half form = 0;
  if (dwarf_whatform(attr, &form, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_whatform");
    // Not yet handed to out, so its Reset would not free it.
    dwarf_dealloc_attribute(attr);
    return false;
  }
  out->holder = entry;
  // The library entry moves along with the attribute, so it lives as long as the attribute that is
  // read from it.
  out->die = std::move(die);
  out->attr = attr;
  out->form = form;
  return true;
}

// Asks the entry itself, then the first kind of link that it has; when that link leads to nothing,
// later kinds are not tried. Only abstract origins recurse. For the name of an inlined call: the
// call has none (depth 0), its origin has none either (depth 1), and the origin's specification,
// the declaration in the class, supplies it.
bool ElfFindAttr(ELF_ENTRY* entry, U16 code, ElfAttr* out, I32 depth)
{
  out->Reset();
  if (!entry || depth > kMaxAttrDepth)
    return false;
  if (ElfOwnAttr(entry, code, out))
    return true;
  if (IsLinkAttr(code))
    return false;
  ELF_FILE* file = ElfEntryFile(entry);
  // A namespace uses only the extension list, searched by its own offset, and the search ends here
  // whether or not something is found.
  if (entry->tag == DW_TAG_namespace) {
    ELF_DEBUG* debug = ElfDebugOf(file);
    const I32 i = debug ? ELF_FindExtension(file, &debug->nsExtensions, entry->offset) : -1;
    ELF_ENTRY* extension = i >= 0 ? ElfFindEntry(file, static_cast<U32>(debug->nsExtensions.items[i])) : nullptr;
    return extension && ElfOwnAttr(extension, code, out);
  }
  // An entry that names itself has already been asked, hence the comparison.
  if (ELF_ENTRY* spec = ELF_GetSpecification(entry))
    return spec != entry && ElfOwnAttr(spec, code, out);
  if (ELF_ENTRY* origin = ELF_GetRefDie(entry, DW_AT_abstract_origin))
    return ElfFindAttr(origin, code, out, depth + 1);
  if (ELF_ENTRY* definition = ELF_FindDefinition(entry))
    return definition != entry && ElfOwnAttr(definition, code, out);
  return false;
}

// The form picks the library call, since each reader accepts only its own forms. *function is set
// before the call so that the caller can name it in a report.
int ElfFormNumber(Dwarf_Attribute attr, Dwarf_Half form, U64* value, Dwarf_Error* error, const char** function)
{
  *value = 0;
  switch (form) {
  case DW_FORM_addr:
  case DW_FORM_addrx:
  case DW_FORM_addrx1:
  case DW_FORM_addrx2:
  case DW_FORM_addrx3:
  case DW_FORM_addrx4:
  case DW_FORM_GNU_addr_index: {
    Dwarf_Addr addr = 0;
    *function = "dwarf_formaddr";
    const int res = dwarf_formaddr(attr, &addr, error);
    *value = addr;
    return res;
  }
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_udata: {
    Dwarf_Unsigned u = 0;
    *function = "dwarf_formudata";
    const int res = dwarf_formudata(attr, &u, error);
    *value = u;
    return res;
  }
  case DW_FORM_sdata:
  case DW_FORM_implicit_const: {
    // Signed constants (a negative enumerator), and the value that lives in
    // the abbreviation: only the signed reader gives them.
    Dwarf_Signed s = 0;
    *function = "dwarf_formsdata";
    // A negative value is sign-extended: -1 arrives as 0xFFFFFFFFFFFFFFFF, and a cast to I64 gives
    // it back.
    const int res = dwarf_formsdata(attr, &s, error);
    *value = static_cast<U64>(s);
    return res;
  }
  case DW_FORM_flag:
  case DW_FORM_flag_present: {
    Dwarf_Bool flag = 0;
    *function = "dwarf_formflag";
    const int res = dwarf_formflag(attr, &flag, error);
    *value = flag ? 1 : 0;
    return res;
  }
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata:
  case DW_FORM_ref_addr:
  case DW_FORM_sec_offset: {  // the unsigned reader refuses section offsets
    Dwarf_Off offset = 0;
    *function = "dwarf_global_formref";
    // Turns references relative to the unit into section offsets: a DW_FORM_ref4 of 0x2A in a unit
    // at 0x100 gives 0x12A.
    const int res = dwarf_global_formref(attr, &offset, error);
    *value = offset;
    return res;
  }
  default:
    // Strings, blocks, expressions and the like: not an error, so nothing is reported.
    return DW_DLV_NO_ENTRY;
  }
}

bool ElfAttrNumber(ELF_FILE* file, const ElfAttr& a, U64* value)
{
  *value = 0;
  if (!a.attr)
    return false;
  Dwarf_Error error = nullptr;
  const char* function = nullptr;
  const int res = ElfFormNumber(a.attr, a.form, value, &error, &function);
  if (res == DW_DLV_OK)
    return true;
  *value = 0;
  if (res == DW_DLV_ERROR)
    ElfDwarfFail(file ? file->dwarf : nullptr, error, function);
  return false;
}

bool ElfOwnUnsigned(ELF_ENTRY* entry, U16 code, U64* value)
{
  *value = 0;
  ElfAttr a;
  if (!ElfOwnAttr(entry, code, &a))
    return false;
  // Narrower than ElfFormNumber: signed data, flags and indexed addresses end in the default case
  // with a report.
  switch (a.form) {
  case DW_FORM_addr:
  case DW_FORM_data1:
  case DW_FORM_data2:
  case DW_FORM_data4:
  case DW_FORM_data8:
  case DW_FORM_udata:
  case DW_FORM_sec_offset:
  case DW_FORM_implicit_const:
    return ElfAttrNumber(ElfEntryFile(entry), a, value);
  case DW_FORM_exprloc:
  case DW_FORM_ref1:
  case DW_FORM_ref2:
  case DW_FORM_ref4:
  case DW_FORM_ref8:
  case DW_FORM_ref_udata:
    // A bound computed at run time (a variable-length array): no constant.
    return false;
  default:
    ELF_ReportDwarfError(ELF_DWARF_ERR_GENERIC, "dwarf_attrval_unsigned", "attribute form is not a constant");
    return false;
  }
}

// True also means that there is nothing to check here, as for an expression held in the attribute
// itself.
bool ElfListAttrIsSound(ELF_FILE* file, const ElfAttr& a, bool locations)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !a.attr)
    return false;
  if (a.form == (locations ? DW_FORM_loclistx : DW_FORM_rnglistx)) {
    // Negative means not checked yet. The reference stores the verdict in the file's tables, so
    // the check of the indexed lists runs once for each kind.
    I32& sound = locations ? debug->indexedLocListsSound : debug->indexedRngListsSound;
    if (sound < 0)
      sound = ElfIndexedListsAreSound(file, locations) ? 1 : 0;
    return sound == 1;
  }
  // Lists of .debug_loclists and .debug_rnglists; those of DWARF 4 sections
  // the library reads with checks of its own.
  const bool version5 = a.holder && a.holder->unit && a.holder->unit->version >= 5;
  U64 offset = 0;
  if (a.form != DW_FORM_sec_offset || !version5)
    return true;
  return ElfAttrNumber(file, a, &offset) && ElfListIsSound(file, locations, offset);
}

// Errors are freed without a report, and an unreadable flag reads as false like an absent one.
bool ElfDieFlag(Dwarf_Die die, U16 code)
{
  Dwarf_Attribute attr = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_attr(die, code, &attr, &error) != DW_DLV_OK) {
    if (error)
      dwarf_dealloc_error(nullptr, error);
    return false;
  }
  Dwarf_Bool flag = 0;
  if (dwarf_formflag(attr, &flag, &error) != DW_DLV_OK && error)
    dwarf_dealloc_error(nullptr, error);
  dwarf_dealloc_attribute(attr);
  return flag != 0;
}

// The first reading is kept in the entry, a missing or unreadable name as null, so such an error
// is reported once. The text belongs to the library: it is not freed here and must not be used
// after the instance ends.
const char* ElfEntryName(ELF_ENTRY* entry)
{
  if (!entry)
    return nullptr;
  if (entry->flags & ELF_ENTRY_NAME_KNOWN)
    return entry->name;
  ElfDie die(entry);
  // The name is not marked as known here, so a later call tries again.
  if (!die)
    return nullptr;
  char* name = nullptr;
  Dwarf_Error error = nullptr;
  // The attribute and its text apart: where the attribute cannot be read the
  // library's own name call drops its error without freeing it.
  Dwarf_Attribute attr = nullptr;
  int res = dwarf_attr(die.get(), DW_AT_name, &attr, &error);
  if (res == DW_DLV_ERROR) {
    dwarf_dealloc_error(ElfEntryFile(entry)->dwarf, error);
    res = DW_DLV_NO_ENTRY;
  } else if (res == DW_DLV_OK) {
    res = dwarf_formstring(attr, &name, &error);
    dwarf_dealloc_attribute(attr);
  }
  if (res == DW_DLV_ERROR)
    ElfDwarfFail(ElfEntryFile(entry)->dwarf, error, "dwarf_diename");
  entry->name = res == DW_DLV_OK ? name : nullptr;
  entry->flags |= ELF_ENTRY_NAME_KNOWN;
  return entry->name;
}

U32 ElfAbbrevAttrBits(Dwarf_Unsigned attr, Dwarf_Unsigned form)
{
  // This form has no value in the entry: its presence means true. DW_AT_declaration in this form
  // gives 0x102, so the flag need not be read; as DW_FORM_flag it gives 0x2, and the entry must be
  // asked.
  const bool present = form == DW_FORM_flag_present;
  switch (attr) {
  case DW_AT_declaration:
    return ELF_ABBREV_DECLARATION | (present ? ELF_ABBREV_DECLARATION_SET : 0);
  case DW_AT_artificial:
    return ELF_ABBREV_ARTIFICIAL | (present ? ELF_ABBREV_ARTIFICIAL_SET : 0);
  case DW_AT_specification:
    return ELF_ABBREV_SPECIFICATION;
  case DW_AT_byte_size:
    return ELF_ABBREV_BYTE_SIZE;
  case DW_AT_extension:
    return ELF_ABBREV_EXTENSION;
  case DW_AT_location:
    return ELF_ABBREV_LOCATION;
  case DW_AT_name:
    return ELF_ABBREV_NAME;
  case DW_AT_signature:
    return ELF_ABBREV_SIGNATURE;
  default:
    return 0;
  }
}

// Looks in the unit's table by code, then in the file's map by abbreviation offset, and only then
// reads the abbreviation. byCode must belong to the unit of die, because other units reuse the
// same codes for other abbreviations.
U32 ElfAbbrevSummary(ELF_FILE* file, Dwarf_Die die, std::vector<U32>* byCode)
{
  const int code = dwarf_die_abbrev_code(die);
  // The bound keeps a damaged, huge code from growing the vector; such codes still use the map.
  const bool cacheable = byCode && code > 0 && code < 65536;
  if (cacheable && static_cast<size_t>(code) < byCode->size() && (*byCode)[code] != 0)
    return (*byCode)[code];
  ELF_DEBUG* debug = file->debug;
  Dwarf_Off abbrevOffset = 0;
  Dwarf_Unsigned abbrevCount = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_die_abbrev_global_offset(die, &abbrevOffset, &abbrevCount, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_die_abbrev_global_offset");
    // 0 means unknown and is not cached. A summary that was read is never 0, since
    // ELF_ABBREV_KNOWN is set even without attributes of interest; the test for an empty slot
    // above relies on this.
    return 0;
  }
  auto it = debug->abbrevSummaries.find(abbrevOffset);
  if (it != debug->abbrevSummaries.end()) {
    if (cacheable) {
      // Code 7 on an empty vector makes 8 slots, the others 0 and so still unread.
      if (byCode->size() <= static_cast<size_t>(code))
        byCode->resize(static_cast<size_t>(code) + 1, 0);
      (*byCode)[code] = it->second;
    }
    return it->second;
  }
  U32 summary = ELF_ABBREV_KNOWN;
  Dwarf_Abbrev abbrev = nullptr;
  Dwarf_Unsigned length = 0, attrCount = 0;
  if (dwarf_get_abbrev(file->dwarf, abbrevOffset, &abbrev, &length, &attrCount, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_abbrev");
    return 0;
  }
  for (Dwarf_Unsigned i = 0; i < attrCount; ++i) {
    Dwarf_Unsigned attr = 0, form = 0;
    Dwarf_Signed implicitConst = 0;
    Dwarf_Off offset = 0;
    if (dwarf_get_abbrev_entry_b(abbrev, i, true, &attr, &form, &implicitConst, &offset, &error) != DW_DLV_OK) {
      ElfDwarfFail(file->dwarf, error, "dwarf_get_abbrev_entry_b");
      // The bits gathered so far are kept and cached, so this abbreviation is not read and
      // reported again.
      break;
    }
    summary |= ElfAbbrevAttrBits(attr, form);
  }
  // The library keeps no record of its objects, so nothing else would free this one.
  dwarf_dealloc(file->dwarf, abbrev, DW_DLA_ABBREV);
  debug->abbrevSummaries.emplace(abbrevOffset, summary);
  if (cacheable) {
    if (byCode->size() <= static_cast<size_t>(code))
      byCode->resize(static_cast<size_t>(code) + 1, 0);
    (*byCode)[code] = summary;
  }
  return summary;
}
