// The source window follows the program counter: the PC's document comes
// forward with the cursor and the marks on its line; any other window's
// location is selected the same way.
#include "ui/source/SourceWindow.h"

#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/source/SourceEditor.h"

#include <QScrollBar>
#include <QTabWidget>

namespace {

// Exists() comes first, so that Instance() is not called where there is no device.
bool IsConnectedAndHalted()
{
  return CDevice::Exists() && CDevice::Instance()->Connected && CDevice::Instance()->Halted;
}

}  // namespace

void CSourceWindow::SetPCAddr(U32 addr)
{
  m_pcAddr = addr;
  m_editor->SetPcAddr(addr);
}

// Knows only the code addresses of the PC's line, not those of the whole document; the set is
// empty while the PC has no usable location.
bool CSourceWindow::HasAddress(U32 address) const
{
  return m_viewAddresses.contains(address);
}

void CSourceWindow::CollectViewAddresses()
{
  m_viewAddresses.clear();
  if (!m_pcLocation.IsUsable())
    return;
  for (U32 a : ElfApi::GetLineCodeAddrs(m_pcLocation))
    m_viewAddresses.insert(a);
}

void CSourceWindow::Update(U32 pc)
{
  // The address goes first: SetPCLocation may place the cursor through GetPcTextPos, which reads
  // it.
  SetPCAddr(pc);
  // The line the engine stopped on: where statements of several lines begin
  // at the PC, the last of them, as a step shows it.
  SetPCLocation(CDevice::GetStopSrcLoc(pc));
  SetHeaderBarSelection(ElfApi::GetFuncAtAddr(pc, false));
}

void CSourceWindow::SetPCLocation(const CSrcLoc& loc)
{
  if (!m_editor)
    return;
  // The column is dropped, so the mark and the address lookup work on the line alone.
  m_pcLocation = loc.IsUsable() ? CSrcLoc(loc.file, loc.line, 0) : loc;
  m_editor->SetPcLocation(m_pcLocation);
  CollectViewAddresses();
  if (!m_pcLocation.IsUsable()) {
    m_editor->ClearHighlights(QColor());
    EnsurePcVisible(true);
    HighlightCallSites();
    UpdateSidebarRowAddrs();
    UpdateSidebarIcons();
    return;
  }
  if (m_currentFileNo == m_pcLocation.file && m_tabWidget->currentIndex() >= 0) {
    EnsurePcVisible(true);
    // Unless the target is halted, the marks are renewed but the user's cursor stays where it is.
    if (IsConnectedAndHalted())
      m_editor->SetCursorTextPos(GetPcTextPos());
    m_editor->ClearHighlights(QColor());
    HighlightCallSites();
    HighlightPcLine();
    UpdateSidebarRowAddrs();
    UpdateSidebarIcons();
    if (m_autoExpandPcLine)
      ExpandPcLine();
  } else {
    // Showing the document applies the flags.
    m_scrollToPcOnShow = true;
    m_cursorToPcOnShow = true;
    const QString path = CSrcLoc::GetFilePath(m_pcLocation);
    const int tab = GetTabNumber(path);
    if (tab >= 0)
      SetCurrentTab(tab);
    else
      Open(path, DOC_OPEN_SHOW);
  }
  if (HasFocus())
    m_editor->setFocus();
  NotifyDocumentOutOfDate(m_currentFileNo);
}

void CSourceWindow::ClearPC()
{
  SetPCAddr(0);
  SetPCLocation(CSrcLoc());
}

QPoint CSourceWindow::GetPcTextPos() const
{
  const QPoint pos = m_editor->GetTextPosOfAddr(m_pcAddr);
  // (0, 0) means the address was not found in the text; the position of the PC's source location
  // is used instead.
  return pos != QPoint(0, 0) ? pos : m_editor->GetTextPos(m_pcLocation);
}

void CSourceWindow::ViewPC()
{
  SelectLocation(m_pcLocation, true);
}

void CSourceWindow::SelectPcLine()
{
  // Looked up afresh from the address, whereas ViewPC goes by the stored location, which is only
  // the fallback here.
  CSrcLoc loc = ElfApi::GetPcSrcLoc(m_pcAddr);
  if (!loc.IsUsable())
    loc = m_pcLocation;
  if (loc.IsUsable())
    SelectLocation(loc, true);
}

void CSourceWindow::SelectLocation(const CSrcLoc& loc, bool setFocus)
{
  if (!loc.IsUsable())
    return;
  if (setFocus)
    m_editor->setFocus();
  Open(CSrcLoc::GetFilePath(loc), DOC_OPEN_SHOW);
  if (m_currentFileNo != loc.file)
    return;  // the file could not be shown
  const QPoint pos = m_editor->GetTextPos(loc);
  if (loc.line != 0)
    m_editor->EnsureLineVisible(pos.y(), GetVisibleRowCount() / 2);
  m_editor->ClearSelection();
  m_editor->SetCursorTextPos(pos);
}

void CSourceWindow::Repaint()
{
  // Cleared first, or marks of earlier call sites and of the previous PC line would remain.
  m_editor->ClearHighlights(QColor());
  UpdateSidebarRowAddrs();
  UpdateSidebarIcons();
  HighlightCallSites();
  HighlightPcLine();
}

void CSourceWindow::Refresh()
{
  if (!m_documents.contains(m_currentFileNo))
    return;
  const CSrcFile& file = m_documents[m_currentFileNo];
  // Read before SetText, which may move the scroll bar, and put back after it.
  const int scroll = m_vScrollBar->value();
  // The kept addresses belong to the old text and must be gone before Repaint updates the side
  // bar.
  m_rowAddrs.clear();
  m_editor->SetText(file.text, file.path);
  m_vScrollBar->setValue(scroll);
  Repaint();
}
