// The terminal window offscreen, connected to the simulated "MK66FN2M0XXX18"
// with the SysTick demo: its channel jobs answered by a stand-in hook on the
// device thread, their completions delivered as the engine delivers them,
// one table of cases over input, output, the capture limit and log file,
// polling, resets and failed starts; its form and context menu.
#include "ui/dialogs/TerminalWindow.h"

#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/ErrorTable.h"
#include "core/PrefValues.h"
#include "device/CoreModule.h"
#include "device/DeviceEvents.h"
#include "device/DeviceJob.h"
#include "device/DeviceJobLayouts.h"
#include "device/SemiHost.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

namespace tarsus::test::terminal {

using device_test::DeliverUntil;

const char kProgram[] = "demo_systick_O0_d5";
const char kDevice[] = "MK66FN2M0XXX18";
const char kSeparator[] = "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n";

// What the stand-in hook answers and what it saw, shared with the device thread.
struct ChannelStandIn {
  // Guards the members below: the hook reads and changes them on the device thread while the test
  // sets them up or reads them on its own.
  std::mutex lock;
  std::vector<U32> types;        // the channel jobs, in order
  std::vector<QByteArray> writes;  // the bytes of each QMX write
  // Compared with the size of each write, so all ones leaves the size as the smaller value and the
  // write is taken whole.
  U32 accept = 0xFFFFFFFF;       // bytes a QMX write takes; all ones: all
  bool failStarts = false;
  QByteArray nextRead;           // the next QMX or SWO read's bytes

  // Runs in place of the job itself: it fills in the result fields, records the type and returns
  // true. For a type not listed it returns false and records nothing, so types holds channel and
  // core speed jobs only.
  bool Run(DEVICE_JOB* job, I64* result)
  {
    std::lock_guard<std::mutex> guard(lock);
    switch (job->Type) {
    case JT_WRITE_QMX: {
      const auto f = UnpackJob<JT_WRITE_QMX>(job);
      writes.emplace_back(reinterpret_cast<const char*>(f.data), int(f.size));
      // With accept 4 and a write of 10 bytes, 4 are taken: Res1 becomes 4 and Res0 and the result
      // -1, which is how the window learns of a partial write. A full write gives 0.
      const U32 taken = std::min(accept, f.size);
      job->Res1 = taken;
      *result = job->Res0 = taken == f.size ? 0 : -1;
      break;
    }
    case JT_READ_QMX:
    case JT_READ_SWO_TRACE: {
      const auto f = ChannelData(job);
      // Cut to the job's buffer, so a long nextRead cannot overrun it. With no bytes set n is 0
      // and the job answers as an empty read.
      const int n = std::min<int>(nextRead.size(), int(f.size));
      std::memcpy(f.data, nextRead.constData(), size_t(n));
      // The bytes serve one read, QMX or SWO, whichever runs first; later reads are empty until
      // SetNextRead is called again. Bytes beyond the job's buffer are dropped with the rest.
      nextRead.clear();
      *result = job->Res0 = n;
      break;
    }
    case JT_START_SWO_TRACE:
    case JT_START_QMX:
      // The error text is set before the result is returned, since the window puts it into its
      // line about the failed SWO start. The line for QMX has a fixed text instead.
      if (failStarts)
        CDevice::Instance()->SetErrorMsg(DEVICE_ERR_SWO, "refused by the stand-in");
      *result = failStarts ? -1 : 0;
      break;
    case JT_STOP_SWO_TRACE:
    case JT_STOP_QMX:
    case JT_MEASURE_CORE_SPEED:
      *result = 0;
      break;
    default:
      return false;
    }
    types.push_back(job->Type);
    return true;
  }
  static ChannelDataJobFields ChannelData(const DEVICE_JOB* job)
  {
    ChannelDataJobFields f;
    f.Unpack(job);
    return f;
  }
  // The next read's bytes, set while the device thread may run a job.
  void SetNextRead(const QByteArray& bytes)
  {
    std::lock_guard<std::mutex> guard(lock);
    nextRead = bytes;
  }
  // Empties the list while handing it over, so the next call gives only the jobs run since this
  // one.
  std::vector<U32> TakeTypes()
  {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<U32> taken;
    taken.swap(types);
    return taken;
  }
};

// Stands for a plug-in function that reports an error: a result other than 0 counts as failure,
// and the value itself does not appear in the terminal's line.
int FailingInitSemihosting(const char*)
{
  return 5;
}

void SetPref(int id, I64 value)
{
  SysVarSetValue(GetSysVar(id), value, false);
}

// The members are public because the table's functions reach them through a TerminalTarget
// pointer, which protected members would not allow from within the test's own derived class.
class TerminalTarget : public device_test::TargetTest {
public:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(m_dir.isValid());
    BindFreshSysVars();
    ASSERT_NO_FATAL_FAILURE(Start(kProgram, kDevice, KESTREL_CORE_CORTEX_M4));
    device->SetJobRunHook([this](DEVICE_JOB* job, I64* result) { return standIn.Run(job, result); });
    window = CTerminalWindow::Instance();
    window->resize(600, 300);
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    if (device)
      device->SetJobRunHook(nullptr);
    delete window;
    window = nullptr;
    TargetTest::TearDown();
  }

  // Typed into the input line and sent with Return.
  void Enter(const QString& text)
  {
    window->GetLineEdit()->setText(text);
    QTest::keyClick(window->GetLineEdit(), Qt::Key_Return);
  }
  // Until every job has run and its completion, and the jobs those
  // scheduled, have been delivered.
  void Settle()
  {
    for (;;) {
      DeliverUntil([this] { return device->FindUnfinishedJob(JT_ANY, nullptr) < 0; });
      // Delivering a completion can schedule a further job, and a job can finish just after the
      // wait. Only a round that delivers nothing and finds no unfinished job ends the loop.
      if (DeliverDeviceEvents(1000) == 0 && device->FindUnfinishedJob(JT_ANY, nullptr) < 0)
        return;
    }
  }
  // One tick of the update timer, which then waits to be driven again.
  void Tick()
  {
    // The handler is called directly, so no test waits for real time. It may start the timer
    // again, and stopping it keeps a later poll from using up bytes meant for the next Tick. A
    // read it schedules still needs a Settle.
    window->OnUpdateTimerTimeout();
    window->GetUpdateTimer()->stop();
  }

  QTemporaryDir m_dir;
  ChannelStandIn standIn;
  CTerminalWindow* window = nullptr;
};

// Each case on a cleared window with the default preferences; its checks
// inside, the terminal's text afterwards.
struct TerminalCase {
  const char* name;
  std::function<void(TerminalTarget*)> setUp;
  std::function<void(TerminalTarget*)> run;
  const char* text;
};

TEST_F(TerminalTarget, ChannelInputOutputAndEventsAsOneTable)
{
  TerminalTarget* t = this;
  const auto writes = [t] {
    // Returns a copy made under the lock, as the device thread may be appending to the list.
    std::lock_guard<std::mutex> guard(t->standIn.lock);
    return t->standIn.writes;
  };
  const U32 pc = Pc();
  const TerminalCase cases[] = {
    {"EOL None without zero writes 3 bytes",
     [](TerminalTarget*) { SetPref(PREF_TERMINAL_EOL_FORMAT, EOL_FORMAT_NONE); },
     [&](TerminalTarget*) {
       t->Enter("abc");
       t->Settle();
       ASSERT_EQ(writes().size(), 1u);
       EXPECT_EQ(writes()[0], QByteArray("abc"));
     },
     ""},
    {"Windows with zero",
     [](TerminalTarget*) {
       SetPref(PREF_TERMINAL_EOL_FORMAT, EOL_FORMAT_WIN);
       SetPref(PREF_TERMINAL_ZERO_TERM_INPUT, 1);
     },
     [&](TerminalTarget*) {
       t->Enter("abc");
       t->Settle();
       ASSERT_EQ(writes().size(), 1u);
       // 3 characters, CR and LF, and the terminating zero make 6 bytes. The length is given
       // because QByteArray would otherwise stop at the zero.
       EXPECT_EQ(writes()[0], QByteArray("abc\r\n\0", 6));
     },
     ""},
    {"echo only after the write, with its line end", [](TerminalTarget*) { SetPref(PREF_TERMINAL_ECHO_INPUT, 1); },
     [&](TerminalTarget*) {
       t->Enter("abc");
       EXPECT_EQ(t->window->GetText(), "") << "not before the completion";
       t->Settle();
     },
     "abc\n"},
    {"10 bytes with 4 accepted",
     [](TerminalTarget* f) {
       SetPref(PREF_TERMINAL_EOL_FORMAT, EOL_FORMAT_NONE);
       SetPref(PREF_TERMINAL_ECHO_INPUT, 1);
       f->standIn.accept = 4;
     },
     [&](TerminalTarget*) {
       // Two spaces make the input 10 bytes long. The first 4 are echoed and the other 6 reported;
       // the expected line shows the input with its two spaces reduced to one.
       t->Enter("0123  6789");
       t->Settle();
     },
     "0123\n>> 6 trailing bytes of \"0123 6789\" could not be written to target's QMX buffer.\n"},
    {"limit 0 shows the first text, the notice and logs once", [](TerminalTarget*) {
       SetPref(PREF_TERMINAL_CAPTURE_SIZE_LIMIT, 0);
     },
     [&](TerminalTarget*) {
       // The program prepares its message table at start.
       ERR_Init();
       MessageCapture messages;
       const QString path = t->m_dir.filePath("limit.log");
       t->window->SetLogFile(path);
       // The log line met the limit too: counted from the cleared window on.
       t->window->Clear();
       messages.Clear();
       // At limit 0 a cleared window still takes one text, because the count is 0 and not yet
       // above the limit. That text brings the notice with it, and the second one is dropped
       // without another message.
       t->window->AddText("first\n");
       t->window->AddText("second\n");
       // Message 81, as output (its first letter raised).
       EXPECT_EQ(messages.Texts().filter("erminal output dropped: capture size limit reached").size(), 1)
         << messages.Texts().join('\n').toStdString();
       t->window->SetLogFile(QString());
       QFile log(path);
       ASSERT_TRUE(log.open(QIODevice::ReadOnly));
       // The file also lacks the dropped second text and the line that ends logging, since both
       // came after the limit was reached.
       EXPECT_EQ(log.readAll(), QByteArray("first\n")) << "the text, not the notice";
       // Clearing sets the count back, so text is accepted again and the notice appears anew.
       t->window->Clear();
       t->window->AddText("again\n");
     },
     "again\n>> Capture limit reached."},
    {"the log file: message 92 first, then the text until logging ends", nullptr,
     [&](TerminalTarget*) {
       ERR_Init();
       const QString path = t->m_dir.filePath("terminal.log");
       t->window->SetLogFile(path);
       t->window->AddText("one\n");
       t->window->SetLogFile(QString());
       t->window->AddText("two\n");
       // Message 92 as the message table prepares it (with its full stop).
       EXPECT_EQ(t->window->GetText(),
                 ">> logging terminal content to " + path + ".\none\n>> Logging disabled\ntwo\n");
       QFile log(path);
       ASSERT_TRUE(log.open(QIODevice::ReadOnly));
       EXPECT_EQ(log.readAll(), QByteArray("one\n>> Logging disabled\n"));
       // The text contains the path of a temporary directory, which the table's fixed text cannot
       // hold, so it is checked above and cleared here.
       t->window->Clear();
     },
     ""},
    {"resume starts the 20 ms timer; 5 empty halted ticks stop it", nullptr,
     [&](TerminalTarget*) {
       QTimer* timer = t->window->GetUpdateTimer();
       EXPECT_FALSE(timer->isActive());
       t->window->OnDeviceResumeDone(RESUME_MODES(0));
       EXPECT_TRUE(timer->isActive());
       EXPECT_EQ(timer->interval(), 20);
       EXPECT_TRUE(timer->isSingleShot());
       int ticks = 0;
       // The handler is called without waiting for the 20 ms; whether it started the timer again
       // tells if polling goes on. The bound of 20 ends the loop even if polling does not stop.
       while (timer->isActive() && ticks < 20) {
         t->window->OnUpdateTimerTimeout();
         ++ticks;
       }
       EXPECT_EQ(ticks, 6) << "the tick after the resume's read, then 5 empty ones";
     },
     ""},
    {"QMX data is passed whole without 0 bytes; ignored at the reset stop with clear on reset", nullptr,
     [&](TerminalTarget*) {
       t->window->SetCaptureQMX(true);
       // The start has to be finished before bytes are set, or a read belonging to it could use
       // them up.
       t->Settle();
       t->standIn.TakeTypes();
       t->standIn.SetNextRead(QByteArray("xy\0z\n", 5));
       t->Tick();
       t->Settle();
       EXPECT_EQ(t->window->GetText(), ">> QMX active\nxyz\n");
       SetPref(PREF_TERMINAL_CLEAR_ON_RESET, 1);
       t->window->UpdateActions();
       t->window->OnDeviceResetDone(pc, RM_RESET_HALT);
       EXPECT_EQ(t->window->GetText(), "") << "cleared";
       t->standIn.SetNextRead(QByteArray("dropped\n"));
       t->Tick();
       t->Settle();
       EXPECT_EQ(t->window->GetText(), "");
       // Only the reported reset address moves by 2; the target stays where it is. It no longer
       // counts as standing at the reset stop, so the same kind of read is shown this time.
       t->window->OnDeviceResetDone(pc + 2, RM_RESET_HALT);
       t->standIn.SetNextRead(QByteArray("kept\n"));
       t->Tick();
       t->Settle();
       t->window->SetCaptureQMX(false);
       t->Settle();
     },
     "kept\n>> QMX inactive\n"},
    {"SWO data at the reset stop ignored only with clear on reset", nullptr,
     [&](TerminalTarget*) {
       t->window->OnDeviceResetDone(pc, RM_RESET_HALT);
       QByteArray data("swo\n");
       // 4 of the 4000 bytes asked for were read, which is the length of the text. The second
       // call, with clear on reset switched on, is dropped, but the text already shown stays.
       t->window->OnDeviceReadSWOTraceDone(0, 4000, 4, reinterpret_cast<U8*>(data.data()));
       SetPref(PREF_TERMINAL_CLEAR_ON_RESET, 1);
       t->window->UpdateActions();
       t->window->OnDeviceReadSWOTraceDone(0, 4000, 4, reinterpret_cast<U8*>(data.data()));
     },
     "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\nswo\n"},
    {"reset modes 3 and 5 write nothing, nor clear; 2 no separator", nullptr,
     [&](TerminalTarget*) {
       t->window->AddText("kept\n");
       // The earlier text serves as the witness: a separator would add to it and a clear would
       // remove it. Modes 3 and 5 are tried again with clear on reset, where a mode that counts as
       // a reset would empty the window.
       t->window->OnDeviceResetDone(pc, RESET_MODES(3));
       t->window->OnDeviceResetDone(pc, RESET_MODES(5));
       t->window->OnDeviceResetDone(pc, RESET_MODES(2));
       SetPref(PREF_TERMINAL_CLEAR_ON_RESET, 1);
       t->window->UpdateActions();
       t->window->OnDeviceResetDone(pc, RESET_MODES(3));
       t->window->OnDeviceResetDone(pc, RESET_MODES(5));
       EXPECT_EQ(t->window->GetResetPC(), pc);
     },
     "kept\n"},
    {"the separator after a reset halt and a run-to stop", nullptr,
     [&](TerminalTarget*) {
       t->window->OnDeviceResetDone(pc, RM_RESET_HALT);
       t->window->OnDeviceRunToSymbolDone(pc);
     },
     "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n"
     "\n- - - - - - - - - - - - - - - - - TARGET RESET - - - - - - - - - - - - - - - - -\n"},
    {"failed SWO and QMX starts reset their variables",
     [](TerminalTarget* f) {
       f->standIn.failStarts = true;
       SetPref(VAR_SWO_CPU_SPEED, 72000000);
     },
     [&](TerminalTarget*) {
       t->window->SetCaptureSWO(true);
       // The variable changes as soon as capture is switched on, before the start job is answered.
       // The failed completion then has to set it back, along with the check mark.
       EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), 3);
       t->Settle();
       EXPECT_FALSE(t->window->IsCapturingSWO());
       EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), 0);
       EXPECT_FALSE(t->window->GetSWOAction()->isChecked());
       t->window->SetCaptureQMX(true);
       EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), 1);
       t->Settle();
       EXPECT_FALSE(t->window->IsCapturingQMX());
       EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), 0);
       EXPECT_FALSE(t->window->GetQMXAction()->isChecked());
     },
     ">> SWO active\n>> failed to activate SWO data capture: refused by the stand-in\n>> SWO inactive\n"
     ">> QMX active\n>> Failed to activate QMX. Please verify that the target application uses Varnell's QMX "
     "library. Also verify that the hardware setup supports background memory access or that BMA emulation is "
     "permitted (system variable VAR_ALLOW_BMA_EMULATION).\n>> QMX inactive\n"},
    {"semihosting's switch writes its line also unchanged", nullptr,
     [&](TerminalTarget*) {
       // Semihosting is already off here, so both calls leave the state unchanged and each still
       // writes its line.
       t->window->SetCaptureSemihosting(false);
       t->window->SetCaptureSemihosting(false);
     },
     ">> Semihosting IO inactive\n>> Semihosting IO inactive\n"},
    {"without the plug-in's entry 34, or when it fails, semihosting turns off", nullptr,
     [&](TerminalTarget*) {
       const CORE_PLUGIN_API* loaded = Core::GetPluginApi();
       ASSERT_NE(loaded, nullptr);
       // A null entry and one that returns an error give the same three lines, so the expected
       // text holds them twice.
       for (CORE_InitSemihostingFunc init : {CORE_InitSemihostingFunc(nullptr), &FailingInitSemihosting}) {
         CORE_PLUGIN_API table = *loaded;
         table.InitSemihosting = init;
         Core::SetPluginApi(&table);
         t->window->SetCaptureSemihosting(true);
         // Put back before the checks and before the local table goes out of scope at the end of
         // the round. No Settle is needed, as the switch fails within the call.
         Core::SetPluginApi(loaded);
         EXPECT_FALSE(t->window->IsSemihostingEnabled());
         EXPECT_EQ(GetPrefValue(VAR_SEMIHOSTING_ENABLED), 0);
         EXPECT_FALSE(CSemiHost::Instance()->IsEnabled());
       }
     },
     ">> Semihosting IO active\n>> Failed to initialize hardware for semihosting IO: target core support plugin "
     "function 'InitSemihosting' returned error code.\n>> Semihosting IO inactive\n"
     ">> Semihosting IO active\n>> Failed to initialize hardware for semihosting IO: target core support plugin "
     "function 'InitSemihosting' returned error code.\n>> Semihosting IO inactive\n"},
    {"history Up and Down", [](TerminalTarget*) { SetPref(PREF_TERMINAL_EOL_FORMAT, EOL_FORMAT_NONE); },
     [&](TerminalTarget*) {
       // The earlier cases' entries stay; these come after them.
       const QStringList earlier = t->window->GetHistory();
       // Relies on the input cases further up in the table: the loop does not reset the history,
       // and the wrap-around check below needs an older first entry.
       ASSERT_FALSE(earlier.isEmpty());
       for (const char* text : {"one", "two", "two", "", "three"})
         t->Enter(text);
       t->Settle();
       // Five inputs add three entries: the repeated "two" and the empty line are not stored.
       EXPECT_EQ(t->window->GetHistory(), earlier + QStringList({"one", "two", "three"}));
       EXPECT_EQ(t->window->GetHistoryIndex(), earlier.size() + 3) << "past the end";
       QStringList recalled;
       for (Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
         QTest::keyClick(t->window->GetLineEdit(), key);
         recalled << t->window->GetLineEdit()->text();
       }
       // With n earlier entries the index starts at n + 3. The keys lead to n + 2, n + 1, n + 2,
       // then past the end round to 0, from there back round to n + 2, and to n + 1.
       EXPECT_EQ(recalled, (QStringList{"three", "two", "three", earlier.first(), "three", "two"}));
     },
     ""},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the actions are updated from the fresh preferences, and logging ends
    // before the window is cleared, because ending a log writes a line of its own.
    BindFreshSysVars();
    window->UpdateActions();
    window->SetLogFile(QString());
    window->Clear();
    window->GetUpdateTimer()->stop();
    {
      std::lock_guard<std::mutex> guard(standIn.lock);
      standIn.types.clear();
      standIn.writes.clear();
      standIn.accept = 0xFFFFFFFF;
      standIn.failStarts = false;
      standIn.nextRead.clear();
    }
    if (c.setUp)
      c.setUp(this);
    // A failed ASSERT inside a case leaves only that case's function, so the text below is still
    // compared and the following cases still run.
    c.run(this);
    EXPECT_EQ(window->GetText().toStdString(), c.text);
  }
}

// The form: names, texts, check states, the input line beside its icon,
// the context menu's entries and the line-end submenu from the preference.
TEST_F(TerminalTarget, FormAndContextMenu)
{
  EXPECT_EQ(window->windowTitle(), "");
  EXPECT_TRUE(window->TestFlag(WF_CONTENTS_MODIFIABLE));
  EXPECT_FALSE(window->TestFlag(WF_CLEAR_ON_HIDE));
  EXPECT_FALSE(window->TestFlag(WF_CLEAR_ON_DISCONNECT));
  EXPECT_TRUE(window->GetTextEdit()->isReadOnly());
  EXPECT_EQ(window->GetTextEdit()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(window->GetLineEdit()->objectName(), "lineEdit");
  SetPref(PREF_TERMINAL_EOL_FORMAT, EOL_FORMAT_MAC);
  window->UpdateActions();
  // The caller owns the menu, and the submenu found below goes with it, so both are used only
  // while this pointer lives.
  std::unique_ptr<QMenu> menu(window->BuildContextMenu());
  QStringList entries;
  QMenu* eol = nullptr;
  for (QAction* action : menu->actions()) {
    entries << action->text();
    if (action->menu())
      eol = action->menu();
  }
  // Entries ahead of "&Clear" are left unchecked. The empty strings in the expected list are
  // separators, which have no text.
  const QStringList tail = entries.mid(entries.indexOf("&Clear"));
  EXPECT_EQ(tail, (QStringList{"&Clear", "Clear On &Reset", "", "Capture Q&MX", "Capture S&WO",
                               "Capture &Semihosting IO", "", "&Zero-Terminate Input", "&Echo Input",
                               "End Of &Line Input"}));
  ASSERT_NE(eol, nullptr);
  QStringList choices;
  QStringList checked;
  for (QAction* action : eol->actions()) {
    choices << action->text();
    if (action->isChecked())
      checked << action->text();
  }
  EXPECT_EQ(choices, (QStringList{"Windows format (CR+LF)", "Unix format (LF)", "Mac format (CR)", "None"}));
  EXPECT_EQ(checked, QStringList{"Mac format (CR)"});
  // Check marks follow the variables.
  SetPref(VAR_QMX_ENABLED, 1);
  // 3 is the value that switching SWO capture on gives this variable and 0 the one after it is
  // off, so the SWO mark has to be clear while QMX has its own.
  SetPref(VAR_TRACE_SOURCE, 0);
  window->UpdateActions();
  EXPECT_TRUE(window->GetQMXAction()->isChecked());
  EXPECT_FALSE(window->GetSWOAction()->isChecked());
}

}  // namespace tarsus::test::terminal
