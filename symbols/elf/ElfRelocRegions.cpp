// Relocation regions: link-address ranges shifted at run time, resolved from
// the text the project gave, and the queries that map addresses through them.
#include "symbols/elf/ElfReloc.h"

#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/elf/ElfFile.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// Written by the project and the open, read by the device thread too.
std::mutex regionLock;
// Order matters: the mapping functions take the first region that fits, so of two overlapping
// regions the one added earlier wins.
std::vector<ELF_RELOC_REGION> regions;

// address + offset when it stays inside 32 bits.
bool Shift(U32 address, I32 offset, U32* out)
{
  // Summed in 64 bits so that leaving the 32-bit space shows instead of wrapping: 0x1000 with
  // offset -0x2000 is refused, and the caller goes on to the next region.
  const I64 shifted = static_cast<I64>(address) + offset;
  if (shifted < 0 || shifted > 0xFFFFFFFFll)
    return false;
  *out = static_cast<U32>(shifted);
  return true;
}

bool ParseNumber(const std::string& text, U32* value)
{
  if (text.empty())
    return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" is 16, "010" is 8 and "10" is 10. Text left over after
  // the digits fails the parse.
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (*end || v > 0xFFFFFFFFull)
    return false;
  *value = static_cast<U32>(v);
  return true;
}

// Callers walk a copy, so regionLock is held only while copying and never while a name is looked
// up.
std::vector<ELF_RELOC_REGION> Regions()
{
  std::lock_guard<std::mutex> lock(regionLock);
  return regions;
}

}  // namespace

// Tries the forms in a fixed order: "*", a pair of numbers, a section name, a symbol name. On -1
// the outputs are left untouched.
int ELF_ResolveRelocRange(const char* text, U32* start, U32* end)
{
  if (!text || !start || !end)
    return -1;
  const std::string t = text;
  if (t == "*") {
    *start = 0;
    *end = 0xFFFFFFFE;
    return 0;
  }
  // A dash commits the text to the number form, so a name containing one is not looked up.
  // "0x8000-0x9000" gives those two addresses; "0-0" is refused.
  const size_t dash = t.find('-');
  if (dash != std::string::npos) {
    U32 s = 0, e = 0;
    if (!ParseNumber(t.substr(0, dash), &s) || !ParseNumber(t.substr(dash + 1), &e) || (s == 0 && e == 0))
      return -1;
    *start = s;
    *end = e;
    return 0;
  }
  ELF_FILE* file = ELF_CurrentFile.load();
  const I32 section = ELF_FindSectionByName(file, text);
  if (section >= 0) {
    const ELF_SECTION_HEADER* h = ELF_GetSectionHeader(file, static_cast<U32>(section));
    *start = h->sh_addr;
    *end = h->sh_addr + h->sh_size;
    return 0;
  }
  const I32 symbol = ELF_FindSymByName(text);
  const ELF_SYMBOL* s = symbol >= 0 ? ELF_GetSymEntry(file, static_cast<U32>(symbol)) : nullptr;
  if (!s)
    return -1;
  U32 first = s->st_value;
  // The end is taken from the raw value plus size before either bound is aligned.
  U32 last = s->st_value + s->st_size;
  // The low four bits of st_info hold the symbol type.
  if (ElfIsFunctionType(s->st_info & 15)) {
    first = ElfAlignToInstruction(first);
    last = ElfAlignToInstruction(last);
  }
  *start = first;
  *end = last;
  return 0;
}

int ELF_AddRelocation(const char* text, U32 offset)
{
  ELF_RELOC_REGION region{};
  // Kept as signed, so 0xFFFFF000 shifts down by 0x1000.
  region.offset = static_cast<I32>(offset);
  if (text && *text) {
    ELF_CopyString(region.name, text, static_cast<I32>(ELF_RELOC_NAME_SIZE));
    // A region whose text does not resolve is still stored with its name. Start and end of 0 match
    // no address, and ELF_ResolveRelocRegions can fill them in later.
    if (ELF_ResolveRelocRange(text, &region.start, &region.end) < 0)
      region.start = region.end = 0;
  }
  std::lock_guard<std::mutex> lock(regionLock);
  regions.push_back(region);
  return 0;
}

U32 ELF_GetRelocRegionCount()
{
  std::lock_guard<std::mutex> lock(regionLock);
  return static_cast<U32>(regions.size());
}

bool ELF_GetRelocRegion(U32 i, ELF_RELOC_REGION* out)
{
  std::lock_guard<std::mutex> lock(regionLock);
  if (i >= regions.size() || !out)
    return false;
  *out = regions[i];
  return true;
}

void ELF_ResolveRelocRegions()
{
  // Resolves on a copy because the lookups run without the lock. Regions without a name are left
  // as they are.
  std::vector<ELF_RELOC_REGION> list = Regions();
  for (ELF_RELOC_REGION& r : list)
    if (r.name[0] && ELF_ResolveRelocRange(r.name, &r.start, &r.end) < 0)
      r.start = r.end = 0;
  std::lock_guard<std::mutex> lock(regionLock);
  // A region added or a clear done meanwhile changes the size; the copy is then dropped, as
  // storing it would undo that change.
  if (list.size() == regions.size())
    regions = list;
}

// With a region from 0x8000 to 0x9000 and offset 0x1000, 0x8000 becomes 0x9000, while 0x9000 lies
// outside and comes back unchanged.
U32 ELF_RelocateAddr(U32 address)
{
  for (const ELF_RELOC_REGION& r : Regions()) {
    U32 shifted = 0;
    if (r.start <= address && address < r.end && Shift(address, r.offset, &shifted))
      return shifted;
  }
  return address;
}

// An exclusive end equal to the region's end still belongs to it: in a region from 0x8000 to
// 0x9000 with offset 0x1000, 0x9000 becomes 0xA000 and 0x8000 stays.
U32 ELF_RelocateEndAddr(U32 address)
{
  for (const ELF_RELOC_REGION& r : Regions()) {
    U32 shifted = 0;
    if (r.start < address && address <= r.end && Shift(address, r.offset, &shifted))
      return shifted;
  }
  return address;
}

U32 ELF_UnrelocateAddr(U32 address)
{
  for (const ELF_RELOC_REGION& r : Regions()) {
    // The run-time bounds are kept in 64 bits, so a region shifted below 0 or past 32 bits does
    // not wrap around and catch unrelated addresses.
    const I64 low = static_cast<I64>(r.start) + r.offset;
    const I64 high = static_cast<I64>(r.end) + r.offset;
    U32 linked = 0;
    if (low <= address && address < high && Shift(address, -r.offset, &linked))
      return linked;
  }
  return address;
}

void ELF_RelocateLoc(ELF_SYM_LOC* out, const ELF_SYM_LOC* in)
{
  if (!out || !in)
    return;
  *out = *in;
  // At most two pieces are mapped, whatever count says.
  for (U32 i = 0; i < out->count && i < 2; ++i) {
    out->pieces[i].address = ELF_RelocateAddr(out->pieces[i].address);
    out->pieces[i].base.address = ELF_RelocateAddr(out->pieces[i].base.address);
  }
}

U32 ELF_GetEntryPointRelocated(ELF_FILE* file)
{
  // The failure value is returned directly, since a "*" region or a wide one must not get to treat
  // it as an address.
  if (!ELF_IsOpen(file))
    return 0xFFFFFFFF;
  return ELF_RelocateAddr(ELF_GetEntryPoint(file));
}

U32 ELF_GetSectionLoadAddr(ELF_FILE* file, U32 i)
{
  return ELF_RelocateAddr(ELF_GetSectionAddr(file, i));
}

U32 ELF_GetSymValueRelocated(ELF_SYM_HANDLE handle)
{
  return ELF_RelocateAddr(ELF_GetSymValue(handle));
}

I64 ELF_GetSymEndRelocated(ELF_SYM_HANDLE handle, U32)
{
  I64 end = -1;
  if (ELF_ENTRY* e = ELF_GetSymDie(handle)) {
    U32 low = 0, high = 0;
    // An entry without ranges gives an end of 0, not -1, and 0 passes through the end mapping
    // unchanged.
    ELF_GetDieRangeBounds(e, &low, &high);
    end = high;
  } else if (ELF_GetSymTag(handle) != 65535) {
    end = static_cast<I64>(ELF_GetSymValue(handle)) + ELF_GetSymSize(handle);
    if (ElfIsFunctionType(ELF_GetSymTag(handle)))
      end = ElfAlignToInstruction(static_cast<U32>(end));
  }
  if (end < 0)
    return end;
  // The end is exclusive, so it needs the end form; a function reaching the end of its region
  // would otherwise keep its link address.
  return ELF_RelocateEndAddr(static_cast<U32>(end));
}

I64 ELF_GetLineAddrRelocated(U32 i)
{
  const I64 address = ELF_GetLineAddr(ELF_CurrentFile.load(), i);
  // A negative result is passed on before the cast could make an address of it.
  return address < 0 ? address : ELF_RelocateAddr(static_cast<U32>(address));
}

U32 ELF_GetFdeStart(U32 i)
{
  U32 start = 0, end = 0;
  return ELF_GetFdeRange(ELF_CurrentFile.load(), i, &start, &end) ? ELF_RelocateAddr(start) : 0;
}

U32 ELF_GetFdeEnd(U32 i)
{
  U32 start = 0, end = 0;
  return ELF_GetFdeRange(ELF_CurrentFile.load(), i, &start, &end) ? ELF_RelocateEndAddr(end) : 0;
}

U32 ELF_GetRegRulesAt(U32 address, U32 count, ELF_SYM_LOC* out)
{
  ELF_FILE* file = ELF_CurrentFile.load();
  if (ELF_GetRelocRegionCount() == 0)
    return ELF_GetRegRules(file, address, count, out);
  // The rules are looked up by link address, so the run-time address is mapped back first and the
  // resulting locations forward again.
  const U32 n = ELF_GetRegRules(file, ELF_UnrelocateAddr(address), count, out);
  for (U32 r = 0; r < n; ++r) {
    const ELF_SYM_LOC linked = out[r];
    ELF_RelocateLoc(&out[r], &linked);
  }
  return n;
}

void ELF_GetSymLocAtPc(ELF_SYM_LOC* out, ELF_SYM_HANDLE handle, U32 pc)
{
  if (!out)
    return;
  ELF_SYM_LOC linked;
  ELF_GetSymLocChecked(&linked, handle, ELF_UnrelocateAddr(pc));
  ELF_RelocateLoc(out, &linked);
}

void ELF_ClearRelocAndSegments()
{
  {
    // The inner block releases the lock before the segment table is cleared. The stored texts go
    // too, so regions must be added again afterwards.
    std::lock_guard<std::mutex> lock(regionLock);
    regions.clear();
  }
  ElfClearSegmentTable();
}
