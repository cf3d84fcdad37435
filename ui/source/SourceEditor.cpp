// The source editor's document: loading a text into document lines, the
// conversions between locations, addresses and text positions, and the
// highlight maps.
#include "ui/source/SourceEditor.h"

#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/TextPositions.h"
#include "core/ui/Fonts.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SrcFile.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

const int kBlinkMs = 500;

// What GetLine answers for a line that does not exist.
const DOC_LINE& NoLine()
{
  // Built once and returned by reference, so GetLine can answer with a reference in either case;
  // callers recognise it by the negative text start.
  static const DOC_LINE line = [] {
    DOC_LINE l;
    l.textStart = -1;
    return l;
  }();
  return line;
}

}  // namespace

CSourceEditor::CSourceEditor(QWidget* parent) : QFrame(parent)
{
  // Qt must know the type by name to carry it through a queued signal connection.
  qRegisterMetaType<EDIT_EVENT>("EDIT_EVENT");
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("SourceEditor"));
  resize(615, 720);
  setWindowTitle(QStringLiteral("SourceEditor"));
  auto* grid = new QGridLayout(this);
  grid->setObjectName(QStringLiteral("gridLayout"));
  grid->setSpacing(0);
  grid->setContentsMargins(0, 0, 0, 0);
  m_canvas = new QWidget(this);
  m_canvas->setObjectName(QStringLiteral("CanvasWidget"));
  grid->addWidget(m_canvas, 0, 0, 2, 1);

  m_blinkTimer = new QTimer(this);
  m_blinkTimer->setInterval(kBlinkMs);
  m_canvas->setCursor(Qt::IBeamCursor);
  m_canvas->setMouseTracking(true);
  m_canvas->setFocusPolicy(Qt::StrongFocus);
  m_canvas->setAutoFillBackground(false);
  // Qt does not clear the canvas before a paint event, so the painting has to cover it fully.
  m_canvas->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusProxy(m_canvas);
  setAttribute(Qt::WA_AcceptTouchEvents);
  connect(this, &CSourceEditor::DocumentEdited, this, &CSourceEditor::OnDocumentEdited);
  connect(m_blinkTimer, &QTimer::timeout, this, &CSourceEditor::OnCursorBlinkTimerTimeout);
  m_canvas->installEventFilter(this);
  installEventFilter(this);

  // Column arithmetic uses the tab width minus 1, which must not become negative.
  m_tabWidth = std::max<int>(1, static_cast<int>(GetPrefValue(PREF_TAB_SPACING)));
  m_lineNumbersShown = GetPrefValue(PREF_LINE_NUMBER_FREQ) != 0;
  setFont(GetFont(FONT_SRC_CODE));
  OnFontChanged(GetFont(FONT_SRC_CODE));
  // Comes last because it loads the empty document, which needs the canvas, the timer and the font
  // measures set up above.
  Reset();
}

CSourceEditor::~CSourceEditor()
{
  // The edit buffers have no parent, so Qt does not delete them with the editor.
  qDeleteAll(m_editBuffers);
  delete m_emptyBuffer;
  ClearLines();
}

void CSourceEditor::ClearLines()
{
  qDeleteAll(m_lines);
  m_lines.clear();
}

void CSourceEditor::Reset()
{
  // The edits go before Clear, and the map is emptied with them so that no later lookup finds a
  // deleted buffer.
  qDeleteAll(m_editBuffers);
  m_editBuffers.clear();
  m_docStates.clear();
  Clear();
}

void CSourceEditor::SetText(const QString& text, const QString& filePath)
{
  m_expansionTexts.clear();
  m_expandedAddrs.clear();
  // Line colours are keyed by bare line number and would land on the new document's lines; address
  // colours do not depend on the file and stay.
  m_lineHighlights.clear();
  m_path = filePath;
  m_extension = GetFileExtension(filePath);
  m_fileNo = CSrcFile::GetDocumentKey(filePath);
  // The old lines refer into m_text and must be gone before it is replaced.
  ClearLines();
  // A file with edits shows them again when it is shown again.
  const QPlainTextEdit* buffer = m_editBuffers.value(m_fileNo);
  // The lookup needs the new m_fileNo. When the file has a buffer, the text passed in is ignored.
  m_text = buffer ? BufferText(buffer) : text;
  m_widestLine = -1;

  // One pass over the text; every line refers into it.
  const QChar* data = m_text.constData();
  const int size = m_text.size();
  m_lines.reserve(static_cast<int>(std::count(data, data + size, QChar('\n'))) + 1);
  int start = 0;
  // The range excludes the line feed. The reference points at m_text itself, so changing that
  // string without rebuilding the lines would leave them wrong.
  auto append = [this](int from, int to) {
    auto* line = new DOC_LINE;
    line->textStart = from;
    line->length = to - from;
    line->lineNumber = m_lines.size() + 1;
    line->text = QStringRef(&m_text, from, to - from);
    m_lines.append(line);
  };
  for (int i = 0; i < size; ++i) {
    if (data[i] == QLatin1Char('\n')) {
      append(start, i);
      start = i + 1;
    }
  }
  // For "a", line feed, "b", line feed, the loop appends 0 to 1 and 2 to 3, and this adds an empty
  // third line at 4. An empty text gets no line at all.
  if (size > 0)
    append(start, size);
  m_srcLineCount = m_lines.size();
  EstimateCommentStates();

  RequestSavedExpansions();
  UpdateScrollBars();
  if (!filePath.isEmpty())
    m_blinkTimer->start();
  Repaint();
}

// A first guess of the block-comment state after each line; the tokenizer
// replaces it with the exact state as lines are painted.
void CSourceEditor::EstimateCommentStates()
{
  int state = 0;
  for (DOC_LINE* line : m_lines) {
    const int a = line->text.indexOf(QLatin1String("/*"));
    const int b = line->text.indexOf(QLatin1String("//"));
    const int c = line->text.indexOf(QLatin1String("*/"));
    if (c < a && (b == -1 || b > a))
      state = 1;
    else if (a < c && c > b)
      state = 0;
    line->commentState = state;
  }
}

void CSourceEditor::SetTabWidth(int tabWidth)
{
  m_tabWidth = std::max(1, tabWidth);
  // Syntax spans and the widest line were worked out for the old tab width, so both are dropped
  // and computed again when needed.
  for (DOC_LINE* line : m_lines) {
    if (line->isSource)
      line->indent = -1;
    line->spans.clear();
    line->tokenized = false;
  }
  m_widestLine = -1;
  Repaint();
}

void CSourceEditor::SetScrollBars(QScrollBar* vertical, QScrollBar* horizontal)
{
  // Without this a replaced scroll bar would go on scrolling the editor. Either bar may be null.
  if (m_vScrollBar)
    disconnect(m_vScrollBar, nullptr, this, nullptr);
  if (m_hScrollBar)
    disconnect(m_hScrollBar, nullptr, this, nullptr);
  m_vScrollBar = vertical;
  m_hScrollBar = horizontal;
  if (m_vScrollBar)
    connect(m_vScrollBar, &QScrollBar::valueChanged, this, &CSourceEditor::OnVScrollBarValueChanged);
  if (m_hScrollBar)
    connect(m_hScrollBar, &QScrollBar::valueChanged, this, &CSourceEditor::OnHScrollBarValueChanged);
  UpdateScrollBars();
}

const DOC_LINE& CSourceEditor::GetLine(int docLine) const
{
  if (docLine < 0 || docLine >= m_lines.size())
    return NoLine();
  return *m_lines.at(docLine);
}

int CSourceEditor::CountTabs(const DOC_LINE& line) const
{
  // The count is a cache inside the line, filled even through a const reference; it must not be
  // reached with the shared NoLine record, which is truly const.
  if (line.tabCount < 0)
    const_cast<DOC_LINE&>(line).tabCount = line.text.count(QLatin1Char('\t'));
  return line.tabCount;
}

int CSourceEditor::GetVisualLength(int docLine) const
{
  const DOC_LINE& line = GetLine(docLine);
  // Leaves before CountTabs could write to the shared record.
  if (line.textStart < 0)
    return 0;
  if (!line.isSource)
    return line.length + std::max(line.indent, 0) + 1;
  // Each tab is already one character of the length, so it adds the tab width minus 1: 10
  // characters with two tabs at width 4 give 10 + 3 * 2 = 16.
  return line.length + (m_tabWidth - 1) * CountTabs(line);
}

int CSourceEditor::GetWidestLine()
{
  // SetText and SetTabWidth set -1 to have the width measured again.
  if (m_widestLine < 0) {
    int widest = 0;
    for (int i = 0; i < m_lines.size(); ++i)
      widest = std::max(widest, GetVisualLength(i));
    m_widestLine = widest;
  }
  return m_widestLine;
}

QString CSourceEditor::GetLineText(int docLine) const
{
  const DOC_LINE& line = GetLine(docLine);
  if (line.textStart < 0)
    return QString();
  const QString text = ExpandTabs(line.text.toString(), m_tabWidth);
  return line.isSource ? text : QString(std::max(line.indent, 0), QLatin1Char(' ')) + text;
}

QPoint CSourceEditor::GetTextPos(const CSrcLoc& loc) const
{
  // Expansion lines only push a source line further down.
  const int wanted = static_cast<int>(std::min<U32>(loc.line, INT_MAX));
  const int first = std::min(std::max(wanted - 1, 0), m_lines.size());
  // The binary search needs line numbers that do not descend. It stops at the first line with the
  // wanted number or a higher one.
  const auto it = std::lower_bound(m_lines.begin() + first, m_lines.end(), wanted,
                                   [](const DOC_LINE* line, int number) { return line->lineNumber < number; });
  const int y = static_cast<int>(it - m_lines.begin());
  if (loc.column == 0)
    return QPoint(0, y);
  const DOC_LINE& line = GetLine(y);
  const qint64 column = loc.column;
  // A column on a missing line, or one reaching the end of the text, gives (0, 0). The 64-bit
  // column keeps the sum from overflowing.
  if (line.textStart < 0 || line.textStart + column >= m_text.size())
    return QPoint(0, 0);
  // Only tabs before the column widen it: column 5 with two tabs before it at width 4 becomes 5 +
  // 3 * 2 = 11.
  const int tabs = line.text.left(static_cast<int>(column)).count(QLatin1Char('\t'));
  return QPoint(static_cast<int>(column) + (m_tabWidth - 1) * tabs, y);
}

QPoint CSourceEditor::GetTextPosOfAddr(U32 addr) const
{
  const CSrcLoc loc = ElfApi::GetPcSrcLoc(addr);
  // (0, 0) is the answer for an address that is not shown, here and below, so callers cannot tell
  // it from the start of the text.
  if (loc.IsInvalid() || loc.IsEmpty())
    return QPoint(0, 0);
  const int y = GetTextPos(CSrcLoc(m_fileNo, loc.line, 0)).y();
  const DOC_LINE& line = GetLine(y);
  if (line.textStart < 0)
    return QPoint(0, 0);
  if (!line.isSource)
    return line.addr == addr ? QPoint(0, y) : QPoint(0, 0);
  // The expansion lines follow their source line directly, so the address can only be among the
  // next expansionCount lines.
  for (int k = 0; k < line.expansionCount; ++k)
    if (GetLine(y + 1 + k).addr == addr)
      return QPoint(0, y + 1 + k);
  return QPoint(0, 0);
}

void CSourceEditor::SetLineHighlight(const CSrcLoc& loc, const QColor& color)
{
  m_lineHighlights.insert(static_cast<int>(loc.line), color.rgb());
}

void CSourceEditor::SetAddrHighlight(U32 addr, const QColor& color)
{
  m_addrHighlights.insert(addr, color.rgb());
  Repaint();
}

void CSourceEditor::ClearHighlights(const QColor& color)
{
  if (!color.isValid()) {
    m_lineHighlights.clear();
    m_addrHighlights.clear();
  } else {
    // The setters store rgb() too, which drops the alpha, so colours that differ only in
    // transparency count as equal.
    const QRgb rgb = color.rgb();
    for (auto it = m_lineHighlights.begin(); it != m_lineHighlights.end();)
      it = it.value() == rgb ? m_lineHighlights.erase(it) : it + 1;
    for (auto it = m_addrHighlights.begin(); it != m_addrHighlights.end();)
      it = it.value() == rgb ? m_addrHighlights.erase(it) : it + 1;
  }
  Repaint();
}

bool CSourceEditor::LineHasCode(int docLine)
{
  if (docLine < 0 || docLine >= m_lines.size())
    return false;
  DOC_LINE& line = *m_lines[docLine];
  // The symbol lookup runs once and its answer, 0 or 1, stays in the line record; an expansion
  // line gets 0 without a lookup.
  if (line.hasCode < 0)
    line.hasCode = line.isSource && ElfApi::LineHasCode(CSrcLoc(m_fileNo, line.lineNumber, 0)) ? 1 : 0;
  return line.hasCode > 0;
}
