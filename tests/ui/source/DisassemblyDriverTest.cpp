// The console test driver's "#disasm" and "#jobs" lines in the real main
// window on the simulated target: the rows of a function as the row table
// builds them, usage errors, and the jobs a line caused.
#include "tests/support/CrossTools.h"
#include "tests/ui/mainwindow/DriverSessionFixture.h"
#include "ui/source/DisassemblyRows.h"

namespace {

// Runs console lines through a driver session and checks both the printed lines and the driver's
// result, 0 for success and 1 for a rejected range. The expected rows come from a second row table
// filled for the same range, whose bounds are read from the program's ELF symbols. Each test loads
// the project before it runs any line.
class DisasmDriver : public DriverSession {};

TEST_F(DisasmDriver, DisasmPrintsTheRowsOfARange)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  U32 start = 0, end = 0;
  for (const tarsus::test::RefSymbol& s : tarsus::test::ReadelfSymbols(Elf().toStdString()))
    if (s.name == "idle_step" && s.type == "FUNC") {
      // Bit 0 of a Thumb function's symbol value marks the instruction set, so 0x201 means code at
      // 0x200.
      start = static_cast<U32>(s.value & ~1ull);
      end = static_cast<U32>(start + s.size);
    }
  // Also fails when the symbol is not found, as both bounds then stay 0.
  ASSERT_LT(start, end);
  const QStringList out = Run({QStringLiteral("#disasm 0x%1 0x%2").arg(start, 0, 16).arg(end, 0, 16)});
  EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();

  CDisassemblyRows rows;
  ASSERT_EQ(rows.RequestRange(start, end), 0);
  QStringList want;
  for (const DisasmRow& row : rows.Table().Rows)
    want << (row.Kind == DisasmRowKind::Label    ? "L " + row.Text
             : row.Kind == DisasmRowKind::Source ? "S " + row.Text
                                                 : GetItemRowText(row.Addr, true));
  EXPECT_EQ(out, want);
  // Equal lists could both lack labels or source lines, so each kind is checked for by itself.
  EXPECT_TRUE(out.contains(QStringLiteral("L idle_step")));
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const QString& l) { return l.startsWith("S "); }));
}

TEST_F(DisasmDriver, DisasmRejectsBadRanges)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  // An end of 0x100000000 needs 33 bits and counts as a usage error; an empty range parses but has
  // no rows.
  const struct {
    const char* line;
    const char* error;
  } cases[] = {
    {"#disasm 0x200", "= ERROR usage: #disasm START END"},
    {"#disasm 0x200 zz", "= ERROR usage: #disasm START END"},
    {"#disasm 0x200 0x100000000", "= ERROR usage: #disasm START END"},
    {"#disasm 0x200 0x200", "= ERROR no disassembly of that range"},
    {"#disasm 0x0 0x10000000", "= ERROR no disassembly of that range"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run({c.line}), QStringList{c.error}) << c.line;
    EXPECT_EQ(m_driverResult, 1) << c.line;
  }
}

TEST_F(DisasmDriver, JobsListsTheJobsOfEachLineWhileOn)
{
  TARSUS_REQUIRE_FIRMWARE();
  LoadProject(Elf());
  // The last reset runs after the listing is off, so three debug commands give two job lines.
  const QStringList out = Run({"#jobs on", "Debug.Start", "Debug.Reset", "#jobs off", "Debug.Reset"});
  EXPECT_EQ(m_driverResult, 0) << out.join('\n').toStdString();
  QStringList jobLines;
  for (const QString& line : out)
    if (line.startsWith(QLatin1String("= JOBS")))
      jobLines << line;
  ASSERT_EQ(jobLines.size(), 2) << out.join('\n').toStdString();
  EXPECT_TRUE(jobLines[0].startsWith(QLatin1String("= JOBS JT_CONNECT"))) << jobLines[0].toStdString();
  EXPECT_TRUE(jobLines[1].split(' ').contains(QLatin1String("JT_RESET"))) << jobLines[1].toStdString();
}

}  // namespace
