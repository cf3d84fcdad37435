/*
 * Resizes and shifts a memory block by filling fresh arrays and then assigning them, so copies
 * that shared the old arrays keep their contents.
 */
#include "core/MemBlock.h"

#include <algorithm>
#include <cstring>
#include <utility>

void CMemBlock::Resize(U32 newSize)
{
  // The arrays may be shorter than size, so each copy is limited by its own array's length.
  const int kept = static_cast<int>(std::min(newSize, static_cast<U32>(data.size())));
  const int keptStates = static_cast<int>(std::min(newSize, static_cast<U32>(state.size())));
  QByteArray newData(static_cast<int>(newSize), '\0');
  QByteArray newState(static_cast<int>(newSize), static_cast<char>(MEM_BYTE_NOT_READ));
  if (kept > 0)
    std::memcpy(newData.data(), data.constData(), static_cast<size_t>(kept));
  if (keptStates > 0)
    std::memcpy(newState.data(), state.constData(), static_cast<size_t>(keptStates));
  data = newData;
  state = newState;
  size = newSize;
}

void CMemBlock::Move(I64 delta)
{
  if (delta == 0)
    return;
  const I64 n = static_cast<I64>(size);
  QByteArray newData(static_cast<int>(n), '\0');
  QByteArray newState(static_cast<int>(n), static_cast<char>(MEM_BYTE_NOT_READ));
  // Byte i of the moved block is byte i + delta of this one.
  const I64 first = std::max<I64>(0, -delta);
  // With size 16, delta 4 gives first 0 and last 12: bytes 4-15 land at 0-11. Delta -4 gives 4 and
  // 16: bytes 0-11 land at 4-15.
  const I64 last = std::min<I64>(n, n - delta);
  for (const auto& [from, to] : {std::make_pair(&data, &newData), std::make_pair(&state, &newState)}) {
    const I64 end = std::min<I64>(last, static_cast<I64>(from->size()) - delta);
    if (end > first)
      std::memcpy(to->data() + first, from->constData() + first + delta, static_cast<size_t>(end - first));
  }
  data = newData;
  state = newState;
  address = static_cast<U32>(static_cast<I64>(address) + delta);
  virtualAddress = static_cast<U32>(static_cast<I64>(virtualAddress) + delta);
}
