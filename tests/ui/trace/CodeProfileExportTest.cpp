// The code profile report and CSV writers: the report of one function with
// known counts character for character; on the demo firmware the CSV headers,
// the instruction rows against objdump and nm, the source line rows against
// the files on disk, and the export scopes with checked items; two source
// files of one name in different directories (a program assembled at test
// time); and the file writer's failure.
#include "tests/ui/trace/CodeProfileFixture.h"
#include "tests/support/Missing.h"

#include "core/PathUtils.h"
#include "tests/support/CrossTools.h"
#include "tests/support/ObjdumpCompare.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/ToolRunner.h"
#include "ui/trace/CodeProfileExport.h"
#include "ui/trace/CodeProfileStatistics.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace tarsus::test::codeprofile_export {

using codeprofile::FindChild;
using codeprofile::FindFunction;
using codeprofile::LoadProfileProgram;
using codeprofile::ProfileProgram;

// Writes the padding of an expected line as a number, so that column widths can be added up in the
// tests.
QString S(int n)
{
  return QString(n, QLatin1Char(' '));
}

// The lines of a text without the empty one after its last line end.
QStringList Lines(const QString& text)
{
  // A text that ends in a line end splits into one empty string too many. Only that one is
  // removed: "a\n\n" gives "a" and an empty line, and an empty text gives no lines at all.
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.last().isEmpty())
    lines.removeLast();
  return lines;
}

// The rows of a CSV text without its header, each split at commas (no cell
// of these tests holds one).
std::vector<QStringList> Rows(const QString& csv)
{
  std::vector<QStringList> rows;
  const QStringList lines = Lines(csv);
  // Starts at 1 to skip the header. The quotes stay part of their cells, so a function name is
  // compared as "\"main\"".
  for (int i = 1; i < lines.size(); ++i)
    rows.push_back(lines[i].split(QLatin1Char(',')));
  return rows;
}

void ForEachItem(const CodeProfileItem& item, const std::function<void(const CodeProfileItem&)>& visit)
{
  // The item itself comes before its children, so a walk that starts at a function also visits
  // that function.
  visit(item);
  for (const auto& child : item.children)
    ForEachItem(*child, visit);
}

CodeProfileItem MakeItem(U32 kind, const QString& name)
{
  CodeProfileItem item;
  item.kind = kind;
  item.name = name;
  return item;
}

CodeProfileExportScope CheckedScope(int scope, U32 kind, const QString& name)
{
  CodeProfileExportScope result;
  result.scope = scope;
  // The result is the number of a Qt check state, 2 for Qt::Checked and 0 for Qt::Unchecked.
  // Parents of a match answer 0 and not the partial state. Kind and name are captured by value, so
  // the scope stays usable after this function returns.
  result.checkState = [kind, name](const CodeProfileItem& item) {
    return item.kind == kind && item.name == name ? 2 : 0;
  };
  return result;
}

// ---- The worked example ----

// main: 20 source lines, 12 covered; 150 instructions, 98 covered; run 5
// times, 1,234,567 fetches, 1,000,000 executions; then 17 fetches nothing
// accounts for.
CodeProfileItem ExampleTree()
{
  CodeProfileItem root = MakeItem(CPI_ROOT, QString());
  CodeProfileItem* file = root.Append(MakeItem(CPI_FILE, QStringLiteral("main.c")));
  CodeProfileItem main = MakeItem(CPI_FUNCTION, QStringLiteral("main"));
  // The reference points into the local item, so the counts are filled in before the item is moved
  // into the tree below.
  CodeProfileStats& s = main.stats[CP_FILTERED];
  s.lineCount = 20;
  s.coveredLines = 12;
  s.instCount = 150;
  s.coveredInsts = 98;
  s.runCount = 5;
  // Fetches and executions differ on purpose: the report prints the first and the CSV the second,
  // so a mix-up of the two would show.
  s.fetchCount = 1234567;
  s.execCount = 1000000;
  // The unfiltered block must not be what is written.
  main.stats[CP_UNFILTERED].fetchCount = 99;
  file->Append(std::move(main));
  // Stands at the top level without children, yet the report gives it a group line and an indented
  // data line. Its 17 fetches enter the total: 1,234,567 + 17 = 1,234,584.
  CodeProfileItem unaccounted = MakeItem(CPI_UNACCOUNTED, QStringLiteral("[Unaccounted]"));
  unaccounted.stats[CP_FILTERED].fetchCount = 17;
  root.Append(std::move(unaccounted));
  root.Renumber();
  return root;
}

TEST(CodeProfileExportReport, WorkedExampleCharacterForCharacter)
{
  const CodeProfileItem root = ExampleTree();
  const CodeProfileReportHeader header{QStringLiteral("/p/Demo.tdebug"), QStringLiteral("/p/demo.elf"),
                                       QDate(2026, 12, 11)};
  // A rule spans the columns of its table: 45 + 1 + 45 + 1 + 45 characters for coverage and 45 + 1
  // + 30 + 1 + 30 for the profile.
  const QString coverageRule = QString(45, '-') + '+' + QString(45, '-') + '+' + QString(45, '-');
  const QString profileRule = QString(45, '-') + '+' + QString(30, '-') + '+' + QString(30, '-');
  // Two blanks of indent, four letters and 39 blanks fill the name column of 45.
  const QString mainName = S(2) + "main" + S(39) + "|";
  // A coverage cell adds up as 15 characters for "12 /", 13 for "20", 15 for "60.0%" and 2 blanks,
  // 45 in all; in the last column the 2 blanks are missing. 12 of 20 is 60.0%, 98 of 150 is 65.3%,
  // and 0 of 0 is printed as 0.0%. The profile cells keep their blanks at the end and group digits
  // in threes.
  const QStringList want = {
      "Tarsus Code Profile Report",
      "",
      "Project:       /p/Demo.tdebug",
      "Application:   /p/demo.elf",
      "Date:          11 Dec 2026",
      "",
      "",
      "Code Coverage Summary",
      "",
      "Module/Function" + S(30) + "|" + S(16) + "Source Lines" + S(17) + "|" + S(16) + "Instructions" + S(17),
      coverageRule,
      "main.c" + S(39) + "|" + S(45) + "|" + S(45),
      mainName + S(11) + "12 /" + S(11) + "20" + S(10) + "60.0%" + S(2) + "|" + S(11) + "98 /" + S(10) + "150" +
          S(10) + "65.3%",
      "[Unaccounted]" + S(32) + "|" + S(45) + "|" + S(45),
      S(2) + "[Unaccounted]" + S(30) + "|" + S(12) + "0 /" + S(12) + "0" + S(11) + "0.0%" + S(2) + "|" + S(12) +
          "0 /" + S(12) + "0" + S(11) + "0.0%",
      coverageRule,
      S(2) + "Total" + S(38) + "|" + S(11) + "12 /" + S(11) + "20" + S(10) + "60.0%" + S(2) + "|" + S(11) +
          "98 /" + S(10) + "150" + S(10) + "65.3%",
      "",
      "",
      "Code Profile Summary",
      "",
      "Module/Function" + S(30) + "|" + S(10) + "Run Count" + S(11) + "|" + S(9) + "Fetch Count" + S(10),
      profileRule,
      "main.c" + S(39) + "|" + S(30) + "|" + S(30),
      mainName + S(27) + "5" + S(2) + "|" + S(19) + "1 234 567" + S(2),
      "[Unaccounted]" + S(32) + "|" + S(30) + "|" + S(30),
      S(2) + "[Unaccounted]" + S(30) + "|" + S(27) + "0" + S(2) + "|" + S(26) + "17" + S(2),
      profileRule,
      S(2) + "Total" + S(38) + "|" + S(27) + "5" + S(2) + "|" + S(19) + "1 234 584" + S(2),
  };
  const QString report = FormatCodeProfileReport(root, CodeProfileExportScope(), header);
  EXPECT_TRUE(report.endsWith('\n'));
  const QStringList lines = Lines(report);
  // A fatal check, because the loop below indexes both lists with one counter.
  ASSERT_EQ(lines.size(), want.size()) << report.toStdString();
  for (int i = 0; i < want.size(); ++i) {
    EXPECT_EQ(lines[i], want[i]) << "line " << i + 1;
  }

  // The CSV form of the same function.
  const auto items = CollectCodeProfileCsvItems(root, CSV_FUNCS, CodeProfileExportScope());
  // The CSV writes 1000000 without the digit groups of the report, and the unaccounted item, which
  // has a data line there, gives no row here.
  EXPECT_EQ(FormatCodeProfileCsv(items, CSV_FUNCS),
            "Function,Executable Source Lines,Executable Source Lines Covered,Instructions,Instructions Covered,"
            "Run Count,Instructions Executed\n\"main\",20,12,150,98,5,1000000\n");
}

TEST(CodeProfileExportReport, LongNamesPushTheColumns)
{
  CodeProfileItem root = MakeItem(CPI_ROOT, QString());
  const QString name(50, QLatin1Char('f'));
  root.Append(MakeItem(CPI_FUNCTION, name))->stats[CP_FILTERED].runCount = 1234;
  const QStringList lines = Lines(FormatCodeProfileReport(root, CodeProfileExportScope(), {}));
  // Indent and name take 52 characters where the column has 45. The name is not cut, and the bar
  // follows it directly. The count cell keeps its width: 23 blanks, "1 234" and 2 blanks make 30.
  EXPECT_TRUE(lines.contains(S(2) + name + "|" + S(23) + "1 234" + S(2) + "|" + S(27) + "0" + S(2)));
  // An invalid date leaves the value empty, while the label is still padded to the 15 characters
  // that "Project:" also takes.
  EXPECT_TRUE(lines.contains("Date:" + S(10)));  // no date given
}

// Functions of equal names all stay, the one met later first.
TEST(CodeProfileExportCsv, EqualFunctionNamesAllStay)
{
  CodeProfileItem root = MakeItem(CPI_ROOT, QString());
  // "Helper" and "helper" are equal when case is ignored. The run counts differ in each entry, so
  // they tell which file a row came from: 3 before 1 shows that the one from a.c, met later, comes
  // first.
  const struct {
    const char* file;
    const char* function;
    U64 runs;
  } kTree[] = {{"b.c", "Helper", 1}, {"b.c", "zeta", 2}, {"a.c", "helper", 3}, {"a.c", "alpha", 4}};
  CodeProfileItem* file = nullptr;
  for (const auto& entry : kTree) {
    // A new file item starts when the name changes, so entries of one file must stand next to each
    // other in the table.
    if (!file || file->name != entry.file)
      file = root.Append(MakeItem(CPI_FILE, entry.file));
    file->Append(MakeItem(CPI_FUNCTION, entry.function))->stats[CP_FILTERED].runCount = entry.runs;
  }
  root.Renumber();
  QStringList rows;
  // Cell 0 is the quoted function name and cell 5 the run count.
  for (const QStringList& row : Rows(FormatCodeProfileCsv(CollectCodeProfileCsvItems(root, CSV_FUNCS, {}), CSV_FUNCS)))
    rows << row[0] + ":" + row[5];
  EXPECT_EQ(rows.join(' '), "\"alpha\":4 \"helper\":3 \"Helper\":1 \"zeta\":2");
}

// ---- On the demo firmware ----

const char* const kVariant = "demo_mps2_soft_O0_d5";
// Holds the probe's stream code, whose source lines pass string literals.
const char* const kStreamsVariant = "demo_mps2_systick_O0_d5";

class CodeProfileExportDemo : public ProfileProgram {
protected:
  // Keeps the path of the ELF file for objdump besides loading the program. An unknown variant
  // leaves the path empty, and the result is that of the load alone.
  bool Load(const char* variant)
  {
    elf_ = FindFirmware(variant) ? FindFirmware(variant)->Elf() : std::string();
    return LoadProfileProgram(variant);
  }

  std::string elf_;
};

TEST_F(CodeProfileExportDemo, HeadersAndInstructionsAsObjdump)
{
  if (!Load(kVariant))
    TARSUS_MISSING() << NoFirmwareReason();
  CCodeProfileDataModel model;
  model.Rebuild(false, true);
  const CodeProfileItem* main = FindFunction(model.GetRoot(), "main");
  ASSERT_NE(main, nullptr);
  // Every instruction of main fetched twice.
  std::vector<U32> mainInsts;
  ForEachItem(*main, [&](const CodeProfileItem& i) {
    if (i.kind == CPI_INST)
      mainInsts.push_back(i.address);
  });
  ASSERT_GT(mainInsts.size(), 5u);
  // Each pass adds one fetch to every instruction of main, so two passes give two runs.
  for (int pass = 0; pass < 2; ++pass)
    CodeProfile_AddFetches(U32(mainInsts.size()), mainInsts.data());
  // The new fetches reach the statistics in the tree only through this call. It keeps the items in
  // place: the pointer to main is used again further down.
  model.RecomputeStatistics();
  const CodeProfileItem& root = model.GetRoot();

  // Indexed by the variant's value, so the order of the strings must be that of CSV_FUNCS,
  // CSV_LINES and CSV_INSTS.
  const char* const kHeaders[] = {
      "Function,Executable Source Lines,Executable Source Lines Covered,Instructions,Instructions Covered,Run Count,"
      "Instructions Executed",
      "File,Line,Content,Instructions,Instructions Covered,Instructions Fetched,Instructions Executed,"
      "Instructions Not Executed",
      "Address,Opcode,Times Fetched,Times Executed,Times Not Executed,Is Conditional"};
  for (int variant : {CSV_FUNCS, CSV_LINES, CSV_INSTS}) {
    const QString csv = FormatCodeProfileCsv({}, variant);
    EXPECT_EQ(csv, QString::fromLatin1(kHeaders[variant]) + '\n') << "variant " << variant;
  }

  // The instructions objdump lists in every function and in the lines
  // outside functions.
  const std::vector<RefInstruction> disassembly = ObjdumpDisassembly(elf_);
  QAddrRanges ranges;
  ForEachItem(root, [&](const CodeProfileItem& i) {
    if (i.kind == CPI_FUNCTION)
      ranges << CAddrRange(i.address, i.size);
    if (i.kind == CPI_LINE && i.parent && i.parent->kind == CPI_NO_FUNCTION)
      ranges << i.ranges;
  });
  // The map sorts by address and holds an address once even where ranges overlap, which is how the
  // rows must come out. Data words inside the code are left out. The pointers refer to the vector
  // above, which must not change while they are in use.
  std::map<U64, const RefInstruction*> want;
  for (const RefInstruction& insn : disassembly)
    for (const CAddrRange& range : ranges)
      if (!insn.data && insn.addr >= range.start && insn.addr < range.GetEnd())
        want[insn.addr] = &insn;

  // The walk fills the text cache itself.
  ClearDisassemblyCache();
  const std::vector<QStringList> rows =
    Rows(FormatCodeProfileCsv(CollectCodeProfileCsvItems(root, CSV_INSTS, {}), CSV_INSTS));
  // Must be fatal: the loop advances one iterator of the map for each row, and more rows than
  // entries would run past its end.
  ASSERT_EQ(rows.size(), want.size());
  const std::set<U32> fetched(mainInsts.begin(), mainInsts.end());
  // Only mnemonics whose answer is clear are listed. One in neither set, such as "cbz", still has
  // its other cells compared, but not its conditional flag.
  const std::set<std::string> kCondBranches = {"beq", "bne", "bcs", "bcc", "bhs", "blo", "bmi", "bpl", "bvs",
                                               "bvc", "bhi", "bls", "bge", "blt", "bgt", "ble"};
  const std::set<std::string> kPlain = {"push", "pop", "bl", "bx", "str", "ldr", "movs"};
  int conditional = 0, plain = 0;
  auto it = want.begin();
  for (const QStringList& row : rows) {
    ASSERT_EQ(row.size(), 6) << row.join(',').toStdString();
    const RefInstruction& insn = *it++->second;
    SCOPED_TRACE(row.join(',').toStdString());
    EXPECT_EQ(row[0], QString::asprintf("0x%08X", U32(insn.addr)));
    const std::string objdump = CanonicalObjdump(insn);
    const std::string plugin = CanonicalPlugin(row[1].toStdString());
    // Compares the text up to the first blank, which leaves out the operands. Without a blank,
    // find() gives npos and substr() takes the whole text.
    EXPECT_EQ(plugin.substr(0, plugin.find(' ')), objdump.substr(0, objdump.find(' ')));
    const QString times = fetched.count(U32(insn.addr)) ? QStringLiteral("2") : QStringLiteral("0");
    // Cells 2 to 4 are fetched, executed and not executed: "2,2,0" inside main and "0,0,0"
    // elsewhere.
    EXPECT_EQ(row.mid(2, 3), QStringList({times, times, "0"}));
    // Drops a width suffix, so that "beq.n" is looked up as "beq".
    const std::string mnemonic = insn.mnemonic.substr(0, insn.mnemonic.find('.'));
    if (kCondBranches.count(mnemonic)) {
      ++conditional;
      EXPECT_EQ(row[5], "1");
    } else if (kPlain.count(mnemonic)) {
      ++plain;
      EXPECT_EQ(row[5], "0");
    }
  }
  // Without these two checks the test would also pass if no instruction had fallen into one of the
  // sets.
  EXPECT_GT(conditional, 0);
  EXPECT_GT(plain, 0);

  // main's function row: run count and executions from the fetches above.
  QStringList mainRow;
  for (const QStringList& row : Rows(FormatCodeProfileCsv(CollectCodeProfileCsvItems(root, CSV_FUNCS, {}), CSV_FUNCS)))
    if (row[0] == "\"main\"")
      mainRow = row;
  ASSERT_EQ(mainRow.size(), 7);
  const CAddrRange mainRange(main->address, main->size);
  // Counts main's instructions from objdump alone. With 30 of them, the row would have to show 30
  // instructions, 2 runs and 60 executions.
  const auto mainObjdump = std::count_if(disassembly.begin(), disassembly.end(), [&](const RefInstruction& insn) {
    return !insn.data && insn.addr >= mainRange.start && insn.addr < mainRange.GetEnd();
  });
  EXPECT_EQ(mainRow[3].toLongLong(), mainObjdump);
  EXPECT_EQ(mainRow[5], "2");
  EXPECT_EQ(mainRow[6].toLongLong(), 2 * mainObjdump);
}

TEST_F(CodeProfileExportDemo, SourceLinesAsTheFiles)
{
  if (!Load(kStreamsVariant))
    TARSUS_MISSING() << NoFirmwareReason();
  CCodeProfileDataModel model;
  model.Rebuild(false, true);
  const auto items = CollectCodeProfileCsvItems(model.GetRoot(), CSV_LINES, {});
  const QStringList lines = Lines(FormatCodeProfileCsv(items, CSV_LINES));
  // One header and one line for each item, so that line i + 1 belongs to item i throughout the
  // loop.
  ASSERT_EQ(lines.size(), int(items.size()) + 1);
  std::map<QString, QStringList> files;
  int literals = 0, readable = 0;
  bool streamsLine = false;
  for (size_t i = 0; i < items.size(); ++i) {
    const CodeProfileItem& item = *items[i];
    const QString path = CSrcLoc::GetFilePath(item.srcLoc);
    if (!files.count(path)) {
      // The C library's sources are not installed: their lines stay empty.
      QFile file(path);
      // Each file is read once. A file that cannot be opened leaves an empty list, while splitting
      // even an empty text gives one element, so only files that were opened count as readable.
      files[path] = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n') : QStringList();
      readable += !files[path].isEmpty();
    }
    const QStringList& text = files[path];
    const U32 line = item.srcLoc.line;  // 0 for "[NoLine]"
    const QString source = line >= 1 && line <= U32(text.size()) ? text[int(line) - 1] : QString();
    // The writer turns double quotes into single ones, so that a cell cannot end early, and drops
    // carriage returns. Both calls change the string in place, hence the copy: the untouched line
    // is searched for quotes below.
    const QString content = QString(source).replace('"', '\'').remove('\r');
    const CodeProfileStats& s = item.stats[CP_FILTERED];
    // Nothing was fetched in this test, so the four counts after the instructions are 0.
    EXPECT_EQ(lines[int(i) + 1], QStringLiteral("\"%1\",%2,\"%3\",%4,0,0,0,0")
                                     .arg(GetFileName(path))
                                     .arg(item.srcLoc.line)
                                     .arg(content)
                                     .arg(s.instCount));
    literals += source.contains('"');
    // One line is spelled out in full, so that the replaced quotes are also checked against a text
    // that was not computed by the same steps.
    streamsLine |= lines[int(i) + 1] == "\"streams.c\",134,\"  itm_puts('ITM line ');\"," +
                                            QString::number(s.instCount) + ",0,0,0,0";
    // Ordered by lower-case file name, path and line, each line once.
    if (i > 0) {
      const CodeProfileItem& before = *items[i - 1];
      const QString beforePath = CSrcLoc::GetFilePath(before.srcLoc);
      const auto key = [](const QString& p, U32 line) { return std::make_tuple(GetFileName(p).toLower(), p, line); };
      // Strictly less, so a repeated line fails just like a wrong order. The path comes second in
      // the key and separates files that share a name.
      EXPECT_LT(key(beforePath, before.srcLoc.line), key(path, item.srcLoc.line)) << lines[int(i) + 1].toStdString();
    }
  }
  EXPECT_GT(literals, 2);
  EXPECT_GT(readable, 5);
  EXPECT_TRUE(streamsLine);
}

// One selection to export. An empty name in checked means that nothing is selected.
struct ScopeCase {
  const char* name;
  int scope;
  bool byFile;
  U32 checkedKind;
  const char* checked;
};

const ScopeCase kScopeCases[] = {
    {"one function", CP_SCOPE_FUNCTIONS, false, CPI_FUNCTION, "factorial"},
    {"one file", CP_SCOPE_MODULES, true, CPI_FILE, "recursion.c"},
    {"nothing checked", CP_SCOPE_FUNCTIONS, false, CPI_FUNCTION, ""},
};

TEST_F(CodeProfileExportDemo, ScopesExportTheCheckedItems)
{
  if (!Load(kVariant))
    TARSUS_MISSING() << NoFirmwareReason();
  CCodeProfileDataModel model;
  for (const ScopeCase& c : kScopeCases) {
    SCOPED_TRACE(c.name);
    // The option has to be set before Rebuild(), which makes the tree. The case with a file needs
    // the grouping, because its file item is looked up directly below the root.
    model.SetOption(CP_OPTION_GROUP_BY_FILE, c.byFile);
    model.Rebuild(false, true);
    const CodeProfileItem& root = model.GetRoot();
    const CodeProfileExportScope scope = CheckedScope(c.scope, c.checkedKind, c.checked);
    const CodeProfileItem* checked = c.checkedKind == CPI_FILE ? FindChild(root, c.checked)
                                                               : FindFunction(root, c.checked);

    // What the checked item holds: its functions (or itself) and lines.
    QStringList functions, groups;
    std::set<U32> lines;  // one file: each line once
    // The expected rows are gathered from the tree itself. Inlined functions and the group of code
    // without a function count as rows too, and the names get the quotes of their CSV cells.
    if (checked) {
      ForEachItem(*checked, [&](const CodeProfileItem& i) {
        if (i.kind == CPI_FUNCTION || i.kind == CPI_INLINED_FUNCTION || i.kind == CPI_NO_FUNCTION)
          functions << "\"" + i.name + "\"";
        if (i.kind == CPI_LINE)
          lines.insert(i.srcLoc.line);
      });
      if (checked->kind == CPI_FILE)
        groups << checked->name;
    } else {
      // Only the case with the empty name may find no item; a misspelt name in the table would
      // fail here.
      EXPECT_STREQ(c.checked, "");
    }
    EXPECT_EQ(functions.isEmpty(), !checked);
    functions.sort(Qt::CaseInsensitive);

    QStringList names;
    for (const QStringList& row :
         Rows(FormatCodeProfileCsv(CollectCodeProfileCsvItems(root, CSV_FUNCS, scope), CSV_FUNCS)))
      names << row[0];
    // The names are compared in the order of the CSV, so this also checks that its rows are sorted
    // without regard to case.
    EXPECT_EQ(names, functions);
    std::vector<U32> rowLines;
    std::set<QString> rowFiles;
    for (const QStringList& row :
         Rows(FormatCodeProfileCsv(CollectCodeProfileCsvItems(root, CSV_LINES, scope), CSV_LINES))) {
      rowFiles.insert(row[0]);
      rowLines.push_back(row[1].toUInt());
    }
    // The set is sorted and holds a line once, so rows out of order or repeated would differ from
    // it.
    EXPECT_EQ(rowLines, std::vector<U32>(lines.begin(), lines.end()));
    EXPECT_LE(rowFiles.size(), 1u);

    // The report's rows: the group line of a checked file, a data line per
    // function; the totals are the data lines' sums.
    const QStringList report = Lines(FormatCodeProfileReport(root, scope, {}));
    // The first rule follows the column heads and the second precedes the total, so the rows of
    // the coverage table lie between them. A rule that is not found gives -1 and fails the checks
    // below.
    const int rule = int(report.indexOf(QRegularExpression("^-+\\+-+\\+-+$")));
    const int end = int(report.indexOf(QRegularExpression("^-+\\+-+\\+-+$"), rule + 1));
    ASSERT_GT(rule, 0);
    ASSERT_GT(end, rule);
    QStringList reportGroups, reportNames;
    for (int i = rule + 1; i < end; ++i) {
      // Two blanks of indent mark a data line, and other lines name a group. The name is the text
      // between the indent and the first bar.
      if (report[i].startsWith(S(2)))
        reportNames << "\"" + report[i].mid(2, report[i].indexOf('|') - 2).trimmed() + "\"";
      else
        reportGroups << report[i].left(report[i].indexOf('|')).trimmed();
    }
    // Sorted here because the order of the rows in the report is not what this test compares.
    reportNames.sort(Qt::CaseInsensitive);
    EXPECT_EQ(reportNames, functions);
    EXPECT_EQ(reportGroups, groups);
    if (!checked) {
      // With nothing exported the total line is still written, and 0 of 0 gives 0.0%.
      EXPECT_EQ(report[end + 1], S(2) + "Total" + S(38) + "|" + S(12) + "0 /" + S(12) + "0" + S(11) + "0.0%" + S(2) +
                                     "|" + S(12) + "0 /" + S(12) + "0" + S(11) + "0.0%");
    }
  }
}

// ---- Two files of one name ----

// Two directories with a util.c each, named by one assembled program.
const char kTwoUtilSource[] = R"(
  .syntax unified
  .thumb
  .text
  .file 1 "DIR/a/util.c"
  .file 2 "DIR/b/util.c"
  .global entry
  .type entry, %function
  .thumb_func
entry:
  .loc 1 5 0
  movs r0, #1
  .loc 2 3 0
  movs r1, #2
  .loc 2 5 0
  adds r0, r0, r1
  b .
  .size entry, . - entry
)";

const char* const kUtilTexts[2] = {"int a;\n\nint x;\n\nint y = \"a\";\n", "int b;\n\nint z;\n\nint w = 2;\n"};

TEST_F(ProfileProgram, SameFileNamesInTwoDirectoriesKeepTheirRows)
{
  if (!HaveProgram("arm-none-eabi-gcc"))
    TARSUS_MISSING() << "arm-none-eabi-gcc is not in PATH";
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString paths[2];
  for (int f = 0; f < 2; ++f) {
    paths[f] = dir.filePath(f == 0 ? "a/util.c" : "b/util.c");
    ASSERT_TRUE(QDir().mkpath(GetDirectory(paths[f])));
    QFile file(paths[f]);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kUtilTexts[f]);
  }
  const QString source = dir.filePath("twoutil.S");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Both .file directives get the absolute directory, so the paths in the debug information equal
  // those in paths[].
  file.write(QByteArray(kTwoUtilSource).replace("DIR", dir.path().toUtf8()));
  // Closed before the compiler runs, so that the whole text is on disk when it reads the file.
  file.close();
  const std::string elf = dir.filePath("twoutil.elf").toStdString();
  const ToolResult built = RunTool({"arm-none-eabi-gcc", "-mcpu=cortex-m4", "-mthumb", "-g", "-nostdlib",
                                    "-Wl,-Ttext=0x1000", "-Wl,-e,entry", source.toStdString(), "-o", elf});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(elf)), 0);
  U32 ids[2];
  for (int f = 0; f < 2; ++f) {
    ids[f] = ElfApi::GetSrcFileId(paths[f]);
    // The id must lead back to the full path. Going by the bare name, the two files could not be
    // told apart.
    ASSERT_EQ(CSrcLoc::GetFilePath(CSrcLoc(ids[f], 1)), paths[f]);
  }
  ASSERT_NE(ids[0], ids[1]);

  // b's file first; a's line 5 met twice, the later one (fetched 7 times) stays.
  const struct {
    int file;
    U32 line;
    U64 fetches;
  } kLines[] = {{1, 5, 1}, {1, 3, 2}, {0, 5, 3}, {0, 5, 7}};
  CodeProfileItem root = MakeItem(CPI_ROOT, QString());
  for (const auto& entry : kLines) {
    CodeProfileItem* file = nullptr;
    // Looks for the file item by id, since both items are named "util.c" and a search by name
    // would merge them.
    for (const auto& child : root.children)
      if (child->fileId == ids[entry.file])
        file = child.get();
    if (!file) {
      CodeProfileItem item = MakeItem(CPI_FILE, QStringLiteral("util.c"));
      item.fileId = ids[entry.file];
      item.srcLoc = CSrcLoc(ids[entry.file], 0);
      file = root.Append(std::move(item));
    }
    CodeProfileItem line = MakeItem(CPI_LINE, QString::number(entry.line));
    line.srcLoc = CSrcLoc(ids[entry.file], entry.line);
    line.stats[CP_FILTERED].fetchCount = entry.fetches;
    file->Append(std::move(line));
  }
  root.Renumber();
  const QString csv = FormatCodeProfileCsv(CollectCodeProfileCsvItems(root, CSV_LINES, {}), CSV_LINES);
  // The input order b:5, b:3, a:5, a:5 comes out as a:5, b:3, b:5, sorted by path and then by
  // line. The second a:5 with 7 fetches replaces the first with 3. With no executions recorded,
  // all fetches also appear as not executed: "0,0,7,0,7".
  const QStringList want = {"\"util.c\",5,\"int y = 'a';\",0,0,7,0,7", "\"util.c\",3,\"int z;\",0,0,2,0,2",
                            "\"util.c\",5,\"int w = 2;\",0,0,1,0,1"};
  EXPECT_EQ(Lines(csv).mid(1), want);
}

// ---- Writing ----

TEST(CodeProfileExportFile, WritesLatin1AndReportsFailures)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("report.txt");
  QString error;
  // The first text has 6 characters and the second 5, so a file that was not truncated would still
  // end in the old "x".
  ASSERT_EQ(WriteCodeProfileFile(path, QStringLiteral("caf\u00e9\nx"), &error), 0) << error.toStdString();
  ASSERT_EQ(WriteCodeProfileFile(path, QStringLiteral("d\u00e9j\u00e0\n"), &error), 0) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("d\xe9j\xe0\n"));  // truncated, one byte per character

  const QString bad = dir.filePath("missing/report.csv");
  EXPECT_EQ(WriteCodeProfileFile(bad, QStringLiteral("x"), &error), -1);
  EXPECT_TRUE(error.startsWith(bad + ": ")) << error.toStdString();
  // Some text has to follow the path and the ": ", so that the message also gives a reason.
  EXPECT_GT(error.size(), bad.size() + 2);
  // A null pointer for the error text is allowed, and the failure is then reported by the result
  // alone.
  EXPECT_EQ(WriteCodeProfileFile(dir.path(), QStringLiteral("x"), nullptr), -1);  // a directory
}

}  // namespace tarsus::test::codeprofile_export
