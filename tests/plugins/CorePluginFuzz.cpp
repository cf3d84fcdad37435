// Fuzzes the Cortex-M plug-in's decoding and texts: the input is the memory
// the plug-in reads (its first byte picks the byte orders).
#include "plugins/core_arm/PluginState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr U64 kBase = 0x1000;
const uint8_t* g_data = nullptr;
size_t g_size = 0;

int ReadMemory(U64 address, U32 size, U8* buffer)
{
  // The order keeps the unsigned subtractions from wrapping: first the base, then the offset, then
  // the bytes left. With 10 bytes, a read of 4 at offset 8 fails because 4 > 2.
  if (address < kBase || address - kBase > g_size || size > g_size - (address - kBase))
    return -1;
  std::memcpy(buffer, g_data + (address - kBase), size);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  using namespace cortexm;
  if (size < 1)
    return 0;
  // The host callbacks are set on the first input only, before Init.
  static bool once = [] {
    PluginState& s = State();
    s.host.ReadMemory = ReadMemory;
    s.haveHost = true;
    return true;
  }();
  (void)once;
  CORE_PLUGIN_CONFIG config{};
  config.coreId = 0x0E000021;
  // Bit 0 picks the data order and bit 1 the instruction order: a first byte of 2 sets only the
  // latter.
  config.dataEndianness = data[0] & 1;
  config.instEndianness = (data[0] >> 1) & 1;
  if (Init(&config) != 0)
    return 0;
  g_data = data + 1;
  g_size = size - 1;

  char text[128];
  // Runs past the end on purpose, so that reads also fail partway: 3 bytes give 0x1000, 0x1002 and
  // 0x1004.
  for (U64 a = kBase; a < kBase + g_size + 2; a += 2) {
    CORE_INST_INFO info;
    AnalyzeInst(a, &info);
    DisassembleInst(a, 0, text, sizeof(text));
    DisassembleInstEx(a, 0, text, sizeof(text));
    DisassembleInstEx(a, 4, text, 16);
    DisassembleDataEx(a, 1 + (a & 3), text, sizeof(text));
  }
  U32 d, i;
  GetElfEndianess(static_cast<U32>(size), data, &d, &i);
  CheckElfHeader(static_cast<U32>(size), data);
  std::string name(reinterpret_cast<const char*>(data), size < 16 ? size : 16);
  ClassifyMapSym(name.c_str(), &d, text, sizeof(text));
  return 0;
}
