// The instruction cache filled from the halted target on request, compared
// with objdump's instruction lengths, and the trace cache filled from the
// program image when a connection is made. Also the settings seen on the
// simulated target: a missing source file found through the path commands,
// the default breakpoint type, and semihosting switched on before the
// program opens.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/BreakpointRecords.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "device/SemiHost.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/files/FileFinder.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/MovedFirmwareTree.h"
#include "ui/dialogs/DeviceSelectionDialog.h"
#include "ui/dialogs/HostInterfaceDialog.h"
#include "ui/dialogs/KestrelSettingsDialog.h"
#include "ui/dialogs/KestrelWebControlWindow.h"
#include "ui/dialogs/TerminalWindow.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>

namespace {

class SettingsSession : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    for (int id : {VAR_TRACE_INIT_ON_ATTACH, VAR_BREAKPOINT_TYPE})
      SysVarSetValue(GetSysVar(id), SysVarGetDefault(GetSysVar(id)), false);
    TypedConsoleSession::TearDown();
    // The path rules are the next case's to give.
    CFileFinder::Instance()->Clear();
  }
  // The core plug-in, the device and its interface, without a program.
  void PrepareDevice()
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    ASSERT_TRUE(IsCorePluginLoaded()) << NewLines().join('\n').toStdString();
    Type("Project.SetTargetIF SWD");
  }
  void StartAndHalt()
  {
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    ASSERT_TRUE(CDevice::Instance()->Connected);
    ASSERT_TRUE(CDevice::Instance()->Halted);
  }
  int JobCount(U32 type)
  {
    std::lock_guard<std::mutex> guard(m_JobsLock);
    return static_cast<int>(std::count(m_Jobs.begin(), m_Jobs.end(), type));
  }
  static U32 SymbolSize(const std::string& name)
  {
    for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(Elf()))
      if (s.name == name)
        return static_cast<U32>(s.size);
    return 0;
  }
};

// Of two requests before either completes, only the second is analysed.
TEST_F(SettingsSession, ReadIntoInstCacheAnalysesTheNewestRequest)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 idle = Symbol("idle_step");
  const U32 main = Symbol("main");
  const U32 mainSize = SymbolSize("main");
  ASSERT_GT(mainSize, 0u);
  ASSERT_GT(Core::GetInstCachePageCount(), 0u);  // the program's code, when it was opened
  {
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    Core::ClearInstCache();
  }
  CConsoleWindow::ExecuteCommand(QString("Debug.ReadIntoInstCache (0x%1, 0x40)").arg(idle, 0, 16));
  CConsoleWindow::ExecuteCommand(QString("Debug.ReadIntoInstCache (0x%1, 0x%2)").arg(main, 0, 16).arg(mainSize, 0, 16));
  Settle();
  CORE_INST_INFO info{};
  EXPECT_NE(Core::GetCachedInstInfo(&info, idle), 0);
  int compared = 0;
  for (const tarsus::test::RefInstruction& insn : tarsus::test::ObjdumpDisassembly(Elf())) {
    if (insn.addr < main || insn.addr >= main + mainSize || insn.data)
      continue;
    ASSERT_EQ(Core::GetCachedInstInfo(&info, static_cast<U32>(insn.addr)), 0) << std::hex << insn.addr;
    EXPECT_EQ(static_cast<int>(info.length), insn.length) << std::hex << insn.addr;
    ++compared;
  }
  EXPECT_GT(compared, 3);
}

// With a program open the cache is built from the program's code: a region
// of the image that no part of the program covers is not analysed.
TEST_F(SettingsSession, ReanalyzeWithAProgramLeavesTheImageAlone)
{
  TARSUS_REQUIRE_FIRMWARE();
  Prepare();
  // Thumb NOPs (0xBF00) far from the program's code.
  std::vector<U8> code(0x40);
  for (size_t i = 0; i + 1 < code.size(); i += 2) {
    code[i] = 0x00;
    code[i + 1] = 0xBF;
  }
  CORE_IMAGE_REGION region{};
  region.address = 0x00F00000;
  region.imageAddress = region.address;
  region.size = static_cast<U32>(code.size());
  region.data = code.data();
  {
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ASSERT_EQ(Core::SetImage(1, &region), 0);
  }
  EXPECT_GT(CMainWindow::Instance()->ReanalyzeProgramCode(), 0);
  CORE_INST_INFO info{};
  EXPECT_NE(Core::GetCachedInstInfo(&info, 0x00F00000), 0);
  EXPECT_EQ(Core::GetCachedInstInfo(&info, Symbol("main")), 0);
  std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
  Core::ClearImage();
}

// Off, a connection asks the probe for nothing; on, once per image region.
TEST_F(SettingsSession, TraceCacheFilledOnConnectOnlyWhenAsked)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 end = 0;
  const U32 count = Core::GetImage(&regions, &lowest, &end);
  ASSERT_GT(count, 0u);
  // The simulated probe's trace buffer serves the request.
  ASSERT_NE(CDevice::Instance()->Caps[CDevice::TraceSourceCapIndex(2)].load(), 0);
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 2, false);
  for (const bool on : {false, true}) {
    SysVarSetValue(GetSysVar(VAR_TRACE_INIT_ON_ATTACH), on ? 1 : 0, false);
    Settle();
    const int before = JobCount(JT_EXEC_KESTREL_CMD);
    CMainWindow::Instance()->ResetTraceDataOnConnect();
    Settle();
    EXPECT_EQ(JobCount(JT_EXEC_KESTREL_CMD) - before, on ? static_cast<int>(count) : 0) << on;
  }
  SysVarSetValue(GetSysVar(VAR_TRACE_SOURCE), 0, false);
}

}  // namespace

namespace {

// Lookups read idle_step at nm's address plus the offset.
TEST_F(SettingsSession, RelocatedSymbolsReadShifted)
{
  TARSUS_REQUIRE_FIRMWARE();
  Type(QString("File.Open %1").arg(QString::fromStdString(Elf())));
  Type("Project.RelocateSymbols (idle_step, 0x1000)");
  const U32 idle = Symbol("idle_step");
  EXPECT_EQ(ELF_RelocateAddr(idle), idle + 0x1000);
  EXPECT_EQ(ELF_UnrelocateAddr(idle + 0x1000), idle);
  Mark();
  Type("Project.RelocateSymbols (idle_step, 12abc)");
  EXPECT_EQ(NewLines().join('\n').toStdString(),
            "Project.RelocateSymbols (\"idle_step\", 12abc);\n"
            "Project.RelocateSymbols (\"idle_step\", 12abc): invalid parameter \"12abc\"");
}

}  // namespace

namespace {

// A path rule given while main.c is missing: %1 the folder the debug
// information names, %2 the moved file or its folder.
struct SettingsReopenCase {
  const char* name;
  const char* command;
  bool toFolder;
};

void PrintTo(const SettingsReopenCase& c, std::ostream* os)
{
  *os << c.name;
}

class SettingsReopen : public SettingsSession, public testing::WithParamInterface<SettingsReopenCase> {};

// The source window shows the missing file's notice at the PC; once the
// rule finds the file, the file takes its place with the PC line marked.
TEST_P(SettingsReopen, MissingDocumentReopensAtThePcLine)
{
  TARSUS_REQUIRE_FIRMWARE();
  const tarsus::test::MovedFirmwareTree moved("demo_mps2_soft_O0_d5", QStringLiteral(TARSUS_SOURCE_DIR));
  ASSERT_TRUE(moved.Ok());
  // The source window follows the PC only when it can be seen.
  ShowMainWindow();
  PrepareDevice();
  Type(QString("File.Open \"%1\"").arg(moved.Elf()));
  StartAndHalt();
  CSourceWindow* source = CSourceWindow::Instance();
  const QString missing = moved.Gone() + "/demo/main.c";
  ASSERT_EQ(source->GetActiveFile().path, missing);
  ASSERT_FALSE(source->GetActiveFile().exists);
  const auto places = tarsus::test::Addr2line(moved.Elf().toStdString(), {Pc()});
  ASSERT_EQ(places.size(), 1u);
  const U32 pcLine = places[0][0].line;
  ASSERT_GT(pcLine, 0u);

  const QString found = GetParam().toFolder ? QFileInfo(moved.Moved()).path() : moved.Moved();
  Type(QString(GetParam().command).arg(moved.Gone(), found));
  const CSrcFile shown = source->GetActiveFile();
  EXPECT_TRUE(shown.exists);
  EXPECT_EQ(QFileInfo(shown.path).canonicalFilePath(), QFileInfo(moved.Moved()).canonicalFilePath());
  EXPECT_FALSE(source->GetFilePaths().contains(missing));
  EXPECT_EQ(source->GetPCLocation().line, pcLine);
  EXPECT_EQ(source->GetPcTextPos().y() + 1, static_cast<int>(pcLine));
  EXPECT_TRUE(source->GetTextEditor()->GetLineHighlights().contains(static_cast<int>(pcLine)))
    << source->GetTextEditor()->GetLineHighlights().keys().size();
}

INSTANTIATE_TEST_SUITE_P(
  Rules, SettingsReopen,
  testing::Values(SettingsReopenCase{"FileAlias", "Project.AddFileAlias \"%1/demo/main.c\" \"%2\"", false},
                  SettingsReopenCase{"PathSubstitute", "Project.AddPathSubstitute \"%1/demo\" \"%2\"", true}),
  [](const testing::TestParamInfo<SettingsReopenCase>& info) { return std::string(info.param.name); });

// A device named while another is set is the one the next start connects
// to: the board's own firmware halts at its main in the board's memory.
TEST_F(SettingsSession, StartConnectsToTheDeviceSet)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = tarsus::test::FirmwareDir() + "/demo_O0_d5.elf";
  U32 main = 0;
  for (const tarsus::test::NmSymbol& sym : tarsus::test::Nm(elf))
    if (sym.name == "main")
      main = static_cast<U32>(sym.addr & ~1ull);
  ASSERT_NE(main, 0u);
  PrepareDevice();
  Type("Project.SetDevice MK66FN2M0XXX18");
  Type(QString("File.Open \"%1\"").arg(QString::fromStdString(elf)));
  StartAndHalt();
  EXPECT_STREQ(CDevice::Instance()->GetConfig().DeviceName, "MK66FN2M0XXX18");
  EXPECT_EQ(CDevice::Instance()->GetTargetDeviceInfo().RAMAddr, 0x1FFF0000u);
  EXPECT_EQ(Pc(), main);
}

// The default type decides how the next breakpoint is set; the probe's own
// record reports the implementation it chose.
TEST_F(SettingsSession, BreakpointTypeDecidesTheNextBreakpoint)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  const U32 idle = Symbol("idle_step");
  const struct {
    const char* type;
    BP_TYPES permitted;
    BP_TYPES implemented;
  } cases[] = {
    {"BP_TYPE_HARD", BP_TYPE_HARD, BP_TYPE_HARD},
    {"BP_TYPE_SOFT", BP_TYPE_SOFT, BP_TYPE_FLASH},
    {"BP_TYPE_NOSUCH", BP_TYPE_SOFT, BP_TYPE_FLASH},  // refused: the type stays
    {"1", BP_TYPE_HARD, BP_TYPE_HARD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Type(QString("Project.SetBPType %1").arg(c.type));
    Type("Break.Set idle_step");
    DEVICE_BP bp{};
    ASSERT_NE(CDevice::Instance()->GetBreakpoint(&bp, idle), nullptr);
    EXPECT_EQ(bp.Type, c.permitted);
    EXPECT_EQ(bp.ImplType, c.implemented);
    Type("Break.ClearAll");
    ASSERT_EQ(CDevice::Instance()->GetBreakpointCount(), 0u);
  }
}

// Semihosting switched on before the program opened: the program's files
// live beside the program file. A file the service declines is reported on
// a line of its own; the program then returns from main.
struct SettingsSemihostCase {
  const char* name;
  bool linkOutside;  // out.txt a link to a file elsewhere
  const char* terminal;
  const char* file;  // out.txt's text afterwards, of the file linked to when linked
};

void PrintTo(const SettingsSemihostCase& c, std::ostream* os)
{
  *os << c.name;
}

class SettingsSemihost : public SettingsSession, public testing::WithParamInterface<SettingsSemihostCase> {};

TEST_P(SettingsSemihost, ProgramTalksThroughTheTerminal)
{
  TARSUS_REQUIRE_FIRMWARE();
  const SettingsSemihostCase& c = GetParam();
  QTemporaryDir dir;
  QTemporaryDir outside;
  ASSERT_TRUE(dir.isValid() && outside.isValid());
  const QString elf = dir.filePath("demo_mps2_semihost_O0_d5.elf");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(tarsus::test::FirmwareDir() + "/demo_mps2_semihost_O0_d5.elf"), elf));
  QString written = dir.filePath("out.txt");
  if (c.linkOutside) {
    written = outside.filePath("victim.txt");
    QFile victim(written);
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("keep");
    victim.close();
    ASSERT_TRUE(QFile::link(written, dir.filePath("out.txt")));
  }
  PrepareDevice();
  Type("Project.SetSemihosting on");
  Type(QString("File.Open \"%1\"").arg(elf));
  StartAndHalt();
  CTerminalWindow* terminal = CTerminalWindow::Instance();
  const QString before = terminal->GetText();
  // The program exits, or returns from main when its file is declined.
  const auto ended = [&] {
    const QString text = terminal->GetText().mid(before.size());
    return text.contains("exited") || text.contains("reasons.");
  };
  Type("Debug.Continue");
  WaitUntil([&] { return CSemiHost::Instance()->IsInputInProgress() || ended(); });
  if (CSemiHost::Instance()->IsInputInProgress())
    CDevice::Instance()->SetSemihostingInputTextAsync("hello\n");
  WaitUntil(ended);
  EXPECT_EQ(terminal->GetText().mid(before.size()).toStdString(), c.terminal);
  QFile file(written);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll().toStdString(), c.file);
  Type("Project.SetSemihosting off");
}

INSTANTIATE_TEST_SUITE_P(
  Files, SettingsSemihost,
  testing::Values(SettingsSemihostCase{"BesideTheProgram", false,
                                       "Hello from semihosting\n7 squared is 49\nread: hello\nto standard error\n"
                                       "Target application exited normally.\n",
                                       "first line\nsecond line\n"},
                  SettingsSemihostCase{"DeclinedOutside", true,
                                       "Hello from semihosting\n7 squared is 49\n"
                                       "Command SYS_OPEN failed: file outside the semihosting directory. Declined "
                                       "for security reasons.\n",
                                       "keep"}),
  [](const testing::TestParamInfo<SettingsSemihostCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The device chosen in the probe settings dialog is set and its core
// plug-in announced; the next start connects to it, and the control panel,
// shown, names it.
TEST_F(SettingsSession, ChosenDeviceIsConnectedAndNamedByTheControlPanel)
{
  // Shown first: its first show starts a project of its own.
  ShowMainWindow();
  ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
  Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
  Type("Project.SetDevice LPC1768");
  Type("Project.SetTargetIF SWD");
  QStringList announced;
  for (auto signal : {&CMainWindow::PluginLoaded, &CMainWindow::PluginReconfigured}) {
    QObject::connect(CMainWindow::Instance(), signal, CMainWindow::Instance(),
                     [&announced](QString path, PLUGIN_TYPES type) {
                       if (type == PLUGIN_TYPE_CORE)
                         announced << path;
                     });
  }
  Mark();
  int selections = 0;
  ModalAnswer<CDeviceSelectionDialog> choose([&selections](CDeviceSelectionDialog* d) {
    ++selections;
    d->SelectDeviceByName("STM32F407VG");
    d->accept();
  });
  ModalAnswer<CKestrelSettingsDialog> open([](CKestrelSettingsDialog* d) {
    d->findChild<QToolButton*>("buttonSelectDevice")->click();
    d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
  });
  Type("Tools.KestrelSettings");
  EXPECT_EQ(open.Shown(), 1);
  EXPECT_EQ(selections, 1);
  EXPECT_TRUE(NewLines().contains("Project.SetDevice (\"STM32F407VG\");")) << NewLines().join('\n').toStdString();
  EXPECT_TRUE(IsCorePluginLoaded());
  EXPECT_FALSE(announced.isEmpty());
  EXPECT_EQ(announced.filter(GetCorePluginPath()).size(), announced.size()) << announced.join('\n').toStdString();
  // Without a program the start tells that it found no main: dismissed.
  ModalAnswer<CMessageBox> noMain([](CMessageBox* box) { box->accept(); });
  Type("Debug.Start");
  WaitUntil([&noMain] { return noMain.Shown() > 0 && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  ASSERT_TRUE(CDevice::Instance()->Connected) << NewLines().join('\n').toStdString();
  EXPECT_STREQ(CDevice::Instance()->GetConfig().DeviceName, "STM32F407VG");
  // The stand-in's record of the device, not the earlier one's.
  EXPECT_EQ(CDevice::Instance()->GetTargetDeviceInfo().RAMAddr, 0x20000000u);
  auto* panel = qobject_cast<CKestrelWebControlWindow*>(Dock("Kestrel Control Panel")->widget());
  ASSERT_NE(panel, nullptr);
  QSignalSpy loaded(panel, &CKestrelWebControlWindow::PageLoaded);
  ShowDock("Kestrel Control Panel");
  // A bound on liveness only: the page comes from the stand-in's local server.
  ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(60000));
  EXPECT_TRUE(loaded.first().first().toBool());
  EXPECT_FALSE(panel->IsEmpty());
  const QString text = panel->GetPageText();
  EXPECT_TRUE(text.contains("STM32F407VG")) << text.toStdString();
}

// While connected the device and host interface rows are locked: activating
// one shows the locked box, opens no editor and runs no command.
TEST_F(SettingsSession, LockedRowsShowTheLockedBoxAndRunNothing)
{
  PrepareDevice();
  {
    // Without a program the start tells that it found no main: dismissed.
    ModalAnswer<CMessageBox> noMain([](CMessageBox* box) { box->accept(); });
    Type("Debug.Start");
    WaitUntil([&noMain] { return noMain.Shown() > 0 && !CDevice::Instance()->IsJobScheduled(JT_ANY); });
  }
  ASSERT_TRUE(CDevice::Instance()->Connected) << NewLines().join('\n').toStdString();
  const QByteArray settings = CDevice::Instance()->GetSettingsText();
  const struct {
    const char* button;
    const char* caption;
  } rows[] = {{"buttonSelectDevice", "Target Device"}, {"buttonSelectHostIF", "Host Interface"}};
  for (const auto& row : rows) {
    QStringList boxes;
    ModalAnswer<CMessageBox> locked([&boxes](CMessageBox* box) {
      boxes << box->windowTitle().trimmed() + ": " + box->GetText();
      box->accept();
    });
    int editors = 0;
    ModalAnswer<CDeviceSelectionDialog> device([&editors](CDeviceSelectionDialog* d) {
      ++editors;
      d->reject();
    });
    ModalAnswer<CHostInterfaceDialog> host([&editors](CHostInterfaceDialog* d) {
      ++editors;
      d->reject();
    });
    ModalAnswer<CKestrelSettingsDialog> open([&row](CKestrelSettingsDialog* d) {
      d->findChild<QToolButton*>(row.button)->click();
      d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Close)->click();
    });
    TakeJobs();
    Mark();
    Type("Tools.KestrelSettings");
    EXPECT_EQ(open.Shown(), 1) << row.caption;
    EXPECT_EQ(boxes, QStringList{QString(row.caption) + ": This setting cannot be edited while debugging"});
    EXPECT_EQ(editors, 0) << row.caption;
    EXPECT_EQ(Count(TakeJobs(), JT_SET_CONFIG_PARAM), 0) << row.caption;
    const QStringList lines = NewLines();
    EXPECT_TRUE(lines.filter("Project.").isEmpty() && lines.filter("Target.").isEmpty())
      << row.caption << "\n" << lines.join('\n').toStdString();
    EXPECT_EQ(CDevice::Instance()->GetSettingsText(), settings) << row.caption;
  }
}

}  // namespace
