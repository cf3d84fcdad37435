// Symbol handles: 64-bit values naming a symbol-table entry or a
// debugging-information entry of a file in a slot.
#include "symbols/elf/ElfDwarfTables.h"

namespace {

// Packs a file slot, a kind and a 32-bit index into one 64-bit handle and takes such handles apart
// again. Queries and navigations go through Decode, which checks the marker, the slot's file and
// the index before an entry or symbol is read. A handle holds a slot number and no pointer, so
// each call resolves it anew against the file then in that slot.
struct Decoded {
  ELF_FILE* file;
  U32 kind;
  U32 index;
  ELF_ENTRY* entry;  // kind 1
};

// The open file, kind and index a handle names; a null file when it names
// no symbol-table entry and no registered debugging-information entry.
Decoded Decode(ELF_SYM_HANDLE handle)
{
  Decoded d{nullptr, 0, 0, nullptr};
  if ((handle & 0xFFFFFF0000000000ull) != ELF_SYM_HANDLE_MARKER)
    return d;
  const U32 kind = static_cast<U32>(handle >> 32) & 7;
  const int slot = static_cast<int>(handle >> 35) & 7;
  ELF_FILE* file = ElfValidOpen(ELF_GetFileInSlot(slot));
  const U32 index = static_cast<U32>(handle);
  if (!file)
    return d;
  if (kind == ELF_SYM_KIND_SYMBOL && index < file->symCount)
    return Decoded{file, kind, index, nullptr};
  if (kind == ELF_SYM_KIND_DIE) {
    // The index is proven by looking the entry up; without an entry the null result stands, so a
    // kind-1 result has a non-null entry.
    ELF_ENTRY* e = ELF_GetEntry(file, index);
    if (e)
      return Decoded{file, kind, index, e};
  }
  return d;
}

}  // namespace

ELF_SYM_HANDLE ELF_MakeSymHandle(ELF_FILE* file, I32 index)
{
  const int slot = ELF_GetSlot(file);
  // The slot test comes first, so symCount is read only for a file that sits in a slot.
  if (slot < 0 || index < 0 || static_cast<U32>(index) >= file->symCount)
    return 0;
  // Slot 3 and index 5 give 0xE0FE0F1A00000005: in 0x1A the low three bits are kind 2 and the bits
  // above them slot 3.
  return ELF_SYM_HANDLE_MARKER | (static_cast<U64>(ELF_SYM_KIND_SYMBOL) << 32) |
         (static_cast<U64>(slot) << 35) | static_cast<U32>(index);
}

ELF_SYM_HANDLE ELF_GetSymHandle(ELF_FILE* file, I32 index)
{
  return ElfValidOpen(file) ? ELF_MakeSymHandle(file, index) : 0;
}

ELF_SYM_HANDLE ELF_MakeDieHandle(ELF_FILE* file, const ELF_ENTRY* entry)
{
  const int slot = ELF_GetSlot(file);
  if (slot < 0 || !entry)
    return 0;
  return ELF_SYM_HANDLE_MARKER | (static_cast<U64>(ELF_SYM_KIND_DIE) << 32) |
         (static_cast<U64>(slot) << 35) | ElfEntryIndexOf(entry);
}

ELF_SYM_HANDLE ELF_GetMainFuncHandle(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !debug->mainEntry)
    return 0;
  return ELF_MakeDieHandle(file, ElfFindEntry(file, debug->mainEntry));
}

ELF_ENTRY* ELF_GetSymDie(ELF_SYM_HANDLE handle)
{
  return Decode(handle).entry;
}

ELF_SYM_HANDLE ELF_NavigateDie(ELF_NAVIGATION function, ELF_SYM_HANDLE handle, U32 argument)
{
  const Decoded d = Decode(handle);
  if (!d.entry || !function)
    return 0;
  // The result is encoded for the same file; a navigation that returns null becomes handle 0.
  return ELF_MakeDieHandle(d.file, function(d.entry, argument));
}

ELF_SYM_HANDLE ELF_NavigateDieNoArg(ELF_NAVIGATION_NO_ARG function, ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  if (!d.entry || !function)
    return 0;
  return ELF_MakeDieHandle(d.file, function(d.entry));
}

U32 ELF_GetSymTag(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  if (d.entry)
    return d.entry->tag;
  // With no entry, a non-null file can only mean a symbol, so the index is already known to be
  // below symCount.
  return d.file ? d.file->symbols[d.index].st_info & 15 : 65535;
}

U32 ELF_GetSymBinding(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  // A binding fills four bits, 0 to 15, so 16 cannot be mistaken for one.
  return d.file && d.kind == ELF_SYM_KIND_SYMBOL ? d.file->symbols[d.index].st_info >> 4 : 16;
}

U32 ELF_GetSymValue(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  return d.file && d.kind == ELF_SYM_KIND_SYMBOL ? d.file->symbols[d.index].st_value : 0;
}
