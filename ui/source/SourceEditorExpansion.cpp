// The source editor's inline disassembly: a source line that generated code
// expands into one line per instruction under it. Expanding goes in two
// steps: the editor records the requested lines and asks the source window
// to cache their instruction texts, then applies them. Which lines of a file
// are expanded is kept per file, so that a document shown again comes back
// with the same expansions.
#include "ui/source/SourceEditor.h"

#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "device/FunctionAnalysis.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreServices.h"
#include "ui/source/DisassemblyWindow.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace {

// Comments of the instruction text start at this column.
const int kCommentColumn = 40;
// Width of the encoding column, blanks after shorter encodings.
const int kEncodingWidth = 9;
// Expansion lines are indented by at most this many columns.
const int kMaxIndent = 5;

}  // namespace

// --- Texts without an editor ---

QList<U32> CSourceEditor::GetSrcLocAddrs(const CSrcLoc& loc)
{
  return ElfApi::GetLineCodeAddrs(loc);
}

// Pads in front of the first semicolon so that it lands in column kCommentColumn, 40. A semicolon
// found at 12 gets 28 blanks; one at 45 is already past the column and still gets one blank, so
// the comment stays apart from the operands. Text without a semicolon comes back unchanged.
QString CSourceEditor::AlignExpansionComment(const QString& instText)
{
  const int semicolon = instText.indexOf(QLatin1Char(';'));
  if (semicolon < 0)
    return instText;
  QString text = instText;
  text.insert(semicolon, QString(std::max(kCommentColumn - semicolon, 1), QLatin1Char(' ')));
  return text;
}

QString CSourceEditor::FormatExpansionLine(U64 addr)
{
  // The no-address value ~0 is negative when read as signed, as is an address with its top bit
  // set; both give an empty text.
  if (static_cast<I64>(addr) < 0)
    return QString();
  QString text = FormatHex(addr, 8, false, true);
  text.replace(GetHexBlockSeparator(), QLatin1Char(' '));
  if (GetPrefValue(PREF_SHOW_ENCODINGS_SRC) != 0)
    text += QStringLiteral("   ") +
            CDisassemblyWindow::GetEncodingText(static_cast<U32>(addr)).leftJustified(kEncodingWidth, QLatin1Char(' '));
  return text.toUpper() + QStringLiteral("  ") + AlignExpansionComment(GetInstText(static_cast<I64>(addr)));
}

QStringList CSourceEditor::GetExpansionTexts(const CSrcLoc& loc)
{
  QStringList texts;
  for (U32 addr : GetSrcLocAddrs(loc))
    texts << FormatExpansionLine(addr);
  return texts;
}

// Numbers the runs of neighbouring instructions; GetLineBackground shades odd and even runs
// differently. A step larger than the longest instruction starts a new run: with a maximum of 4,
// the addresses 0x100, 0x102, 0x110 give 0, 0, 1.
QVector<int> CSourceEditor::GetBlockIndices(const QList<U32>& addrs, U32 maxInstLength)
{
  QVector<int> indices;
  indices.reserve(addrs.size());
  int block = 0;
  for (int i = 0; i < addrs.size(); ++i) {
    // Widened to 64 bits, as a step back to a lower address would wrap around in U32; its size
    // counts the same as a step forward.
    if (i > 0 && qAbs(qint64(addrs.at(i)) - qint64(addrs.at(i - 1))) > qint64(maxInstLength))
      ++block;
    indices.append(block);
  }
  return indices;
}

// --- Requests ---

void CSourceEditor::RequestLineExpansion(const CSrcLoc& loc)
{
  RequestLineExpansions({loc});
}

// Replaces whatever was requested before, so an empty list just drops the pending requests and
// sends no signal. The signal goes out last, when m_requests and m_requestedAddrs are both filled
// for its receivers.
void CSourceEditor::RequestLineExpansions(const QList<CSrcLoc>& locs)
{
  ClearLineExpansionRequests();
  if (locs.isEmpty())
    return;
  QSet<CSrcLineKey> seen;
  for (const CSrcLoc& loc : locs) {
    const CSrcLineKey key(loc.file, loc.line);
    if (seen.contains(key))
      continue;
    seen.insert(key);
    LINE_REQUEST request{CSrcLoc(loc.file, loc.line, 0), GetSrcLocAddrs(CSrcLoc(loc.file, loc.line, 0))};
    for (U32 addr : request.addrs)
      m_requestedAddrs.insert(addr);
    m_requests.append(request);
  }
  emit LineExpansionRequested();
}

QList<U32> CSourceEditor::GetRequestedAddrs() const
{
  QList<U32> addrs = m_requestedAddrs.values();
  std::sort(addrs.begin(), addrs.end());
  return addrs;
}

void CSourceEditor::ClearLineExpansionRequests()
{
  m_requests.clear();
  m_requestedAddrs.clear();
}

// Takes the same path as a fresh request: nothing is inserted until ApplyLineExpansions runs, and
// if there are saved lines, requests still waiting are replaced.
void CSourceEditor::RequestSavedExpansions()
{
  const auto it = m_expandedLines.constFind(m_fileNo);
  if (it == m_expandedLines.constEnd() || it->isEmpty())
    return;
  QList<U32> lines = it->values();
  // In line order, so that each insertion lands below the ones before.
  std::sort(lines.begin(), lines.end());
  QList<CSrcLoc> locs;
  for (U32 line : lines)
    locs << CSrcLoc(m_fileNo, line, 0);
  RequestLineExpansions(locs);
}

// --- Expanding and collapsing ---

void CSourceEditor::ApplyLineExpansions()
{
  // The requests stay recorded after this loop, since their number decides below which signal is
  // sent: the line number for one, -1 for several, nothing for none.
  for (const LINE_REQUEST& request : m_requests)
    ExpandLine(request.loc, request.addrs);
  m_widestLine = -1;
  GetWidestLine();
  if (m_savedVScroll >= 0 && m_vScrollBar)
    m_vScrollBar->setValue(m_savedVScroll);
  Repaint();
  UpdateScrollBars();
  if (m_requests.size() == 1)
    emit LineExpansionStateToggled(static_cast<int>(m_requests.first().loc.line));
  else if (m_requests.size() > 1)
    emit LineExpansionStateToggled(-1);
  // Again: the range of the bar may only now allow the value.
  if (m_savedVScroll >= 0 && m_vScrollBar)
    m_vScrollBar->setValue(m_savedVScroll);
  m_savedVScroll = -1;
}

// Inserts the instruction lines under the source line of the shown file; the file in loc is not
// looked at. A line whose address list is empty is still marked expanded and remembered, with no
// lines under it.
void CSourceEditor::ExpandLine(const CSrcLoc& loc, const QList<U32>& addrs)
{
  const int y = GetTextPos(CSrcLoc(m_fileNo, loc.line, 0)).y();
  if (y < 0 || y >= m_lines.size())
    return;
  DOC_LINE& source = *m_lines[y];
  // A second expansion would show every instruction twice.
  if (!source.isSource || U32(source.lineNumber) != loc.line || source.hasCode == 0 || source.expanded)
    return;
  source.codeAddrs = addrs;
  m_expandedLines[m_fileNo].insert(loc.line);
  if (!addrs.isEmpty())
    source.lastAddr = addrs.last();
  const QVector<int> blocks = GetBlockIndices(addrs, ElfApi::GetCoreServices().MaxInstLength());
  // At most kMaxIndent columns, and less under a short line: length 20 gives 5, length 3 gives 2,
  // and an empty line gives 0 rather than -1.
  const int indent =
      GetPrefValue(PREF_INDENT_INLINE_ASSEMBLY) != 0 ? std::max(0, std::min(source.length - 1, kMaxIndent)) : 0;
  QList<DOC_LINE*> inserted;
  inserted.reserve(addrs.size());
  for (int i = 0; i < addrs.size(); ++i) {
    const U32 addr = addrs.at(i);
    // The line keeps a reference into the string stored here, so the entry must outlive the line
    // and must not move. Two source lines sharing an address share this entry.
    QString& text = m_expansionTexts[addr];
    text = FormatExpansionLine(addr);
    auto* line = new DOC_LINE;
    line->isSource = false;
    line->hasCode = 0;
    line->textStart = 0;
    line->length = text.size();
    line->indent = indent;
    line->tabCount = 0;
    // The way back to the source line: the third instruction holds 3, which GetSourceLineOf
    // subtracts from its row.
    line->parentDistance = i + 1;
    line->lineNumber = source.lineNumber;
    line->blockIndex = blocks.at(i);
    line->addr = addr;
    line->text = QStringRef(&text);
    inserted.append(line);
    // Counts how many expanded lines show the address, so that collapsing one of them does not
    // hide it from FindRowOfAddr.
    ++m_expandedAddrs[addr];
  }
  // One move of the lines below instead of one per instruction.
  m_lines = m_lines.mid(0, y + 1) + inserted + m_lines.mid(y + 1);
  // The reference source is still valid after the list was rebuilt, because m_lines holds pointers
  // and the line itself did not move.
  source.expansionCount += inserted.size();
  ShiftCursor(y, inserted.size());
  source.expanded = true;
}

// Keeps the cursor on its text when rows below fromLine are inserted or removed. Call it after
// m_lines has changed, as the column is limited to the length of the row the cursor ends on. With
// fromLine 4 and count 3, row 10 becomes 13 and row 4 stays.
void CSourceEditor::ShiftCursor(int fromLine, int count)
{
  if (m_cursor.y() <= fromLine || count == 0)
    return;
  const int y = std::max(fromLine, m_cursor.y() + count);
  m_cursor = QPoint(std::max(0, std::min(m_cursor.x(), GetVisualLength(y))), y);
}

// With forget false the line stays in m_expandedLines, so RequestSavedExpansions can bring it back
// later. Repainting is left to the callers.
void CSourceEditor::CollapseLine(const CSrcLoc& loc, bool forget)
{
  const int y = GetTextPos(CSrcLoc(m_fileNo, loc.line, 0)).y();
  if (!LineHasCode(y) || !m_lines.at(y)->expanded || U32(m_lines.at(y)->lineNumber) != loc.line)
    return;
  DOC_LINE& source = *m_lines[y];
  if (forget) {
    auto it = m_expandedLines.find(m_fileNo);
    if (it != m_expandedLines.end()) {
      it->remove(loc.line);
      if (it->isEmpty())
        m_expandedLines.erase(it);
    }
  }
  const int removed = source.expansionCount;
  for (int i = 0; i < removed; ++i) {
    const auto it = m_expandedAddrs.find(static_cast<U32>(m_lines.at(y + 1 + i)->addr));
    if (it != m_expandedAddrs.end() && --it.value() <= 0)
      m_expandedAddrs.erase(it);
    delete m_lines.at(y + 1 + i);
  }
  m_lines.erase(m_lines.begin() + y + 1, m_lines.begin() + y + 1 + removed);
  source.expansionCount = 0;
  if (m_cursor.y() > y)
    ShiftCursor(y, -std::min(removed, m_cursor.y() - y));
  source.expanded = false;
}

void CSourceEditor::CollapseAll(bool forget)
{
  // Collapsing removes rows below i, so i stays valid and the size has to be read again on each
  // pass.
  for (int i = 0; i < m_lines.size(); ++i)
    if (m_lines.at(i)->isSource)
      CollapseLine(CSrcLoc(m_fileNo, static_cast<U32>(m_lines.at(i)->lineNumber), 0), forget);
  Repaint();
  UpdateScrollBars();
  emit LineExpansionStateToggled(-1);
}

void CSourceEditor::ExpandAll()
{
  QList<CSrcLoc> locs;
  for (int i = 0; i < m_lines.size(); ++i)
    if (LineHasCode(i) && !m_lines.at(i)->expanded)
      locs << CSrcLoc(m_fileNo, static_cast<U32>(m_lines.at(i)->lineNumber), 0);
  RequestLineExpansions(locs);
}

void CSourceEditor::OnActionExpandAllTriggered()
{
  ExpandAll();
}

void CSourceEditor::OnActionCollapseAllTriggered()
{
  CollapseAll(true);
}

void CSourceEditor::ToggleLineExpansion(int docLine)
{
  if (!LineHasCode(docLine))
    return;
  const DOC_LINE& line = *m_lines.at(docLine);
  const CSrcLoc loc(m_fileNo, static_cast<U32>(line.lineNumber), 0);
  if (line.expanded) {
    CollapseLine(loc, true);
    Repaint();
    emit LineExpansionStateToggled(static_cast<int>(loc.line));
  } else {
    RequestLineExpansion(loc);
  }
}

// Also true for a document without code lines, as is IsAllCollapsed.
bool CSourceEditor::IsAllExpanded() const
{
  return std::none_of(m_lines.begin(), m_lines.end(),
                      [](const DOC_LINE* line) { return line->isSource && line->hasCode != 0 && !line->expanded; });
}

bool CSourceEditor::IsAllCollapsed() const
{
  return std::none_of(m_lines.begin(), m_lines.end(),
                      [](const DOC_LINE* line) { return line->isSource && line->hasCode != 0 && line->expanded; });
}

// Looks the address up once and caches it; 0 and ~0 count as not known yet. Without listed
// addresses it falls back to the line's own address, which may still be ~0, and then the next call
// looks again.
U64 CSourceEditor::GetLastAddrOfLine(int docLine)
{
  if (docLine < 0 || docLine >= m_lines.size())
    return ~0ull;
  DOC_LINE& line = *m_lines[docLine];
  if (line.lastAddr == ~0ull || line.lastAddr < 1) {
    const CSrcLoc loc(m_fileNo, static_cast<U32>(line.lineNumber), 0);
    const QAddrList addrs = ElfApi::GetAddrsOfSrcLoc(loc);
    if (!addrs.isEmpty()) {
      line.lastAddr = addrs.last();
    } else {
      if (line.isSource && line.addr == ~0ull) {
        const I64 first = ElfApi::GetAddrOfSrcLoc(loc);
        line.addr = first < 0 ? ~0ull : U64(first);
      }
      line.lastAddr = line.addr;
    }
  }
  return line.lastAddr;
}

// --- Rows of addresses ---

int CSourceEditor::GetSourceLineOf(int docLine) const
{
  if (docLine < 1 || docLine >= m_lines.size())
    return docLine;
  return docLine - m_lines.at(docLine)->parentDistance;
}

int CSourceEditor::FindRowOfAddr(U32 addr) const
{
  if (!m_expandedAddrs.contains(addr))
    return -1;
  // Several lines may list the address; the last location first, as
  // GetTextPosOfAddr looks.
  const QSrcLocs locs = ElfApi::GetSrcLocsAtAddr(addr);
  for (int i = locs.size() - 1; i >= 0; --i) {
    const int y = GetTextPos(CSrcLoc(m_fileNo, locs.at(i).line, 0)).y();
    const DOC_LINE& line = GetLine(y);
    if (line.textStart < 0 || !line.isSource)
      continue;
    for (int k = 0; k < line.expansionCount; ++k)
      if (GetLine(y + 1 + k).addr == addr)
        return y + 1 + k;
  }
  return -1;
}

// --- The expansion bar ---

bool CSourceEditor::HandleExpansionBarPress(const QMouseEvent* event)
{
  // True means the press is used up; on false OnMouseButtonClicked goes on to place the cursor,
  // also for a bar cell beside a line without code.
  if (m_lines.isEmpty() || !IsExpansionBarShown())
    return false;
  const int wn = GetLineNumberWidth();
  const int x = event->pos().x();
  if (x <= wn || x >= wn + m_lh)
    return false;
  const int docLine = GetLineAt(event->pos().y());
  if (!LineHasCode(docLine))
    return false;
  ToggleLineExpansion(docLine);
  return true;
}
