/*
 * Turns a built profile tree into text and writes that text to disk. The report path walks the
 * tree twice with WriteRows, once per table, and sums the printed rows into a total line. The CSV
 * path first flattens the tree into a list of item pointers, then sorts it, and formats one line
 * per pointer, so the tree must outlive that list. Both paths ask the export scope at each item
 * they reach, and a refused item takes its whole subtree with it. Formatting just returns a
 * string; opening and writing the output file is a separate last step.
 */
#include "ui/trace/CodeProfileExport.h"

#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "device/CodeProfile.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace {

// Column widths of the two report tables.
const int kCoverageWidths[3] = {45, 45, 45};
const int kProfileWidths[3] = {45, 30, 30};
const int kHeaderLabelWidth = 15;

// Indexed by the variant number, so the order must follow CSV_FUNCS, CSV_LINES, CSV_INSTS. The
// column order must match what FunctionCells, LineCells and InstCells join.
const char* const kCsvHeaders[3] = {
    "Function,Executable Source Lines,Executable Source Lines Covered,Instructions,Instructions Covered,Run Count,"
    "Instructions Executed",
    "File,Line,Content,Instructions,Instructions Covered,Instructions Fetched,Instructions Executed,"
    "Instructions Not Executed",
    "Address,Opcode,Times Fetched,Times Executed,Times Not Executed,Is Conditional"};

// Zero and negative counts give an empty string. Callers pass width minus text length, so a text
// too long for its column pushes the rest of the row to the right and is not cut.
QString Spaces(int n)
{
  return n < 1 ? QString() : QString(n, QLatin1Char(' '));
}

// Digit blocks of three with one blank, whatever the display preference.
QString Number(U64 value)
{
  return FormatDecimalU64(value, true, QLatin1Char(' '));
}

// One decimal, rounded: 1 of 3 gives 33.3%, and 9999 of 10000 already reads 100.0%. A zero
// denominator, as for a function without source lines, gives 0.0% instead of a division by zero.
QString Percent(U64 numerator, U64 denominator)
{
  const float value = denominator == 0 ? 0.0f : float(numerator) * 100.0f / float(denominator);
  return QString::number(double(value), 'f', 1) + QLatin1Char('%');
}

// Pads on the left; a text longer than the width comes back whole, so large numbers widen a row
// and lose no digits.
QString Right(const QString& text, int width)
{
  return text.rightJustified(width, QLatin1Char(' '));
}

QString RuleLine(const int* widths)
{
  return QString(widths[0], QLatin1Char('-')) + QLatin1Char('+') + QString(widths[1], QLatin1Char('-')) +
         QLatin1Char('+') + QString(widths[2], QLatin1Char('-')) + QLatin1Char('\n');
}

// Also a group line, with the name as the first title and empty others.
QString TitleLine(const int* widths, const QString (&titles)[3])
{
  QString line = titles[0] + Spaces(widths[0] - titles[0].size());
  for (int c = 1; c < 3; ++c) {
    // The second and third titles are centred, an odd blank going to the right: "Source Lines" has
    // 12 characters, so a width of 45 leaves 33 blanks, 16 before and 17 after.
    const int p = widths[c] - titles[c].size();
    line += QLatin1Char('|') + Spaces(p / 2) + titles[c] + Spaces(p - p / 2);
  }
  return line + QLatin1Char('\n');
}

// The name is indented by two blanks, which sets data rows apart from the group lines that start
// at the margin. With a width of 45 a name of up to 43 characters keeps the columns aligned.
QString NameCell(const QString& name, int width)
{
  return QStringLiteral("  ") + name + Spaces(width - name.size() - 2) + QLatin1Char('|');
}

QString CoverageLine(const QString& name, const CodeProfileStats& s)
{
  const int* w = kCoverageWidths;
  // Splits a column into covered count with slash, total and percentage. For a width of 45 the
  // quotient is 13, which gives fields of 15, 13 and 15; with the two blanks before the bar that
  // is 45 again. The percentage field takes whatever the division by 3 leaves over, so another
  // width still adds up.
  const int q1 = (w[1] - 6) / 3;
  const int q2 = (w[2] - 6) / 3;
  return NameCell(name, w[0]) + Right(Number(s.coveredLines) + QStringLiteral(" /"), q1 + 2) +
         Right(Number(s.lineCount), q1) + Right(Percent(s.coveredLines, s.lineCount), w[1] - 4 - 2 * q1) +
         QStringLiteral("  |") + Right(Number(s.coveredInsts) + QStringLiteral(" /"), q2 + 2) +
         Right(Number(s.instCount), q2) + Right(Percent(s.coveredInsts, s.instCount), w[2] - 4 - 2 * q2) +
         QLatin1Char('\n');
}

// The run count field is two narrower than its column because two blanks follow it: 28 + 2 = 30,
// the width RuleLine and TitleLine use.
QString ProfileLine(const QString& name, const CodeProfileStats& s)
{
  const int* w = kProfileWidths;
  return NameCell(name, w[0]) + Right(Number(s.runCount), w[1] - 2) + QStringLiteral("  |") +
         Right(Number(s.fetchCount), w[2] - 2) + QStringLiteral("  \n");
}

// The rows of one table; totals collects the data lines' counts.
void WriteRows(const CodeProfileItem& item, const CodeProfileExportScope& scope, bool coverage,
               CodeProfileStats& totals, QString& out)
{
  // Leaving here also skips the children, so a refused file contributes neither rows nor totals,
  // even if functions inside it would pass the test themselves.
  if (!scope.IsItemExported(item))
    return;
  const int* widths = coverage ? kCoverageWidths : kProfileWidths;
  // CPI_UNACCOUNTED passes this test and the next one: it prints its name as a group line and then
  // its own counts as a data row.
  if (item.kind == CPI_FILE || item.kind == CPI_UNACCOUNTED || item.kind == CPI_NO_SOURCE)
    out += TitleLine(widths, {item.name, QString(), QString()});
  if (item.kind == CPI_FUNCTION || item.kind == CPI_INLINED_FUNCTION || item.kind == CPI_UNACCOUNTED ||
      item.kind == CPI_NO_FUNCTION) {
    // Totals grow from data rows alone. Adding the statistics of a file as well would count its
    // functions twice.
    const CodeProfileStats& s = item.stats[CP_FILTERED];
    if (coverage) {
      totals.instCount += s.instCount;
      totals.lineCount += s.lineCount;
      totals.coveredInsts += s.coveredInsts;
      totals.coveredLines += s.coveredLines;
      out += CoverageLine(item.GetMatchText(), s);
    } else {
      totals.runCount += s.runCount;
      totals.fetchCount += s.fetchCount;
      totals.execCount += s.execCount;
      out += ProfileLine(item.GetMatchText(), s);
    }
  }
  // Nothing below a function or a line writes a row: only containers of
  // functions are worth descending into.
  if (item.kind == CPI_ROOT || item.kind == CPI_FILE || item.kind == CPI_NO_SOURCE)
    for (const auto& child : item.children)
      WriteRows(*child, scope, coverage, totals, out);
}

// One complete table: heading, titles, rule, rows, rule, total. The flag has to be the same for
// the widths, the titles, the rows and the total line, since it decides which counts WriteRows
// sums and which ones the last line prints.
QString Table(const CodeProfileItem& root, const CodeProfileExportScope& scope, bool coverage)
{
  const int* widths = coverage ? kCoverageWidths : kProfileWidths;
  const QString titles[3] = {QStringLiteral("Module/Function"),
                             coverage ? QStringLiteral("Source Lines") : QStringLiteral("Run Count"),
                             coverage ? QStringLiteral("Instructions") : QStringLiteral("Fetch Count")};
  QString out = coverage ? QStringLiteral("Code Coverage Summary\n\n") : QStringLiteral("Code Profile Summary\n\n");
  out += TitleLine(widths, titles) + RuleLine(widths);
  CodeProfileStats totals;
  WriteRows(root, scope, coverage, totals, out);
  out += RuleLine(widths);
  const QString total = QStringLiteral("Total");
  out += coverage ? CoverageLine(total, totals) : ProfileLine(total, totals);
  return out;
}

// Pads the label to 15 characters so the values line up: "Project:" gets 7 blanks, "Application:"
// gets 3.
QString HeaderLine(const char* label, const QString& value)
{
  return QString::fromLatin1(label).leftJustified(kHeaderLabelWidth, QLatin1Char(' ')) + value + QLatin1Char('\n');
}

// The function rows differ from the report's data rows: CPI_UNACCOUNTED has a row there but none
// here. An unknown variant collects nothing.
bool IsCollected(U32 kind, int variant)
{
  switch (variant) {
  case CSV_FUNCS:
    return kind == CPI_FUNCTION || kind == CPI_INLINED_FUNCTION || kind == CPI_NO_FUNCTION;
  case CSV_LINES:
    return kind == CPI_LINE;
  case CSV_INSTS:
    return kind == CPI_INST;
  default:
    return false;
  }
}

// Adds the parent before its children, so the list is in tree order. SortEntries depends on that
// order to tell which of several equal keys was met last.
void Collect(const CodeProfileItem& item, int variant, const CodeProfileExportScope& scope,
             std::vector<const CodeProfileItem*>& items)
{
  if (!scope.IsItemExported(item))
    return;
  if (IsCollected(item.kind, variant))
    items.push_back(&item);
  // Descends below collected items too, because lines and instructions sit deeper in the tree than
  // the functions. The same line or address can therefore be met more than once.
  for (const auto& child : item.children)
    Collect(*child, variant, scope, items);
}

// Sort key with its item. Fields a variant does not need stay empty or 0 and compare equal, so one
// comparison serves the three variants.
struct SortEntry {
  QString text;  // lower-case match text, or lower-case file name
  QString path;  // full path of a line's file
  U32 number;    // line or address
  const CodeProfileItem* item;
};

// Sorted by the entries' keys; of equal keys only the one collected last
// stays, or, with keepAll, all of them with the last collected first.
std::vector<const CodeProfileItem*> SortEntries(std::vector<SortEntry> entries, bool keepAll)
{
  // Reversing before a stable sort is what puts the last collected of equal keys first. For A1, B,
  // A2 the reversal gives A2, B, A1 and the sort A2, A1, B. Without keepAll the sort gives A1, A2,
  // B, and the loop below keeps A2 and B.
  if (keepAll)
    std::reverse(entries.begin(), entries.end());
  std::stable_sort(entries.begin(), entries.end(), [](const SortEntry& a, const SortEntry& b) {
    if (a.text != b.text)
      return a.text < b.text;
    if (a.path != b.path)
      return a.path < b.path;
    return a.number < b.number;
  });
  std::vector<const CodeProfileItem*> sorted;
  sorted.reserve(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Equal keys are neighbours after the sort, so comparing with the next entry finds the end of
    // a run. The size test comes first and keeps the last entry from reading past the vector.
    const bool lastOfKey = i + 1 == entries.size() || entries[i].text != entries[i + 1].text ||
                           entries[i].path != entries[i + 1].path || entries[i].number != entries[i + 1].number;
    if (keepAll || lastOfKey)
      sorted.push_back(entries[i].item);
  }
  return sorted;
}

// The ordering of each variant. Lines keep their full path in the key, so
// that two files of one name in different directories keep their rows.
std::vector<const CodeProfileItem*> SortExportItems(const std::vector<const CodeProfileItem*>& items, int variant)
{
  std::vector<SortEntry> entries;
  entries.reserve(items.size());
  // File paths by file number, so that the path lookup runs once per file and not once per line
  // item.
  QHash<U32, QString> paths;
  for (const CodeProfileItem* item : items) {
    SortEntry entry{QString(), QString(), 0, item};
    if (variant == CSV_FUNCS) {
      entry.text = item->GetMatchText().toLower();
    } else if (variant == CSV_LINES) {
      auto path = paths.constFind(item->srcLoc.file);
      if (path == paths.constEnd())
        path = paths.insert(item->srcLoc.file, CSrcLoc::GetFilePath(item->srcLoc));
      entry.path = *path;
      entry.text = GetFileName(entry.path).toLower();
      entry.number = item->srcLoc.line;
    } else {
      entry.number = item->address;
    }
    entries.push_back(entry);
  }
  // Functions keep equal names, since two different functions can share one match text. Lines and
  // instructions with equal keys stand for the same place and shrink to one row.
  return SortEntries(std::move(entries), variant == CSV_FUNCS);
}

// Puts every instruction's text into the shared cache, a whole function at a
// time where one holds it.
void CacheInstTexts(const std::vector<const CodeProfileItem*>& items)
{
  for (const CodeProfileItem* item : items) {
    const U32 address = item->address;
    // After one successful function walk the other instructions of that function usually stop
    // here, which saves a symbol lookup for each of them.
    if (IsInstTextCached(address))
      continue;
    const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(address, true);
    const CAddrRange range = function ? ElfApi::GetSymAddrRange(function) : CAddrRange();
    bool walked = false;
    // An address without a function, or a function with no start or size, gives nothing to walk
    // and falls through to the single disassembly below.
    if (range.start != 0 && range.size != 0) {
      // The end is computed in 64 bits and clamped, because an end of 0x100000000 would turn into
      // 0 when cut to 32 bits.
      const U32 end = U32(std::min<U64>(range.GetEnd(), 0xFFFFFFFF));
      walked = AnalyzeFunctionRange(range.start, end, 0, nullptr) == 0;
    }
    // A function walk out of step with this address leaves it uncached.
    if (!walked || !IsInstTextCached(address))
      DisassembleInstCached(address);
  }
}

// Source lines by file, each file's text asked for once (opening it in the
// source window when needed).
class SourceLines {
public:
  QString Line(const CSrcLoc& loc)
  {
    auto lines = m_files.constFind(loc.file);
    if (lines == m_files.constEnd())
      lines = m_files.insert(loc.file, CSrcLoc::GetFileText(loc, true).split(QLatin1Char('\n')));
    return loc.line >= 1 && loc.line <= U32(lines->size()) ? lines->at(int(loc.line - 1)) : QString();
  }

private:
  QHash<U32, QStringList> m_files;
};

// Plain digits without the digit blocks of the report: 1234567 stays 1234567, which a CSV reader
// can take as a number.
QString Num(U64 value)
{
  return QString::number(value);
}

QString FunctionCells(const CodeProfileItem& item)
{
  const CodeProfileStats& s = item.stats[CP_FILTERED];
  return QStringList({Quote(item.GetMatchText()), Num(s.lineCount), Num(s.coveredLines), Num(s.instCount),
                      Num(s.coveredInsts), Num(s.runCount), Num(s.execCount)})
    .join(QLatin1Char(','));
}

QString LineCells(const CodeProfileItem& item, SourceLines& sources)
{
  const CodeProfileStats& s = item.stats[CP_FILTERED];
  QString content = sources.Line(item.srcLoc);
  // Double quotes inside the source line become apostrophes, as they would otherwise end the
  // quoted field early. Text with CR LF line ends still carries the CR after the split at LF, so
  // it is removed here.
  content.replace(QLatin1Char('"'), QLatin1Char('\'')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
  // The last cell is a difference: 10 fetched and 7 executed give 3 not executed. It relies on
  // execCount not exceeding fetchCount, as Num takes an unsigned value.
  return QStringList({Quote(GetFileName(CSrcLoc::GetFilePath(item.srcLoc))), Num(item.srcLoc.line), Quote(content),
                      Num(s.instCount), Num(s.coveredInsts), Num(s.fetchCount), Num(s.execCount),
                      Num(s.fetchCount - s.execCount)})
    .join(QLatin1Char(','));
}

QString InstCells(const CodeProfileItem& item)
{
  const CodeProfileStats& s = item.stats[CP_FILTERED];
  // Addresses are padded to eight hex digits, so 0x1F4 is written as 0x000001F4. The opcode cell
  // is the first word of the instruction text, which CacheInstTexts has prepared before the rows
  // are formatted.
  return QStringList({QString::asprintf("0x%08X", item.address), GetFirstWord(GetInstText(item.address)),
                      Num(s.fetchCount), Num(s.execCount), Num(s.fetchCount - s.execCount),
                      Num(IsConditionalInst(item.address) ? 1 : 0)})
    .join(QLatin1Char(','));
}

}  // namespace

// Judges one item without looking at its parents. The answer is complete only because WriteRows
// and Collect walk from the root and stop at the first refused item.
bool CodeProfileExportScope::IsItemExported(const CodeProfileItem& item) const
{
  if (scope == CP_SCOPE_APPLICATION || !checkState)
    return true;
  switch (item.kind) {
  case CPI_FUNCTION:
  case CPI_INLINED_FUNCTION:
  case CPI_NO_FUNCTION:
    // With selected modules a function passes unseen, since its file was tested on the way down.
    // With selected functions its own state must be nonzero.
    return scope == CP_SCOPE_MODULES || checkState(item) != 0;
  case CPI_FILE:
  case CPI_UNACCOUNTED:
  case CPI_NO_SOURCE:
    // State 1 is enough: a file with just some functions checked has to be entered for those
    // functions to be reached.
    return checkState(item) != 0;
  case CPI_LINE:
  // Lines and instructions follow the function above them, and the root has to pass or nothing
  // would be visited.
  case CPI_INST:
  case CPI_ROOT:
    return true;
  default:
    return false;
  }
}

QString FormatCodeProfileReport(const CodeProfileItem& root, const CodeProfileExportScope& scope,
                                const CodeProfileReportHeader& header)
{
  // The C locale's month names, so that a report reads the same on every
  // system and tests need not know the locale.
  QString out = QStringLiteral("Tarsus Code Profile Report\n\n");
  out += HeaderLine("Project:", header.projectPath);
  out += HeaderLine("Application:", header.applicationPath);
  out += HeaderLine("Date:", QLocale::c().toString(header.date, QStringLiteral("dd MMM yyyy")));
  out += QStringLiteral("\n\n");
  // Each table makes its own walk and has its own totals; the coverage table comes first.
  out += Table(root, scope, true) + QStringLiteral("\n\n");
  out += Table(root, scope, false);
  return out;
}

std::vector<const CodeProfileItem*> CollectCodeProfileCsvItems(const CodeProfileItem& root, int variant,
                                                                const CodeProfileExportScope& scope)
{
  std::vector<const CodeProfileItem*> items;
  // An unknown variant matches no item kind, so the result is an empty list and not an error.
  Collect(root, variant, scope, items);
  return SortExportItems(items, variant);
}

QString FormatCodeProfileCsv(const std::vector<const CodeProfileItem*>& items, int variant)
{
  // Must come before the header lookup, which would otherwise index outside the array of three.
  if (variant < CSV_FUNCS || variant > CSV_INSTS)
    return QString();
  if (variant == CSV_INSTS)
    CacheInstTexts(items);
  QString out = QString::fromLatin1(kCsvHeaders[variant]) + QLatin1Char('\n');
  // Lives for one call, so source texts are shared by the rows of this export and read anew by the
  // next one.
  SourceLines sources;
  for (const CodeProfileItem* item : items) {
    if (variant == CSV_FUNCS)
      out += FunctionCells(*item);
    else if (variant == CSV_LINES)
      out += LineCells(*item, sources);
    else
      out += InstCells(*item);
    out += QLatin1Char('\n');
  }
  return out;
}

int WriteCodeProfileFile(const QString& path, const QString& text, QString* error)
{
  QFile file(path);
  // Opening truncates, so a failure after this point has already lost the file's former content.
  // The Text flag turns "\n" into the platform's line ends.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    if (error)
      *error = path + QStringLiteral(": ") + file.errorString();
    return -1;
  }
  const QByteArray bytes = text.toLatin1();
  // Output is buffered, so a full disk may show up only in the flush; without it the function
  // could report success for an incomplete file. The count is compared with the bytes handed in,
  // before line ends are translated.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    if (error)
      *error = path + QStringLiteral(": ") + file.errorString();
    return -1;
  }
  return 0;
}
