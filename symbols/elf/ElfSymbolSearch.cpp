// Symbol-table entries at or around an address: the function containing it
// and the symbol of a type at it.
#include "symbols/elf/ElfRanges.h"

#include "symbols/elf/ElfFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

const U32 kAnyType = 0xFFFFFFFF;
const size_t kMaxCollected = 128;

// Local labels of the assembler and the mapping symbols name no object.
bool IsLocalLabel(const char* name)
{
  return name && (std::strncmp(name, ".L", 2) == 0 || name[0] == '$' || name[0] == '?');
}

U32 IndexOf(const ELF_FILE* file, const ELF_SYMBOL* s)
{
  return static_cast<U32>(s - file->symbols);
}

// Position of the last element whose value is at most the key; -1 when none.
I32 LastAtOrBelow(ELF_SYMBOL* const* list, U32 count, U32 key)
{
  const auto* end = list + count;
  const auto* it = std::upper_bound(list, end, key, [](U32 k, const ELF_SYMBOL* s) { return k < s->st_value; });
  return it == list ? -1 : static_cast<I32>(it - list - 1);
}

}  // namespace

I32 ELF_FindFuncContaining(ELF_FILE* file, U32 address, bool exact, const ELF_SYMBOL** out)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || !f->funcList || f->funcCount == 0)
    return 0;
  // Thumb function symbols carry bit 0.
  const U32 key = address | 1;
  const I32 pos = LastAtOrBelow(f->funcList, f->funcCount, key);
  if (pos < 0)
    return 0;
  const ELF_SYMBOL* s = f->funcList[pos];
  const bool contains = s->st_value <= key && static_cast<U64>(key) < static_cast<U64>(s->st_value) + s->st_size;
  if (contains || !exact) {
    if (out)
      *out = s;
    return 1;
  }
  return 0;
}

I32 ELF_FindSortedSymPos(ELF_FILE* file, U32 address)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || !f->sortedSyms || f->symCount == 0)
    return -1;
  return LastAtOrBelow(f->sortedSyms, f->symCount, address);
}

namespace {

// The search of ELF_FindSymAtAddr; with allTypesSkipLabels, local labels are
// passed over whatever the wanted type.
I32 FindSymAt(ELF_FILE* file, U32 address, bool exact, U32 type, bool allTypesSkipLabels)
{
  ELF_FILE* f = ElfValid(file);
  if (!f)
    return -1;
  const bool function = ElfIsFunctionType(type);
  // A Thumb function's value lies one above its address: start the search there.
  const U32 probe = exact && (function || type == kAnyType) && ELF_GetInstAlignment() > 1 ? address | 1 : address;
  const I32 p = ELF_FindSortedSymPos(f, probe);
  if (p < 0)
    return -1;
  auto wanted = [&](const ELF_SYMBOL& s) { return type == kAnyType || ElfSymbolType(s) == type; };
  auto unlabelled = [&](const ELF_SYMBOL& s) {
    const char* name = ElfSymbolName(f, IndexOf(f, &s));
    return !name || !*name || !IsLocalLabel(name);
  };
  if (!exact) {
    for (I32 i = p; i >= 0; --i) {
      const ELF_SYMBOL& s = *f->sortedSyms[i];
      if (wanted(s) && unlabelled(s))
        return static_cast<I32>(IndexOf(f, &s));
    }
    return -1;
  }
  auto same = [&](const ELF_SYMBOL& s) {
    return function ? ElfAlignToInstruction(s.st_value) == ElfAlignToInstruction(address) : s.st_value == address;
  };
  std::vector<const ELF_SYMBOL*> collected;
  for (I32 i = p - 1; i >= 0 && collected.size() < kMaxCollected && same(*f->sortedSyms[i]); --i)
    collected.push_back(f->sortedSyms[i]);
  for (U32 i = static_cast<U32>(p); i < f->symCount && collected.size() < kMaxCollected &&
                                    same(*f->sortedSyms[i]);
       ++i)
    collected.push_back(f->sortedSyms[i]);
  if (type == 0 && !allTypesSkipLabels) {
    for (const ELF_SYMBOL* s : collected) {
      if (ElfSymbolType(*s) == 0 && unlabelled(*s))
        return static_cast<I32>(IndexOf(f, s));
    }
  }
  for (const ELF_SYMBOL* s : collected)
    if (wanted(*s) && (!allTypesSkipLabels || unlabelled(*s)))
      return static_cast<I32>(IndexOf(f, s));
  return -1;
}

}  // namespace

I32 ELF_FindSymAtAddr(ELF_FILE* file, U32 address, bool exact, U32 type)
{
  return FindSymAt(file, address, exact, type, false);
}

I32 ELF_FindSymByAddrAndType(ELF_FILE* file, U32 address, U8 exact, U32 type)
{
  return FindSymAt(file, address, exact != 0, type, true);
}
