/*
 * Owns two raw byte arrays, data and state, which are copied, resized and shifted together. Resize
 * replaces both with new arrays, while Move shifts the bytes inside the existing ones and then
 * adjusts the address. Either array may be null: Move leaves it so, whereas a successful Resize
 * creates both.
 */
#include "core/MemBuffer.h"

#include "core/AddrRange.h"
#include "core/MemBlock.h"

#include <cstring>
#include <new>
#include <utility>

static U8* CopyArray(const U8* from, U32 size)
{
  if (!from)
    return nullptr;
  U8* to = new U8[size ? size : 1];
  if (size)
    std::memcpy(to, from, size);
  return to;
}

CMemBuffer::CMemBuffer(const CMemBuffer& other)
  : address(other.address),
    size(other.size),
    data(CopyArray(other.data, other.size)),
    state(CopyArray(other.state, other.size))
{
}

CMemBuffer& CMemBuffer::operator=(const CMemBuffer& other)
{
  if (this != &other) {
    // Copying before swapping leaves this buffer unchanged if an allocation throws; the old arrays
    // are freed with copy.
    CMemBuffer copy(other);
    std::swap(address, copy.address);
    std::swap(size, copy.size);
    std::swap(data, copy.data);
    std::swap(state, copy.state);
  }
  return *this;
}

CMemBuffer::~CMemBuffer()
{
  delete[] data;
  delete[] state;
}

U64 CMemBuffer::GetEnd() const
{
  return CAddrRange(address, size).GetEnd();
}

bool CMemBuffer::Resize(U32 newSize)
{
  U8* newData = new (std::nothrow) U8[newSize ? newSize : 1];
  U8* newState = new (std::nothrow) U8[newSize ? newSize : 1];
  // Both allocations are checked before the old arrays are touched; delete[] accepts the null one.
  if (!newData || !newState) {
    delete[] newData;
    delete[] newState;
    return false;
  }
  const U32 keep = newSize < size ? newSize : size;
  if (data)
    std::memcpy(newData, data, keep);
  else
    std::memset(newData, 0, keep);
  if (state)
    std::memcpy(newState, state, keep);
  else
    std::memset(newState, MEM_BYTE_NOT_READ, keep);
  std::memset(newData + keep, 0, newSize - keep);
  std::memset(newState + keep, MEM_BYTE_NOT_READ, newSize - keep);
  delete[] data;
  delete[] state;
  data = newData;
  state = newState;
  size = newSize;
  return true;
}

void CMemBuffer::Move(int delta)
{
  I64 d = delta;
  if (d > I64(size))
    d = size;
  if (d < -I64(size))
    d = -I64(size);
  if (d > 0 && GetEnd() > CAddrRange::kAddrSpaceEnd - U64(d))
    d = I64(CAddrRange::kAddrSpaceEnd - GetEnd());
  // A window at address 4 with size 16 and delta -8 moves by only 4: it then starts at 0, and
  // bytes 0-11 land at 4-15.
  if (d < 0 && -d > I64(address))
    d = -I64(address);
  if (d == 0)
    return;

  const U32 shift = static_cast<U32>(d > 0 ? d : -d);
  // Cannot wrap, because d was limited to the size above.
  const U32 kept = size - shift;
  // Both arrays move alike; a missing array stays missing.
  auto shiftArray = [&](U8* bytes, U8 fill) {
    if (!bytes)
      return;
    if (d > 0) {
      // Source and target may overlap, hence memmove.
      std::memmove(bytes, bytes + shift, kept);
      std::memset(bytes + kept, fill, shift);
    } else {
      std::memmove(bytes + shift, bytes, kept);
      std::memset(bytes, fill, shift);
    }
  };
  shiftArray(data, 0);
  shiftArray(state, MEM_BYTE_NOT_READ);
  if (d > 0)
    address += shift;
  else
    address -= shift;
}
