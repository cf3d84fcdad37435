// Run control from the source window on the test firmware with the Cortex-M
// plug-in, the device thread held so that the cases see the jobs as the
// window queued them: which step a row makes, the commands and arguments of
// the cursor actions and of break on change (nm's addresses, objdump's
// instructions) and the data breakpoint records of symbols.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/GuiThread.h"
#include "core/PrefValues.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/Device.h"
#include "device/DeviceEventListener.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "device/FunctionAnalysis.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestPrefs.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLayout>
#include <QTest>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace tarsus::test {
namespace {

constexpr U32 kRcStoreLine = 42;  // idle_step: g_tick++
constexpr U32 kRcCallLine = 55;   // main: idle_step();
constexpr U32 kRcNoCodeLine = 39; // a comment

// A job as the device thread took it.
struct RcJob {
  U32 type;
  U64 id;
  U64 arg0;
  bool zeroParams;
};

// The about-to-step events, by the id the next job was to get.
class RcStepListener : public CDeviceEventListener {
public:
  void OnDeviceAboutToStep() override { nextIds.push_back(CDevice::Instance()->NextJobId()); }
  std::vector<U64> nextIds;
};

class SourceRunControl : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    // The about-to-step event is delivered at once on the GUI thread.
    RecordGuiThread();
    const FirmwareVariant* fw = FindFirmware("demo_O0_d5");
    ASSERT_NE(fw, nullptr);
    m_elf = fw->Elf();
    ASSERT_TRUE(tarsus::test::LoadProgramForCore(m_elf)) << m_elf;
    m_loaded = true;
    m_prefs.Set(PREF_SHOW_EXPANSION_BAR, 1);
    m_prefs.Set(PREF_SHOW_ENCODINGS_SRC, 0);
    m_window.reset(new CSourceWindow);
    m_window->resize(800, 600);
    m_window->show();
    m_window->centralWidget()->layout()->activate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    for (const QString& path : ElfApi::GetSrcFilePaths()) {
      if (path.endsWith("/main.c"))
        m_mainPath = path;
      if (path.endsWith("/calltree.c"))
        m_calltreePath = path;
    }
    ASSERT_FALSE(m_mainPath.isEmpty());
    ASSERT_FALSE(m_calltreePath.isEmpty());
    m_window->Open(m_mainPath);
    // Held, so that the flags the cases set stay as set: jobs run only in RunJobsOf.
    CDevice::Instance()->StopThread(true);
    SetDevice(false, false);
    // The commands the window runs, with stand-in actions that record them.
    for (int command : {kDebugSetNextStmnt, kDebugSetNextPC, kDebugRunTo, kBreakSetOnSymbol}) {
      auto* action = new QAction(m_window.get());
      LinkCommandAction(command, action);
      SetActionAvailable(action, true);
      QObject::connect(action, &QAction::triggered, [this, command] { m_ran.push_back({command, GetCommandArgs(command)}); });
    }
  }

  void TearDown() override
  {
    if (!m_loaded)
      return;
    SetDevice(false, false);
    CDevice::Instance()->StartThread();
    if (CDisassemblyWindow::Exists())
      delete CDisassemblyWindow::Instance();
    m_window.reset();
    CFileFinder::Instance()->Clear();
    ClearDisassemblyCache();
    ElfApi::Close();
    Core::Deinit();
  }

  static void SetDevice(bool connected, bool halted)
  {
    CDevice::Instance()->Connected = connected;
    CDevice::Instance()->Halted = halted;
  }

  // Runs the step with the device thread going and a hook that records the
  // jobs it makes and fails each, so that no probe is asked; the thread is
  // held again once they are done.
  static std::vector<RcJob> RunJobsOf(const std::function<U32()>& step)
  {
    CDevice* device = CDevice::Instance();
    std::mutex lock;
    std::vector<RcJob> jobs;
    device->SetJobRunHook([&](DEVICE_JOB* job, I64* result) {
      const bool zero = job->Arg0 == 0 && job->Arg1 == 0 && job->Arg2 == 0 && job->Arg3 == 0 && job->Arg4 == 0 &&
                        !job->DynParam[0] && !job->DynParam[1] && !job->DynParam[2];
      std::lock_guard<std::mutex> guard(lock);
      jobs.push_back({job->Type, job->Id, job->Arg0, zero});
      *result = -1;
      return true;
    });
    device->StartThread();
    EXPECT_EQ(step(), 0u);
    while (device->FindUnfinishedJob(JT_ANY, nullptr) >= 0)
      QApplication::processEvents(QEventLoop::AllEvents, 5);
    device->StopThread(true);
    device->SetJobRunHook(nullptr);
    QApplication::processEvents();
    return jobs;
  }

  CSourceEditor* Editor() const { return m_window->GetTextEditor(); }
  U32 FileNo() const { return Editor()->GetFileNo(); }
  int DocLine(U32 line) const { return Editor()->GetTextPos(CSrcLoc(FileNo(), line, 0)).y(); }
  QList<U32> Addrs(U32 line) const { return CSourceEditor::GetSrcLocAddrs(CSrcLoc(FileNo(), line, 0)); }

  void Expand(U32 line)
  {
    Editor()->RequestLineExpansion(CSrcLoc(FileNo(), line, 0));
    QApplication::processEvents();
    ASSERT_TRUE(Editor()->GetLine(DocLine(line)).expanded) << line;
  }

  // The window's reaction to a halt at the address.
  void Halt(U32 pc)
  {
    SetDevice(true, true);
    CDevice::Instance()->ExecState.PC = pc;
    m_window->OnDeviceHaltDone(pc, HALT_REASON_HALTED);
  }

  // The address of main's call of idle_step (objdump), and the next instruction's.
  std::pair<U64, U64> CallOfIdleStep() const
  {
    const std::vector<RefInstruction> code = ObjdumpDisassembly(m_elf);
    for (size_t i = 0; i + 1 < code.size(); ++i)
      if (code[i].mnemonic == "bl" && code[i].operands.find("<idle_step>") != std::string::npos)
        return {code[i].addr, code[i + 1].addr};
    ADD_FAILURE() << "no call of idle_step";
    return {0, 0};
  }

  static QString Hex(U64 value) { return QStringLiteral("0x") + QString::number(value, 16).toUpper(); }

  struct Ran {
    int command;
    QStringList args;
  };

  TestPrefs m_prefs;
  std::string m_elf;
  std::unique_ptr<CSourceWindow> m_window;
  QString m_mainPath;
  QString m_calltreePath;
  std::vector<Ran> m_ran;
  bool m_loaded = false;
};

// Collapsed, the PC's source row steps at source level after the
// about-to-step event; expanded, its instruction row steps one instruction,
// over a call by running to the next; a PC line past the document's end
// steps one instruction; a halt the window did not show steps at source
// level; step out is the engine's from any row.
TEST_F(SourceRunControl, StepFromThePcRow)
{
  const auto call = CallOfIdleStep();
  const QList<U32> store = Addrs(kRcStoreLine);
  ASSERT_GE(store.size(), 2);
  // A calltree.c line below main.c's last.
  const CSrcLoc deep = ElfApi::GetNextCodeLine(CSrcLoc(CSrcLoc::FileIdOfPath(m_calltreePath), 100, 0));
  ASSERT_GT(deep.line, static_cast<U32>(Editor()->GetLineCount()));
  const U32 deepAddr = static_cast<U32>(ElfApi::GetAddrOfSrcLoc(deep));

  enum Step { kInto, kOver, kOut };
  struct RcStepCase {
    const char* what;
    std::function<void()> arrange;
    Step step;
    U32 job;
    U64 runToAddr;  // JT_RUN_TO's address
  };
  const auto atCall = [&] { Halt(static_cast<U32>(call.first)); };
  const auto atCallExpanded = [&] {
    Halt(static_cast<U32>(call.first));
    Expand(kRcCallLine);
  };
  const auto atStoreExpanded = [&] {
    Halt(store[0]);
    Expand(kRcStoreLine);
  };
  const auto pastTheEnd = [&] {
    m_window->Open(m_calltreePath);
    Halt(deepAddr);
    m_window->Open(m_mainPath);
    ASSERT_EQ(FileNo(), CSrcLoc::FileIdOfPath(m_mainPath));
  };
  const RcStepCase cases[] = {
    {"collapsed call line, into", atCall, kInto, JT_STEP_INTO, 0},
    {"collapsed call line, over", atCall, kOver, JT_STEP_OVER, 0},
    {"collapsed call line, out", atCall, kOut, JT_STEP_OUT, 0},
    {"expanded call line, into", atCallExpanded, kInto, JT_STEP_INST, 0},
    {"expanded call line, over the call", atCallExpanded, kOver, JT_RUN_TO, call.second},
    {"expanded call line, out", atCallExpanded, kOut, JT_STEP_OUT, 0},
    {"expanded store line, over", atStoreExpanded, kOver, JT_STEP_INST, 0},
    {"PC line past the document's end, into", pastTheEnd, kInto, JT_STEP_INST, 0},
    // A later halt the hidden window did not show: none of its rows is the PC's.
    {"halt not shown, into",
     [&] {
       atCallExpanded();
       CDevice::Instance()->ExecState.PC = store[0];
     },
     kInto, JT_STEP_INTO, 0},
    {"PC line past the document's end, over", pastTheEnd, kOver, JT_STEP_INST, 0},
  };
  for (const RcStepCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_window->Open(m_mainPath);
    Editor()->CollapseAll(true);
    c.arrange();
    SetDevice(false, false);
    RcStepListener listener;
    const U64 firstId = CDevice::Instance()->NextJobId();
    const std::vector<RcJob> jobs = RunJobsOf([&] {
      return c.step == kInto   ? m_window->StepIntoAsync()
             : c.step == kOver ? m_window->StepOverAsync()
                               : m_window->StepOutAsync();
    });
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].type, c.job) << GetJobTypeName(jobs[0].type);
    EXPECT_EQ(jobs[0].id, firstId);
    if (c.job == JT_RUN_TO) {
      EXPECT_EQ(jobs[0].arg0, c.runToAddr);
    } else {
      EXPECT_TRUE(jobs[0].zeroParams);
      // Heard before the job was queued.
      EXPECT_EQ(listener.nextIds, std::vector<U64>{firstId});
    }
  }
  // The instruction steps made the disassembly window, as they need it.
  EXPECT_TRUE(CDisassemblyWindow::Exists());
}

// Set next statement, set next PC and run to cursor as the console would
// run them: a location text on source rows, the instruction's "0x" address
// on instruction rows; set next PC on a source row runs nothing.
TEST_F(SourceRunControl, CursorActionsRunTheirCommands)
{
  const auto call = CallOfIdleStep();
  Halt(static_cast<U32>(call.first));
  Expand(kRcCallLine);
  const int callRow = DocLine(kRcCallLine);
  const int instRow = Editor()->FindRowOfAddr(static_cast<U32>(call.first));
  ASSERT_GT(instRow, callRow);
  const U32 mainNo = CSrcLoc::FileIdOfPath(m_mainPath);
  const U32 calltreeNo = CSrcLoc::FileIdOfPath(m_calltreePath);

  struct RcCursorCase {
    const char* what;
    QString path;
    std::function<int()> row;
    int column;
    void (CSourceWindow::*handler)();
    int command;  // -1: none runs
    QString arg;
  };
  const RcCursorCase cases[] = {
    {"set next statement, source row", m_mainPath, [&] { return DocLine(kRcStoreLine); }, 2,
     &CSourceWindow::OnActionSetNextStmntTriggered, kDebugSetNextStmnt, QString("%1: 42: 2").arg(mainNo)},
    {"set next statement, instruction row", m_mainPath, [&] { return instRow; }, 0,
     &CSourceWindow::OnActionSetNextStmntTriggered, kDebugSetNextStmnt, QString("%1: 55: 0").arg(mainNo)},
    {"set next PC, instruction row", m_mainPath, [&] { return instRow; }, 0, &CSourceWindow::OnActionSetNextPCTriggered,
     kDebugSetNextPC, Hex(call.first)},
    {"set next PC, source row", m_mainPath, [&] { return callRow; }, 0, &CSourceWindow::OnActionSetNextPCTriggered, -1,
     QString()},
    {"run to cursor, instruction row", m_mainPath, [&] { return instRow; }, 0,
     &CSourceWindow::OnActionRunToCursorTriggered, kDebugRunTo, Hex(call.first)},
    {"run to cursor, line 12", m_calltreePath, [&] { return DocLine(12); }, 3,
     &CSourceWindow::OnActionRunToCursorTriggered, kDebugRunTo, QString("%1: 12: 0").arg(calltreeNo)},
  };
  for (const RcCursorCase& c : cases) {
    SCOPED_TRACE(c.what);
    m_window->Open(c.path);
    Editor()->SetCursorTextPos(QPoint(c.column, c.row()));
    m_ran.clear();
    (m_window.get()->*c.handler)();
    if (c.command < 0) {
      EXPECT_TRUE(m_ran.empty());
      continue;
    }
    ASSERT_EQ(m_ran.size(), 1u);
    EXPECT_EQ(m_ran[0].command, c.command);
    EXPECT_EQ(m_ran[0].args, QStringList{c.arg});
  }
  // Nothing to name without a document.
  m_window->CloseAll();
  m_ran.clear();
  m_window->OnActionSetNextStmntTriggered();
  m_window->OnActionRunToCursorTriggered();
  m_window->OnActionSetNextPCTriggered();
  EXPECT_TRUE(m_ran.empty());
}

// Break.OnChange sets a write breakpoint of any size and value on a
// variable's memory through Break.SetOnSymbol; a function or an unknown
// name is refused with the symbol named.
TEST_F(SourceRunControl, BreakOnChange)
{
  const QString refused = QStringLiteral("could not resolve the memory location of this symbol ");
  const struct {
    QString symbol;
    QStringList setOnSymbol;  // empty: not run
    QString status;
  } cases[] = {
    {"g_tick", {"g_tick", "AT_WRITE_ONLY", "AW_ANY", "0x0", "0xFFFFFFFF"}, QString()},
    {"g_array[3]", {"g_array[3]", "AT_WRITE_ONLY", "AW_ANY", "0x0", "0xFFFFFFFF"}, QString()},
    {"idle_step", {}, refused + "idle_step"},
    {"no_such_symbol", {}, refused + "no_such_symbol"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.symbol.toStdString());
    m_ran.clear();
    ClearCommandData(kSrcBreakOnChange);
    EXPECT_EQ(PerformCommand(kSrcBreakOnChange, c.symbol), 0);
    EXPECT_EQ(GetCommandStatusText(kSrcBreakOnChange), c.status);
    if (c.setOnSymbol.isEmpty()) {
      EXPECT_TRUE(m_ran.empty());
      continue;
    }
    ASSERT_EQ(m_ran.size(), 1u);
    EXPECT_EQ(m_ran[0].command, kBreakSetOnSymbol);
    EXPECT_EQ(m_ran[0].args, c.setOnSymbol);
  }
}

// The record of a symbol: nm's address and the given fields; functions,
// unknown names and empty text give the default record (no data
// breakpoint); the text is cut to 255 bytes.
TEST_F(SourceRunControl, DataBreakpointRecordOfASymbol)
{
  const U64 tick = std::stoull(NmAddressText(m_elf, "g_tick"), nullptr, 16);
  const struct {
    QString text;
    bool exists;
    U32 addr;
  } cases[] = {
    {"g_tick", true, static_cast<U32>(tick)},
    {"*&g_tick", true, static_cast<U32>(tick)},
    {"idle_step", false, 0},
    {"no_such_symbol", false, 0},
    {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const DataBreakpointRecord r =
        DataBreakpointRecord::FromSymbol(c.text, BP_STATE_ON, AT_READ_WRITE, AW_WORD, 7, 0xFF00);
    EXPECT_EQ(r.Exists(), c.exists);
    EXPECT_EQ(r.Addr, c.addr);
    if (!c.exists) {
      EXPECT_EQ(r.InUse, 0);
      EXPECT_TRUE(r.GetSymbolText().isEmpty());
      continue;
    }
    EXPECT_EQ(r.AccessType, U32(AT_READ_WRITE));
    EXPECT_EQ(r.AccessSize, U32(AW_WORD));
    EXPECT_EQ(r.MatchValue, 7u);
    EXPECT_EQ(r.ValueMask, 0xFF00u);
    EXPECT_EQ(r.State, BP_STATE_ON);
    EXPECT_EQ(r.InUse, 1);
    EXPECT_EQ(r.GetSymbolText(), c.text);
  }
  const DataBreakpointRecord off =
      DataBreakpointRecord::FromSymbol("g_tick", BP_STATE_DISABLED, AT_WRITE_ONLY, AW_ANY, 0, 0);
  EXPECT_EQ(off.State, BP_STATE_DISABLED);
  const QString longText = QString(150, QLatin1Char('(')) + "g_tick" + QString(150, QLatin1Char(')'));
  const DataBreakpointRecord cut =
      DataBreakpointRecord::FromSymbol(longText, BP_STATE_ON, AT_WRITE_ONLY, AW_ANY, 0, 0);
  EXPECT_EQ(cut.Addr, static_cast<U32>(tick));
  EXPECT_EQ(cut.GetSymbolText(), longText.left(255));
}

}  // namespace
}  // namespace tarsus::test
