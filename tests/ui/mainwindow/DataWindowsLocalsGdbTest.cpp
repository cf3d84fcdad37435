// The Local Data window of the main window on the simulated "MPS2-AN386"
// against gdb-multiarch on qemu-system-arm at a stop where the -Os and -O2
// demo keep locals as computed DWARF expressions (an inline expansion whose
// sum is a byte read through a register, masked and incremented; its
// argument a byte in memory): each local's value as gdb's "info locals" and
// "info args" print it. One gdb run per build. And parameters that are
// their value at the function's entry, which only the caller's call site
// records, as gdb prints them.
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

// The inline expansion's local, and what its location must hold at the stop.
constexpr char kLocal[] = "sum";
constexpr char kComputed[] = "DW_OP_deref_size";

// The start of the range where the local is that computed expression, from
// llvm-dwarfdump's description of the program; 0 when there is none.
uint64_t ComputedRangeStart(const std::string& elf)
{
  const std::string dump = tarsus::test::RunCrossTool("llvm-dwarfdump", {"--debug-info", elf});
  const size_t at = dump.find(std::string("\"") + kLocal + "\")");
  const size_t end = dump.find("DW_TAG", at == std::string::npos ? 0 : at);
  if (at == std::string::npos)
    return 0;
  static const Regex range(R"(\[0x([0-9a-f]+), 0x[0-9a-f]+\): (.*))");
  for (const std::string& line : tarsus::test::TextLines(dump.substr(at, end - at))) {
    RegexMatch m;
    if (range.Search(line, &m) && m[2].str().find(kComputed) != std::string::npos)
      return std::stoull(m[1], nullptr, 16);
  }
  return 0;
}

// The start of the first range where a parameter of a function is an entry
// value (DW_OP_entry_value), from llvm-dwarfdump; 0 when there is none.
uint64_t EntryValueRangeStart(const std::string& elf, const std::string& function, const std::string& parameter)
{
  const std::string dump = tarsus::test::RunCrossTool("llvm-dwarfdump", {"--debug-info", elf});
  static const Regex die(R"(^0x[0-9a-f]+:\s+(DW_TAG_\w+))");
  static const Regex name(R"re(DW_AT_(name|abstract_origin)\s+\((0x[0-9a-f]+ )?"(\w+)"\))re");
  static const Regex range(R"(\[0x([0-9a-f]+), 0x[0-9a-f]+\): DW_OP_(GNU_)?entry_value)");
  std::string tag, inFunction, named;
  RegexMatch m;
  for (const std::string& line : tarsus::test::TextLines(dump)) {
    if (die.Search(line, &m)) {
      tag = m[1];
      named.clear();
      if (tag == "DW_TAG_subprogram")
        inFunction.clear();
    } else if (named.empty() && name.Search(line, &m)) {
      named = m[3];
      if (tag == "DW_TAG_subprogram")
        inFunction = named;
    } else if (tag == "DW_TAG_formal_parameter" && inFunction == function && named == parameter &&
               range.Search(line, &m)) {
      return std::stoull(m[1], nullptr, 16);
    }
  }
  return 0;
}

// "name = value" lines of gdb's info locals and info args at a hit of a
// breakpoint: the value's first word.
std::map<std::string, std::string> GdbLocals(const std::string& elf, uint64_t stop, int hit = 2)
{
  char address[32];
  std::snprintf(address, sizeof address, "*0x%llx", static_cast<unsigned long long>(stop));
  std::vector<std::string> commands{std::string("break ") + address};
  commands.insert(commands.end(), hit, "continue");
  commands.insert(commands.end(), {"echo @@locals\\n", "info locals", "info args", "echo @@end\\n"});
  const std::string out = tarsus::test::GdbOnQemu(elf, commands);
  std::map<std::string, std::string> values;
  static const Regex line(R"(^(\w+) = (\S+))");
  const size_t from = out.find("@@locals"), to = out.find("@@end", from == std::string::npos ? 0 : from);
  if (from == std::string::npos || to == std::string::npos)
    return values;
  for (const std::string& l : tarsus::test::TextLines(out.substr(from, to - from))) {
    RegexMatch m;
    if (line.Search(l, &m))
      values[m[1]] = m[2];
  }
  return values;
}

std::map<QString, QStringList> LocalRowsOf(const QStringList& out, const QString& window)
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

class LocalsGdb : public DriverSession, public testing::WithParamInterface<const char*> {
protected:
  // The Local Data window's rows at a hit of a breakpoint, each compared
  // with what gdb printed there.
  void ExpectLocalsAsGdb(const std::string& elf, uint64_t stop, int hit,
                         const std::map<std::string, std::string>& gdb, const QStringList& alsoShown = {})
  {
    m_window->resize(1400, 2400);
    m_window->show();
    Run({});
    LoadProject(QString::fromStdString(elf));
    QStringList commands{"Window.Show \"Local Data\""};
    for (const QString& window : alsoShown)
      commands << QString("Window.Show \"%1\"").arg(window);
    commands << "Debug.Start" << "#wait halted" << QString("Break.Set 0x%1").arg(stop, 0, 16);
    for (int i = 0; i < hit; ++i)
      commands << "Debug.Continue" << "#wait halted";
    commands << "Window.Show \"Local Data\"";
    for (const QString& window : alsoShown)
      commands << QString("#rows \"%1\"").arg(window);
    commands << "#rows \"Local Data\"";
    const QStringList rows = Run(commands);
    ASSERT_EQ(m_driverResult, 0) << rows.join('\n').toStdString();
    const std::string context = rows.join('\n').toStdString();
    const std::map<QString, QStringList> locals = LocalRowsOf(rows, "Local Data");
    for (const auto& [name, value] : gdb) {
      const QString row = QString::fromStdString(name);
      ASSERT_TRUE(locals.count(row)) << name << "\n" << context;
      // gdb prints a byte as its number and its character; the window's value
      // column opens with the number too.
      EXPECT_EQ(locals.at(row).value(2).section(' ', 0, 0).toStdString(), value) << name << "\n" << context;
    }
  }

};

TEST_P(LocalsGdb, ComputedLocationsAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = Firmware(GetParam());
  const uint64_t stop = ComputedRangeStart(elf);
  ASSERT_NE(stop, 0u) << "no range of " << kLocal << " computed with " << kComputed;
  const std::map<std::string, std::string> gdb = GdbLocals(elf, stop);
  ASSERT_TRUE(gdb.count(kLocal)) << "gdb printed no " << kLocal;

  ExpectLocalsAsGdb(elf, stop, 2, gdb);
}

INSTANTIATE_TEST_SUITE_P(Builds, LocalsGdb, testing::Values("demo_mps2_soft_Os_d5", "demo_mps2_soft_O2_d5"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A parameter that is its value at the function's entry: an argument passed
// as a literal, or computed from the caller's own entry value (a chain
// through three callers). Through a tail call gdb has frames this debugger
// does not show, so those cases are left out.
struct EntryCase {
  const char* build;
  const char* function;
  const char* parameter;
};

const EntryCase kEntryCases[] = {
    {"demo_mps2_soft_O2_d5", "factorial", "n"},    // main's literal, through an inline expansion
    {"demo_mps2_soft_O2_d5", "ct_b", "v"},         // ct_a's entry value times 3, ct_a's from ct_root's
    {"demo_mps2_soft_Os_d5", "ct_b", "v"},
    {"demo_mps2_soft_O2_d4", "ct_b", "v"},         // the GNU call sites of DWARF 4
};

class EntryValuesGdb : public LocalsGdb {};

TEST_P(EntryValuesGdb, CallSiteValuesAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const EntryCase& c = kEntryCases[std::stoul(GetParam())];
  const std::string elf = Firmware(c.build);
  const uint64_t stop = EntryValueRangeStart(elf, c.function, c.parameter);
  ASSERT_NE(stop, 0u) << c.function << "'s " << c.parameter << " is never an entry value";
  const std::map<std::string, std::string> gdb = GdbLocals(elf, stop, 1);
  ASSERT_TRUE(gdb.count(c.parameter)) << "gdb printed no " << c.parameter;
  ASSERT_NE(gdb.at(c.parameter), "<optimized") << "gdb knows the value";
  // The callers' frames come from the call stack, which the Call Stack
  // window unwinds; Local Data reads again once it has.
  ExpectLocalsAsGdb(elf, stop, 1, {{c.parameter, gdb.at(c.parameter)}}, {"Call Stack"});
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryValuesGdb, testing::Values("0", "1", "2", "3"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           const EntryCase& c = kEntryCases[std::stoul(info.param)];
                           return std::string(c.build) + "_" + c.function;
                         });

} // namespace
