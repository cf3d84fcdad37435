#include "ui/trace/InstTraceCsv.h"

#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "core/TraceStore.h"
#include "device/CoreCodeItems.h"
#include "device/CoreImage.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SrcLoc.h"
#include "ui/framework/StatusBar.h"
#include "ui/trace/InstrTraceBlocks.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <vector>

const char kInstTraceCsvHeader[] = "Address,Encoding,Length,Type,Opcode,Operands,Label,Source";

namespace {

const char kErrorPrefix[] = "Cannot export instruction trace data: ";
const char kProgressText[] = "Exporting Instruction Trace Data...";
// Program counters from here up are exception markers, not instructions.
constexpr U32 kFirstMarker = 0xFFFFFFF0u;
constexpr qint64 kEventIntervalMs = 50;
// Traces run the same loops again and again: the fields of an address are
// made once. The cap bounds the memory of a trace through a large program.
constexpr int kMaxCachedItems = 1 << 16;

// What a line shows of its address whatever the lines before it show.
struct TraceCsvItem {
  QString fields;             // Address to Operands, with their commas
  ELF_SYM_HANDLE symbol = 0;  // the ELF symbol exactly at the address
  CSrcLoc loc;
};

// The lines of the source files the file quotes, each file read once per
// export: reading a file again on every change of line costs more than the
// rest of the line.
class TraceCsvSourceLines {
public:
  QString Line(const CSrcLoc& loc)
  {
    auto file = m_files.find(loc.file);
    if (file == m_files.end()) {
      SourceText text{CSrcLoc::GetFileText(loc, true), {0}};
      for (int i = text.text.indexOf(QLatin1Char('\n')); i >= 0; i = text.text.indexOf(QLatin1Char('\n'), i + 1))
        text.starts.append(i + 1);
      file = m_files.insert(loc.file, text);
    }
    if (loc.line == 0 || loc.line > U32(file->starts.size()))
      return QString();
    const int start = file->starts.at(int(loc.line) - 1);
    // The last line of a text without a final line feed is a line too.
    const int end = int(loc.line) < file->starts.size() ? file->starts.at(int(loc.line)) - 1 : file->text.size();
    return file->text.mid(start, end - start);
  }

private:
  struct SourceText {
    QString text;
    QVector<int> starts;  // where each line begins
  };
  QHash<U32, SourceText> m_files;
};

TraceCsvItem MakeItem(U32 pc)
{
  TraceCsvItem item;
  item.fields = FormatHex(pc, 8, false, false) + QLatin1Char(',');
  if (pc >= kFirstMarker) {
    item.fields += QStringLiteral(",,,,\"\"");
    return item;
  }
  char encoding[128] = {};
  if (Core::DisassembleToText(pc, encoding) < 0)
    encoding[0] = 0;
  QString text = GetInstText(pc);
  if (text.isEmpty()) {
    DisassembleInstCached(pc);
    text = GetInstText(pc);
  }
  text = text.trimmed();
  const QString opcode = GetFirstWord(text);
  // The operands are what follows the first word: "B 0x14" keeps its digits
  // even where they repeat the opcode's letters.
  const QString operands = StripNonAscii(text.mid(opcode.size()).trimmed());
  item.fields += CsvField(QString::fromLatin1(encoding).remove(QLatin1Char(' ')).remove(QLatin1Char('\t')), false) +
                 QLatin1Char(',') + QString::number(Core::GetItemLength(pc)) + QLatin1Char(',') +
                 CsvField(ElfApi::GetAddrLabel(pc, false), false) + QLatin1Char(',') + CsvField(opcode, false) +
                 QLatin1Char(',') + CsvField(operands, true);
  item.symbol = ElfApi::GetElfSymAtAddr(pc);
  item.loc = ElfApi::GetSrcLoc(pc);
  return item;
}

// The export's state from line to line: what the last line named.
class TraceCsvLines {
public:
  // The line of the program counter without its line end.
  QString Line(U32 stored, bool firstOfBlock)
  {
    // Bit 0 marks an instruction whose condition failed; it is still the
    // instruction at the even address.
    const U32 pc = stored >= kFirstMarker ? stored : stored & ~1u;
    auto it = m_items.constFind(pc);
    if (it == m_items.constEnd()) {
      if (m_items.size() >= kMaxCachedItems)
        m_items.clear();
      it = m_items.insert(pc, MakeItem(pc));
    }
    ELF_SYM_HANDLE symbol = it->symbol;
    if (firstOfBlock && pc < kFirstMarker) {
      const ELF_SYM_HANDLE function = ElfApi::GetFuncAtAddr(pc, true);
      if (function)
        symbol = function;
    }
    QString label;
    if (symbol != m_lastSymbol) {
      label = symbol ? ElfApi::GetSymName(symbol, 2) : QString();
      m_lastSymbol = symbol;
    }
    QString source;
    if (!it->loc.SameLine(m_lastLoc)) {
      m_lastLoc = it->loc;
      if (it->loc.IsUsable())
        source = CsvField(m_sources.Line(it->loc).trimmed(), true);
    }
    return it->fields + QLatin1Char(',') + CsvField(label, false) + QLatin1Char(',') + source;
  }

private:
  QHash<U32, TraceCsvItem> m_items;
  TraceCsvSourceLines m_sources;
  ELF_SYM_HANDLE m_lastSymbol = 0;
  CSrcLoc m_lastLoc{0, 0};
};

// The store still holds the view index: the window's list may be older than
// a store the device cleared meanwhile.
bool IsStored(U64 viewIndex)
{
  return viewIndex == 0 || viewIndex - 1 < U64(g_TraceStore.instructions.Count);
}

// The lines of the blocks; stops at maxRows lines.
U64 WriteBlocks(QTextStream& out, const CFuncBlockList& blocks, U64 maxRows)
{
  TraceCsvLines lines;
  U64 written = 0;
  bool first = true;
  // Events now and then, not after every block: short blocks made the
  // event loop most of the export's time.
  QElapsedTimer sinceEvents;
  sinceEvents.start();
  for (int b = 0; b < blocks.Count() && written < maxRows; ++b) {
    const CFuncBlock& block = blocks[b];
    if (block.count == 0)
      continue;
    if (!first)
      out << '\n';
    first = false;
    for (U32 r = 0; r < block.count && written < maxRows; ++r) {
      const U64 viewIndex = U64(block.firstIndex) + r;
      if (!IsStored(viewIndex))
        return written;
      out << lines.Line(blocks.PcAt(viewIndex), r == 0) << '\n';
      ++written;
    }
    if (sinceEvents.elapsed() >= kEventIntervalMs) {
      CStatusBar::ProgressSetValue(U32(b + 1));
      QCoreApplication::processEvents();
      sinceEvents.restart();
    }
  }
  return written;
}

void ReportFileError(const QString& path, const QString& reason)
{
  LogError(QString::fromLatin1(kErrorPrefix) + path + QStringLiteral(": ") + reason);
}

}  // namespace

QAddrRanges AnalyzeInstTraceImage()
{
  const CORE_IMAGE_REGION* regions = nullptr;
  U64 lowest = 0;
  U64 highestEnd = 0;
  const U32 count = Core::GetImage(&regions, &lowest, &highestEnd);
  QAddrRanges ranges;
  std::vector<U32> pairs;
  for (U32 i = 0; regions && i < count; ++i) {
    const U64 start = regions[i].address;
    const U64 end = std::min<U64>(start + regions[i].size, 0xFFFFFFFFull);
    if (start >= end)
      continue;
    ranges.append(CAddrRange(U32(start), U32(end - start)));
    pairs.push_back(U32(start));
    pairs.push_back(U32(end));
  }
  if (!pairs.empty())
    AnalyzeFunctionRanges(U32(pairs.size() / 2), pairs.data());
  return ranges;
}

I64 WriteInstTraceCsv(const QString& path, const CFuncBlockList& blocks, U64 maxRows)
{
  if (!IsUsableOutputPath(path)) {
    LogError(QString::fromLatin1(kErrorPrefix) + QStringLiteral("invalid file path"));
    return -1;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    ReportFileError(path, file.errorString());
    return -1;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  AnalyzeInstTraceImage();
  CStatusBar::ProgressStart(0, U32(blocks.Count()), kProgressText);
  QTextStream out(&file);
  out.setCodec("UTF-8");
  out << kInstTraceCsvHeader << '\n';
  const U64 written = WriteBlocks(out, blocks, maxRows);
  out.flush();
  const bool ok = out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
  const QString reason = file.errorString();
  file.close();
  CStatusBar::ProgressEnd();
  QApplication::restoreOverrideCursor();
  if (!ok) {
    ReportFileError(path, reason);
    return -1;
  }
  return I64(written);
}
