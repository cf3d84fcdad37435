/*
 * Finds names around a position by scanning outwards over character classes, and maps between
 * columns, indexes and line ends. The three bounds functions share ScanBounds and differ in the
 * characters they accept and in where the scan begins. Positions and lengths count UTF-16 units
 * from 0, and a length of 0 means that nothing was found. The functions keep no state between
 * calls.
 */
#include "core/TextPositions.h"

#include "core/EnumTable.h"
#include "core/Util.h"

#include <algorithm>
#include <utility>

namespace {

bool IsAsciiLetter(QChar c)
{
  const ushort u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

bool IsAsciiDigit(QChar c)
{
  return c.unicode() >= '0' && c.unicode() <= '9';
}

bool IsWordChar(QChar c)
{
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '#';
}

bool IsExpressionChar(QChar c)
{
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '[' || c == ']' || c == '-' ||
         c == '>' || c == '.' || c == ':';
}

bool IsExpressionTailChar(QChar c)
{
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == ']';
}

// Digits belong to file names such as stm32f4xx.h.
bool IsIncludeFileChar(QChar c)
{
  return IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_' || c == '.' || c == '/' || c == '\\';
}

// Scans back from p - 1 and forward from p over the two character classes.
template <typename Backward, typename Forward>
void ScanBounds(const QString& line, int p, Backward inBackward, Forward inForward, int* start, int* length)
{
  // b ends on the last character before the match and e on the first one after it. In "foo = bar"
  // with p = 7, b stops at 5 and e at 9, giving start 6 and length 3. As the backward scan begins
  // at p - 1, a position just behind a word still finds it.
  int b = qMax(p - 1, 0);
  while (b >= 0 && b < line.length() && inBackward(line.at(b)))
    --b;
  int e = p;
  if (p >= 0) {
    while (e < line.length() && inForward(line.at(e)))
      ++e;
  }
  *start = b + 1;
  *length = qMax(e - b - 1, 0);
}

}  // namespace

void GetWordBounds(const QString& line, int pos, int* start, int* length)
{
  ScanBounds(line, pos, IsWordChar, IsWordChar, start, length);
}

void GetExpressionBounds(const QString& line, int pos, int* start, int* length)
{
  // The forward class lacks the member operators, so the result ends with the member under the
  // position: in "a->b.c", position 3 gives "a->b", not the whole chain.
  ScanBounds(line, pos, IsExpressionChar, IsExpressionTailChar, start, length);
}

void GetIncludeFileBounds(const QString& line, int pos, int* start, int* length)
{
  *length = 0;
  if (line.isEmpty() || pos == -1)
    return;
  int p = pos;
  // A directive in the line overrides pos, so any position in it finds the same name. sizeof
  // counts the terminating zero, hence the - 1. In #include "a/b.h" p goes from 8 over the blank
  // and the quote to 10, and the scan gives start 10, length 5.
  const int directive = line.indexOf("#include");
  if (directive >= 0)
    p = directive + int(sizeof("#include")) - 1;
  while (p >= 0 && p < line.length() && line.at(p).isSpace())
    ++p;
  while (p >= 0 && p < line.length() && line.at(p) == '"')
    ++p;
  ScanBounds(line, p, IsIncludeFileChar, IsIncludeFileChar, start, length);
}

TEXT_RANGE GetSelectionRange(const TEXT_SELECTION& selection)
{
  const QPoint& a = selection.anchor;
  const QPoint& b = selection.end;
  TEXT_RANGE range;
  if (selection.blockMode) {
    range.startCol = std::min(a.x(), b.x());
    range.startLine = std::min(a.y(), b.y());
    range.endCol = std::max(a.x(), b.x());
    range.endLine = std::max(a.y(), b.y()) + 1;
    return range;
  }
  QPoint start = a.x() < 0 || a.y() < 0 ? QPoint(0, 0) : a;
  QPoint end = b.x() < 0 || b.y() < 0 ? QPoint(0, 0) : b;
  // Here the points are ordered as whole positions, line first, because a stream selection's start
  // column may be greater than its end column.
  if (end.y() < start.y() || (end.y() == start.y() && end.x() < start.x()))
    std::swap(start, end);
  range.startCol = start.x();
  range.startLine = start.y();
  range.endCol = end.x();
  range.endLine = end.y();
  return range;
}

QString ExpandTabs(const QString& text, int tabWidth)
{
  // Every tab becomes the same number of blanks; tabs are not aligned to tab stops.
  QString result = text;
  return result.replace('\t', QLatin1String(UTIL_GetSpaces(tabWidth)));
}

int VisualColumnToIndex(const QStringRef& line, int column, int tabWidth)
{
  if (column < 1)
    return 0;
  int i = 0;
  int c = 0;
  // c counts the columns before character i. With "\tab" and a tab width of 4, columns 1 to 4 give
  // index 1, just behind the tab, and column 5 gives 2. Columns past the end give the line's
  // length.
  for (;;) {
    if (i < line.size() && line.at(i) == '\t')
      c += tabWidth - 1;
    ++i;
    if (i >= line.size() || c + 1 >= column)
      return qMin(i, line.size());
    ++c;
  }
}

int DetectLineEndingFormat(const QString& text)
{
  int format = -1;
  // Starting at 1 keeps lf - 1 inside the text. At most ten line feeds are examined, so a long
  // text is judged by its beginning.
  int from = 1;
  for (int found = 0; found < 10; ++found) {
    const int lf = text.indexOf('\n', from);
    if (lf < 0)
      break;
    const int kind = text.at(lf - 1) == '\r' ? EOL_FORMAT_WIN : EOL_FORMAT_UNIX;
    if (format < 0)
      format = kind;
    else if (kind != format)
      return EOL_FORMAT_NONE;
    from = lf + 1;
  }
  if (format >= 0)
    return format;
  // Lines typed into a text without any line end are saved with line feeds.
  return text.contains('\r') ? EOL_FORMAT_MAC : EOL_FORMAT_UNIX;
}

QString ConvertLineEndings(const QString& text, int eolFormat)
{
  QString result = text;
  switch (eolFormat) {
    case EOL_FORMAT_WIN:
      // Through line feeds, so that no character of the text can pass for a line end.
      return result.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    case EOL_FORMAT_UNIX:
      return result.replace("\r\n", "\n").replace('\r', '\n');
    case EOL_FORMAT_MAC:
      // Pairs go first; otherwise "\r\n" would turn into two line ends.
      return result.replace("\r\n", "\r").replace('\n', '\r');
    default:
      return result;
  }
}

QList<int> GetLineFeedPositions(const QString& text)
{
  QList<int> positions;
  if (text.isEmpty())
    return positions;
  // Stands for a line feed before the text, so that line n begins at positions[n] + 1: "ab\ncd"
  // gives -1 and 2, and its lines begin at 0 and 3.
  positions.append(-1);
  for (int i = 0; i < text.length() && positions.size() < text.length(); ++i) {
    if (text.at(i) == '\n')
      positions.append(i);
  }
  return positions;
}
