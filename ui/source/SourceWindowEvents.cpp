// How the source window follows the target, the program file, focus,
// activation, line expansion and the instruction trace's selection.
#include "ui/source/SourceWindow.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"

#include <QMetaObject>

// Turns target, focus and document events into updates of the editor's highlights, the side bar's
// rows and the actions. Where the PC no longer has a line to show, as on resume or a halt in code
// without source, the PC location, the viewed addresses and the highlights are dropped together,
// so that no stale line passes for the current one. After such a change the side bar gets its row
// addresses and its icons anew, because both are worked out from the rows now visible. Breakpoint
// and tracepoint events share one queued refresh.
void CSourceWindow::ForgetPcMarks()
{
  m_pcLocation = CSrcLoc();
  m_editor->SetPcLocation(m_pcLocation);
  m_viewAddresses.clear();
  m_editor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
}

void CSourceWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  CWindow::OnDeviceResumeDone(mode);
  m_editor->ClearSelection();
  ForgetPcMarks();
}

void CSourceWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  // Without a source line for the new PC there is nothing to open or mark, so the base class is
  // left out and the marks of the last halt go instead.
  if (ElfApi::HasSrcLoc(pc))
    CWindow::OnDeviceHaltDone(pc, reason);
  else
    ForgetPcMarks();
}

void CSourceWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // The main window finishes that reset and updates the views itself.
  if (mode == RM_FINISHED_BY_GUI)
    return;
  m_sideBar->update();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CSourceWindow::OnDeviceDisconnectDone()
{
  // Address and location are separate state, and ComputeRowMarks compares rows with both, so both
  // are reset before the icons are worked out again.
  SetPCAddr(0xFFFFFFFF);
  SetPCLocation(CSrcLoc());
  m_editor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}

void CSourceWindow::OnDeviceStartInstTraceDone()
{
  m_sideBar->SetUpdateTimerRunning(true);
}

void CSourceWindow::OnDeviceStopInstTraceDone()
{
  m_sideBar->SetUpdateTimerRunning(false);
}

// Queued: the breakpoint window hears the same event and may hear it after
// this window; its lists are up to date once the event has gone round.
void CSourceWindow::OnDeviceBPStateChanged()
{
  QMetaObject::invokeMethod(this, &CSourceWindow::UpdateSidebar, Qt::QueuedConnection);
}

void CSourceWindow::OnDeviceTPStateChanged()
{
  OnDeviceBPStateChanged();
}

void CSourceWindow::OnCallStackUnwinded()
{
  Repaint();
}

void CSourceWindow::SetActive(bool active)
{
  // The base class goes first, since the two highlight calls below pick the active or inactive
  // colour from IsActive().
  CWindow::SetActive(active);
  HighlightCallSites();
  HighlightPcLine();
  m_sideBar->SetActive(active);
  m_sideBar->LoadIcons();
  m_sideBar->ScaleIcons(static_cast<int>(m_sideBar->GetRowHeight()) - 5);
  m_sideBar->update();
}

void CSourceWindow::OnFocusChanged(bool hasFocus)
{
  if (hasFocus) {
    m_editor->setFocus();
    OnCursorPositionChanged();
  } else {
    m_editor->ClearHighlights(GetPrefColor(COLOR_SELECTION_HIGHLIGHT));
    ClearCommandData(kDataGraphAdd);
  }
  m_sideBar->update();
  UpdateDocTabBar();
  CWindow::OnFocusChanged(hasFocus);
}

void CSourceWindow::OnDataFileOpened(QString filePath)
{
  ResetFileSaveStates();
  SetFocus();
  // The addresses cached per line belong to the program before.
  m_rowAddrs.clear();
  // Opening the same program again brings its state back; any other path starts empty. The
  // comparison must come before the path is stored below, or it would match every time.
  if (filePath == m_lastDataFilePath)
    RestoreState();
  else
    Clear();
  m_lastDataFilePath = filePath;
}

void CSourceWindow::OnBacktraceSelectionChanged(I64 instIdx)
{
  m_editor->SetBacktraceSelected(instIdx >= 0);
  CSrcLoc loc;
  int row = -1;
  if (instIdx >= 0 && IsBacktraceAddressValid()) {
    const U64 addr = GetBacktraceAddress();
    // An address beyond 32 bits gets an empty location rather than being cut: 0x100000004 would
    // otherwise be looked up as 4.
    loc = addr <= 0xFFFFFFFFull ? ElfApi::GetPcSrcLoc(static_cast<U32>(addr)) : CSrcLoc();
    if (loc.IsUsable()) {
      // The document has to be shown before the row is searched, because the editor looks for the
      // address among the rows it holds.
      Open(CSrcLoc::GetFilePath(loc), DOC_OPEN_SHOW, -1, QPoint(0, 0));
      row = m_editor->FindRowOfAddr(static_cast<U32>(addr));
    }
  }
  // The instruction's own row is preferred. Failing that, the source line is selected, and with no
  // usable location the old backtrace highlight, selection and cursor are removed.
  if (row >= 0) {
    m_editor->EnsureLineVisible(row, GetVisibleRowCount() / 2);
    m_editor->SetCursorTextPos(QPoint(0, row));
    return;
  }
  if (loc.IsUsable()) {
    SelectLocation(loc, false);
    return;
  }
  m_editor->ClearHighlights(GetPrefColor(COLOR_PC_BACKTRACE));
  m_editor->ClearSelection();
  RemoveCursor();
}

void CSourceWindow::OnLineExpansionStateToggled(int docLine)
{
  // With -1 no single line is named, so the view is brought back to the cursor's row, or to the PC
  // if there is no cursor.
  if (docLine == -1) {
    const int cursorRow = m_editor->GetCursorTextPos().y();
    if (cursorRow < 0)
      EnsurePcVisible(true);
    else
      m_editor->EnsureLineVisible(cursorRow, GetVisibleRowCount() / 2);
  }
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  UpdateActions();
}
