// A project's breakpoints of every kind kept in its user file by the real
// program under xvfb-run (demo_mps2_soft_O0_d5 on the simulated
// "MPS2-AN386"): a first run sets a header's line compiled into two units
// with a skip count, a function entry with a console message, a data
// breakpoint on a symbol and a stop tracepoint on a line, and quits; the
// file's lines are checked. A second run opens the project again: the window
// shows the same rows, the target halts where gdb-multiarch on
// qemu-system-arm halts with the same breakpoints ($pc, and sat_add_u8's
// parameter inside it), the console message comes with its halts, the data
// breakpoint is cleared by its symbol, and with breakpoints not to be saved
// its quit leaves the stored lines as they were.
#include "core/EnumTable.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"
#include "tests/support/XvfbProgramRun.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace tarsus::test {
namespace bpuserfile {

constexpr char kUserFileFirmware[] = "demo_mps2_soft_O0_d5";
constexpr char kWindow[] = "\"Break & Tracepoints\"";
// With a blank, so that the file quotes it.
constexpr char kConsoleMessage[] = "idle_step reached";
constexpr char kTraceLine[] = "main.c:55";  // the call of idle_step in main's loop
// Two turns of main's loop: the first hit of each of the line's addresses
// skipped, every later one halting (a skip count that does not reload).
constexpr int kHaltCount = 8;

// One halt: where, and the value of sat_add_u8's parameter `a` there when
// it is in scope; whether the console message came with it.
struct Halt {
  uint32_t pc = 0;
  bool hasA = false;
  long long a = 0;
  bool message = false;
  bool operator==(const Halt& o) const
  {
    return pc == o.pc && hasA == o.hasA && (!hasA || a == o.a) && message == o.message;
  }
};

void PrintTo(const Halt& h, std::ostream* os)
{
  *os << "{pc 0x" << std::hex << h.pc << std::dec;
  if (h.hasA)
    *os << ", a " << h.a;
  *os << (h.message ? ", message" : "") << "}";
}

std::string Upper(std::string text)
{
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The "#rows" blocks of a run in order, each row's cells split at tabs. The
// current row's mark ("*" after the depth) is the session's selection, not a
// stored property: it is left out.
std::vector<std::vector<std::vector<std::string>>> RowBlocks(const std::string& out)
{
  std::vector<std::vector<std::vector<std::string>>> blocks;
  bool inBlock = false;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("= ROWS ", 0) == 0) {
      blocks.emplace_back();
      inBlock = true;
      continue;
    }
    if (!inBlock)
      continue;
    if (line.empty() || line[0] < '0' || line[0] > '9' || line.find('\t') == std::string::npos) {
      inBlock = false;
      continue;
    }
    std::vector<std::string> cells = TabFields(line);
    if (!cells.empty() && !cells[0].empty() && cells[0].back() == '*')
      cells[0].pop_back();
    blocks.back().push_back(cells);
  }
  return blocks;
}

// "FB 00": the value of the bytes, lowest first; as gdb prints an unsigned
// char, whatever signedness the report's decimal line gives it.
long long LittleEndianValue(const std::string& bytes)
{
  unsigned long long value = 0;
  const std::vector<std::string> fields = TextFields(bytes);
  for (size_t i = fields.size(); i-- > 0;)
    value = (value << 8) | (std::strtoul(fields[i].c_str(), nullptr, 16) & 0xFF);
  return static_cast<long long>(value);
}

// The halts of the program's output: each "Elf.GetExprValue a" after a halt
// gives its report (a value with its byte size, or an error) and then the
// status line with the program counter. The console message of a hit counts
// for the next halt recorded.
std::vector<Halt> ProgramHalts(const std::string& out)
{
  std::vector<Halt> halts;
  Halt current;
  bool reported = false;
  bool message = false;
  for (const std::string& line : TextLines(out)) {
    if (line == kConsoleMessage)
      message = true;
    else if (line.rfind("Elf.GetExprValue", 0) == 0)
      reported = true;
    else if (line.rfind("value bytes: ", 0) == 0)
      current.a = LittleEndianValue(line.substr(13));
    else if (line.rfind("byte size: ", 0) == 0)
      current.hasA = true;
    else if (line.rfind("= STATUS pc=", 0) == 0) {
      if (reported) {
        current.pc = static_cast<uint32_t>(std::strtoul(line.c_str() + 12, nullptr, 16));
        current.message = message;
        halts.push_back(current);
        message = false;
      }
      current = Halt();
      reported = false;
    }
  }
  return halts;
}

// gdb on QEMU from main on, with the same breakpoints: each halt's line of
// $pc and `a` where it is in scope ("output" writes nothing to standard
// output where it is not). gdb's "ignore" skips the next crossing of a breakpoint
// once, as a skip count of 1 without reload does with each address's own
// hit count; "watch" halts after the write, as the data breakpoint does.
std::vector<Halt> GdbHalts(const std::string& elf, const std::vector<std::string>& lineAddresses,
                           const std::string& idle, uint32_t idleAddress)
{
  std::vector<std::string> commands = {"break *main", "continue", "delete"};
  for (const std::string& address : lineAddresses)
    commands.insert(commands.end(), {"break *" + address, "ignore $bpnum 1"});
  commands.insert(commands.end(), {"break *" + idle, "watch g_tick"});
  for (int i = 0; i < kHaltCount; ++i)
    commands.insert(commands.end(),
                    {"continue", "printf \"@@ %u \", (unsigned int)$pc", "output (int)a", "echo \\n"});
  const std::string out = GdbOnQemu(elf, commands);
  std::vector<Halt> halts;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind("@@ ", 0) != 0)
      continue;
    const std::vector<std::string> fields = TextFields(line.substr(3));
    Halt h;
    h.pc = static_cast<uint32_t>(std::strtoul(fields.at(0).c_str(), nullptr, 10));
    h.hasA = fields.size() > 1;
    h.a = h.hasA ? std::atoll(fields[1].c_str()) : 0;
    // The hit's console message, with each halt at the function's entry.
    h.message = h.pc == idleAddress;
    halts.push_back(h);
  }
  EXPECT_EQ(halts.size(), size_t(kHaltCount)) << out;
  return halts;
}

QStringList ReadLines(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(file.readAll()).split('\n');
}

// The file's lines of the three breakpoint kinds, in file order.
std::vector<std::string> BreakpointLines(const QStringList& lines)
{
  std::vector<std::string> found;
  for (const QString& line : lines) {
    if (line.startsWith("Breakpoint=") || line.startsWith("DataBreakpoint=") || line.startsWith("Tracepoint="))
      found.push_back(line.toStdString());
  }
  return found;
}

// Refusals the console reports for a command that did nothing.
std::vector<std::string> RefusedLines(const std::string& out)
{
  std::vector<std::string> refused;
  for (const std::string& line : TextLines(out)) {
    for (const char* word : {"invalid parameter", "No breakpoint matches", "not set", "unknown preference",
                             "Syntax error in user preference file", "= ERROR"})
      if (line.find(word) != std::string::npos)
        refused.push_back(line);
  }
  return refused;
}

std::string Joined(const std::vector<std::string>& lines)
{
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

TEST(BreakpointUserFileRun, KeptAcrossTwoRunsAndHaltingAsGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_XVFB();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = FirmwareDir() + "/" + kUserFileFirmware + ".elf";
  std::vector<std::string> lineAddresses;
  for (uint32_t address : GdbBreakLocations(elf, "inline.h:21")) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", address);
    lineAddresses.push_back(text);
  }
  ASSERT_EQ(lineAddresses.size(), 2u) << "sat_add_u8 is compiled into two units";
  const std::string idle = NmAddressText(elf, "idle_step");
  const std::string countCalls = NmAddressText(elf, "count_calls");
  ASSERT_FALSE(idle.empty());
  ASSERT_FALSE(countCalls.empty());
  const uint32_t idleAddress = static_cast<uint32_t>(std::strtoul(idle.c_str(), nullptr, 16));

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath("demo.tdebug");
  const QString userFile = dir.filePath("demo.tdebug.user");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(elf))));

  // ---- Run 1: set, show, quit ----
  const std::string window = kWindow;
  const ToolResult first =
    RunUnderXvfb(dir, TARSUS_BINARY, project,
                 {"Window.Show " + window, "Debug.Start", "#wait halted", "Break.SetOnSrc inline.h:21",
                  // Break.Edit: location, condition, trigger on change, skip count, task, console and box text.
                  "Break.Edit (inline.h:21, \"\", 0, 1, \"\", \"\", \"\")", "Break.Set idle_step",
                  "Break.Edit (" + idle + ", \"\", 0, 0, \"\", \"" + kConsoleMessage + "\", \"\")",
                  "Break.SetOnSymbol g_tick", std::string("Trace.SetPoint TP_OP_STOP ") + kTraceLine,
                  "#open " + window + " inline.h:21", "#rows " + window});
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_EQ(RefusedLines(first.out), std::vector<std::string>{}) << first.out;
  const auto firstBlocks = RowBlocks(first.out);
  ASSERT_EQ(firstBlocks.size(), 1u) << first.out;
  const std::vector<std::vector<std::string>>& firstRows = firstBlocks[0];
  // Depth, check state, check column, type, location: the line with its two
  // addresses, the function entry, the data breakpoint and the tracepoint.
  ASSERT_EQ(firstRows.size(), 6u) << first.out;
  const struct {
    const char* depth;
    const char* type;
  } shape[] = {{"0", "Code"}, {"1", "Code"}, {"1", "Code"}, {"0", "Code"}, {"0", "Data"}, {"0", "Trace Stop"}};
  for (size_t i = 0; i < firstRows.size(); ++i) {
    ASSERT_GE(firstRows[i].size(), 6u) << i;
    EXPECT_EQ(firstRows[i][0], shape[i].depth) << i;
    EXPECT_EQ(firstRows[i][3], shape[i].type) << i;
  }
  EXPECT_EQ(firstRows[0][4], "inline.h:21");
  EXPECT_EQ(firstRows[4][4], "g_tick");

  // The file's lines are sorted by key (the text before the first "=") when
  // written, keeping the order of equal keys: the window's entries arrive as
  // its own "OpenWindow" line, then its code breakpoints, data breakpoints
  // and tracepoints, and so leave the file as the "Breakpoint" lines in the
  // window's order, the "DataBreakpoint" line, the other windows' and the
  // window's own "OpenWindow" lines, the table headers, the "Tracepoint"
  // line. No line for the line's two derived addresses; default values
  // (permitted type any, no condition) left out.
  const QStringList firstFile = ReadLines(userFile);
  ASSERT_FALSE(firstFile.isEmpty()) << "no user file " << userFile.toStdString();
  const std::vector<std::string> stored = BreakpointLines(firstFile);
  const std::vector<std::string> expectedStored = {
    "Breakpoint=inline.h:21, State=BP_STATE_ON, SkipCount=1",
    "Breakpoint=" + Upper(idle.substr(2)) + ", State=BP_STATE_ON, ConsoleMsg=\"" + kConsoleMessage + "\"",
    "DataBreakpoint=g_tick, State=On",
    std::string("Tracepoint=") + kTraceLine + ", Type=Stop, State=On",
  };
  EXPECT_EQ(stored, expectedStored) << firstFile.join('\n').toStdString();
  const int windowLine = firstFile.indexOf(QRegularExpression("^OpenWindow=\"?Break & Tracepoints\"?(,.*)?$"));
  EXPECT_GE(windowLine, 0) << firstFile.join('\n').toStdString();
  EXPECT_GT(windowLine, firstFile.indexOf(QRegularExpression("DataBreakpoint=.*")));
  EXPECT_LT(windowLine, firstFile.indexOf(QRegularExpression("Tracepoint=.*")));

  // ---- Run 2: the same project again ----
  std::vector<std::string> second = {"Debug.Start", "#wait halted", "#open " + window + " inline.h:21",
                                     "#rows " + window};
  for (int i = 0; i < kHaltCount; ++i)
    second.insert(second.end(), {"Debug.Continue", "#wait halted", "Elf.GetExprValue a"});
  second.insert(second.end(), {"Break.ClearOnSymbol g_tick", "#rows " + window,
                               // Breakpoints not to be saved: an added one is not written.
                               "Edit.Preference PREF_SESSION_SAVE_FLAGS " + std::to_string(DISABLE_SAVE_BREAKPOINTS),
                               "Break.Set count_calls"});
  const ToolResult run = RunUnderXvfb(dir, TARSUS_BINARY, project, second);
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(RefusedLines(run.out), std::vector<std::string>{}) << run.out;
  const auto secondBlocks = RowBlocks(run.out);
  ASSERT_EQ(secondBlocks.size(), 2u) << run.out;
  EXPECT_EQ(secondBlocks[0], firstRows) << run.out;

  // The data breakpoint, set again after the download, also halts the run to
  // main where the start-up code clears g_tick (a write comparator fires on
  // an unchanged value, gdb's "watch" does not): the halts compared begin
  // with the first continue, gdb's at main.
  const std::vector<Halt> gdb = GdbHalts(elf, lineAddresses, idle, idleAddress);
  std::vector<Halt> ours = ProgramHalts(run.out);
  // `a` is compared inside sat_add_u8 only: elsewhere gdb has no such name
  // in scope.
  for (size_t i = 0; i < ours.size() && i < gdb.size(); ++i) {
    if (!gdb[i].hasA)
      ours[i].hasA = false;
  }
  EXPECT_EQ(ours, gdb) << run.out;
  // The halts reach the line's address in main's unit more than once, each
  // after the first hit there was skipped.
  size_t inLine = 0;
  for (const Halt& h : gdb)
    inLine += h.hasA;
  EXPECT_GE(inLine, 2u);

  // Cleared by its symbol: the rows without the data breakpoint.
  std::vector<std::vector<std::string>> withoutData;
  for (const std::vector<std::string>& row : secondBlocks[0])
    if (row.size() < 4 || row[3] != "Data")
      withoutData.push_back(row);
  EXPECT_EQ(secondBlocks[1], withoutData) << run.out;

  // Neither the cleared data breakpoint nor the added one reached the file:
  // the stored lines are as the first run wrote them, byte for byte.
  const QStringList secondFile = ReadLines(userFile);
  EXPECT_EQ(Joined(BreakpointLines(secondFile)), Joined(stored)) << secondFile.join('\n').toStdString();
  EXPECT_FALSE(secondFile.join('\n').contains(QString::fromStdString(Upper(countCalls.substr(2)))));
}

}  // namespace bpuserfile
}  // namespace tarsus::test
