// The name index: types, global variables and functions by the djb2 hash of
// their names. A hash holds one entry, so of equal names the last inserted
// wins: a function over a global variable, a variable over a type.
#include "symbols/elf/ElfDwarf.h"

#include <dwarf.h>

namespace {

bool IsIndexableTag(U32 tag)
{
  switch (tag) {
  case DW_TAG_base_type:
  case DW_TAG_array_type:
  case DW_TAG_class_type:
  case DW_TAG_structure_type:
  case DW_TAG_enumeration_type:
  case DW_TAG_union_type:
  case DW_TAG_string_type:
  case DW_TAG_ptr_to_member_type:
  case DW_TAG_set_type:
  case DW_TAG_const_type:
  case DW_TAG_volatile_type:
  case DW_TAG_pointer_type:
  case DW_TAG_reference_type:
  case DW_TAG_restrict_type:
  case DW_TAG_rvalue_reference_type:
  case DW_TAG_member:
  case DW_TAG_formal_parameter:
  case DW_TAG_variable:
  case DW_TAG_constant:
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
  case DW_TAG_subroutine_type:
    return true;
  default:
    return false;
  }
}

// The lists hold no declarations (the collectors left them out), so only
// the tag and the name decide.
bool IsIndexable(ELF_ENTRY* e)
{
  return e && IsIndexableTag(e->tag) && ElfEntryName(e);
}

void IndexList(ELF_FILE* file, const ELF_PTR_ARRAY& list, int* count)
{
  for (I32 i = 0; i < list.count; ++i) {
    const U32 index = static_cast<U32>(list.items[i]);
    ELF_ENTRY* e = ElfFindEntry(file, index);
    if (!IsIndexable(e))
      continue;
    ELF_HashInsert(file->debug->nameIndex, index, ELF_HashName(ElfEntryName(e)));
    ++*count;
  }
}

}  // namespace

int ELF_InitNameIndex(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug)
    return -1;
  const I64 total = static_cast<I64>(debug->functions.count) + debug->types.count + debug->globals.count;
  debug->nameIndex = ELF_HashCreate(total > 0 ? static_cast<I32>(total) : 1021, 1, 253);
  if (!debug->nameIndex)
    return -1;
  int count = 0;
  IndexList(file, debug->types, &count);
  IndexList(file, debug->globals, &count);
  IndexList(file, debug->functions, &count);
  return count;
}
