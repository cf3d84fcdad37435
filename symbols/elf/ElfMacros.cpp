// Macro definitions of a -g3 program: the .debug_macro units of the
// compilation units with the units they import, or the .debug_macinfo sets.
// Only definitions are kept, each with the source file current at it.
#include "symbols/elf/ElfDwarf.h"

#include <dwarf.h>

#include <set>
#include <vector>

namespace {

const U32 kMaxMacroSets = 1000000;
// Bounds the recursion between Read and ReadAt.
const int kMaxImportDepth = 64;

enum MacroClass : U32 { kDefine = 0, kUndefine = 1, kStartFile = 2, kEndFile = 3, kImport = 4, kOther = 5 };

// One table serves both formats, because codes 1 to 4 mean the same in .debug_macinfo and
// .debug_macro. Code 10, an import from a supplementary file, falls to kOther and is skipped.
U32 MacroClassOf(U32 type)
{
  switch (type) {
  case 1:
  case 5:
  case 8:
  case 11:
    return kDefine;
  case 2:
  case 6:
  case 9:
  case 12:
    return kUndefine;
  case 3:
    return kStartFile;
  case 4:
    return kEndFile;
  case 7:
    return kImport;
  default:
    return kOther;
  }
}

// Walks one unit's macro operations, recursing into imports. The failed flag is never reset, so a
// failure deep in an import reaches ELF_LoadMacros, while definitions gathered before it stay in
// the list. The imported set belongs to the caller and outlives the reader.
struct MacroReader {
  ELF_FILE* file;
  ELF_DEBUG* debug;
  Dwarf_Die unitDie;
  std::set<Dwarf_Unsigned>* imported;
  bool failed = false;

  // Reads one macro unit's operations; the file stack carries the source
  // file current at each definition, also into imported units.
  void Read(Dwarf_Macro_Context context, Dwarf_Unsigned opCount, std::vector<I64>& files, int depth)
  {
    for (Dwarf_Unsigned i = 0; i < opCount; ++i) {
      Dwarf_Unsigned opStart = 0;
      Dwarf_Half op = 0, formCount = 0;
      const Dwarf_Small* forms = nullptr;
      Dwarf_Error error = nullptr;
      // Without its operation code the entry cannot be classified, so reading of this unit stops.
      // Failures in the cases below cost only the one operation.
      if (dwarf_get_macro_op(context, i, &opStart, &op, &formCount, &forms, &error) != DW_DLV_OK) {
        ElfDwarfFail(file->dwarf, error, "dwarf_get_macro_op");
        failed = true;
        return;
      }
      switch (MacroClassOf(op)) {
      case kDefine: {
        Dwarf_Unsigned line = 0, index = 0, offset = 0;
        const char* text = nullptr;
        if (dwarf_get_macro_defundef(context, i, &line, &index, &offset, &formCount, &text, &error) !=
            DW_DLV_OK) {
          ElfDwarfFail(file->dwarf, error, "dwarf_get_macro_defundef");
          break;
        }
        // A definition ahead of the first start-file operation, such as a predefined macro, gets
        // file -1.
        if (text)
          debug->macros.push_back(ELF_MACRO{kDefine, files.empty() ? -1 : files.back(),
                                            static_cast<I64>(line), text});
        break;
      }
      case kStartFile: {
        Dwarf_Unsigned line = 0, index = 0;
        const char* name = nullptr;
        if (dwarf_get_macro_startend_file(context, i, &line, &index, &name, &error) != DW_DLV_OK) {
          ElfDwarfFail(file->dwarf, error, "dwarf_get_macro_startend_file");
          break;
        }
        files.push_back(static_cast<I64>(index));
        break;
      }
      case kEndFile:
        // An end without a start is ignored; pop_back on an empty vector would be undefined.
        if (!files.empty())
          files.pop_back();
        break;
      // The import shares the file stack, so its definitions count for the file being read at this
      // point. Depth is tested before the offset is inserted: a target refused at depth 64 stays
      // unmarked and can still be read through a shallower import.
      case kImport: {
        Dwarf_Unsigned target = 0;
        if (dwarf_get_macro_import(context, i, &target, &error) != DW_DLV_OK) {
          ElfDwarfFail(file->dwarf, error, "dwarf_get_macro_import");
          break;
        }
        // A unit shared by several compilation units is read once.
        if (depth < kMaxImportDepth && imported->insert(target).second)
          ReadAt(target, files, depth + 1);
        break;
      }
      default:
        break;
      }
    }
  }

  void ReadAt(Dwarf_Unsigned offset, std::vector<I64>& files, int depth)
  {
    Dwarf_Unsigned version = 0, opCount = 0, length = 0;
    Dwarf_Macro_Context context = nullptr;
    Dwarf_Error error = nullptr;
    if (dwarf_get_macro_context_by_offset(unitDie, offset, &version, &context, &opCount, &length, &error) !=
        DW_DLV_OK) {
      ElfDwarfFail(file->dwarf, error, "dwarf_get_macro_context_by_offset");
      failed = true;
      return;
    }
    Read(context, opCount, files, depth);
    // Read uses the context until it returns, so it is released only here. Each level of import
    // holds one open context.
    dwarf_dealloc_macro_context(context);
  }
};

// The .debug_macinfo set of a unit.
int ReadMacinfo(ELF_FILE* file, Dwarf_Off offset)
{
  Dwarf_Signed count = 0;
  Dwarf_Macro_Details* details = nullptr;
  Dwarf_Error error = nullptr;
  const int res = dwarf_get_macro_details(file->dwarf, offset, kMaxMacroSets, &count, &details, &error);
  // No entry at the offset means an empty set, not a failure.
  if (res == DW_DLV_NO_ENTRY)
    return 0;
  if (res != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_macro_details");
    return -1;
  }
  // These records carry their own file index and line, so no file stack is needed as in
  // MacroReader.
  for (Dwarf_Signed i = 0; i < count; ++i) {
    const Dwarf_Macro_Details& d = details[i];
    if (MacroClassOf(d.dmd_type) == kDefine && d.dmd_macro)
      file->debug->macros.push_back(ELF_MACRO{kDefine, d.dmd_fileindex, d.dmd_lineno, d.dmd_macro});
  }
  dwarf_dealloc(file->dwarf, details, DW_DLA_STRING);
  return 0;
}

}  // namespace

// A unit that fails makes the result -1, but the loop goes on with the remaining units and what
// was collected is kept. A file without debug-library data is reported and yields 0.
int ELF_LoadMacros(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug)
    return -1;
  if (!file->dwarf) {
    ELF_ReportDwarfError(ELF_DWARF_ERR_ARGUMENT, "dwarf_get_macro_details", nullptr);
    return 0;
  }
  // Shared by all units of the file. The definitions of a unit imported several times therefore
  // appear once, with the file current at the first import.
  std::set<Dwarf_Unsigned> imported;
  int status = 0;
  for (I32 i = 0; i < debug->units.count; ++i) {
    ELF_ENTRY* unitEntry = ElfFindEntry(file, static_cast<U32>(debug->units.items[i]));
    if (!unitEntry)
      continue;
    ElfAttr macros;
    const bool hasMacros = ElfOwnAttr(unitEntry, DW_AT_macros, &macros) ||
                           ElfOwnAttr(unitEntry, DW_AT_GNU_macros, &macros);
    // A unit with a macros attribute is finished in this branch and never falls back to
    // .debug_macinfo, even when its offset cannot be read.
    if (hasMacros) {
      U64 offset = 0;
      if (!ElfAttrNumber(file, macros, &offset))
        continue;
      MacroReader reader{file, debug, macros.die.get(), &imported};
      std::vector<I64> files;
      // Marked before reading, so that an import leading back to this unit does not read it again.
      imported.insert(offset);
      reader.ReadAt(offset, files, 0);
      if (reader.failed)
        status = -1;
      continue;
    }
    ElfAttr macinfo;
    U64 offset = 0;
    if (ElfOwnAttr(unitEntry, DW_AT_macro_info, &macinfo) && ElfAttrNumber(file, macinfo, &offset) &&
        ReadMacinfo(file, offset) < 0)
      status = -1;
  }
  return status;
}
