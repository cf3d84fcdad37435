// Loading the debugging information of a file: the library started over the
// engine's object access, then units, source files, line records, main
// entry, macros, call frames and name index, each step timed.
#include "symbols/elf/ElfDwarf.h"

#include "symbols/elf/ElfObjectAccess.h"

#include "core/Util.h"

#include <dwarf.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>

namespace {

// Register columns of the call-frame tables: room for the VFP registers
// (DWARF numbers 256 to 287) below the library's pseudo registers.
const Dwarf_Half kFrameTableSize = 320;

int Ms(I64 nanoseconds)
{
  return static_cast<int>(nanoseconds / 1000000);
}

void Info(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  UTIL_vsnprintf(ELF_GetMessageBuffer(), ELF_MESSAGE_BUFFER_SIZE, format, args);
  va_end(args);
  ELF_ReportInfo();
}

U32 SectionSize(ELF_FILE* file, const char* name)
{
  const I32 i = ELF_FindSectionByName(file, name);
  return i >= 0 ? ELF_GetSectionSize(file, static_cast<U32>(i)) : 0;
}

template <typename Step>
I64 Timed(Step step)
{
  const auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void ReportInformation(ELF_FILE* file, const ElfLoadTimes& t)
{
  ELF_DEBUG* debug = file->debug;
  Info("parsed type unit tree in ms:   %ld", Ms(t.typeTree));
  Info("parsed debug info tree in ms:  %ld", Ms(t.infoTree));
  Info("parsed source file info in ms: %ld", Ms(t.srcFiles));
  Info("parsed source line info in ms: %ld", Ms(t.srcLines));
  Info("parsed macro info in ms: %ld", Ms(t.macros));
  Info("parsed call frame info in ms:  %ld", Ms(t.callFrames));
  Info("intialized symbol name index in ms:  %ld", Ms(t.nameIndex));
  Info("File Size: %u", file->fileSize);
  Info("DWARF Symbol Count: %u", debug->registeredCount);
  Info("ELF Symbol Count: %u", file->symCount);
  const U32 order = ELF_GetByteOrder(file);
  Info("Data Encoding: %s", order == 0 ? "Little Endian" : order == 1 ? "Big Endian" : "Unknown data encoding");
  Info("Source Language: %s", debug->language == 2 ? "C++" : "C");
  Info("total init time: %ld ms", Ms(t.typeTree + t.infoTree + t.srcFiles + t.srcLines + t.macros +
                                     t.callFrames + t.nameIndex));
  Info("DWARF Version: %d", static_cast<int>(debug->version));
}

void FreeList(ELF_PTR_ARRAY* list)
{
  ELF_PtrArrayFree(list);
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

void ELF_OnDwarfError(Dwarf_Error error, Dwarf_Ptr arg)
{
  // This library's numbers differ from the table's: every error is the
  // generic one, except its argument error.
  const U32 code = dwarf_errno(error) == DW_DLE_IA ? ELF_DWARF_ERR_ARGUMENT : ELF_DWARF_ERR_GENERIC;
  ELF_ReportDwarfError(code, nullptr, dwarf_errmsg(error));
  // Nobody else sees the error: it is freed here, as the library keeps no
  // record of its objects (see ElfUntrackedLibraryObjects).
  const ELF_FILE* file = static_cast<const ELF_FILE*>(arg);
  if (file && file->dwarf)
    dwarf_dealloc_error(file->dwarf, error);
}

void ElfUntrackedLibraryObjects()
{
  // The library can record every object it hands out, to free at the end
  // what its user did not; that record costs a sixth of the load's time on
  // large programs. Every object is freed where it is used, so it is off
  // from the first handle on (it must not change while a handle is open).
  static const int previous = dwarf_set_de_alloc_flag(0);
  (void)previous;
}

void ElfDwarfFail(Dwarf_Debug dbg, Dwarf_Error error, const char* function)
{
  if (!error)
    return;
  const U32 code = dwarf_errno(error) == DW_DLE_IA ? ELF_DWARF_ERR_ARGUMENT : ELF_DWARF_ERR_GENERIC;
  ELF_ReportDwarfError(code, function, dwarf_errmsg(error));
  dwarf_dealloc_error(dbg, error);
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
  ElfUntrackedLibraryObjects();
  const int res = dwarf_object_init_b(access, ELF_OnDwarfError, file, DW_GROUPNUMBER_ANY, &dbg, &error);
  if (res == DW_DLV_ERROR) {
    ElfDwarfFail(dbg, error, "dwarf_object_init_b");
    ELF_FreeObjAccess(access);
    ELF_ReportError(ELF_ERR_DEBUG_INFO);
    return -1;
  }
  if (res == DW_DLV_OK) {
    file->dwarf = dbg;
    file->dwarfAccess = access;
    dwarf_set_frame_rule_table_size(dbg, kFrameTableSize);
    dwarf_set_frame_rule_initial_value(dbg, DW_FRAME_SAME_VAL);
    dwarf_set_frame_same_value(dbg, DW_FRAME_SAME_VAL);
    dwarf_set_frame_undefined_value(dbg, DW_FRAME_UNDEFINED_VAL);
    dwarf_set_frame_cfa_value(dbg, DW_FRAME_CFA_COL3);
  } else {
    // No debug sections: the tables stay empty.
    ELF_FreeObjAccess(access);
  }

  ELF_DEBUG* debug = new ELF_DEBUG{};
  file->debug = debug;
  debug->language = 1;
  debug->spFactor = 1;
  if (file->dwarf) {
    debug->infoSize = SectionSize(file, ".debug_info");
    debug->typesSize = SectionSize(file, ".debug_types");
  }
  debug->entryMap.SetSectionSizes(debug->infoSize, debug->typesSize);
  debug->srcFileIndex = ELF_HashCreate(10000, 1, 254);

  ElfLoadTimes times{};
  if (file->dwarf) {
    ElfLoadUnits(file, &times);
    ElfFindMainEntry(file);
    times.macros = Timed([&] {
      if (ELF_LoadMacros(file) < 0)
        ELF_LogError(ELF_ERR_MACROS);
    });
    times.callFrames = Timed([&] {
      if (ELF_InitCallFrames(file) < 0)
        ELF_LogError(ELF_ERR_CALL_FRAMES);
    });
  }
  int indexed = 0;
  times.nameIndex = Timed([&] {
    indexed = ELF_InitNameIndex(file);
    if (indexed < 0) {
      ELF_LogError(ELF_ERR_NAME_INDEX);
      indexed = 0;
    }
  });
  ReportInformation(file, times);
  return indexed;
}

void ELF_EndDwarf(ELF_FILE* file)
{
  if (ELF_DEBUG* debug = file->debug) {
    ElfReleaseWalkDies(debug);
    ElfFreeCallFrames(file);
    for (ELF_ENTRY_EXTRA& extra : debug->extras) {
      std::free(extra.typeName);
      FreeList(&extra.locals);
      FreeList(&extra.members);
      FreeList(&extra.bases);
    }
    for (ELF_PTR_ARRAY* list : debug->srcFileLists) {
      FreeList(list);
      delete list;
    }
    ELF_HashDestroy(debug->srcFileIndex);
    ELF_HashDestroy(debug->nameIndex);
    for (ELF_PTR_ARRAY* list : {&debug->globals, &debug->namespaces, &debug->nsExtensions, &debug->types,
                                &debug->units, &debug->functions, &debug->inlines})
      FreeList(list);
    delete debug;
    file->debug = nullptr;
  }
  if (file->dwarf) {
    Dwarf_Error error = nullptr;
    if (dwarf_object_finish(file->dwarf, &error) != DW_DLV_OK && error)
      dwarf_dealloc_error(nullptr, error);
    file->dwarf = nullptr;
  }
  ELF_FreeObjAccess(file->dwarfAccess);
  file->dwarfAccess = nullptr;
}

Dwarf_Debug ELF_GetDwarf(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->dwarf : nullptr;
}

const char* ELF_GetDwarfLibVersion()
{
  return dwarf_package_version();
}
