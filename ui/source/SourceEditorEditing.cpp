// Editing in the source editor. The editor does not edit text itself: each
// edited file gets a hidden plain-text editor (its edit buffer) holding the
// file's current text and undo history; an edit key goes to that buffer and
// the document is loaded again from the buffer's text. The editor keeps per
// file whether it has unsaved changes and announces changes of the line
// count, so that breakpoints follow their lines.
#include "ui/source/SourceEditor.h"

#include "core/PrefValues.h"
#include "core/TextPositions.h"
#include "device/Device.h"
#include "ui/framework/MessageBoxes.h"
#include "ui/source/SrcFile.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

// The block-comment state after a line, guessed as a load guesses it.
int EstimateCommentState(const QStringRef& text, int state)
{
  const int a = text.indexOf(QLatin1String("/*"));
  const int b = text.indexOf(QLatin1String("//"));
  const int c = text.indexOf(QLatin1String("*/"));
  if (c < a && (b == -1 || b > a))
    return 1;
  if (a < c && c > b)
    return 0;
  return state;
}

enum EditRestriction { kEditAnyTime = 0, kEditNotWhileDebugging = 1, kEditNever = 2 };

bool IsTargetConnected()
{
  return CDevice::Exists() && CDevice::Instance()->Connected.load();
}

QPlainTextEdit* NewEditBuffer(const QString& text, const QString& path)
{
  auto* buffer = new QPlainTextEdit;
  buffer->setPlainText(text);
  buffer->document()->setMetaInformation(QTextDocument::DocumentUrl, path);
  return buffer;
}

}  // namespace

void CSourceEditor::Clear()
{
  m_blinkTimer->stop();
  SetText(QString(), QString());
  m_anchor = m_selEnd = QPoint(-1, -1);
  m_cursor = QPoint(-1, -1);
  m_preferredColumn = 0;
  m_blinkPhase = false;
  m_pcAddr = 0xFFFFFFFF;
}

QPlainTextEdit* CSourceEditor::EditBuffer(U32 fileNo) const
{
  if (QPlainTextEdit* buffer = m_editBuffers.value(fileNo))
    return buffer;
  if (!m_emptyBuffer)
    m_emptyBuffer = new QPlainTextEdit;
  return m_emptyBuffer;
}

int CSourceEditor::UndoSteps(U32 fileNo) const
{
  return EditBuffer(fileNo)->document()->availableUndoSteps();
}

// Each file's own buffer decides, so that a file saved while another one
// is shown is not taken for modified.
bool CSourceEditor::IsDocumentModified(U32 fileNo) const
{
  const auto state = m_docStates.constFind(fileNo);
  if (state == m_docStates.constEnd())
    return false;
  return state->edited || UndoSteps(fileNo) != state->savedUndoSteps;
}

void CSourceEditor::OnDocumentEdited(EDIT_EVENT)
{
  m_docStates[m_fileNo].edited = UndoSteps(m_fileNo) > 0;
  emit DocumentStateChanged(m_fileNo, IsDocumentModified(m_fileNo));
}

void CSourceEditor::OnDocumentSaved(U32 fileNo)
{
  DOC_STATE& state = m_docStates[fileNo];
  state.edited = false;
  state.savedUndoSteps = UndoSteps(fileNo);
  emit DocumentStateChanged(fileNo, IsDocumentModified(fileNo));
}

void CSourceEditor::DiscardChanges(U32 fileNo)
{
  QPlainTextEdit* buffer = m_editBuffers.take(fileNo);
  if (!buffer)
    return;
  delete buffer;
  m_docStates.remove(fileNo);
  emit DocumentStateChanged(fileNo, false);
  Repaint();
}

QString CSourceEditor::GetEditedText(const QString& filePath) const
{
  const QPlainTextEdit* buffer = m_editBuffers.value(CSrcFile::GetDocumentKey(filePath));
  return buffer ? BufferText(buffer) : QString();
}

// The plain text of the widget would turn every no-break space into a
// blank, and so change a file that the user only typed a line into.
QString CSourceEditor::BufferText(const QPlainTextEdit* buffer)
{
  QString text = buffer->document()->toRawText();
  QChar* data = text.data();
  for (int i = 0; i < text.size(); ++i)
    if (data[i] == QChar::ParagraphSeparator)
      data[i] = QLatin1Char('\n');
  return text;
}

bool CSourceEditor::IsEditAllowed()
{
  // A text without a file (the "File not found" notice) has nothing to edit.
  if (m_path.isEmpty())
    return false;
  const I64 restriction = GetPrefValue(PREF_RESTRICT_SRC_EDIT);
  const bool connected = IsTargetConnected();
  if (restriction == kEditNever || (restriction == kEditNotWhileDebugging && connected))
    return false;
  if (!connected || m_editConfirmations.value(m_fileNo, false))
    return true;
  if (ConfirmEditDocument() != 1)
    return false;
  m_editConfirmations.insert(m_fileNo, true);
  return true;
}

// --- Positions between the editor and its buffer ---

// A text position as a character position of the buffer: the line's block
// and the character of its visual column, kept inside the block (an
// instruction line's column belongs to its source line's block).
int CSourceEditor::BufferPosition(const QTextDocument* doc, const QPoint& textPos) const
{
  const DOC_LINE& line = GetLine(textPos.y());
  int block = textPos.y();
  int index = std::max(textPos.x(), 0);
  if (line.textStart >= 0) {
    block = line.lineNumber - 1;
    index = line.isSource ? VisualColumnToIndex(line.text, textPos.x(), m_tabWidth) : 0;
  }
  const QTextBlock b = doc->findBlockByNumber(std::max(0, std::min(block, doc->blockCount() - 1)));
  return b.position() + std::min(index, std::max(b.length() - 1, 0));
}

void CSourceEditor::CopyPositionToBuffer(QPlainTextEdit* buffer) const
{
  const QTextDocument* doc = buffer->document();
  QTextCursor cursor(buffer->document());
  if (HasSelection() && m_anchor != m_selEnd) {
    cursor.setPosition(BufferPosition(doc, m_anchor));
    cursor.setPosition(BufferPosition(doc, m_selEnd), QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(BufferPosition(doc, m_cursor));
  }
  buffer->setTextCursor(cursor);
}

QPoint CSourceEditor::TextPosOfBufferPosition(const QTextDocument* doc, int position) const
{
  const QTextBlock block = doc->findBlock(position);
  const int column = position - block.position();
  const int y = GetTextPos(CSrcLoc(m_fileNo, static_cast<U32>(block.blockNumber() + 1), 0)).y();
  const DOC_LINE& line = GetLine(y);
  if (line.textStart < 0)
    return QPoint(column, block.blockNumber());
  const QStringRef head = line.text.left(std::min(column, line.length));
  return QPoint(head.size() + (m_tabWidth - 1) * static_cast<int>(head.count(QLatin1Char('\t'))), y);
}

void CSourceEditor::CopyPositionFromBuffer(const QPlainTextEdit* buffer)
{
  const QTextCursor cursor = buffer->textCursor();
  const QPoint pos = TextPosOfBufferPosition(buffer->document(), cursor.position());
  const int x = std::max(0, std::min(pos.x(), GetVisualLength(pos.y())));
  if (x != pos.x())
    m_preferredColumn = pos.x();
  else
    m_preferredColumn = x;
  m_cursor = QPoint(x, pos.y());
  m_anchor = TextPosOfBufferPosition(buffer->document(), cursor.anchor());
  m_selEnd = pos;
}

bool CSourceEditor::OnKeyPressedEditMode(const QKeyEvent* pEvent)
{
  QPlainTextEdit*& buffer = m_editBuffers[m_fileNo];
  if (!buffer)
    buffer = NewEditBuffer(m_text, m_path);
  const int oldCount = m_srcLineCount;
  CopyPositionToBuffer(buffer);
  const int hValue = HScroll();
  const int vValue = VScroll();

  QKeyEvent copy(pEvent->type(), pEvent->key(), pEvent->modifiers(), pEvent->nativeScanCode(),
                 pEvent->nativeVirtualKey(), pEvent->nativeModifiers(), pEvent->text(), pEvent->isAutoRepeat(),
                 pEvent->count());
  // Straight to the buffer: the application's filters (hot keys) have seen the key.
  static_cast<QObject*>(buffer)->event(&copy);

  // The program counter's and call sites' line colours stay with the edit.
  const QMap<int, QRgb> lineHighlights = m_lineHighlights;
  if (!ReloadEditedLines(BufferText(buffer)))
    SetText(m_text, m_path);
  m_lineHighlights = lineHighlights;
  CopyPositionFromBuffer(buffer);
  SetHScroll(hValue);
  SetVScroll(vValue);
  EnsureCursorVisible();
  emit CursorPositionChanged(m_cursor);
  emit TextSelectionChanged();

  const int delta = m_srcLineCount - oldCount;
  EDIT_EVENT event;
  event.kind = delta > 0 ? 1 : delta < 0 ? 2 : 0;
  event.row = delta != 0 ? m_cursor.y() - delta : 0;
  event.delta = delta;
  emit DocumentEdited(event);
  if (buffer->document())
    emit DocumentStateChanged(m_fileNo, IsDocumentModified(m_fileNo));
  return true;
}

// The same lines as a load of the text gives, built only where the text
// changed: every key would otherwise rebuild and colour every line above the
// view again, which a file of tens of thousands of lines cannot afford.
bool CSourceEditor::ReloadEditedLines(const QString& text)
{
  if (m_lines.isEmpty() || m_lines.size() != m_srcLineCount || !m_requests.isEmpty() ||
      !m_expandedLines.value(m_fileNo).isEmpty())
    return false;
  const int oldSize = m_text.size();
  const int newSize = text.size();
  const QChar* o = m_text.constData();
  const QChar* n = text.constData();
  const int common = std::min(oldSize, newSize);
  const int prefix = static_cast<int>(std::mismatch(o, o + common, n).first - o);
  int suffix = 0;
  while (suffix < common - prefix && o[oldSize - 1 - suffix] == n[newSize - 1 - suffix])
    ++suffix;
  const int delta = newSize - oldSize;
  const int oldEnd = oldSize - suffix;  // the first character after the change
  auto lineAt = [this](int pos) {
    const auto it = std::upper_bound(m_lines.begin(), m_lines.end(), pos,
                                     [](int p, const DOC_LINE* line) { return p < line->textStart; });
    return std::max(0, static_cast<int>(it - m_lines.begin()) - 1);
  };
  // Lines a to b hold the change; b ends with a line feed that did not change.
  const int a = lineAt(prefix);
  const int b = oldEnd >= oldSize ? m_lines.size() - 1 : lineAt(oldEnd);
  const int start = m_lines.at(a)->textStart;
  const int newRegionEnd = (b + 1 < m_lines.size() ? m_lines.at(b + 1)->textStart : oldSize) + delta;
  const int oldEndState = m_lines.at(b)->commentState;
  const bool oldEndExact = m_lines.at(b)->tokenized;

  m_text = text;
  const QChar* data = m_text.constData();
  QList<DOC_LINE*> fresh;
  auto append = [this, &fresh, a](int from, int to) {
    auto* line = new DOC_LINE;
    line->textStart = from;
    line->length = to - from;
    line->lineNumber = a + 1 + fresh.size();
    line->text = QStringRef(&m_text, from, to - from);
    fresh.append(line);
  };
  int from = start;
  for (int i = start; i < newRegionEnd; ++i) {
    if (data[i] == QLatin1Char('\n')) {
      append(from, i);
      from = i + 1;
    }
  }
  if (newRegionEnd == newSize && newSize > 0)
    append(from, newSize);

  QList<DOC_LINE*> lines;
  lines.reserve(m_lines.size() - (b - a + 1) + fresh.size());
  for (int i = 0; i < a; ++i)
    lines.append(m_lines.at(i));
  lines.append(fresh);
  const int lineDelta = fresh.size() - (b - a + 1);
  for (int i = b + 1; i < m_lines.size(); ++i) {
    DOC_LINE* line = m_lines.at(i);
    line->textStart += delta;
    line->text = QStringRef(&m_text, line->textStart, line->length);
    if (lineDelta != 0) {
      // Another line number: its code is asked again.
      line->lineNumber += lineDelta;
      line->hasCode = -1;
      line->addr = ~0ull;
      line->lastAddr = ~0ull;
    }
    lines.append(line);
  }
  for (int i = a; i <= b; ++i)
    delete m_lines.at(i);
  m_lines.swap(lines);
  m_srcLineCount = m_lines.size();

  // The changed lines' comment states, exact when the line above is.
  const bool exact = a == 0 || m_lines.at(a - 1)->tokenized;
  int state = a > 0 ? m_lines.at(a - 1)->commentState : 0;
  for (DOC_LINE* line : fresh)
    line->commentState = state = EstimateCommentState(line->text, state);
  const int after = a + fresh.size();
  if (exact) {
    for (int i = a; i < after; ++i)
      Tokenize(i);
    state = after > 0 ? m_lines.at(after - 1)->commentState : 0;
  }
  // Below, the colours stay unless a block comment now opens or closes differently.
  if (!(exact && oldEndExact && state == oldEndState)) {
    for (int i = after; i < m_lines.size(); ++i) {
      DOC_LINE* line = m_lines.at(i);
      line->spans.clear();
      line->tokenized = false;
      line->commentState = state = EstimateCommentState(line->text, state);
    }
  }

  m_widestLine = -1;
  UpdateScrollBars();
  if (!m_path.isEmpty())
    m_blinkTimer->start();
  Repaint();
  return true;
}
