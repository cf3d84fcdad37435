#include "symbols/store/SourceText.h"

#include "core/EnumTable.h"
#include "core/PathUtils.h"
#include "core/TextPositions.h"
#include "core/TextUtils.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

// Source files larger than this are not shown.
const int kMaxSourceBytes = 64 * 1024 * 1024;

// The texts last read from disk with their line starts: a disassembly shows
// a source line per row, and a file read, decoded and scanned for each of
// them made scrolling through a large program quadratic.
class SourceCache {
public:
  QString Read(const QString& path)
  {
    const QFileInfo info(path);
    const QDateTime modified = info.lastModified();
    const qint64 size = info.size();
    {
      std::lock_guard<std::mutex> guard(m_lock);
      auto it = m_entries.find(path);
      if (it != m_entries.end() && it->modified == modified && it->size == size) {
        it->used = ++m_clock;
        return it->text;
      }
    }
    const QString text = ConvertLineEndings(DecodeText(ReadFileBytes(path, kMaxSourceBytes)), EOL_FORMAT_UNIX);
    std::lock_guard<std::mutex> guard(m_lock);
    Entry& entry = m_entries[path];
    m_chars -= entry.text.size();
    entry = Entry{modified, size, text, {}, ++m_clock};
    m_chars += text.size();
    Trim();
    return text;
  }

  // Where line `line` (from 1) of `text`, read for `path` here or served by
  // another source (the source window's documents), starts and its length,
  // -1 past the end: false for an empty text.
  bool FindLine(const QString& path, const QString& text, U32 line, int* start, int* length)
  {
    if (text.isEmpty())
      return false;
    std::lock_guard<std::mutex> guard(m_lock);
    auto it = m_entries.find(path);
    const std::vector<int>& starts = it != m_entries.end() && SameBuffer(it->text, text)
                                       ? LineStarts(it->text, &it->lineStarts)
                                       : ForeignLineStarts(text);
    if (line == 0 || line > starts.size()) {
      *start = -1;
    } else {
      *start = starts[line - 1];
      *length = line == starts.size() ? -1 : starts[line] - 1 - *start;
    }
    return true;
  }

private:
  // A program's sources, however many, up to this many characters.
  static constexpr qint64 kMaxChars = 32 * 1024 * 1024;
  struct Entry {
    QDateTime modified;
    qint64 size = 0;
    QString text;
    std::vector<int> lineStarts;
    U64 used = 0;
  };

  // Texts share their buffer until one is changed: the same buffer is the
  // same text.
  static bool SameBuffer(const QString& a, const QString& b)
  {
    return a.constData() == b.constData() && a.size() == b.size();
  }

  static const std::vector<int>& LineStarts(const QString& text, std::vector<int>* starts)
  {
    if (starts->empty()) {
      starts->push_back(0);
      for (int i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\n'))
          starts->push_back(i + 1);
    }
    return *starts;
  }

  // A text of another source: the disassembly asks for its lines row by
  // row, and a scan from the text's start for each made scrolling quadratic.
  // The copy kept holds the buffer, so that it is not reused for another text.
  const std::vector<int>& ForeignLineStarts(const QString& text)
  {
    for (Foreign& f : m_foreign) {
      if (SameBuffer(f.text, text)) {
        f.used = ++m_clock;
        return f.lineStarts;
      }
    }
    if (m_foreign.size() >= kMaxForeignTexts)
      m_foreign.erase(std::min_element(m_foreign.begin(), m_foreign.end(),
                                       [](const Foreign& a, const Foreign& b) { return a.used < b.used; }));
    m_foreign.push_back(Foreign{text, {}, ++m_clock});
    return LineStarts(text, &m_foreign.back().lineStarts);
  }

  // The least recently used texts go first.
  void Trim()
  {
    while (m_chars > kMaxChars && m_entries.size() > 1) {
      auto oldest = m_entries.begin();
      for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->used < oldest->used)
          oldest = it;
      m_chars -= oldest->text.size();
      m_entries.erase(oldest);
    }
  }

  // The texts of other sources whose lines were asked for last.
  static constexpr size_t kMaxForeignTexts = 8;
  struct Foreign {
    QString text;
    std::vector<int> lineStarts;
    U64 used = 0;
  };

  std::mutex m_lock;
  QHash<QString, Entry> m_entries;
  std::vector<Foreign> m_foreign;
  qint64 m_chars = 0;
  U64 m_clock = 0;
};

SourceCache& Cache()
{
  static SourceCache cache;
  return cache;
}

QString ReadSourceFromDisk(const QString& path, bool)
{
  return Cache().Read(path);
}

std::atomic<SourcePlainTextSource> plainTextSource{ReadSourceFromDisk};

int TextOffset(const QString& text, const CSrcLoc& loc)
{
  if (loc.line == 0 || text.isEmpty())
    return -1;
  int start = 0;
  for (U32 skipped = 0; skipped + 1 < loc.line; ++skipped) {
    const int feed = text.indexOf(QLatin1Char('\n'), start);
    if (feed < 0)
      return -1;
    start = feed + 1;
  }
  if (start >= text.size())
    return -1;
  // Column 0 (none given) counts as the line's first character.
  const qint64 offset = qint64(start) + std::max<U32>(loc.column, 1) - 1;
  return static_cast<int>(std::min<qint64>(offset, text.size() - 1));
}

}  // namespace

void SetSourcePlainTextSource(SourcePlainTextSource source)
{
  plainTextSource.store(source ? source : ReadSourceFromDisk);
}

QString GetSourcePlainText(const QString& path, bool openIfNeeded)
{
  return path.isEmpty() ? QString() : plainTextSource.load()(path, openIfNeeded);
}

QString CSrcLoc::GetFileText(const CSrcLoc& loc, bool openIfNeeded)
{
  return GetSourcePlainText(GetFilePath(loc), openIfNeeded);
}

QString CSrcLoc::GetTextLine(const CSrcLoc& loc)
{
  if (loc.line == 0)
    return QString();
  const QString text = GetFileText(loc, true);
  int lineStart = -1;
  int lineLength = -1;
  if (Cache().FindLine(GetFilePath(loc), text, loc.line, &lineStart, &lineLength))
    return lineStart < 0 ? QString() : text.mid(lineStart, lineLength);
  int start = 0;
  for (U32 skipped = 0; skipped + 1 < loc.line; ++skipped) {
    const int feed = text.indexOf(QLatin1Char('\n'), start);
    if (feed < 0)
      return QString();
    start = feed + 1;
  }
  // The last line of a text without a final line feed is a line too.
  const int end = text.indexOf(QLatin1Char('\n'), start);
  return text.mid(start, end < 0 ? -1 : end - start);
}

int CSrcLoc::GetTextOffset(const CSrcLoc& loc)
{
  return TextOffset(GetSourcePlainText(GetFilePath(loc)), loc);
}

QString GetSourceTextBetween(const CSrcLoc& from, const CSrcLoc& to)
{
  const QString text = GetSourcePlainText(CSrcLoc::GetFilePath(from));
  const int begin = TextOffset(text, from);
  const int end = TextOffset(text, to);
  if (begin < 0 || end < begin)
    return QString();
  return text.mid(begin, end - begin);
}
