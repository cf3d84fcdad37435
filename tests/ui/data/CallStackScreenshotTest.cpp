// The call stack window of the real program on a real X display
// (xvfb-run): a project the test writes opens demo_mps2_soft_O0_d5 on the
// simulated "MPS2-AN386"; at the fourth halt at calltree.c:53 the window's
// rows (the driver's "#rows") are gdb-multiarch's `bt` on qemu-system-arm,
// then a caller is selected and the window is grabbed in both layouts.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"
#include "tests/values/ValuesTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarsus::test {
namespace {

constexpr char kShotFirmware[] = "demo_mps2_soft_O0_d5";

struct ShownRow {
  bool current = false;
  std::vector<std::string> cells;
};

// The rows of each "= ROWS Call Stack" block of the driver's output.
std::vector<std::vector<ShownRow>> RowBlocks(const std::string& out)
{
  std::vector<std::vector<ShownRow>> blocks;
  bool in = false;
  for (const std::string& line : TextLines(out)) {
    if (line == "= ROWS Call Stack") {
      blocks.emplace_back();
      in = true;
      continue;
    }
    if (line.rfind("= ", 0) == 0) {
      in = false;
      continue;
    }
    // A row: its depth, "*" on the current row, a tab; anything else ends the block.
    static const Regex rowStart(R"(^\d+\*?\t)");
    if (in && !rowStart.Search(line))
      in = false;
    if (!in)
      continue;
    ShownRow row;
    std::vector<std::string> fields = TabFields(line);
    if (fields.empty())
      continue;
    row.current = fields[0].find('*') != std::string::npos;
    row.cells.assign(fields.begin() + 1, fields.end());
    blocks.back().push_back(row);
  }
  return blocks;
}

std::string OwnName(const std::string& qualified)
{
  const size_t at = qualified.rfind("::");
  return at == std::string::npos ? qualified : qualified.substr(at + 2);
}

TEST(CallStackScreenshot, BothLayoutsWithACallerSelectedUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  if (!HaveProgram("xvfb-run") || !HaveProgram("qemu-system-arm") || !HaveProgram("gdb-multiarch"))
    TARSUS_MISSING() << "xvfb-run, qemu-system-arm or gdb-multiarch missing";
  const std::string elf = FirmwareDir() + "/" + kShotFirmware + ".elf";
  std::vector<std::string> setup = {"set backtrace past-main on", "break calltree.c:53"};
  for (int i = 0; i < 4; ++i)
    setup.push_back("continue");
  const std::vector<std::string> answers = GdbAnswersOnQemu(elf, setup, {"bt"});
  ASSERT_EQ(answers.size(), 1u);
  std::vector<std::string> gdb;
  static const Regex frame(R"(^#\d+\s+(?:0x[0-9a-f]+ in )?(.+?) \()");
  for (const std::string& line : TextLines(answers[0])) {
    RegexMatch m;
    if (frame.Search(line, &m))
      gdb.push_back(OwnName(m[1]));
  }
  ASSERT_EQ(gdb.size(), 7u) << answers[0];

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));
  const std::string top = dir.filePath("callstack-top.png").toStdString();
  const std::string bottom = dir.filePath("callstack-bottom.png").toStdString();
  std::vector<std::string> lines = {"Window.Show \"Call Stack\"", "Debug.Start", "#wait halted",
                                    "Break.Set calltree.c:53"};
  for (int i = 0; i < 4; ++i) {
    lines.push_back("Debug.Continue");
    lines.push_back("#wait halted");
  }
  lines.insert(lines.end(), {"#unwind", "#rows Call Stack", "#select \"Call Stack\" 2", "#rows Call Stack",
                             "#grab " + top, "Edit.Preference PREF_CALLSTACK_LAYOUT 1", "#rows Call Stack",
                             "#grab " + bottom, "Edit.Preference PREF_CALLSTACK_LAYOUT 0", "Debug.Stop"});
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;

  // Copies for a look where TARSUS_KEEP_SCREENSHOT_DIR says.
  if (const char* keep = std::getenv("TARSUS_KEEP_SCREENSHOT_DIR")) {
    for (const std::string& png : {top, bottom}) {
      const QString target = QString::fromLocal8Bit(keep) + "/" + QFileInfo(QString::fromStdString(png)).fileName();
      QFile::remove(target);
      QFile::copy(QString::fromStdString(png), target);
    }
  }

  const std::vector<std::vector<ShownRow>> blocks = RowBlocks(r.out);
  ASSERT_EQ(blocks.size(), 3u) << r.out;
  for (size_t b = 0; b < blocks.size(); ++b) {
    SCOPED_TRACE("block " + std::to_string(b));
    std::vector<ShownRow> rows = blocks[b];
    ASSERT_EQ(rows.size(), gdb.size() + 1) << r.out;
    // Current Frame at Bottom: the closing row first, frame 0 last.
    if (b == 2)
      std::reverse(rows.begin(), rows.end());
    for (size_t i = 0; i < gdb.size(); ++i)
      EXPECT_EQ(rows[i].cells.at(0), gdb[i]) << "frame " << i;
    EXPECT_EQ(rows.back().cells.at(0).rfind("Top of stack", 0), 0u) << rows.back().cells.at(0);
    // The caller picked by "#select" stays current through the layouts.
    for (size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(rows[i].current, b > 0 && i == 2) << "row " << i;
  }

  for (const std::string& png : {top, bottom}) {
    const QImage image(QString::fromStdString(png));
    EXPECT_FALSE(image.isNull()) << png << "\n" << r.out;
  }
}

}  // namespace
}  // namespace tarsus::test
