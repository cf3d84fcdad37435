// Rates of project scripts: a while loop of 100,000 passes with arithmetic
// and array stores, and 10,000 Target.ReadU32 calls answered from the data
// cache (the probe read needs a connected target and is measured where the
// engine's memory access is).
#include "commands/ScriptHost.h"
#include "device/DataCache.h"
#include "device/Device.h"

#include <benchmark/benchmark.h>

namespace {

void Run(benchmark::State& state, const QString& script, U64 expected, double passes, const char* counter)
{
  if (KScript::Parse(script) != 0) {
    state.SkipWithError(KScript::GetLastError().toUtf8().constData());
    return;
  }
  for (auto _ : state) {
    U64 result = 0;
    if (KScript::CallFunction("Bench", 0, 0, nullptr, &result) != 0 || result != expected) {
      state.SkipWithError(KScript::GetLastError().toUtf8().constData());
      return;
    }
  }
  state.counters[counter] = benchmark::Counter(passes * double(state.iterations()), benchmark::Counter::kIsRate);
}

void WhileLoop(benchmark::State& state)
{
  Run(state,
      "void OnProjectLoad (void) { }\n"
      "int Bench (void) {\n"
      "  int i; int sum; int a[16];\n"
      "  i = 0; sum = 0;\n"
      "  while (i < 100000) {\n"
      "    a[i & 15] = i * 3 + 1;\n"
      "    sum += a[i & 15] - (i >> 2);\n"
      "    i += 1;\n"
      "  }\n"
      "  return i;\n"
      "}\n",
      100000, 100000, "passes_per_s");
}
BENCHMARK(WhileLoop)->Name("Script/while 100000 passes")->Unit(benchmark::kMillisecond);

void CachedReads(benchmark::State& state)
{
  // The device thread is not needed: every read is answered from the cache.
  CDevice::Instance()->StopThread(false);
  const U8 bytes[4] = {0x78, 0x56, 0x34, 0x12};
  DataCache_StoreByName("", 0x20000000, 4, bytes, nullptr);
  Run(state,
      "void OnProjectLoad (void) { }\n"
      "int Bench (void) {\n"
      "  int i; unsigned int v;\n"
      "  i = 0;\n"
      "  while (i < 10000) { v = Target.ReadU32(0x20000000); i += 1; }\n"
      "  return v;\n"
      "}\n",
      0x12345678, 10000, "reads_per_s");
}
BENCHMARK(CachedReads)->Name("Script/Target.ReadU32 cached x10000")->Unit(benchmark::kMillisecond);

}  // namespace
