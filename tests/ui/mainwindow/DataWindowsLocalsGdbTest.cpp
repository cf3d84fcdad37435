// The Local Data window of the main window on the simulated "MPS2-AN386"
// against gdb-multiarch on qemu-system-arm at a stop where the -Os and -O2
// demo keep locals as computed DWARF expressions (an inline expansion whose
// sum is a byte read through a register, masked and incremented; its
// argument a byte in memory): each local's value as gdb's "info locals" and
// "info args" print it. One gdb run per build.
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

// "name = value" lines of gdb's info locals and info args: the value's first word.
std::map<std::string, std::string> GdbLocals(const std::string& elf, uint64_t stop)
{
  char address[32];
  std::snprintf(address, sizeof address, "*0x%llx", static_cast<unsigned long long>(stop));
  const std::string out =
      tarsus::test::GdbOnQemu(elf, {std::string("break ") + address, "continue", "continue", "echo @@locals\\n",
                                    "info locals", "info args", "echo @@end\\n"});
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

class LocalsGdb : public DriverSession, public testing::WithParamInterface<const char*> {};

TEST_P(LocalsGdb, ComputedLocationsAgreeWithGdb)
{
  TARSUS_REQUIRE_FIRMWARE();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  const std::string elf = Firmware(GetParam());
  const uint64_t stop = ComputedRangeStart(elf);
  ASSERT_NE(stop, 0u) << "no range of " << kLocal << " computed with " << kComputed;
  const std::map<std::string, std::string> gdb = GdbLocals(elf, stop);
  ASSERT_TRUE(gdb.count(kLocal)) << "gdb printed no " << kLocal;

  m_window->resize(1400, 2400);
  m_window->show();
  Run({});
  LoadProject(QString::fromStdString(elf));
  const QStringList rows =
      Run({"Window.Show \"Local Data\"", "Debug.Start", "#wait halted", QString("Break.Set 0x%1").arg(stop, 0, 16),
           "Debug.Continue", "#wait halted", "Debug.Continue", "#wait halted", "Window.Show \"Local Data\"",
           "#rows \"Local Data\""});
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

INSTANTIATE_TEST_SUITE_P(Builds, LocalsGdb, testing::Values("demo_mps2_soft_Os_d5", "demo_mps2_soft_O2_d5"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
