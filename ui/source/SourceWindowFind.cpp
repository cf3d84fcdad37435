// Find next, previous and under the cursor in the current document through
// the find dialog, and the go-to-line dialog.
#include "ui/source/SourceWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/PathUtils.h"
#include "ui/dialogs/FindReplaceDialog.h"
#include "ui/dialogs/TextSearch.h"
#include "ui/framework/InputDialog.h"
#include "ui/source/SourceEditor.h"

#include <QAction>
#include <QPointer>
#include <QScrollBar>

#include <utility>

DISPLAY_LINES CSourceWindow::GetDisplayLines(const QString& path, bool withAsm) const
{
  // An open document with its unsaved edits; any other as LoadDocument reads
  // it, so that a match's column stays right once the document is opened.
  const QString text = GetTabNumber(path) != -1 ? GetDocText(path) : ReadSourceDocument(path, kMaxFileSize);
  QMap<int, QStringList> asmLines;
  const U32 fileNo = CSrcFile::GetDocumentKey(path);
  if (m_editor && fileNo != 0xFFFFFFFF) {
    for (U32 line : m_editor->GetExpandedLines(fileNo)) {
      const CSrcLoc loc(fileNo, line, 0);
      QStringList& texts = asmLines[int(line)];
      if (withAsm) {
        texts = CSourceEditor::GetExpansionTexts(loc);
        continue;
      }
      // Without the texts only the number of instruction lines matters.
      for (int i = CSourceEditor::GetSrcLocAddrs(loc).size(); i > 0; --i)
        texts.append(QString());
    }
  }
  return BuildDisplayLines(text, GetSearchTabSpacing(), asmLines, withAsm);
}

void CSourceWindow::RunFind(const QString& text, const QPoint& start, bool backward)
{
  if (!IsShowingDocument())
    return;
  const QString path = m_editor->GetFilePath();
  CFindReplaceDialog* dialog = CFindReplaceDialog::Instance();
  connect(dialog, &CFindReplaceDialog::MatchFound, this, &CSourceWindow::SelectTextIn, Qt::UniqueConnection);
  dialog->SetCurrentDocument(path);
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
    const TEXT_RANGE range = m_editor->GetSelectionRange();
    start = QPoint(range.startCol, range.startLine);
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
