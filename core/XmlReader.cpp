/*
 * Builds a tree of elements and attributes from a whole file in one forward pass over
 * zero-terminated text. The file is checked for size and zero bytes first, then the element parser
 * moves a cursor tag by tag and hands each start tag's attributes to a second parser. Cursors
 * count line feeds straight into the document, so replacing one cursor with another loses no
 * lines. Names and values are copied out, which lets the text buffer go as soon as parsing ends.
 * On a syntax error the partial tree is released and the document keeps only the reason.
 */
#include "core/XmlReader.h"

#include "core/Util.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

bool IsWhiteSpace(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsNameChar(char c)
{
  // A name ends at the first other character, so "-", "_", ":" and "." are not part of one.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!';
}

char AsciiUpper(char c)
{
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

class Cursor {
public:
  Cursor(XmlDocument* doc, const char* p) : m_Doc(doc), m_P(p) {}

  const char* Pos() const { return m_P; }
  char Peek() const { return *m_P; }
  bool AtEnd() const { return *m_P == '\0'; }
  bool StartsWith(const char* s) const { return std::strncmp(m_P, s, std::strlen(s)) == 0; }

  void Advance()
  {
    if (*m_P == '\n')
      ++m_Doc->lineCount;
    ++m_P;
  }
  // Stops at the terminator, so a count larger than the remaining text never moves the cursor past
  // the end.
  void Advance(size_t n)
  {
    while (n-- > 0 && !AtEnd())
      Advance();
  }

  void SkipWhiteSpace()
  {
    while (IsWhiteSpace(*m_P))
      Advance();
  }

  // Up to and including the end marker, or to the end of the text.
  void SkipPast(const char* end)
  {
    const size_t n = std::strlen(end);
    while (!AtEnd() && !StartsWith(end))
      Advance();
    // When the marker was not found the cursor already stands on the terminator and this moves
    // nothing.
    Advance(n);
  }

  // Comments and document-type declarations, with white space between them.
  void SkipMarkup()
  {
    for (;;) {
      SkipWhiteSpace();
      if (StartsWith("<!--"))
        SkipPast("-->");
      else if (StartsWith("<!DOC"))
        SkipPast(">");
      else
        return;
    }
  }

  // A name after optional white space; its length in *length (all of it).
  const char* ReadName(U32* length)
  {
    SkipWhiteSpace();
    const char* start = m_P;
    // Stepping the pointer directly is enough here: no name character is a line feed or the
    // terminator, so neither the line count nor the end of the text is missed.
    while (IsNameChar(*m_P))
      ++m_P;
    *length = U32(m_P - start);
    return start;
  }

private:
  XmlDocument* m_Doc;
  const char* m_P;
};

// A terminated copy of at most kXmlMaxNameLength characters.
char* CopyText(const char* text, U32 length, U32* storedLength)
{
  // The source is a stretch of the file's text without a terminator of its own, so the length
  // alone bounds the copy. The limit also keeps n + 1 from overflowing.
  const U32 n = length < kXmlMaxNameLength ? length : kXmlMaxNameLength;
  char* copy = static_cast<char*>(UTIL_Malloc(n + 1));
  std::memcpy(copy, text, n);
  copy[n] = '\0';
  *storedLength = n;
  return copy;
}

bool SameNameIgnoringCase(const XmlNode* node, const char* name, U32 length)
{
  // The stored name was cut when the node was made, so the end tag's name must be cut alike: a
  // 200-character name is stored as 127 and compared as 127. Names that differ only after that
  // point therefore match.
  const U32 n = length < kXmlMaxNameLength ? length : kXmlMaxNameLength;
  if (node->nameLength != n)
    return false;
  for (U32 i = 0; i < n; ++i) {
    if (AsciiUpper(node->name[i]) != AsciiUpper(name[i]))
      return false;
  }
  return true;
}

XmlNode* NewNode(const char* name, U32 length)
{
  auto* node = static_cast<XmlNode*>(UTIL_Malloc(sizeof(XmlNode)));
  // Zeroing makes all links null, which the parser and FreeXmlTree rely on to find the ends of the
  // lists.
  std::memset(node, 0, sizeof *node);
  node->name = CopyText(name, length, &node->nameLength);
  return node;
}

XmlNode* Fail(XmlDocument* doc, XmlNode* root, const char* error)
{
  // Only string literals are passed here, so the document never owns its error text. A null root
  // is fine, since the release loop then does nothing.
  doc->error = error;
  FreeXmlTree(root);
  return nullptr;
}

}  // namespace

XmlAttribute* ParseXmlAttributes(XmlDocument* doc, const char** pos)
{
  Cursor in(doc, *pos);
  XmlAttribute* first = nullptr;
  XmlAttribute* last = nullptr;
  bool valid = true;
  for (;;) {
    in.SkipWhiteSpace();
    // The end of the text needs no test of its own: at the terminator the name comes out empty,
    // the "=" is missing, and the loop ends as invalid.
    if (in.Peek() == '>' || in.Peek() == '/')
      break;
    U32 nameLength = 0;
    const char* name = in.ReadName(&nameLength);
    in.SkipWhiteSpace();
    if (in.Peek() != '=') {
      valid = false;
      break;
    }
    in.Advance();
    in.SkipWhiteSpace();
    const char* value = in.Pos();
    U32 valueLength = 0;
    if (in.Peek() == '"') {
      in.Advance();
      value = in.Pos();
      while (!in.AtEnd() && in.Peek() != '"')
        in.Advance();
      valueLength = U32(in.Pos() - value);
      // The cursor is left on the terminator, so the caller's check for ">" fails and reports the
      // error set here.
      if (in.AtEnd()) {
        // A value without its closing quote runs to the end of the text.
        doc->error = "attribute value without closing quote";
        valid = false;
        break;
      }
      in.Advance();
    }
    auto* a = static_cast<XmlAttribute*>(UTIL_Malloc(sizeof(XmlAttribute)));
    a->name = CopyText(name, nameLength, &a->nameLength);
    a->value = CopyText(value, valueLength, &a->valueLength);
    a->previous = last;
    a->next = nullptr;
    if (last)
      last->next = a;
    else
      first = a;
    last = a;
  }
  *pos = in.Pos();
  if (!valid) {
    // Attributes read before the bad one are dropped too; the caller gets the whole list or none
    // of it.
    FreeXmlAttributes(first);
    return nullptr;
  }
  return first;
}

XmlNode* ParseXmlElements(XmlDocument* doc, const char* text)
{
  // The error is cleared here but the line count is not, so the caller must set it to zero before
  // the first parse.
  doc->error = nullptr;
  Cursor in(doc, text);
  XmlNode* root = nullptr;
  // The state is the last node touched plus whether it is still open without a child. For
  // <a><b/></a>, <a> becomes current and open, <b/> becomes its child and is closed at once, and
  // </a> then finds a as the parent of b.
  XmlNode* current = nullptr;
  bool currentOpenWithoutChild = false;
  U32 openElements = 0;
  for (;;) {
    in.SkipMarkup();
    if (in.AtEnd())
      break;
    if (in.Peek() != '<')
      return Fail(doc, root, "text outside a tag");
    in.Advance();
    in.SkipWhiteSpace();
    const bool closing = in.Peek() == '/';
    if (closing)
      in.Advance();
    U32 nameLength = 0;
    const char* name = in.ReadName(&nameLength);
    // This also rejects "<?xml", because "?" is not a name character.
    if (nameLength == 0)
      return Fail(doc, root, "tag without a name");
    if (closing) {
      // The innermost open element: the current node while it is open and
      // childless, else its parent. After the root has closed there is none.
      XmlNode* closed = currentOpenWithoutChild ? current : (current ? current->parent : nullptr);
      if (!closed)
        return Fail(doc, root, "end tag without an open element");
      if (!SameNameIgnoringCase(closed, name, nameLength))
        return Fail(doc, root, "end tag does not match the open element");
      in.SkipWhiteSpace();
      if (in.Peek() != '>')
        return Fail(doc, root, "expected > after the end tag's name");
      // The closed element becomes current but no longer open, so the next start tag is linked as
      // its sibling.
      current = closed;
      currentOpenWithoutChild = false;
      --openElements;
    } else {
      XmlNode* node = NewNode(name, nameLength);
      const char* pos = in.Pos();
      node->firstAttribute = ParseXmlAttributes(doc, &pos);
      in = Cursor(doc, pos);
      // The node joins the tree before the rest of its tag is checked, so that a failure below
      // releases it along with the root. In the sibling case the current node is the last of its
      // level, so no link is overwritten.
      if (!root) {
        root = node;
      } else if (currentOpenWithoutChild) {
        current->firstChild = node;
        node->parent = current;
      } else {
        current->next = node;
        node->previous = current;
        node->parent = current->parent;
      }
      current = node;
      in.SkipWhiteSpace();
      // A "/" closes the element on the spot; it is not counted as open and expects no end tag.
      currentOpenWithoutChild = in.Peek() != '/';
      if (currentOpenWithoutChild)
        ++openElements;
      else
        in.Advance();
      in.SkipWhiteSpace();
      if (in.Peek() != '>')
        return Fail(doc, root, doc->error ? doc->error : "expected > at the end of the tag");
    }
    in.Advance();
  }
  if (!root)
    return Fail(doc, nullptr, "no element");
  // A file cut short would otherwise lose its last elements without a word.
  if (openElements != 0)
    return Fail(doc, root, "unexpected end of file inside an element");
  return root;
}

XmlDocument* ReadXmlFile(const char* path)
{
  if (!path)
    return nullptr;
  const QString name = QFile::decodeName(path);
  const QFileInfo info(name);
  // Only regular files: a FIFO or device name must not block the caller.
  if (!info.isFile())
    return nullptr;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly))
    return nullptr;
  const qint64 size = file.size();
  if (size <= 0)
    return nullptr;
  auto* doc = static_cast<XmlDocument*>(UTIL_Malloc(sizeof(XmlDocument)));
  doc->root = nullptr;
  doc->lineCount = 0;
  doc->error = nullptr;
  // Testing the size before the allocation also ensures that the conversion to U32 below loses
  // nothing.
  if (size > qint64(kXmlMaxFileSize)) {
    doc->error = "file too large";
    return doc;
  }
  char* text = static_cast<char*>(UTIL_Malloc(U32(size) + 1));
  const qint64 read = file.read(text, size);
  if (read != size) {
    doc->error = "file could not be read";
  } else {
    text[size] = '\0';
    // The cursor takes the first zero byte as the end of the text, so one inside the file would
    // hide everything after it.
    if (std::strlen(text) != size_t(size))
      doc->error = "file contains a zero byte";
    else
      doc->root = ParseXmlElements(doc, text);
  }
  UTIL_Free(text);
  return doc;
}

void FreeXmlAttributes(XmlAttribute* first)
{
  while (first) {
    // The link must be read before its owner is released.
    XmlAttribute* next = first->next;
    UTIL_Free(first->name);
    UTIL_Free(first->value);
    UTIL_Free(first);
    first = next;
  }
}

void FreeXmlTree(XmlNode* node)
{
  // Without recursion, so that a deeply nested file cannot exhaust the stack:
  // a node's children are spliced in before its siblings.
  while (node) {
    if (node->firstChild) {
      XmlNode* child = node->firstChild;
      node->firstChild = nullptr;
      XmlNode* last = child;
      while (last->next)
        last = last->next;
      // If a has children b and c and a sibling d, the list becomes a, b, c, d before a is
      // released. Each child list is walked once for its end, so the work grows only linearly with
      // the number of nodes.
      last->next = node->next;
      node->next = child;
    }
    XmlNode* next = node->next;
    FreeXmlAttributes(node->firstAttribute);
    UTIL_Free(node->name);
    UTIL_Free(node);
    node = next;
  }
}

void FreeXmlDocument(XmlDocument* doc)
{
  if (!doc)
    return;
  FreeXmlTree(doc->root);
  UTIL_Free(doc);
}
