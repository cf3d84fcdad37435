/*
 * Holds the engine's memory regions in one vector per type, finds regions by address and derives
 * their nesting, gaps and bounds. Regions enter at the end of a list, through MemoryMap_AddRegion
 * or from a file through MemoryMap_Load, so MemoryMap_Sort has to run before MemoryMap_FindRegion
 * and MemoryMap_UpdateLevels give right answers. Segment names sit in a second list, and whatever
 * reorders or removes segments must do the same to the names. Level, gap, index and bounds are
 * snapshots that go stale with the next change until the update functions run again.
 */
#include "ui/graphs/MemoryMap.h"

#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/XmlReader.h"
#include "device/Engine.h"

#include <QFile>

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// Room reserved when the segments are cleared, not a limit: the vector grows past it.
constexpr int kSegmentCapacity = 4;

struct MemoryMapState {
  std::vector<MEMORY_REGION> regions[MR_TYPE_COUNT];
  QStringList segmentNames;  // parallel to regions[MR_SEGMENT]
  MEMORY_MAP_BOUNDS bounds;
};

MemoryMapState& Map()
{
  return EngineState<MemoryMapState>();
}

bool IsType(int type)
{
  return type >= 0 && type < MR_TYPE_COUNT;
}

// The end is exclusive: start 0x1000 and size 0x100 give 0x1100, the first address past the
// region.
U64 EndOf(const MEMORY_REGION& r)
{
  return r.start + r.size;
}

// An attribute with an empty value still sets present to true, which tells it apart from a missing
// one. Names match by exact case.
QString Attribute(const XmlNode* node, const char* name, bool* present)
{
  for (const XmlAttribute* a = node->firstAttribute; a; a = a->next) {
    if (qstrcmp(a->name, name) == 0) {
      *present = true;
      return QString::fromUtf8(a->value, static_cast<int>(a->valueLength));
    }
  }
  *present = false;
  return QString();
}

// Access texts of memory-map files, else a number.
bool ParseAccess(const QString& text, U32* access)
{
  static const struct {
    const char* text;
    U32 access;
  } kAccessTexts[] = {
    {"ReadOnly", AT_READ_ONLY},     {"Read", AT_READ_ONLY},       {"WriteOnly", AT_WRITE_ONLY},
    {"Write", AT_WRITE_ONLY},       {"Read/Write", AT_READ_WRITE}, {"ReadWrite", AT_READ_WRITE},
    {"NoAccess", AT_NO_ACCESS},     {"None", AT_NO_ACCESS},
  };
  for (const auto& a : kAccessTexts) {
    if (text.compare(QLatin1String(a.text), Qt::CaseInsensitive) == 0) {
      *access = a.access;
      return true;
    }
  }
  // Base 0 lets the prefix decide: "0x10" reads as 16, "10" as 10 and "010" as 8.
  bool ok = false;
  *access = text.toUInt(&ok, 0);
  return ok;
}

// One "MemorySegment" element as a segment; false (and a warning) when an
// attribute is missing or unreadable.
bool ReadSegment(const XmlNode* node, MEMORY_REGION* region, QString* name)
{
  static const char* const kRequired[] = {"name", "start", "size"};
  bool present = false;
  for (const char* attribute : kRequired) {
    Attribute(node, attribute, &present);
    if (!present) {
      LogWarning(QString("Cannot parse segment description. '%1' attribute expected but missing.").arg(attribute));
      return false;
    }
  }
  *name = Attribute(node, "name", &present);
  bool okStart = false;
  bool okSize = false;
  region->start = Attribute(node, "start", &present).trimmed().toULongLong(&okStart, 0);
  region->size = Attribute(node, "size", &present).trimmed().toULongLong(&okSize, 0);
  if (!okStart || !okSize) {
    LogWarning(QString("Cannot parse segment description. '%1' attribute is not a number.").arg(okStart ? "size" : "start"));
    return false;
  }
  // Access is optional and defaults to read/write, but a text that is there and cannot be read
  // rejects the whole segment.
  const QString access = Attribute(node, "access", &present);
  region->access = AT_READ_WRITE;
  if (present && !ParseAccess(access.trimmed(), &region->access)) {
    LogWarning(QStringLiteral("Cannot parse segment description. 'access' attribute not understood."));
    return false;
  }
  region->start2 = region->start;
  region->type = MR_SEGMENT;
  return true;
}

// Siblings are walked by the loop and children by recursion, so segments are found at any level
// down to the limit and are added in document order.
void CollectSegments(const XmlNode* node, int depth)
{
  // The reader bounds nesting; the walk still stops at a sane depth.
  for (; node && depth < 64; node = node->next) {
    if (qstrcmp(node->name, "MemorySegment") == 0) {
      MEMORY_REGION region;
      QString name;
      // The type is MR_SEGMENT here, so a size of 0 is the one reason left for MemoryMap_AddRegion
      // to fail.
      if (ReadSegment(node, &region, &name) && MemoryMap_AddRegion(region, name) < 0)
        LogWarning(QString("Memory segment %1 has size 0 and is ignored.").arg(name));
    }
    CollectSegments(node->firstChild, depth + 1);
  }
}

// Drops a segment equal in start, size and name to the one before it.
void DropRepeatedSegments()
{
  std::vector<MEMORY_REGION>& segments = Map().regions[MR_SEGMENT];
  QStringList& names = Map().segmentNames;
  // The index stays put after an erase, so the next segment is compared with the same predecessor
  // and a run of three equal ones shrinks to one.
  for (size_t i = 1; i < segments.size();) {
    const MEMORY_REGION& a = segments[i - 1];
    const MEMORY_REGION& b = segments[i];
    if (a.start == b.start && a.size == b.size && names[int(i - 1)] == names[int(i)]) {
      segments.erase(segments.begin() + static_cast<long>(i));
      names.removeAt(static_cast<int>(i));
    } else {
      ++i;
    }
  }
}

}  // namespace

// Putting the larger region first places a container before what it contains when both start
// together, which MemoryMap_UpdateLevels depends on.
bool MemoryMap_CompareRegions(const MEMORY_REGION& a, const MEMORY_REGION& b)
{
  if (a.start != b.start)
    return a.start < b.start;
  return a.size > b.size;
}

// The region found need not contain the address. With starts 0x1000, 0x2000 and 0x3000, address
// 0x2800 ends the search at low = 2 and gives index 1; address 0x500 ends at low = 0 and gives
// index 0.
int MemoryMap_FindRegion(int type, int mode, U64 address)
{
  Q_UNUSED(mode);  // every caller searches the same way
  if (!IsType(type) || Map().regions[type].empty())
    return -1;
  const std::vector<MEMORY_REGION>& list = Map().regions[type];
  // The first region starting above the address; the one before it wins.
  int low = 0;
  int high = static_cast<int>(list.size());
  while (low < high) {
    const int mid = (low + high) / 2;
    if (list[static_cast<size_t>(mid)].start <= address)
      low = mid + 1;
    else
      high = mid;
  }
  return low > 0 ? low - 1 : 0;
}

int MemoryMap_GetRegion(int type, int index, MEMORY_REGION* region)
{
  if (!IsType(type) || !region || index < 0 || index >= static_cast<int>(Map().regions[type].size()))
    return -1;
  *region = Map().regions[type][static_cast<size_t>(index)];
  return 0;
}

int MemoryMap_AddRegion(const MEMORY_REGION& region, const QString& name)
{
  if (!IsType(static_cast<int>(region.type)) || region.size == 0)
    return -1;
  std::vector<MEMORY_REGION>& list = Map().regions[region.type];
  list.push_back(region);
  // Even an empty name is appended, or the names after it would shift against their segments.
  if (region.type == MR_SEGMENT)
    Map().segmentNames << name;
  return 0;
}

int MemoryMap_GetRegionCount(int type)
{
  return IsType(type) ? static_cast<int>(Map().regions[type].size()) : 0;
}

QString MemoryMap_GetSegmentName(int index)
{
  return Map().segmentNames.value(index);
}

void MemoryMap_Clear(int type)
{
  if (!IsType(type))
    return;
  // A fresh vector releases the old storage, which clear() would keep. The bounds are left as they
  // were.
  Map().regions[type] = std::vector<MEMORY_REGION>();
  if (type == MR_SEGMENT) {
    Map().regions[type].reserve(kSegmentCapacity);
    Map().segmentNames.clear();
  }
}

void MemoryMap_ClearAll()
{
  for (int type = 0; type < MR_TYPE_COUNT; ++type)
    MemoryMap_Clear(type);
  Map().bounds = MEMORY_MAP_BOUNDS();
}

void MemoryMap_Sort(int type)
{
  if (!IsType(type))
    return;
  std::vector<MEMORY_REGION>& list = Map().regions[type];
  std::vector<size_t> order(list.size());
  std::iota(order.begin(), order.end(), size_t(0));
  // An order of indices is sorted instead of the regions, so the same order can then be applied to
  // the names. Being stable, it keeps equal regions in the order they were added.
  std::stable_sort(order.begin(), order.end(),
                   [&list](size_t a, size_t b) { return MemoryMap_CompareRegions(list[a], list[b]); });
  std::vector<MEMORY_REGION> sorted;
  QStringList names;
  sorted.reserve(list.size());
  for (size_t i : order) {
    sorted.push_back(list[i]);
    if (type == MR_SEGMENT)
      names << Map().segmentNames.value(static_cast<int>(i));
  }
  list.swap(sorted);
  if (type == MR_SEGMENT)
    Map().segmentNames = names;
}

// The file's segments join those already in the map. A file that does not parse returns before the
// map is touched.
int MemoryMap_Load(const QString& path)
{
  XmlDocument* doc = ReadXmlFile(QFile::encodeName(path).constData());
  if (!doc || !doc->root) {
    LogWarning(QString("Cannot read memory map file %1%2").arg(path, doc && doc->error ? QString(": ") + doc->error : QString()));
    FreeXmlDocument(doc);
    return -1;
  }
  CollectSegments(doc->root, 0);
  FreeXmlDocument(doc);
  // Sorting comes first because the steps after it compare neighbours or read list positions.
  MemoryMap_Sort(MR_SEGMENT);
  DropRepeatedSegments();
  MemoryMap_UpdateLevels();
  MemoryMap_UpdateGaps();
  MemoryMap_UpdateIndices();
  MemoryMap_UpdateBounds();
  return 0;
}

void MemoryMap_UpdateLevels()
{
  for (std::vector<MEMORY_REGION>& list : Map().regions) {
    // Sorted lists: the open containers are a stack of ends.
    std::vector<U64> open;
    for (MEMORY_REGION& r : list) {
      // An end equal to the start counts as closed. With regions 0x0-0x100, 0x10-0x20 and
      // 0x20-0x30, the third pops the second and gets level 1, not 2.
      while (!open.empty() && open.back() <= r.start)
        open.pop_back();
      r.level = static_cast<int>(open.size());
      open.push_back(EndOf(r));
    }
  }
}

void MemoryMap_UpdateGaps()
{
  for (std::vector<MEMORY_REGION>& list : Map().regions) {
    for (size_t i = 0; i < list.size(); ++i) {
      // Stays 0 when no later region starts at or past this one's end, and is also 0 when the next
      // one touches it. Regions starting inside are passed over: 0x0-0x100 followed by starts 0x80
      // and 0x180 has a gap of 0x80.
      list[i].gapAfter = 0;
      for (size_t j = i + 1; j < list.size(); ++j) {
        if (list[j].start >= EndOf(list[i])) {
          list[i].gapAfter = list[j].start - EndOf(list[i]);
          break;
        }
      }
    }
  }
}

void MemoryMap_UpdateIndices()
{
  for (std::vector<MEMORY_REGION>& list : Map().regions) {
    for (size_t i = 0; i < list.size(); ++i)
      list[i].index = static_cast<int>(i);
  }
}

void MemoryMap_UpdateBounds()
{
  MEMORY_MAP_BOUNDS bounds;
  bool first = true;
  for (const std::vector<MEMORY_REGION>& list : Map().regions) {
    for (const MEMORY_REGION& r : list) {
      // The first region sets the values outright, since the initial 0 would win every minimum.
      // The highest end is tracked apart from the highest start because a container can end after
      // a region that starts later.
      bounds.lowestStart = first ? r.start : std::min(bounds.lowestStart, r.start);
      bounds.highestStart = first ? r.start : std::max(bounds.highestStart, r.start);
      bounds.highestEnd = first ? EndOf(r) : std::max(bounds.highestEnd, EndOf(r));
      first = false;
      ++bounds.count;
    }
  }
  Map().bounds = bounds;
}

MEMORY_MAP_BOUNDS MemoryMap_GetBounds()
{
  return Map().bounds;
}
