/*
 * Reverses scalar values and does carrying addition on little-endian byte strings.
 */
#include "core/ByteOrder.h"

#include <cstring>

bool SwapBytes(int size, void* out, const void* in)
{
  if (!in || (size != 2 && size != 4 && size != 8))
    return false;
  // Reversing from a copy keeps the source bytes intact while out is written.
  U8 tmp[8];
  std::memcpy(tmp, in, size_t(size));
  U8* o = static_cast<U8*>(out);
  for (int i = 0; i < size; ++i)
    o[i] = tmp[size - 1 - i];
  return true;
}

void AddToLittleEndian(QByteArray& bytes, U64 addend, int size)
{
  int n = bytes.size();
  if (n > size)
    n = size;
  if (n > 8)
    n = 8;
  // Missing high bytes count as zero: FF plus 1 at size 2 gives 00 01.
  U64 v = 0;
  for (int i = 0; i < n; ++i)
    v |= U64(U8(bytes[i])) << (8 * i);
  bytes.clear();
  v += addend;
  if (size < 1 || size > 8)
    return;
  for (int i = 0; i < size; ++i)
    bytes.append(static_cast<char>(v >> (8 * i)));
}
