// Speed and memory of the timeline builder and the code profile's fetch
// counting over a 10,000,000-instruction walk of the large generated
// firmware. The walk follows the program's own calls and returns (as the
// instruction cache decodes them) from function to function, so the
// timeline sees real call levels. The profile counts the walk in read-sized
// pieces of 100,000 while 1,000 function ranges are cached, each piece
// forgetting the answers of the ranges it touches. Reported: instructions
// per second, the process's peak resident memory and how much the resident
// memory grew while the store was filled.
#include "device/CodeProfile.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/TimelineStore.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfSymbols.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef TARSUS_LARGE_FIRMWARE
#error "TARSUS_LARGE_FIRMWARE must be defined by the build"
#endif

namespace {

constexpr size_t kWalkLength = 10000000;
constexpr size_t kReadSize = 100000;
constexpr size_t kCachedRanges = 1000;

double StatusMegabytes(const char* field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0)
      return std::stod(line.substr(length)) / 1024.0;
  return 0;
}

struct Range {
  U32 start;
  U32 end;
};

struct Fixture {
  ELF_FILE* file = nullptr;
  std::vector<Range> functions;   // by start
  std::vector<U32> mostRecentFirst;

  Fixture()
  {
    CORE_PLUGIN_CONFIG config{};
    config.coreId = 0x0E000004;
    std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
    if (Core::Init(&config) != 0)
      throw std::runtime_error("the core plug-in did not load");
    file = ELF_Open(TARSUS_LARGE_FIRMWARE, false);
    if (!file || Core::SetProgramFile(file) != 0)
      throw std::runtime_error("the large firmware did not open");
    Core::AnalyzeProgram();
    for (U32 i = 0; i < ELF_GetFuncSymCount(file); ++i) {
      const I32 symbol = ELF_GetFuncSym(file, static_cast<I32>(i));
      const ELF_SYMBOL* s = symbol >= 0 ? ELF_GetSymEntry(file, static_cast<U32>(symbol)) : nullptr;
      if (s && s->st_size >= 2)
        functions.push_back({static_cast<U32>(s->st_value & ~1u), static_cast<U32>((s->st_value & ~1u) + s->st_size)});
    }
    std::sort(functions.begin(), functions.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    if (functions.size() < kCachedRanges)
      throw std::runtime_error("too few functions");
    Walk();
  }

  const Range* FunctionAt(U32 address) const
  {
    auto it = std::upper_bound(functions.begin(), functions.end(), address,
                               [](U32 a, const Range& f) { return a < f.start; });
    if (it == functions.begin() || address >= (it - 1)->end)
      return nullptr;
    return &*(it - 1);
  }

  // Straight through each function, into its direct calls (up to 32 deep)
  // and back at its returns; from the outermost return on to a random
  // function. Conditional branches fall through, so every walk ends.
  void Walk()
  {
    std::mt19937 random(28);
    std::vector<U32> walk;
    walk.reserve(kWalkLength);
    struct Frame {
      U32 returnTo;
      U32 end;
    };
    std::vector<Frame> stack;
    const Range* f = &functions[0];
    U32 pc = f->start;
    U32 end = f->end;
    while (walk.size() < kWalkLength) {
      walk.push_back(pc);
      CORE_INST_INFO info{};
      const bool known = Core::GetCachedInstInfo(&info, pc) == 0 && info.length > 0;
      const U32 next = known ? pc + static_cast<U32>(info.length) : end;
      const Range* callee = known && (info.flags & CORE_INST_CALL) && !(info.flags & CORE_INST_INDIRECT)
                              ? FunctionAt(static_cast<U32>(info.target & ~1ull))
                              : nullptr;
      if (callee && callee->start == (info.target & ~1ull) && stack.size() < 32) {
        stack.push_back({next, end});
        pc = callee->start;
        end = callee->end;
      } else if (!known || (info.flags & CORE_INST_RETURN) || next >= end) {
        if (!stack.empty()) {
          pc = stack.back().returnTo;
          end = stack.back().end;
          stack.pop_back();
        } else {
          f = &functions[random() % functions.size()];
          pc = f->start;
          end = f->end;
        }
      } else {
        pc = next;
      }
    }
    mostRecentFirst.assign(walk.rbegin(), walk.rend());
  }
};

Fixture& Shared()
{
  static Fixture fixture;
  return fixture;
}

void BM_TimelineBuild(benchmark::State& state)
{
  Fixture& f = Shared();
  TimelineStore_BuildFunctionTable();
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TimelineStore_Clear();
    const double before = StatusMegabytes("VmRSS:");
    state.ResumeTiming();
    for (size_t at = 0; at < f.mostRecentFirst.size(); at += kReadSize)
      TimelineStore_Build(static_cast<U32>(std::min(kReadSize, f.mostRecentFirst.size() - at)),
                          f.mostRecentFirst.data() + at);
    state.PauseTiming();
    growth = StatusMegabytes("VmRSS:") - before;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.mostRecentFirst.size()));
  state.counters["items"] = static_cast<double>(TimelineStore_GetStats().totalItems);
  state.counters["segments"] = TimelineStore_GetSegmentCount();
  state.counters["rss_growth_MB"] = growth;
  state.counters["peak_MB"] = StatusMegabytes("VmHWM:");
  TimelineStore_Free();
}
BENCHMARK(BM_TimelineBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CodeProfileAddFetches(benchmark::State& state)
{
  Fixture& f = Shared();
  CodeProfile_Init();
  // 1,000 functions spread over the program.
  std::vector<Range> cached;
  const size_t step = f.functions.size() / kCachedRanges;
  for (size_t i = 0; i < kCachedRanges; ++i)
    cached.push_back(f.functions[i * step]);
  auto cacheRanges = [&] {
    for (const Range& r : cached)
      benchmark::DoNotOptimize(ProfileAnalyzeRange(r.start, r.end));
  };
  double growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CodeProfile_Reset();
    const double before = StatusMegabytes("VmRSS:");
    state.ResumeTiming();
    for (size_t at = 0; at < f.mostRecentFirst.size(); at += kReadSize) {
      state.PauseTiming();
      cacheRanges();
      state.ResumeTiming();
      CodeProfile_AddFetches(static_cast<U32>(std::min(kReadSize, f.mostRecentFirst.size() - at)),
                             f.mostRecentFirst.data() + at);
    }
    state.PauseTiming();
    growth = StatusMegabytes("VmRSS:") - before;
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * f.mostRecentFirst.size()));
  state.counters["fetched"] = static_cast<double>(CodeProfile_TotalFetched());
  state.counters["rss_growth_MB"] = growth;
  state.counters["peak_MB"] = StatusMegabytes("VmHWM:");
  CodeProfile_Reset();
}
BENCHMARK(BM_CodeProfileAddFetches)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
