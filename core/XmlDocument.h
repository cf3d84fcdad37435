// The XML document every XML reader and writer of the program uses (register
// descriptions, probe settings). The document owns both the parsed node tree
// and the text it was parsed from, since the nodes point into that text.
#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

// A handle of one node; it owns nothing and is null when there is no node.
class CXmlNode {
public:
  CXmlNode() = default;
  explicit CXmlNode(rapidxml::xml_node<char>* node) : m_Node(node) {}

  bool IsNull() const { return m_Node == nullptr; }
  rapidxml::xml_node<char>* Get() const { return m_Node; }

  // The first node of that name below this one: all children of a level are
  // looked at before the search descends, child by child. A null name finds
  // the first child.
  CXmlNode FindNode(const char* name, bool caseSensitive) const;
  // The first child element of that name, this level only.
  CXmlNode FindChild(const char* name, bool caseSensitive) const;
  // The next sibling element of that name.
  CXmlNode FindNextSibling(const char* name, bool caseSensitive) const;
  // An element's text: its value, else the text of its first CDATA child.
  QString GetText() const;
  // Children of every kind: elements, text and CDATA.
  int GetChildCount() const;
  // The value read with C-like base rules ("0x" hexadecimal, leading "0"
  // octal); the default for a null handle, an empty text or no number.
  U64 GetValueU64(U64 defaultValue) const;

  QString GetName() const;
  QString GetValue() const;
  CXmlNode GetFirstChild() const;
  CXmlNode GetNextSibling() const;
  // The value of the attribute of that name; null when there is none.
  QString GetAttribute(const char* name) const;
  // The child must come from the same document.
  void AppendChild(CXmlNode child);

private:
  rapidxml::xml_node<char>* m_Node = nullptr;
};

class CXmlDocument {
public:
  CXmlDocument();
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Reports a text that does not parse in the program log; a missing file
  // gives an empty document without a word.
  void LoadFile(const char* fileName);
  // Silent: a text that does not parse gives an empty document.
  void Parse(const char* data, int size);

  // Its children are the top-level nodes; the root element is the first.
  CXmlNode GetDocumentNode() const;
  // Not attached to any node; a null name gives the null handle.
  CXmlNode CreateElement(const char* name, const char* value);
  // The document as the rapidxml printer writes it: one element per line,
  // indented by one tab per level, special characters as entities.
  QByteArray Print() const;

  static void ReportParseError(const char* fileName, const char* what, int position);

private:
  // True when parsed; otherwise the error's text and byte position.
  bool ParseText(const char** what, int* position);

  std::unique_ptr<rapidxml::xml_document<char>> m_Doc;
  QByteArray m_Text;
};

// Deeper nesting is refused, so that no document can exhaust the stack of
// the recursive parser.
const int kXmlMaxDepth = 256;
