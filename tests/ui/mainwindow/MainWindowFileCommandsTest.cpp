// The File, Exec and Help commands typed into the console of the main window
// on the simulated target: what each echoes or reports, what it opens,
// loads, saves or downloads, what reaches the probe, and the question about
// a program file changed on disk.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ActionLinking.h"
#include "commands/KapiTargetAccess.h"
#include "core/AppInfo.h"
#include "symbols/files/FileFinder.h"
#include "tests/device/CallLog.h"
#include "tests/support/ModalAnswer.h"
#include "ui/framework/MessageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QDialogButtonBox>

namespace {

// Cases type real paths into the console, so the helpers put each file under the fixture's m_dir
// and hand back its full path, ready to be quoted in a command or compared with what the project
// reports.
class FileCommands : public DriverSession {
protected:
  // A project made in memory stays modified: later cases would be asked to save it.
  void TearDown() override
  {
    CProject::Instance()->SetModified(false);
    DriverSession::TearDown();
  }
  QString PathIn(const QString& name) const { return QDir(m_dir.path()).filePath(name); }
  QString WriteBytes(const QString& name, const QByteArray& bytes) const
  {
    // The helper returns a value, so a failed open can only be an EXPECT: gtest's ASSERT needs a
    // void function. The local QFile closes on return, so the caller finds the bytes on disk.
    QFile file(PathIn(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return PathIn(name);
  }
  QString CopyElf(const QString& name) const
  {
    // A name may carry a subdirectory, as "search/found.elf" does, and QFile::copy does not create
    // it.
    QDir().mkpath(QFileInfo(PathIn(name)).absolutePath());
    // QFile::copy refuses to overwrite, so an earlier copy has to go first.
    QFile::remove(PathIn(name));
    EXPECT_TRUE(QFile::copy(Elf(), PathIn(name)));
    return PathIn(name);
  }
  static QString Joined(const QStringList& out) { return out.join('\n'); }
};

TEST_F(FileCommands, ANameFoundOnlyInASearchDirectoryIsEchoedResolved)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QString program = CopyElf("search/found.elf");
  const QString dir = QFileInfo(program).absolutePath();
  // The handler's argument list after the run, before the console clears it.
  QStringList written;
  // With the console's listener off, the arguments last until the lambda has copied them. It is
  // put back before the second half, which reads the console's text.
  CConsoleWindow::RemoveCommandListener(m_window);
  const QMetaObject::Connection reading = QObject::connect(m_window, &CWindow::ActionPerformed, [&written](QAction* action) {
    if (GetCommandIndex(action) == kFileOpen)
      written = GetCommandArgs(kFileOpen);
  });
  Run({"Project.AddSearchPath \"" + dir + "\""});
  PerformCommand(kFileOpen, QStringLiteral("found.elf"));
  // The lambda holds a reference to a local, and the window outlives this case. Disconnecting also
  // keeps the later File.Open from changing the list.
  QObject::disconnect(reading);
  CConsoleWindow::AddCommandListener(m_window);
  EXPECT_EQ(written, QStringList{program});
  EXPECT_EQ(CProject::Instance()->GetDataFilePath(), program);
  // The console shows the typed name and where it was found.
  const QString out = Joined(Run({"File.Open found.elf"}));
  // Either form passes: the message that names the place found, or the plain echo of the name as
  // typed.
  EXPECT_TRUE(out.contains("File path resolved: \"found.elf\" was found at \"" + program + "\"") ||
              out.contains("File.Open (\"found.elf\");"))
    << out.toStdString();
}

TEST_F(FileCommands, AMissingProgramInsideOnProjectLoadIsAProjectWarningWithoutStatus)
{
  LoadProject("/no/such/dir/app.elf");
  const QStringList warnings = CProject::Instance()->GetWarnings();
  // An ASSERT, because the next line indexes the first warning and an empty list has none.
  ASSERT_EQ(warnings.size(), 1) << warnings.join('|').toStdString();
  EXPECT_TRUE(warnings[0].contains("file not found: /no/such/dir/app.elf")) << warnings[0].toStdString();
  EXPECT_FALSE(DrainedConsoleText().contains("File.Open (\"/no/such/dir/app.elf\"): file not found"));
}

TEST_F(FileCommands, LoadingARawBinaryNeedsItsAddressAndWritesItWhenConnected)
{
  TARSUS_REQUIRE_FIRMWARE();
  QByteArray bytes;
  // The values run 3, 10, 17 and so on up to 444, which the cast cuts to 0xBC. As 7 is odd, the 64
  // bytes all differ, so a shifted or swapped read shows up.
  for (int i = 0; i < 64; ++i)
    bytes.append(static_cast<char>(i * 7 + 3));
  const QString bin = WriteBytes("app.bin", bytes);
  // A raw binary carries no address of its own, so the command without one must be refused, even
  // before any connection.
  const QString refused = Joined(Run({"File.Load \"" + bin + "\""}));
  EXPECT_TRUE(refused.contains("Invalid Address Parameter")) << refused.toStdString();

  LoadProject(Elf());
  Run({"Debug.Start"});
  ASSERT_TRUE(CDevice::Instance()->Halted.load());
  const QString loaded = Joined(Run({"File.Load (\"" + bin + "\", 0x20000000)"}));
  EXPECT_FALSE(loaded.contains("ERROR")) << loaded.toStdString();
  EXPECT_EQ(CProject::Instance()->GetDataFilePath(), bin);
  // None of the 64 pattern bytes is zero, so a byte the read leaves untouched cannot pass for a
  // match.
  QByteArray readBack(bytes.size(), '\0');
  ASSERT_EQ(KAPI::ReadTargetMem(0x20000000, static_cast<U32>(bytes.size()), reinterpret_cast<U8*>(readBack.data())),
            bytes.size());
  EXPECT_EQ(readBack.toHex().toStdString(), bytes.toHex().toStdString());
}

// One name to save under, relative to m_dir. The %1 in the expected text is replaced by that
// directory's path.
struct SaveAsCase {
  const char* name;
  const char* written;  // the file that exists afterwards; null: none
  const char* shown;
};

TEST_F(FileCommands, SaveProjectAsAddsTheExtensionAndRefusesOthers)
{
  m_window->CreateProject(QString(), {"Util.Log (\"new\");"}, false);
  const SaveAsCase cases[] = {
    {"demo", "demo.tdebug", "File.SaveProjectAs (\"%1/demo\");"},
    {"demo.txt", nullptr, "File.SaveProjectAs (\"%1/demo.txt\"): invalid project filename"},
    {"no/such/dir/other", nullptr, "File.SaveProjectAs (\"%1/no/such/dir/other\"): invalid project filename"},
  };
  for (const SaveAsCase& c : cases) {
    const QString out = Joined(Run({"File.SaveProjectAs \"" + PathIn(c.name) + "\""}));
    EXPECT_TRUE(out.contains(QString::fromLatin1(c.shown).arg(m_dir.path()))) << out.toStdString();
    // Checks both directions at once: the refusal must appear where no file is expected and must
    // be absent where one is.
    EXPECT_EQ(out.contains("invalid project filename"), c.written == nullptr) << out.toStdString();
    if (c.written) {
      EXPECT_TRUE(QFileInfo(PathIn(c.written)).isFile()) << c.name;
      EXPECT_EQ(KScript::GetFilePath(), PathIn(c.written));
      EXPECT_EQ(GetCommandResult(kFileSaveProjAs), 1);
    } else {
      EXPECT_FALSE(QFileInfo::exists(PathIn(c.name))) << c.name;
      EXPECT_EQ(GetCommandResult(kFileSaveProjAs), 2);
    }
  }
  // The refused names were tried after the good one, so finding demo.tdebug at the head also shows
  // that neither refusal was put in front of it.
  EXPECT_EQ(m_window->GetRecentProjects().value(0), PathIn("demo.tdebug"));
}

TEST_F(FileCommands, OpenRecentOpensAnEntryByIndexAndNothingBeyondTheEnd)
{
  // Each holds a record of data: a file of none is no program.
  const QByteArray program = ":040000001122334452\n:00000001FF\n";
  // In the data record, 04+11+22+33+44 is AE in hex, and the closing 52 brings the sum to 100.
  // Changing a data byte means changing that checksum too.
  const QString a = WriteBytes("a.hex", program);
  const QString b = WriteBytes("b.hex", program);
  const QString c = WriteBytes("c.hex", program);
  for (const QString& path : {a, b, c})
    m_window->OpenFile(path);
  // The newest comes first and indexes start at 0: after a, b, c the list begins c, b, a, so index
  // 2 below means a. Index 10 has to lie past the end.
  ASSERT_EQ(m_window->GetRecentPrograms().mid(0, 3), QStringList({c, b, a}));
  const QString beyond = Joined(Run({"File.OpenRecent 10"}));
  EXPECT_EQ(CProject::Instance()->GetDataFilePath(), c);
  EXPECT_FALSE(beyond.contains("File.Open (")) << beyond.toStdString();
  const QString second = Joined(Run({"File.OpenRecent 2"}));
  EXPECT_EQ(CProject::Instance()->GetDataFilePath(), a) << second.toStdString();
}

TEST_F(FileCommands, DownloadIsRefusedWhileTheProgramRuns)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QString disconnected = Joined(Run({"Exec.Download \"" + Elf() + "\""}));
  EXPECT_TRUE(disconnected.contains("not connected")) << disconnected.toStdString();
  LoadProject(Elf());
  // Waiting for the running state matters: a download typed while the target was still halted
  // would be accepted.
  Run({"Debug.Start", "Debug.Continue", "#wait running"});
  const QString running = Joined(Run({"Exec.Download \"" + Elf() + "\""}));
  EXPECT_TRUE(running.contains("Exec.Download (\"" + Elf() + "\"): program is running")) << running.toStdString();
  Run({"Debug.Halt", "#wait halted"});
  // Empties the job record, so the count below belongs to this download and not to the session's
  // start.
  TakeJobs();
  const QString halted = Joined(Run({"Exec.Download \"" + Elf() + "\""}));
  EXPECT_EQ(JobsOf(TakeJobs(), JT_END_DOWNLOAD).size(), 1u) << halted.toStdString();
}

TEST_F(FileCommands, ExecCommandReachesTheProbeWithItsPathMacrosExpanded)
{
  TARSUS_REQUIRE_FIRMWARE();
  device_test::ProbeCallLog log;
  LoadProject(Elf());
  Run({"Debug.Start"});
  // Drops the calls made by starting the session; the single call expected below is then this
  // command's.
  device_test::TakeCalls();
  const QString out = Joined(Run({"Exec.Command (\"SetLogFile $(ProjectDir)/probe.log\")"}));
  const QStringList calls = device_test::CallsOf(device_test::TakeCalls(), "ExecCommand(");
  ASSERT_EQ(calls.size(), 1) << calls.join('|').toStdString() << out.toStdString();
  EXPECT_TRUE(calls[0].startsWith("ExecCommand(\"SetLogFile " + KScript::GetDirectory() + "/probe.log\""))
    << calls[0].toStdString();
}

// One question per change on disk, also when the file changes again while
// the question is open; Yes opens it again and downloads it to the target.
TEST_F(FileCommands, AProgramChangedOnDiskIsOfferedForReloadOnce)
{
  TARSUS_REQUIRE_FIRMWARE();
  // A copy of its own, because the case rewrites the file's modification time.
  const QString program = CopyElf("changing.elf");
  LoadProject(program);
  Run({"Debug.Start"});
  ASSERT_TRUE(CDevice::Instance()->Halted.load());
  EXPECT_EQ(m_window->CheckProgramFileChanged(), -1) << "unchanged";
  // Only the time changes, not the contents. Offsets of 10 and 20 seconds from now keep the two
  // changes apart however fast the case runs.
  auto touch = [&program](int seconds) {
    QFile file(program);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
  };
  touch(10);
  int asked = 0;
  int nested = 0;
  // Runs while the question is open. The second change and the nested check must come before Yes
  // is clicked, since the click ends the question.
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
    ++asked;
    EXPECT_EQ(box->windowTitle().trimmed().toStdString(), "Reload Program File");
    touch(20);
    nested = m_window->CheckProgramFileChanged();
    for (QAbstractButton* button : box->GetButtonBox()->buttons()) {
      // Button texts may hold a mnemonic mark, so "&Yes" is compared as "Yes".
      if (button->text().remove('&') == "Yes")
        button->click();
    }
  });
  TakeJobs();
  // 1 is the result after Yes; -1, as above, means nothing was asked.
  EXPECT_EQ(m_window->CheckProgramFileChanged(), 1);
  Run({});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(nested, -1) << "no second question while one is open";
  EXPECT_EQ(m_window->CheckProgramFileChanged(), -1) << "the change while it was open is answered";
  EXPECT_EQ(asked, 1);
  // Two changes of the file time, one answered question, one download.
  EXPECT_EQ(JobsOf(TakeJobs(), JT_END_DOWNLOAD).size(), 1u);
}

TEST_F(FileCommands, TheUserGuideIsLookedUpOnlyInTheDocumentationDirectory)
{
  // A project alias for the guide's name must not lead anywhere else.
  const QString decoy = WriteBytes("TarsusUserGuide.pdf", "%PDF-1.4\n");
  // Puts the decoy within the finder's reach, so a lookup that went through the search directories
  // would come upon it.
  CFileFinder::Instance()->AddSearchPath(m_dir.path());
  const QString expected = QDir::cleanPath(GetDocDir() + "TarsusUserGuide.pdf");
  // The case rests on the guide being absent there; otherwise no "file not found" would be
  // reported.
  ASSERT_FALSE(QFileInfo::exists(expected));
  const QString out = Joined(Run({"Help.UserGuide"}));
  EXPECT_TRUE(out.contains("file not found: " + expected)) << out.toStdString();
  EXPECT_FALSE(out.contains(decoy)) << out.toStdString();
  // The finder is a single shared instance, so the added directory would otherwise stay in its
  // search list.
  CFileFinder::Instance()->Clear();
}

}  // namespace
