// Types of entries: the type entry, sign, byte sizes, array shapes and
// bit-field positions.
#include "symbols/elf/ElfTypes.h"

#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfRanges.h"

#include <dwarf.h>

namespace {

// Type chains of a sound file are short; this bounds a chain that loops.
const int kMaxTypeChain = 256;
// Upper limit for a size taken from address ranges; ELF_GetDieSize rejects anything larger unless
// the entry is a compile unit.
const U32 kMaxRangeSize = 10000000;

ELF_ENTRY* TypeOf(ELF_ENTRY* entry)
{
  return ELF_GetRefDie(entry, DW_AT_type);
}

// Reads an attribute of this entry alone; found lets a caller tell an absent attribute from one
// that holds 0.
U64 OwnUnsigned(ELF_ENTRY* entry, U16 code, bool* found)
{
  U64 value = 0;
  *found = ElfOwnUnsigned(entry, code, &value);
  return value;
}

}  // namespace

ELF_ENTRY* ELF_GetTypeDie(ELF_ENTRY* entry, U32 entryMayBeType)
{
  if (!entry)
    return nullptr;
  ELF_ENTRY* candidate = nullptr;
  if (entryMayBeType && ELF_IsTypeTag(entry)) {
    candidate = entry;
  } else {
    ELF_ENTRY* e = TypeOf(entry);
    // The walk starts at the entry's own type link, so with entryMayBeType zero even an entry that
    // is itself a type yields the type it refers to.
    for (int steps = 0; e && steps < kMaxTypeChain; ++steps, e = TypeOf(e)) {
      if (ELF_IsTypeTag(e)) {
        candidate = e;
        break;
      }
    }
  }
  if (!candidate)
    return nullptr;
  // Without a separate definition the declaration itself is returned, so null means only that no
  // type tag was reached.
  ELF_ENTRY* definition = ELF_FindDefinition(candidate);
  return definition ? definition : candidate;
}

// The first base type in the chain decides, so typedefs and qualifiers are looked through and an
// array answers for its element type. A chain that ends without a base type counts as unsigned.
bool ELF_IsSignedType(ELF_ENTRY* entry)
{
  ELF_ENTRY* e = entry;
  for (int steps = 0; e && steps < kMaxTypeChain; ++steps, e = TypeOf(e)) {
    // Stop before the link to the pointee is followed, or a pointer to int would count as signed.
    if (e->tag == DW_TAG_pointer_type)
      return false;
    if (e->tag == DW_TAG_base_type) {
      U32 found = 0;
      const U64 encoding = ELF_GetAttrValue(e, DW_AT_encoding, &found);
      return found && (encoding == DW_ATE_signed || encoding == DW_ATE_signed_char ||
                       encoding == DW_ATE_signed_fixed);
    }
  }
  return false;
}

// An explicit count wins over the bounds. The upper bound is inclusive: 0 to 9 gives 10. An upper
// bound of 0xFFFFFFFF with lower bound 0 gives 0x100000000, which the cast to U32 turns into 0.
U32 ELF_GetSubrangeCount(ELF_ENTRY* entry)
{
  bool found = false;
  const U64 count = OwnUnsigned(entry, DW_AT_count, &found);
  if (found)
    return static_cast<U32>(count);
  const U64 lower = OwnUnsigned(entry, DW_AT_lower_bound, &found);
  // This overwrites found, so only the presence of the upper bound matters below; an absent lower
  // bound counts as 0.
  const U64 upper = OwnUnsigned(entry, DW_AT_upper_bound, &found);
  return static_cast<U32>(found ? upper - lower + 1 : 1 - lower);
}

// Multiplies the counts of the subrange children. For int a[2][3] with a 4-byte int, elementCount
// is 6, elementSize 4 and totalSize 24.
ELF_ARRAY_INFO ELF_GetArrayInfo(ELF_ENTRY* entry)
{
  ELF_ARRAY_INFO info{};
  if (!entry || entry->tag != DW_TAG_array_type)
    return info;
  U32 count = 1;
  bool any = false;
  // The walk ends at the unit's end at the latest.
  for (ELF_ENTRY* child = ELF_GetFirstChild(entry); child; child = ELF_GetNextSibling(child)) {
    if (child->tag != DW_TAG_subrange_type)
      continue;
    const U32 n = ELF_GetSubrangeCount(child);
    count = any ? count * n : n;
    any = true;
    // Dimensions past the record's room fold into the last one, so that the
    // counts still multiply to the element count.
    if (info.dimensionCount < ELF_MAX_ARRAY_DIMENSIONS)
      info.dimensions[info.dimensionCount++] = n;
    else
      info.dimensions[ELF_MAX_ARRAY_DIMENSIONS - 1] *= n;
  }
  // An array without a subrange child has no known shape and reports 0 elements, not the 1 that
  // count starts with.
  info.elementCount = any ? count : 0;
  info.elementSize = ELF_GetDieSize(TypeOf(entry));
  info.totalSize = info.elementSize * info.elementCount;
  return info;
}

// A pointer takes its unit's address size and an array is computed from its shape. For other tags
// a missing byte size gives 0, which tells ELF_GetDieSize to go on to the next entry of the chain.
U32 ELF_GetTypeByteSize(ELF_ENTRY* entry)
{
  if (!entry)
    return 0;
  if (entry->tag == DW_TAG_pointer_type) {
    if (!entry->unit || entry->unit->addressSize == 0) {
      ELF_ReportDwarfError(ELF_DWARF_ERR_ARGUMENT, "dwarf_get_address_size", nullptr);
      return 4;
    }
    return entry->unit->addressSize;
  }
  if (entry->tag == DW_TAG_array_type)
    return ELF_GetArrayInfo(entry).totalSize;
  bool found = false;
  return static_cast<U32>(OwnUnsigned(entry, DW_AT_byte_size, &found));
}

// The first non-zero size along the type chain wins, so a typedef or const entry without a size of
// its own gets that of its target. The address ranges are asked only when the whole chain gives 0.
U32 ELF_GetDieSize(ELF_ENTRY* entry)
{
  if (!entry)
    return 0;
  ELF_ENTRY* e = entry;
  for (int steps = 0; e && steps < kMaxTypeChain; ++steps, e = TypeOf(e))
    if (const U32 size = ELF_GetTypeByteSize(e))
      return size;
  U32 low = 0, high = 0;
  ELF_GetDieRangeBounds(entry, &low, &high);
  const U32 size = high > low ? high - low : 0;
  if (size > kMaxRangeSize && entry->tag != DW_TAG_compile_unit) {
    U32 rejected = size;
    ELF_RejectSymbolSize(&rejected, low);
    return 0;
  }
  return size;
}

U32 ELF_GetSymSize(ELF_SYM_HANDLE handle)
{
  if (ELF_ENTRY* e = ELF_GetSymDie(handle))
    return ELF_GetDieSize(e);
  // The handle holds the symbol index in bits 0 to 31, the kind in bits 32 to 34, the file slot in
  // bits 35 to 37 and the marker from bit 40 up. The file is used only after marker, kind and
  // index have been checked.
  ELF_FILE* file = ElfValidOpen(ELF_GetFileInSlot(static_cast<int>(handle >> 35) & 7));
  const U32 index = static_cast<U32>(handle);
  if ((handle & 0xFFFFFF0000000000ull) != ELF_SYM_HANDLE_MARKER || !file ||
      (handle >> 32 & 7) != ELF_SYM_KIND_SYMBOL || index >= file->symCount)
    return 0;
  return file->symbols[index].st_size;
}

U32 ELF_GetBitOffset(ELF_ENTRY* entry)
{
  U32 found = 0;
  const U64 dataBitOffset = ELF_GetAttrValue(entry, DW_AT_data_bit_offset, &found);
  if (found)
    return static_cast<U32>(dataBitOffset);
  // This older attribute counts from the most significant bit of the storage unit, so it must be
  // turned round: 4 bytes of storage, bit size 3 and bit offset 29 give 32 - 3 - 29 = 0.
  const U64 bitOffset = ELF_GetAttrValue(entry, DW_AT_bit_offset, &found);
  if (!found)
    return 0;
  U32 storage = static_cast<U32>(ELF_GetOwnByteSize(entry));
  if (storage == 0)
    storage = ELF_GetTypeByteSize(ELF_GetParent(entry));
  const U64 bits = static_cast<U64>(storage) * 8;
  U32 sizeFound = 0;
  const U64 bitSize = ELF_GetAttrValue(entry, DW_AT_bit_size, &sizeFound);
  if (bitSize == 0)
    return static_cast<U32>(bitOffset);
  // When the storage size is unknown or too small for the field, a 32-bit unit is assumed; the
  // test also keeps the unsigned subtraction from wrapping.
  if (bits >= bitSize + bitOffset)
    return static_cast<U32>(bits - bitSize - bitOffset);
  return static_cast<U32>(32 - bitSize - bitOffset);
}

const char* ELF_GetTagKeyword(const ELF_ENTRY* entry)
{
  if (!entry)
    return nullptr;
  switch (entry->tag) {
  case DW_TAG_class_type:
    return "class";
  case DW_TAG_enumeration_type:
    return "enum";
  case DW_TAG_pointer_type:
    return "*";
  case DW_TAG_reference_type:
    return "&";
  case DW_TAG_structure_type:
    return "struct";
  case DW_TAG_union_type:
    return "union";
  case DW_TAG_const_type:
    return "const";
  case DW_TAG_volatile_type:
    return "volatile";
  case DW_TAG_restrict_type:
    return "restrict";
  default:
    return nullptr;
  }
}
