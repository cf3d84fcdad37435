// The arguments the source window keeps ready for the commands that take a
// symbol, an expression or an address (the word or selection at the
// cursor, the cursor row's address), the include file under the cursor,
// the program's entry point and the cursor text of the status bar.
#include "ui/source/SourceWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SourceEditor.h"
#include "values/Expression.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// Taking the word at the cursor, in the order they are set.
const int kWordCommands[] = {kViewSource, kViewData, kViewMemoryMap, kViewCalLGraph, kWatchAdd, kSrcBreakOnChange};
// Taking a selected plain symbol expression.
const int kSelectionCommands[] = {kWatchAdd, kDataGraphAdd, kViewSource, kViewData, kViewMemoryMap};

void ShowCommand(int command, bool visible)
{
  if (QAction* action = GetCommandAction(command)) {
    action->setVisible(visible);
    SetActionAvailable(action, true);
  }
}

}  // namespace

QString CSourceWindow::GetSelectedTextOrWordUnderCursor() const
{
  if (!m_editor || m_documents.isEmpty())
    return QString();
  const QString selected = m_editor->GetSelectedText();
  if (!selected.isEmpty())
    return selected;
  return m_editor->GetWordAtCursor(0);
}

QString CSourceWindow::GetFileNameUnderCursor() const
{
  if (!m_editor)
    return QString();
  return m_editor->GetWordAtCursor(2);
}

QString CSourceWindow::GetCursorInfoStr(const QPoint& cursor)
{
  return QStringLiteral("Ln %1  Ch %2").arg(cursor.y() + 1).arg(cursor.x() + 1);
}

void CSourceWindow::UpdateSymbolCommandArgs()
{
  if (!m_editor)
    return;
  const QPoint cursor = m_editor->GetCursorTextPos();
  const int row = cursor.y();
  const DOC_LINE& line = m_editor->GetLine(row);
  const DOC_LINE& source = m_editor->GetLine(m_editor->GetSourceLineOf(row));
  const CSrcLoc scope(m_editor->GetFileNo(), static_cast<U32>(std::max(0, source.lineNumber)),
                      static_cast<U32>(std::max(0, cursor.x())));
  const QString word = CExpression::QualifyName(GetSelectedTextOrWordUnderCursor(), scope);

  // The row's cached address: a source row's first, an instruction row's own.
  I64 address = -1;
  if (row >= 0 && row < m_editor->GetLineCount() && line.textStart >= 0) {
    if (line.isSource) {
      const RowAddrs addrs = GetRowAddrs(row);
      if (addrs.start != 0xFFFFFFFF)
        address = addrs.start;
    } else if (line.addr <= 0xFFFFFFFFull) {
      address = static_cast<I64>(line.addr);
    }
  }
  for (int command : kWordCommands)
    ShowCommand(command, !word.isEmpty());
  ShowCommand(kViewDisassembly, address >= 0);

  if (address >= 0)
    SetCommandArgs(kViewDisassembly, FormatHex(static_cast<U64>(address), 8, true, false));
  else
    ClearCommandData(kViewDisassembly);
  for (int command : kWordCommands) {
    if (word.isEmpty())
      ClearCommandData(command);
    else
      SetCommandArgs(command, word);
  }
}

void CSourceWindow::UpdateIncludeFileAction()
{
  // Only a file the program knows survives the round trip.
  const QString name = GetFileNameUnderCursor();
  const QString fileName =
      name.isEmpty() ? QString() : QFileInfo(ElfApi::GetSrcFilePath(ElfApi::GetSrcFileId(name))).fileName();
  QAction* action = GetCommandAction(kSrcOpenIncludeFile);
  if (!action)
    return;
  action->setVisible(!fileName.isEmpty());
  SetActionAvailable(action, !fileName.isEmpty());
  if (fileName.isEmpty()) {
    ClearCommandData(kSrcOpenIncludeFile);
    action->setText(QCoreApplication::translate("SourceWindow", "Open Incl&ude File"));
  } else {
    SetCommandArgs(kSrcOpenIncludeFile, fileName);
    action->setText(QStringLiteral("Open ") + fileName);
  }
}

void CSourceWindow::OnTextSelectionChanged()
{
  const QString selected = m_editor->GetSelectedText();
  if (IsPlainSymbolExpression(selected))
    for (int command : kSelectionCommands)
      SetCommandArgs(command, selected);
  UpdateActions();
}

void CSourceWindow::OnActionOpenIncludeFileTriggered()
{
  const QString name = GetCommandArg(kSrcOpenIncludeFile);
  if (name.isEmpty())
    return;
  const QString path = ElfApi::GetSrcFilePath(ElfApi::GetSrcFileId(name));
  const QFileInfo info(path);
  if (!path.isEmpty() && info.exists() && info.isFile())
    Open(path, DOC_OPEN_SHOW, -1, QPoint(0, 0));
  else
    SetCommandStatusText(kSrcOpenIncludeFile, "invalid parameter", name);
}

void CSourceWindow::ShowProgramEntryPoint()
{
  const ELF_SYM_HANDLE main = ElfApi::GetMainFunc();
  if (main == 0)
    return;
  // Painted when the open returns to the event loop: events handled here
  // would run other windows' work inside the open.
  SelectLocation(ElfApi::GetDeclSrcLoc(main), true);
}
