/*
 * Holds what a profile tree node does itself: copying and moving with its subtree, keeping rows
 * and parents right, and deriving its visibility, key and match text. A child is owned through its
 * parent's list, while its row and parent pointer are plain fields, so whatever changes the list
 * must set them again through Append, AdoptChildren or Renumber. The key is cached on first use
 * and name-based keys build on the parent's key, so an item should hang in its place before GetKey
 * is called.
 */
#include "ui/trace/CodeProfileItem.h"

#include "core/NumberText.h"

#include <QHash>

CodeProfileItem::CodeProfileItem(const CodeProfileItem& other)
{
  CopyFields(other);
}

CodeProfileItem& CodeProfileItem::operator=(const CodeProfileItem& other)
{
  if (this != &other) {
    // The source may sit inside this subtree: copy before freeing.
    CodeProfileItem copy(other);
    *this = std::move(copy);
    parent = other.parent;
    m_key = 0;
  }
  return *this;
}

CodeProfileItem::CodeProfileItem(CodeProfileItem&& other) noexcept
{
  *this = std::move(other);
}

CodeProfileItem& CodeProfileItem::operator=(CodeProfileItem&& other) noexcept
{
  if (this == &other)
    return *this;
  stats[0] = other.stats[0];
  stats[1] = other.stats[1];
  dataRanges = std::move(other.dataRanges);
  ranges = std::move(other.ranges);
  address = other.address;
  size = other.size;
  srcLoc = other.srcLoc;
  kind = other.kind;
  symbol = other.symbol;
  fileId = other.fileId;
  row = other.row;
  textComplete = other.textComplete;
  name = std::move(other.name);
  children = std::move(other.children);
  parent = other.parent;
  m_key = other.m_key;
  // The children still point at the source as their parent. Deeper levels need no change, since
  // the children themselves did not move in memory.
  AdoptChildren();
  return *this;
}

void CodeProfileItem::CopyFields(const CodeProfileItem& other)
{
  stats[0] = other.stats[0];
  stats[1] = other.stats[1];
  dataRanges = other.dataRanges;
  ranges = other.ranges;
  address = other.address;
  size = other.size;
  srcLoc = other.srcLoc;
  kind = other.kind;
  symbol = other.symbol;
  fileId = other.fileId;
  row = other.row;
  textComplete = other.textComplete;
  name = other.name;
  parent = other.parent;
  // A name-based key depends on the parent, and the copy may be hung elsewhere.
  m_key = 0;
  children.clear();
  children.reserve(other.children.size());
  for (const auto& child : other.children)
    children.push_back(std::make_unique<CodeProfileItem>(*child));
  Renumber();
}

void CodeProfileItem::AdoptChildren()
{
  for (auto& child : children)
    child->parent = this;
}

CodeProfileItem* CodeProfileItem::Append(CodeProfileItem&& child)
{
  // The list stores pointers, so the returned item keeps its address when later appends make the
  // list grow.
  children.push_back(std::make_unique<CodeProfileItem>(std::move(child)));
  CodeProfileItem* added = children.back().get();
  added->parent = this;
  added->row = U32(children.size() - 1);
  return added;
}

void CodeProfileItem::Renumber()
{
  // Iterative: instruction lists of big functions make deep-enough trees
  // only four levels down, but files hold thousands of siblings.
  std::vector<CodeProfileItem*> pending{this};
  while (!pending.empty()) {
    CodeProfileItem* item = pending.back();
    pending.pop_back();
    for (size_t i = 0; i < item->children.size(); ++i) {
      CodeProfileItem* child = item->children[i].get();
      child->row = U32(i);
      child->parent = item;
      // A leaf's row and parent are already set here; only items with children need a visit of
      // their own.
      if (!child->children.empty())
        pending.push_back(child);
    }
  }
}

bool CodeProfileItem::IsShown() const
{
  if (name.isEmpty() || kind == CPI_EMPTY)
    return false;
  // These kinds are judged by their first child alone: a line holding just the placeholder is
  // hidden.
  if (kind == CPI_LINE || kind == CPI_NO_FUNCTION || kind == CPI_LINE_NO_SOURCE)
    return HasShownFirstChild();
  return true;
}

U32 CodeProfileItem::GetKey() const
{
  if (m_key)
    return m_key;
  U32 key;
  if (symbol) {
    key = U32(symbol ^ (symbol >> 31));
  } else if (size) {
    const U32 end = End() >= CAddrRange::kAddrSpaceEnd ? 0 : U32(End());
    // For address 0x100 and size 0x10 this is (256 + 713) * 31 + 272 = 30311.
    key = (address + 713u) * 31u + end;
  } else if (!ranges.isEmpty()) {
    key = HashAddrRanges(ranges);
  } else if (!parent) {
    key = qHash(name);
  } else {
    key = (parent->GetKey() + 713u) * 31u + qHash(name);
  }
  m_key = key;
  return key;
}

QString CodeProfileItem::GetMatchText() const
{
  switch (kind) {
  case CPI_LINE:
  case CPI_LINE_NO_SOURCE:
    return CSrcLoc::GetDisplayText(srcLoc);
  case CPI_INST:
    // The "0x" prefix makes ResolveCodeProfileFilterAddress read the text as an address, not a
    // name.
    return FormatHex(address, 8, true, false);
  default:
    return name;
  }
}

const CodeProfileItem& CodeProfileItem::Empty()
{
  static const CodeProfileItem empty;
  return empty;
}
