// The source window's side of inline disassembly: the instruction texts of
// the lines the editor asks to expand are cached before the editor lays them
// out; the expand and collapse actions, the PC's line, a new core plug-in and
// the document laid out anew.
#include "ui/source/SourceWindow.h"

#include "core/ui/BacktracePosition.h"
#include "device/CorePluginHost.h"
#include "device/FunctionAnalysis.h"
#include "ui/source/SourceEditor.h"

#include <QScrollBar>

void CSourceWindow::OnLineExpansionRequested()
{
  for (U32 addr : m_editor->GetRequestedAddrs()) {
    if (IsInstTextCached(addr))
      continue;
    // One walk caches every instruction of the function; code outside any
    // function still gets the text of its own instruction.
    AnalyzeFunction(addr);
    if (!IsInstTextCached(addr))
      DisassembleInstCached(addr);
  }
  m_editor->ApplyLineExpansions();
  m_editor->ClearLineExpansionRequests();
  if (IsBacktraceSelected() && IsBacktraceAddressValid()) {
    const int row = m_editor->FindRowOfAddr(static_cast<U32>(GetBacktraceAddress()));
    if (row >= 0)
      m_editor->SetCursorTextPos(QPoint(0, row));
  }
}

void CSourceWindow::OnActionExpandLineTriggered()
{
  const int cursorLine = m_editor->GetCursorTextPos().y();
  if (cursorLine < 0 || cursorLine >= m_editor->GetLineCount())
    return;
  const int docLine = m_editor->GetSourceLineOf(cursorLine);
  if (!m_editor->LineHasCode(docLine) || m_editor->GetLine(docLine).expanded)
    return;
  m_editor->RequestLineExpansion(
      CSrcLoc(m_editor->GetFileNo(), static_cast<U32>(m_editor->GetLine(docLine).lineNumber), 0));
}

void CSourceWindow::OnActionCollapseLineTriggered()
{
  const int cursorLine = m_editor->GetCursorTextPos().y();
  if (cursorLine < 0 || cursorLine >= m_editor->GetLineCount())
    return;
  const int docLine = m_editor->GetSourceLineOf(cursorLine);
  // Collapsing, repainting and the toggle announcement, as the bar does.
  if (m_editor->LineHasCode(docLine) && m_editor->GetLine(docLine).expanded)
    m_editor->ToggleLineExpansion(docLine);
}

void CSourceWindow::ExpandAll()
{
  m_editor->ExpandAll();
}

void CSourceWindow::CollapseAll(bool updateHistory)
{
  m_editor->CollapseAll(updateHistory);
}

void CSourceWindow::ExpandPcLine()
{
  // The editor expands lines of the document it shows only.
  if (!m_pcLocation.IsUsable() || m_editor->GetFileNo() != m_pcLocation.file)
    return;
  const int docLine = m_editor->GetTextPos(CSrcLoc(m_pcLocation.file, m_pcLocation.line, 0)).y();
  if (docLine < m_editor->GetLineCount() && m_editor->GetLine(docLine).expanded)
    return;
  m_editor->RequestLineExpansion(CSrcLoc(m_pcLocation.file, m_pcLocation.line, 0));
}

void CSourceWindow::OnPluginLoaded(QString, PLUGIN_TYPES type)
{
  if (type != PLUGIN_TYPE_CORE)
    return;
  CollapseAll(true);
  // The other documents' lines too: none comes back expanded.
  for (U32 key : m_documentOrder)
    m_editor->ForgetExpandedLines(key);
}

void CSourceWindow::OnPluginReconfigured(QString filePath, PLUGIN_TYPES type)
{
  OnPluginLoaded(filePath, type);
}

void CSourceWindow::ReloadDocumentLayout()
{
  if (!IsShowingDocument() || m_editor->GetLineCount() == 0)
    return;
  const int value = m_vScrollBar->value();
  m_editor->SetSavedVScroll(value);
  const CSrcFile& file = m_documents[m_currentFileNo];
  m_editor->SetText(file.text, file.path);
  // A document without expansions applies none, and so restores nothing.
  if (m_editor->GetSavedVScroll() >= 0) {
    m_vScrollBar->setValue(value);
    m_editor->SetSavedVScroll(-1);
  }
  Repaint();
}
