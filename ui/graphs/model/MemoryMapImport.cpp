// Memory segments from memory-map files: the root element's children whose
// name contains "MemorySegment", each with the attributes start, size,
// access and name (names without regard to case, numbers in C notation read
// up to their first other character, 32 bits).
#include "ui/graphs/model/MemoryMap.h"
#include "ui/graphs/model/MemoryMapState.h"

#include "core/Util.h"
#include "core/XmlReader.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

using namespace memmap;

namespace {

// Turns XML elements into segment regions and puts them into the shared map. ParseSegment serves
// two routes: MemMap_LoadXmlFile logs elements that lack an attribute and adds the good ones to
// the segments already there, while MemMap_ReadXmlFile collects the errors and hands over segments
// only when there were none, so that MemMap_ReplaceSegments can swap them in. Element names and
// attribute values pass through the one buffer Map().text, so each value must be used or copied
// before the next lookup. After adding, both routes sort the segment list, remove aliases and
// update the layout, in that order.
typedef std::pair<U64, U64> SegmentKey;  // start, size

std::vector<SegmentKey> SegmentKeys()
{
  std::vector<SegmentKey> keys;
  const MEMMAP_LIST& list = Map().lists[REGION_TYPE_SEGMENT];
  keys.reserve(size_t(list.count));
  for (I32 i = 0; i < list.count; ++i)
    keys.emplace_back(list.items[i]->Addr, list.items[i]->Size);
  // MemMap_LoadXmlFile looks keys up with std::binary_search, which needs them in ascending order.
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool EqualNoCase(const char* a, const char* b)
{
  for (; *a && *b; ++a, ++b) {
    const char ca = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
    const char cb = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
    if (ca != cb)
      return false;
  }
  // The loop stops at the end of the shorter string, so the strings are equal only if both ended:
  // "name" against "names" compares the terminator with 's' and fails. Only ASCII letters are
  // folded.
  return *a == *b;
}

// The number at the start of the value; 0 when it does not begin with one.
U32 ReadNumber(const char* text)
{
  // The parse result is not checked, so a value such as "abc" counts as present and reads as 0
  // rather than as a missing attribute.
  U32 value = 0;
  UTIL_ParseU32(text, &value);
  return value;
}

void ReportMissing(const char* attribute)
{
  // The fixed text takes 68 characters, which leaves room for an attribute name of up to 27 and
  // the terminator.
  char text[96];
  UTIL_snprintf(text, sizeof text, "Cannot parse segment description. '%s' attribute expected but missing.", attribute);
  Log(text);
}

}  // namespace

void MemMap_ClearSegments()
{
  State& map = Map();
  FreeList(&map.lists[REGION_TYPE_SEGMENT]);
  ResetList(&map.lists[REGION_TYPE_SEGMENT]);
  // A segment's Id is an index into this table, so the names may go only together with the segment
  // list freed above.
  FreeNames(&map.names);
  map.names.items = static_cast<char**>(Alloc(kInitialCapacity * sizeof(char*)));
  // The capacity follows the allocation: when it fails, 0 keeps anyone from writing through the
  // null items.
  map.names.capacity = map.names.items ? kInitialCapacity : 0;
}

// The result points into the shared buffer and holds until the next lookup or ParseSegment call.
// The first matching attribute wins, one without a value gives an empty string, and -1 means
// absent. A null value pointer just tests for presence, but the buffer is overwritten all the
// same.
int MemMap_GetXmlAttribute(const XmlNode* element, const char* name, const char** value)
{
  if (!element || !name)
    return -1;
  for (const XmlAttribute* a = element->firstAttribute; a; a = a->next) {
    if (a->name && EqualNoCase(a->name, name)) {
      char* buffer = Map().text;
      UTIL_CopyString(buffer, a->value ? a->value : "", kTextBufferSize);
      if (value)
        *value = buffer;
      return 0;
    }
  }
  return -1;
}

int MemMap_ParseAccess(const char* text, U32* access)
{
  if (!text || !access)
    return -1;
  static const struct {
    const char* text;
    U32 access;
  } kKinds[] = {
    {"ReadOnly", MEMMAP_ACCESS_READ_ONLY},
    {"Read/Write", MEMMAP_ACCESS_READ_WRITE},
    {"WriteOnly", MEMMAP_ACCESS_WRITE_ONLY},
  };
  *access = MEMMAP_ACCESS_UNKNOWN;
  // An unknown word is not an error: the access stays MEMMAP_ACCESS_UNKNOWN and the result is 0,
  // whereas "read/write" matches despite its case.
  for (const auto& kind : kKinds) {
    if (EqualNoCase(text, kind.text))
      *access = kind.access;
  }
  return 0;
}

namespace {

// MemMap_ParseSegment without its message: the first missing attribute in
// *missing instead.
int ParseSegment(const XmlNode* element, MEMMAP_REGION* region, const char** name, const char** missing)
{
  *missing = nullptr;
  if (!element || !region)
    return -1;
  *region = MEMMAP_REGION();
  char* buffer = Map().text;
  UTIL_CopyString(buffer, element->name ? element->name : "", kTextBufferSize);
  // Unlike attribute names, the element name is matched with regard to case. Other elements return
  // -1 with *missing still null, which is how the callers tell them from faulty segments.
  if (!std::strstr(buffer, "MemorySegment"))
    return -1;
  const char* value = nullptr;
  if (MemMap_GetXmlAttribute(element, "start", &value) < 0) {
    *missing = "start";
    return -1;
  }
  // Converted at once, because the lookup of "size" overwrites the text that value points to.
  region->Addr = ReadNumber(value);
  region->FileOffset = region->Addr;
  if (MemMap_GetXmlAttribute(element, "size", &value) < 0) {
    *missing = "size";
    return -1;
  }
  region->Size = ReadNumber(value);
  if (MemMap_GetXmlAttribute(element, "access", &value) < 0) {
    *missing = "access";
    return -1;
  }
  MemMap_ParseAccess(value, &region->Access);
  // Last, so that the name stays in the buffer for the caller.
  if (MemMap_GetXmlAttribute(element, "name", &value) < 0) {
    *missing = "name";
    return -1;
  }
  if (name)
    *name = value;
  region->Type = REGION_TYPE_SEGMENT;
  return 0;
}

QString MissingText(const char* attribute)
{
  return QStringLiteral("Cannot parse segment description. '%1' attribute expected but missing.")
    .arg(QLatin1String(attribute));
}

}  // namespace

// Logs only a missing attribute; an element that is no segment gives -1 silently. On success *name
// points into the shared buffer, so use it before parsing the next element.
int MemMap_ParseSegment(XmlDocument*, const XmlNode* element, MEMMAP_REGION* region, const char** name)
{
  const char* missing = nullptr;
  const int result = ParseSegment(element, region, name, &missing);
  if (missing)
    ReportMissing(missing);
  return result;
}

int MemMap_ReadXmlFile(const char* path, std::vector<MEMMAP_FILE_SEGMENT>* segments, QStringList* errors)
{
  segments->clear();
  errors->clear();
  XmlDocument* doc = ReadXmlFile(path);
  if (!doc || !doc->root) {
    errors->append(QString::fromUtf8(doc && doc->error ? doc->error : "the file cannot be opened or is empty"));
  } else {
    int index = 0;
    // The index advances for every child of the root, segment or not, so the number in a message
    // is the element's position in the file, counted from 1.
    for (const XmlNode* element = doc->root->firstChild; element; element = element->next, ++index) {
      MEMMAP_FILE_SEGMENT segment;
      const char* name = nullptr;
      const char* missing = nullptr;
      if (ParseSegment(element, &segment.region, &name, &missing) == 0) {
        // QByteArray makes its own copy here; the next element overwrites the buffer behind name.
        segment.name = QByteArray(name ? name : "");
        segments->push_back(segment);
      } else if (missing) {
        // The last two texts go in with one arg call, so a "%3" inside an element name is not
        // taken for a placeholder.
        errors->append(QStringLiteral("element %1 (%2): %3")
                         .arg(index + 1)
                         .arg(QString::fromUtf8(element->name ? element->name : ""), MissingText(missing)));
      }
    }
  }
  // Freed only now, since the messages above still read the document's error text and element
  // names.
  FreeXmlDocument(doc);
  if (errors->isEmpty())
    return 0;
  // All or nothing: one faulty segment discards the good ones too, so callers never get half a
  // file.
  segments->clear();
  return -1;
}

void MemMap_AddFileSegments(const std::vector<MEMMAP_FILE_SEGMENT>& segments)
{
  // A size of 0 is refused without a message.
  for (const MEMMAP_FILE_SEGMENT& segment : segments)
    MemMap_AddRegion(&segment.region, segment.name.constData());
  MEMMAP_LIST* list = MemMap_GetList(REGION_TYPE_SEGMENT);
  MemMap_SortRegions(list, MEMMAP_ORDER_START);
  MemMap_RemoveAliases(list);
  MemMap_UpdateLayout();
}

int MemMap_ReplaceSegments(const char* path, QStringList* errors)
{
  std::vector<MEMMAP_FILE_SEGMENT> segments;
  // The file is read completely before anything is cleared, so a failure leaves the present
  // segments as they were.
  if (MemMap_ReadXmlFile(path, &segments, errors) < 0)
    return -1;
  MemMap_ClearSegments();
  MemMap_AddFileSegments(segments);
  return 0;
}

int MemMap_LoadXmlFile(const char* path)
{
  // Taken before anything is added, as the count at the end compares the finished list with it.
  const std::vector<SegmentKey> before = SegmentKeys();
  XmlDocument* doc = ReadXmlFile(path);
  if (!doc || !doc->root) {
    const char* reason = doc && doc->error ? doc->error : "the file cannot be opened or is empty";
    const QByteArray text = QByteArray("Cannot read memory map file ") + (path ? path : "") + ": " + reason;
    Log(text.constData());
  } else {
    // The root's children only; what follows the root is not part of the map.
    for (const XmlNode* element = doc->root->firstChild; element; element = element->next) {
      MEMMAP_REGION segment;
      const char* name = nullptr;
      // A size of 0 is refused without a message.
      if (MemMap_ParseSegment(doc, element, &segment, &name) == 0)
        MemMap_AddRegion(&segment, name);
    }
  }
  FreeXmlDocument(doc);

  MEMMAP_LIST* segments = MemMap_GetList(REGION_TYPE_SEGMENT);
  MemMap_SortRegions(segments, MEMMAP_ORDER_START);
  MemMap_RemoveAliases(segments);
  MemMap_UpdateLayout();

  // Identical segments merged with those already there were not added.
  int added = 0;
  for (I32 i = 0; i < segments->count; ++i) {
    // Start and size must both match: with (0x1000, 0x100) there before, an entry (0x1000, 0x200)
    // counts as added.
    const SegmentKey key(segments->items[i]->Addr, segments->items[i]->Size);
    if (!std::binary_search(before.begin(), before.end(), key))
      ++added;
  }
  return added;
}
