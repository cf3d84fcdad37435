#include "symbols/elf/ElfDwarf.h"

#include "symbols/elf/ElfObjectAccess.h"

namespace {

// Passes a library error to the handler and releases it.
void Fail(Dwarf_Debug dbg, Dwarf_Error error, ELF_FILE* file)
{
  if (!error)
    return;
  ELF_OnDwarfError(error, file);
  dwarf_dealloc_error(dbg, error);
}

// Appends the entry index of every compilation unit of .debug_info.
void WalkUnits(ELF_FILE* file)
{
  Dwarf_Debug dbg = file->dwarf;
  const I32 info = ELF_FindSectionByName(file, ".debug_info");
  // Every unit takes at least one byte: this bounds the walk over a broken section.
  const U32 maxUnits = info >= 0 ? ELF_GetSectionSize(file, static_cast<U32>(info)) : 0;
  for (U32 n = 0; n < maxUnits; ++n) {
    Dwarf_Unsigned headerLength = 0, abbrevOffset = 0, typeOffset = 0, next = 0;
    Dwarf_Half version = 0, addressSize = 0, lengthSize = 0, extensionSize = 0, unitType = 0;
    Dwarf_Sig8 signature;
    Dwarf_Error error = nullptr;
    int res = dwarf_next_cu_header_d(dbg, true, &headerLength, &version, &abbrevOffset, &addressSize,
                                     &lengthSize, &extensionSize, &signature, &typeOffset, &next,
                                     &unitType, &error);
    if (res != DW_DLV_OK) {
      Fail(dbg, error, file);
      return;
    }
    Dwarf_Die unit = nullptr;
    res = dwarf_siblingof_b(dbg, nullptr, true, &unit, &error);
    Dwarf_Off offset = 0;
    if (res == DW_DLV_OK && dwarf_dieoffset(unit, &offset, &error) == DW_DLV_OK)
      ELF_PtrArrayAppend(&file->units, offset & 0x7FFFFFFF);
    Fail(dbg, error, file);
    if (unit)
      dwarf_dealloc_die(unit);
  }
}

}  // namespace

void ELF_ReportDwarfError(U32 code, const char* function, const char* text)
{
  ELF_REPORT report{};
  report.code = code;
  report.text = text;
  report.function = function;
  ElfSendReport(report);
}

void ELF_OnDwarfError(Dwarf_Error error, Dwarf_Ptr)
{
  // This library's numbers differ from the table's: every error is the
  // generic one, except its argument error.
  const U32 code = dwarf_errno(error) == DW_DLE_IA ? ELF_DWARF_ERR_ARGUMENT : ELF_DWARF_ERR_GENERIC;
  ELF_ReportDwarfError(code, nullptr, dwarf_errmsg(error));
}

int ELF_InitDwarf(ELF_FILE* file)
{
  if (!ElfValid(file))
    return -1;
  Dwarf_Obj_Access_Interface* access = ELF_CreateObjAccess(file);
  if (!access) {
    ELF_ReportError(ELF_ERR_DEBUG_INFO);
    return -1;
  }
  Dwarf_Debug dbg = nullptr;
  Dwarf_Error error = nullptr;
  const int res = dwarf_object_init_b(access, ELF_OnDwarfError, file, DW_GROUPNUMBER_ANY, &dbg, &error);
  if (res == DW_DLV_NO_ENTRY) {  // no debug sections: the tables stay empty
    ELF_FreeObjAccess(access);
    return 0;
  }
  if (res != DW_DLV_OK) {
    Fail(dbg, error, file);
    ELF_FreeObjAccess(access);
    ELF_ReportError(ELF_ERR_DEBUG_INFO);
    return -1;
  }
  file->dwarf = dbg;
  file->dwarfAccess = access;
  ELF_PtrArrayResize(&file->units, 4);
  WalkUnits(file);
  return 0;
}

void ELF_EndDwarf(ELF_FILE* file)
{
  if (file->dwarf) {
    Dwarf_Error error = nullptr;
    if (dwarf_object_finish(file->dwarf, &error) != DW_DLV_OK && error)
      dwarf_dealloc_error(nullptr, error);
    file->dwarf = nullptr;
  }
  ELF_FreeObjAccess(file->dwarfAccess);
  file->dwarfAccess = nullptr;
  ELF_PtrArrayFree(&file->units);
}

Dwarf_Debug ELF_GetDwarf(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->dwarf : nullptr;
}

U32 ELF_GetUnitCount(ELF_FILE* file)
{
  ELF_FILE* f = ElfValidOpen(file);
  return f ? static_cast<U32>(f->units.count) : 0;
}
