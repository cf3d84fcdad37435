// The instruction trace as function blocks: runs of consecutive traced
// instructions in one function, newest first. A block holds no addresses of
// its own, only where its run lies: view index 0 is the instruction at which
// the target halted (not executed yet), view index v >= 1 is store index v - 1
// of the instruction-trace store. So 10 million rows cost a few bytes a
// block beside the store. The window and the CSV export build their blocks
// with the same builder. GUI thread only.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfSymbols.h"

#include <QVector>

#include <deque>
#include <functional>

struct CFuncBlock {
  ELF_SYM_HANDLE function = 0;  // 0: outside every function
  U64 yOffset = 0;              // pixels from the content's bottom to the block's bottom (newer blocks' heights)
  U32 firstIndex = 0;           // view index of the block's newest instruction
  U32 count = 0;                // instructions; row r is view index firstIndex + r
  bool expanded = true;
};

// A position in the view: block and row in it; row -1 is the block's header,
// block -1 nothing.
struct CItem {
  int block = -1;
  int row = -1;
  bool IsValid() const { return block >= 0; }
  bool IsHeader() const { return block >= 0 && row < 0; }
  bool operator==(const CItem& other) const { return block == other.block && row == other.row; }
  bool operator!=(const CItem& other) const { return !(*this == other); }
};

// The function an address belongs to: the innermost one, inlined
// subroutines included.
using FuncAtAddrLookup = std::function<ELF_SYM_HANDLE(U32 pc)>;

class CFuncBlockList {
public:
  void Clear();
  int Count() const { return int(m_blocks.size()); }
  bool IsEmpty() const { return m_blocks.empty(); }
  const CFuncBlock& operator[](int i) const { return m_blocks[size_t(i)]; }
  CFuncBlock& operator[](int i) { return m_blocks[size_t(i)]; }
  const std::deque<CFuncBlock>& Blocks() const { return m_blocks; }
  // Bytes the blocks take beside the store.
  size_t MemoryBytes() const { return m_blocks.size() * sizeof(CFuncBlock); }

  // Rows built so far, the PC row included.
  U64 RowCount() const { return m_rows; }
  // The halted program counter, row 0 of block 0.
  U32 HaltPc() const { return m_haltPc; }
  void SetHaltPc(U32 pc) { m_haltPc = pc; }
  // The address of a built view index: the halted PC, else the store's entry;
  // 0xFFFFFFFF when the store no longer holds it.
  U32 PcAt(U64 viewIndex) const;

  // Appends count addresses as the next view rows (view indices RowCount()
  // on): a new block wherever the function changes, expanded unless
  // collapsed. The number of blocks created. An empty last block is dropped
  // first, so a batch never leaves one behind.
  int Append(const U32* pcs, U32 count, bool collapsed, const FuncAtAddrLookup& lookup);

  // The block holding a view index; -1 when it is not built.
  int FindBlockOfIndex(U64 viewIndex) const;
  CItem FindItemOfIndex(I64 viewIndex) const;
  // View index of an instruction row; -1 for a header or no item.
  I64 ViewIndexOf(const CItem& item) const;

private:
  // Chunked: millions of blocks grow without copying the list, which would
  // stall a work tick for a fraction of a second.
  std::deque<CFuncBlock> m_blocks;
  U64 m_rows = 0;
  U32 m_haltPc = 0;
  ELF_SYM_HANDLE m_current = 0;
};

// Caches the function of each address seen, since traces run the same loops
// again and again; a plain range per function would answer the outer function
// inside an inlined call. Forget() when the program changes.
class CFuncAtAddrCache {
public:
  explicit CFuncAtAddrCache(FuncAtAddrLookup lookup) : m_lookup(std::move(lookup)) {}
  ELF_SYM_HANDLE operator()(U32 pc);
  void Forget();

private:
  static constexpr U32 kSlots = 1u << 14;
  FuncAtAddrLookup m_lookup;
  QVector<U32> m_keys;  // pc | 1: Thumb addresses are even, so 0 marks an empty slot
  QVector<ELF_SYM_HANDLE> m_values;
};

// The program's innermost function at an address (ElfApi, symbol lock taken).
ELF_SYM_HANDLE LookUpInnermostFunction(U32 pc);

// Blocks of the halted PC and the store's first rows - 1 entries, built as
// the window builds them: the export's own list.
CFuncBlockList BuildFuncBlocksFromStore(U32 haltPc, U64 rows, const FuncAtAddrLookup& lookup);
