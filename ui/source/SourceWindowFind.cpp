// Find next, previous and under the cursor in the current document through
// the find dialog, and the go-to-line dialog.
#include "ui/source/SourceWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "ui/dialogs/FindDialogs.h"
#include "ui/framework/InputDialog.h"
#include "ui/source/SourceEditor.h"

#include <QAction>
#include <QPointer>
#include <QScrollBar>

#include <utility>

QStringList CSourceWindow::GetDisplayLines(const QString& path) const
{
  QStringList lines;
  if (m_editor && IsShowingDocument() && path == m_editor->GetFilePath()) {
    // The editor's rows: a match's row and column are its text position.
    const int count = m_editor->GetLineCount();
    lines.reserve(count);
    for (int row = 0; row < count; ++row)
      lines.append(m_editor->GetLine(row).isSource ? m_editor->GetLineText(row) : QString());
    return lines;
  }
  const int tabWidth = m_editor ? m_editor->GetTabWidth() : 4;
  for (const QString& line : GetDocText(path).split(QLatin1Char('\n')))
    lines.append(QString(line).replace(QLatin1Char('\t'), QString(tabWidth, QLatin1Char(' '))));
  return lines;
}

void CSourceWindow::RunFind(const QString& text, const QPoint& start, bool backward)
{
  if (!IsShowingDocument())
    return;
  const QString path = m_editor->GetFilePath();
  CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
  QPointer<CSourceWindow> self(this);
  CFindReplaceDialog::SetDocumentLinesSource([self](const QString& p) {
    return self ? self->GetDisplayLines(p) : QStringList();
  });
  connect(dialog, &CFindReplaceDialog::MatchFound, this, &CSourceWindow::SelectTextIn, Qt::UniqueConnection);
  dialog->SetActiveFiles({path});
  const bool wasBackward = dialog->IsBackward();
  dialog->SetBackward(backward);
  dialog->FindInSourceWindow(text, path, QPoint(std::max(0, start.x()), std::max(0, start.y())));
  dialog->SetBackward(wasBackward);
}

void CSourceWindow::OnActionFindNextTriggered()
{
  RunFind(CFindReplaceDialog::Instance()->GetFindText(), m_editor->GetCursorTextPos(), false);
}

void CSourceWindow::OnActionFindPrevTriggered()
{
  // From the selection's start, so that the selected match is not found again.
  QPoint start = m_editor->GetCursorTextPos();
  if (!m_editor->GetSelectedText().isEmpty()) {
    const QPoint anchor = m_editor->GetSelectionAnchor();
    const QPoint end = m_editor->GetSelectionEnd();
    start = std::make_pair(anchor.y(), anchor.x()) < std::make_pair(end.y(), end.x()) ? anchor : end;
  }
  RunFind(CFindReplaceDialog::Instance()->GetFindText(), start, true);
}

void CSourceWindow::OnActionFindNextUnderCursorTriggered()
{
  const QString text = GetSelectedTextOrWordUnderCursor();
  if (text.isEmpty())
    return;
  RunFind(text, m_editor->GetCursorTextPos(), false);
}

void CSourceWindow::OnActionGotoLineTriggered()
{
  auto* dialog = new CInputDialog(this);
  dialog->SetTitle(actionSrcViewLine->text());
  dialog->SetLabel(QStringLiteral("Line"));
  dialog->SetTextValue(QStringLiteral("1"));
  if (!actionSrcViewLine->icon().isNull())
    dialog->setWindowIcon(actionSrcViewLine->icon());
  const QString text = dialog->GetText();
  delete dialog;
  if (!text.isNull())
    PerformCommand(kViewLine, text);
}
