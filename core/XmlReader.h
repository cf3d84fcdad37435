// The small XML reader of memory-map files: elements with attributes,
// comments and a document-type declaration, nothing more (no element text,
// character references or processing instructions). It reads a whole file
// and builds a tree of element nodes with their attribute lists.
#pragma once

#include "core/Types.h"

struct XmlAttribute {
  char* name;  // owned copies, at most kXmlMaxNameLength characters
  char* value;
  U32 nameLength;
  U32 valueLength;
  XmlAttribute* previous;
  XmlAttribute* next;
};

struct XmlNode {
  char* name;
  U32 nameLength;
  XmlAttribute* firstAttribute;
  XmlNode* parent;
  XmlNode* previous;
  XmlNode* next;  // further top-level elements follow the root as its siblings
  XmlNode* firstChild;
};

struct XmlDocument {
  XmlNode* root;      // null when the text did not parse
  U32 lineCount;      // line feeds passed while parsing
  const char* error;  // why the text did not parse; null when it did
};

// Longer names and values are cut; the reader still moves past all of them.
const U32 kXmlMaxNameLength = 127;
// Larger files are refused.
const U32 kXmlMaxFileSize = 64u * 1024 * 1024;

// Null when the file cannot be opened for reading or is empty.
XmlDocument* ReadXmlFile(const char* path);
// The root of the text, or null on a syntax error (its reason in doc->error).
XmlNode* ParseXmlElements(XmlDocument* doc, const char* text);
// Advances *pos to the "/" or ">" that ends the start tag; null for no
// attributes or an invalid list.
XmlAttribute* ParseXmlAttributes(XmlDocument* doc, const char** pos);

// Releases a node, its following siblings, their descendants and attributes.
void FreeXmlTree(XmlNode* node);
void FreeXmlAttributes(XmlAttribute* first);
void FreeXmlDocument(XmlDocument* doc);
