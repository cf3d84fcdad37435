// Attribute values of entries: numbers, constant-value blocks, byte sizes and
// the base address of a unit.
#include "symbols/elf/ElfDwarf.h"

#include <dwarf.h>

#include <cstring>
#include <vector>

namespace {

const U32 kMaxConstValueSize = 10000000;

}  // namespace

// A result of 0 can be a real value or a missing one; only found tells them apart. It is cleared
// first, so each early return leaves it 0.
U64 ELF_GetAttrValue(ELF_ENTRY* entry, U16 attribute, U32* found)
{
  if (found)
    *found = 0;
  ElfAttr a;
  if (!ElfFindAttr(entry, attribute, &a, 0))
    return 0;
  U64 value = 0;
  if (!ElfAttrNumber(ElfEntryFile(entry), a, &value))
    return 0;
  if (found)
    *found = 1;
  return value;
}

U32 ELF_GetConstValueBlock(ELF_ENTRY* entry, const U8** data)
{
  // The bytes are copied here because the library's block is freed before returning. The caller's
  // pointer therefore holds only until the same thread reads its next block.
  static thread_local std::vector<U8> buffer;
  if (data)
    *data = nullptr;
  ElfAttr a;
  if (!data || !ElfFindAttr(entry, DW_AT_const_value, &a, 0))
    return 0;
  if (a.form != DW_FORM_block1 && a.form != DW_FORM_block2 && a.form != DW_FORM_block4 &&
      a.form != DW_FORM_block)
    return 0;
  Dwarf_Block* block = nullptr;
  Dwarf_Error error = nullptr;
  ELF_FILE* file = ElfEntryFile(entry);
  if (dwarf_formblock(a.attr, &block, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_formblock");
    return 0;
  }
  U32 size = 0;
  if (block->bl_len > kMaxConstValueSize) {
    ELF_LogError(ELF_ERR_CONST_VALUE_SIZE);
  } else {
    size = static_cast<U32>(block->bl_len);
    buffer.assign(static_cast<const U8*>(block->bl_data), static_cast<const U8*>(block->bl_data) + size);
    *data = buffer.data();
  }
  dwarf_dealloc(file->dwarf, block, DW_DLA_BLOCK);
  return size;
}

U64 ELF_GetOwnByteSize(ELF_ENTRY* entry)
{
  U64 value = 0;
  if (ElfOwnUnsigned(entry, DW_AT_byte_size, &value))
    return value;
  // Used only without a byte size. The division rounds down, so 12 bits give 1.
  if (ElfOwnUnsigned(entry, DW_AT_bit_size, &value))
    return value / 8;
  return 0;
}

U32 ELF_GetCuBaseAddr(ELF_ENTRY* entry, U32* found)
{
  if (found)
    *found = 0;
  if (!entry)
    return 0;
  if (entry->tag == DW_TAG_compile_unit)
    return static_cast<U32>(ELF_GetAttrValue(entry, DW_AT_low_pc, found));
  if (entry->tag == DW_TAG_member)
    return 0;
  // Other entries take the address of their unit's entry. The test against entry itself ends the
  // recursion when a unit's entry has a tag other than DW_TAG_compile_unit.
  ELF_ENTRY* unit = ELF_GetUnitDie(entry);
  return unit && unit != entry ? ELF_GetCuBaseAddr(unit, found) : 0;
}
