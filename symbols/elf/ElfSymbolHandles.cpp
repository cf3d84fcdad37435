// Symbol handles: 64-bit values naming a symbol-table entry or a
// debugging-information entry of a file in a slot.
#include "symbols/elf/ElfFile.h"

namespace {

struct Decoded {
  ELF_FILE* file;
  U32 kind;
  U32 index;
};

// The open file, kind and index a handle names; a null file when it names none.
Decoded Decode(ELF_SYM_HANDLE handle)
{
  Decoded d{nullptr, 0, 0};
  if ((handle & 0xFFFFFF0000000000ull) != ELF_SYM_HANDLE_MARKER)
    return d;
  const U32 kind = static_cast<U32>(handle >> 32) & 7;
  const int slot = static_cast<int>(handle >> 35) & 7;
  ELF_FILE* file = ElfValidOpen(ELF_GetFileInSlot(slot));
  const U32 index = static_cast<U32>(handle);
  // Debugging-information entries are known only once the debug-information
  // layer registers them.
  if (!file || kind != ELF_SYM_KIND_SYMBOL || index >= file->symCount)
    return d;
  return Decoded{file, kind, index};
}

}  // namespace

ELF_SYM_HANDLE ELF_MakeSymHandle(ELF_FILE* file, I32 index)
{
  const int slot = ELF_GetSlot(file);
  if (slot < 0 || index < 0 || static_cast<U32>(index) >= file->symCount)
    return 0;
  return ELF_SYM_HANDLE_MARKER | (static_cast<U64>(ELF_SYM_KIND_SYMBOL) << 32) |
         (static_cast<U64>(slot) << 35) | static_cast<U32>(index);
}

ELF_SYM_HANDLE ELF_GetSymHandle(ELF_FILE* file, I32 index)
{
  return ElfValidOpen(file) ? ELF_MakeSymHandle(file, index) : 0;
}

U32 ELF_GetSymTag(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  return d.file ? d.file->symbols[d.index].st_info & 15 : 65535;
}

U32 ELF_GetSymBinding(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  return d.file ? d.file->symbols[d.index].st_info >> 4 : 16;
}

U32 ELF_GetSymValue(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  return d.file ? d.file->symbols[d.index].st_value : 0;
}

const char* ELF_GetSymName(ELF_SYM_HANDLE handle)
{
  const Decoded d = Decode(handle);
  return d.file ? ElfSymbolName(d.file, d.index) : nullptr;
}
