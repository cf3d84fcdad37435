// The memory map's state, shared by its source files (MemoryMap.cpp, the
// import and the program-file regions); nothing outside the module includes it.
#pragma once

#include "ui/graphs/model/MemoryMap.h"

namespace memmap {

constexpr U32 kInitialCapacity = 4;
constexpr int kListCount = 3;
constexpr U32 kTextBufferSize = 128;
constexpr MSG_FLAGS kLogFlags = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE;  // 26

// The segment names; a segment's Id indexes them, names are never removed
// one by one, so an Id stays valid while its segment lives.
struct NameList {
  char** items;
  U32 capacity;
  I32 count;
};

struct State {
  State();
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  MEMMAP_LIST lists[kListCount];
  NameList names;
  ELF_FILE* programFile = nullptr;
  MEMMAP_LOG_FUNC log = nullptr;
  MEMMAP_REALLOC_FUNC reallocFunc = nullptr;
  MEMMAP_BOUNDS bounds;
  U32 deepestLevel[kListCount] = {};
  // Element names and attribute values of the import, one at a time.
  char text[kTextBufferSize] = {};
};

State& Map();

void* Alloc(size_t size);
void* Grow(void* block, size_t size);
void Release(void* block);

// The list at its initial capacity (capacity 0 when that cannot be allocated).
void ResetList(MEMMAP_LIST* list);
void FreeList(MEMMAP_LIST* list);
void FreeNames(NameList* names);

void Log(const char* text);

inline bool IsListType(int type)
{
  return type >= REGION_TYPE_SEGMENT && type <= REGION_TYPE_SYMBOL;
}

// Addr + Size, kept below 2^64.
inline U64 EndOf(const MEMMAP_REGION& r)
{
  return r.Addr + r.Size < r.Addr ? ~0ull : r.Addr + r.Size;
}

}  // namespace memmap
