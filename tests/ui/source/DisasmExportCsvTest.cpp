// The export dialog's CSV table: fields as RFC 4180 wants them, and the
// whole program of every little-endian firmware variant read back with
// Python's csv module and held against objdump (instructions and literal
// pools), nm, addr2line and the instruction texts; the row limit of a range
// on the large firmware.
#include "core/PathUtils.h"
#include "tests/support/Missing.h"
#include "core/TextUtils.h"
#include "device/CoreCodeItems.h"
#include "device/CoreMapTable.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ExportReferences.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/LineDeviations.h"
#include "tests/support/MessageCapture.h"
#include "tests/ui/source/AsmExportSupport.h"
#include "ui/source/DisasmExportDialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>
#include <set>
#include <vector>

#ifndef TARSUS_MEDIUM_FIRMWARE
#error "TARSUS_MEDIUM_FIRMWARE must be defined by the build"
#endif

namespace tarsus::test {
namespace {

// The table splits an instruction into opcode and operands, so spacing differs from the single
// text; with all white space gone the two can be compared.
QString DecNoSpace(QString text)
{
  return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// A "path:line" place split at its last colon.
std::string DecPlaceLine(const std::string& place)
{
  const size_t colon = place.rfind(':');
  return SourceLine(place.substr(0, colon), static_cast<unsigned>(std::stoul(place.substr(colon + 1))));
}

// One row kept for the later passes over literal pools and source lines. The data flag comes from
// the core's map, not from the table's own Type column.
struct DecRow {
  U32 addr;
  U32 length;
  bool data;
  QString source;
};

TEST(DisasmExportCsv, FieldsFollowRfc4180)
{
  struct Case {
    const char* text;
    bool force;
    const char* field;
  };
  // A field is quoted when forced or when it holds a comma or a quote, and inner quotes are
  // doubled. So f(int, char) is quoted without being forced, and an empty field stays bare unless
  // forced.
  const Case cases[] = {
    {"main", false, "main"},
    {"", false, ""},
    {"", true, "\"\""},
    {"r0, r1", true, "\"r0, r1\""},
    {"f(int, char)", false, "\"f(int, char)\""},
    {"puts(\"a,b\");", true, "\"puts(\"\"a,b\"\");\""},
    {"say \"hi\"", false, "\"say \"\"hi\"\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CsvField(QString::fromLatin1(c.text), c.force), QString::fromLatin1(c.field))
      << c.text;
}

// WriteCsvTable hands the length function an address and nothing else, so the start of the range
// has to be kept here, and set before the table is written.
U32 g_decFixtureStart = 0;

// Items of 4, 0 and 4 bytes from the fixture's start; 2 elsewhere.
U32 DecFixtureLength(U32 address)
{
  switch (address - g_decFixtureStart) {
  case 0: return 4;
  case 4: return 0;
  case 6: return 4;
  default: return 2;
  }
}

TEST(DisasmExportCsv, ZeroLengthItemAdvancesByTwo)
{
  const FirmwareVariant* v = FindFirmware("demo_O0_d5");
  if (!v)
    TARSUS_MISSING() << NoFirmwareReason();
  GuiRunEnvironment env;
  AsmExportProgram program(*v);
  ASSERT_TRUE(program.Ok());
  g_decFixtureStart = static_cast<U32>(ElfApi::GetMainFuncAddr());
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/fixture.csv");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream out(&file);
    // The range is 10 bytes long: the item at 0 takes 4, the one at 4 has length 0 and moves on by
    // 2, and the one at 6 takes 4 and ends at 10, which makes 3 rows. Without the step of two the
    // writer would stay at offset 4.
    EXPECT_EQ(CDisassemblyExportDialog::WriteCsvTable(out, {CAddrRange(g_decFixtureStart, 10)}, DecFixtureLength), 3u);
  }
  // Read after the block above has closed the file, so that everything buffered is on disk for
  // Python. The header makes it four rows.
  const QJsonArray rows = ReadCsvWithPython(path);
  ASSERT_EQ(rows.size(), 4);
  const U32 offsets[] = {0, 4, 6};
  const char* lengths[] = {"4", "0", "4"};
  for (int i = 0; i < 3; ++i) {
    const QJsonArray fields = rows[i + 1].toArray();
    ASSERT_EQ(fields.size(), 9);
    EXPECT_EQ(fields[1].toString().toUInt(nullptr, 16), g_decFixtureStart + offsets[i]) << i;
    EXPECT_EQ(fields[3].toString(), QString::fromLatin1(lengths[i])) << i;
  }
}

class DisasmExportCsvVariant : public testing::TestWithParam<FirmwareVariant> {};

TEST_P(DisasmExportCsvVariant, WholeProgramReadsBackAsTheDisassembly)
{
  const FirmwareVariant& v = GetParam();
  GuiRunEnvironment env;
  AsmExportProgram program(v);
  ASSERT_TRUE(program.Ok());
  QAddrRanges ranges;
  std::vector<U32> pairs;
  for (ELF_SYM_HANDLE handle : ElfApi::GetFunctions()) {
    const CAddrRange range = ElfApi::GetSymAddrRange(handle);
    ranges.append(range);
    // The analysis gets only ranges with an address and a size, while the writer is given the
    // whole list and has to cope with the others itself.
    if (range.start != 0xFFFFFFFF && range.size) {
      pairs.push_back(range.start);
      pairs.push_back(static_cast<U32>(range.GetEnd()));
    }
  }
  // The analysis expects a count of start and end pairs, hence half the number of values.
  AnalyzeFunctionRanges(static_cast<U32>(pairs.size() / 2), pairs.data());
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/all.csv");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QTextStream out(&file);
    CDisassemblyExportDialog::WriteCsvTable(out, ranges);
  }
  const QJsonArray rows = ReadCsvWithPython(path);
  ASSERT_GT(rows.size(), 10);
  EXPECT_EQ(rows[0].toArray().size(), 9);
  EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Instruction"));
  EXPECT_EQ(rows[0].toArray()[8].toString(), QStringLiteral("Source"));

  std::map<uint64_t, RefInstruction> objdump;
  for (const RefInstruction& insn : ObjdumpDisassembly(v.Elf()))
    objdump[insn.addr] = insn;
  std::set<uint64_t> symbolStarts;
  // Only code symbols count. Names that begin with $ are ARM mapping symbols, which mark a change
  // between code and data and are no labels.
  for (const NmSymbol& sym : Nm(v.Elf()))
    if ((sym.kind == 'T' || sym.kind == 't') && sym.name[0] != '$')
      symbolStarts.insert(sym.addr);

  // Instruction numbers are right-aligned in five characters without leading zeros, as in "    1"
  // or "   12".
  const QRegularExpression numberForm(QStringLiteral("^ {0,4}[1-9][0-9]*$"));
  std::vector<DecRow> written;
  int expectedNumber = 1;
  int codeRows = 0;
  int mismatches = 0;
  int sourceRows = 0;
  U32 nextAddr = 0;
  for (int i = 1; i < rows.size(); ++i) {
    const QJsonArray row = rows[i].toArray();
    // An empty line ends a range, so numbering restarts at 1, and the next address is not compared
    // with the end of the range before.
    if (row.isEmpty()) {
      expectedNumber = 1;  // one empty line between ranges
      ASSERT_FALSE(rows[i - 1].toArray().isEmpty()) << "two empty lines before row " << i;
      continue;
    }
    ASSERT_EQ(row.size(), 9) << "row " << i;
    const QString number = row[0].toString();
    EXPECT_EQ(number.size(), 5) << i;
    EXPECT_TRUE(numberForm.match(number).hasMatch()) << number.toStdString();
    EXPECT_EQ(number.trimmed().toInt(), expectedNumber) << "row " << i;
    const U32 addr = row[1].toString().toUInt(nullptr, 16);
    const U32 length = row[3].toString().toUInt();
    // Inside a range the rows must join without gap or overlap. The first row has no predecessor
    // to compare with, but must carry a label.
    if (expectedNumber > 1) {
      EXPECT_EQ(addr, nextAddr) << "row " << i;
    } else {
      EXPECT_FALSE(row[7].toString().isEmpty()) << "first row of a range without a label at " << addr;
    }
    nextAddr = addr + (length ? length : 2);
    ++expectedNumber;
    const QString text = GetInstText(addr);
    EXPECT_EQ(DecNoSpace(row[5].toString() + row[6].toString()), DecNoSpace(text)) << "at " << addr;
    if (!row[8].toString().isEmpty())
      ++sourceRows;
    const I32 mapRow = Core::FindMapIndex(addr);
    // Map kind 1 marks data. An address without a map row counts as code and so has to match an
    // objdump instruction.
    const bool data = mapRow >= 0 && Core::GetMapRow(mapRow)->kind == 1;
    written.push_back({addr, length, data, row[8].toString()});
    if (!data) {
      ++codeRows;
      const auto found = objdump.find(addr);
      // Differences are counted here and judged once after the loop, so that a shifted table does
      // not produce a failure for each row.
      if (found == objdump.end() || found->second.length != static_cast<int>(length))
        ++mismatches;
    }
    // The number has already been raised, so "greater than 2" means the second row of the range or
    // later; the first row's label was checked above.
    if (symbolStarts.count(addr) && expectedNumber > 2) {
      EXPECT_FALSE(row[7].toString().isEmpty()) << "no label where a symbol starts at " << addr;
    }
  }
  EXPECT_GT(codeRows, 0);
  EXPECT_GT(sourceRows, 0);
  EXPECT_EQ(mismatches, 0) << "instruction rows not at objdump's addresses and lengths, of " << codeRows;

  // Literal pools: objdump's data items inside the exported functions are
  // data rows of the same length, and every data row is one of them.
  std::map<U32, const DecRow*> byAddr;
  // The map points into the vector of rows, which must not grow from here on.
  for (const DecRow& r : written)
    byAddr[r.addr] = &r;
  int pools = 0;
  for (const CAddrRange& range : ranges) {
    if (range.start == 0xFFFFFFFF || range.size == 0)
      continue;
    // Starts at the first objdump item at or after the range's start and stops before its end,
    // which does not belong to the range.
    for (auto it = objdump.lower_bound(range.start); it != objdump.end() && it->first < range.GetEnd(); ++it) {
      if (!it->second.data)
        continue;
      ++pools;
      const auto found = byAddr.find(static_cast<U32>(it->first));
      ASSERT_NE(found, byAddr.end()) << "no row at objdump's data item at " << it->first;
      EXPECT_TRUE(found->second->data) << "objdump's data item is no data row at " << it->first;
      EXPECT_EQ(found->second->length, static_cast<U32>(it->second.length)) << "data item at " << it->first;
    }
  }
  // The opposite direction: the loop above finds pools the table missed, this one finds data rows
  // that objdump does not have.
  for (const DecRow& r : written) {
    if (!r.data)
      continue;
    const auto found = objdump.find(r.addr);
    EXPECT_TRUE(found != objdump.end() && found->second.data) << "data row where objdump has none at " << r.addr;
  }
  EXPECT_GT(pools, 0);
  RecordProperty("pool_items", pools);

  // Source: where addr2line's line changes from one row to the next (from
  // no line before the first), that line trimmed; elsewhere nothing. Where
  // the store answers another line for a known reason, its line counts.
  std::vector<uint64_t> addrs;
  for (const DecRow& r : written)
    addrs.push_back(r.addr);
  const auto places = Addr2line(v.Elf(), addrs, true, true);
  // The answers are matched to the rows by index alone, so a differing count would compare the
  // wrong lines.
  ASSERT_EQ(places.size(), written.size());
  std::string previous = "??:0";
  int changes = 0;
  int deviations = 0;
  for (size_t i = 0; i < written.size(); ++i) {
    const DecRow& r = written[i];
    const bool known = !places[i].empty() && places[i][0].line != 0 && places[i][0].file != "??";
    std::string place = known ? places[i][0].file + ":" + std::to_string(places[i][0].line) : "??:0";
    const std::string ours = DeviationPlaceText(ElfApi::GetSrcLoc(r.addr));
    if (ours != place) {
      AddrAnswer answer;
      answer.address = r.addr;
      answer.function = ElfApi::GetSymName(ElfApi::GetFuncAtAddr(r.addr, false), 0).toStdString();
      for (const SourcePlace& p : places[i])
        answer.refFunctions.insert(p.function);
      answer.place = ours;
      answer.refPlace = place;
      // Only a deviation of a listed kind is accepted, and then our own line becomes the expected
      // one. Any other is a failure, and the row is left out without touching the previous place.
      if (!ClassifyDeviation(kLineDeviations, answer)) {
        ADD_FAILURE() << "line at " << r.addr << ": ours " << ours << ", addr2line " << place;
        continue;
      }
      ++deviations;
      place = ours;
    }
    const bool changed = place != previous;
    previous = place;
    const std::string want = changed && place != "??:0" ? DecPlaceLine(place) : std::string();
    EXPECT_EQ(r.source.toStdString(), want) << "row at " << r.addr << " (" << place << ")";
    changes += changed && place != "??:0";
  }
  EXPECT_GT(changes, 0);
  RecordProperty("source_lines", changes);
  RecordProperty("line_deviations", deviations);
}

std::vector<FirmwareVariant> DecLittleEndianVariants()
{
  std::vector<FirmwareVariant> variants;
  for (const FirmwareVariant& v : FirmwareVariants())
    if (!v.bigEndian)
      variants.push_back(v);
  return variants;
}

INSTANTIATE_TEST_SUITE_P(Firmware, DisasmExportCsvVariant, testing::ValuesIn(DecLittleEndianVariants()),
                         [](const testing::TestParamInfo<FirmwareVariant>& info) { return info.param.name; });

TEST(DisasmExportCsv, LongRangeStopsAtTheRowLimitWithAWarning)
{
  GuiRunEnvironment env;
  AsmExportProgram program(TARSUS_MEDIUM_FIRMWARE, false, false);
  ASSERT_TRUE(program.Ok());
  // Builds one range from the lowest function start to the highest function end, gaps included, to
  // get a range long enough to hit the limit.
  U32 start = 0xFFFFFFFF;
  U32 end = 0;
  for (ELF_SYM_HANDLE handle : ElfApi::GetFunctions()) {
    const CAddrRange range = ElfApi::GetSymAddrRange(handle);
    if (range.start == 0xFFFFFFFF || !range.size)
      continue;
    start = qMin(start, range.start);
    end = qMax<U32>(end, static_cast<U32>(range.GetEnd()));
  }
  // With at most four bytes to a row, more than four times the limit in bytes is certain to need
  // more rows than the limit allows.
  ASSERT_GT(end - start, 4u * CDisassemblyExportDialog::kMaxCsvRowsPerRange);
  // Has to exist before the table is written, or the warning would be missed.
  MessageCapture messages;
  QString text;
  QTextStream out(&text);
  const U64 rows = CDisassemblyExportDialog::WriteCsvTable(out, {CAddrRange(start, end - start)});
  EXPECT_EQ(rows, U64(CDisassemblyExportDialog::kMaxCsvRowsPerRange));
  EXPECT_EQ(messages.Texts().filter(QStringLiteral("stopped at")).size(), 1) << messages.Texts().join('\n').toStdString();
}

}  // namespace
}  // namespace tarsus::test
