// The console test driver is in the program only when the build asks for it
// (TARSUS_TEST_DRIVER): the program as run.sh's build and packages make it
// holds none of its symbols nor the name of its variable, and a
// TARSUS_TEST_CONSOLE file that would grab the window and quit is not run;
// the tests' own program, built with the driver, holds and runs it.
#include "tests/support/CrossTools.h"
#include "tests/support/QtLeakSuppressions.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

// The driver's entry points, which a program holding the driver defines.
const char* const kDriverSymbols[] = {"RunConsoleTestFile(", "RunConsoleTestLines(", "ArmConsoleTestDriver("};

struct DriverBuild {
  const char* name;
  const char* binary;
  bool driver;
};

const DriverBuild kDriverBuilds[] = {{"WithTheOption", TARSUS_BINARY, true},
                                     {"WithoutTheOption", TARSUS_BINARY_WITHOUT_TEST_DRIVER, false}};

// The program's file and the libraries of this build tree that it loads.
std::vector<std::string> DriverBuildFiles(const std::string& binary)
{
  std::vector<std::string> files = {binary};
  const ToolResult ldd = RunTool({"ldd", binary});
  EXPECT_EQ(ldd.exitCode, 0) << ldd.err;
  const std::string tree = std::string(TARSUS_BUILD_DIR) + "/";
  for (const std::string& line : TextLines(ldd.out)) {
    const size_t arrow = line.find("=> ");
    const size_t end = line.find(" (", arrow);
    if (arrow == std::string::npos || end == std::string::npos)
      continue;
    const std::string path = line.substr(arrow + 3, end - arrow - 3);
    if (path.compare(0, tree.size(), tree) == 0)
      files.push_back(path);
  }
  return files;
}

class TestDriverOption : public testing::TestWithParam<DriverBuild> {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(SuppressQtLeaks(m_dir.path()));
    setenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath("config")).constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // A close that another program's case asked for would end the program
    // before its console file runs.
    unsetenv("TARSUS_TEST_CLOSE_MS");
  }
  void TearDown() override
  {
    unsetenv("TARSUS_TEST_CONSOLE");
    unsetenv("TARSUS_TEST_CLOSE_MS");
  }

  QTemporaryDir m_dir;
};

TEST_P(TestDriverOption, TheProgramHoldsTheDriverOnlyWhenBuiltWithIt)
{
  const DriverBuild& build = GetParam();
  const std::vector<std::string> files = DriverBuildFiles(build.binary);
  std::string symbols;
  bool readsVariable = false;
  for (const std::string& file : files) {
    const ToolResult nm = RunTool({"nm", "-C", file});
    EXPECT_EQ(nm.exitCode, 0) << file << ": " << nm.err;
    symbols += nm.out;
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    readsVariable |= f.readAll().contains("TARSUS_TEST_CONSOLE");
  }
  for (const char* symbol : kDriverSymbols)
    EXPECT_EQ(symbols.find(symbol) != std::string::npos, build.driver) << symbol;
  EXPECT_EQ(readsVariable, build.driver) << "the name TARSUS_TEST_CONSOLE in the program's files";
}

// A file that would grab the window and end the program with exit code 1
// on its unknown line. Without the driver the window stays until the test
// hook closes it.
TEST_P(TestDriverOption, TheProgramRunsAConsoleTestFileOnlyWhenBuiltWithTheDriver)
{
  const DriverBuild& build = GetParam();
  const QString png = m_dir.filePath("grabbed.png");
  QFile console(m_dir.filePath("console.txt"));
  ASSERT_TRUE(console.open(QIODevice::WriteOnly));
  console.write(("# would grab the window and quit\n#grab " + png + "\n#bogus\n").toUtf8());
  console.close();
  setenv("TARSUS_TEST_CONSOLE", QFile::encodeName(console.fileName()).constData(), 1);
  if (!build.driver)
    setenv("TARSUS_TEST_CLOSE_MS", "300", 1);
  const ToolResult r = RunTool({build.binary});
  if (build.driver) {
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.out.find("= ERROR unknown driver line: #bogus"), std::string::npos) << r.out;
  } else {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : TextLines(r.out))
      EXPECT_NE(line.rfind("= ", 0), 0u) << "a driver's line: " << line;
  }
  EXPECT_EQ(QFile::exists(png), build.driver);
}

INSTANTIATE_TEST_SUITE_P(Builds, TestDriverOption, testing::ValuesIn(kDriverBuilds),
                         [](const testing::TestParamInfo<DriverBuild>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarsus::test
