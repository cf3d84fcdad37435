// Address ranges of entries: DW_AT_ranges lists of .debug_ranges (DWARF 4)
// and .debug_rnglists (DWARF 5), or DW_AT_low_pc with DW_AT_high_pc.
#include "symbols/elf/ElfRanges.h"

#include "symbols/elf/ElfDwarf.h"

#include <dwarf.h>

#include <cstdlib>
#include <vector>

namespace {

// Turns the range attributes of a debugging-information entry into 32-bit start and end pairs, and
// answers the same queries for plain symbols. Each entry query goes through Ranges, which runs
// RangesOf on the entry's own attributes and then, if that finds none, through its links. RangesOf
// hands a range list to ReadRnglists or ReadRanges, or builds one range from the low and high pc.
// Nothing is cached: each call decodes the attributes again into a fresh vector, so fetching a
// whole list through ELF_GetDieRanges is cheaper than asking index by index.
bool IsOffsetForm(Dwarf_Half form)
{
  return ElfIsDataForm(form) || form == DW_FORM_sec_offset || form == DW_FORM_rnglistx;
}

// Both list readers add through this filter, which cuts addresses to 32 bits and then drops
// reversed pairs and pairs ending at 0. An empty range such as 0x100 to 0x100 stays in.
void Keep(std::vector<ELF_ADDR_RANGE>& out, U64 start, U64 end)
{
  const U32 s = static_cast<U32>(start), e = static_cast<U32>(end);
  if (e >= s && e != 0)
    out.push_back(ELF_ADDR_RANGE{s, e});
}

// DWARF 5 range lists: the library gives absolute addresses.
void ReadRnglists(ELF_FILE* file, const ElfAttr& a, std::vector<ELF_ADDR_RANGE>& out)
{
  Dwarf_Unsigned value = 0;
  Dwarf_Error error = nullptr;
  // With this form the value is an index into the unit's table of list offsets; in the other forms
  // it is the section offset itself.
  if (a.form == DW_FORM_rnglistx) {
    if (dwarf_formudata(a.attr, &value, &error) != DW_DLV_OK) {
      ElfDwarfFail(file->dwarf, error, "dwarf_formudata");
      return;
    }
  } else {
    U64 offset = 0;
    if (!ElfAttrNumber(file, a, &offset))
      return;
    value = offset;
  }
  // Must come before the library call, which would otherwise walk a list that has failed this
  // check.
  if (!ElfListAttrIsSound(file, a, false)) {
    ELF_ReportDwarfError(ELF_DWARF_ERR_GENERIC, "dwarf_rnglists_get_rle_head", "range list runs past its table");
    return;
  }
  Dwarf_Rnglists_Head head = nullptr;
  Dwarf_Unsigned count = 0, setOffset = 0;
  if (dwarf_rnglists_get_rle_head(a.attr, a.form, value, &head, &count, &setOffset, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_rnglists_get_rle_head");
    return;
  }
  for (Dwarf_Unsigned i = 0; i < count; ++i) {
    unsigned length = 0, code = 0;
    Dwarf_Unsigned raw1 = 0, raw2 = 0, start = 0, end = 0;
    Dwarf_Bool unavailable = 0;
    if (dwarf_get_rnglists_entry_fields_a(head, i, &length, &code, &raw1, &raw2, &unavailable, &start, &end,
                                          &error) != DW_DLV_OK) {
      ElfDwarfFail(file->dwarf, error, "dwarf_get_rnglists_entry_fields_a");
      // Ranges gathered before the bad entry are kept, and the head is still released after the
      // loop.
      break;
    }
    // Base address entries and the end marker also turn up here but describe no range of their
    // own.
    const bool range = code == DW_RLE_startx_endx || code == DW_RLE_startx_length ||
                       code == DW_RLE_offset_pair || code == DW_RLE_start_end || code == DW_RLE_start_length;
    // An entry is unavailable when the library cannot look up the address its index stands for, so
    // start and end mean nothing then.
    if (range && !unavailable)
      Keep(out, start, end);
  }
  dwarf_dealloc_rnglists_head(head);
}

// DWARF 2 to 4 range lists: offsets from the unit's base address, which a
// selection entry may change.
void ReadRanges(ELF_ENTRY* entry, ELF_FILE* file, const ElfAttr& a, std::vector<ELF_ADDR_RANGE>& out)
{
  U64 offset = 0;
  if (!ElfAttrNumber(file, a, &offset))
    return;
  Dwarf_Ranges* ranges = nullptr;
  Dwarf_Signed count = 0;
  Dwarf_Off realOffset = 0;
  Dwarf_Unsigned bytes = 0;
  Dwarf_Error error = nullptr;
  const int res = dwarf_get_ranges_b(file->dwarf, offset, a.die.get(), &realOffset, &ranges, &count, &bytes, &error);
  if (res != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_ranges_b");
    return;
  }
  U32 found = 0;
  U64 base = ELF_GetCuBaseAddr(entry, &found);
  for (Dwarf_Signed i = 0; i < count; ++i) {
    const Dwarf_Ranges& r = ranges[i];
    // A selection entry replaces the base for the entries after it. With base 0x1000 the pair
    // 0x10, 0x20 gives 0x1010 to 0x1020; after a selection of 0x8000 the same pair gives 0x8010 to
    // 0x8020. The end marker matches neither case.
    if (r.dwr_type == DW_RANGES_ADDRESS_SELECTION)
      base = r.dwr_addr2;
    else if (r.dwr_type == DW_RANGES_ENTRY)
      Keep(out, (base + r.dwr_addr1) & 0xFFFFFFFF, (base + r.dwr_addr2) & 0xFFFFFFFF);
  }
  dwarf_ranges_dealloc(file->dwarf, ranges, count);
}

bool IsAddrForm(Dwarf_Half form)
{
  return form == DW_FORM_addr || form == DW_FORM_addrx || form == DW_FORM_addrx1 || form == DW_FORM_addrx2 ||
         form == DW_FORM_addrx3 || form == DW_FORM_addrx4 || form == DW_FORM_GNU_addr_index;
}

// Finds a pc attribute, the entry's own or through its links; its form
// decides below how the value counts.
bool FindPc(ELF_FILE* file, ELF_ENTRY* entry, U16 code, bool own, ElfAttr* a, U64* value)
{
  if (!(own ? ElfOwnAttr(entry, code, a) : ElfFindAttr(entry, code, a, 0)))
    return false;
  // The attribute exists even though its value cannot be read as a number, so the caller still
  // gets true, with value 0.
  if (!ElfAttrNumber(file, *a, value))
    *value = 0;
  return true;
}

// The ranges from the entry's own attributes, or else from those its links
// lead to; false when it has none of them.
bool RangesOf(ELF_FILE* file, ELF_ENTRY* entry, bool own, std::vector<ELF_ADDR_RANGE>& out)
{
  ElfAttr ranges;
  const bool found = own ? ElfOwnAttr(entry, DW_AT_ranges, &ranges) : ElfFindAttr(entry, DW_AT_ranges, &ranges, 0);
  // A DW_AT_ranges in another form is passed over, and the pc attributes are tried instead.
  if (found && IsOffsetForm(ranges.form)) {
    // The index form exists only in DWARF 5. For plain offsets the version of the holder's unit
    // decides; without a holder or unit the older format is assumed.
    const bool lists = ranges.form == DW_FORM_rnglistx || (ranges.holder && ranges.holder->unit &&
                                                           ranges.holder->unit->version >= 5);
    if (lists)
      ReadRnglists(file, ranges, out);
    else
      ReadRanges(entry, file, ranges, out);
    // True even if the reader added nothing, so an unreadable or empty list does not send Ranges
    // on to the linked entries.
    return true;
  }
  ElfAttr low, high;
  U64 lowValue = 0, highValue = 0;
  if (!FindPc(file, entry, DW_AT_low_pc, own, &low, &lowValue) ||
      !FindPc(file, entry, DW_AT_high_pc, own, &high, &highValue))
    return false;
  const bool lowKnown = IsAddrForm(low.form) || IsOffsetForm(low.form);
  const U32 start = lowKnown ? static_cast<U32>(lowValue) : 0xFFFFFFFF;
  U32 end = 0;
  // An address form gives the end itself, a constant gives the length. With low pc 0x1000, address
  // 0x1040 and constant 0x40 both end at 0x1040. In any other form the end stays 0.
  if (IsAddrForm(high.form))
    end = static_cast<U32>(highValue);
  else if (IsOffsetForm(high.form) || high.form == DW_FORM_implicit_const)
    end = static_cast<U32>(start + highValue);
  // This pair does not pass through Keep, so it is added even when empty or reversed.
  out.push_back(ELF_ADDR_RANGE{start, end});
  return true;
}

// The ranges of an entry; false when it has none of the attributes. Code
// ranges belong to the entry that has them: its own come first, and only
// an entry without them (a declaration, an abstract instance) looks
// through its links, so that the common case reads one entry.
bool Ranges(ELF_ENTRY* entry, std::vector<ELF_ADDR_RANGE>& out)
{
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file || !file->dwarf)
    return false;
  return RangesOf(file, entry, true, out) || RangesOf(file, entry, false, out);
}

// Takes a symbol handle apart: marker in the top 24 bits, file slot in bits 35 to 37, kind in bits
// 32 to 34, symbol index in the low 32. Null for another kind, a file that is not open or an index
// past the table; index may already be written by then.
ELF_FILE* SymbolFile(ELF_SYM_HANDLE handle, U32* index)
{
  if ((handle & 0xFFFFFF0000000000ull) != ELF_SYM_HANDLE_MARKER || (handle >> 32 & 7) != ELF_SYM_KIND_SYMBOL)
    return nullptr;
  ELF_FILE* file = ElfValidOpen(ELF_GetFileInSlot(static_cast<int>(handle >> 35) & 7));
  *index = static_cast<U32>(handle);
  return file && *index < file->symCount ? file : nullptr;
}

}  // namespace

I32 ELF_GetDieRanges(ELF_ENTRY* entry, U32* count, ELF_ADDR_RANGE** list)
{
  if (!count || !list)
    return -1;
  *count = 0;
  *list = nullptr;
  std::vector<ELF_ADDR_RANGE> ranges;
  if (!Ranges(entry, ranges))
    return -1;
  // An entry with an empty list succeeds with count 0 and a null list, so callers must not take
  // null for failure.
  if (!ranges.empty()) {
    *list = static_cast<ELF_ADDR_RANGE*>(std::malloc(ranges.size() * sizeof(ELF_ADDR_RANGE)));
    if (!*list)
      return -1;
    std::copy(ranges.begin(), ranges.end(), *list);
  }
  *count = static_cast<U32>(ranges.size());
  return 0;
}

I64 ELF_GetDieRangeStart(ELF_ENTRY* entry, U32 i)
{
  std::vector<ELF_ADDR_RANGE> ranges;
  if (!Ranges(entry, ranges) || i >= ranges.size())
    return -1;
  return ranges[i].start;
}

I64 ELF_GetDieRangeEnd(ELF_ENTRY* entry, U32 i)
{
  std::vector<ELF_ADDR_RANGE> ranges;
  // No range attributes at all gives 0, while an index past the list gives -1.
  if (!Ranges(entry, ranges))
    return 0;
  if (i >= ranges.size())
    return -1;
  return ranges[i].end;
}

// The two bounds may come from different ranges, so the span can take in gaps: 0x100 to 0x120 and
// 0x200 to 0x240 give 0x100 and 0x240.
I32 ELF_GetDieRangeBounds(ELF_ENTRY* entry, U32* lowestStart, U32* highestEnd)
{
  U32 low = 0, high = 0;
  std::vector<ELF_ADDR_RANGE> ranges;
  Ranges(entry, ranges);
  for (const ELF_ADDR_RANGE& r : ranges) {
    if (low == 0 || r.start < low)
      low = r.start;
    if (r.end > high)
      high = r.end;
  }
  if (lowestStart)
    *lowestStart = low;
  if (highestEnd)
    *highestEnd = high;
  return 1;
}

U32 ELF_GetSymRangeCount(ELF_SYM_HANDLE handle)
{
  // A handle that leads to an entry is answered from that entry alone; the symbol table, where
  // each symbol counts as one range, is used only without one.
  if (ELF_ENTRY* e = ELF_GetSymDie(handle)) {
    std::vector<ELF_ADDR_RANGE> ranges;
    return Ranges(e, ranges) ? static_cast<U32>(ranges.size()) : 0;
  }
  U32 index = 0;
  return SymbolFile(handle, &index) ? 1 : 0;
}

U32 ELF_GetSymRangeStart(ELF_SYM_HANDLE handle, U32 i)
{
  // The cast turns the -1 for a missing range into 0xFFFFFFFF.
  if (ELF_ENTRY* e = ELF_GetSymDie(handle))
    return static_cast<U32>(ELF_GetDieRangeStart(e, i));
  U32 index = 0;
  ELF_FILE* file = SymbolFile(handle, &index);
  // A plain symbol has a single range, so i is not looked at here.
  return file ? file->symbols[index].st_value : 0;
}

U32 ELF_GetSymRangeEnd(ELF_SYM_HANDLE handle, U32 i)
{
  if (ELF_ENTRY* e = ELF_GetSymDie(handle))
    return static_cast<U32>(ELF_GetDieRangeEnd(e, i));
  U32 index = 0;
  ELF_FILE* file = SymbolFile(handle, &index);
  return file ? file->symbols[index].st_value + file->symbols[index].st_size : 0;
}
