// Locations of symbols and entries: the attribute that describes the data,
// the entry of a location list that covers a PC, and the fallbacks of data
// members.
#include "symbols/elf/ElfLocDwarf.h"
#include "symbols/elf/ElfObjectAccess.h"

#include <dwarf.h>

namespace {

bool IsConstantForm(Dwarf_Half form)
{
  return ElfIsDataForm(form) || form == DW_FORM_sdata || form == DW_FORM_implicit_const;
}

ELF_SYM_LOC ParentLoc(I32 offset)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_PARENT_LOC;
  loc.pieces[0].offset = offset;
  return loc;
}

// False, after reporting the library's error, when the block of an
// expression attribute cannot be read: the library's list reader would free
// its list head twice on the way out.
bool ExprlocIsReadable(ELF_FILE* file, const ElfAttr& a)
{
  if (a.form != DW_FORM_exprloc)
    return true;
  Dwarf_Unsigned length = 0;
  Dwarf_Ptr bytes = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_formexprloc(a.attr, &length, &bytes, &error) == DW_DLV_OK)
    return true;
  ElfDwarfFail(file->dwarf, error, "dwarf_get_loclist_c");
  return false;
}

// The location list (or single expression) of an attribute, translated for the PC.
int ListLoc(ELF_FILE* file, const ElfAttr& a, U32 pc, U16 attribute, ELF_SYM_LOC* out)
{
  if (!ElfListAttrIsSound(file, a, true)) {
    ELF_ReportDwarfError(ELF_DWARF_ERR_GENERIC, "dwarf_get_loclist_c", "location list runs past its table");
    return -1;
  }
  if (!ExprlocIsReadable(file, a))
    return -1;
  Dwarf_Loc_Head_c head = nullptr;
  Dwarf_Unsigned count = 0;
  Dwarf_Error error = nullptr;
  int res = DW_DLV_ERROR;
  {
    ElfLocReadScope scope;
    res = dwarf_get_loclist_c(a.attr, &head, &count, &error);
  }
  if (res != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_loclist_c");
    return -1;
  }
  std::vector<ElfLocDesc> list;
  ElfReadLocList(file, head, count, &list);
  res = ELF_SelectLocDesc(file, list, pc, attribute, out);
  dwarf_loc_head_c_dealloc(head);
  return res;
}

// The first operation of the description the library would give first,
// when it can be told from the bytes alone; -1 otherwise.
I32 FirstLocOp(ELF_FILE* file, const ElfAttr& a)
{
  if (a.form == DW_FORM_exprloc) {
    Dwarf_Unsigned length = 0;
    Dwarf_Ptr bytes = nullptr;
    Dwarf_Error error = nullptr;
    if (dwarf_formexprloc(a.attr, &length, &bytes, &error) != DW_DLV_OK) {
      if (error)
        dwarf_dealloc_error(file->dwarf, error);
      return -1;
    }
    return length > 0 && bytes ? *static_cast<const U8*>(bytes) : -1;
  }
  // Lists of .debug_loclists only: DWARF 4 lists and indexed lists take the
  // library's way.
  const bool version5 = a.holder && a.holder->unit && a.holder->unit->version >= 5;
  U64 offset = 0;
  if (a.form != DW_FORM_sec_offset || !version5 || !ElfAttrNumber(file, a, &offset))
    return -1;
  return ElfFirstListLocOp(file, offset);
}

}  // namespace

bool ElfNeverFixedAddress(I32 op)
{
  return (op >= DW_OP_const1u && op <= DW_OP_consts) || (op >= DW_OP_lit0 && op <= DW_OP_bregx) ||
         op == DW_OP_implicit_value || op == DW_OP_entry_value || op == DW_OP_GNU_entry_value;
}

ELF_SYM_LOC ELF_GetAttrLoc(ELF_ENTRY* entry, U32 pc, U16 attribute)
{
  ELF_SYM_LOC loc{};
  ELF_FILE* file = ElfEntryFile(entry);
  if (!file || !file->dwarf)
    return loc;
  const bool member = attribute == DW_AT_data_member_location;
  ElfAttr a;
  if (!ElfFindAttr(entry, attribute, &a, 0)) {
    if (member) {
      ELF_ENTRY* parent = ELF_GetParent(entry);
      if (parent && parent->tag == DW_TAG_union_type)
        return ParentLoc(0);
      // A bit field of DWARF 4 and later: its bit position says where it is.
      ElfAttr bitOffset;
      if (ElfOwnAttr(entry, DW_AT_data_bit_offset, &bitOffset))
        return ParentLoc(0);
    }
    return loc;
  }
  // A data member's constant offset is no location description.
  if (!(member && IsConstantForm(a.form)) && ListLoc(file, a, pc, attribute, &loc) == 0)
    return loc;
  loc = ELF_SYM_LOC{};
  if (member) {
    U64 n = 0;
    if (IsConstantForm(a.form) && ElfAttrNumber(file, a, &n))
      return ParentLoc(static_cast<I32>(n));
    ElfAttr bitOffset;
    if (ElfOwnAttr(entry, DW_AT_data_bit_offset, &bitOffset))
      return ParentLoc(0);
  }
  return loc;
}

ELF_SYM_LOC ELF_GetDieLoc(ELF_ENTRY* entry, U32 pc)
{
  if (!entry)
    return ELF_SYM_LOC{};
  switch (entry->tag) {
  case DW_TAG_member: {
    ELF_SYM_LOC loc = ELF_GetAttrLoc(entry, pc, DW_AT_data_member_location);
    // A static data member lies where its definition says.
    return loc.count ? loc : ELF_GetAttrLoc(entry, pc, DW_AT_location);
  }
  case DW_TAG_inheritance:
    return ELF_GetAttrLoc(entry, pc, DW_AT_data_member_location);
  case DW_TAG_subprogram:
  case DW_TAG_inlined_subroutine:
    return ELF_GetAttrLoc(entry, pc, DW_AT_frame_base);
  default:
    return ELF_GetAttrLoc(entry, pc, DW_AT_location);
  }
}

ELF_SYM_LOC ELF_GetSymLoc(ELF_SYM_HANDLE handle, U32 pc)
{
  ELF_SYM_LOC loc{};
  if ((handle & 0xFFFFFF0000000000ull) != ELF_SYM_HANDLE_MARKER)
    return loc;
  ELF_FILE* file = ElfValidOpen(ELF_GetFileInSlot(static_cast<int>(handle >> 35) & 7));
  if (!file)
    return loc;
  const U32 kind = static_cast<U32>(handle >> 32) & 7;
  const U32 index = static_cast<U32>(handle);
  if (kind == ELF_SYM_KIND_DIE) {
    if (ELF_ENTRY* e = ELF_GetEntry(file, index))
      return ELF_GetDieLoc(e, pc);
    return loc;
  }
  if (kind == ELF_SYM_KIND_SYMBOL && index < file->symCount) {
    const ELF_SYMBOL& s = file->symbols[index];
    const U32 type = s.st_info & 15;
    if (type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC)
      return loc;
    loc.count = 1;
    loc.pieces[0].kind = ELF_LOC_MEM;
    loc.pieces[0].address = s.st_value;
  }
  return loc;
}

void ELF_GetSymLocChecked(ELF_SYM_LOC* out, ELF_SYM_HANDLE handle, U32 pc)
{
  if (!out)
    return;
  *out = (handle & 0xFFFFFF0000000000ull) == ELF_SYM_HANDLE_MARKER ? ELF_GetSymLoc(handle, pc) : ELF_SYM_LOC{};
}

bool ELF_HasStaticAddr(ELF_ENTRY* entry)
{
  // Only whether the data has a fixed address matters here: a location
  // that cannot be translated is no such address, and says so elsewhere.
  ElfQuietReports quiet;
  ELF_FILE* file = ElfEntryFile(entry);
  ElfAttr a;
  if (!file || !file->dwarf || !ElfFindAttr(entry, DW_AT_location, &a, 0))
    return false;
  // For any PC the first description is taken, and its first operation
  // makes the first piece: one that is never a fixed address decides. A
  // program's locals have such lists, which the library would otherwise
  // read whole, one allocation per entry and operation.
  if (ElfNeverFixedAddress(FirstLocOp(file, a)))
    return false;
  ELF_SYM_LOC loc{};
  if (ListLoc(file, a, 0, DW_AT_location, &loc) != 0)
    return false;
  if (loc.count < 1 || !ELF_IsMemoryLoc(&loc))
    return false;
  for (U32 i = 0; i < loc.count && i < 2; ++i) {
    const U32 kind = loc.pieces[i].kind;
    if (kind != ELF_LOC_CONST && kind != ELF_LOC_MEM && kind != ELF_LOC_MEM_OFFSET)
      return false;
  }
  return true;
}
