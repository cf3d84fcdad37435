// Debug-information loading over the engine's object access; the engine's
// side of the debug-information library. Internal to the engine.
#pragma once

#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfDwarfTables.h"

#include <dwarf.h>
#include <libdwarf.h>

#include <vector>

struct ElfUnitLines;

// Starts the library over the file's image and loads the debugging
// information; the number of entries put into the name index (>= 0), or -1
// when the file is in no slot or the library cannot be started.
int ELF_InitDwarf(ELF_FILE* file);
// Ends the library instance of a file and frees what the load built.
void ELF_EndDwarf(ELF_FILE* file);

// The error handler installed into every library instance.
void ELF_OnDwarfError(Dwarf_Error error, Dwarf_Ptr arg);
// Before a library handle is opened: the library keeps no record of the
// objects it hands out (each is freed where it is used).
void ElfUntrackedLibraryObjects();
// Reports a library error that the engine detects itself (code 24 or 25).
void ELF_ReportDwarfError(U32 code, const char* function, const char* text);
// Reports a library error returned by a call and releases it.
void ElfDwarfFail(Dwarf_Debug dbg, Dwarf_Error error, const char* function);

// The file's library instance; null without debug information.
Dwarf_Debug ELF_GetDwarf(ELF_FILE* file);

// A library entry read afresh for one question, released at scope end; or
// the walk's entry while the load keeps it, which stays.
class ElfDie {
public:
  ElfDie() = default;
  explicit ElfDie(const ELF_ENTRY* entry);
  ~ElfDie() { Reset(); }
  ElfDie(ElfDie&& other) noexcept : die_(other.die_), owned_(other.owned_) { other.die_ = nullptr; }
  ElfDie& operator=(ElfDie&& other) noexcept;
  ElfDie(const ElfDie&) = delete;
  ElfDie& operator=(const ElfDie&) = delete;

  Dwarf_Die get() const { return die_; }
  explicit operator bool() const { return die_ != nullptr; }
  void Reset();
  void Take(Dwarf_Die die);

private:
  Dwarf_Die die_ = nullptr;
  bool owned_ = true;
};

// An attribute found for an entry, with the library entry that holds it.
class ElfAttr {
public:
  ElfAttr() = default;
  ~ElfAttr() { Reset(); }
  ElfAttr(const ElfAttr&) = delete;
  ElfAttr& operator=(const ElfAttr&) = delete;

  explicit operator bool() const { return attr != nullptr; }
  void Reset();

  ELF_ENTRY* holder = nullptr;   // the entry whose attribute it is
  ElfDie die;
  Dwarf_Attribute attr = nullptr;
  Dwarf_Half form = 0;
};

// Forms of a constant held in the entry itself: data1 to data8, udata.
inline bool ElfIsDataForm(Dwarf_Half form)
{
  return form == DW_FORM_data1 || form == DW_FORM_data2 || form == DW_FORM_data4 || form == DW_FORM_data8 ||
         form == DW_FORM_udata;
}

// The entry's own attribute; false when it has none.
bool ElfOwnAttr(ELF_ENTRY* entry, U16 code, ElfAttr* out);
// The attribute of the entry or of the entries its links name (depth 0 from callers).
bool ElfFindAttr(ELF_ENTRY* entry, U16 code, ElfAttr* out, I32 depth);
// The value of a numeric, flag, address or reference attribute; false for
// other forms. References give section offsets.
bool ElfAttrNumber(ELF_FILE* file, const ElfAttr& attr, U64* value);
// The library's reading of a numeric, flag, address or reference form:
// DW_DLV_NO_ENTRY for other forms; on DW_DLV_ERROR *function names the call.
int ElfFormNumber(Dwarf_Attribute attr, Dwarf_Half form, U64* value, Dwarf_Error* error, const char** function);
// The value as the library's unsigned-attribute reader would give it (no
// links); false when absent or of another form, which is reported.
bool ElfOwnUnsigned(ELF_ENTRY* entry, U16 code, U64* value);
// False when the location list (locations) or range list an attribute names
// would lead the library to read past the list's table.
bool ElfListAttrIsSound(ELF_FILE* file, const ElfAttr& attr, bool locations);
// Reads a flag attribute of a library entry; absent reads as false.
bool ElfDieFlag(Dwarf_Die die, U16 code);
// The entry's own name as the library reads it; null when none.
const char* ElfEntryName(ELF_ENTRY* entry);

// Attribute presence of an abbreviation, cached by its offset.
enum : U32 {
  ELF_ABBREV_KNOWN = 1u << 0,
  ELF_ABBREV_DECLARATION = 1u << 1,
  ELF_ABBREV_ARTIFICIAL = 1u << 2,
  ELF_ABBREV_SPECIFICATION = 1u << 3,
  ELF_ABBREV_BYTE_SIZE = 1u << 4,
  ELF_ABBREV_EXTENSION = 1u << 5,
  ELF_ABBREV_LOCATION = 1u << 6,
  ELF_ABBREV_NAME = 1u << 7,
  ELF_ABBREV_SIGNATURE = 1u << 10,
  // The flags above are present without a value to read (DW_FORM_flag_present).
  ELF_ABBREV_DECLARATION_SET = 1u << 8,
  ELF_ABBREV_ARTIFICIAL_SET = 1u << 9,
};
// The summary bits of one attribute of an abbreviation.
U32 ElfAbbrevAttrBits(Dwarf_Unsigned attr, Dwarf_Unsigned form);
// byCode caches the summaries of one unit by abbreviation code.
U32 ElfAbbrevSummary(ELF_FILE* file, Dwarf_Die die, std::vector<U32>* byCode);

// Library entry of an entry's unit-relative neighbours, made into entries.
ELF_ENTRY* ElfEntryOfDie(ELF_FILE* file, ELF_UNIT* unit, Dwarf_Die die);

// Keeps the walk's library entry of an entry for later questions; false
// when it is not kept (the caller still owns it).
bool ElfKeepWalkDie(ELF_FILE* file, ELF_ENTRY* entry, Dwarf_Die die);
// Releases the kept library entries (the file may be leaving its slot).
void ElfReleaseWalkDies(ELF_DEBUG* debug);
// Releases a library entry of the walk unless it is kept.
void ElfReleaseWalkDie(const ELF_ENTRY* entry, Dwarf_Die die);

// Source files of a unit's line program, read once.
const ELF_UNIT* ElfUnitFiles(ELF_UNIT* unit);

// The FDE covering an address; null when none does.
Dwarf_Fde ElfFdeAt(ELF_FILE* file, U32 address);
// The data-alignment factor and return-address register of a CIE; false
// (after reporting) when the library cannot read them.
bool ElfCieInfo(Dwarf_Debug dbg, Dwarf_Cie cie, Dwarf_Signed* dataAlign, Dwarf_Half* raRegister);

// Elapsed times of the load's steps, in nanoseconds.
struct ElfLoadTimes {
  I64 typeTree;
  I64 infoTree;
  I64 srcFiles;
  I64 srcLines;
  I64 macros;
  I64 callFrames;
  I64 nameIndex;
};

// The steps of the load, in ElfDwarfWalk.cpp and its neighbours.
int ElfLoadUnits(ELF_FILE* file, ElfLoadTimes* times);
void ElfFindMainEntry(ELF_FILE* file);
int ELF_LoadSrcFiles(ELF_FILE* file, ELF_ENTRY* unitEntry);
// ahead: the unit's rows as a helper thread read them, else null.
int ELF_LoadSrcLines(ELF_FILE* file, ELF_ENTRY* unitEntry, const ElfUnitLines* ahead);
int ELF_LoadMacros(ELF_FILE* file);
int ELF_InitCallFrames(ELF_FILE* file);
int ELF_InitNameIndex(ELF_FILE* file);
void ElfFreeCallFrames(ELF_FILE* file);
