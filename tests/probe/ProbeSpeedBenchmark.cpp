// Speed of the simulated target: instructions per second running the demo
// firmware with no breakpoint, with breakpoints elsewhere, with a data
// breakpoint, and in unpaced time with and without the instruction trace
// and statistics; the time of a 64 KB memory read while halted and of a
// read of 100,000 traced instructions with their stamps. Side by side with
// qemu-system-arm on the same images: a register-only loop, a loop with a
// load and a store, and the demo, as ratios of the two rates; for the loops
// also the bare Unicorn library with no hook at all, the ceiling of any run
// loop on it.
#include "tests/probe/ProbeTestSupport.h"
#include "tests/probe/QemuMonitorRun.h"

#include <benchmark/benchmark.h>
#include <unicorn/unicorn.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

namespace tarsus::test {
namespace {

struct Loaded {
  std::map<std::string, uint32_t> symbols;
  double instructionsPerPass = 0;  // one pass of the main loop
};

// A fresh session connected to `device`.
bool ConnectDemoDevice(const char* device = "MK66FN2M0XXX18")
{
  KESTREL_SIM_Restart();
  char answer[256];
  std::string command = std::string("device=") + device;
  return ZEZIDODUZA_Open() == nullptr && ZEZIDODUZA_ExecCommand(command.c_str(), answer, sizeof answer) == 0 &&
         ZEZIDODUZA_Connect() == 0;
}

// Connects to `device`, loads `variant`, runs to idle_step and counts the
// instructions of one main-loop pass by single steps.
bool LoadFirmware(const std::string& variant, Loaded* out, const char* device = "MK66FN2M0XXX18")
{
  const FirmwareVariant* fw = FindFirmware(variant);
  if (!fw || !ConnectDemoDevice(device) || !DownloadElf(fw->Elf()) || ZEZIDODUZA_Reset())
    return false;
  out->symbols = SymbolAddresses(fw->Elf());
  uint32_t idle = out->symbols["idle_step"];
  int bp = ZEZIDODUZA_SetBPEx(idle, KESTREL_BP_TYPE_ANY);
  if (!bp || ZEZIDODUZA_GoEx(0, 1) || !WaitHalted())
    return false;
  ZEZIDODUZA_ClrBPEx(bp);
  int steps = 0;
  uint64_t pc = 0;
  do {
    ZEZIDODUZA_Step();
    ++steps;
    KESTREL_ReadRegByIndex(KREG_PC, &pc);
  } while (pc != idle && steps < 100000);
  out->instructionsPerPass = steps;
  return pc == idle;
}

// Runs the target for about 200 ms and gives instructions per second, from
// the passes of the main loop.
double RunOnce(const Loaded& fw, double* seconds)
{
  uint32_t tick = fw.symbols.at("g_tick");
  uint32_t before = 0, after = 0;
  ZEZIDODUZA_ReadMemU32(tick, 1, &before, nullptr);
  auto start = std::chrono::steady_clock::now();
  ZEZIDODUZA_GoEx(0, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  ZEZIDODUZA_Halt();
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ZEZIDODUZA_ReadMemU32(tick, 1, &after, nullptr);
  return (after - before) * fw.instructionsPerPass;
}

void RunAndCount(benchmark::State& state, const Loaded& fw)
{
  double instructions = 0, seconds = 0;
  for (auto _ : state) {
    double elapsed = 0;
    instructions += RunOnce(fw, &elapsed);
    state.SetIterationTime(elapsed);
    seconds += elapsed;
  }
  state.counters["MIPS"] = instructions / seconds / 1e6;
  state.counters["insts/pass"] = fw.instructionsPerPass;
}

enum class Extra { None, Breakpoints, DataEvent };

void BM_RunFirmware(benchmark::State& state, const char* variant, Extra extra)
{
  Loaded fw;
  if (!LoadFirmware(variant, &fw)) {
    state.SkipWithError("firmware not available");
    return;
  }
  if (extra == Extra::Breakpoints) {
    // Never reached: a hardware breakpoint and a software one.
    ZEZIDODUZA_SetBPEx(fw.symbols["Default_Handler"], KESTREL_BP_TYPE_HARD);
    ZEZIDODUZA_SetBPEx(fw.symbols["cxx_demo"], KESTREL_BP_TYPE_SOFT);
  } else if (extra == Extra::DataEvent) {
    KESTREL_DATA_EVENT e{};
    e.SizeOfStruct = sizeof e;
    e.Type = KESTREL_EVENT_TYPE_DATA_BP;
    e.Addr = fw.symbols["g_int"];  // never written by the loop
    e.DataMask = 0xFFFFFFFF;
    e.Access = 0x05;
    e.AccessMask = 0x10;
    uint32_t handle;
    ZEZIDODUZA_SetDataEvent(&e, &handle);
  }
  RunAndCount(state, fw);
  KESTREL_SIM_Restart();
}

BENCHMARK_CAPTURE(BM_RunFirmware, O0, "demo_O0_d5", Extra::None)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunFirmware, O2, "demo_O2_d5", Extra::None)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunFirmware, O0_breakpoints_elsewhere, "demo_O0_d5", Extra::Breakpoints)
  ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunFirmware, O2_breakpoints_elsewhere, "demo_O2_d5", Extra::Breakpoints)
  ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RunFirmware, O0_data_breakpoint, "demo_O0_d5", Extra::DataEvent)
  ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Unpaced time, rounds without and with the instruction trace and
// statistics taking turns: both rates and the cost of the trace as their
// ratio in the same run.
void BM_TraceCost(benchmark::State& state, const char* variant)
{
  Loaded fw;
  if (!LoadFirmware(variant, &fw)) {
    state.SkipWithError("firmware not available");
    return;
  }
  KESTREL_SIM_SetUnpaced(1);
  double plain = 0, plainSeconds = 0, traced = 0, tracedSeconds = 0;
  for (auto _ : state) {
    double elapsed = 0;
    KESTREL_STRACE_Stop();
    plain += RunOnce(fw, &elapsed);
    plainSeconds += elapsed;
    KESTREL_STRACE_Start();
    traced += RunOnce(fw, &elapsed);
    tracedSeconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  KESTREL_STRACE_Stop();
  double plainMips = plain / plainSeconds / 1e6, tracedMips = traced / tracedSeconds / 1e6;
  state.counters["MIPS_off"] = plainMips;
  state.counters["MIPS_traced"] = tracedMips;
  state.counters["traced/off"] = tracedMips / plainMips;
  KESTREL_SIM_Restart();
}
BENCHMARK_CAPTURE(BM_TraceCost, O0_unpaced, "demo_O0_d5")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TraceCost, O2_unpaced, "demo_O2_d5")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Reading 100,000 traced instructions with their stamps, as the debugger's
// trace job does; a step between reads starts again at the newest.
void BM_ReadTrace100k(benchmark::State& state)
{
  Loaded fw;
  if (!LoadFirmware("demo_O0_d5", &fw)) {
    state.SkipWithError("firmware not available");
    return;
  }
  KESTREL_STRACE_Start();
  double seconds = 0;
  RunOnce(fw, &seconds);
  std::vector<uint32_t> pcs(100000);
  std::vector<KESTREL_STRACE_TIMESTAMP_INFO> info(100000);
  int read = 0;
  for (auto _ : state) {
    int num = 0;
    read = KESTREL_STRACE_ReadEx(pcs.data(), 100000, info.data(), &num, 0);
    state.PauseTiming();
    ZEZIDODUZA_Step();
    state.ResumeTiming();
  }
  if (read != 100000)
    state.SkipWithError("fewer than 100,000 instructions traced");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 100000);
  KESTREL_SIM_Restart();
}
BENCHMARK(BM_ReadTrace100k)->Iterations(20)->Unit(benchmark::kMillisecond);

// A register-only loop in RAM: the simulator's speed without the cost of
// Unicorn 2.0.1's stores (which dominate the firmware's figures above).
void BM_RunRegisterLoop(benchmark::State& state)
{
  if (!ConnectDemoDevice()) {
    state.SkipWithError("no connection");
    return;
  }
  const uint16_t loop[] = {0x3001,    // loop: adds r0, #1
                           0x4041,    //   eors r1, r0
                           0x00CA,    //   lsls r2, r1, #3
                           0x189B,    //   adds r3, r3, r2
                           0xE7FA};   //   b loop
  ZEZIDODUZA_WriteMemEx(0x20001000, sizeof loop, loop, 0);
  KESTREL_WriteRegByIndex(KREG_PC, 0x20001000);
  double instructions = 0, seconds = 0;
  for (auto _ : state) {
    uint64_t before = 0, after = 0;
    KESTREL_ReadRegByIndex(KREG_R0, &before);
    auto start = std::chrono::steady_clock::now();
    ZEZIDODUZA_GoEx(0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ZEZIDODUZA_Halt();
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    KESTREL_ReadRegByIndex(KREG_R0, &after);
    state.SetIterationTime(elapsed);
    instructions += static_cast<double>(static_cast<uint32_t>(after - before)) * 5;
    seconds += elapsed;
  }
  state.counters["MIPS"] = instructions / seconds / 1e6;
  KESTREL_SIM_Restart();
}
BENCHMARK(BM_RunRegisterLoop)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// ---- Side by side with QEMU ----

// Both run freely from reset; a counter read twice, kWindow apart, gives the
// instructions between (the loops count passes in r0, the demo in g_tick).
constexpr auto kWarmUp = std::chrono::milliseconds(300);
constexpr auto kWindow = std::chrono::milliseconds(200);
constexpr uint32_t kImageStack = 0x20010000;
constexpr uint32_t kImageEntry = 0x40;

struct SideBySide {
  const char* name;
  std::vector<uint16_t> loop;  // empty: the demo firmware
  double instructionsPerCount;
};

const SideBySide kRegisterLoop{"register_loop",
                               {0x3001,    // loop: adds r0, #1
                                0x4041,    //   eors r1, r0
                                0x00CA,    //   lsls r2, r1, #3
                                0x189B,    //   adds r3, r3, r2
                                0xE7FA},   //   b loop
                               5};
const SideBySide kLoadStoreLoop{"load_store_loop",
                                {0x680A,    // loop: ldr r2, [r1]
                                 0x3201,    //   adds r2, #1
                                 0x600A,    //   str r2, [r1]
                                 0x3001,    //   adds r0, #1
                                 0xE7FA},   //   b loop
                                5};
const SideBySide kDemo{"demo_mps2_soft_O0_d5", {}, 0};

// A raw image for address 0: the vector table, then r0 = 0 and r1 a word of
// RAM, then the loop.
std::vector<uint8_t> LoopImage(const std::vector<uint16_t>& loop)
{
  std::vector<uint16_t> code = {0x2000,    // movs r0, #0
                                0x2120,    // movs r1, #0x20
                                0x0609};   // lsls r1, r1, #24
  code.insert(code.end(), loop.begin(), loop.end());
  std::vector<uint8_t> image(kImageEntry + 2 * code.size());
  uint32_t vectors[16];
  vectors[0] = kImageStack;
  for (int i = 1; i < 16; ++i)
    vectors[i] = kImageEntry | 1;
  std::memcpy(image.data(), vectors, sizeof vectors);
  std::memcpy(image.data() + kImageEntry, code.data(), 2 * code.size());
  return image;
}

// Counts per second of `read` over a window while the target runs.
double CountRate(const std::function<std::optional<uint32_t>()>& read)
{
  std::optional<uint32_t> before = read();
  auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(kWindow);
  std::optional<uint32_t> after = read();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!before || !after)
    return 0;
  return static_cast<uint32_t>(*after - *before) / seconds;
}

// The probe's rate in M instructions/s on the "MPS2-AN386" device.
double ProbeRate(const SideBySide& w, double* perCount)
{
  std::function<std::optional<uint32_t>()> read;
  if (w.loop.empty()) {
    Loaded fw;
    if (!LoadFirmware(w.name, &fw, "MPS2-AN386"))
      return 0;
    *perCount = fw.instructionsPerPass;
    uint32_t tick = fw.symbols.at("g_tick");
    read = [tick]() -> std::optional<uint32_t> {
      uint32_t v = 0;
      return ZEZIDODUZA_ReadMemU32(tick, 1, &v, nullptr) == 1 ? std::optional<uint32_t>(v) : std::nullopt;
    };
  } else {
    std::vector<uint8_t> bytes = LoopImage(w.loop);
    if (!ConnectDemoDevice("MPS2-AN386") ||
        ZEZIDODUZA_WriteMemEx(0, static_cast<uint32_t>(bytes.size()), bytes.data(), 0) !=
          static_cast<int>(bytes.size()) ||
        ZEZIDODUZA_Reset())
      return 0;
    *perCount = w.instructionsPerCount;
    read = []() -> std::optional<uint32_t> {
      uint64_t v = 0;
      return KESTREL_ReadRegByIndex(KREG_R0, &v) == 0 ? std::optional<uint32_t>(static_cast<uint32_t>(v))
                                                      : std::nullopt;
    };
  }
  // The simulator's own rate: unpaced, the 25 MHz device does not wait
  // for the wall clock.
  KESTREL_SIM_SetUnpaced(1);
  ZEZIDODUZA_GoEx(0, 1);
  std::this_thread::sleep_for(kWarmUp);
  double rate = CountRate(read) * *perCount / 1e6;
  KESTREL_SIM_Restart();
  return rate;
}

// QEMU's rate on the same image (the demo's ELF file, or the loop image).
double QemuRate(const SideBySide& w, const std::string& image, double perCount)
{
  QemuMonitorRun qemu(image);
  if (!qemu.Started())
    return 0;
  std::this_thread::sleep_for(kWarmUp);
  if (w.loop.empty()) {
    const FirmwareVariant* fw = FindFirmware(w.name);
    uint32_t tick = SymbolAddresses(fw->Elf()).at("g_tick");
    return CountRate([&] { return qemu.Word(tick); }) * perCount / 1e6;
  }
  return CountRate([&] { return qemu.Register("R00"); }) * perCount / 1e6;
}

// The bare library's rate on a loop image: flash and RAM at the device's
// addresses, no hook; runs of kWarmUp, then kWindow, each ended by the
// library's own timeout.
double BareLibraryRate(const SideBySide& w)
{
  std::vector<uint8_t> bytes = LoopImage(w.loop);
  uc_engine* uc = nullptr;
  if (uc_open(UC_ARCH_ARM, UC_MODE_THUMB, &uc) != UC_ERR_OK)
    return 0;
  double rate = 0;
  if (uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M4) == UC_ERR_OK &&
      uc_mem_map(uc, 0, 0x400000, UC_PROT_READ | UC_PROT_EXEC) == UC_ERR_OK &&
      uc_mem_map(uc, 0x20000000, 0x400000, UC_PROT_ALL) == UC_ERR_OK &&
      uc_mem_write(uc, 0, bytes.data(), bytes.size()) == UC_ERR_OK) {
    auto runFor = [&](std::chrono::milliseconds window, uint32_t* r0) {
      uint32_t pc = 0;
      uc_reg_read(uc, UC_ARM_REG_PC, &pc);
      uc_err err = uc_emu_start(uc, pc | 1, 0xFFFFFFFFu, static_cast<uint64_t>(window.count()) * 1000, 0);
      uc_reg_read(uc, UC_ARM_REG_R0, r0);
      return err == UC_ERR_OK;
    };
    uint32_t pc = kImageEntry, before = 0, after = 0;
    uc_reg_write(uc, UC_ARM_REG_PC, &pc);
    if (runFor(kWarmUp, &before)) {
      auto start = std::chrono::steady_clock::now();
      bool ok = runFor(kWindow, &after);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (ok)
        rate = (after - before) * w.instructionsPerCount / seconds / 1e6;
    }
  }
  uc_close(uc);
  return rate;
}

void BM_SideBySideWithQemu(benchmark::State& state, const SideBySide* w)
{
  std::string image;
  if (w->loop.empty()) {
    const FirmwareVariant* fw = FindFirmware(w->name);
    if (!fw) {
      state.SkipWithError("firmware not available");
      return;
    }
    image = fw->Elf();
  } else {
    char path[] = "/tmp/probe_speed_imageXXXXXX";
    int fd = mkstemp(path);
    std::vector<uint8_t> bytes = LoopImage(w->loop);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      state.SkipWithError("cannot write the image");
      return;
    }
    close(fd);
    image = path;
  }
  // Rounds alternate between the two, so that a change of the machine's
  // load falls on both.
  double probe = 0, qemu = 0, bare = 0;
  int rounds = 0;
  for (auto _ : state) {
    double perCount = 0;
    probe += ProbeRate(*w, &perCount);
    if (!w->loop.empty())
      bare += BareLibraryRate(*w);
    qemu += QemuRate(*w, image, perCount);
    ++rounds;
  }
  if (!w->loop.empty())
    std::remove(image.c_str());
  if (qemu == 0) {
    state.SkipWithError("qemu-system-arm did not run");
    return;
  }
  state.counters["MIPS"] = probe / rounds;
  state.counters["qemu_MIPS"] = qemu / rounds;
  state.counters["probe/qemu"] = probe / qemu;
  if (!w->loop.empty()) {
    state.counters["bare_MIPS"] = bare / rounds;
    state.counters["bare/qemu"] = bare / qemu;
  }
}
BENCHMARK_CAPTURE(BM_SideBySideWithQemu, register_loop, &kRegisterLoop)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SideBySideWithQemu, load_store_loop, &kLoadStoreLoop)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SideBySideWithQemu, demo, &kDemo)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Read64KHalted(benchmark::State& state)
{
  if (!ConnectDemoDevice()) {
    state.SkipWithError("no connection");
    return;
  }
  std::vector<uint8_t> buffer(0x10000);
  for (auto _ : state) {
    int n = ZEZIDODUZA_ReadMemEx(0x20000000, 0x10000, buffer.data(), 0);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 0x10000);
  KESTREL_SIM_Restart();
}
BENCHMARK(BM_Read64KHalted)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarsus::test

BENCHMARK_MAIN();
