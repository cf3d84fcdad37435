// A block of target memory or of the program image, with one state byte per
// data byte. Copies share their byte arrays.
#pragma once

#include "core/Types.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>

// State bytes of memory blocks and of the memory window's buffer.
enum MEM_BYTE_STATES : U8 {
  MEM_BYTE_READ = 0,
  MEM_BYTE_READ_FAILED = 1,
  MEM_BYTE_NOT_READ = 3,
};

struct CMemBlock {
  U32 address = 0;
  U32 size = 0;
  U32 virtualAddress = 0;  // where the program sees the bytes
  QByteArray data;
  QByteArray state;

  CMemBlock() = default;
  CMemBlock(U32 address, U32 size, const QByteArray& data, const QByteArray& state)
    : address(address), size(size), virtualAddress(address), data(data), state(state)
  {
  }

  // The first address after the block (up to 2^32).
  U64 End() const { return U64(address) + size; }
  bool IsEmpty() const { return size == 0; }
  void Clear() { *this = CMemBlock(); }
  // Keeps the bytes that remain; new bytes are 0 and not read.
  void Resize(U32 newSize);
  // The block starts delta bytes later (earlier when negative): the bytes
  // of the addresses it still covers keep their values, the others are not
  // read.
  void Move(I64 delta);
};

typedef QList<CMemBlock> QMemBlocks;

Q_DECLARE_METATYPE(CMemBlock)
Q_DECLARE_METATYPE(QMemBlocks)
