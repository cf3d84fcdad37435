// The target's memory map: three region lists by type, each kept sorted by
// start ascending, then size descending (MemoryMap_CompareRegions). Type 0
// are the segments, which alone carry names (a name list parallel to the
// segment list). The derived values (index, nesting level, gap, bounds) are
// recomputed by the update functions after a change. The map belongs to the
// engine (device/Engine.h); the main window empties it when the project goes,
// so a project starts with no map. GUI thread only.
// Functions return 0 on success and -1 on failure.
#pragma once

#include "core/Types.h"

#include <QString>
#include <QStringList>

enum MEMORY_REGION_TYPES { MR_SEGMENT = 0, MR_SECTION = 1, MR_USAGE = 2, MR_TYPE_COUNT = 3 };

struct MEMORY_REGION {
  U64 start = 0;
  U64 size = 0;
  U64 start2 = 0;     // a second copy of the start address
  U32 access = 0;     // ACCESS_TYPES
  U32 type = 0;       // MEMORY_REGION_TYPES
  int index = 0;      // position in its list
  int level = 0;      // how many regions of its list contain it
  U64 gapAfter = 0;   // free bytes up to the next region of its list that starts past its end
};

struct MEMORY_MAP_BOUNDS {
  U64 lowestStart = 0;
  U64 highestStart = 0;
  U64 highestEnd = 0;
  int count = 0;
};

// Strict weak order: start ascending, then the larger region first.
bool MemoryMap_CompareRegions(const MEMORY_REGION& a, const MEMORY_REGION& b);

// The last region in the list's order whose start is not above the
// address, else the first region; -1 only for an empty list or unknown type.
int MemoryMap_FindRegion(int type, int mode, U64 address);
int MemoryMap_GetRegion(int type, int index, MEMORY_REGION* region);
// Appended at the end of its list (sort afterwards); -1 for a size of 0 or
// an unknown type. The name counts for segments only; empty means none.
int MemoryMap_AddRegion(const MEMORY_REGION& region, const QString& name);
int MemoryMap_GetRegionCount(int type);
// The name of segment index; empty for none.
QString MemoryMap_GetSegmentName(int index);
// Deletes every region of the type (segments with their names).
void MemoryMap_Clear(int type);
// Deletes every region of every type and resets the bounds.
void MemoryMap_ClearAll();
// Sorts a list with MemoryMap_CompareRegions, keeping names with segments.
void MemoryMap_Sort(int type);

// Imports the "MemorySegment" elements (attributes start, size, access,
// name) of a memory-map file as segments, sorts them, drops repeated
// segments and recomputes the derived values. A bad element is skipped with
// a warning to the log outputs. -1 when the file does not parse.
int MemoryMap_Load(const QString& path);

void MemoryMap_UpdateLevels();
void MemoryMap_UpdateGaps();
void MemoryMap_UpdateIndices();
void MemoryMap_UpdateBounds();
// The bounds over every list, as the last MemoryMap_UpdateBounds found them.
MEMORY_MAP_BOUNDS MemoryMap_GetBounds();
