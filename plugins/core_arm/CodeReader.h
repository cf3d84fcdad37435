// Reads code and data through the host's memory callback.
//
// The host swaps the bytes of aligned 2-, 4- and 8-byte target reads on
// big-endian devices but not those served from the program file, so every
// read here avoids those sizes and sees the bytes as they are stored.
#pragma once

#include "plugins/core_arm/ThumbDecode.h"
#include "plugins/include/CorePluginApi.h"

namespace cortexm {

class CodeReader {
 public:
  CodeReader(CORE_HostReadMemoryFunc read, bool bigEndianCode, bool bigEndianData)
    : read_(read), bigEndianCode_(bigEndianCode), bigEndianData_(bigEndianData) {}

  // The halfwords at `address` and, when `lookBack`, the ones before it
  // (for IT blocks). False when not even one halfword can be read.
  bool FetchCode(U64 address, bool lookBack, CodeWindow* window) const;

  // A data value of 1 to 8 bytes in the target's data byte order.
  bool ReadValue(U64 address, U32 size, U64* value) const;

  // Raw bytes.
  bool ReadBytes(U64 address, U32 size, U8* buffer) const;

 private:
  U16 Halfword(const U8* p) const;

  CORE_HostReadMemoryFunc read_;
  bool bigEndianCode_;
  bool bigEndianData_;
};

}  // namespace cortexm
