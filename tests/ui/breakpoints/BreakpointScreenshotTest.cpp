// The breakpoint window of the real program on a real X display (xvfb-run):
// demo_mps2_soft_O0_d5 on the simulated "MPS2-AN386" with a line inlined in
// two places (one of its addresses disabled), an address breakpoint with a
// condition, a skip count and a message, a data breakpoint on a symbol and a
// stop tracepoint. Its rows (the driver's "#rows") and one picture.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace tarsus::test {
namespace bpshot {

constexpr char kShotFirmware[] = "demo_mps2_soft_O0_d5";

// The "#rows" lines of the first block, cells split at tabs.
std::vector<std::vector<std::string>> ShownRows(const std::string& out)
{
  std::vector<std::vector<std::string>> rows;
  bool inBlock = false;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("= ROWS ", 0) == 0) {
      if (inBlock)
        break;
      inBlock = true;
      continue;
    }
    if (!inBlock)
      continue;
    if (line.empty() || line[0] < '0' || line[0] > '9' || line.find('\t') == std::string::npos)
      break;
    std::vector<std::string> cells;
    for (size_t from = 0, tab = 0; tab != std::string::npos; from = tab + 1) {
      tab = line.find('\t', from);
      cells.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    }
    rows.push_back(cells);
  }
  return rows;
}


std::string Upper(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "0000 01BC" as the window shows an address (hexadecimal blocks on), from
// gdb's or nm's digits.
std::string BlockText(std::string hex)
{
  if (hex.rfind("0x", 0) == 0)
    hex = hex.substr(2);
  std::string digits = Upper(hex);
  digits.insert(0, 8 - std::min<size_t>(8, digits.size()), '0');
  return digits.substr(0, 4) + "\u2008" + digits.substr(4);  // the punctuation space between blocks
}

TEST(BreakpointScreenshot, RowsOfEveryKindUnderXvfb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  const std::string elf = FirmwareDir() + "/" + kShotFirmware + ".elf";
  std::vector<std::string> inlined;
  for (uint32_t address : GdbBreakLocations(elf, "inline.h:21")) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", address);
    inlined.push_back(text);
  }
  ASSERT_EQ(inlined.size(), 2u) << "sat_add_u8 is expanded in two units";
  const std::string idle = NmAddressText(elf, "idle_step");
  const std::string main = NmAddressText(elf, "main");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));

  const std::string shot = dir.filePath("breakpoints.png").toStdString();
  const std::string window = "\"Break & Tracepoints\" ";
  const std::vector<std::string> lines = {"Window.Close \"Memory 1\"",
                                          "Window.Show \"Break & Tracepoints\"",
                                          "Debug.Start",
                                          "#wait halted",
                                          "Break.SetOnSrc inline.h:21",
                                          "Break.Disable 0x" + inlined[1],
                                          "Break.Set " + idle,
                                          "Break.Edit " + idle + " \"g_tick > 5\" 0 2 \"\" \"hit\" \"\"",
                                          "Break.SetOnSymbol g_tick",
                                          "Trace.SetPoint TP_OP_STOP " + main,
                                          "#open " + window + "inline.h:21",
                                          "#rows " + window,
                                          "#grab " + shot,
                                          "Debug.Stop"};
  const ToolResult r = RunUnderXvfb(dir, TARSUS_BINARY, project, lines);
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  KeepScreenshot(QString::fromStdString(shot));
  EXPECT_FALSE(QImage(QString::fromStdString(shot)).isNull()) << r.out;

  // Depth, check state, then the check column, type, location, extras and
  // the extras' colour ranges.
  const std::vector<std::vector<std::string>> rows = ShownRows(r.out);
  ASSERT_EQ(rows.size(), 6u) << r.out;
  const struct {
    std::string depth, check, type, location;
  } expected[] = {
    {"0", "1", "Code", "inline.h:21"},
    {"1", "2", "Code", BlockText(inlined[0])},
    {"1", "0", "Code", BlockText(inlined[1])},
    {"0", "2", "Code", BlockText(idle)},
    {"0", "2", "Data", "g_tick"},
    {"0", "2", "Trace Stop", BlockText(main)},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(r.out);
    ASSERT_GE(rows[i].size(), 6u) << i;
    EXPECT_EQ(rows[i][0], expected[i].depth) << i;
    EXPECT_EQ(rows[i][1], expected[i].check) << i;
    EXPECT_EQ(rows[i][3], expected[i].type) << i;
    EXPECT_EQ(rows[i][4], expected[i].location) << i;
  }
  // The address breakpoint's sentence, its instruction last, and the
  // keyword and value parts in their colours.
  EXPECT_EQ(rows[3][5].rfind("When g_tick > 5 and 2 skipped, show message, ", 0), 0u) << rows[3][5];
  const std::vector<std::string> ranges(rows[3].begin() + 6, rows[3].end());
  EXPECT_EQ(ranges, (std::vector<std::string>{"3:0+4", "3:4+11", "3:15+5", "3:20+9", "3:31+5", "3:36+7",
                                              "3:45+" + std::to_string(rows[3][5].size() - 45)}));
  EXPECT_EQ(rows[4][5], "Write, Any Size");
}

}  // namespace bpshot
}  // namespace tarsus::test
