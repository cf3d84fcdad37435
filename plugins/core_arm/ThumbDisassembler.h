// Thumb decoding and disassembly text through the Capstone library, with the
// encodings Capstone 4 gets wrong for M-profile v8 decoded by ThumbDecode.
// One Capstone handle serves every thread; calls are serialised.
#pragma once

#include "plugins/core_arm/CodeReader.h"
#include "plugins/core_arm/ThumbDecode.h"

#include <mutex>
#include <string>

namespace cortexm {

class ThumbDisassembler {
 public:
  ThumbDisassembler() = default;
  ~ThumbDisassembler();
  ThumbDisassembler(const ThumbDisassembler&) = delete;
  ThumbDisassembler& operator=(const ThumbDisassembler&) = delete;

  // (Re)opens the decoder; `v8` adds the ARMv8-M instructions.
  bool Open(bool v8);
  void Close();

  // True when the instruction at w.address decodes (outside any IT context).
  bool Decodes(const CodeWindow& w);

  // "MNEMONIC\toperands" of the instruction, literal values read through
  // `reader`; empty when it does not decode.
  std::string Text(const CodeWindow& w, const ItSlot& it, const ThumbInfo& info,
                   const CodeReader& reader);

 private:
  struct Decoded {
    std::string mnemonic;
    std::string operands;
  };
  bool DecodeAlone(const CodeWindow& w, Decoded* out);
  bool DecodeInBlock(const CodeWindow& w, const ItSlot& it, Decoded* out);

  std::mutex mutex_;
  size_t handle_ = 0;   // csh
  void* insn_ = nullptr;  // cs_insn*
};

// Text of a target address in instruction operands: "0x0800012C".
std::string FormatAddress(U64 address);

}  // namespace cortexm
