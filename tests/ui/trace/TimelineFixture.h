// The timeline window offscreen over real traces: the demo firmware run in
// QEMU from reset to a halt, its execution log put into the trace store the
// most recent first, the halt's PC as the device's, and the window fed
// through a trace read's completion as on a real halt.
#pragma once

#include "core/PrefValues.h"
#include "core/TraceStore.h"
#include "device/Device.h"
#include "device/TimelineStore.h"
#include "symbols/elf/ElfSymbols.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/TimelineWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace tarsus::test::timeline {

constexpr const char* kDemo = "demo_mps2_soft_O0_d5";

struct DemoTrace {
  std::vector<U32> newestFirst;
  U32 haltPc = 0;
  bool ok = false;
};

// The firmware run in QEMU from reset to the first instruction of halt (a
// function or "0x..." address); one QEMU run per firmware and halt.
inline const DemoTrace& TraceTo(const std::string& halt, const std::string& firmware = kDemo)
{
  static std::map<std::string, DemoTrace> traces;
  const std::string key = firmware + "@" + halt;
  auto it = traces.find(key);
  if (it != traces.end())
    return it->second;
  DemoTrace& t = traces[key];
  const FirmwareVariant* v = FindFirmware(firmware);
  if (!v)
    return t;
  const QemuHaltRun run = RunQemuThroughHalts(v->Elf(), {halt});
  if (run.haltPcs.size() != 1 || run.log.empty())
    return t;
  t.newestFirst.assign(run.log.rbegin(), run.log.rend());
  t.haltPc = run.haltPcs[0];
  t.ok = true;
  return t;
}

class TimelineFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    prefs.Set(VAR_TRACE_SOURCE, 2);
    prefs.Set(VAR_TRACE_MAX_INST_CNT, 10000000);
    prefs.Set(PREF_TIMESTAMP_FORMAT, 1);
    prefs.Set(PREF_TIMELINE_TOOLTIPS, 7);
    prefs.Set(PREF_CALLSTACK_LAYOUT, 0);
    CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(2)] = 1;
    TraceStore_Init(10000000, 100000000);
    ASSERT_TRUE(LoadFirmware(kDemo));
    host = new QMainWindow;
    window = CTimelineWindow::Instance(host);
    host->setCentralWidget(window);
    host->resize(900, 400);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    window->activateWindow();
    window->GetCanvas()->setFocus();
  }

  void TearDown() override
  {
    delete host;
    ClearTraceStore();
    TimelineStore_Free();
  }

  // Another firmware for the core plug-in and the window's function table.
  bool LoadFirmware(const std::string& name)
  {
    const FirmwareVariant* v = FindFirmware(name);
    if (!v || !LoadProgramForCore(v->Elf()))
      return false;
    if (window)
      window->LoadFunctionTable();
    return true;
  }

  // As a halt's first trace read: the store holds the trace, the window
  // feeds it in work ticks.
  void Feed(const DemoTrace& trace)
  {
    ASSERT_TRUE(trace.ok);
    if (!functionsLoaded) {
      window->LoadFunctionTable();
      functionsLoaded = true;
    }
    ClearTraceStore();
    std::vector<U32> pcs = trace.newestFirst;
    TraceStore_AppendInstructions(pcs.data(), pcs.size());
    CDevice::Instance()->ExecState.PC = trace.haltPc;
    window->OnDeviceReadInstTraceDone(U32(pcs.size()), U32(pcs.size()), 0, 1, pcs.data(), nullptr, 0);
    for (int i = 0; i < 5000 && window->GetFedCount() < pcs.size(); ++i)
      QTest::qWait(1);
    ASSERT_EQ(window->GetFedCount(), pcs.size());
    Grab();
  }

  // The demo traced to the entry of factorial: main's call of ct_root has
  // returned (main.c:26), with its whole call tree.
  void FeedDemo(const std::string& halt = "factorial") { Feed(TraceTo(halt)); }

  QImage Grab() { return window->GetCanvas()->grab().toImage(); }

  // The row of the store's function table for a function symbol.
  U32 FunctionIndex(const std::string& name)
  {
    const FirmwareVariant* v = FindFirmware(kDemo);
    if (!v)
      return kTimelineNoFunction;
    for (const NmSymbol& s : Nm(v->Elf())) {
      if (s.name != name)
        continue;
      for (U32 row = 0; row < TimelineStore_GetFunctionCount(); ++row) {
        if (TimelineStore_GetFunction(row)->start == (s.addr & ~1ull))
          return row;
      }
    }
    return kTimelineNoFunction;
  }

  TestPrefs prefs;
  QMainWindow* host = nullptr;
  CTimelineWindow* window = nullptr;
  bool functionsLoaded = false;
};

}  // namespace tarsus::test::timeline
