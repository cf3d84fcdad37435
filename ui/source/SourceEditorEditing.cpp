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
  return buffer ? buffer->toPlainText() : QString();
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
