#include "ui/trace/InstrTraceBlocks.h"

#include "core/TraceStore.h"
#include "symbols/store/ElfApi.h"

#include <algorithm>

void CFuncBlockList::Clear()
{
  std::deque<CFuncBlock>().swap(m_blocks);
  m_rows = 0;
  m_current = 0;
}

U32 CFuncBlockList::PcAt(U64 viewIndex) const
{
  if (viewIndex == 0)
    return m_haltPc;
  const auto* pc = static_cast<const U32*>(ChunkArray_GetItem(&g_TraceStore.instructions, I64(viewIndex - 1)));
  return pc ? *pc : 0xFFFFFFFFu;
}

int CFuncBlockList::Append(const U32* pcs, U32 count, bool collapsed, const FuncAtAddrLookup& lookup)
{
  if (!m_blocks.empty() && m_blocks.back().count == 0)
    m_blocks.pop_back();
  m_current = m_blocks.empty() ? 0 : m_blocks.back().function;
  int created = 0;
  for (U32 i = 0; i < count; ++i) {
    const ELF_SYM_HANDLE function = lookup(pcs[i]);
    if (m_blocks.empty() || function != m_current) {
      CFuncBlock block;
      block.function = function;
      block.expanded = !collapsed;
      block.firstIndex = static_cast<U32>(m_rows + i);
      m_blocks.push_back(block);
      ++created;
      m_current = function;
    }
    ++m_blocks.back().count;
  }
  m_rows += count;
  return created;
}

int CFuncBlockList::FindBlockOfIndex(U64 viewIndex) const
{
  if (viewIndex >= m_rows || m_blocks.empty())
    return -1;
  // The last block whose first index is at most the index.
  auto it = std::upper_bound(m_blocks.cbegin(), m_blocks.cend(), viewIndex,
                             [](U64 index, const CFuncBlock& block) { return index < block.firstIndex; });
  if (it == m_blocks.cbegin())
    return -1;
  const int block = int(it - m_blocks.cbegin()) - 1;
  const CFuncBlock& found = m_blocks[size_t(block)];
  return viewIndex < U64(found.firstIndex) + found.count ? block : -1;
}

CItem CFuncBlockList::FindItemOfIndex(I64 viewIndex) const
{
  if (viewIndex < 0)
    return {};
  const int block = FindBlockOfIndex(U64(viewIndex));
  if (block < 0)
    return {};
  return {block, int(U64(viewIndex) - m_blocks[size_t(block)].firstIndex)};
}

I64 CFuncBlockList::ViewIndexOf(const CItem& item) const
{
  if (item.block < 0 || item.block >= Count() || item.row < 0 || U32(item.row) >= m_blocks[size_t(item.block)].count)
    return -1;
  return I64(m_blocks[size_t(item.block)].firstIndex) + item.row;
}

ELF_SYM_HANDLE CFuncAtAddrCache::operator()(U32 pc)
{
  if (m_keys.isEmpty()) {
    m_keys.fill(0, kSlots);
    m_values.fill(0, kSlots);
  }
  const U32 key = pc | 1u;
  const U32 slot = ((pc >> 1) ^ (pc >> 15)) & (kSlots - 1);
  if (m_keys[slot] != key) {
    m_keys[slot] = key;
    m_values[slot] = m_lookup(pc);
  }
  return m_values[slot];
}

void CFuncAtAddrCache::Forget()
{
  m_keys.clear();
  m_values.clear();
}

ELF_SYM_HANDLE LookUpInnermostFunction(U32 pc)
{
  // Exception markers and condition-failed entries: the marker has no
  // function, a condition-failed instruction is its even address's.
  if (pc >= 0xFFFFFFF0u)
    return 0;
  return ElfApi::GetFuncAtAddr(pc & ~1u, false);
}

CFuncBlockList BuildFuncBlocksFromStore(U32 haltPc, U64 rows, const FuncAtAddrLookup& lookup)
{
  CFuncBlockList list;
  list.SetHaltPc(haltPc);
  if (rows == 0)
    return list;
  list.Append(&haltPc, 1, false, lookup);
  const U64 stored = std::min<U64>(rows - 1, U64(g_TraceStore.instructions.Count));
  constexpr U64 kBatch = 100000;
  QVector<U32> buffer(int(std::min(stored, kBatch)));
  for (U64 first = 0; first < stored;) {
    const U64 n = std::min(kBatch, stored - first);
    const I64 copied = ChunkArray_Copy(&g_TraceStore.instructions, I64(first), n, reinterpret_cast<U8*>(buffer.data()));
    if (copied <= 0)
      break;
    list.Append(buffer.constData(), U32(copied), false, lookup);
    first += U64(copied);
  }
  return list;
}
