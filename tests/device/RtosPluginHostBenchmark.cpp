// The plug-in host's callbacks at the rate a plug-in's OnUpdate calls them:
// one OnUpdate of the test plug-in doing 1,000 ReadMem callbacks of 4 bytes,
// each logging its two lines as the host does; the target memory answered
// from a plain buffer (the host's own cost), and through the program's
// synchronous read (KAPI::ReadTargetMem) from the data cache holding it.
#include "commands/KapiTargetAccess.h"
#include "device/DataCache.h"
#include "device/RtosPluginHost.h"

#include <benchmark/benchmark.h>

#include <QLibrary>

#include <cstring>
#include <vector>

namespace tarsus::test::h81r {

// 0: a plain buffer; 1: the data cache through KAPI::ReadTargetMem.
void BM_OnUpdateWith1000ReadMems(benchmark::State& state)
{
  QLibrary plugin(TARSUS_TEST_RTOS_PLUGIN);
  auto setReads = reinterpret_cast<void (*)(U32)>(plugin.resolve("RTOSTEST_SetUpdateReads"));
  if (!setReads || !RTOSPlugin_Load(TARSUS_TEST_RTOS_PLUGIN)) {
    state.SkipWithError("the test plug-in did not load");
    return;
  }
  std::vector<U8> memory(1024, 0x5A);
  U64 reads = 0;
  RtosPluginHostHooks hooks;
  if (state.range(0) == 0) {
    hooks.readMem = [&memory, &reads](U32 address, U32 count, U8* buffer) {
      ++reads;
      std::memcpy(buffer, memory.data() + (address & 0x3FF & ~3u), count);
      return int(count);
    };
  } else {
    DataCache_Write(DataCache_GetOrAddZone(""), 0x20000000u, U32(memory.size()), memory.data(), nullptr);
    hooks.readMem = [&reads](U32 address, U32 count, U8* buffer) {
      ++reads;
      return KAPI::ReadTargetMem(address, count, buffer);
    };
  }
  SetRtosPluginHostHooks(hooks);
  setReads(1000);
  for (auto _ : state)
    benchmark::DoNotOptimize(RTOSPlugin_OnUpdate(1));
  setReads(0);
  state.counters["ReadMem_per_update"] = double(reads) / double(state.iterations());
  // Shown as seconds by the library: the figure is microseconds per ReadMem.
  state.counters["us_per_ReadMem"] =
    benchmark::Counter(double(reads) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  RTOSPlugin_Unload(RTOSPlugin_GetFilePath());
}
BENCHMARK(BM_OnUpdateWith1000ReadMems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace tarsus::test::h81r

BENCHMARK_MAIN();
