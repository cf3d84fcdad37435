// Byte-order helpers of the memory and symbol views.
#pragma once

#include "core/Types.h"

#include <QByteArray>

// Writes the 2-, 4- or 8-byte value at in with its bytes reversed to out (out
// may equal in). False for a null in or any other size.
bool SwapBytes(int size, void* out, const void* in);
// Replaces bytes by the low size bytes (1 to 8) of their little-endian value
// plus addend; any other size leaves bytes empty.
void AddToLittleEndian(QByteArray& bytes, U64 addend, int size);
