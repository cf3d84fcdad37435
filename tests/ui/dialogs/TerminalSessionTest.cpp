// The terminal in the real main window, driven through the console test
// driver's "#terminal": semihosting of demo_mps2_semihost_O0_d5 on the
// simulated "MPS2-AN386" against qemu-system-arm's output for the same
// input; SWO and QMX of the SysTick demo on the simulated "MK66FN2M0XXX18";
// the QMX control block against nm and QMX switched by the opened file.
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/DeviceDataManager.h"
#include "device/DeviceEvents.h"
#include "device/SemiHost.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/NameIndexJob.h"
#include "tests/support/CrossTools.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "ui/dialogs/TerminalWindow.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace tarsus::test::terminalsession {

// The text of the "= TERMINAL" lines of a driver run, C escapes undone.
QString TerminalText(const QStringList& out)
{
  QString text;
  for (int i = 0; i + 1 < out.size(); ++i) {
    if (out[i] != "= TERMINAL")
      continue;
    const QString escaped = out[i + 1];
    for (int k = 0; k < escaped.size(); ++k) {
      if (escaped[k] != '\\' || k + 1 >= escaped.size()) {
        text += escaped[k];
        continue;
      }
      const QChar c = escaped[++k];
      text += c == 'n' ? QChar('\n') : c == 'r' ? QChar('\r') : c == 't' ? QChar('\t') : c;
    }
  }
  return text;
}

class TerminalSession : public DriverSession {
protected:
  // Shown, as the program shows it: the first show connects the windows to
  // the main window's program-file signals.
  void SetUp() override
  {
    DriverSession::SetUp();
    m_window->resize(1000, 700);
    m_window->show();
    Run({});
  }
  // A project for the device with the program, as LoadProject makes one.
  void LoadDeviceProject(const QString& program, const char* device)
  {
    const QString path = QDir(m_dir.path()).filePath("terminal.tdebug");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("void OnProjectLoad (void) {\n"
                              "  Project.SetCorePlugin (\"%1\");\n"
                              "  Project.SetDevice (\"%2\");\n"
                              "  Project.SetHostIF (\"USB\", \"\");\n"
                              "  Project.SetTargetIF (\"SWD\");\n"
                              "  Project.SetTIFSpeed (\"4 MHz\");\n"
                              "  File.Open (\"%3\");\n"
                              "}\n")
                 .arg(TARSUS_CORE_PLUGIN_PATH, device, program)
                 .toUtf8());
    file.close();
    ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
    ASSERT_EQ(m_window->ExecuteScriptCallback(SCRIPT_EVENT_ON_PROJECT_LOAD), 0)
      << KScript::GetLastError().toStdString();
  }
  // The target runs for about ms while the GUI serves its events.
  void RunFor(int ms)
  {
    Run({"Debug.Continue"});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      DeliverDeviceEvents(100);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    Run({"Debug.Halt", "#wait halted"});
  }
  // The SysTick demo runs, halting now and then, until its main loop has
  // begun `passes` more passes: a pass takes 6 ms of the target's time,
  // however long the host takes for it (a liveness bound, not a timing).
  void RunPasses(U32 passes)
  {
    U32 steps = 0;
    for (const NmSymbol& s : Nm(Firmware("demo_systick_O0_d5")))
      if (s.name == "g_stream_steps")
        steps = U32(s.addr);
    ASSERT_NE(steps, 0u);
    const U32 until = ReadU32(steps) + passes;
    QElapsedTimer timer;
    timer.start();
    while (ReadU32(steps) < until && timer.elapsed() < 60000)
      RunFor(100);
    ASSERT_GE(ReadU32(steps), until);
  }
  // The driver's terminal text for the lines, checked to be the window's
  // own text added meanwhile.
  QString Terminal(const QStringList& lines)
  {
    CTerminalWindow* terminal = CTerminalWindow::Instance();
    const QStringList out = Run(lines);
    EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
    const QString text = TerminalText(out);
    EXPECT_EQ(terminal->GetText().mid(m_shown), text);
    m_shown = terminal->GetText().size();
    return text;
  }
  int m_shown = 0;  // the window's text the driver has shown

  static U32 ReadU32(U32 address)
  {
    U32 value = 0;
    EXPECT_EQ(CDeviceDataManager::ReadMem(address, 4, reinterpret_cast<U8*>(&value)), 0);
    return value;
  }
};

// Typed while the program waits in fgets, "abc" answers it with the line
// end of the default preference: everything the program writes from the
// start equals QEMU's standard output and error for the input "abc\n".
TEST_F(TerminalSession, SemihostingEqualsQemu)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("qemu-system-arm"))
    TARSUS_MISSING() << "qemu-system-arm is not installed";
  const std::string elf = Firmware("demo_mps2_semihost_O0_d5");
  QTemporaryDir theirs;
  ASSERT_TRUE(theirs.isValid());
  const ToolResult q = RunTool({"env", "-C", theirs.path().toStdString(), "qemu-system-arm", "-M", "mps2-an386", "-cpu",
                                "cortex-m4", "-nographic", "-monitor", "none", "-serial", "none", "-semihosting-config",
                                "enable=on,target=native", "-kernel", elf},
                               "abc\n");
  ASSERT_EQ(q.exitCode, 0) << q.err;
  ASSERT_NE(q.out.find("read: abc\n"), std::string::npos) << q.out;

  // The program's file goes beside its copy.
  const QString copy = QDir(m_dir.path()).filePath("semihost.elf");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(elf), copy));
  LoadProject(copy);
  Run({"Window.Show \"Terminal\"", "Project.SetSemihosting on", "Debug.Start"});
  ASSERT_TRUE(CDevice::Instance()->Connected.load());
  Terminal({"#terminal"});
  Run({"Debug.Continue"});
  QString text;
  QElapsedTimer timer;
  timer.start();
  while (!CSemiHost::Instance()->IsInputInProgress() && timer.elapsed() < 60000)
    text += Terminal({"#terminal"});
  ASSERT_TRUE(CSemiHost::Instance()->IsInputInProgress()) << text.toStdString();
  text += Terminal({"#terminal abc"});
  while (!text.contains("exited") && timer.elapsed() < 60000)
    text += Terminal({"#terminal"});
  EXPECT_EQ(text.toStdString(), q.out + q.err + "Target application exited normally.\n");
}

// SWO alone: once the core clock is measured at the first halt, capture
// starts; after a run and a halt the terminal holds what the firmware
// recorded as sent to port 0, then its lines on, numbered consecutively.
TEST_F(TerminalSession, SwoShowsTheFirmwaresLines)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadDeviceProject(QString::fromStdString(Firmware("demo_systick_O0_d5")), "MK66FN2M0XXX18");
  Run({"Window.Show \"Terminal\"", "Edit.SysVar (VAR_QMX_ENABLED, 0)", "Edit.SysVar (VAR_TRACE_SOURCE, 3)",
       "Debug.Start"});
  ASSERT_TRUE(CDevice::Instance()->Connected.load());
  const QString start = Terminal({"#terminal"});
  EXPECT_TRUE(start.contains(">> SWO active\n")) << start.toStdString();
  RunPasses(7);
  const QString text = Terminal({"#terminal"});
  QStringList lines = text.split('\n');
  while (!lines.isEmpty() && (lines.first().startsWith(">>") || lines.first().isEmpty()))
    lines.removeFirst();
  const QString stream = lines.join('\n');
  // The firmware's record of what it sent.
  U32 sent = 0, sentLen = 0;
  for (const NmSymbol& s : Nm(Firmware("demo_systick_O0_d5"))) {
    if (s.name == "g_itm_sent")
      sent = U32(s.addr);
    else if (s.name == "g_itm_sent_len")
      sentLen = U32(s.addr);
  }
  ASSERT_NE(sent, 0u);
  const U32 length = ReadU32(sentLen);
  ASSERT_GT(length, 20u);
  QByteArray record(int(length), '\0');
  ASSERT_EQ(CDeviceDataManager::ReadMem(sent, length, reinterpret_cast<U8*>(record.data())), 0);
  EXPECT_TRUE(stream.startsWith(QString::fromLatin1(record))) << stream.left(600).toStdString();
  // Whole lines numbered on from 0; the last may be cut by the halt.
  const QStringList all = stream.split('\n');
  int wrong = 0;
  for (int i = 0; i + 1 < all.size(); ++i)
    wrong += all[i] != QString("ITM line %1").arg(i);
  EXPECT_EQ(wrong, 0) << stream.toStdString();
  EXPECT_GT(all.size(), 5);
  EXPECT_TRUE(QString("ITM line %1").arg(all.size() - 1).startsWith(all.last())) << all.last().toStdString();
}

// QMX alone: the greeting and the first count arrive; "abc" typed while
// halted comes back upper-cased once the target runs again.
TEST_F(TerminalSession, QmxGreetsCountsAndEchoes)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadDeviceProject(QString::fromStdString(Firmware("demo_systick_O0_d5")), "MK66FN2M0XXX18");
  EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), 1) << "the program has a control block";
  Run({"Window.Show \"Terminal\"", "Edit.SysVar (VAR_TRACE_SOURCE, 0)", "Debug.Start"});
  ASSERT_TRUE(CDevice::Instance()->Connected.load());
  Terminal({"#terminal"});
  RunPasses(2);
  const QString first = Terminal({"#terminal"});
  EXPECT_TRUE(first.startsWith("Hello from QMX\ncount 0\n")) << first.toStdString();
  Terminal({"#terminal abc"});
  RunPasses(2);
  const QString echoed = Terminal({"#terminal"});
  EXPECT_TRUE(echoed.contains("ABC\n")) << echoed.toStdString();
}

// The control block is nm's _VARNELL_QMX, all ones without one; QMX follows
// the file opened unless the variable was set explicitly.
struct QmxCase {
  const char* firmware;
  bool hasBlock;
};
const QmxCase kQmxCases[] = {{"demo_systick_O0_d5", true}, {"demo_mps2_soft_O0_d5", false}, {"demo_systick_O0_d5", true}};

TEST_F(TerminalSession, QmxControlBlockFollowsTheFile)
{
  TARSUS_REQUIRE_FIRMWARE();
  for (const QmxCase& c : kQmxCases) {
    SCOPED_TRACE(c.firmware);
    Run({QString("File.Open \"%1\"").arg(QString::fromStdString(Firmware(c.firmware)))});
    const std::string nm = NmAddressText(Firmware(c.firmware), "_VARNELL_QMX");
    EXPECT_EQ(nm.empty(), !c.hasBlock);
    const U32 found = CTerminalWindow::FindQMXControlBlock();
    EXPECT_EQ(found, c.hasBlock ? U32(std::stoul(nm, nullptr, 16)) : 0xFFFFFFFFu);
    EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), c.hasBlock ? 1 : 0);
    EXPECT_EQ(CTerminalWindow::Instance()->IsCapturingQMX(), c.hasBlock);
  }
}

// On a large program the look-up waits for the name index built off the GUI
// thread (every program counts as large here): the switch follows each file
// as above once the build is done.
TEST_F(TerminalSession, QmxControlBlockFollowsTheFileAfterTheBackgroundIndex)
{
  TARSUS_REQUIRE_FIRMWARE();
  const int large = ElfApi::g_BackgroundNameIndexSyms;
  ElfApi::g_BackgroundNameIndexSyms = 0;
  for (const QmxCase& c : kQmxCases) {
    SCOPED_TRACE(c.firmware);
    const QString elf = QString::fromStdString(Firmware(c.firmware));
    Run({QString("File.Open \"%1\"").arg(elf)});
    // Until the build's result comes back, the switch is the previous file's.
    QElapsedTimer waited;
    waited.start();
    while (GetPrefValue(VAR_QMX_ENABLED) != (c.hasBlock ? 1 : 0) && waited.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(ElfApi::HasDebugNameIndex());
    EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), c.hasBlock ? 1 : 0);
    EXPECT_EQ(CTerminalWindow::Instance()->IsCapturingQMX(), c.hasBlock);
  }
  ElfApi::g_BackgroundNameIndexSyms = large;
}

}  // namespace tarsus::test::terminalsession
