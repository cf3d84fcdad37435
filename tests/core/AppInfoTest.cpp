/*
 * Checks the application's names, version texts, directories and command line texts, and how
 * environment references in a text are found and resolved. Many expectations are computed from Qt
 * or from a sibling function, so they hold wherever the executable lies and whatever version is
 * built. The project directory source and the environment variables are process-wide state, which
 * the tests using them set themselves.
 */
#include "core/AppInfo.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

TEST(AppInfo, NamesAndTitles)
{
  EXPECT_EQ(GetMakerName(), "Varnell");
  EXPECT_EQ(GetAppTitle(false, false), "Tarsus");
  EXPECT_EQ(GetAppTitle(false, true), "Tarsus - The Kestrel Debugger");
  EXPECT_EQ(GetAppTitle(true, true), "Tarsus - The Kestrel Debugger " + GetVersionText());
  EXPECT_EQ(GetAppTitle(true, false), "Tarsus " + GetVersionText());
  // At most one letter may follow the two digits, so a version whose letter text is "z01" would
  // not match.
  EXPECT_TRUE(QRegularExpression("^V\\d+\\.\\d\\d[a-z]?$").match(GetVersionText()).hasMatch())
    << GetVersionText().toStdString();
  EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d$").match(GetBuildDate()).hasMatch())
    << GetBuildDate().toStdString();
}

TEST(AppInfo, VersionNumberMatchesTheVersionText)
{
  const unsigned n = GetVersionNumber();
  // The number packs three parts: 10203 gives 1, then 203 / 100 = 2 padded to "02", then 3 for the
  // letter "c", together "V1.02c".
  const QString expected = QString("V%1.%2").arg(n / 10000).arg(n % 10000 / 100, 2, 10, QChar('0')) +
                           GetVersionLetter(static_cast<int>(n % 100));
  EXPECT_EQ(GetVersionText(), expected);
}

TEST(AppInfo, VersionLetters)
{
  const struct {
    int n;
    // Past 26 the text is "z" and the excess in two digits: 36 - 26 = 10 gives "z10".
    const char* text;
  } cases[] = {{-1, ""}, {0, ""}, {1, "a"}, {3, "c"}, {26, "z"}, {27, "z01"}, {36, "z10"}, {125, "z99"}};
  for (const auto& c : cases)
    EXPECT_EQ(GetVersionLetter(c.n), c.text) << c.n;
}

TEST(AppInfo, Directories)
{
  const QString install = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
  EXPECT_EQ(GetInstallDir(), install);
  EXPECT_FALSE(install.endsWith('/'));
  EXPECT_EQ(GetExecutableDir(), install);
  EXPECT_EQ(GetConfigDir(), install + "/Config/");
  EXPECT_EQ(GetLibraryDir(), install + "/Lib/");
  EXPECT_EQ(GetPeripheralsDir(), install + "/Config/Peripherals/");
  EXPECT_EQ(GetDocDir(), install + "/Doc/");
  EXPECT_EQ(GetPluginsDir(), install + "/Plugins/");
  EXPECT_EQ(GetCurrentDir(), QDir::currentPath());
}

TEST(AppInfo, ProjectDirComesFromTheProject)
{
  EXPECT_EQ(GetProjectDir(), "");
  SetProjectDirSource([] { return QString("/work/prj"); });
  EXPECT_EQ(GetProjectDir(), "/work/prj");
  // Removing the source also keeps "/work/prj" from reaching later tests in the same process.
  SetProjectDirSource(nullptr);
  EXPECT_EQ(GetProjectDir(), "");
}

TEST(AppInfo, DefaultDirectoryOfAFileDialog)
{
  QTemporaryDir dir;
  const QString svd = dir.filePath("chip.svd");
  QFile f(svd);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // An existing file gives its own directory, in canonical form because the temporary directory
  // may be reached through a symbolic link. A file that doesn't exist is judged by its extension
  // instead.
  EXPECT_EQ(GetDefaultDir(svd), QFileInfo(dir.path()).canonicalFilePath());
  EXPECT_EQ(GetDefaultDir(dir.filePath("missing.svd")), GetPeripheralsDir());
  EXPECT_EQ(GetDefaultDir("manual.pdf"), GetDocDir());
  EXPECT_EQ(GetDefaultDir("core.so"), GetPluginsDir());
  EXPECT_EQ(GetDefaultDir("a.elf"), GetInstallDir());
  EXPECT_EQ(GetDefaultDir(dir.path()), GetInstallDir()) << "a directory is no file";
}

TEST(AppInfo, CommandLineTexts)
{
  const QStringList args = QCoreApplication::arguments();
  EXPECT_EQ(GetCommandLineArgs(), args.mid(1));
  QStringList expected = args;
  expected[0] = QFileInfo(args[0]).canonicalFilePath();
  EXPECT_EQ(GetCommandLineText(), expected.join(' '));
}

TEST(EnvironmentReferences, FoundInOrder)
{
  const QString text = "$(ROOT)/x/%SUB%/y";
  int pos = 0;
  EXPECT_EQ(FindEnvVarRef(text, pos), "$(ROOT)");
  // The position moves just past the reference found: "$(ROOT)" ends at 7, and "%SUB%" starts at
  // 10 and ends at 15. A failed search leaves it alone.
  EXPECT_EQ(pos, 7);
  EXPECT_EQ(FindEnvVarRef(text, pos), "%SUB%");
  EXPECT_EQ(pos, 15);
  EXPECT_EQ(FindEnvVarRef(text, pos), "");
  EXPECT_EQ(pos, 15);
}

TEST(EnvironmentReferences, Shapes)
{
  // Opening and closing marks may be mixed, and an unterminated reference runs to the end of the
  // text. In the fourth row "$(B)" is found although "%A%" stands before it.
  const struct {
    const char* text;
    int from;
    const char* ref;
    int pos;
  } cases[] = {
    {"%A)rest", 0, "%A)", 3},          {"$(A%rest", 0, "$(A%", 4},
    {"x/$(UNTERMINATED", 0, "$(UNTERMINATED", 16}, {"%A% and $(B)", 0, "$(B)", 12},
    {"plain", 0, "", 0},               {"$(A) $(B)", 1, "$(B)", 9},
  };
  for (const auto& c : cases) {
    int pos = c.from;
    EXPECT_EQ(FindEnvVarRef(c.text, pos), c.ref) << c.text;
    EXPECT_EQ(pos, c.pos) << c.text;
  }
}

TEST(EnvironmentReferences, Values)
{
  setenv("TARSUS_TEST_VAR", "/opt/x", 1);
  unsetenv("TARSUS_TEST_UNSET");
  for (const char* ref : {"$(TARSUS_TEST_VAR)", "%TARSUS_TEST_VAR%", "$TARSUS_TEST_VAR", " %TARSUS_TEST_VAR) "})
    EXPECT_EQ(GetEnvVarValue(ref), "/opt/x") << ref;
  EXPECT_EQ(GetEnvVarValue("$(TARSUS_TEST_UNSET)"), "");
  EXPECT_EQ(GetEnvVarValue("$()"), "");
  EXPECT_EQ(GetEnvVarValue(""), "");
}

}  // namespace
