// One node of the code profile tree: a source file, function, source line or
// instruction with two blocks of statistics (as collected, and with the
// user's exclusions applied), the code it stands for, and its children. An
// item owns its children, each allocated on its own so that its address, a
// model index's pointer, stays put while the list is not copied. An item of
// kind 0 is the empty item: a builder's "nothing" and a lazy function's
// placeholder child. GUI thread only.
#pragma once

#include "core/AddrRange.h"
#include "core/Types.h"
#include "symbols/elf/ElfTypes.h"
#include "symbols/store/SrcLoc.h"

#include <QString>

#include <memory>
#include <vector>

enum CODE_PROFILE_ITEM_KINDS : U32 {
  CPI_EMPTY = 0,
  CPI_FUNCTION = 1,
  CPI_INLINED_FUNCTION = 2,  // every call inlined: no code of its own
  CPI_FILE = 3,
  CPI_LINE = 4,
  CPI_INST = 5,
  CPI_UNACCOUNTED = 6,       // fetches no top-level item accounts for
  CPI_NO_SOURCE = 7,         // functions without a source file
  CPI_NO_FUNCTION = 8,       // a file's code outside its functions
  CPI_LINE_NO_SOURCE = 9,    // a function's code no line block covers
  CPI_ROOT = 10,
  CPI_TEXT_ROW = 11          // a plain text row of a dialog's list: only its name shows
};

// The two statistics blocks of every item.
enum CODE_PROFILE_BLOCKS : int { CP_UNFILTERED = 0, CP_FILTERED = 1 };

struct CodeProfileStats {
  U32 instCount = 0;
  U32 lineCount = 0;  // executable source lines
  U64 fetchCount = 0;
  U64 execCount = 0;  // fetches minus not-executed fetches
  U64 coveredInsts = 0;
  U64 coveredLines = 0;
  U64 runCount = 0;
  float load = 0;  // percent of the reference item's fetches
  float srcCoverage = 0;
  float instCoverage = 0;
};

// The symbol handle that marks "[Unaccounted]".
const ELF_SYM_HANDLE kUnaccountedSymbol = 6;
const U32 kNoFileId = 0xFFFFFFFF;

class CodeProfileItem {
public:
  CodeProfileItem() = default;
  // Copies every field and the subtree; the key cache starts empty and the
  // copied children hang under the copy. The parent pointer is the source's.
  CodeProfileItem(const CodeProfileItem& other);
  CodeProfileItem& operator=(const CodeProfileItem& other);
  CodeProfileItem(CodeProfileItem&& other) noexcept;
  CodeProfileItem& operator=(CodeProfileItem&& other) noexcept;

  CodeProfileStats stats[2];
  QAddrRanges dataRanges;  // data inside a function's code (literal pools)
  QAddrRanges ranges;      // code of a file, line or bucket item
  U32 address = 0;         // start of a contiguous range; 0 for none
  U32 size = 0;
  CSrcLoc srcLoc;
  U32 kind = CPI_EMPTY;
  ELF_SYM_HANDLE symbol = 0;
  U32 fileId = 0;
  U32 row = 0;
  bool textComplete = false;  // the name carries its source or disassembly text
  QString name;
  std::vector<std::unique_ptr<CodeProfileItem>> children;
  CodeProfileItem* parent = nullptr;  // not owned

  // End of [address, address + size), at most 2^32.
  U64 End() const { return U64(address) + size; }
  int ChildCount() const { return int(children.size()); }
  CodeProfileItem* Child(int i) const { return children[size_t(i)].get(); }
  // Appends an item; its parent becomes this one.
  CodeProfileItem* Append(CodeProfileItem&& child);
  // Rows and parents of the whole subtree.
  void Renumber();

  // Named, not empty, and for lines and buckets of lines a shown first child.
  bool IsShown() const;
  bool HasShownFirstChild() const { return !children.empty() && children.front()->IsShown(); }

  // Identity across rebuilds, computed once (wrapping 32-bit arithmetic):
  // from the symbol, else the range, else the ranges, else the name (under
  // the parent's key when there is a parent).
  U32 GetKey() const;

  // The text filters match and filter commands carry: "file:line" for lines,
  // "0x" and 8 hexadecimal digits for instructions, else the name.
  QString GetMatchText() const;

  // The template every builder returns when it has nothing.
  static const CodeProfileItem& Empty();

private:
  void CopyFields(const CodeProfileItem& other);
  void AdoptChildren();

  mutable U32 m_key = 0;  // 0: not yet computed
};
