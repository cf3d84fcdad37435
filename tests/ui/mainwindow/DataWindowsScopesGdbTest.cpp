// The Local Data and Global Data windows of the main window on the simulated
// "MPS2-AN386" against gdb-multiarch on qemu-system-arm along one path: a
// breakpoint set on a function from the Functions window, two steps over
// into its loop's block, and the globals of two files that share a name.
// Compared: the argument at the function's first instruction (the value the
// call passed), the loop block's locals after the steps as "info locals"
// lists them, and each global's value as "print" gives it, in one gdb run.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "tests/support/CrossTools.h"
#include "tests/support/Missing.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"

#include <map>
#include <string>

namespace {

using tarsus::test::Regex;
using tarsus::test::RegexMatch;

// The build whose function opens with a line of its own and whose loop
// keeps its counter in a block.
constexpr char kBuild[] = "demo_mps2_soft_O0_d5";
constexpr char kFunction[] = "ct_c";

// Globals and how gdb names them: two file statics of one name and two
// constants in flash beside each other.
struct GlobalCase {
  const char* gdbName;
  const char* row;
};
const GlobalCase kGlobals[] = {
  {"'calltree.c'::s_file_counter", "s_file_counter"},
  {"'types.c'::s_file_counter", "s_file_counter"},
  {"c_schar", "c_schar"},
  {"c_short", "c_short"},
};

std::string SpanBetween(const std::string& text, const std::string& from, const std::string& to)
{
  const size_t a = text.find(from);
  const size_t b = text.find(to, a == std::string::npos ? 0 : a);
  return a == std::string::npos || b == std::string::npos ? std::string() : text.substr(a, b - a);
}

// "name = value" lines: the value's first word by name.
std::map<std::string, std::string> NamedValues(const std::string& text)
{
  std::map<std::string, std::string> values;
  static const Regex line(R"(^(\w+) = (\S+))");
  for (const std::string& l : tarsus::test::TextLines(text)) {
    RegexMatch m;
    if (line.Search(l, &m))
      values[m[1]] = m[2];
  }
  return values;
}

// gdb's answers along the path: at the function's first instruction, after
// two "next"s (the first ends where "break FUNCTION" stops) and the globals.
struct GdbPath {
  std::string argument;  // the first argument register at the first instruction
  std::string passed;    // the argument after the prologue
  std::map<std::string, std::string> loopLocals;
  std::map<std::string, std::string> globals;  // by gdb name
  std::map<std::string, uint64_t> addresses;   // by gdb name
};

GdbPath GdbAlongPath(const std::string& elf)
{
  std::vector<std::string> commands = {"break *" + tarsus::test::NmAddressText(elf, kFunction), "continue",
                                       "echo @@r0\\n", "print/u $r0", "next", "echo @@v\\n", "print v",
                                       "next", "echo @@locals\\n", "info locals", "info args", "echo @@globals\\n"};
  for (const GlobalCase& g : kGlobals) {
    commands.push_back(std::string("echo @@") + g.gdbName + "\\n");
    commands.push_back(std::string("print ") + g.gdbName);
    commands.push_back(std::string("print &") + g.gdbName);
  }
  commands.push_back("echo @@end\\n");
  const std::string out = tarsus::test::GdbOnQemu(elf, commands);
  GdbPath path;
  static const Regex value(R"(\$\d+ = (-?\d+))");
  RegexMatch m;
  if (value.Search(SpanBetween(out, "@@r0", "@@v"), &m))
    path.argument = m[1];
  if (value.Search(SpanBetween(out, "@@v", "@@locals"), &m))
    path.passed = m[1];
  path.loopLocals = NamedValues(SpanBetween(out, "@@locals", "@@globals"));
  for (size_t i = 0; i < std::size(kGlobals); ++i) {
    const std::string next = i + 1 < std::size(kGlobals) ? std::string("@@") + kGlobals[i + 1].gdbName : "@@end";
    const std::string answer = SpanBetween(out, std::string("@@") + kGlobals[i].gdbName, next);
    if (value.Search(answer, &m))
      path.globals[kGlobals[i].gdbName] = m[1];
    static const Regex address(R"(\) (0x[0-9a-f]+) <)");
    if (address.Search(answer, &m))
      path.addresses[kGlobals[i].gdbName] = std::stoull(m[1], nullptr, 16);
  }
  return path;
}

// The rows of the "#rows" answer that starts at the given line: the cells of
// each by its name, every row of a name.
std::multimap<QString, QStringList> RowsFrom(const QStringList& out, int at)
{
  std::multimap<QString, QStringList> rows;
  for (int i = at + 1; at >= 0 && i < out.size() && !out[i].startsWith('='); ++i) {
    const QStringList cells = out[i].split('\t');
    if (cells.size() > 1)
      rows.emplace(cells[1], cells);
  }
  return rows;
}

// The n-th "#rows" answer of the window (from 0).
std::multimap<QString, QStringList> NthRows(const QStringList& out, const QString& window, int n)
{
  int at = -1;
  for (int k = 0; k <= n; ++k)
    at = out.indexOf("= ROWS " + window, at + 1);
  return RowsFrom(out, at);
}

// A cell's text without its digit-group spaces (of any width).
QString WithoutSpaces(const QString& cell)
{
  QString text;
  for (const QChar c : cell) {
    if (!c.isSpace())
      text += c;
  }
  return text;
}

// A value cell's number as gdb prints it: without the digit groups and the
// character that follows a byte's number.
QString NumberOf(const QString& cell)
{
  return WithoutSpaces(cell.section(" (", 0, 0));
}

QString ValueOf(const std::multimap<QString, QStringList>& rows, const QString& name)
{
  const auto it = rows.find(name);
  return it == rows.end() ? QString("<no row>") : NumberOf(it->second.value(2));
}

using ScopesGdb = DriverSession;

TEST_F(ScopesGdb, FunctionBreakpointLoopBlockAndGlobalsAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = Firmware(kBuild);
  const GdbPath gdb = GdbAlongPath(elf);
  ASSERT_FALSE(gdb.passed.empty());
  ASSERT_EQ(gdb.argument, gdb.passed) << "the call passes its argument in R0";

  m_window->resize(1400, 2400);
  m_window->show();
  Run({});
  LoadProject(QString::fromStdString(elf));
  // Windows an earlier case of this program left open would share the
  // Global Data's area and keep the compared rows out of its first view.
  QStringList rows = Run({"Window.Close \"Call Stack\"", "Window.Close \"Watched Data\"",
                                "Window.Close \"Registers 1\"", "Window.Close \"Memory 1\"",
                                "Window.Show \"Local Data\"", "Window.Show \"Functions\"", "Debug.Start",
                                "#wait halted", QString("#select \"Functions\" %1").arg(kFunction),
                                "#context \"Functions\" Set Breakpoint", "Debug.Continue", "#wait halted",
                                "Window.Show \"Local Data\"", "#rows \"Local Data\"", "Debug.StepOver",
                                "#wait halted", "Debug.StepOver", "#wait halted", "#rows \"Local Data\"",
                                "Window.Show \"Global Data\"", "#rows \"Global Data\""});
  ASSERT_EQ(m_driverResult, 0) << rows.join('\n').toStdString();
  // The statics come into view as the last of them becomes the current row:
  // the rows above it stay in view whatever height the window has.
  const int first = rows.lastIndexOf("= ROWS Global Data");
  int last = -1;
  for (int i = first + 1; first >= 0 && i < rows.size() && !rows[i].startsWith('='); ++i) {
    if (rows[i].section('\t', 1, 1) == "s_file_counter")
      last = i - first - 1;
  }
  ASSERT_GE(last, 0) << rows.join('\n').toStdString();
  rows << Run({QString("#select \"Global Data\" %1").arg(last), "#rows \"Global Data\""});
  ASSERT_EQ(m_driverResult, 0) << rows.join('\n').toStdString();
  const std::string context = rows.join('\n').toStdString();

  // Stopped at the first instruction, the argument is the value the call passed.
  const auto atEntry = NthRows(rows, "Local Data", 0);
  EXPECT_EQ(ValueOf(atEntry, "v").toStdString(), gdb.passed) << context;

  // In the loop's block, its counter is listed with the function's locals.
  const auto inLoop = NthRows(rows, "Local Data", 1);
  ASSERT_FALSE(gdb.loopLocals.empty());
  for (const auto& [name, value] : gdb.loopLocals) {
    if (value.front() == '{')
      EXPECT_EQ(inLoop.count(QString::fromStdString(name)), 1u) << name << "\n" << context;
    else
      EXPECT_EQ(ValueOf(inLoop, QString::fromStdString(name)).toStdString(), value) << name << "\n" << context;
  }
  EXPECT_EQ(inLoop.size(), gdb.loopLocals.size()) << context;

  // The first rows as the window first opens; the file statics once the
  // view shows them.
  const auto opened = NthRows(rows, "Global Data", 0);
  const auto statics = NthRows(rows, "Global Data", 1);
  for (const GlobalCase& g : kGlobals) {
    // A build may drop a static that nothing reads.
    if (!gdb.globals.count(g.gdbName) || !gdb.addresses.count(g.gdbName))
      continue;
    const auto& shown = QString(g.row).startsWith("c_") ? opened : statics;
    const auto [first, last] = shown.equal_range(g.row);
    ASSERT_NE(first, last) << g.row << "\n" << context;
    // Rows of one name are told apart by their address.
    QString value = "<no row at its address>";
    for (auto it = first; it != last; ++it) {
      if (WithoutSpaces(it->second.value(3)).toULongLong(nullptr, 16) == gdb.addresses.at(g.gdbName))
        value = NumberOf(it->second.value(2));
    }
    EXPECT_EQ(value.toStdString(), gdb.globals.at(g.gdbName)) << g.gdbName << "\n" << context;
  }
  EXPECT_TRUE(gdb.globals.count(kGlobals[0].gdbName));
}

}  // namespace
