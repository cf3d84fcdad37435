// The target's memory map: three lists of address regions by type, the
// memory segments (from memory-map files, Target.AddMemorySegment and the
// segment dialog), the allocated sections of the program file and its
// function and object symbols, arranged for the memory usage window. Every
// list stays in start order with identical regions merged into one carrying
// an alias; each region has a nesting level in its own list and a position
// (FileOffset) in a layout from which the space that no top-level region
// covers has been cut out (GapBefore marks the first region after a cut).
//
// A plain function module: functions return 0 for success and -1 for failure;
// its state belongs to the engine (device/Engine.h), so a test case starts
// with an empty map. Messages go to the log callback (LogMsg after
// MemMap_Init) as warnings to standard output and the log file. GUI thread
// only.
//
// Calling orders that keep the lists sorted and the derived values current:
//   one segment:             MemMap_AddSegment (add, sort, layout);
//   segments from a file:    MemMap_ReplaceSegments, or MemMap_LoadXmlFile to add;
//   the program's regions:   MemMap_ClearProgramRegions, MemMap_LoadProgramFile;
//   emptying the whole map:  MemMap_Free, MemMap_Init.
#pragma once

#include "core/MsgFlags.h"
#include "core/Types.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

struct ELF_FILE;
struct XmlDocument;
struct XmlNode;

enum REGION_TYPES {
  REGION_TYPE_SEGMENT = 0,
  REGION_TYPE_SECTION = 1,
  REGION_TYPE_SYMBOL = 2,
  // Counts and lookups over all three lists in one numbering: the symbols
  // first, then the sections, then the segments.
  REGION_TYPE_ALL = 4,
};

// Access kinds of segments from memory-map files; 0 for every other region.
enum MEMMAP_ACCESS : U32 {
  MEMMAP_ACCESS_UNKNOWN = 0,
  MEMMAP_ACCESS_READ_ONLY = 1,
  MEMMAP_ACCESS_READ_WRITE = 2,
  MEMMAP_ACCESS_WRITE_ONLY = 4,
};

// Orders of MemMap_SortRegions and MemMap_FindRegion; equal keys put the
// larger region first, so a region precedes those inside it that start with it.
enum MEMMAP_ORDER { MEMMAP_ORDER_START = 0, MEMMAP_ORDER_END = 1, MEMMAP_ORDER_FILE_OFFSET = 2 };

struct MEMMAP_REGION {
  U64 Addr = 0;        // target addresses are 32-bit
  U64 Size = 0;        // never 0 in a list
  U64 FileOffset = 0;  // position in the gap-free layout: Addr less the gaps cut out below it
  U32 Id = 0;          // segment: index in the name list; section: section index; symbol: symbol index
  U32 AliasId = 0;     // Id of an identical region merged into this one; 0 for none
  U32 Index = 0;       // position in its list
  U32 Access = 0;      // MEMMAP_ACCESS
  U8 Type = 0;         // REGION_TYPES 0 to 2
  U8 Level = 0;        // nesting level in its own list; 0 at the top
  U8 SubLevels = 0;    // levels nested below it
  U8 GapBefore = 0;    // the first region of its list after a cut
};

// A list owns its records; items[0 .. count-1] point to them.
struct MEMMAP_LIST {
  MEMMAP_REGION** items;
  U32 capacity;
  I32 count;
};

// As the last layout pass found them; MemMap_Init resets them.
struct MEMMAP_BOUNDS {
  U64 LowestAddr = ~0ull;  // all ones for an empty map
  U64 HighestAddr = 0;     // the highest start
  U64 HighestEnd = 0;      // the highest Addr + Size
  U64 LayoutEnd = 0;       // the largest FileOffset + Size
  U32 Count = 0;           // regions of all lists
};

typedef int (*MEMMAP_LOG_FUNC)(const char* text, MSG_FLAGS flags);
// The module's allocator, with realloc's semantics; blocks are released with free.
typedef void* (*MEMMAP_REALLOC_FUNC)(void* block, size_t size);

// --- Lists ---

// MemMap_Free, then empty lists of capacity 4, the log callback LogMsg, and
// the bounds and deepest levels of an empty map; -1 when the lists cannot be
// allocated (they stay empty and grow on the next add).
int MemMap_Init();
// Frees every record, segment name and list; forgets the program file and the log callback.
void MemMap_Free();
// Appends a copy to the list of its Type (a segment's name copied to the
// name list, its Id set to the name's index; null or "" for none). -1 for a
// missing record, Size 0, an unknown type (with a message) or a failed
// allocation; nothing is stored then. Sort and lay out afterwards.
int MemMap_AddRegion(const MEMMAP_REGION* region, const char* name);
// Adds a segment, sorts the segment list and runs the layout pass; aliases
// stay. As MemMap_AddRegion.
int MemMap_AddSegment(U64 addr, U64 size, const char* name);
// Regions of the type; all three for REGION_TYPE_ALL; 0 for other values.
int MemMap_GetRegionCount(int type);
// A copy of the region at the index (REGION_TYPE_ALL: combined numbering);
// -1, out unchanged, for an index outside the list or an unknown type.
int MemMap_GetRegion(int type, int index, MEMMAP_REGION* region);
// The list of a type 0 to 2, else null.
MEMMAP_LIST* MemMap_GetList(int type);
// Sorts in place, stably; -1 for a missing or empty list or an unknown order.
int MemMap_SortRegions(MEMMAP_LIST* list, int order);
// In a list in start order: the index of the last region whose key (order
// start or FileOffset) is at or below the value, 0 when the value lies below
// all; -1 for an empty list, an unknown type or another order. REGION_TYPE_ALL
// searches the symbols, else the sections, else the segments (the index is the
// same in the combined numbering).
int MemMap_FindRegion(int type, int order, U64 value);
// Regions at the level related to the one at the index: itself at its own
// level; its descendants at a deeper one; walking back, its ancestor (level
// 0, at most 1) at a shallower one. Returns the count; stores at most
// maxCount indices.
int MemMap_FindRegionsAtLevel(int type, int index, int level, int maxCount, int* indices);
// Of each run of identical neighbours (same Addr and Size) the last stays,
// taking the previous one's Id as its AliasId; 0.
int MemMap_RemoveAliases(MEMMAP_LIST* list);

// --- Layout pass, in this order (MemMap_UpdateLayout) ---

void MemMap_ComputeLevels();
int MemMap_CompactLayout();
void MemMap_RenumberRegions();
int MemMap_ComputeBounds();
void MemMap_UpdateLayout();

void MemMap_GetBounds(MEMMAP_BOUNDS* bounds);
// The deepest Level in the list of a type 0 to 2; 0 otherwise.
U32 MemMap_GetDeepestLevel(int type);

// --- Names ---

// Segment: its name ("" for none); section: its name in the program file;
// symbol: its symbol name. -1 (and "") for a section or symbol without one.
int MemMap_GetRegionName(const MEMMAP_REGION* region, QString* name);

// --- Program file (MemoryMapProgram.cpp) ---

// Stores the file, adds its sections and symbols, sorts both lists, merges
// aliases and runs the layout pass; 0. A file the program-file engine does
// not have open, or one it is busy with, adds nothing.
int MemMap_LoadProgramFile(ELF_FILE* file);
// Sections with the allocate or execute flag and a size; the number added.
int MemMap_AddSections();
// Object and function symbols with a size and a name not beginning with
// ".L", "$" or "?"; function addresses aligned down to the instruction
// alignment (the Thumb bit cleared). The number added.
int MemMap_AddSymbols();
// Frees the sections and symbols; both lists empty with capacity 4.
void MemMap_ClearProgramRegions();

// --- Memory-map files (MemoryMapImport.cpp) ---

// Adds the segment elements of the file to the segments, merges identical
// ones and runs the layout pass. Returns the number of segments added: those
// whose start and size the list did not hold before. A file that cannot be
// read or parsed adds nothing and logs a warning with its path and the reason.
int MemMap_LoadXmlFile(const char* path);
// Frees every segment and segment name; both lists empty with capacity 4.
void MemMap_ClearSegments();
// A segment element of a memory-map file as read, not yet in the map.
struct MEMMAP_FILE_SEGMENT {
  MEMMAP_REGION region;
  QByteArray name;
};
// The segment elements of the file, read without touching the map: 0, or
// -1 with no segments and the reasons in *errors (the file unreadable or not
// well formed; each element lacking an attribute). Nothing is logged.
int MemMap_ReadXmlFile(const char* path, std::vector<MEMMAP_FILE_SEGMENT>* segments, QStringList* errors);
// Adds the segments read, merges identical ones and lays the map out.
void MemMap_AddFileSegments(const std::vector<MEMMAP_FILE_SEGMENT>& segments);
// The file's segments in place of all there were, merged and laid out as
// MemMap_LoadXmlFile does; -1 with the reasons, the map unchanged, when the
// file does not read whole.
int MemMap_ReplaceSegments(const char* path, QStringList* errors);
// A record and name from an element whose name contains "MemorySegment";
// -1 otherwise, or with a message when "start", "size", "access" or "name"
// is missing. The name lives in the module's text buffer until the next call.
int MemMap_ParseSegment(XmlDocument* doc, const XmlNode* element, MEMMAP_REGION* region, const char** name);
// The value of the attribute (name without regard to case) in the module's
// text buffer; -1 when the element has none.
int MemMap_GetXmlAttribute(const XmlNode* element, const char* name, const char** value);
// "ReadOnly", "Read/Write", "WriteOnly" (any case) as MEMMAP_ACCESS, else 0;
// -1 only for a missing argument.
int MemMap_ParseAccess(const char* text, U32* access);

// --- Hooks ---

// The callback of every message; null drops them.
void MemMap_SetLogCallback(MEMMAP_LOG_FUNC log);
// The allocator of lists, records and names (null: the C library's); lets
// tests make an allocation fail. Kept by MemMap_Init and MemMap_Free.
void MemMap_SetReallocFunc(MEMMAP_REALLOC_FUNC func);
