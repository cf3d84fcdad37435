// The delayed tool tips over the source text: the value of the symbol or the
// selected expression under the pointer, evaluated in the scope of the
// pointer's line, and on instruction rows the disassembly window's operand
// tips.
#include "ui/source/SourceWindow.h"

#include "core/PrefValues.h"
#include "core/TextPositions.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceEditor.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QApplication>
#include <QCursor>
#include <QScrollBar>
#include <QTimer>

namespace {

const int kTooltipShownDelayMs = 50;
const int kTooltipHiddenDelayMs = 200;
// No tool tip right after a press, within this distance of it.
const int kPressRadius = 6;
// Around the selection, where its tool tip still shows.
const int kSelectionMargin = 8;
const int kOperandTooltipDelayMs = 200;

}  // namespace

void CSourceWindow::ShowTooltipDelayed(QPoint pos)
{
  m_tooltipDelayTimer->setInterval(CToolTip::Instance()->isVisible() ? kTooltipShownDelayMs : kTooltipHiddenDelayMs);
  const QPoint distance = pos - m_pressPos;
  if (std::max(std::abs(distance.x()), std::abs(distance.y())) < kPressRadius) {
    m_tooltipDelayTimer->stop();
    return;
  }
  if (QApplication::activeWindow())
    m_tooltipDelayTimer->start();
}

void CSourceWindow::HideTooltipWhenCursorOutsideEditor()
{
  CToolTip* tip = CToolTip::Instance();
  if (!tip->isVisible() || tip->pos().isNull())
    return;
  if (!m_editor->rect().contains(m_editor->mapFromGlobal(tip->pos())))
    tip->Cancel();
}

void CSourceWindow::OnTooltipDelayTimerTimeout()
{
  if (m_contextMenuOpen || !m_editor)
    return;
  QWidget* canvas = m_editor->GetCanvas();
  const QPoint point = m_tooltipMousePos.x() >= 0 ? m_tooltipMousePos : canvas->mapFromGlobal(QCursor::pos());
  if (!canvas->rect().contains(point))
    return;
  const bool onSourceRow = m_editor->GetLine(m_editor->GetLineAt(point.y())).isSource;
  const QString selection = m_editor->GetSelectedText();
  if (selection.isEmpty()) {
    // Path mode keeps a member access such as a.b one word.
    ShowSymbolTooltip(m_editor->GetWordAt(point, 1, false), point, onSourceRow, true);
  } else {
    ShowSelectionTooltip(selection, point, onSourceRow);
  }
}

bool CSourceWindow::ShowSelectionTooltip(const QString& text, QPoint pos, bool onSourceRow)
{
  const QRect around = m_editor->GetSelectionRect().adjusted(-kSelectionMargin, -kSelectionMargin, kSelectionMargin,
                                                            kSelectionMargin);
  if (QApplication::mouseButtons() == Qt::NoButton && around.contains(pos))
    return ShowSymbolTooltip(text, pos, onSourceRow, false);
  CToolTip::Instance()->Cancel();
  return false;
}

bool CSourceWindow::ShowSymbolTooltip(const QString& text, QPoint pos, bool onSourceRow, bool dropOutOfScope)
{
  if (!onSourceRow)
    return ShowInstructionTooltip(pos);
  CSrcLoc scope;
  if (!pos.isNull()) {
    const QPoint textPos = m_editor->GetTextPosAt(pos);
    // The row's source line: instruction rows above it push rows down.
    const DOC_LINE& line = m_editor->GetLine(m_editor->GetSourceLineOf(textPos.y()));
    const int lineNumber = line.textStart >= 0 ? line.lineNumber : textPos.y() + 1;
    scope = CSrcLoc(m_currentFileNo, static_cast<U32>(lineNumber), static_cast<U32>(std::max(0, textPos.x())));
  }
  CSymbol value = EvaluateExpression(text, scope);
  if (dropOutOfScope && value.GetLocationText(false) == QLatin1String("<outofscope>"))
    value = CSymbol();
  CToolTip* tip = CToolTip::Instance();
  if (value.GetName().isEmpty() && value.GetTypeName().isEmpty()) {
    tip->Cancel();
    return false;
  }
  tip->m_Title = value.GetToolTip(false);
  tip->ShowAt(m_editor->GetCanvas()->mapToGlobal(pos));
  return true;
}

bool CSourceWindow::ShowInstructionTooltip(QPoint pos)
{
  // The column counts the row's indentation, as the row's text does.
  const int row = m_editor->GetLineAt(pos.y());
  const int column =
      (pos.x() + m_hScrollBar->value() - m_editor->GetTextLeft() + 2) / std::max(1, m_editor->GetCharWidth());
  const QString word = GetWordAtTextPos(QPoint(column, row), 0);
  const bool encodings = GetPrefValue(PREF_SHOW_ENCODINGS_SRC) != 0;
  // The operand check of the disassembly window's own rows does not apply here.
  if (!word.isEmpty() &&
      CDisassemblyWindow::Instance()->ShowSymbolTooltip(QPoint(0x7FFFFFFF, pos.y()), word, encodings,
                                                       kOperandTooltipDelayMs))
    return true;
  CToolTip::Instance()->Cancel();
  return false;
}

QString CSourceWindow::GetWordAtTextPos(const QPoint& textPos, int kind) const
{
  if (!m_editor || textPos.y() < 0 || textPos.y() >= m_editor->GetLineCount() || textPos.x() < 0)
    return QString();
  const QString line = m_editor->GetLineText(textPos.y());
  int start = 0;
  int length = 0;
  switch (kind) {
    case 1: GetExpressionBounds(line, textPos.x(), &start, &length); break;
    case 2: GetIncludeFileBounds(line, textPos.x(), &start, &length); break;
    default: GetWordBounds(line, textPos.x(), &start, &length); break;
  }
  return length > 0 ? line.mid(start, length) : QString();
}
