/*
 * Turns host memory reads into raw bytes, instruction halfwords and data values. ReadBytes alone
 * calls the host callback; FetchCode and ReadValue go through it and apply the code or data byte
 * order themselves.
 */
#include "plugins/core_arm/CodeReader.h"

namespace cortexm {

bool CodeReader::ReadBytes(U64 address, U32 size, U8* buffer) const
{
  if (!read_ || size == 0 || address + size > 0x100000000ull)
    return false;
  // Splits off the last byte so neither part has a swapped size: 4 becomes 3 + 1, 8 becomes 7 + 1.
  if (size == 2 || size == 4 || size == 8) {
    return read_(address, size - 1, buffer) == 0 &&
           read_(address + size - 1, 1, buffer + size - 1) == 0;
  }
  return read_(address, size, buffer) == 0;
}

U16 CodeReader::Halfword(const U8* p) const
{
  return bigEndianCode_ ? static_cast<U16>((p[0] << 8) | p[1])
                        : static_cast<U16>(p[0] | (p[1] << 8));
}

bool CodeReader::FetchCode(U64 address, bool lookBack, CodeWindow* w) const
{
  w->address = address;
  w->before = 0;
  w->after = 0;
  constexpr int kBefore = CodeWindow::kMaxBefore;
  U8 bytes[2 * (kBefore + CodeWindow::kMaxAfter) + 1];

  // One read covers the usual case; an odd size keeps it unswapped.
  if (lookBack && address >= 2 * kBefore &&
      ReadBytes(address - 2 * kBefore, sizeof(bytes), bytes)) {
    for (int i = 0; i < kBefore + CodeWindow::kMaxAfter; ++i)
      w->hw[i] = Halfword(bytes + 2 * i);
    w->before = kBefore;
    w->after = CodeWindow::kMaxAfter;
    return true;
  }
  // Near the end or the start of readable memory: forward first, then back.
  if (ReadBytes(address, 4, bytes)) {
    w->Set(0, Halfword(bytes));
    w->Set(1, Halfword(bytes + 2));
    w->after = 2;
  } else if (ReadBytes(address, 2, bytes)) {
    w->Set(0, Halfword(bytes));
    w->after = 1;
  } else {
    return false;
  }
  if (lookBack) {
    // Longest run first, so the window keeps as many preceding halfwords as can be read; with n =
    // 3 they fill slots -3, -2 and -1.
    for (int n = kBefore; n > 0; --n) {
      if (address < 2u * n || !ReadBytes(address - 2 * n, 2 * n, bytes))
        continue;
      for (int i = 0; i < n; ++i)
        w->Set(i - n, Halfword(bytes + 2 * i));
      w->before = n;
      break;
    }
  }
  return true;
}

bool CodeReader::ReadValue(U64 address, U32 size, U64* value) const
{
  U8 bytes[8];
  if (size == 0 || size > 8 || !ReadBytes(address, size, bytes))
    return false;
  U64 v = 0;
  for (U32 i = 0; i < size; ++i) {
    // For size 4, byte 0 shifts by 24 in big-endian order and by 0 in little-endian.
    U32 shift = bigEndianData_ ? 8 * (size - 1 - i) : 8 * i;
    v |= U64(bytes[i]) << shift;
  }
  *value = v;
  return true;
}

}  // namespace cortexm
