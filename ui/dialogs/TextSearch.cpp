/*
 * Finds text in documents seen as lists of display lines. FindFrom sets the document index and
 * position, and FindInDocuments then builds the pattern, fetches each document's lines and lets
 * FindInLines look for one match, moving on through NextDocument until something is found. The
 * find-all functions take a ready pattern and paths and leave that state alone. Lines come from a
 * replaceable source or from disk and are not cached between visits. The source and the read
 * counter are shared by all searches and have no lock.
 */
#include "ui/dialogs/TextSearch.h"

#include "core/PathUtils.h"
#include "core/PrefValues.h"

#include <algorithm>

namespace {

// Larger documents are not searched, as the source window does not open them.
constexpr qint64 kMaxDocumentBytes = 64ll * 1024 * 1024;

// Empty until SetDocumentLinesSource is called; while it is empty, GetDocumentLines reads from
// disk.
CTextSearch::DocumentLinesFn g_documentLines;
long long g_documentReads = 0;

}  // namespace

// With text "x", "y", "z" on three lines and two entries in asmLines[2], the result has five
// display lines whose sourceLines are 1, 2, 2, 2, 3. The two lists grow together, so an index into
// one is valid in the other.
DISPLAY_LINES BuildDisplayLines(const QString& text, int tabSpacing, const QMap<int, QStringList>& asmLines,
                                bool withAsm)
{
  const QString blanks(std::max(tabSpacing, 0), QLatin1Char(' '));
  DISPLAY_LINES lines;
  const QVector<QStringRef> parts = text.splitRef(QLatin1Char('\n'));
  lines.texts.reserve(parts.size());
  lines.sourceLines.reserve(parts.size());
  int n = 0;
  for (const QStringRef& part : parts) {
    ++n;
    QString line = part.toString();
    if (line.contains(QLatin1Char('\t')))
      line.replace(QLatin1Char('\t'), blanks);
    lines.texts.append(line);
    lines.sourceLines.append(n);
    const auto it = asmLines.constFind(n);
    if (it == asmLines.constEnd())
      continue;
    for (const QString& inst : *it) {
      lines.texts.append(withAsm ? inst : QString());
      lines.sourceLines.append(n);
    }
  }
  return lines;
}

int GetSearchTabSpacing()
{
  // Clamped at both ends: a preference of 12 gives 8, and a negative one gives 0.
  return static_cast<int>(std::min<I64>(8, std::max<I64>(0, GetPrefValue(PREF_TAB_SPACING))));
}

void CTextSearch::SetDocumentLinesSource(DocumentLinesFn source)
{
  g_documentLines = std::move(source);
}

DISPLAY_LINES CTextSearch::GetDocumentLines(const QString& path, bool withAsm)
{
  // Counted before the source is chosen, so answers from the installed source count as reads too.
  ++g_documentReads;
  if (g_documentLines)
    return g_documentLines(path, withAsm);
  // No assembly is passed, so withAsm makes no difference on this path.
  return BuildDisplayLines(ReadSourceDocument(path, kMaxDocumentBytes), GetSearchTabSpacing(), {}, withAsm);
}

long long CTextSearch::GetDocumentReadCount()
{
  return g_documentReads;
}

void CTextSearch::SetProjectFiles(const QStringList& paths)
{
  ProjectFiles = paths;
  // FindFrom looks a path up by its first index. In a list A, B, A, C, a find continued from the
  // second A would jump back to the first and not get on to C.
  ProjectFiles.removeDuplicates();
}

QStringList CTextSearch::GetDocumentList() const
{
  switch (LookIn) {
    case kCurrentDocument: return CurrentDocument;
    case kAllOpenDocuments: return OpenDocuments;
    case kCurrentProject: return ProjectFiles;
    default: return QStringList();
  }
}

QRegExp CTextSearch::BuildRegExp() const
{
  const Qt::CaseSensitivity cs = MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
  // MatchWholeWord has no effect in this branch.
  if (UseRegexp)
    return QRegExp(FindWhat, cs, QRegExp::WildcardUnix);
  // Escaping makes the find text literal: a.b becomes a\.b, and \b(a\.b)\b as a whole word.
  QString pattern = QRegExp::escape(FindWhat);
  if (MatchWholeWord)
    pattern = QStringLiteral("\\b(") + pattern + QStringLiteral(")\\b");
  return QRegExp(pattern, cs, QRegExp::RegExp);
}

// Searching forward, a match may start at pos->x() itself; backward it must start before it. A
// caller repeating a forward find therefore has to pass a position beyond the last match's start.
int CTextSearch::FindInLines(const QRegExp& pattern, const QStringList& lines, QPoint* pos, bool backward)
{
  QRegExp re(pattern);
  // An empty list counts as one line, which value() then supplies as an empty string.
  const int n = std::max(1, lines.size());
  int line = std::min(std::max(pos->y(), 0), n - 1);
  int col = pos->x();
  while (backward ? line >= 0 : line < n) {
    const QString text = lines.value(line);
    if (backward) {
      // The match starting at the greatest column before col: every start
      // column that has a match, in order, and the last one before the limit.
      const int limit = col < 0 ? text.size() : col;
      int found = -1;
      int foundLen = 0;
      // For "ab" in "abab" with limit 3, the starts 0 and 2 are tried and 2 is kept; with limit 2
      // the loop stops at 2 and keeps 0.
      for (int p = re.indexIn(text, 0); p >= 0 && p < limit; p = re.indexIn(text, p + 1)) {
        found = p;
        foundLen = re.matchedLength();
        if (p >= text.size())
          break;
      }
      if (found >= 0) {
        *pos = QPoint(found, line);
        return foundLen;
      }
      // Earlier lines are searched from their end, as the column applied to the start line alone.
      col = -1;
      --line;
    } else {
      // A column beyond the line's end skips to the next line.
      const int p = col <= text.size() ? re.indexIn(text, std::max(col, 0)) : -1;
      if (p >= 0) {
        *pos = QPoint(p, line);
        return re.matchedLength();
      }
      col = 0;
      ++line;
    }
  }
  return 0;
}

int CTextSearch::FindInDocument(const QRegExp& pattern, const QString& path, QPoint* pos, bool backward, bool withAsm)
{
  return FindInLines(pattern, GetDocumentLines(path, withAsm).texts, pos, backward);
}

void CTextSearch::NextDocument()
{
  const int size = GetDocumentList().size();
  if (size == 0)
    return;
  // Upward through the list in both directions.
  DocIndex = (DocIndex + 1) % size;
  // In C++ the remainder of a negative number is not positive, so an index below -1 may need
  // lifting into the list. The initial -1 gives 0 without this.
  if (DocIndex < 0)
    DocIndex += size;
  // The huge line number stands for the last line; FindInLines clamps it once the document's
  // length is known.
  SearchPos = Backward ? QPoint(-1, 0x7FFFFFFF) : QPoint(0, 0);
}

int CTextSearch::FindInDocuments()
{
  const int count = GetDocumentList().size();
  const QRegExp pattern = BuildRegExp();
  // One attempt more than documents: the start document again from its other end.
  for (int attempt = 0; attempt <= count; ++attempt) {
    // With three documents and DocIndex 1 the visits are 1, 2, 0, 1. An index outside the list
    // gives an empty path, and NextDocument then leads into the list.
    const QString path = GetDocumentList().value(DocIndex);
    const int len = FindInDocument(pattern, path, &SearchPos, Backward, SearchInlineAsmCode);
    // A match of length 0 does not end the search here.
    if (len > 0)
      return len;
    NextDocument();
  }
  return 0;
}

int CTextSearch::FindFrom(const QString& path, const QPoint& cursorPos)
{
  const int index = path.isEmpty() ? -1 : GetDocumentList().indexOf(path);
  if (index >= 0)
    DocIndex = index;
  SearchPos = cursorPos;
  return FindInDocuments();
}

int CTextSearch::FindAllInDocuments(const QRegExp& pattern, const QStringList& paths, bool withAsm,
                                    const ResultFn& sink)
{
  int count = 0;
  for (const QString& path : paths)
    count += FindAllInLines(pattern, path, GetDocumentLines(path, withAsm), sink);
  return count;
}

int CTextSearch::FindAllInLines(const QRegExp& pattern, const QString& path, const DISPLAY_LINES& lines,
                                const ResultFn& sink)
{
  QRegExp re(pattern);
  int count = 0;
  for (int i = 0; i < lines.texts.size(); ++i) {
    const QString& text = lines.texts.at(i);
    // Restarting one column after each start finds overlaps: "aa" in "aaa" gives matches at 0 and
    // 1. The size check ends the loop after a match at the line's end.
    for (int p = re.indexIn(text, 0); p >= 0; p = p < text.size() ? re.indexIn(text, p + 1) : -1) {
      ++count;
      // Without a sink the matches are just counted.
      if (sink) {
        FindResult result;
        result.FilePath = path;
        result.Text = text;
        result.Pos = QPoint(p, i);
        result.MatchLen = re.matchedLength();
        // Pos holds the display line from 0, SourceLine the source line from 1; they drift apart
        // below expanded assembly. A missing entry falls back to the display line's number.
        result.SourceLine = lines.sourceLines.value(i, i + 1);
        sink(result);
      }
    }
  }
  return count;
}
