/*
 * Tests a plain reader that turns text into linked XmlNode structures with parent, previous, next,
 * first child and attribute pointers. ParseXmlElements returns the first top-level node or null
 * and records the reason and the line count in the XmlDocument it is given; the caller frees the
 * nodes with FreeXmlTree. ReadXmlFile does the same for a path and returns a document to be freed
 * with FreeXmlDocument. It gives null if there is nothing to read, but a document without root if
 * the content is malformed.
 */
#include "core/XmlReader.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <sys/stat.h>

namespace {

// A tree as "name[attr=value ...](child child) sibling".
std::string Describe(const XmlNode* node)
{
  std::string out;
  // Siblings are followed in a loop and children by recursion, so the stack grows with nesting and
  // not with the number of neighbours. A null node gives empty text.
  for (; node; node = node->next) {
    if (!out.empty())
      out += ' ';
    out += node->name;
    if (node->firstAttribute) {
      out += '[';
      for (const XmlAttribute* a = node->firstAttribute; a; a = a->next) {
        out += std::string(a->name) + '=' + a->value;
        if (a->next)
          out += ',';
      }
      out += ']';
    }
    if (node->firstChild)
      out += '(' + Describe(node->firstChild) + ')';
  }
  return out;
}

// Holds copies, so it stays valid after the tree has been freed.
struct ParseResult {
  std::string tree;
  std::string error;
  U32 lines;
};

ParseResult Parse(const std::string& text)
{
  XmlDocument doc{nullptr, 0, nullptr};
  XmlNode* root = ParseXmlElements(&doc, text.c_str());
  // The tree has to be described before it is freed. On failure root is null, which gives an empty
  // tree text next to the reason.
  ParseResult r{Describe(root), doc.error ? doc.error : "", doc.lineCount};
  FreeXmlTree(root);
  return r;
}

// Blanks around an equals sign, a tab between attributes and a blank before "/>" are mixed in; the
// described tree must come out the same with or without them.
const char kMemoryMap[] =
  "<!DOCTYPE MemoryMap>\n"
  "<!-- exported memory map -->\n"
  "<MemoryMap name=\"Device\">\n"
  "  <MemorySegment name=\"FLASH\" start=\"0x08000000\" size=\"0x100000\" access=\"ReadOnly\"/>\n"
  "  <MemorySegment name=\"RAM\" start=\"0x20000000\" size=\"0x20000\" access=\"Read/Write\" />\n"
  "  <!-- peripherals -->\n"
  "  <MemorySegment name = \"PERIPH\"\tstart=\"0x40000000\" size=\"0x10000000\" access=\"Read/Write\"/>\n"
  "</MemoryMap>\n";

TEST(XmlReader, MemoryMapWithDeclarationAndComments)
{
  const ParseResult r = Parse(kMemoryMap);
  EXPECT_EQ(r.tree,
            "MemoryMap[name=Device](MemorySegment[name=FLASH,start=0x08000000,size=0x100000,access=ReadOnly] "
            "MemorySegment[name=RAM,start=0x20000000,size=0x20000,access=Read/Write] "
            "MemorySegment[name=PERIPH,start=0x40000000,size=0x10000000,access=Read/Write])");
  EXPECT_EQ(r.error, "");
  // The text has eight line breaks, and reading to its end passes them all.
  EXPECT_EQ(r.lines, 8u);
}

TEST(XmlReader, LinksParentsAndNeighbours)
{
  XmlDocument doc{nullptr, 0, nullptr};
  // Two top-level elements are allowed; s becomes the sibling of r.
  XmlNode* root = ParseXmlElements(&doc, "<r><a/><b><c/></b><d/></r><s/>");
  ASSERT_NE(root, nullptr);
  XmlNode* a = root->firstChild;
  XmlNode* b = a->next;
  XmlNode* d = b->next;
  EXPECT_EQ(a->parent, root);
  EXPECT_EQ(b->parent, root);
  EXPECT_EQ(d->parent, root);
  EXPECT_EQ(d->previous, b);
  EXPECT_EQ(b->firstChild->parent, b);
  // Top-level nodes have no parent, but they are linked to each other.
  EXPECT_EQ(root->next->parent, nullptr);
  EXPECT_EQ(root->next->previous, root);
  FreeXmlTree(root);
}

struct TextCase {
  const char* text;
  const char* tree;   // empty when it must not parse
  const char* error;  // the reason given
};

class XmlTexts : public testing::TestWithParam<TextCase> {};

// Tree and reason are checked together: a text that parses must leave no reason, and one that
// fails must leave no partial tree.
TEST_P(XmlTexts, ParseOrClearError)
{
  const TextCase& c = GetParam();
  const ParseResult r = Parse(c.text);
  EXPECT_EQ(r.tree, c.tree) << c.text;
  EXPECT_EQ(r.error, c.error) << c.text;
}

// End tags match without regard to case, so <Root></ROOT> parses, and blanks inside a tag are
// skipped. In "<r a=>" the reader still sees the >, which opens r, and the text then ends with r
// unclosed. An error anywhere discards the elements finished before it: "<a/></a>" gives no tree
// although <a/> was complete.
const TextCase kTexts[] = {
  // Separate start and end tags without content, also as the root.
  {"<a></a>", "a", ""},
  {"<r><a></a><b/></r>", "r(a b)", ""},
  {"<Root></ROOT>", "Root", ""},
  {"< r >< / r >", "r", ""},
  {"<r a=\"1\"/><s/>", "r[a=1] s", ""},
  {"<r a=\"\" b = \"x y\"/>", "r[a=,b=x y]", ""},
  // A value without quotes is empty and the reader stays where it was.
  {"<r a=>", "", "unexpected end of file inside an element"},
  // An invalid attribute list is dropped and the element parser goes on.
  {"<r a=b/>", "r", ""},
  {"<r a/>", "r", ""},
  {"<r a b=\"1\">", "", "expected > at the end of the tag"},
  {"<?xml version=\"1.0\"?><r/>", "", "tag without a name"},
  {"<r>text</r>", "", "text outside a tag"},
  {"<r/>x", "", "text outside a tag"},
  {"<r></s>", "", "end tag does not match the open element"},
  {"<r></r x>", "", "expected > after the end tag's name"},
  {"", "", "no element"},
  {"<!-- only a comment", "", "no element"},
  {"<>", "", "tag without a name"},
  // End tags without an open element: after the root has closed, or first.
  {"<a/></a>", "", "end tag without an open element"},
  {"<a></a></a>", "", "end tag without an open element"},
  {"<a/><b/></b>", "", "end tag without an open element"},
  {"</a>", "", "end tag without an open element"},
  // Unterminated attribute values and files cut short.
  {"<r a=\"x/>", "", "attribute value without closing quote"},
  {"<r><s name=\"a", "", "attribute value without closing quote"},
  {"<r><s/>", "", "unexpected end of file inside an element"},
  {"<r><s", "", "expected > at the end of the tag"},
  {"<r", "", "expected > at the end of the tag"},
  {"<r/", "", "expected > at the end of the tag"},
};
INSTANTIATE_TEST_SUITE_P(Table, XmlTexts, testing::ValuesIn(kTexts));

TEST(XmlReader, LongNamesAndValuesAreCut)
{
  const std::string value(200, 'v');
  const std::string name(150, 'N');
  // The end tag carries the full 150 characters and must still match the start tag, whose stored
  // name is cut to 127.
  const std::string text = "<" + name + " a=\"" + value + "\"></" + name + ">";
  XmlDocument doc{nullptr, 0, nullptr};
  XmlNode* root = ParseXmlElements(&doc, text.c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->nameLength, 127u);
  EXPECT_EQ(std::string(root->name), name.substr(0, 127));
  EXPECT_EQ(root->firstAttribute->valueLength, 127u);
  EXPECT_EQ(std::string(root->firstAttribute->value), value.substr(0, 127));
  FreeXmlTree(root);
}

TEST(XmlReader, LineCounterTellsWhereParsingStopped)
{
  // The counter holds the line breaks passed. The mismatched </r> stands on the fourth line, after
  // three of them, so 3 is reported and the final line break is not reached.
  const ParseResult r = Parse("<r>\n  <a/>\n  <b x=\"1\">\n</r>\n");
  EXPECT_EQ(r.error, "end tag does not match the open element");
  EXPECT_EQ(r.lines, 3u);
}

TEST(XmlReader, DeepNestingNeitherRecursesNorLeaks)
{
  // Deep enough to exhaust the stack of a parser or a release routine that called itself for each
  // level. A start tag is three characters long, so the first depth * 3 characters are the start
  // tags without an end tag.
  const int depth = 200000;
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<a>";
  for (int i = 0; i < depth; ++i)
    text += "</a>";
  XmlDocument doc{nullptr, 0, nullptr};
  XmlNode* root = ParseXmlElements(&doc, text.c_str());
  ASSERT_NE(root, nullptr);
  int levels = 0;
  // Walks down in a loop, because Describe would recurse once per level.
  for (const XmlNode* n = root; n; n = n->firstChild)
    ++levels;
  EXPECT_EQ(levels, depth);
  FreeXmlTree(root);
  // Cut short at the deepest point.
  EXPECT_EQ(Parse(text.substr(0, depth * 3)).error, "unexpected end of file inside an element");
}

class XmlFiles : public testing::Test {
protected:
  QString Write(const QString& name, const QByteArray& bytes)
  {
    const QString path = m_Dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The QFile closes as it goes out of scope, so the bytes are on disk before the path is read.
    return path;
  }
  // The encoded name is a temporary that lasts until ReadXmlFile has returned.
  static XmlDocument* Read(const QString& path) { return ReadXmlFile(QFile::encodeName(path).constData()); }

  QTemporaryDir m_Dir;
};

TEST_F(XmlFiles, ReadsAMemoryMap)
{
  XmlDocument* doc = Read(Write("map.xml", kMemoryMap));
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->root, nullptr);
  // Success shows in both members: a root is present and no reason is set.
  EXPECT_EQ(doc->error, nullptr);
  int segments = 0;
  for (const XmlNode* n = doc->root->firstChild; n; n = n->next)
    ++segments;
  EXPECT_EQ(segments, 3);
  // The document belongs to the caller, so a test that gets one has to free it.
  FreeXmlDocument(doc);
}

TEST_F(XmlFiles, MissingEmptyAndSpecialFilesGiveNoDocument)
{
  EXPECT_EQ(Read(m_Dir.filePath("missing.xml")), nullptr);
  EXPECT_EQ(Read(Write("empty.xml", "")), nullptr);
  // The directory exists, so being present is not enough for a path to be read.
  EXPECT_EQ(Read(m_Dir.path()), nullptr);
  EXPECT_EQ(ReadXmlFile(nullptr), nullptr);
  // A FIFO would block a reader that opened it.
  const QString fifo = m_Dir.filePath("fifo.xml");
  // The FIFO must really exist, otherwise the next check would merely repeat the missing-file
  // case.
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_EQ(Read(fifo), nullptr);
}

TEST_F(XmlFiles, MalformedFilesGiveADocumentWithoutRoot)
{
  // In the second text the missing quote makes the name run on to the quote before 0, and the
  // stray 0 then stands where > is expected, after one line break. The last text needs its length
  // of 12 spelled out, 5 + 1 + 6, since the zero byte would otherwise end it; it is refused with
  // the line count still at 0.
  const struct {
    QByteArray bytes;
    const char* error;
    U32 lines;
  } cases[] = {
    {"<Map>\n<MemorySegment/>\n</Map>\n</Map>\n", "end tag without an open element", 3},
    {"<Map>\n<MemorySegment name=\"FLASH start=\"0\"/>\n</Map>\n", "expected > at the end of the tag", 1},
    {"<Map>\n<MemorySegment name=\"FLASH\"/>\n", "unexpected end of file inside an element", 2},
    {QByteArray("<Map>\0</Map>", 12), "file contains a zero byte", 0},
  };
  for (const auto& c : cases) {
    // The same name is used for each case; opening for writing empties the file first, so no bytes
    // of the previous case remain.
    XmlDocument* doc = Read(Write("bad.xml", c.bytes));
    // A malformed file still gives a document, which carries the reason; null is left for files
    // that could not be read at all.
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->root, nullptr);
    ASSERT_NE(doc->error, nullptr);
    EXPECT_STREQ(doc->error, c.error);
    EXPECT_EQ(doc->lineCount, c.lines) << c.error;
    FreeXmlDocument(doc);
  }
}

}  // namespace
