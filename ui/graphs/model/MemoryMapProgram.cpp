// The memory map's regions from the program file (allocated sections, object
// and function symbols) and the names of all regions.
#include "ui/graphs/model/MemoryMap.h"
#include "ui/graphs/model/MemoryMapState.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/store/StoreServices.h"

using namespace memmap;

namespace {

// Fills the section and symbol lists from the program file and finds the name of a region of any
// kind. Sections and symbols store only their index in the file as Id, and MemMap_GetRegionName
// looks the name up through Map().programFile when asked, so that pointer must stay valid as long
// as these regions exist. Segments take their names from the map's own table instead.
// MemMap_LoadProgramFile sets the pointer, adds both kinds, then sorts, removes aliases and
// updates the layout; MemMap_ClearProgramRegions undoes this.
constexpr U32 kSectionAlloc = 2;    // SHF_ALLOC
constexpr U32 kSectionExecute = 4;  // SHF_EXECINSTR

bool IsFunctionType(U32 type)
{
  return type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC;
}

// Local labels and mapping symbols ("$t", "$d") mark places, not objects.
bool IsMarkerName(const char* name)
{
  // The second character is read only after a '.', so an empty name is fine; ".text" is no marker,
  // ".L12" is.
  return name && ((name[0] == '.' && name[1] == 'L') || name[0] == '$' || name[0] == '?');
}

}  // namespace

// Only appends: regions of an earlier file have to be cleared first, or their Ids would be looked
// up in the new one.
int MemMap_LoadProgramFile(ELF_FILE* file)
{
  // Set first, because both Add functions take the file from the map's state.
  Map().programFile = file;
  MemMap_AddSections();
  MemMap_AddSymbols();
  for (int type : {REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    MEMMAP_LIST* list = MemMap_GetList(type);
    MemMap_SortRegions(list, MEMMAP_ORDER_START);
    MemMap_RemoveAliases(list);
  }
  MemMap_UpdateLayout();
  return 0;
}

int MemMap_AddSections()
{
  ELF_FILE* file = Map().programFile;
  int added = 0;
  const U32 count = ELF_GetSectionCount(file);
  for (U32 i = 0; i < count; ++i) {
    // The checked flags read 0 while the program-file engine is busy.
    const U32 flags = ELF_GetSectionFlagsChecked(file, i);
    const U32 size = ELF_GetSectionSize(file, i);
    // Either flag is enough: flags of 6 pass, while 0, as for typical debug sections, or 1 do not.
    if (!(flags & (kSectionAlloc | kSectionExecute)) || size == 0)
      continue;
    MEMMAP_REGION section;
    section.Addr = ELF_GetSectionAddr(file, i);
    section.FileOffset = section.Addr;
    section.Size = size;
    section.Id = i;
    section.Type = REGION_TYPE_SECTION;
    if (MemMap_AddRegion(&section, nullptr) == 0)
      ++added;
  }
  return added;
}

int MemMap_AddSymbols()
{
  ELF_FILE* file = Map().programFile;
  int added = 0;
  const U32 count = ELF_GetSymCount(file);
  for (U32 i = 0; i < count; ++i) {
    const ELF_SYM_HANDLE handle = ELF_GetSymHandle(file, static_cast<I32>(i));
    const U32 size = ELF_GetSymSize(handle);
    const U32 type = ELF_GetSymTag(handle);
    if (size == 0 || (type != ELF_STT_OBJECT && !IsFunctionType(type)) || IsMarkerName(ELF_GetSymName(handle)))
      continue;
    U32 addr = ELF_GetSymValue(handle);
    // On Arm, bit 0 of a function symbol's value marks Thumb code and is not part of the address.
    // Objects keep their value, since data may lie at an odd address.
    if (IsFunctionType(type))
      addr = ElfApi::AlignDown(addr);
    MEMMAP_REGION symbol;
    symbol.Addr = addr;
    symbol.FileOffset = addr;
    symbol.Size = size;
    symbol.Id = i;
    symbol.Type = REGION_TYPE_SYMBOL;
    if (MemMap_AddRegion(&symbol, nullptr) == 0)
      ++added;
  }
  return added;
}

void MemMap_ClearProgramRegions()
{
  State& map = Map();
  for (int type : {REGION_TYPE_SECTION, REGION_TYPE_SYMBOL}) {
    FreeList(&map.lists[type]);
    ResetList(&map.lists[type]);
  }
  // Names of sections and symbols are no longer looked up in it.
  map.programFile = nullptr;
}

int MemMap_GetRegionName(const MEMMAP_REGION* region, QString* name)
{
  if (!region || !name)
    return -1;
  name->clear();
  const State& map = Map();
  const char* text = nullptr;
  switch (region->Type) {
  case REGION_TYPE_SEGMENT:
    if (region->Id < static_cast<U32>(map.names.count) && map.names.items[region->Id])
      *name = QString::fromUtf8(map.names.items[region->Id]);
    // A segment without a name still succeeds with an empty string; a nameless section or symbol
    // gives -1 below.
    return 0;
  case REGION_TYPE_SECTION:
    text = ELF_GetSectionName(map.programFile, region->Id);
    break;
  case REGION_TYPE_SYMBOL:
    text = ELF_GetSymName(ELF_GetSymHandle(map.programFile, static_cast<I32>(region->Id)));
    break;
  default:
    return -1;
  }
  if (!text || !*text)
    return -1;
  *name = QString::fromUtf8(text);
  return 0;
}
