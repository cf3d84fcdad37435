// Program files through the main window: the road of each kind of file name,
// the load-address question of a raw binary, a FIFO that is neither read
// nor waited for, the target's byte order, the window states kept per
// program, what opening a program does to a connected target, and the
// program's main shown in the source window before any halt.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/Project.h"
#include "core/StringHash.h"
#include "device/CoreImage.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/FunctionsDataModel.h"
#include "ui/data/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/data/GenericMemoryDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>

#include <sys/stat.h>
#include <utility>

namespace {

class ProgramFiles : public DriverSession {
protected:
  QString CopyOf(const std::string& from, const QString& name) const
  {
    QFile::remove(Path(name));
    EXPECT_TRUE(QFile::copy(QString::fromStdString(from), Path(name)));
    return Path(name);
  }
  static QString DataPath() { return CProject::Instance()->GetDataFilePath(); }
};

struct RouteCase {
  const char* name;
  FILE_ROUTES route;
};

TEST_F(ProgramFiles, TheFileNameChoosesTheRoad)
{
  const RouteCase cases[] = {
    {"main.C", FILE_ROUTE_SOURCE},     {"notes.txt", FILE_ROUTE_SOURCE},   {"start.s", FILE_ROUTE_SOURCE},
    {"image", FILE_ROUTE_PROGRAM},     {"firmware", FILE_ROUTE_PROGRAM},   {"app.BIN", FILE_ROUTE_PROGRAM},
    {"app.bin", FILE_ROUTE_PROGRAM},   {"a.hex", FILE_ROUTE_PROGRAM},      {"a.axf", FILE_ROUTE_PROGRAM},
    {"p.tdebug", FILE_ROUTE_PROJECT},  {"P.TDEBUG", FILE_ROUTE_PROJECT},
  };
  for (const RouteCase& c : cases)
    EXPECT_EQ(ClassifyFileForOpening(c.name), c.route) << c.name;
}

// Each file opened in turn: which program the project and the symbol store
// then have, and whether the load-address question came.
TEST_F(ProgramFiles, EachKindOfFileTakesItsRoad)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QString elfCopy = CopyOf(Firmware("demo_mps2_soft_O0_d5"), "firmware");
  const QString source = Write("main.C", "int main(void) { return 0; }\n");
  const QString notes = Write("notes.txt", "notes\n");
  const QString image = Write("image", QByteArray(64, '\x5A'));
  const QString upper = Write("app.BIN", QByteArray(32, '\x11'));
  int asked = 0;
  ModalAnswer<CGenericMemoryDialog> answer([&](CGenericMemoryDialog* dialog) {
    ++asked;
    dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel)->click();
  });
  int refused = 0;
  ModalAnswer<CMessageBox> refusal([&](CMessageBox* box) {
    ++refused;
    box->GetButtonBox()->buttons().first()->click();
  });
  struct Step {
    QString path;
    QString dataPath;   // the project's program afterwards
    QString elfPath;    // the symbol store's
    int asked;
    int refused;  // boxes so far refusing a file that is no program
  };
  const QString program = ElfApi::GetProgramPath();
  const QString data = DataPath();
  const Step steps[] = {
    {source, data, program, 0, 0},
    {notes, data, program, 0, 0},
    {image, data, program, 0, 1},  // no extension and no ELF: nothing to read
    {elfCopy, elfCopy, elfCopy, 0, 1},
    {upper, upper, QString(), 0, 1},  // not "bin" to the exact comparison: no question
  };
  for (const Step& s : steps) {
    m_window->OpenFile(s.path);
    EXPECT_EQ(DataPath(), s.dataPath) << s.path.toStdString();
    EXPECT_EQ(ElfApi::GetProgramPath(), s.elfPath) << s.path.toStdString();
    EXPECT_EQ(asked, s.asked) << s.path.toStdString();
    EXPECT_EQ(refused, s.refused) << s.path.toStdString();
    // Sources open as documents; another program closes them.
    if (s.path == notes) {
      EXPECT_TRUE(m_window->GetSourceWindow()->IsOpen(source));
      EXPECT_TRUE(m_window->GetSourceWindow()->IsOpen(notes));
    }
  }
  EXPECT_TRUE(m_window->GetSourceWindow()->IsEmpty());
}

// The counts of the program's source files found and not found follow its
// opening at once, not the finder's delay into whatever command comes next.
TEST_F(ProgramFiles, TheSourceFileCountsFollowTheOpening)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFileFinder* finder = CFileFinder::Instance();
  // The source files window looks for every source file of the program.
  Run({"Window.Show \"Source Files\""});
  // A new project's counts are told even where an earlier project's were the same.
  finder->Clear();
  const QStringList before = DrainedConsoleText().split('\n');
  CConsoleWindow::ExecuteCommand(QString("File.Open \"%1\"").arg(Elf()));
  EXPECT_FALSE(finder->IsAnnouncementPending());
  QStringList expected;
  if (finder->GetResolvedSrcFileCount() > 0)
    expected << QString("%1 source file paths resolved").arg(finder->GetResolvedSrcFileCount());
  if (finder->GetUnresolvedSrcFileCount() > 0)
    expected << QString("%1 source files not found").arg(finder->GetUnresolvedSrcFileCount());
  ASSERT_FALSE(expected.isEmpty()) << "the program's source files were looked for";
  const QStringList lines = DrainedConsoleText().split('\n').mid(before.size() - 1);
  const int opened = lines.indexOf(QRegExp("File\\.Open: completed in \\d+ ms"));
  ASSERT_GE(opened, 0) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(opened + 1, expected.size()).join('\n').toStdString(), expected.join('\n').toStdString());
}

TEST_F(ProgramFiles, ARawBinaryAsksWhereItGoesUntilAnAddressIsSet)
{
  const QString bin = Write("app.bin", QByteArray(48, '\x22'));
  QString answerAddress;
  int asked = 0;
  ModalAnswer<CGenericMemoryDialog> answer([&](CGenericMemoryDialog* dialog) {
    ++asked;
    EXPECT_EQ(dialog->GetMode(), CGenericMemoryDialog::MODE_LOAD);
    EXPECT_EQ(dialog->GetGenericValue(), bin);
    EXPECT_EQ(dialog->GetStartAddrBox()->text(), "0");
    EXPECT_EQ(dialog->GetNumBytesBox()->text(), "30");  // 48 bytes
    EXPECT_TRUE(dialog->GetOkButton()->isEnabled());
    const bool accept = !answerAddress.isEmpty();
    dialog->GetStartAddrBox()->setText(answerAddress);
    dialog->findChild<QDialogButtonBox*>("buttonBox")
      ->button(accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
      ->click();
  });
  m_window->OpenFile(bin);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(m_window->GetBinLoadAddress(), -1) << "a refused question leaves no address";
  EXPECT_NE(DataPath(), bin) << "and opens nothing";
  // An accepted address that is no number is not address 0: nothing is loaded.
  answerAddress = "main";
  {
    QtMessages messages;
    m_window->OpenFile(bin);
    EXPECT_TRUE(messages.Texts().contains("Load address is not a hexadecimal number: \"main\""))
      << messages.Texts().join('\n').toStdString();
  }
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(m_window->GetBinLoadAddress(), -1);
  EXPECT_NE(DataPath(), bin);
  answerAddress = "0x20001000";
  m_window->OpenFile(bin);
  EXPECT_EQ(asked, 3) << "asked again";
  EXPECT_EQ(DataPath(), bin);
  EXPECT_EQ(Core::GetImageBounds().lowestAddress, 0x20001000u);
  // An address set beforehand (as File.Load sets it) asks nothing.
  m_window->SetBinLoadAddress(0x08000000);
  m_window->OpenFile(bin);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(Core::GetImageBounds().lowestAddress, 0x08000000u);
}

TEST_F(ProgramFiles, AFifoIsNeitherReadNorWaitedFor)
{
  const QString fifo = Path("pipe");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString before = DataPath();
  m_window->OpenFile(fifo);
  m_window->OpenDataFile(fifo);
  EXPECT_EQ(DataPath(), before);
  EXPECT_TRUE(DrainedConsoleText().contains("not a regular file")) << DrainedConsoleText().toStdString();
}

struct ByteOrderCase {
  const char* file;
  const char* ext;
  U32 configured;      // the device's byte order before
  int setEndianess;    // the argument Target.SetEndianess receives; -1 when not called
};

TEST_F(ProgramFiles, TheProgramsByteOrderConfiguresTheTargetOnlyWhenItIsKnown)
{
  TARSUS_REQUIRE_FIRMWARE();
  QStringList calls;
  QAction* action = GetCommandAction(kTargetSetEndianess);
  ASSERT_NE(action, nullptr);
  // Before the handler: the console's echo clears the arguments after it.
  QObject scope;  // ends the connection before the locals it captures
  QObject::connect(m_window, &CWindow::ActionTriggered, &scope, [&](QAction* a) {
    if (a == action)
      calls << GetCommandArgs(kTargetSetEndianess).join(',');
  });
  const ByteOrderCase cases[] = {
    {"demo_be_O0_d4", "elf", 0, 1},         {"demo_mps2_soft_O0_d5", "elf", 1, 0},
    {"demo_mps2_soft_O0_d5", "elf", 0, -1}, {"demo_mps2_soft_O0_d5", "hex", 1, -1},
    {"demo_mps2_soft_O0_d5", "bin", 1, -1}, {"demo_mps2_soft_O0_d5", "srec", 1, -1},
  };
  for (const ByteOrderCase& c : cases) {
    CDevice::Instance()->SetConfigParamAsync(DEV_CONFIG_ENDIAN, static_cast<int>(c.configured));
    Run({});
    ASSERT_EQ(CDevice::Instance()->GetConfigParam(DEV_CONFIG_ENDIAN), c.configured);
    calls.clear();
    const int shown = DrainedConsoleText().size();
    m_window->SetBinLoadAddress(0x08000000);
    m_window->OpenFile(QString::fromStdString(Firmware(c.file, c.ext)));
    const QString said = DrainedConsoleText().mid(shown);
    const bool told = said.contains("auto-configuring the hardware for the byte order of the program file",
                                    Qt::CaseInsensitive);
    // The message table holds back a repeat within seconds: only the first is certain.
    if (c.setEndianess < 0 || &c == &cases[0]) {
      EXPECT_EQ(told, c.setEndianess >= 0) << c.file << "." << c.ext << ": " << said.toStdString();
    }
    EXPECT_EQ(calls, c.setEndianess >= 0 ? QStringList{QString::number(c.setEndianess)} : QStringList())
      << c.file << "." << c.ext;
  }
}

// A window in a dock of its own that records the state calls the main window
// makes, in place of the main window's own window of that name.
class RecordingWindow : public CWindow {
public:
  RecordingWindow(CMainWindow* mainWindow, const QString& name) : CWindow(new QDockWidget(mainWindow))
  {
    for (CWindow* window : mainWindow->GetWindows()) {
      if (window->GetName() == name)
        window->SetName(name + " (replaced)");
    }
    SetName(name);
    mainWindow->AddWindow(this);
  }
  void BackupState(int id) override { calls << QStringLiteral("backup %1").arg(U32(id)); }
  void RestoreState(int id, U32) override { calls << QStringLiteral("restore %1").arg(U32(id)); }
  void Clear() override { calls << "clear"; }
  QStringList calls;
};

TEST_F(ProgramFiles, WindowStatesAreKeptUnderTheLowerCasePathOfTheProgram)
{
  TARSUS_REQUIRE_FIRMWARE();
  auto* watch = new RecordingWindow(m_window, "Watched Data");
  auto* functions = new RecordingWindow(m_window, "Functions");
  auto* graph = new RecordingWindow(m_window, "Data Graph");
  auto* trace = new RecordingWindow(m_window, "Instruction Trace");
  const QString a = CopyOf(Firmware("demo_mps2_soft_O0_d5"), "A.elf");
  const QString b = CopyOf(Firmware("demo_mps2_soft_O2_d5"), "b.elf");
  const QString keyA = QString::number(StringHash(a.toLower()));
  const QString keyB = QString::number(StringHash(b.toLower()));
  const QString none = QString::number(StringHash(QString()));
  for (const QString& path : {a, b, a})
    m_window->OpenFile(path);
  EXPECT_EQ(watch->calls, QStringList({"backup " + none, "clear", "restore " + keyA, "backup " + keyA, "clear",
                                       "restore " + keyB, "backup " + keyB, "clear", "restore " + keyA}));
  EXPECT_EQ(functions->calls, watch->calls);
  // The data graph keeps one list for every program.
  EXPECT_EQ(graph->calls.filter("restore"), QStringList({"restore 0", "restore 0", "restore 0"}));
  EXPECT_EQ(trace->calls, QStringList({"clear", "clear", "clear"}));
}

// Connected and halted: what opening a program sends to the target.
struct ReopenCase {
  const char* what;
  std::string file;
  U32 flags;
  const char* answer;  // the question's answer; null when none may come
  bool downloads;
};

TEST_F(ProgramFiles, OpeningAProgramWhileConnectedDownloadsOrAsks)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  Run({"Debug.Start"});
  ASSERT_TRUE(CDevice::Instance()->Halted.load());
  const ReopenCase cases[] = {
    {"the same ELF changed on disk", Elf().toStdString(), PROGRAM_OPEN_CHANGED_ON_DISK, nullptr, true},
    {"another ELF, answered No", Firmware("demo_mps2_soft_O1_d5"), PROGRAM_OPEN_BY_USER, "No", false},
    {"another ELF, answered Yes", Elf().toStdString(), PROGRAM_OPEN_BY_USER, "Yes", true},
    {"a HEX file", Firmware("demo_mps2_soft_O0_d5", "hex"), PROGRAM_OPEN_BY_USER, nullptr, true},
    {"an ELF opened by a script", Firmware("demo_mps2_soft_O1_d5"), 0, nullptr, false},
  };
  for (const ReopenCase& c : cases) {
    TakeJobs();
    QStringList boxes;
    QString answerWith = c.answer ? c.answer : "";
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      boxes << box->GetText();
      for (QAbstractButton* button : box->GetButtonBox()->buttons()) {
        if (button->text().remove('&') == answerWith)
          button->click();
      }
    });
    m_window->SetProgramOpenFlags(c.flags);
    m_window->OpenFile(QString::fromStdString(c.file));
    Run({});
    const auto jobs = TakeJobs();
    EXPECT_EQ(boxes, c.answer ? QStringList{"Program file opened. Download to target?"} : QStringList()) << c.what;
    const auto resets = JobsOf(jobs, JT_RESET);
    EXPECT_EQ(!resets.empty() && resets.front().a == 3, c.downloads) << c.what;
    EXPECT_EQ(JobsOf(jobs, JT_END_DOWNLOAD).size(), c.downloads ? 1u : 0u) << c.what;
  }
}

// Before any halt the source window shows where the program starts: its main,
// at the line that declares it.
TEST_F(ProgramFiles, OpeningAProgramShowsItsMainInTheSourceWindow)
{
  TARSUS_REQUIRE_FIRMWARE();
  CSourceWindow* source = m_window->GetSourceWindow();
  ASSERT_NE(source, nullptr);
  ASSERT_TRUE(source->GetActiveFile().path.isEmpty());
  m_window->OpenFile(Elf());
  Run({});
  const ELF_SYM_HANDLE main = ElfApi::GetMainFunc();
  ASSERT_NE(main, ELF_SYM_HANDLE(0));
  const CSrcLoc decl = ElfApi::GetDeclSrcLoc(main);
  ASSERT_GT(decl.line, 0u);
  EXPECT_EQ(QFileInfo(source->GetActiveFile().path).fileName(), "main.c");
  const CSourceEditor* editor = source->GetTextEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetLine(editor->GetCursorTextPos().y()).lineNumber, int(decl.line));
}

// The functions window's rows as text: name, start, size and instances.
QStringList FunctionRows(CFunctionsWindow* functions)
{
  QStringList rows;
  for (const FUNC_ITEM& item : functions->GetFunctionsModel()->GetItems())
    rows << QStringLiteral("%1 %2 %3 %4").arg(item.name).arg(item.start, 0, 16).arg(item.size).arg(item.instances.size());
  return rows;
}

// On the shown main window, the functions window behind another dock's tab
// reads nothing of a program opened meanwhile; brought to the front it fills
// with the rows it has when the program opens in front of the user, and the
// program opened before it is not left in it.
TEST_F(ProgramFiles, AWindowBehindATabFillsWhenItComesToTheFront)
{
  TARSUS_REQUIRE_FIRMWARE();
  auto* functions = qobject_cast<CFunctionsWindow*>(m_window->FindWindow("Functions"));
  ASSERT_NE(functions, nullptr);
  CDockWindow* dock = functions->GetDock();
  ASSERT_NE(dock, nullptr);
  auto* front = new CDockWindow(m_window);
  front->setObjectName("Front Of Functions");
  front->setWidget(new QWidget(front));
  m_window->addDockWidget(Qt::LeftDockWidgetArea, front);
  m_window->resize(1000, 700);
  m_window->show();
  dock->show();
  Run({});
  const QString first = QString::fromStdString(Firmware("demo_O2_d4"));
  const QString second = Elf();

  m_window->OpenFile(second);
  Run({});
  ASSERT_TRUE(functions->IsVisible());
  const QStringList expected = FunctionRows(functions);
  ASSERT_GT(expected.size(), 5);
  m_window->OpenFile(first);
  Run({});
  const QStringList before = FunctionRows(functions);
  ASSERT_GT(before.size(), 5);
  ASSERT_NE(before, expected);

  m_window->tabifyDockWidget(dock, front);
  front->raise();
  Run({});
  ASSERT_TRUE(functions->IsBehindATab());
  m_window->OpenFile(second);
  Run({});
  EXPECT_TRUE(functions->GetFunctionsModel()->GetItems().empty()) << "filled behind the tab";
  dock->raise();
  Run({});
  EXPECT_TRUE(functions->IsVisible());
  EXPECT_EQ(FunctionRows(functions), expected);
}

// A file that is no program, or a broken one, is refused with its reason
// in a box before anything of the open program is closed: the program, its
// breakpoint, the halted target and the recent programs stay as they were,
// and no download is asked for.
TEST_F(ProgramFiles, AFileThatIsNoProgramIsRefusedWithItsReason)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  Run({"Debug.Start", "Break.Set ct_c"});
  CDevice* device = CDevice::Instance();
  ASSERT_TRUE(device->Halted.load());
  ASSERT_EQ(device->GetBreakpointCount(), 1u);
  QFile elf(Elf());
  ASSERT_TRUE(elf.open(QIODevice::ReadOnly));
  struct Refused {
    QString path;
    const char* reason;
  };
  const Refused files[] = {
    {Write("passwd", "root:x:0:0:root:/root:/bin/sh\n"), "ELF error (1023): file not tagged with ELF magic number."},
    {Write("cut.elf", elf.read(5000)), "ELF error (1031): unexpected file size."},
  };
  const QString program = ElfApi::GetProgramPath();
  const QString data = DataPath();
  const QStringList recent = m_window->GetRecentPrograms();
  const QString title = m_window->windowTitle();
  for (const Refused& f : files) {
    TakeJobs();
    QStringList boxes;
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      boxes << box->GetText();
      box->GetButtonBox()->buttons().first()->click();
    });
    m_window->SetProgramOpenFlags(PROGRAM_OPEN_BY_USER);
    CConsoleWindow::ExecuteCommand(QString("File.Open \"%1\"").arg(f.path));
    Run({});
    const QString what = f.path;
    EXPECT_EQ(boxes, QStringList{QString("Cannot open \"%1\" as the program:\n%2").arg(f.path, f.reason)})
      << what.toStdString();
    EXPECT_EQ(ElfApi::GetProgramPath(), program) << what.toStdString();
    EXPECT_EQ(DataPath(), data) << what.toStdString();
    EXPECT_EQ(m_window->GetRecentPrograms(), recent) << what.toStdString();
    EXPECT_EQ(m_window->windowTitle(), title) << what.toStdString();
    EXPECT_EQ(device->GetBreakpointCount(), 1u) << what.toStdString();
    EXPECT_TRUE(device->Halted.load()) << what.toStdString();
    const auto jobs = TakeJobs();
    EXPECT_TRUE(JobsOf(jobs, JT_RESET).empty()) << what.toStdString();
    EXPECT_TRUE(JobsOf(jobs, JT_CONTINUE).empty()) << what.toStdString();
    EXPECT_TRUE(JobsOf(jobs, JT_RESET_TARGET_EXEC_STATE).empty()) << what.toStdString();
  }
}

}  // namespace
