#include "symbols/store/SourceText.h"

#include "core/EnumTable.h"
#include "core/PathUtils.h"
#include "core/TextPositions.h"
#include "core/TextUtils.h"

#include <algorithm>
#include <atomic>

namespace {

// Source files larger than this are not shown.
const int kMaxSourceBytes = 64 * 1024 * 1024;

QString ReadSourceFromDisk(const QString& path, bool)
{
  return ConvertLineEndings(DecodeText(ReadFileBytes(path, kMaxSourceBytes)), EOL_FORMAT_UNIX);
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
