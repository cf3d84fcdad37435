// The CSV table of the export dialog: one row per instruction or data item.
#include "ui/source/DisasmExportDialog.h"

#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "device/CoreCodeItems.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SrcLoc.h"
#include "ui/framework/StatusBar.h"

#include <QCoreApplication>
#include <QHash>
#include <QSaveFile>
#include <QTextStream>
#include <QVector>

namespace {

const char kCsvErrorPrefix[] = "Cannot export disassembly data: ";

// A warning the console shows too: the user reads the table, not the log.
void WarnAll(const QString& text)
{
  LogMsg(ToCString(text), MSG_FLAGS(MSG_FROM_APP | MSG_TO_ALL | MSG_WARNING));
}

// The lines of the source files the table quotes, each file read once per
// table: reading the file again for every line that changes cost more than
// all the rest of the rows.
class CsvSourceLines {
public:
  // Returns the line without its line feed. The cache is keyed by loc.file alone, and an empty
  // text is cached too, so a file that gives no text is asked for once.
  QString Line(const CSrcLoc& loc)
  {
    auto file = m_Files.find(loc.file);
    if (file == m_Files.end()) {
      SourceText text{CSrcLoc::GetFileText(loc, true), {0}};
      for (int i = text.text.indexOf(QLatin1Char('\n')); i >= 0; i = text.text.indexOf(QLatin1Char('\n'), i + 1))
        text.starts.append(i + 1);
      file = m_Files.insert(loc.file, text);
    }
    if (loc.line == 0 || loc.line > static_cast<U32>(file->starts.size()))
      return QString();
    const int start = file->starts.at(static_cast<int>(loc.line) - 1);
    // The last line of a text without a final line feed is a line too.
    const int end = static_cast<int>(loc.line) < file->starts.size() ? file->starts.at(static_cast<int>(loc.line)) - 1
                                                                    : file->text.size();
    return file->text.mid(start, end - start);
  }

private:
  struct SourceText {
    QString text;
    QVector<int> starts;  // where each line begins
  };
  QHash<U32, SourceText> m_Files;
};

U32 CsvItemLength(U32 address)
{
  return Core::GetItemLength(address);
}

}  // namespace

// Returns the rows written over all ranges, without the header. lastSym and lastLoc carry on from
// one range to the next, so labels and source lines appear only where they change.
U64 CDisassemblyExportDialog::WriteCsvTable(QTextStream& out, const QAddrRanges& ranges, ItemLengthFunc itemLength)
{
  if (!itemLength)
    itemLength = CsvItemLength;
  out << "Instruction,Address,Encoding,Length,Type,Opcode,Operands,Label,Source\n";
  U64 rows = 0;
  U64 advanced = 0;
  ELF_SYM_HANDLE lastSym = 0;
  CSrcLoc lastLoc(0, 0);
  CsvSourceLines sourceLines;
  bool firstWritten = true;
  for (const CAddrRange& range : ranges) {
    // Skipped before firstWritten is touched, so an unusable range leaves no blank separator line.
    if (range.start == 0xFFFFFFFF || range.size == 0)
      continue;
    if (!firstWritten)
      out << "\n";
    firstWritten = false;
    const U64 end = range.GetEnd();
    // 64 bits wide: stepping past 0xFFFFFFFF gives 0x100000000 instead of wrapping to 0, and the
    // comparison with end still stops the loop.
    U64 address = range.start;
    int row = 0;
    for (; address < end && row < kMaxCsvRowsPerRange; ++row) {
      const U32 a = static_cast<U32>(address);
      char encoding[128] = {};
      // A failed call may leave partial text. The row is still written, with an empty encoding.
      if (Core::DisassembleToText(a, encoding) < 0)
        encoding[0] = 0;
      const U32 length = itemLength(a);
      QString text = GetInstText(a);
      // One decode and one more lookup. If the text is still empty, so are opcode and operands.
      if (text.isEmpty()) {
        DisassembleInstCached(a);
        text = GetInstText(a);
      }
      text = text.trimmed();
      const QString opcode = GetFirstWord(text);
      // The operands are what follows the first word: "B 0x14" keeps its
      // digits even where they repeat the opcode's letters.
      const QString operands = StripNonAscii(text.mid(opcode.size()).trimmed());

      const ELF_SYM_HANDLE sym = row == 0 ? ElfApi::GetFuncAtAddr(a, true) : ElfApi::GetElfSymAtAddr(a);
      QString label;
      // A row without a symbol sets lastSym back to 0, so a symbol that returns after a gap is
      // named again.
      if (sym != lastSym) {
        label = sym ? ElfApi::GetSymName(sym, 2) : QString();
        lastSym = sym;
      }
      QString source;
      const CSrcLoc loc = ElfApi::GetSrcLoc(a);
      if (!loc.SameLine(lastLoc)) {
        // Remembered even when unusable, so rows that share an unusable location do not look for
        // source text.
        lastLoc = loc;
        if (loc.IsUsable())
          source = CsvField(sourceLines.Line(loc).trimmed(), true);
      }

      // Row numbers restart at 1 in each range. source is written as it is because it went through
      // CsvField above.
      out << QString::number(row + 1).rightJustified(5, QLatin1Char(' ')) << ','
          << QString::asprintf("%08X", a) << ',' << CsvField(QString::fromLatin1(encoding), false) << ','
          << length << ',' << CsvField(ElfApi::GetAddrLabel(a, false), false) << ',' << CsvField(opcode, false)
          << ',' << CsvField(operands, true) << ',' << CsvField(label, false) << ',' << source << '\n';
      ++rows;
      // A zero length would never advance. The Length column still shows 0 while the address moves
      // by 2.
      const U32 step = length ? length : 2;
      address += step;
      advanced += step;
      // Every 64 rows, counted over all ranges. The value is in bytes, as is the maximum ExportCsv
      // sets.
      if ((rows & 63) == 0) {
        CStatusBar::ProgressSetValue(static_cast<U32>(qMin<U64>(advanced, 0x7FFFFFFF)));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 1);
      }
    }
    // Only the row limit can end the loop early, so address is the first one not written.
    if (address < end)
      WarnAll(QStringLiteral("Disassembly export: range %1 to %2 stopped at %3 after %4 rows")
                   .arg(FormatHex(range.start, 8, true, false), FormatHex(end, 8, true, false),
                        FormatHex(address, 8, true, false))
                   .arg(kMaxCsvRowsPerRange));
  }
  return rows;
}

// Needs m_ranges from PrepareExport. The early returns come before ProgressStart, so start and end
// stay paired.
bool CDisassemblyExportDialog::ExportCsv()
{
  if (m_ranges.isEmpty())
    return false;
  const QString path = GetFilePath();
  if (!IsFileUsable(path)) {
    LogError(QString::fromLatin1(kCsvErrorPrefix) + QStringLiteral("invalid file path"));
    return false;
  }
  // Writes go to a temporary file. An existing file at path is replaced only by commit().
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    LogError(QString::fromLatin1(kCsvErrorPrefix) + QStringLiteral("\"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  U64 total = 0;
  for (const CAddrRange& range : m_ranges)
    if (range.start != 0xFFFFFFFF)
      total += range.size;
  CStatusBar::ProgressStart(0, static_cast<U32>(qMin<U64>(total, 0x7FFFFFFF)), "Exporting Disassembly Data...");
  CStatusBar::ProgressSetValue(1);
  QTextStream out(&file);
  out.setCodec("UTF-8");
  WriteCsvTable(out, m_ranges);
  // Must precede the status check and commit(), or text still buffered in the stream would miss
  // the file.
  out.flush();
  const bool ok = out.status() == QTextStream::Ok && file.commit();
  if (!ok)
    LogError(QString::fromLatin1(kCsvErrorPrefix) + QStringLiteral("\"%1\": %2").arg(path, file.errorString()));
  CStatusBar::ProgressEnd();
  return ok;
}
