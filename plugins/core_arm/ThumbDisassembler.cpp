/*
 * Turns a window of halfwords into assembly text with Capstone. Open must succeed before anything
 * decodes; the mutex guards the handle and the single instruction buffer that the decodes share.
 * Text decodes alone or from the IT instruction on, copies the strings out under the lock, and
 * then rewrites addresses and literals from the ThumbInfo it was given. Failure to decode shows as
 * an empty string.
 */
#include "plugins/core_arm/ThumbDisassembler.h"

#include "plugins/include/CorePluginApi.h"

#include <capstone/capstone.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace cortexm {

namespace {

// Writes the low byte first whatever the byte order of the host or target, since the decoder is
// opened in its little-endian mode. `out` needs room for 2 * count bytes.
void PutHalfwords(const CodeWindow& w, int from, int count, U8* out)
{
  for (int i = 0; i < count; ++i) {
    U16 hw = w.At(from + i);
    out[2 * i] = static_cast<U8>(hw & 0xFF);
    out[2 * i + 1] = static_cast<U8>(hw >> 8);
  }
}

std::string Upper(const std::string& text)
{
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[i])));
    // Puts back the lower-case x of a hex prefix: "#0x1f" would otherwise end up as "#0X1F".
    if (out[i] == 'X' && i > 0 && out[i - 1] == '0')
      out[i] = 'x';
  }
  return out;
}

// Capstone prints modified immediates with the top bit set as negative
// numbers; they are bit patterns, shown unsigned as the assembler reads them.
// Offsets inside brackets and post-index offsets stay signed.
std::string UnsignedImmediates(const std::string& ops)
{
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < ops.size(); ++i) {
    char c = ops[i];
    if (c == '[')
      ++depth;
    else if (c == ']')
      --depth;
    // Text just after "], " is a post-index offset, as in "[r1], #-4", and keeps its sign.
    bool postIndex = out.size() >= 3 && out.compare(out.size() - 3, 3, "], ") == 0;
    if (c == '#' && depth == 0 && !postIndex && i + 1 < ops.size() && ops[i + 1] == '-') {
      size_t end = i + 2;
      while (end < ops.size() && std::isalnum(static_cast<unsigned char>(ops[end])))
        ++end;
      std::string number = ops.substr(i + 2, end - i - 2);
      // The scan for the number stops at a dot, so a floating-point constant shows up here and is
      // copied unchanged.
      bool isFloat = end < ops.size() && ops[end] == '.';
      if (!number.empty() && !isFloat) {
        unsigned long long v = std::strtoull(number.c_str(), nullptr, 0);
        char buf[24];
        // Negates in 32 bits: "#-0x10" becomes "#0xfffffff0".
        std::snprintf(buf, sizeof(buf), "#0x%x", static_cast<U32>(0u - static_cast<U32>(v)));
        out += buf;
        // The loop's own increment then moves on to the first character after the number.
        i = end - 1;
        continue;
      }
    }
    out += c;
  }
  return out;
}

// Everything before the last operand ("R0, " of "R0, #0x10"), for branches
// whose target operand is replaced.
std::string LeadingOperands(const std::string& ops)
{
  size_t comma = ops.rfind(", ");
  return comma == std::string::npos ? std::string() : ops.substr(0, comma + 2);
}

std::string FirstOperand(const std::string& ops)
{
  size_t comma = ops.find(", ");
  return comma == std::string::npos ? ops : ops.substr(0, comma);
}

// `digits` is a minimum that does not count the prefix: 0x1F with 8 digits gives 0x0000001F. The
// buffer has room for the full 16 digits.
std::string Hex(U64 value, int digits)
{
  char buf[24];
  std::snprintf(buf, sizeof(buf), "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return buf;
}

}  // namespace

std::string FormatAddress(U64 address) { return Hex(address, 8); }

ThumbDisassembler::~ThumbDisassembler() { Close(); }

bool ThumbDisassembler::Open(bool v8)
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Reopening releases the old decoder here rather than through Close, which would lock the same
  // non-recursive mutex again and hang.
  if (handle_) {
    cs_free(static_cast<cs_insn*>(insn_), 1);
    csh h = handle_;
    cs_close(&h);
    handle_ = 0;
    insn_ = nullptr;
  }
  int mode = CS_MODE_THUMB | CS_MODE_MCLASS | (v8 ? CS_MODE_V8 : 0);
  csh h = 0;
  if (cs_open(CS_ARCH_ARM, static_cast<cs_mode>(mode), &h) != CS_ERR_OK)
    return false;
  // Has to be set before cs_malloc, which allocates the detail part of the buffer only when this
  // option is on.
  cs_option(h, CS_OPT_DETAIL, CS_OPT_ON);
  cs_option(h, CS_OPT_SYNTAX, CS_OPT_SYNTAX_NOREGNAME);
  handle_ = h;
  insn_ = cs_malloc(h);
  if (!insn_) {
    // Without a buffer the handle is dropped too, so a non-zero handle_ implies a valid insn_.
    cs_close(&h);
    handle_ = 0;
    return false;
  }
  return true;
}

void ThumbDisassembler::Close()
{
  std::lock_guard<std::mutex> lock(mutex_);
  // Makes a second call harmless, such as the destructor's after an explicit Close.
  if (!handle_)
    return;
  cs_free(static_cast<cs_insn*>(insn_), 1);
  csh h = handle_;
  cs_close(&h);
  handle_ = 0;
  insn_ = nullptr;
}

// The caller must hold mutex_, because the shared instruction buffer is overwritten. `out` may be
// null when only the success matters.
bool ThumbDisassembler::DecodeAlone(const CodeWindow& w, Decoded* out)
{
  if (!handle_ || w.after < 1)
    return false;
  // An IT instruction would leave its block state behind in the decoder.
  if ((w.At(0) & 0xFF00) == 0xBF00 && (w.At(0) & 0xF))
    return false;
  int halfwords = ThumbLength(w.At(0)) / 2;
  if (halfwords > w.after)
    return false;
  U8 bytes[4];
  PutHalfwords(w, 0, halfwords, bytes);
  const U8* code = bytes;
  size_t size = 2 * halfwords;
  uint64_t address = w.address;
  cs_insn* insn = static_cast<cs_insn*>(insn_);
  // The call advances code, size and address, which is why it works on local copies.
  if (!cs_disasm_iter(handle_, &code, &size, &address, insn))
    return false;
  if (out) {
    out->mnemonic = insn->mnemonic;
    out->operands = insn->op_str;
  }
  return true;
}

// Instructions of an IT block decode differently (no implied flag setting,
// condition suffixes), so they are decoded after their IT instruction. The
// decoder keeps the block's state between calls: whatever is left of the
// block is consumed with NOPs afterwards.
bool ThumbDisassembler::DecodeInBlock(const CodeWindow& w, const ItSlot& it, Decoded* out)
{
  if (!handle_)
    return false;
  // Window index of the IT instruction: 0x1006 with the IT at 0x1000 gives -3. The window must
  // reach back that far or the decode is refused.
  int from = -static_cast<int>((w.address - it.itAddress) / 2);
  int halfwords = ThumbLength(w.At(0)) / 2;
  if (from < -w.before || halfwords > w.after)
    return false;
  U8 bytes[2 * (CodeWindow::kMaxBefore + CodeWindow::kMaxAfter)];
  int total = -from + halfwords;
  PutHalfwords(w, from, total, bytes);
  cs_insn* insn = static_cast<cs_insn*>(insn_);
  const U8* code = bytes;
  size_t size = 2 * total;
  uint64_t address = it.itAddress;
  bool found = false;
  int decodedInBlock = -1;   // the IT instruction itself comes first
  while (size > 0 && cs_disasm_iter(handle_, &code, &size, &address, insn)) {
    ++decodedInBlock;
    if (insn->address == w.address) {
      found = true;
      if (out) {
        out->mnemonic = insn->mnemonic;
        out->operands = insn->op_str;
      }
      break;
    }
  }
  if (decodedInBlock >= 0) {
    static const U8 nop[2] = {0x00, 0xBF};
    // The count includes the target, so it is the number of block slots already used. In a block
    // of three with the target at index 1 it is 2, and one NOP clears the rest. If not even the IT
    // decoded it is still -1 and there is nothing to clear.
    for (int i = decodedInBlock; i < it.count; ++i) {
      const U8* p = nop;
      size_t n = sizeof(nop);
      uint64_t a = 0;
      cs_disasm_iter(handle_, &p, &n, &a, insn);
    }
  }
  return found;
}

// An IT instruction yields false here, since DecodeAlone refuses it.
bool ThumbDisassembler::Decodes(const CodeWindow& w)
{
  std::lock_guard<std::mutex> lock(mutex_);
  return DecodeAlone(w, nullptr);
}

std::string ThumbDisassembler::Text(const CodeWindow& w, const ItSlot& it, const ThumbInfo& info,
                                    const CodeReader& reader)
{
  Decoded d;
  {
    // The lock covers only the decoding; the literal reads further down go through the reader
    // without it.
    std::lock_guard<std::mutex> lock(mutex_);
    bool ok = it.inBlock ? DecodeInBlock(w, it, &d) : DecodeAlone(w, &d);
    if (!ok)
      return {};
  }
  std::string mnemonic = Upper(d.mnemonic);
  std::string ops = d.operands;

  if (info.adr) {
    // The narrow form holds Rd in bits 10 to 8 of its only halfword, the wide one in bits 11 to 8
    // of the second.
    int rd = info.length == 2 ? (w.At(0) >> 8) & 7 : (w.At(1) >> 8) & 0xF;
    return std::string(info.length == 2 ? "ADR" : "ADR.W") + "\tR" + std::to_string(rd) + ", " +
           FormatAddress(info.target);
  }
  // Only the last operand is replaced, so CBZ keeps its register: "r0, #0x1010" becomes "R0,
  // 0x00001010".
  if (info.flags & CORE_INST_DIRECT_TARGET)
    return mnemonic + "\t" + Upper(LeadingOperands(ops)) + FormatAddress(info.target);

  std::string literalComment = " ; [" + FormatAddress(info.target) + "]";
  U64 value = 0;
  bool toPc = (info.flags & CORE_INST_BRANCH) != 0;
  switch (info.literal) {
    case ThumbInfo::kWord:
      // A load into PC keeps its original operands instead of a value, as does a literal that
      // cannot be read.
      if (!toPc && reader.ReadValue(info.target, 4, &value))
        return mnemonic + "\t" + Upper(FirstOperand(ops)) + ", =" + Hex(value, 8) + literalComment;
      return mnemonic + "\t" + Upper(ops) + literalComment;
    case ThumbInfo::kFloat:
    case ThumbInfo::kDouble: {
      U32 size = info.literal == ThumbInfo::kFloat ? 4 : 8;
      if (reader.ReadValue(info.target, size, &value))
        return mnemonic + "\t" + Upper(FirstOperand(ops)) + ", =" + Hex(value, 2 * size) +
               literalComment;
      return mnemonic + "\t" + Upper(ops) + literalComment;
    }
    // Byte, halfword and register-pair literals show only their address; no memory is read.
    case ThumbInfo::kOther:
      return mnemonic + "\t" + Upper(ops) + literalComment;
    default:
      break;
  }
  if (ops.empty())
    return mnemonic;
  return mnemonic + "\t" + Upper(UnsignedImmediates(ops));
}

}  // namespace cortexm
