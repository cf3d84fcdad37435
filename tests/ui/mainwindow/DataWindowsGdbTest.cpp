// The data windows of the main window on the simulated "MPS2-AN386", read
// through the console test driver's "#rows" with five of them open, against
// gdb-multiarch on qemu-system-arm at the same stop of the -O0, -Os and -O2
// demo: the Core and System register groups, the call stack's functions and
// a watch whose expression opens with a cast. One gdb run per build.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "tests/support/CrossTools.h"
#include "tests/support/Missing.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"

#include <map>
#include <string>
#include <vector>

namespace {

using tarsus::test::Regex;
using tarsus::test::RegexMatch;

constexpr char kStop[] = "idle_step";

// gdb's answers at the second halt in idle_step.
struct GdbStop {
  std::map<std::string, uint64_t> regs;
  std::vector<std::string> frames;  // function names of "bt", innermost first
  std::string watch;                // print g_tick
};

std::string Between(const std::string& text, const std::string& from, const std::string& to)
{
  const size_t a = text.find(from);
  const size_t b = text.find(to, a == std::string::npos ? 0 : a);
  return a == std::string::npos || b == std::string::npos ? std::string() : text.substr(a, b - a);
}

GdbStop GdbAtStop(const std::string& elf)
{
  GdbStop stop;
  const std::string out = tarsus::test::GdbOnQemu(
    elf, {"break *" + tarsus::test::NmAddressText(elf, kStop), "continue", "continue", "echo @@regs\\n", "info registers", "echo @@bt\\n",
          "bt", "echo @@watch\\n", "print g_tick", "echo @@end\\n"});
  stop.regs = tarsus::test::GdbRegisterValues(Between(out, "@@regs", "@@bt"));
  static const Regex frame(R"(#\d+\s+(?:0x[0-9a-f]+ in )?(\w+) \()");
  const std::string bt = Between(out, "@@bt", "@@watch");
  for (const RegexMatch& f : frame.SearchAll(bt))
    stop.frames.push_back(f[1]);
  RegexMatch m;
  static const Regex value(R"(\$\d+ = (\d+))");
  if (value.Search(Between(out, "@@watch", "@@end"), &m))
    stop.watch = m[1];
  return stop;
}

// The rows of one "#rows" answer: the cells of each row by its first text.
std::map<QString, QStringList> RowsOf(const QStringList& out, const QString& window)
{
  std::map<QString, QStringList> rows;
  const int at = out.indexOf("= ROWS " + window);
  for (int i = at + 1; at >= 0 && i < out.size() && !out[i].startsWith('='); ++i) {
    const QStringList cells = out[i].split('\t');
    if (cells.size() > 1)
      rows[cells[1]] = cells;
  }
  return rows;
}

QStringList FrameNames(const QStringList& out)
{
  QStringList names;
  const int at = out.indexOf("= ROWS Call Stack");
  for (int i = at + 1; at >= 0 && i < out.size() && !out[i].startsWith('='); ++i) {
    const QStringList cells = out[i].split('\t');
    if (cells.size() > 2 && !cells[1].startsWith("Top of stack"))
      names << cells[1];
  }
  return names;
}

U64 Hex(QString text)
{
  return text.section(' ', 0, 0).remove(' ').toULongLong(nullptr, 16);
}

class DataWindowsGdb : public DriverSession, public testing::WithParamInterface<const char*> {};

TEST_P(DataWindowsGdb, RowsAgreeWithGdbAtTheSameStop)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = Firmware(GetParam());
  const GdbStop gdb = GdbAtStop(elf);
  ASSERT_FALSE(gdb.regs.empty());
  ASSERT_FALSE(gdb.frames.empty());

  m_window->resize(1400, 2400);
  m_window->show();
  Run({});
  LoadProject(QString::fromStdString(elf));
  const QString set = QFileInfo(TARSUS_CORE_PLUGIN_PATH).absolutePath() + "/CortexM4F.xml";
  // Five data windows open together, each brought to the front to be read.
  const QStringList rows = Run({"Project.AddSvdFile \"" + set + "\"",
                                "Window.Show \"Local Data\"",
                                "Window.Show \"Global Data\"",
                                "Window.Show \"Call Stack\"",
                                "Window.Show \"Watched Data\"",
                                "Window.Show \"Registers 1\"",
                                "Debug.Start",
                                "#wait halted",
                                QString("Break.Set %1").arg(kStop),
                                "Debug.Continue",
                                "#wait halted",
                                "Debug.Continue",
                                "#wait halted",
                                "Watch.Add \"(unsigned short)g_tick\"", "Watch.Add g_tick",
                                "#open \"Registers 1\" CPU/System",
                                "#rows \"Registers 1\" 10000",
                                "Window.Show \"Watched Data\"",
                                "#rows \"Watched Data\"",
                                "Window.Show \"Call Stack\"",
                                "#unwind",
                                "#rows \"Call Stack\""});
  ASSERT_EQ(m_driverResult, 0) << rows.join('\n').toStdString();
  const std::string context = rows.join('\n').toStdString();

  const std::map<QString, QStringList> regs = RowsOf(rows, "Registers 1");
  for (int i = 0; i <= 12; ++i) {
    const QString name = QString("R%1").arg(i);
    ASSERT_TRUE(regs.count(name)) << context;
    EXPECT_EQ(Hex(regs.at(name).value(2)), gdb.regs.at("r" + std::to_string(i))) << name.toStdString();
  }
  for (const char* name : {"SP", "LR", "PC", "XPSR"})
    EXPECT_EQ(Hex(regs.at(name).value(2)), gdb.regs.at(QString(name).toLower().toStdString())) << name;
  // gdb on this QEMU lists no system registers: in privileged thread mode on
  // the main stack MSP is its sp, the masks and CONTROL are 0.
  ASSERT_TRUE(regs.count("MSP")) << context;
  EXPECT_EQ(Hex(regs.at("MSP").value(2)), gdb.regs.at("sp"));
  for (const char* name : {"PRIMASK", "BASEPRI", "FAULTMASK", "CONTROL"})
    EXPECT_EQ(Hex(regs.at(name).value(2)), 0u) << name;

  // The watch opening with a cast in quotes is added under its whole text: a
  // command name ends at its blank, not at the "(" inside the quotes.
  const std::map<QString, QStringList> watches = RowsOf(rows, "Watched Data");
  EXPECT_TRUE(watches.count("(unsigned short)g_tick")) << context;
  ASSERT_TRUE(watches.count("g_tick")) << context;
  EXPECT_EQ(watches.at("g_tick").value(2).toStdString(), gdb.watch);

  QStringList expectedFrames;
  for (const std::string& f : gdb.frames)
    expectedFrames << QString::fromStdString(f);
  EXPECT_EQ(FrameNames(rows).mid(0, expectedFrames.size()), expectedFrames) << context;
}

INSTANTIATE_TEST_SUITE_P(Builds, DataWindowsGdb,
                         testing::Values("demo_mps2_soft_O0_d5", "demo_mps2_soft_Os_d5", "demo_mps2_soft_O2_d5"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
