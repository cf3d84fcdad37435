// The tables the debug-information load builds for a file: units, entries
// with their side records, lists, line records, macros, call frames and the
// two hash-table indexes. Internal to the engine's debug-information layer.
#pragma once

#include "symbols/elf/ElfBlockList.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfFile.h"
#include "symbols/elf/ElfHashTable.h"
#include "symbols/elf/ElfLocation.h"

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct Dwarf_Fde_s;
struct Dwarf_Cie_s;
struct Dwarf_Die_s;
typedef struct Dwarf_Die_s* Dwarf_Die;

// One unit of .debug_info or .debug_types.
struct ELF_UNIT {
  ELF_FILE* file;
  U32 offset;          // of the unit header
  U32 end;             // offset just past the unit
  U32 dieOffset;       // the unit entry
  U32 typeOffset;      // type units: the entry of the unit's type
  U64 signature;       // type units
  U16 version;
  U8 addressSize;
  U8 offsetSize;
  bool fromInfo;
  // The line program's file list, read on first use: file number n names
  // files[n - fileBase].
  bool filesRead;
  I32 fileBase;
  std::vector<std::string> files;
};

enum : U8 {
  ELF_ENTRY_FROM_TYPES = 1,
  ELF_ENTRY_HAS_CHILDREN = 2,
  ELF_ENTRY_REGISTERED = 4,
  ELF_ENTRY_VISITED = 8,
  ELF_ENTRY_NAME_KNOWN = 16,
  // A declaration standing for a type of a type unit (DW_AT_signature).
  ELF_ENTRY_SIGNATURE = 32,
  // The walk's library entry is kept in the side record for the load's questions.
  ELF_ENTRY_DIE_KEPT = 64,
};

// A debugging-information entry and its side record. Every entry the engine
// meets gets one, owned by its file until the file is closed; entries that a
// collector keeps are in addition registered.
// 32 bytes: a large program has a million. The two links few entries have
// live in the file's link maps (ElfSpecLink, ElfDefinitionLink).
struct ELF_ENTRY {
  U32 offset;          // section offset (31 bits)
  U16 tag;
  U8 flags;
  U8 links;            // ELF_LINK_*: which links the link maps hold
  U32 parent;          // entry index of the enclosing entry, 0 when none
  U32 extra;           // 1 + position in the extras, 0 when none
  ELF_UNIT* unit;
  const char* name;    // the entry's own name; valid while the file is open
};
static_assert(sizeof(ELF_ENTRY) == 32, "entry layout");

enum : U8 {
  ELF_LINK_SPECIFICATION = 1,  // entry index named by DW_AT_specification
  ELF_LINK_DEFINITION = 2,     // entry index whose DW_AT_specification names this one
};

// The parts of a side record that few entries need.
struct ELF_ENTRY_EXTRA {
  char* typeName;
  ELF_PTR_ARRAY locals;
  ELF_PTR_ARRAY members;
  ELF_PTR_ARRAY bases;
  // The walk's library entry of a function or inline expansion, kept until
  // the load has asked its questions of it (ELF_ENTRY_DIE_KEPT): reading an
  // entry afresh by its offset makes the library search its units one by one.
  Dwarf_Die walkDie;
};

// 16 bytes: a large program has millions.
struct ELF_LINE {
  static const U32 kNoPath = 0x3FFFFFFF;
  U32 address;
  U32 line;
  U32 column;
  U32 path : 30;        // position in the line paths, or kNoPath
  U32 isStmt : 1;       // the row begins a statement (DWARF's is_stmt)
  U32 endSequence : 1;  // the first address after a sequence, not code of this line
};
static_assert(sizeof(ELF_LINE) == 16, "ELF_LINE stays 16 bytes");

struct ELF_MACRO {
  U32 macroClass;      // always 0: only definitions are kept
  I64 file;
  I64 line;
  std::string text;    // the definition (name and value) as the library gives it
};

// The entries of a file by entry index. The walk meets the entries of a
// section in rising offset order: they are kept in that order with a page
// table over the offsets, so that an entry is found by a short binary search
// in its page; the few entries made out of that order (read ahead through a
// reference) are kept by index in a hash map.
class ElfEntryMap {
public:
  void SetSectionSizes(U32 infoSize, U32 typesSize);
  ELF_ENTRY* Find(U32 index) const;
  // Stores a new entry (none is stored under its index yet).
  ELF_ENTRY* Add(const ELF_ENTRY& entry);
  size_t Size() const { return nodes_.size(); }

private:
  struct Ordered {
    std::vector<U32> entries;          // positions in nodes_, rising offsets
    std::vector<U32> pages;            // first position of each page of offsets
    U32 last = 0;                      // offset of the last entry, 0 when none
  };
  static const U32 kPageShift = 8;
  ELF_ENTRY* FindOrdered(const Ordered& o, U32 offset) const;
  void Append(Ordered& o, U32 offset, U32 position);

  ElfBlockList<ELF_ENTRY> nodes_;
  Ordered sections_[2];  // .debug_info, .debug_types
  std::unordered_map<U32, ELF_ENTRY*> others_;
};

// One table of .debug_loclists or .debug_rnglists: the offsets of its
// header, of its first offset entry and of its end.
struct ELF_LIST_TABLE {
  U64 start;
  U64 offsets;
  U64 end;
  U8 addressSize;
};

// Location expressions the translation keeps as bytes, each once; a piece
// names one by its index. Its own lock: locations are asked by any thread
// that holds the store's lock to read.
struct ElfLocExprs {
  std::mutex lock;
  std::vector<std::vector<U8>> list;
  std::map<std::vector<U8>, U32> index;
};

struct ELF_DEBUG {
  U16 version;              // highest unit version
  U32 mainEntry;            // entry index of main, 0 when none
  U32 language;             // 1 C, 2 C++
  U32 raRegister;           // return-address register of the first CIE
  U32 infoSize;
  U32 typesSize;
  U32 registeredCount;
  U32 typeUnitCount;
  I32 spFactor;             // 4 with a ".note.iar" section, else 1

  std::deque<ELF_UNIT> unitRecords;
  std::vector<ELF_UNIT*> infoUnits;  // in section order
  std::vector<ELF_UNIT*> typeUnits;  // in section order
  std::deque<ELF_ENTRY_EXTRA> extras;
  ElfEntryMap entryMap;
  std::unordered_map<U64, U32> abbrevSummaries;  // by abbreviation offset
  std::unordered_map<U64, ELF_UNIT*> typeUnitsBySignature;
  // Definition links whose declaration has not been met yet: declaration
  // index -> definition index.
  std::unordered_map<U32, U32> pendingDefinitions;
  // The entries' links by entry index (ELF_ENTRY::links says which exist).
  std::unordered_map<U32, U32> specLinks;
  std::unordered_map<U32, U32> definitionLinks;
  std::vector<ELF_ENTRY*> walkDieEntries;  // whose side record keeps the walk's library entry

  ELF_PTR_ARRAY globals;
  ELF_PTR_ARRAY namespaces;
  ELF_PTR_ARRAY nsExtensions;
  ELF_PTR_ARRAY types;
  ELF_PTR_ARRAY units;
  ELF_PTR_ARRAY functions;
  ELF_PTR_ARRAY inlines;

  ELF_HASH_TABLE* srcFileIndex;
  ELF_HASH_TABLE* nameIndex;
  std::vector<std::string> srcFileNames;
  std::vector<ELF_PTR_ARRAY*> srcFileLists;  // owned: the index's values
  ElfBlockList<ELF_LINE> lines;  // a program may have millions
  // The line records were given back (ELF_ReleaseLines) and are read again
  // when asked for; a file whose line programs the library could not read
  // cleanly keeps them.
  bool linesReleased = false;
  bool linesDamaged = false;
  std::vector<std::string> linePaths;
  std::unordered_map<std::string, U32> linePathIds;
  std::vector<ELF_MACRO> macros;

  Dwarf_Fde_s** fdes;
  Dwarf_Cie_s** cies;
  U32 fdeCount;
  U32 cieCount;
  // Whether the lists named by index (DW_FORM_loclistx, DW_FORM_rnglistx)
  // are sound: -1 not checked yet.
  I32 indexedLocListsSound = -1;
  I32 indexedRngListsSound = -1;
  // The tables of .debug_loclists [1] and .debug_rnglists [0] up to the
  // first broken header, found on first use.
  bool listTablesRead[2] = {false, false};
  std::vector<ELF_LIST_TABLE> listTables[2];
  bool cfaCached;
  U32 cfaCacheAddr;
  ELF_SYM_LOC cfaCache;
  ElfLocExprs locExprs;
};

// The file's tables; null without debug information.
ELF_DEBUG* ElfDebugOf(ELF_FILE* file);
// Entry index of an entry: offset, bit 31 for .debug_types.
inline U32 ElfEntryIndexOf(const ELF_ENTRY* e)
{
  return e->offset | ((e->flags & ELF_ENTRY_FROM_TYPES) ? 0x80000000u : 0);
}
inline bool ElfEntryFromInfo(const ELF_ENTRY* e)
{
  return !(e->flags & ELF_ENTRY_FROM_TYPES);
}
inline ELF_FILE* ElfEntryFile(const ELF_ENTRY* e)
{
  return e && e->unit ? ElfValid(e->unit->file) : nullptr;
}
// The entry index named by the entry's DW_AT_specification, and the one of
// the entry whose DW_AT_specification names it; 0 when none.
U32 ElfSpecLink(const ELF_ENTRY* e);
U32 ElfDefinitionLink(const ELF_ENTRY* e);
void ElfSetSpecLink(ELF_ENTRY* e, U32 index);
void ElfSetDefinitionLink(ELF_ENTRY* e, U32 index);
// The entry met at index, registered or not; null when none.
ELF_ENTRY* ElfFindEntry(ELF_FILE* file, U32 index);
// The entry at index, made when it is not known yet (unit must hold it).
ELF_ENTRY* ElfMakeEntry(ELF_FILE* file, ELF_UNIT* unit, U32 offset, U16 tag, bool hasChildren);
// The extra record of an entry, made on first use; null when out of memory.
ELF_ENTRY_EXTRA* ElfEntryExtra(ELF_ENTRY* entry, bool make);
// The unit of .debug_info (fromInfo) or .debug_types holding offset; null when none.
ELF_UNIT* ElfUnitAt(ELF_FILE* file, U32 offset, bool fromInfo);
// Appends an entry index to a list, giving the list its first capacity.
void ElfListAppend(ELF_PTR_ARRAY* list, U64 value);
