/*
 * Reads the entries of one .debug_info unit through libdwarf and turns them into flat records in
 * file order. ElfReadUnitEntries creates a UnitReader, whose Walk goes through the tree and calls
 * Record for each entry. Record first asks Summary which attributes the entry's abbreviation has,
 * and makes further library calls only for those. Summaries are kept per unit by code and across
 * units in the caller's cache. One failure anywhere discards the whole unit. Names are not copied,
 * so the records must not outlive the memory the library returned them from.
 */
#include "symbols/elf/ElfEntryRecords.h"

#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfLocDwarf.h"

#include <dwarf.h>
#include <libdwarf.h>

namespace {

// Every failure ends the read of the unit: its error is dropped here, as
// the loading thread reads the unit again and reports it.
bool Drop(Dwarf_Debug dbg, Dwarf_Error error)
{
  // The error is null when a call merely found nothing. The result is always false, so that a
  // failing caller can return it directly.
  if (error)
    dwarf_dealloc_error(dbg, error);
  return false;
}

// Enumerations count as well, so Record notes their byte size and name too.
bool IsAggregate(Dwarf_Half tag)
{
  return tag == DW_TAG_class_type || tag == DW_TAG_structure_type || tag == DW_TAG_union_type ||
         tag == DW_TAG_enumeration_type;
}

// The tags whose name a collector keeps.
bool IsNamed(Dwarf_Half tag)
{
  return tag == DW_TAG_variable || tag == DW_TAG_subprogram || tag == DW_TAG_typedef || IsAggregate(tag);
}

// One reader serves one unit, because an abbreviation code has a meaning only within the table its
// unit uses.
class UnitReader {
public:
  UnitReader(Dwarf_Debug dbg, U32 unitOffset, U32 unitEnd, ElfAbbrevCache* cache)
      : dbg_(dbg), unitOffset_(unitOffset), unitEnd_(unitEnd), cache_(cache)
  {
  }

  bool Walk(Dwarf_Die unitDie, ElfUnitEntries* out);

private:
  bool Record(Dwarf_Die die, U32 depth, ElfEntryRecord* r);
  bool Summary(Dwarf_Die die, U32* summary);
  bool Number(Dwarf_Die die, U16 code, U64* value);
  bool Flag(Dwarf_Die die, U32 summary, U32 present, U32 set, U16 code) const;
  bool NeverStatic(Dwarf_Die die) const;
  void Release(Dwarf_Die die, Dwarf_Die unitDie) const
  {
    // The unit entry belongs to the caller and is never released here; null is ignored, so a
    // cleared pointer may be passed.
    if (die && die != unitDie)
      dwarf_dealloc_die(die);
  }

  Dwarf_Debug dbg_;
  U32 unitOffset_;
  U32 unitEnd_;
  // Borrowed from the caller and filled across units. Nothing here locks it, so two threads must
  // not read with the same cache at the same time.
  ElfAbbrevCache* cache_;
  std::vector<U32> byCode_;  // summaries by abbreviation code of this unit
};

// Looks in byCode_ first, then in the shared cache by abbreviation offset, and decodes the
// abbreviation only when both miss. Units that share a table thus decode each abbreviation once.
bool UnitReader::Summary(Dwarf_Die die, U32* summary)
{
  const int code = dwarf_die_abbrev_code(die);
  // A very large code would make byCode_ grow to match it, so codes from 65536 on are found only
  // through the shared cache.
  const bool cacheable = code > 0 && code < 65536;
  // 0 marks a code not yet read. ELF_ABBREV_KNOWN is put into every decoded summary so that one
  // without other bits does not look unread.
  if (cacheable && static_cast<size_t>(code) < byCode_.size() && byCode_[code] != 0) {
    *summary = byCode_[code];
    return true;
  }
  Dwarf_Off abbrevOffset = 0;
  Dwarf_Unsigned abbrevCount = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_die_abbrev_global_offset(die, &abbrevOffset, &abbrevCount, &error) != DW_DLV_OK)
    return Drop(dbg_, error);
  auto it = cache_->find(abbrevOffset);
  if (it != cache_->end()) {
    *summary = it->second;
  } else {
    Dwarf_Abbrev abbrev = nullptr;
    Dwarf_Unsigned length = 0, attrCount = 0;
    if (dwarf_get_abbrev(dbg_, abbrevOffset, &abbrev, &length, &attrCount, &error) != DW_DLV_OK)
      return Drop(dbg_, error);
    *summary = ELF_ABBREV_KNOWN;
    bool ok = true;
    for (Dwarf_Unsigned i = 0; ok && i < attrCount; ++i) {
      Dwarf_Unsigned attr = 0, form = 0;
      Dwarf_Signed implicitConst = 0;
      Dwarf_Off offset = 0;
      ok = dwarf_get_abbrev_entry_b(abbrev, i, true, &attr, &form, &implicitConst, &offset, &error) == DW_DLV_OK;
      if (ok)
        *summary |= ElfAbbrevAttrBits(attr, form);
    }
    // Released before the result is tested, so that a failed decode frees it too.
    dwarf_dealloc(dbg_, abbrev, DW_DLA_ABBREV);
    if (!ok)
      return Drop(dbg_, error);
    // Reached only after all attributes were decoded, so the cache never holds a partial summary.
    cache_->emplace(abbrevOffset, *summary);
  }
  if (cacheable) {
    if (byCode_.size() <= static_cast<size_t>(code))
      byCode_.resize(static_cast<size_t>(code) + 1, 0);
    byCode_[code] = *summary;
  }
  return true;
}

// The value of an own numeric attribute, 0 when absent or of another form,
// as the walk's reader gives it.
bool UnitReader::Number(Dwarf_Die die, U16 code, U64* value)
{
  *value = 0;
  Dwarf_Attribute attr = nullptr;
  Dwarf_Half form = 0;
  Dwarf_Error error = nullptr;
  const int res = dwarf_attr(die, code, &attr, &error);
  // An absent attribute is a success with value 0; false is kept for library errors, which end the
  // unit.
  if (res == DW_DLV_NO_ENTRY)
    return true;
  if (res != DW_DLV_OK || dwarf_whatform(attr, &form, &error) != DW_DLV_OK) {
    // The attribute exists here if dwarf_attr succeeded and only dwarf_whatform failed.
    if (attr)
      dwarf_dealloc_attribute(attr);
    return Drop(dbg_, error);
  }
  const char* function = nullptr;
  const int number = ElfFormNumber(attr, form, value, &error, &function);
  dwarf_dealloc_attribute(attr);
  if (number == DW_DLV_ERROR)
    return Drop(dbg_, error);
  // A form that gives no number is no error; the value is set back to 0.
  if (number != DW_DLV_OK)
    *value = 0;
  return true;
}

// The abbreviation often settles the answer: without the present bit the flag is false, with the
// set bit it is true. Only in between is the entry itself read.
bool UnitReader::Flag(Dwarf_Die die, U32 summary, U32 present, U32 set, U16 code) const
{
  if (!(summary & present))
    return false;
  return (summary & set) || ElfDieFlag(die, code);
}

// Whether the variable's own location starts with an operation that is
// never a fixed address; false where only the full test can tell.
bool UnitReader::NeverStatic(Dwarf_Die die) const
{
  Dwarf_Attribute attr = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_attr(die, DW_AT_location, &attr, &error) != DW_DLV_OK)
    return Drop(dbg_, error);
  Dwarf_Half form = 0;
  Dwarf_Unsigned length = 0;
  Dwarf_Ptr bytes = nullptr;
  // Only the first operation of the expression is looked at. A location list, an empty expression
  // or a failed call gives false, which leaves the question open.
  const bool never = dwarf_whatform(attr, &form, &error) == DW_DLV_OK && form == DW_FORM_exprloc &&
                     dwarf_formexprloc(attr, &length, &bytes, &error) == DW_DLV_OK && length > 0 && bytes &&
                     ElfNeverFixedAddress(*static_cast<const U8*>(bytes));
  // Called only to release an error one of the calls may have left; its result does not matter.
  Drop(dbg_, error);
  dwarf_dealloc_attribute(attr);
  return never;
}

bool UnitReader::Record(Dwarf_Die die, U32 depth, ElfEntryRecord* r)
{
  Dwarf_Off offset = 0;
  Dwarf_Half tag = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_dieoffset(die, &offset, &error) != DW_DLV_OK || dwarf_tag(die, &tag, &error) != DW_DLV_OK)
    return Drop(dbg_, error);
  // The walk would look for another unit's records: the loading thread's.
  if (offset == 0 || offset < unitOffset_ || offset >= unitEnd_)
    return false;
  *r = ElfEntryRecord{};
  // The range test above makes this cast lossless, since the offset is below the 32-bit unitEnd_.
  r->offset = static_cast<U32>(offset);
  r->depth = depth;
  r->tag = tag;
  if (!Summary(die, &r->summary))
    return false;
  const U32 s = r->summary;
  Dwarf_Half children = 0;
  dwarf_die_abbrev_children_flag(die, &children);
  U8 facts = children ? ELF_RECORD_CHILDREN : 0;
  if (Flag(die, s, ELF_ABBREV_DECLARATION, ELF_ABBREV_DECLARATION_SET, DW_AT_declaration))
    facts |= ELF_RECORD_DECLARATION;
  if (Flag(die, s, ELF_ABBREV_ARTIFICIAL, ELF_ABBREV_ARTIFICIAL_SET, DW_AT_artificial))
    facts |= ELF_RECORD_ARTIFICIAL;
  U64 value = 0;
  if (IsAggregate(tag) && (s & ELF_ABBREV_BYTE_SIZE)) {
    if (!Number(die, DW_AT_byte_size, &value))
      return false;
    if (value != 0)
      facts |= ELF_RECORD_BYTE_SIZE;
  }
  if (tag == DW_TAG_namespace && (s & ELF_ABBREV_EXTENSION)) {
    if (!Number(die, DW_AT_extension, &value))
      return false;
    if (value != 0)
      facts |= ELF_RECORD_EXTENSION;
  }
  if (s & ELF_ABBREV_SPECIFICATION) {
    if (!Number(die, DW_AT_specification, &value))
      return false;
    // An offset above 0x7FFFFFFF is recorded as 0, which reads as no specification.
    r->specLink = value <= 0x7FFFFFFF ? static_cast<U32>(value) : 0;
  }
  if (tag == DW_TAG_variable && (s & ELF_ABBREV_LOCATION) && NeverStatic(die))
    facts |= ELF_RECORD_NOT_STATIC;
  if (IsNamed(tag) && (s & ELF_ABBREV_NAME)) {
    char* name = nullptr;
    const int res = dwarf_diename(die, &name, &error);
    if (res == DW_DLV_ERROR)
      return Drop(dbg_, error);
    // The pointer is kept as the library gave it, without a copy; an entry without a name has
    // null.
    r->name = res == DW_DLV_OK ? name : nullptr;
  }
  r->facts = facts;
  return true;
}

// Depth first, which is file order, as the loading thread's walk goes.
bool UnitReader::Walk(Dwarf_Die unitDie, ElfUnitEntries* out)
{
  // Holds the ancestors of the current entry, so its size is the entry's depth. For a unit with
  // children A and C, where A has a child B, the records are the unit, A, B and C with depths 0,
  // 1, 2 and 1.
  std::vector<Dwarf_Die> stack;
  Dwarf_Die die = unitDie;
  // Releases the current entry and the ancestors still open, apart from the caller's unit entry.
  auto fail = [&] {
    Release(die, unitDie);
    for (Dwarf_Die d : stack)
      Release(d, unitDie);
    return false;
  };
  // Every entry takes at least one byte of its unit.
  U64 budget = static_cast<U64>(unitEnd_ - unitOffset_) + 1;
  for (;;) {
    ElfEntryRecord r;
    // The budget ends a walk that would otherwise go round in circles in damaged data: a unit of
    // 10 bytes may give 11 records, and a twelfth fails it.
    if (budget-- == 0 || !Record(die, static_cast<U32>(stack.size()), &r))
      return fail();
    out->records.push_back(r);
    Dwarf_Error error = nullptr;
    Dwarf_Die next = nullptr;
    int res = DW_DLV_NO_ENTRY;
    if (r.facts & ELF_RECORD_CHILDREN)
      res = dwarf_child(die, &next, &error);
    if (res == DW_DLV_OK) {
      // The parent stays alive on the stack, as its next sibling is looked up from it later.
      stack.push_back(die);
      die = next;
      continue;
    }
    if (res == DW_DLV_ERROR) {
      Drop(dbg_, error);
      return fail();
    }
    // No children: on to the next sibling, climbing while there is none.
    for (;;) {
      // The unit entry has no children, so the walk is complete; its siblings are not looked for.
      if (stack.empty())
        return true;
      res = dwarf_siblingof_b(dbg_, die, true, &next, &error);
      if (res == DW_DLV_ERROR) {
        Drop(dbg_, error);
        return fail();
      }
      // Only now, because the sibling was found from this entry.
      Release(die, unitDie);
      die = nullptr;
      if (res == DW_DLV_OK) {
        die = next;
        break;
      }
      // The parent's children are done, so the next round looks for the parent's own sibling.
      die = stack.back();
      stack.pop_back();
      if (stack.empty())
        return true;  // back at the unit entry
    }
  }
}

}  // namespace

std::unique_ptr<ElfUnitEntries> ElfReadUnitEntries(Dwarf_Debug dbg, Dwarf_Die unitDie, U32 unitOffset, U32 unitEnd,
                                                   ElfAbbrevCache* cache)
{
  auto out = std::make_unique<ElfUnitEntries>();
  UnitReader reader(dbg, unitOffset, unitEnd, cache);
  // Records read before the failure are thrown away, so a caller gets either the whole unit or
  // null.
  if (!reader.Walk(unitDie, out.get()))
    out.reset();
  return out;
}
