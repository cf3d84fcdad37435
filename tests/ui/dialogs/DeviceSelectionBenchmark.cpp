// The device selection dialog over a generated database of 20,000 devices
// served through the call log: opening it (every record fetched, the table
// shown) and one keystroke of the device filter. Each opening must fetch
// every record exactly once; the counter "fetches" reports how many it made.
#include "ui/dialogs/DeviceDataModel.h"
#include "ui/dialogs/DeviceDataProxyModel.h"
#include "ui/dialogs/DeviceSelectionDialog.h"

#include "device/Device.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <string>
#include <vector>

namespace tarsus::test::devselbench {

// A 20,000-record run has to end with a "fetches" counter of exactly this value, or the opening
// benchmark reports an error.
constexpr int kDevices = 20000;
const char* const kManufacturers[] = {"ST", "NXP", "Nordic Semi", "ARM", "Microchip", "Renesas", "TI", "Infineon"};
const U32 kCores[] = {0x0E0000FF, 0x0E0100FF, 0x0E0300FF, 0x0E0400FF, 0x0E0700FF, 0x0E2100FF};

// Records hand out raw pointers into these strings, so the vector is filled once and then left
// unchanged.
std::vector<std::string> g_names;
int g_fetches = 0;

// A null record with index -1 asks for the device count. Such calls and those out of range return
// before the counter, so only delivered records count.
int GetInfo(int index, KESTREL_DEVICE_INFO* info)
{
  if (!info)
    return index == -1 ? kDevices : -1;
  if (index < 0 || index >= kDevices)
    return -1;
  ++g_fetches;
  info->sName = g_names[size_t(index)].c_str();
  info->sManu = kManufacturers[index % 8];
  info->Core = kCores[index % 6];
  // Sizes cycle with the index: flash runs from 64 KB to 2048 KB in six steps, RAM from 16 KB to
  // 256 KB in five.
  info->FlashSize = U32(64 << (index % 6)) * 1024;
  info->RAMSize = U32(16 << (index % 5)) * 1024;
  return 0;
}

void CoreName(U32 core, char* text, int size)
{
  // Bits 16 to 23 give the number: 0x0E2100FF holds 0x21 there and becomes "Cortex-M33".
  qsnprintf(text, size, "Cortex-M%u", (core >> 16) & 0xFF);
}

void Serve()
{
  // Both benchmarks call this, but the names are built once. Index 0 gives "MK100000ZI", index 1
  // "STM32F100001VG".
  if (g_names.empty()) {
    for (int i = 0; i < kDevices; ++i)
      g_names.push_back((i % 3 ? "STM32F" : "MK") + std::to_string(100000 + i) + (i % 2 ? "VG" : "ZI"));
  }
  device_test::ProbeCallLog::Replace(&ProbeCalls::DeviceGetInfo, &GetInfo);
  device_test::ProbeCallLog::Replace(&ProbeCalls::Core2CoreName, &CoreName);
  // Refreshed only after both calls are replaced, so that the shared device object sees the
  // generated database.
  CDevice::Instance()->UpdateKestrelNumDevices();
  CDevice::Instance()->UpdateSupportedCoresList();
}

void BM_OpenDeviceSelection(benchmark::State& state)
{
  device_test::ProbeCallLog log;
  Serve();
  int fetches = 0;
  for (auto _ : state) {
    // Reset per opening, so the check below compares one opening's fetches, the last one's, with
    // the database size.
    g_fetches = 0;
    CDeviceSelectionDialog dialog;
    dialog.LoadDevices();
    dialog.SetSelectedDevice(dialog.GetDefaultDevice());
    dialog.show();
    QCoreApplication::processEvents();
    fetches = g_fetches;
    benchmark::DoNotOptimize(dialog.GetProxy()->rowCount());
    dialog.hide();
  }
  state.counters["fetches"] = fetches;
  if (fetches != kDevices)
    state.SkipWithError("a record was fetched more or less than once");
}
BENCHMARK(BM_OpenDeviceSelection)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeviceFilterKeystroke(benchmark::State& state)
{
  device_test::ProbeCallLog log;
  Serve();
  CDeviceSelectionDialog dialog;
  dialog.LoadDevices();
  dialog.show();
  QCoreApplication::processEvents();
  // Fetches made by the opening are dropped; the counter shows what filtering alone causes.
  g_fetches = 0;
  int rows = 0;
  bool toggle = false;
  for (auto _ : state) {
    // "STM32F1" then "STM32F10": one more character each time, alternating.
    toggle = !toggle;
    // The first pass sets "STM32F10". After ten passes the filter stands at "STM32F1", and its row
    // count is the one reported.
    dialog.GetProxy()->SetFilter(CDeviceDataModel::COL_DEVICE, toggle ? "STM32F10" : "STM32F1");
    rows = dialog.GetProxy()->rowCount();
  }
  state.counters["rows"] = rows;
  state.counters["fetches"] = g_fetches;
}
BENCHMARK(BM_DeviceFilterKeystroke)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace tarsus::test::devselbench
