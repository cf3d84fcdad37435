// Configuration, static information, instruction analysis, disassembly text,
// mapping symbols and ELF header checks of the Cortex-M plug-in.
#include "plugins/core_arm/PluginState.h"

#include "probe/include/KestrelRegisters.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace cortexm {

namespace {

// Core families (top byte of a core identifier) whose cores are ARM cores.
bool IsArmFamily(U32 coreId)
{
  switch (coreId >> 24) {
    case 3: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 14: case 15:
      return true;
    default:
      return false;
  }
}

// ARMv8-M cores by the probe's core name. Without a name the plug-in decodes
// the v8-M superset, which reads v6-M and v7-M code the same.
bool IsV8MCore(const std::string& name)
{
  if (name.empty())
    return true;
  // Matches anywhere in the name, so a longer name such as "Cortex-M35P" is caught by "M35".
  for (const char* core : {"M23", "M33", "M35", "M52", "M55", "M85"})
    if (name.find(core) != std::string::npos)
      return true;
  return false;
}

// Breakpoint mode bits for the probe: every Cortex-M breakpoint is a Thumb one.
constexpr U32 kBreakpointModeThumb = 0x1;

// Shared by Init and Reconfigure; 0 is success and each negative code marks a different failure.
// The probe must be resolved beforehand, because its core name decides which instruction set the
// decoder opens with.
int ApplyConfig(const CORE_PLUGIN_CONFIG* config)
{
  if (!config)
    return -1;
  if (!IsArmFamily(config->coreId)) {
    Log(CORE_LOG_ERROR, "Cortex-M core support: core 0x%08X is not an ARM core", config->coreId);
    return -2;
  }
  PluginState& s = State();
  s.coreId = config->coreId;
  s.bigEndianData = config->dataEndianness == 1;
  s.bigEndianCode = config->instEndianness == 1;
  bool v8 = IsV8MCore(s.probe.CoreName(config->coreId));
  if (!s.disassembler.Open(v8)) {
    Log(CORE_LOG_ERROR, "Cortex-M core support: the instruction decoder could not be opened");
    return -3;
  }
  // Stored only once the decoder has opened; exception unwinding also reads it, to decide whether
  // extra callee state may lie below the frame.
  s.v8 = v8;
  return 0;
}

// Common gate for instruction reads: nothing is fetched before a successful Init, without a host,
// or above the 32-bit address space. Callers pass lookBack when they need the preceding halfwords
// to find an enclosing IT block.
bool Fetch(U64 address, bool lookBack, CodeWindow* w)
{
  PluginState& s = State();
  if (!s.initialised || !s.haveHost || address >= 0x100000000ull)
    return false;
  return s.Reader().FetchCode(address, lookBack, w);
}

std::string HexDigits(U64 value, U32 bytes)
{
  char buf[24];
  // Two digits per byte, padded with zeros: value 0x1F with bytes = 2 gives "001F". The widest
  // use, 8 bytes, needs 16 digits and the terminator.
  std::snprintf(buf, sizeof(buf), "%0*llX", static_cast<int>(2 * bytes),
                static_cast<unsigned long long>(value));
  return buf;
}

// Encoding text of one instruction: its halfwords in memory order.
std::string EncodingText(const CodeWindow& w, int length)
{
  std::string text = HexDigits(w.At(0), 2);
  if (length == 4)
    text += " " + HexDigits(w.At(1), 2);
  return text;
}

// Inside an IT block the condition goes after the mnemonic.
std::string WithCondition(const std::string& text, const ItSlot& it)
{
  if (!it.inBlock)
    return text;
  // A tab separates mnemonic from operands, so "ADD\tr0, r1" with condition text "EQ" becomes
  // "ADDEQ\tr0, r1". Text without a tab is all mnemonic and gets the condition at its end.
  size_t tab = text.find('\t');
  std::string cond = ConditionName(it.cond);
  return tab == std::string::npos ? text + cond : text.substr(0, tab) + cond + text.substr(tab);
}

// Assembles a header field byte by byte, independent of the machine this runs on: bytes 00 28 give
// 40 when big-endian, as do 28 00 when little-endian.
U32 HeaderWord(const U8* p, bool bigEndian, int bytes)
{
  U32 v = 0;
  for (int i = 0; i < bytes; ++i)
    v |= U32(p[i]) << (bigEndian ? 8 * (bytes - 1 - i) : 8 * i);
  return v;
}

constexpr U32 kElfHeaderSize = 52;
constexpr U32 kEmArm = 40;
constexpr U32 kEfArmBe8 = 0x00800000;

// Byte orders of a 32-bit ARM ELF header; false when it is none.
bool ElfByteOrders(U32 headerSize, const U8* h, bool* bigData, bool* bigCode)
{
  if (!h || headerSize < kElfHeaderSize)
    return false;
  if (h[0] != 0x7F || h[1] != 'E' || h[2] != 'L' || h[3] != 'F' || h[4] != 1)
    return false;
  if (h[5] != 1 && h[5] != 2)
    return false;
  // The identification bytes settle the order first, since the machine and flags fields after them
  // are stored in it.
  bool big = h[5] == 2;
  if (HeaderWord(h + 18, big, 2) != kEmArm)
    return false;
  U32 flags = HeaderWord(h + 36, big, 4);
  *bigData = big;
  *bigCode = big && !(flags & kEfArmBe8);   // BE8 keeps instructions little-endian
  return true;
}

}  // namespace

PluginState& State()
{
  // Built on the first call and shared by all entry points, so configuration set by Init is what
  // later calls see.
  static PluginState state;
  return state;
}

void Log(U32 level, const char* format, ...)
{
  PluginState& s = State();
  if (!s.haveHost || !s.host.Log)
    return;
  char buf[512];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 511 characters plus the terminator.
  std::vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  s.host.Log(buf, level);
}

void CopyText(const std::string& text, char* out, U32 size)
{
  if (!out || size == 0)
    return;
  // Cuts text that does not fit, leaving room for the terminator. Size 0 has to be rejected above,
  // or size - 1 would wrap to a huge count.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n);
  out[n] = 0;
}

int Init(const CORE_PLUGIN_CONFIG* config)
{
  PluginState& s = State();
  // Cleared first, so a failed Init leaves the fetch and data calls refusing to work. A probe
  // without register access only causes a warning, and set-up continues.
  s.initialised = false;
  if (!s.probe.Resolve())
    Log(CORE_LOG_WARNING,
        "Cortex-M core support: probe register access not found (%s); register access fails",
        s.probe.Missing().c_str());
  int result = ApplyConfig(config);
  if (result == 0)
    s.initialised = true;
  return result;
}

int Reconfigure(const CORE_PLUGIN_CONFIG* config)
{
  if (!State().initialised)
    return -1;
  return ApplyConfig(config);
}

int GetStaticInfo(CORE_STATIC_INFO* info, U32 size)
{
  if (!info || size < sizeof(CORE_STATIC_INFO))
    return -1;
  std::memset(info, 0, sizeof(*info));
  info->wordSize = 4;
  info->regCount = kCoreRegCount;
  info->regSize = 4;
  info->pcSize = 4;
  info->spSize = 4;
  info->instAlignment = 2;
  info->minInstLength = 2;
  info->maxInstLength = 4;
  info->maxMnemonicLength = kMaxMnemonicLength;
  info->probeRegCount = KREG_COUNT;
  info->maxUnwindRegIndex = kMaxUnwindReg;
  info->spIndex = kCoreRegSp;
  info->lrIndex = kCoreRegLr;
  info->pcIndex = kCoreRegPc;
  // Default for ordinary frames; GetUnwindRules switches the query to the PC for exception frames.
  info->raIndex = kCoreRegLr;
  info->cfaIndex = kCoreRegSp;   // the CFA is the caller's stack pointer
  return 0;
}

// Returns 0 with the record filled in, 1 when the address is odd or holds no decodable
// instruction, and -1 when there is no record or the code cannot be fetched.
int AnalyzeInst(U64 address, CORE_INST_INFO* info)
{
  if (!info)
    return -1;
  std::memset(info, 0, sizeof(*info));
  if (address & 1)
    return 1;
  CodeWindow w;
  if (!Fetch(address, true, &w))
    return -1;
  ItSlot it = FindItSlot(w);
  ThumbInfo t = AnalyzeThumb(w, it);
  if (t.length == 0)
    return 1;
  // Length and flags alone do not prove the encoding valid: either the plug-in's own decoder has
  // text for it or the disassembler must accept it.
  if (OwnDecodeText(w).empty() && !State().disassembler.Decodes(w))
    return 1;
  info->encodingKind = CORE_ENCODING_HALFWORDS;
  info->length = t.length;
  info->target = t.target;
  // A negative change is kept in two's complement: -8 is stored as 0xFFFFFFF8.
  info->spChange = static_cast<U32>(t.spChange);
  info->flags = t.flags;
  return 0;
}

// Gives the encoding in hex rather than a mnemonic, and returns the byte count shown;
// DisassembleInstEx produces the readable text.
int DisassembleInst(U64 address, U32 length, char* text, U32 size)
{
  if (!text || size == 0)
    return -1;
  text[0] = 0;
  CodeWindow w;
  if (address & 1 || !Fetch(address, false, &w))
    return -1;
  // A requested length of 2 or 4 is taken as given; any other value makes the first halfword
  // decide. A 4-byte result then needs two fetched halfwords, so it fails at the last readable
  // one.
  int n = (length == 2 || length == 4) ? static_cast<int>(length) : ThumbLength(w.At(0));
  if (n / 2 > w.after)
    return -1;
  CopyText(EncodingText(w, n), text, size);
  return n;
}

int DisassembleInstEx(U64 address, U32 length, char* text, U32 size)
{
  if (!text || size == 0)
    return -1;
  text[0] = 0;
  CodeWindow w;
  if (address & 1 || !Fetch(address, true, &w))
    return -1;
  ItSlot it = FindItSlot(w);
  ThumbInfo t = AnalyzeThumb(w, it);
  if (t.length == 0)
    return 0;
  // The plug-in's own text wins over the disassembler's. Only own text gets its condition added
  // here, as the disassembler receives the IT slot itself; an IT instruction is left without one.
  std::string s = OwnDecodeText(w);
  if (s.empty())
    s = State().disassembler.Text(w, it, t, State().Reader());
  else if (s.compare(0, 2, "IT") != 0)
    s = WithCondition(s, it);
  if (s.empty())
    return 0;
  CopyText(s, text, size);
  return t.length;
}

int DisassembleData(U64 address, U32 itemSize, char* text, U32 size)
{
  if (!text || size == 0)
    return -1;
  text[0] = 0;
  U64 value = 0;
  PluginState& s = State();
  if (!s.initialised || itemSize == 0 || itemSize > 8 || !s.Reader().ReadValue(address, itemSize, &value))
    return -1;
  CopyText(HexDigits(value, itemSize), text, size);
  return static_cast<int>(itemSize);
}

int DisassembleDataEx(U64 address, U32 itemSize, char* text, U32 size)
{
  if (!text || size == 0)
    return -1;
  text[0] = 0;
  PluginState& s = State();
  if (!s.initialised || itemSize == 0 || itemSize > 8)
    return -1;
  std::string out;
  U64 value = 0;
  // Natural sizes print as one value in data byte order, such as "DC16\t0x1234". Other sizes print
  // byte by byte in memory order: three bytes give "DC8\t0x01, 0x02, 0x03".
  if (itemSize == 1 || itemSize == 2 || itemSize == 4 || itemSize == 8) {
    if (!s.Reader().ReadValue(address, itemSize, &value))
      return -1;
    out = "DC" + std::to_string(8 * itemSize) + "\t0x" + HexDigits(value, itemSize);
  } else {
    U8 bytes[8];
    if (!s.Reader().ReadBytes(address, itemSize, bytes))
      return -1;
    out = "DC8\t";
    for (U32 i = 0; i < itemSize; ++i)
      out += (i ? ", 0x" : "0x") + HexDigits(bytes[i], 1);
  }
  CopyText(out, text, size);
  return static_cast<int>(itemSize);
}

int GetMapSymPrefix(char* prefix, U32 size)
{
  // Room is needed for the "$" and its terminator; otherwise nothing is written.
  if (!prefix || size < 2)
    return 0;
  CopyText("$", prefix, size);
  return 1;
}

int ClassifyMapSym(const char* name, U32* kind, char* label, U32 size)
{
  // Accepts "$t" and "$t.loop" but not "$tx". The checks run left to right, so a short name is not
  // read past its terminator.
  if (!name || name[0] != '$' || !name[1] || (name[2] != 0 && name[2] != '.'))
    return 1;
  U32 k;
  const char* text;
  switch (name[1]) {
    case 't': k = 0; text = "Thumb"; break;
    case 'a': k = 0; text = "ARM"; break;
    case 'd': k = 1; text = "Data"; break;
    default: return 1;
  }
  if (kind)
    *kind = k;
  if (label && size > 0)
    CopyText(text, label, size);
  return 0;
}

// Writes 1 for big-endian and 0 for little-endian, the encoding ApplyConfig expects. A BE8 file
// yields data 1 and code 0. Both outputs stay untouched on failure.
int GetElfEndianess(U32 headerSize, const U8* header, U32* dataEndianness, U32* instEndianness)
{
  bool bigData = false, bigCode = false;
  if (!dataEndianness || !instEndianness || !ElfByteOrders(headerSize, header, &bigData, &bigCode))
    return -1;
  *dataEndianness = bigData ? 1 : 0;
  *instEndianness = bigCode ? 1 : 0;
  return 0;
}

int CheckElfHeader(U32 headerSize, const U8* header)
{
  bool bigData = false, bigCode = false;
  // Here 1 means accepted, unlike the calls that return 0 for success.
  return ElfByteOrders(headerSize, header, &bigData, &bigCode) ? 1 : 0;
}

U32 GetBPFlags(U64 /*address*/) { return kBreakpointModeThumb; }

// Semihosting needs no hardware set-up: requests arrive as BKPT 0xAB halts.
int InitSemihosting(const char* /*config*/) { return 0; }
int DeinitSemihosting() { return 0; }

}  // namespace cortexm
