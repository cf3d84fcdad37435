// Memory-map files as segments: the fuzzing seed and firmware/common/mk66.ld's
// MEMORY written as a memory-map file, then one table of element and
// attribute names, numbers, access texts, missing attributes and files the
// reader refuses; importing twice, a segment added after an import, and an
// import whose segment array cannot grow.
#include "core/XmlReader.h"
#include "tests/support/Firmware.h"
#include "ui/graphs/model/MemoryMap.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarsus::test::memmapimport {

// A file of the source tree: beside this test, else above the build's firmware.
QString SourceFile(const QString& relative)
{
  // The test sits three directories below the source root, so three steps up from the directory of
  // `__FILE__` reach it, and `relative` is then taken from the root.
  const QString beside = QFileInfo(QStringLiteral(__FILE__)).absolutePath() + "/../../../" + relative;
  // The compiled-in source path may not exist where the test runs, so it counts only if the file
  // is there; the canonical path drops the "/../../../" part.
  if (QFileInfo(beside).isFile())
    return QFileInfo(beside).canonicalFilePath();
  // Climbs one directory per turn and returns the nearest match. The loop stops on reaching the
  // file system root, which is itself not searched.
  for (QDir dir(QString::fromStdString(FirmwareDir())); !dir.isRoot(); dir.cdUp()) {
    if (QFileInfo(dir.filePath(relative)).isFile())
      return dir.filePath(relative);
  }
  // An empty path means not found; the tests assert on it before they import anything.
  return QString();
}

// A linker script's MEMORY lines as a memory-map file: "rx" is read only,
// anything writable read/write.
QByteArray MemoryMapOfLinkerScript(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return QByteArray();
  // Captures: 1 name, 2 attribute letters, 3 origin, 4 decimal length, 5 an optional K or M. The
  // multiline option lets ^ match at each line; without it only the very start of the script could
  // match.
  const QRegularExpression line(
    R"(^\s*(\w+)\s*\((\w+)\)\s*:\s*ORIGIN\s*=\s*(0x[0-9A-Fa-f]+|\d+)\s*,\s*LENGTH\s*=\s*(\d+)([KM]?))",
    QRegularExpression::MultilineOption);
  QByteArray xml = "<!DOCTYPE MemoryMap>\n<MemoryMap>\n";
  for (auto it = line.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    // No suffix leaves the length in bytes. A length of 64K becomes 64 * 1024 = 65536, written
    // below as 0x10000.
    const U64 unit = m.captured(5) == "K" ? 1024 : m.captured(5) == "M" ? 1024 * 1024 : 1;
    // The origin is copied as text, so hexadecimal and decimal origins both reach the importer as
    // the script spells them, while the size is computed and always written in hexadecimal.
    xml += QString("  <MemorySegment name=\"%1\" start=\"%2\" size=\"0x%3\" access=\"%4\"/>\n")
             .arg(m.captured(1), m.captured(3))
             .arg(m.captured(4).toULongLong() * unit, 0, 16)
             .arg(m.captured(2).contains('w') ? "Read/Write" : "ReadOnly")
             .toUtf8();
  }
  return xml + "</MemoryMap>\n";
}

// "name addr+size aAccess" per segment, in list order.
std::string Segments()
{
  QStringList rows;
  for (int i = 0; i < MemMap_GetRegionCount(REGION_TYPE_SEGMENT); ++i) {
    MEMMAP_REGION r;
    EXPECT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, i, &r), 0);
    QString name;
    // The name is looked up through the map rather than taken from the record, so each row also
    // checks that names stay with their segments after sorting and merging.
    MemMap_GetRegionName(&r, &name);
    // Start and size are hexadecimal without a prefix, access is decimal: "RAM 20000000+20000 a2"
    // is 0x20000 bytes at 0x20000000 with access 2.
    rows << QString("%1 %2+%3 a%4").arg(name).arg(r.Addr, 0, 16).arg(r.Size, 0, 16).arg(r.Access);
  }
  return rows.join(", ").toStdString();
}

// The log callback is a plain function without a context argument, so it shares its messages with
// the tests through this static list. The list outlives a test case and has to be cleared before
// messages are counted.
QStringList& Messages()
{
  static QStringList messages;
  return messages;
}

int Capture(const char* text, MSG_FLAGS flags)
{
  EXPECT_EQ(flags, MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE);
  Messages() << QString::fromUtf8(text);
  return 0;
}

// The file is closed when `file` goes out of scope, so the text is on disk before the caller
// imports the returned path. The path is good only while `dir` exists.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& text)
{
  const QString path = dir.filePath(name);
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  return path;
}

// The encoded name is a temporary that lives until the end of the full expression, so the pointer
// stays valid throughout the call.
int Import(const QString& path)
{
  return MemMap_LoadXmlFile(QFile::encodeName(path).constData());
}

size_t g_largestBlock = 0;
// Refuses a request above the limit as a failed realloc would: it returns null and leaves the old
// block as it was.
void* LimitedRealloc(void* block, size_t size)
{
  return size > g_largestBlock ? nullptr : std::realloc(block, size);
}

const char kFileRefused[] = "Cannot read memory map file ";

// `added` is the import's return value and `segments` the map afterwards in start order; a refused
// file gives 0 and an empty list.
struct ImportCase {
  const char* name;
  QByteArray text;  // empty: the file named by `file`
  QString file;
  const char* segments;
  int added;
  // Messages in order; "refused" stands for the reader's refusal of the file
  // (path, ": " and its reason).
  QStringList messages;
};

TEST(MemoryMapImport, FilesAsSegments)
{
  const QString seed = SourceFile("tests/fuzz/seeds/xml/memorymap.xml");
  const QString mk66 = SourceFile("firmware/common/mk66.ld");
  ASSERT_FALSE(seed.isEmpty());
  ASSERT_FALSE(mk66.isEmpty());
  const QByteArray seg = R"( start="0x100" size="0x10" access="ReadOnly")";
  // In the number rows, 4294967297 is 2^32 + 1 and wraps to 1, "0x2000000G" stops at G and gives
  // 0x2000000, and " 5" stops at the space and gives 0. The sizes "0x", "-4" and "0" all come to
  // zero, so those segments are left out without a message.
  const ImportCase cases[] = {
    {"the fuzzing seed: a comment after the document type", {}, seed,
     "FLASH 8000000+100000 a1, RAM 20000000+20000 a2", 2, {}},
    {"mk66.ld's MEMORY", MemoryMapOfLinkerScript(mk66), {},
     "FLASH 0+200000 a1, SRAM_L 1fff0000+10000 a2, SRAM_U 20000000+30000 a2", 3, {}},
    {"element names: containing MemorySegment with its case",
     "<M><XMemorySegmentY name=\"X\"" + seg + "/><memorysegment name=\"L\"" + seg +
       "/><MemorySegments name=\"S\" start=\"0x30\" size=\"4\" access=\"ReadOnly\"/><Segment name=\"Z\"" + seg +
       "/></M>",
     {}, "S 30+4 a1, X 100+10 a1", 2, {}},
    {"attribute names without regard to case",
     R"(<M><MemorySegment NAME="A" START="0x100" Size="0x10" ACCESS="WriteOnly" other="1"/></M>)", {},
     "A 100+10 a4", 1, {}},
    {"numbers up to their first other character, in 32 bits",
     R"(<M>
        <MemorySegment name="G" start="0x2000000G" size="16" access="ReadOnly"/>
        <MemorySegment name="B" start=" 5" size="0X1f" access="ReadOnly"/>
        <MemorySegment name="W" start="4294967297" size="4" access="ReadOnly"/>
        <MemorySegment name="Z" start="0x40" size="0x" access="ReadOnly"/>
        <MemorySegment name="N" start="0x50" size="-4" access="ReadOnly"/>
        <MemorySegment name="O" start="0x60" size="0" access="ReadOnly"/>
      </M>)",
     {}, "B 0+1f a1, W 1+4 a1, G 2000000+10 a1", 3, {}},
    {"access texts",
     R"(<M>
        <MemorySegment name="r" start="0x10" size="1" access="readonly"/>
        <MemorySegment name="o" start="0x20" size="1" access="RO"/>
        <MemorySegment name="w" start="0x30" size="1" access="READ/WRITE"/>
        <MemorySegment name="x" start="0x40" size="1" access="writeonly"/>
        <MemorySegment name="e" start="0x50" size="1" access=""/>
      </M>)",
     {}, "r 10+1 a1, o 20+1 a0, w 30+1 a2, x 40+1 a4, e 50+1 a0", 5, {}},
    {"a missing attribute skips the element, the first missing one named",
     R"(<M>
        <MemorySegment name="A" start="0x100" access="ReadOnly"/>
        <MemorySegment name="B" start="0x200" size="0x10" access="ReadOnly"/>
        <MemorySegment name="C" start="0x300" size="0x10"/>
        <MemorySegment start="0x400" size="0x10" access="ReadOnly"/>
        <MemorySegment name="E" size="0x10"/>
      </M>)",
     {}, "B 200+10 a1", 1,
     {"Cannot parse segment description. 'size' attribute expected but missing.",
      "Cannot parse segment description. 'access' attribute expected but missing.",
      "Cannot parse segment description. 'name' attribute expected but missing.",
      "Cannot parse segment description. 'start' attribute expected but missing."}},
    {"the root's children only: not the root, deeper elements or what follows the root",
     "<MemorySegmentList name=\"R\"" + seg + "><Group><MemorySegment name=\"D\"" + seg +
       "/></Group><MemorySegment name=\"T\" start=\"0x200\" size=\"4\" access=\"ReadOnly\"/></MemorySegmentList>"
       "<MemorySegment name=\"After\"" + seg + "/>",
     {}, "T 200+4 a1", 1, {}},
    {"identical segments of one file merge into one",
     "<M><MemorySegment name=\"A\"" + seg + "/><MemorySegment name=\"B\"" + seg + "/></M>", {}, "B 100+10 a1", 1,
     {}},
    {"an XML declaration", "<?xml version=\"1.0\"?>\n<M><MemorySegment name=\"A\"" + seg + "/></M>", {}, "", 0,
     {"refused"}},
    {"a single-quoted value", "<M><MemorySegment name='A'" + seg + "/></M>", {}, "", 0, {"refused"}},
    {"text between tags", "<M>text<MemorySegment name=\"A\"" + seg + "/></M>", {}, "", 0, {"refused"}},
    {"a name with an underscore", "<M><Memory_Segment name=\"A\"" + seg + "/></M>", {}, "", 0, {"refused"}},
    {"an empty file", "", QStringLiteral("empty"), "", 0, {"refused"}},
    {"no file", {}, QStringLiteral("/no/such/map.xml"), "", 0, {"refused"}},
  };
  QTemporaryDir dir;
  int n = 0;
  for (const ImportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one map, so the segments of the case before must go first, or they would
    // show up in this one's list and merge with equal ones.
    MemMap_ClearSegments();
    MemMap_SetLogCallback(Capture);
    Messages().clear();
    QString path = c.file;
    // An empty text normally means that `file` is an existing path. The name "empty" is the
    // exception: it asks for a file with nothing in it to be written.
    if (!c.text.isEmpty() || path == "empty")
      path = WriteFile(dir, QString("map%1.xml").arg(++n), c.text);
    EXPECT_EQ(Import(path), c.added);
    EXPECT_EQ(Segments(), c.segments);
    // Fatal on a mismatch, because the loop below indexes both lists by the same position.
    ASSERT_EQ(Messages().size(), c.messages.size()) << Messages().join('\n').toStdString();
    for (int i = 0; i < c.messages.size(); ++i) {
      if (c.messages[i] == "refused") {
        // The reader's own reason is not pinned down, only that some text follows the prefix.
        const QString prefix = kFileRefused + path + ": ";
        EXPECT_TRUE(Messages()[i].startsWith(prefix) && Messages()[i].size() > prefix.size())
          << Messages()[i].toStdString();
      } else {
        EXPECT_EQ(Messages()[i], c.messages[i]);
      }
    }
  }
}

TEST(MemoryMapImport, ImportingAgainAndAddingAfter)
{
  const QString seed = SourceFile("tests/fuzz/seeds/xml/memorymap.xml");
  ASSERT_FALSE(seed.isEmpty());
  // Same start and size as the file's RAM under another name, so the import has something to merge
  // with.
  ASSERT_EQ(MemMap_AddSegment(0x20000000, 0x20000, "OWN"), 0);
  // The RAM of the file equals the segment there: merged, not added.
  EXPECT_EQ(Import(seed), 1);
  // Both segments are in the map by now, so each merges and none counts as added.
  EXPECT_EQ(Import(seed), 0);
  EXPECT_EQ(Segments(), "FLASH 8000000+100000 a1, RAM 20000000+20000 a2");
  MEMMAP_REGION ram;
  ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, 1, &ram), 0);
  // The merged record carries the id of the segment it replaced, which must differ from its own.
  EXPECT_NE(ram.AliasId, 0u);
  EXPECT_NE(ram.AliasId, ram.Id);
  // A segment added afterwards shows its own name, and the others theirs.
  ASSERT_EQ(MemMap_AddSegment(0x60000000, 0x1000, "EXT"), 0);
  EXPECT_EQ(Segments(), "FLASH 8000000+100000 a1, RAM 20000000+20000 a2, EXT 60000000+1000 a0");
  MEMMAP_BOUNDS bounds;
  MemMap_GetBounds(&bounds);
  EXPECT_EQ(bounds.Count, 3u);
  // The layout leaves out the space between segments, so its end is the sum of the three sizes,
  // 0x121000.
  EXPECT_EQ(bounds.LayoutEnd, 0x100000u + 0x20000u + 0x1000u);
}

TEST(MemoryMapImport, CountsOnlyWhatItAdded)
{
  QTemporaryDir dir;
  QByteArray text = "<M>";
  // Starts are 0x1000 apart and sizes 0x100, so none of the six can merge and the counts depend on
  // memory alone.
  for (int i = 0; i < 6; ++i)
    text += QString(R"(<MemorySegment name="S%1" start="0x%2" size="0x100" access="ReadOnly"/>)")
              .arg(i)
              .arg(0x1000 * (i + 1), 0, 16)
              .toUtf8();
  const QString path = WriteFile(dir, "six.xml", text + "</M>");
  // Room for the four pointers of the first array and a record, not for more.
  g_largestBlock = sizeof(MEMMAP_REGION);
  MemMap_SetReallocFunc(LimitedRealloc);
  // The fifth segment needs a larger pointer array, which the limit refuses; the four stored
  // before it stay and are counted.
  EXPECT_EQ(Import(path), 4);
  MemMap_SetReallocFunc(nullptr);
  EXPECT_EQ(Segments(), "S0 1000+100 a1, S1 2000+100 a1, S2 3000+100 a1, S3 4000+100 a1");
  // With the limit gone the whole file is read again: S0 to S3 merge with what is there, and only
  // S4 and S5 are new.
  EXPECT_EQ(Import(path), 2);
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 6);
}

TEST(MemoryMapImport, ElementOperations)
{
  XmlDocument doc{};
  const char* text = R"(<M><MemorySegment Name="Flash" start="0x10" size="0x20" access="ReadOnly"/><Other/></M>)";
  doc.root = ParseXmlElements(&doc, text);
  ASSERT_NE(doc.root, nullptr);
  const XmlNode* segment = doc.root->firstChild;
  MEMMAP_REGION r;
  // Set to a value other than 0 so that the check below proves the parser resets the index.
  r.Index = 5;
  const char* name = nullptr;
  ASSERT_EQ(MemMap_ParseSegment(&doc, segment, &r, &name), 0);
  EXPECT_STREQ(name, "Flash");
  EXPECT_EQ(r.Addr, 0x10u);
  // A parsed segment starts with its file offset equal to its address.
  EXPECT_EQ(r.FileOffset, 0x10u);
  EXPECT_EQ(r.Size, 0x20u);
  EXPECT_EQ(r.Access, U32(MEMMAP_ACCESS_READ_ONLY));
  EXPECT_EQ(r.Index, 0u);
  EXPECT_EQ(r.Type, REGION_TYPE_SEGMENT);
  // The next element is `Other`, which has none of the attributes a segment needs.
  EXPECT_EQ(MemMap_ParseSegment(&doc, segment->next, &r, &name), -1);
  const char* value = nullptr;
  EXPECT_EQ(MemMap_GetXmlAttribute(segment, "SIZE", &value), 0);
  EXPECT_STREQ(value, "0x20");
  EXPECT_EQ(MemMap_GetXmlAttribute(segment, "missing", &value), -1);
  // Differs from the values expected below, so a parse that stored nothing would be noticed.
  U32 access = 9;
  EXPECT_EQ(MemMap_ParseAccess(nullptr, &access), -1);
  EXPECT_EQ(MemMap_ParseAccess("x", nullptr), -1);
  EXPECT_EQ(MemMap_ParseAccess("Read/write", &access), 0);
  EXPECT_EQ(access, U32(MEMMAP_ACCESS_READ_WRITE));
  // An unrecognised text still succeeds and stores unknown, replacing the read/write value from
  // before; only null arguments fail. "Read" does not match as the beginning of "Read/Write".
  EXPECT_EQ(MemMap_ParseAccess("Read", &access), 0);
  EXPECT_EQ(access, U32(MEMMAP_ACCESS_UNKNOWN));
  // Comes last because `segment` points into this tree.
  FreeXmlTree(doc.root);
}

}  // namespace tarsus::test::memmapimport
