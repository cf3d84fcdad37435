// Source files and line records of the compilation units.
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfUnitReaders.h"

#include <dwarf.h>

#include <cstring>

namespace {

// Reads the file names and line rows of compilation units through libdwarf into the unit and the
// debug data. ELF_LoadSrcFiles stores a unit's names and indexes them by name; ELF_LoadSrcLines
// then turns rows, read here or ahead of time, into records that refer to paths by id. It takes
// those paths from the unit's list, so the files must be loaded before the lines. ElfUnitFiles
// fills the list on demand instead. Units without DW_AT_stmt_list are skipped without an error.
bool HasStmtList(ELF_ENTRY* unitEntry)
{
  ElfAttr a;
  return ElfOwnAttr(unitEntry, DW_AT_stmt_list, &a);
}

bool IsBuiltinName(const char* name)
{
  // Matched anywhere in the text, because the names may be full paths with a directory in front.
  return std::strstr(name, "<built-in>") || std::strstr(name, "<stdin>");
}

// Reads the unit's file list (full paths where the library has them).
bool ReadFiles(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die die)
{
  char** names = nullptr;
  Dwarf_Signed count = 0;
  Dwarf_Error error = nullptr;
  const int res = dwarf_srcfiles(die, &names, &count, &error);
  if (res != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_srcfiles");
    return false;
  }
  // Cleared only after the library call succeeded, so a failed read leaves the earlier list in
  // place.
  unit->files.clear();
  unit->files.reserve(static_cast<size_t>(count));
  for (Dwarf_Signed i = 0; i < count; ++i) {
    // A missing name still takes its place as an empty string, since file numbers are positions in
    // this list.
    unit->files.emplace_back(names[i] ? names[i] : "");
    dwarf_dealloc(file->dwarf, names[i], DW_DLA_STRING);
  }
  // The array is released after its strings, each of which is freed separately above.
  dwarf_dealloc(file->dwarf, names, DW_DLA_LIST);
  return true;
}

// The base of the unit's file numbers from its line table: 1 up to version
// 4, 0 from version 5, whatever version the unit itself has.
bool ReadFileBase(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Line_Context context)
{
  Dwarf_Signed base = 1, count = 0, end = 0;
  Dwarf_Error error = nullptr;
  // On failure the unit keeps the fileBase it had.
  if (dwarf_srclines_files_indexes(context, &base, &count, &end, &error) == DW_DLV_OK) {
    unit->fileBase = static_cast<I32>(base);
    return true;
  }
  ElfDwarfFail(file->dwarf, error, "dwarf_srclines_files_indexes");
  return false;
}

// An id is the position in linePaths, so the list and the map must grow together. Two new paths
// get 0 and 1, and the first one seen again, even from another unit, gets 0.
U32 PathId(ELF_DEBUG* debug, const std::string& path)
{
  auto it = debug->linePathIds.find(path);
  if (it != debug->linePathIds.end())
    return it->second;
  const U32 id = static_cast<U32>(debug->linePaths.size());
  debug->linePaths.push_back(path);
  debug->linePathIds.emplace(path, id);
  return id;
}

// A record of a row as the loading thread reads it.
ELF_LINE Record(const ELF_UNIT* unit, const std::vector<U32>& paths, U32 address, U32 line, U32 column,
                bool endSequence, bool isStmt, Dwarf_Unsigned fileNumber)
{
  ELF_LINE record{};
  record.path = ELF_LINE::kNoPath;
  record.endSequence = endSequence ? 1 : 0;
  record.isStmt = isStmt ? 1 : 0;
  record.address = address;
  record.line = line;
  record.column = column;
  const Dwarf_Unsigned base = static_cast<Dwarf_Unsigned>(unit->fileBase);
  // With base 1, file number 1 is position 0; with base 0, number 0 is. The first test keeps the
  // unsigned subtraction from wrapping, as number 0 with base 1 would. Numbers outside the list
  // keep kNoPath.
  if (fileNumber >= base && fileNumber - base < paths.size())
    record.path = paths[fileNumber - base] & ELF_LINE::kNoPath;
  return record;
}

// Path of each file number, interned once per unit.
std::vector<U32> UnitPaths(ELF_DEBUG* debug, const ELF_UNIT* unit)
{
  std::vector<U32> paths(unit->files.size());
  for (size_t i = 0; i < unit->files.size(); ++i)
    paths[i] = PathId(debug, unit->files[i]);
  return paths;
}

// Stores rows that were already read, without calling the library. Setting filesRead keeps
// ElfUnitFiles from reading the list again.
void AddAheadLines(ELF_DEBUG* debug, ELF_UNIT* unit, const ElfUnitLines& ahead)
{
  unit->fileBase = ahead.fileBase;
  unit->filesRead = true;
  const std::vector<U32> paths = UnitPaths(debug, unit);
  for (const ElfLineRow& r : ahead.rows)
    debug->lines.push_back(Record(unit, paths, r.address, r.line, r.column, r.endSequence, r.isStmt, r.fileNumber));
}

}  // namespace

const ELF_UNIT* ElfUnitFiles(ELF_UNIT* unit)
{
  if (!unit)
    return nullptr;
  if (unit->filesRead)
    return unit;
  // Set before the attempt, so a failed read is not repeated on each call; the unit is then
  // returned with whatever list it has.
  unit->filesRead = true;
  ELF_FILE* file = ElfValid(unit->file);
  // Entries of units with fromInfo false are looked up with the top bit set: offset 0x40 becomes
  // 0x80000040.
  ELF_ENTRY* unitEntry = file ? ElfFindEntry(file, unit->dieOffset | (unit->fromInfo ? 0 : 0x80000000u)) : nullptr;
  if (!unitEntry || !HasStmtList(unitEntry))
    return unit;
  ElfDie die(unitEntry);
  if (!die || !ReadFiles(file, unit, die.get()))
    return unit;
  Dwarf_Unsigned version = 0;
  Dwarf_Small tableCount = 0;
  Dwarf_Line_Context context = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_srclines_b(die.get(), &version, &tableCount, &context, &error) == DW_DLV_OK) {
    ReadFileBase(file, unit, context);
    dwarf_srclines_dealloc_b(context);
  } else {
    ElfDwarfFail(file->dwarf, error, "dwarf_srclines_b");
  }
  return unit;
}

int ELF_LoadSrcFiles(ELF_FILE* file, ELF_ENTRY* unitEntry)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !unitEntry || !HasStmtList(unitEntry))
    return 0;
  ElfDie die(unitEntry);
  // filesRead stays unset here; ELF_LoadSrcLines sets it once it has dealt with the file base too.
  if (!die || !ReadFiles(file, unitEntry->unit, die.get()))
    return -1;
  for (const std::string& name : unitEntry->unit->files) {
    // Left out of the name index only; the name keeps its place in the unit's list, so the file
    // numbers still fit.
    if (IsBuiltinName(name.c_str()))
      continue;
    const U32 key = ELF_HashName(name.c_str());
    auto* list = reinterpret_cast<ELF_PTR_ARRAY*>(ELF_HashFind(debug->srcFileIndex, key));
    if (!list) {
      // A new list is entered in srcFileLists and its name in srcFileNames at the same time, so
      // equal positions in the two belong together.
      list = new ELF_PTR_ARRAY{};
      debug->srcFileLists.push_back(list);
      ELF_HashInsert(debug->srcFileIndex, reinterpret_cast<U64>(list), key);
      debug->srcFileNames.push_back(name);
    }
    ElfListAppend(list, ElfEntryIndexOf(unitEntry));
  }
  return 0;
}

int ELF_LoadSrcLines(ELF_FILE* file, ELF_ENTRY* unitEntry, const ElfUnitLines* ahead)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !unitEntry || !HasStmtList(unitEntry))
    return 0;
  ELF_UNIT* unit = unitEntry->unit;
  // Rows read ahead need neither the entry's DIE nor a line context.
  if (ahead) {
    AddAheadLines(debug, unit, *ahead);
    return 0;
  }
  // Records read again after a release would repeat the library's reports.
  auto fail = [&](Dwarf_Error error, const char* function) {
    // The library leaves the error null when there is simply nothing to read, and that does not
    // count as damage.
    if (error)
      debug->linesDamaged = true;
    ElfDwarfFail(file->dwarf, error, function);
  };
  ElfDie die(unitEntry);
  Dwarf_Unsigned version = 0;
  Dwarf_Small tableCount = 0;
  Dwarf_Line_Context context = nullptr;
  Dwarf_Error error = nullptr;
  if (!die || dwarf_srclines_b(die.get(), &version, &tableCount, &context, &error) != DW_DLV_OK) {
    fail(error, "dwarf_srclines_b");
    return -1;
  }
  // Not fatal: the rows are still read, with the base the unit already had.
  if (!ReadFileBase(file, unit, context))
    debug->linesDamaged = true;
  unit->filesRead = true;
  const std::vector<U32> paths = UnitPaths(debug, unit);

  Dwarf_Line* lines = nullptr;
  Dwarf_Signed count = 0;
  int status = 0;
  // A table without rows also ends in -1, but with no error set it does not mark the lines as
  // damaged.
  if (dwarf_srclines_from_linecontext(context, &lines, &count, &error) != DW_DLV_OK || count <= 0) {
    fail(error, "dwarf_srclines_from_linecontext");
    status = -1;
  }
  // The status test skips the loop when no rows were obtained, while still reaching the release
  // below.
  for (Dwarf_Signed i = 0; status == 0 && i < count; ++i) {
    Dwarf_Addr address = 0;
    Dwarf_Unsigned line = 0, fileNumber = 0, column = 0;
    if (dwarf_lineaddr(lines[i], &address, &error) != DW_DLV_OK ||
        dwarf_lineno(lines[i], &line, &error) != DW_DLV_OK ||
        dwarf_lineoff_b(lines[i], &column, &error) != DW_DLV_OK ||
        dwarf_line_srcfileno(lines[i], &fileNumber, &error) != DW_DLV_OK) {
      fail(error, "dwarf_lineaddr");
      // Only this row is lost; the ones after it are still read, and the status stays 0.
      continue;
    }
    // Such a row marks the first address after a run of code, not a line of its own.
    Dwarf_Bool endSequence = 0;
    if (dwarf_lineendsequence(lines[i], &endSequence, &error) != DW_DLV_OK) {
      fail(error, "dwarf_lineendsequence");
      continue;
    }
    Dwarf_Bool isStmt = 0;
    if (dwarf_linebeginstatement(lines[i], &isStmt, &error) != DW_DLV_OK) {
      fail(error, "dwarf_linebeginstatement");
      continue;
    }
    debug->lines.push_back(Record(unit, paths, static_cast<U32>(address), static_cast<U32>(line),
                                  static_cast<U32>(column), endSequence != 0, isStmt != 0, fileNumber));
  }
  // Frees the rows along with the context, so the records must hold copies of their values. Both
  // outcomes of the row read pass through here.
  dwarf_srclines_dealloc_b(context);
  return status;
}
