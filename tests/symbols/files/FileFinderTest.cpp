// The file finder over a temporary directory tree: macros, environment
// references, aliases, substitutes, root and search directories, the kinds
// of files and their places, and what it reports.
#include "core/AppInfo.h"
#include "core/PathUtils.h"
#include "symbols/files/FileFinder.h"
#include "symbols/files/StoreAccess.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtMessages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// At namespace scope so that the captureless lambdas in SetUp can read it. They return the value
// of the moment, so a test that changes the program file sees the new one at its next call.
QString g_projectDir;
QString g_programFile;

class FileFinderTest : public testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(tmp.isValid());
    root = tmp.path();
    finder->Clear();
    g_projectDir = root + "/proj";
    g_programFile.clear();
    SetProjectDirSource([] { return g_projectDir; });
    SetProjectDataFileSource([] { return g_programFile; });
    // The files are empty, only their places matter. src/main.c lies under the root, proj and
    // roots/r1, and board has two extensions, so that the path found tells which place or name
    // won.
    for (const char* f : {"proj/project.tdebug", "proj/prog.elf", "proj/src/main.c", "roots/r1/src/main.c",
                          "search/freertos.c", "search/board.svd", "search/board.xml", "search/core.so",
                          "build/app.elf", "src/main.c", "bin/app/out.hex"})
      Touch(f);
  }
  void TearDown() override
  {
    finder->Clear();
    // These settings lie outside the fixture and would outlast it.
    SetProjectDirSource(nullptr);
    SetProjectDataFileSource(nullptr);
  }

  void Touch(const QString& name)
  {
    const QString path = root + "/" + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed assertion leaves Touch only; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  }
  QString At(const QString& name) const { return root + "/" + name; }
  QStringList Lines(const QString& start) const
  {
    QStringList out;
    for (const QString& t : messages.Texts())
      if (t.contains(start))
        out.append(t);
    return out;
  }

  // Declared first and so destroyed last, after the finder and the captures.
  QTemporaryDir tmp;
  QString root;
  // A program without an engine makes its own finder: it is the one that
  // Instance() gives while it lives.
  CFileFinder own;
  CFileFinder* finder = &own;
  MessageCapture messages;
  QtMessages qtMessages;
};

TEST_F(FileFinderTest, MacrosAndEnvironmentReferences)
{
  EXPECT_EQ(finder->GetMacroDir("$(ProjectDir)"), At("proj"));
  EXPECT_EQ(finder->GetMacroDir("$(projectdir)"), "");  // the table is exact
  EXPECT_EQ(finder->GetMacroDir("$(InstallDir)"), GetInstallDir());
  EXPECT_EQ(finder->GetMacroDir("$(AppDir)"), "");
  g_programFile = At("bin/app/out.hex");
  EXPECT_EQ(finder->GetMacroDir("$(AppDir)"), At("bin/app"));

  // Macros are replaced whatever their case; an unknown reference stays.
  EXPECT_EQ(finder->Expand("$(projectdir)/src/main.c"), At("proj") + "/src/main.c");
  EXPECT_EQ(finder->Expand("$(NoSuchTarsusVariable)/x.c"), "$(NoSuchTarsusVariable)/x.c");
  setenv("TARSUS_FINDER_DIR", root.toUtf8().constData(), 1);
  EXPECT_EQ(finder->Expand("%TARSUS_FINDER_DIR%/src/main.c"), At("src/main.c"));
  EXPECT_EQ(finder->Expand("$(TARSUS_FINDER_DIR)/a/$(TARSUS_FINDER_DIR)"), root + "/a/" + root);
  unsetenv("TARSUS_FINDER_DIR");
  EXPECT_TRUE(qtMessages.Texts().contains("FileFinder: expanded $(projectdir)/src/main.c to " + At("proj") +
                                          "/src/main.c"));
  EXPECT_EQ(finder->Resolve("$(ProjectDir)/src/main.c"), At("proj/src/main.c"));
}

TEST_F(FileFinderTest, CollapseIsTheReverseOfExpand)
{
  const QString path = At("proj/src/main.c");
  EXPECT_EQ(finder->CollapsePath(path, "$(ProjectDir)"), "$(ProjectDir)/src/main.c");
  EXPECT_EQ(finder->Expand(finder->CollapsePath(path, "$(ProjectDir)")), path);
  // src/main.c lies beside proj and not in it, so the path comes back unchanged.
  EXPECT_EQ(finder->CollapsePath(At("src/main.c"), "$(ProjectDir)"), At("src/main.c"));
  // Without a program file there is no directory to collapse against.
  EXPECT_EQ(finder->CollapsePath("main.c", "$(AppDir)"), "main.c");
}

struct ResolveCase {
  const char* name;
  const char* path;      // "@" stands for the temporary root
  const char* expected;  // relative to the root; "" for none
};

class Resolutions : public FileFinderTest, public testing::WithParamInterface<ResolveCase> {};

TEST_P(Resolutions, FindTheFile)
{
  finder->AddRootPath(At("roots/r1"));
  finder->AddSearchPath(At("search"));
  finder->AddFileAlias("C:/Build/app.elf", At("build/app.elf"));
  finder->AddPathSubstitute("C:/Work", root);
  const ResolveCase& c = GetParam();
  const QString path = QString(c.path).replace("@", root);
  const QString expected = *c.expected ? At(c.expected) : QString();
  EXPECT_EQ(finder->Resolve(path), expected) << c.name;
}

// No directory lib exists, so lib/freertos.c can only be found by its file name in search.
// board.xml gives board.svd although search holds both. C:\Work\src\main.c becomes the root plus
// src/main.c, with the slashes turned. CORE.SO finds core.so because case is ignored for
// libraries, while lib/FreeRTOS.c finds nothing, which needs a file system that tells case apart.
INSTANTIATE_TEST_SUITE_P(
  Places, Resolutions,
  testing::Values(ResolveCase{"existing file", "@/src/main.c", "src/main.c"},
                  ResolveCase{"unclean path", "@/src/../src//main.c", "src/main.c"},
                  ResolveCase{"root directory before project directory", "src/main.c", "roots/r1/src/main.c"},
                  ResolveCase{"project directory", "prog.elf", "proj/prog.elf"},
                  ResolveCase{"file name in a search directory", "lib/freertos.c", "search/freertos.c"},
                  ResolveCase{"absolute path elsewhere, name searched", "/nowhere/freertos.c", "search/freertos.c"},
                  ResolveCase{"register file found as .svd", "board.xml", "search/board.svd"},
                  ResolveCase{"alias with other case and slashes", "c:\\build\\app.elf", "build/app.elf"},
                  ResolveCase{"substitute", "C:\\Work\\src\\main.c", "src/main.c"},
                  ResolveCase{"missing program file", "missing.elf", ""},
                  ResolveCase{"library name case ignored", "CORE.SO", "search/core.so"},
                  ResolveCase{"file names on disk keep their case", "lib/FreeRTOS.c", ""},
                  ResolveCase{"empty path", "", ""}));

TEST_F(FileFinderTest, SubstituteTestIgnoresCaseButNotTheReplacement)
{
  finder->AddPathSubstitute("C:/Build", At("src"));
  EXPECT_EQ(finder->Resolve("C:\\Build\\main.c"), At("src/main.c"));
  // Drops the messages of the first resolution, so that the line checked below comes from the
  // lower-case path: its prefix passes the test, but the text C:/Build does not occur in it and
  // nothing is replaced.
  qtMessages.Clear();
  EXPECT_EQ(finder->Resolve("c:/build/main.c"), "");
  EXPECT_TRUE(qtMessages.Texts().contains("Path substituted: C:/Build -> " + At("src")));
}

// The search directory holds only core.so, so core.dll is found by changing the suffix; other has
// no file under either.
TEST_F(FileFinderTest, PluginRetriedWithThePlatformSuffix)
{
  finder->AddSearchPath(At("search"));
  EXPECT_EQ(finder->ResolvePlugin("Plugins/core.dll"), At("search/core.so"));
  EXPECT_EQ(finder->ResolvePlugin("Plugins/other.dll"), "");
}

TEST_F(FileFinderTest, LibraryInThePluginDirectoryIgnoresCase)
{
  const QString dir = GetPluginsDir() + "Core";
  // This test writes to the real plugin directory, outside the temporary tree. Core is removed at
  // the end only if it was not there before.
  const bool made = !QDir(dir).exists();
  ASSERT_TRUE(QDir().mkpath(dir));
  {
    QFile f(dir + "/kernel.dll");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(finder->Resolve("kernel.DLL"), CleanPath(dir + "/kernel.dll"));
  QFile::remove(dir + "/kernel.dll");
  if (made)
    QDir().rmpath(dir);
}

TEST_F(FileFinderTest, SourceFileFromTheDebugInformation)
{
  // Static so that the lambda needs no capture. It is assigned apart from its declaration because
  // an initializer would run once per process, while the root changes with each run of the test.
  static QString s_stored;
  s_stored = At("src/main.c");
  SYMBOL_STORE_ACCESS access{};
  // No such file exists in the tree, so the answer has to pass through the store: the path gives
  // id 7, and id 7 gives src/main.c. 0xFFFFFFFF is the answer for an unknown path.
  access.GetSrcFileId = [](const QString& path) -> U32 { return path == "../firmware/main.c" ? 7u : 0xFFFFFFFFu; };
  access.GetSrcFilePath = [](U32 id) { return id == 7 ? s_stored : QString(); };
  SetSymbolStoreAccess(&access);
  EXPECT_EQ(finder->Resolve("../firmware/main.c"), At("src/main.c"));
  SetSymbolStoreAccess(nullptr);
}

TEST_F(FileFinderTest, ReportsOncePerProject)
{
  EXPECT_EQ(finder->Resolve("missing.elf"), "");
  EXPECT_EQ(finder->Resolve("missing.elf"), "");
  EXPECT_EQ(Lines("File not found: missing.elf").size(), 1);
  // Found beside the project file: no line; found elsewhere: one line.
  EXPECT_EQ(finder->Resolve("prog.elf"), At("proj/prog.elf"));
  EXPECT_TRUE(Lines("File path resolved").isEmpty());
  finder->AddSearchPath(At("build"));
  // There is no directory x, so app.elf is found by its name in build; the second call finds it
  // again without a second line.
  EXPECT_EQ(finder->Resolve("x/app.elf"), At("build/app.elf"));
  EXPECT_EQ(finder->Resolve("x/app.elf"), At("build/app.elf"));
  EXPECT_EQ(Lines(QString("File path resolved: \"x/app.elf\" was found at \"%1\"").arg(At("build/app.elf"))).size(),
            1);
  // Silent resolutions print nothing.
  finder->m_bReport = false;
  EXPECT_EQ(finder->Resolve("quiet.elf"), "");
  finder->m_bReport = true;
  EXPECT_TRUE(Lines("quiet.elf").isEmpty());
  // A new project reports again.
  finder->Clear();
  EXPECT_EQ(finder->Resolve("missing.elf"), "");
  // One line from before Clear and one after it, since the captured messages are kept.
  EXPECT_EQ(Lines("File not found: missing.elf").size(), 2);
}

TEST_F(FileFinderTest, SourceStatisticsFollowTheLastResolution)
{
  finder->AddSearchPath(At("search"));
  int changes = 0;
  QList<QPair<QString, QString>> located;
  // Declared after the counters that the lambdas write to, so its connections end before the
  // counters do.
  QObject receiver;
  QObject::connect(finder, &CFileFinder::SrcFileResStatsChanged, &receiver, [&] { ++changes; });
  QObject::connect(finder, &CFileFinder::SrcFilePathResolved, &receiver,
                   [&](const QString& a, const QString& b) { located.append({a, b}); });
  finder->Resolve("lib/freertos.c");
  finder->Resolve("lib/missing.c");
  EXPECT_EQ(finder->GetResolvedSrcFileCount(), 1);
  EXPECT_EQ(finder->GetUnresolvedSrcFileCount(), 1);
  ASSERT_EQ(located.size(), 1);
  EXPECT_EQ(located[0].second, At("search/freertos.c"));
  // One announcement after both.
  QElapsedTimer wait;
  // The delay timer fires from the event loop, which the test has to turn by hand. The limit of 10
  // seconds ends the wait if the signal does not come.
  wait.start();
  while (changes == 0 && wait.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  EXPECT_EQ(changes, 1);
  // Counts that did not change are not announced again.
  finder->Resolve("lib/freertos.c");
  // Calls the timer's slot directly instead of waiting. The same file again replaces its own
  // result, so the counts stay 1 and 1.
  finder->OnDelayTimerTimeout();
  EXPECT_EQ(changes, 1);
  // Changing a list clears the counts.
  finder->AddSearchPath(At("src"));
  EXPECT_EQ(finder->GetResolvedSrcFileCount(), 0);
  finder->OnDelayTimerTimeout();
  EXPECT_EQ(changes, 2);
}

TEST_F(FileFinderTest, ReverseAlias)
{
  finder->AddFileAlias("C:/Build/app.elf", At("build/app.elf"));
  // Case is ignored here, and a path without an alias comes back as given.
  EXPECT_EQ(finder->GetAliasOf(At("BUILD/app.elf")), "C:/Build/app.elf");
  EXPECT_EQ(finder->GetAliasOf("other.elf"), "other.elf");
}

TEST_F(FileFinderTest, RelativeSearchDirectories)
{
  // The current directory belongs to the whole process and has to be put back.
  const QString previous = QDir::currentPath();
  QDir::setCurrent(root);
  finder->AddSearchPath("search");  // found under the current directory
  EXPECT_EQ(finder->Resolve("lib/freertos.c"), At("search/freertos.c"));
  // A search directory that resolves nowhere is skipped, not taken for the
  // current directory or "/".
  Touch("lib.so");
  // Drops the entry for search, so that the dead entry added next is the only one. lib.so lies in
  // the current directory, so taking that entry as empty would find it.
  finder->Clear();
  finder->AddSearchPath("no/such/dir");
  EXPECT_EQ(finder->Resolve("x/lib.so"), "");
  QDir::setCurrent(previous);
}

}  // namespace
