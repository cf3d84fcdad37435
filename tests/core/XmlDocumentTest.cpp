/*
 * Tests a document class that parses XML into a tree, searches it through CXmlNode handles, builds
 * new elements and prints the tree as text. Parse works on memory and stays silent on bad input,
 * while LoadFile reports one message naming the path, the reason and the position; both leave an
 * empty document behind. A lookup that finds nothing yields a null node, and calls on a null node
 * give null, zero or the caller's default, so lookups can be chained. Parsing again replaces the
 * earlier tree, and nesting is limited by kXmlMaxDepth.
 */
#include "core/XmlDocument.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <string>

namespace {

// A register description in the style of a CMSIS-SVD file.
const char kDevice[] =
  "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
  "<!-- device description -->\n"
  "<device schemaVersion=\"1.3\">\n"
  "  <name>STM32X</name>\n"
  "  <width>32</width>\n"
  "  <peripherals>\n"
  "    <peripheral>\n"
  "      <name>GPIOA</name>\n"
  "      <baseAddress>0x40020000</baseAddress>\n"
  "      <registers>\n"
  "        <register><name>MODER</name><addressOffset>0x00</addressOffset>\n"
  "          <resetValue>0xA8000000</resetValue><size>32</size></register>\n"
  "        <register><name>OTYPER</name><addressOffset>0x04</addressOffset></register>\n"
  "      </registers>\n"
  "    </peripheral>\n"
  "    <peripheral derivedFrom=\"GPIOA\"><name>GPIOB</name><baseAddress>0x40020400</baseAddress></peripheral>\n"
  "  </peripherals>\n"
  "  <description><![CDATA[a <b>bold</b> part]]></description>\n"
  "  <vendor>Acme &amp; Co</vendor>\n"
  "</device>\n";

class XmlDoc : public testing::Test {
protected:
  // The length leaves out the array's closing zero byte. The text starts with a UTF-8 byte order
  // mark, which the parser has to skip.
  void SetUp() override { m_Doc.Parse(kDevice, int(sizeof kDevice - 1)); }
  // Looks the root up anew on each call, because a second Parse replaces the tree and a stored
  // node would belong to the old one.
  CXmlNode Root() const { return m_Doc.GetDocumentNode().GetFirstChild(); }

  CXmlDocument m_Doc;
};

TEST_F(XmlDoc, ParsesARegisterDescription)
{
  // Declaration and comment make no nodes; the root element comes first.
  ASSERT_EQ(Root().GetName(), "device");
  EXPECT_EQ(m_Doc.GetDocumentNode().GetChildCount(), 1);
  EXPECT_EQ(Root().GetAttribute("schemaVersion"), "1.3");
  // Null, not merely empty, is how a missing attribute is told from one with an empty value.
  EXPECT_TRUE(Root().GetAttribute("missing").isNull());
  // The peripherals have names too, but the device's own name is a direct child and is found
  // first.
  EXPECT_EQ(Root().FindNode("name", true).GetValue(), "STM32X");
  EXPECT_EQ(Root().FindNode("vendor", true).GetValue(), "Acme & Co");
  // CDATA is a child node of its own.
  const CXmlNode description = Root().FindNode("description", true);
  EXPECT_EQ(description.GetChildCount(), 1);
  // The <b> inside the CDATA section stays plain text and makes no element.
  EXPECT_EQ(description.GetFirstChild().GetValue(), "a <b>bold</b> part");

  int peripherals = 0;
  // FindNode gives the first peripheral, GetNextSibling moves on from there, and a null node ends
  // the loop. The line breaks between the elements add nothing to the count.
  for (CXmlNode p = Root().FindNode("peripheral", true); !p.IsNull(); p = p.GetNextSibling())
    ++peripherals;
  EXPECT_EQ(peripherals, 2);
  const CXmlNode moder = Root().FindNode("register", true);
  EXPECT_EQ(moder.FindNode("resetValue", true).GetValueU64(0), 0xA8000000u);
  EXPECT_EQ(moder.FindNode("size", true).GetValueU64(0), 32u);
}

TEST_F(XmlDoc, DirectChildrenAreSearchedBeforeDeeperLevels)
{
  CXmlDocument doc;
  // The deeper Speed comes first in the text, so a plain depth-first search would return 1 instead
  // of 2.
  const char text[] = "<root><first><deeper><Speed>1</Speed></deeper></first><Speed>2</Speed></root>";
  doc.Parse(text, int(sizeof text - 1));
  const CXmlNode root = doc.GetDocumentNode().GetFirstChild();
  EXPECT_EQ(root.FindNode("Speed", true).GetValueU64(0), 2u);
  // From the document node the root's own children are one level down.
  EXPECT_EQ(doc.GetDocumentNode().FindNode("Speed", true).GetValueU64(0), 2u);
  EXPECT_EQ(root.FindNode("first", true).FindNode("Speed", true).GetValueU64(0), 1u);
  // The second argument asks for a case-sensitive match; with false, "speed" finds "Speed".
  EXPECT_EQ(root.FindNode("speed", false).GetValueU64(0), 2u);
  EXPECT_TRUE(root.FindNode("speed", true).IsNull());
  // Names are compared in full, so a leading part does not match.
  EXPECT_TRUE(root.FindNode("Spee", true).IsNull());
  // Without a name, any element matches and the first child is returned.
  EXPECT_EQ(root.FindNode(nullptr, true).GetName(), "first");
  EXPECT_TRUE(CXmlNode().FindNode("Speed", true).IsNull());
  // Peripheral names: the first GPIOA name is the peripheral's, found
  // before any register's name deeper down.
  EXPECT_EQ(Root().FindNode("peripheral", true).FindNode("name", true).GetValue(), "GPIOA");
}

TEST_F(XmlDoc, ValuesWithCLikeBases)
{
  // The base follows C: 0x means hexadecimal and a leading 0 octal, so "010" is 8 and "08" has an
  // invalid digit. Trailing letters, empty text, a minus sign and values of 2^64 or more fall back
  // to the default 7, a number that none of the valid texts produces.
  const struct {
    const char* text;
    U64 value;
  } cases[] = {{"0x10", 16}, {"010", 8}, {"10", 10}, {"12abc", 7}, {"", 7}, {"0xFFFFFFFFFFFFFFFF", ~0ull},
               {"0x10000000000000000", 7}, {"-1", 7}, {"0", 0}, {"08", 7}};
  for (const auto& c : cases) {
    CXmlDocument doc;
    const std::string text = std::string("<v>") + c.text + "</v>";
    doc.Parse(text.data(), int(text.size()));
    const CXmlNode v = doc.GetDocumentNode().GetFirstChild();
    // Parsing must have succeeded, otherwise a null node would return the default and the refused
    // texts would pass for the wrong reason.
    ASSERT_FALSE(v.IsNull()) << c.text;
    EXPECT_EQ(v.GetValueU64(7), c.value) << c.text;
  }
  // A null node hands back the default with all 64 bits intact.
  EXPECT_EQ(CXmlNode().GetValueU64(0xFEFEEFEFFEFEFFEEull), 0xFEFEEFEFFEFEFFEEull);
}

TEST_F(XmlDoc, ChildCountsNodesOfEveryKind)
{
  CXmlDocument doc;
  // The text, <a/> and <b> make three; the x inside <b> belongs to the level below.
  const char text[] = "<r>text<a/><b>x</b></r>";
  doc.Parse(text, int(sizeof text - 1));
  EXPECT_EQ(doc.GetDocumentNode().GetFirstChild().GetChildCount(), 3);
  EXPECT_EQ(CXmlNode().GetChildCount(), 0);
}

TEST_F(XmlDoc, BuildsElements)
{
  CXmlDocument doc;
  // A new element is not yet part of the tree; AppendChild links it in, first to its parent and at
  // last to the document node.
  CXmlNode settings = doc.CreateElement("KestrelSettings", nullptr);
  {
    // The copies survive the texts they were made from.
    std::string name = "Speed";
    std::string value = "4000";
    CXmlNode target = doc.CreateElement("TargetInterface", nullptr);
    target.AppendChild(doc.CreateElement(name.c_str(), value.c_str()));
    settings.AppendChild(target);
    name.assign("xxxxx");
    value.assign("yyyy");
  }
  doc.GetDocumentNode().AppendChild(settings);
  // An element needs a name, so a null one gives a null node even though a value is present.
  EXPECT_TRUE(doc.CreateElement(nullptr, "x").IsNull());
  EXPECT_EQ(doc.GetDocumentNode().FindNode("Speed", true).GetValueU64(0), 4000u);
  // settings was obtained before it joined the document and still refers to the same node.
  EXPECT_EQ(settings.FindNode("TargetInterface", true).GetChildCount(), 1);
  // Child elements do not count as the value.
  EXPECT_TRUE(settings.GetValue().isEmpty());
}

// The printer writes one element per line, indented by tabs, with the
// special characters as entities; what it writes parses back to the same tree.
TEST_F(XmlDoc, PrintsWhatItBuiltAndParsesItBack)
{
  CXmlDocument doc;
  CXmlNode root = doc.CreateElement("r", nullptr);
  doc.GetDocumentNode().AppendChild(root);
  CXmlNode group = doc.CreateElement("g", nullptr);
  root.AppendChild(group);
  group.AppendChild(doc.CreateElement("a", "x<y & 'z' \"q\""));
  // An empty value makes no text node, so the element prints in the short form <empty/>.
  group.AppendChild(doc.CreateElement("empty", ""));
  root.AppendChild(doc.CreateElement("b", "1"));
  const QByteArray text = doc.Print();
  // The closing tag's line break is followed by one more for the end of the document. That is also
  // why an empty document prints as a single line break.
  EXPECT_EQ(text, QByteArray("<r>\n\t<g>\n\t\t<a>x&lt;y &amp; &apos;z&apos; &quot;q&quot;</a>\n\t\t<empty/>\n"
                             "\t</g>\n\t<b>1</b>\n</r>\n\n"));
  CXmlDocument again;
  again.Parse(text.constData(), text.size());
  EXPECT_EQ(again.GetDocumentNode().GetFirstChild().FindNode("a", true).GetValue(), "x<y & 'z' \"q\"");
  // A second print gives the same bytes, so the tabs and line breaks of the first did not turn
  // into text nodes.
  EXPECT_EQ(again.Print(), text);
  EXPECT_EQ(CXmlDocument().Print(), QByteArray("\n"));
}

TEST_F(XmlDoc, MalformedTextFromMemoryIsSilentAndEmpty)
{
  MessageCapture log;
  // Content after a finished root, as in "<a/>stray", discards the element already read. The text
  // "\xEF\xBB" is a byte order mark cut short.
  const char* texts[] = {"<a><b></a", "<a/>stray", "<", "<a x=1/>", "\xEF\xBB", ""};
  for (const char* t : texts) {
    CXmlDocument doc;
    doc.Parse(t, int(std::strlen(t)));
    EXPECT_EQ(doc.GetDocumentNode().GetChildCount(), 0) << t;
  }
  CXmlDocument doc;
  // The pointer has to be tested as well as the length, since 5 bytes are claimed here.
  doc.Parse(nullptr, 5);
  EXPECT_EQ(doc.GetDocumentNode().GetChildCount(), 0);
  EXPECT_TRUE(log.Texts().isEmpty());
}

TEST_F(XmlDoc, ReparsingReplacesTheTree)
{
  const char text[] = "<other/>";
  m_Doc.Parse(text, int(sizeof text - 1));
  EXPECT_EQ(m_Doc.GetDocumentNode().GetChildCount(), 1);
  EXPECT_EQ(Root().GetName(), "other");
  // A failed parse drops the earlier tree instead of keeping it.
  m_Doc.Parse("<broken", 7);
  EXPECT_EQ(m_Doc.GetDocumentNode().GetChildCount(), 0);
}

// Every start tag carries "/>" inside a quoted value. A depth count that ignored quotes would take
// it for the end of the element and miss the nesting. A start tag is 10 characters long, which the
// error position tested below depends on.
std::string Nested(int depth)
{
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += "<a x=\"/>\">";
  for (int i = 0; i < depth; ++i)
    text += "</a>";
  return text;
}

TEST_F(XmlDoc, NestingDepthIsBounded)
{
  CXmlDocument doc;
  // The limit itself is still accepted; one level more is refused and also clears the tree parsed
  // just before.
  std::string text = Nested(kXmlMaxDepth);
  doc.Parse(text.data(), int(text.size()));
  EXPECT_EQ(doc.GetDocumentNode().FindNode(nullptr, true).GetName(), "a");
  text = Nested(kXmlMaxDepth + 1);
  doc.Parse(text.data(), int(text.size()));
  EXPECT_EQ(doc.GetDocumentNode().GetChildCount(), 0);
  // Far deeper than any stack would take.
  text = Nested(1000000);
  doc.Parse(text.data(), int(text.size()));
  EXPECT_EQ(doc.GetDocumentNode().GetChildCount(), 0);
  // Markup that holds no elements does not count.
  text = "<r>";
  // If the <a> in these comments, CDATA sections and processing instructions were counted as open
  // elements, they would add up to 3000 levels.
  for (int i = 0; i < 1000; ++i)
    text += "<!-- <a> --><![CDATA[<a>]]><?pi <a>?>";
  text += "</r>";
  doc.Parse(text.data(), int(text.size()));
  EXPECT_EQ(doc.GetDocumentNode().GetFirstChild().GetName(), "r");
}

// Adds a temporary directory, new for each test and removed together with the fixture.
class XmlFile : public XmlDoc {
protected:
  std::string Write(const QByteArray& bytes)
  {
    const QString path = m_Dir.filePath("device.svd");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // The QFile goes out of scope on return, which flushes and closes it, so the caller can load
    // the path at once. The name is encoded the way the file system expects it.
    return QFile::encodeName(path).toStdString();
  }
  QTemporaryDir m_Dir;
};

TEST_F(XmlFile, LoadsAFile)
{
  MessageCapture log;
  CXmlDocument doc;
  // The temporary string lives to the end of the full expression, so the pointer holds for the
  // whole call.
  doc.LoadFile(Write(kDevice).c_str());
  EXPECT_EQ(doc.GetDocumentNode().FindNode("peripherals", true).GetChildCount(), 2);
  EXPECT_TRUE(log.Texts().isEmpty());
}

TEST_F(XmlFile, ReportsWhatDoesNotParse)
{
  // Positions count from 0. "<root></root>" takes 13 characters, the line break and two blanks
  // bring "stray" to 16. In the second text </root> closes the open <a>, whatever its name, so
  // root is still open when the data ends at 16. In the last, 256 start tags of 10 characters put
  // tag 257 at 2560.
  const struct {
    QByteArray text;
    const char* message;
  } cases[] = {
    {"<root></root>\n  stray", "expected < at position 16"},
    {"<root><a></root>", "unexpected end of data at position 16"},
    {"<root", "expected > at position 5"},
    {QByteArray::fromStdString(Nested(kXmlMaxDepth + 1)),
     "elements nested too deeply at position 2560"},
  };
  for (const auto& c : cases) {
    MessageCapture log;
    CXmlDocument doc;
    // Kept in a variable because the message has to repeat the same path.
    const std::string path = Write(c.text);
    doc.LoadFile(path.c_str());
    EXPECT_EQ(doc.GetDocumentNode().GetChildCount(), 0);
    // The next check reads entry 0, so the count must be settled first.
    ASSERT_EQ(log.Texts().size(), 1);
    EXPECT_EQ(log.Texts()[0].toStdString(),
              "Error parsing xml document " + path + ": " + c.message);
  }
}

TEST_F(XmlFile, MissingFileIsEmptyAndSilent)
{
  MessageCapture log;
  CXmlDocument doc;
  // A file that cannot be found is not a parse error, so no message appears; a null name is
  // treated likewise.
  doc.LoadFile(QFile::encodeName(m_Dir.filePath("missing.svd")).constData());
  EXPECT_EQ(doc.GetDocumentNode().GetChildCount(), 0);
  doc.LoadFile(nullptr);
  EXPECT_TRUE(log.Texts().isEmpty());
}

}  // namespace
