// The timeline's function table: the program's function symbols in address
// order, at their run-time addresses.
#include "device/CoreInternal.h"
#include "device/CoreModule.h"
#include "device/TimelineInternal.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/elf/ElfSymbols.h"

#include <algorithm>

namespace Timeline {

namespace {

// Builds a table of the program's functions at run-time addresses and finds the entry for a traced
// address. Building moves each symbol's link address forward through the relocation regions; a
// lookup moves the address back and asks the ELF symbols. The two meet in store.entryOfSymbol,
// which turns a symbol number into a table index, so the symbol path finds nothing until the table
// is built.
U32 RunTimeAddress(U32 link)
{
  const U32 regions = ELF_GetRelocRegionCount();
  for (U32 i = 0; i < regions; ++i) {
    ELF_RELOC_REGION r{};
    if (ELF_GetRelocRegion(i, &r) && link >= r.start && link < r.end)
      return static_cast<U32>(I64(link) + r.offset);
  }
  return link;
}

bool Holds(U32 function, U64 address)
{
  // Also turns away kTimelineNoFunction, so callers may pass the current function unchecked.
  if (function >= store.functions.size())
    return false;
  const TIMELINE_FUNCTION& f = store.functions[function];
  return address >= f.start && address < f.end;
}

}  // namespace

U32 FindFunction(U64 address)
{
  // Spares the symbol search while execution stays within one function.
  if (Holds(builder.currentFunction, address))
    return builder.currentFunction;
  ELF_FILE* file = Core::GetProgramFile();
  if (!file || address > 0xFFFFFFFF)
    return kTimelineNoFunction;
  U32 link = static_cast<U32>(address);
  if (ELF_GetRelocRegionCount() > 0)
    link = ELF_UnrelocateAddr(link);
  const I32 symbol = ELF_FindSymByAddr(file, link, true);
  if (symbol < 0 || static_cast<U32>(symbol) >= store.entryOfSymbol.size())
    return kTimelineNoFunction;
  return store.entryOfSymbol[static_cast<U32>(symbol)];
}

}  // namespace Timeline

using namespace Timeline;

int TimelineStore_BuildFunctionTable()
{
  store.functions.clear();
  store.entryOfSymbol.clear();
  // Set before the file check, so without a program an empty table counts as built.
  store.functionsBuilt = true;
  ELF_FILE* file = Core::GetProgramFile();
  if (!file)
    return 0;
  // Sized by all symbols, not just functions, because the symbol number is the index.
  store.entryOfSymbol.assign(ELF_GetSymCount(file), kTimelineNoFunction);
  const U32 count = ELF_GetFuncSymCount(file);
  store.functions.reserve(count);
  for (U32 i = 0; i < count; ++i) {
    const I32 symbol = ELF_GetFuncSym(file, static_cast<I32>(i));
    const ELF_SYMBOL* s = symbol >= 0 ? ELF_GetSymEntry(file, static_cast<U32>(symbol)) : nullptr;
    if (!s)
      continue;
    TIMELINE_FUNCTION f{};
    f.symbol = static_cast<U32>(symbol);
    f.start = static_cast<U32>(Core::AlignDown(RunTimeAddress(s->st_value)));
    // Added in 64 bits and capped: start 0xFFFFFF00 with size 0x200 ends at 0xFFFFFFFF instead of
    // wrapping to 0x100.
    f.end = static_cast<U32>(std::min<U64>(U64(f.start) + s->st_size, 0xFFFFFFFF));
    if (f.symbol < store.entryOfSymbol.size())
      store.entryOfSymbol[f.symbol] = static_cast<U32>(store.functions.size());
    store.functions.push_back(f);
  }
  return 0;
}

U32 TimelineStore_GetFunctionCount()
{
  return static_cast<U32>(store.functions.size());
}

const TIMELINE_FUNCTION* TimelineStore_GetFunction(U32 index)
{
  return index < store.functions.size() ? &store.functions[index] : nullptr;
}
