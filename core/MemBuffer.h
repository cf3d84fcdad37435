// The memory window's byte buffer: a window over the target address space
// that can grow, shrink and move while keeping the bytes it still covers.
#pragma once

#include "core/Types.h"

class CMemBuffer {
public:
  U32 address = 0;
  U32 size = 0;
  U8* data = nullptr;   // size bytes, or null
  U8* state = nullptr;  // size state bytes, or null

  CMemBuffer() = default;
  CMemBuffer(const CMemBuffer& other);
  CMemBuffer& operator=(const CMemBuffer& other);
  ~CMemBuffer();

  U64 GetEnd() const;
  // Keeps the leading bytes; new bytes are 0 with state "not read".
  // False, with the buffer unchanged, when memory runs out.
  bool Resize(U32 newSize);
  // Moves the window by delta bytes within the 4 GB address space.
  void Move(int delta);
};
