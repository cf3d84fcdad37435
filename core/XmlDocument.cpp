/*
 * Loads, searches, builds and prints XML on top of rapidxml. LoadFile and Parse put the text into
 * m_Text, and ParseText checks its nesting depth before the recursive parser turns it into nodes
 * that point into that same buffer. Node handles are bare pointers into the document's memory, so
 * they become invalid when the document is destroyed or loads or parses again. Lookups on a null
 * handle return null handles, empty text or the default, so calls can be chained without a check
 * after each step.
 */
#include "core/XmlDocument.h"

#include "core/MessageOutput.h"
#include "core/PathUtils.h"

#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <iterator>
#include <string>

namespace {

// Register descriptions run to tens of megabytes; far larger files are refused.
const int kMaxFileSize = 512 * 1024 * 1024;

using Node = rapidxml::xml_node<char>;

bool StartsWith(const char* p, const char* s)
{
  // The comparison stops at a terminator in p, so a marker cut off by the end of the text is not
  // read past.
  return std::strncmp(p, s, std::strlen(s)) == 0;
}

// Past the next occurrence of the end marker, or at the end of the text.
const char* SkipPast(const char* p, const char* end)
{
  const char* found = std::strstr(p, end);
  return found ? found + std::strlen(end) : p + std::strlen(p);
}

// Past the ">" that ends a tag, skipping quoted attribute values; *empty
// tells whether the tag closed with "/>".
const char* SkipTag(const char* p, bool* empty)
{
  // An open quote holds its own character, so an apostrophe inside double quotes does not close
  // it. The character before ">" decides about "/>": "<a/>" is empty, while in "<a b='/'>" it is
  // the quote, so the tag stays open.
  char quote = 0;
  char previous = 0;
  for (; *p; previous = *p, ++p) {
    if (quote) {
      if (*p == quote)
        quote = 0;
    } else if (*p == '"' || *p == '\'') {
      quote = *p;
    } else if (*p == '>') {
      *empty = previous == '/';
      return p + 1;
    }
  }
  *empty = false;
  // A tag cut off by the end of the text counts as open, and the caller's loop stops at the
  // terminator.
  return p;
}

// A declaration with an internal subset may hold ">" inside its brackets.
const char* SkipDoctype(const char* p)
{
  int brackets = 0;
  for (; *p; ++p) {
    if (*p == '[')
      ++brackets;
    else if (*p == ']' && brackets > 0)
      --brackets;
    else if (*p == '>' && brackets == 0)
      return p + 1;
  }
  // No closing ">" was found: p stands at the terminator, which ends the scan.
  return p;
}

// The byte offset of the first start tag nested deeper than maxDepth, or -1.
// It follows the markup the way the parser does, so it never counts fewer
// levels than the parser would enter.
int FindTooDeepElement(const char* text, int maxDepth)
{
  // Example with maxDepth 2: in "<a><b><c>" the depth is 1 after a and 2 after b, so c is reported
  // at offset 6. The longer markers are tested before plain "<!", which would match them too and
  // end a comment or CDATA section at its first ">".
  int depth = 0;
  const char* p = text;
  while (*p) {
    if (*p != '<') {
      ++p;
    } else if (StartsWith(p, "<!--")) {
      p = SkipPast(p + 4, "-->");
    } else if (StartsWith(p, "<![CDATA[")) {
      p = SkipPast(p + 9, "]]>");
    } else if (StartsWith(p, "<!DOCTYPE")) {
      p = SkipDoctype(p + 9);
    } else if (StartsWith(p, "<?")) {
      p = SkipPast(p + 2, "?>");
    } else if (StartsWith(p, "<!")) {
      p = SkipPast(p + 2, ">");
    } else if (StartsWith(p, "</")) {
      // A stray end tag must not push the depth below zero, or the same number of later levels
      // would go uncounted.
      if (depth > 0)
        --depth;
      p = SkipPast(p + 2, ">");
    } else {
      // Tested before the tag is read, so even an empty element at this depth is refused.
      if (depth == maxDepth)
        return int(p - text);
      bool empty = false;
      p = SkipTag(p + 1, &empty);
      if (!empty)
        ++depth;
    }
  }
  return -1;
}

bool SameName(const Node* node, const char* name, size_t length, bool caseSensitive)
{
  // Comparing lengths first rules out prefixes and keeps the loop inside both names.
  if (node->name_size() != length)
    return false;
  const char* n = node->name();
  for (size_t i = 0; i < length; ++i) {
    char a = n[i];
    char b = name[i];
    // Only the letters a to z are folded; bytes of other UTF-8 characters must match exactly.
    if (!caseSensitive) {
      if (a >= 'a' && a <= 'z')
        a = char(a - 'a' + 'A');
      if (b >= 'a' && b <= 'z')
        b = char(b - 'a' + 'A');
    }
    if (a != b)
      return false;
  }
  return true;
}

// Two passes put a direct child ahead of a deeper node: below a in "<a><b><x/></b><x/></a>" the
// second x is found. In a parsed document the recursion is bounded by the depth check made before
// parsing.
Node* FindBelow(Node* node, const char* name, size_t length, bool caseSensitive)
{
  Node* first = node->first_node();
  if (!name || !first)
    return first;
  for (Node* c = first; c; c = c->next_sibling()) {
    if (SameName(c, name, length, caseSensitive))
      return c;
  }
  for (Node* c = first; c; c = c->next_sibling()) {
    if (Node* found = FindBelow(c, name, length, caseSensitive))
      return found;
  }
  return nullptr;
}

}  // namespace

CXmlNode CXmlNode::FindNode(const char* name, bool caseSensitive) const
{
  if (!m_Node)
    return CXmlNode();
  // When nothing matches, the null pointer becomes a null handle.
  return CXmlNode(FindBelow(m_Node, name, name ? std::strlen(name) : 0, caseSensitive));
}

CXmlNode CXmlNode::FindChild(const char* name, bool caseSensitive) const
{
  const size_t length = name ? std::strlen(name) : 0;
  for (Node* c = m_Node ? m_Node->first_node() : nullptr; c; c = c->next_sibling()) {
    // Text and CDATA nodes are siblings of the elements in the tree, so the type test is needed,
    // above all when no name is given.
    if (c->type() == rapidxml::node_element && (!name || SameName(c, name, length, caseSensitive)))
      return CXmlNode(c);
  }
  return CXmlNode();
}

CXmlNode CXmlNode::FindNextSibling(const char* name, bool caseSensitive) const
{
  const size_t length = name ? std::strlen(name) : 0;
  for (Node* c = m_Node ? m_Node->next_sibling() : nullptr; c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_element && (!name || SameName(c, name, length, caseSensitive)))
      return CXmlNode(c);
  }
  return CXmlNode();
}

QString CXmlNode::GetText() const
{
  if (!m_Node)
    return QString();
  // The parser copies an element's first plain text into its value but does not do so for CDATA,
  // hence the search below.
  if (m_Node->value_size() > 0)
    return GetValue();
  for (Node* c = m_Node->first_node(); c; c = c->next_sibling()) {
    if (c->type() == rapidxml::node_cdata)
      return QString::fromUtf8(c->value(), int(c->value_size()));
  }
  return QString();
}

int CXmlNode::GetChildCount() const
{
  int count = 0;
  for (Node* c = m_Node ? m_Node->first_node() : nullptr; c; c = c->next_sibling())
    ++count;
  return count;
}

U64 CXmlNode::GetValueU64(U64 defaultValue) const
{
  if (!m_Node || m_Node->value_size() == 0)
    return defaultValue;
  bool ok = false;
  // The whole text must be a number: "12 kB" gives the default, not 12.
  const U64 value = GetValue().toULongLong(&ok, 0);
  return ok ? value : defaultValue;
}

QString CXmlNode::GetName() const
{
  return m_Node ? QString::fromUtf8(m_Node->name(), int(m_Node->name_size())) : QString();
}

QString CXmlNode::GetValue() const
{
  return m_Node ? QString::fromUtf8(m_Node->value(), int(m_Node->value_size())) : QString();
}

CXmlNode CXmlNode::GetFirstChild() const
{
  return CXmlNode(m_Node ? m_Node->first_node() : nullptr);
}

CXmlNode CXmlNode::GetNextSibling() const
{
  return CXmlNode(m_Node ? m_Node->next_sibling() : nullptr);
}

QString CXmlNode::GetAttribute(const char* name) const
{
  if (!m_Node || !name)
    return QString();
  // The library compares attribute names with regard to case unless told otherwise, so "Name" does
  // not find "name".
  const rapidxml::xml_attribute<char>* a = m_Node->first_attribute(name, std::strlen(name));
  return a ? QString::fromUtf8(a->value(), int(a->value_size())) : QString();
}

void CXmlNode::AppendChild(CXmlNode child)
{
  // A node can hang in one place only: a child that already has a parent is left where it is,
  // without a message.
  if (m_Node && child.m_Node && !child.m_Node->parent())
    m_Node->append_node(child.m_Node);
}

CXmlDocument::CXmlDocument() : m_Doc(new rapidxml::xml_document<char>) {}

// Defined here because the header only forward-declares xml_document, and deleting it through
// unique_ptr needs the full type.
CXmlDocument::~CXmlDocument() = default;

CXmlNode CXmlDocument::GetDocumentNode() const
{
  return CXmlNode(m_Doc.get());
}

CXmlNode CXmlDocument::CreateElement(const char* name, const char* value)
{
  if (!name)
    return CXmlNode();
  // The node stores pointers only. Copies in the document's own pool let the caller free its
  // strings and live until the document is cleared.
  char* nameCopy = m_Doc->allocate_string(name);
  char* valueCopy = value ? m_Doc->allocate_string(value) : nullptr;
  return CXmlNode(m_Doc->allocate_node(rapidxml::node_element, nameCopy, valueCopy));
}

QByteArray CXmlDocument::Print() const
{
  std::string text;
  rapidxml::print(std::back_inserter(text), *m_Doc, 0);
  return QByteArray(text.data(), int(text.size()));
}

bool CXmlDocument::ParseText(const char** what, int* position)
{
  // Nodes of an earlier parse go first, so none stay behind pointing into replaced text.
  m_Doc->clear();
  char* text = m_Text.data();  // parsed in place: the nodes point into it
  // This must come before the parser, which recurses per level and writes into the text as it
  // goes.
  const int tooDeep = FindTooDeepElement(text, kXmlMaxDepth);
  bool parsed = false;
  if (tooDeep >= 0) {
    *what = "elements nested too deeply";
    *position = tooDeep;
  } else {
    try {
      // Without flags the parser leaves comments and the XML declaration out of the tree, and it
      // expands entities in place.
      m_Doc->parse<0>(text);
      parsed = true;
    } catch (const rapidxml::parse_error& e) {
      *what = e.what();
      *position = int(e.where<char>() - text);
    } catch (...) {
      *what = "";
      *position = 0;
    }
  }
  if (!parsed) {
    // Nodes completed before the error point into the text: drop both.
    m_Doc->clear();
    m_Text.clear();
  }
  return parsed;
}

void CXmlDocument::LoadFile(const char* fileName)
{
  const QString path = fileName ? QFile::decodeName(fileName) : QString();
  m_Doc->clear();
  m_Text.clear();
  // The size is checked before reading, so an oversized file costs no memory. The document is
  // already cleared and stays empty.
  if (QFileInfo(path).size() > kMaxFileSize) {
    ReportParseError(fileName, "file too large", 0);
    return;
  }
  m_Text = ReadFileBytes(path, kMaxFileSize);
  const char* what = "";
  int position = 0;
  if (!ParseText(&what, &position))
    ReportParseError(fileName, what, position);
}

void CXmlDocument::Parse(const char* data, int size)
{
  // The parser writes into its text, so it works on a copy and the caller's data stays unchanged.
  m_Text = data && size > 0 ? QByteArray(data, size) : QByteArray();
  const char* what = "";
  int position = 0;
  ParseText(&what, &position);
}

void CXmlDocument::ReportParseError(const char* fileName, const char* what, int position)
{
  LogError(QString("Error parsing xml document ") + QFile::decodeName(fileName ? fileName : "") +
           ": " + QString::fromUtf8(what ? what : "") + " at position " + QString::number(position));
}
