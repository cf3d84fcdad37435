// Value refresh and change marking of a model-view window: the coalesced
// read of the rows in the update scope, the watchdog that asks again for
// reads scrolling left unfinished, the device events handed to the model's
// change marks (CChangeMarks, which keeps the read states, previous values
// and change ages and their rules), and the walk over the rows shown that
// has the marks compare changed values. The update scope, NeedsUpdate and
// the item colours live in ModelViewWindow.cpp.
#include "ui/framework/ModelViewWindow.h"

#include "device/Device.h"
#include "device/DeviceJob.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QTimer>

// ---- The update cycle ----

bool CModelViewWindow::IsUpdatePending() const
{
  return m_UpdateTimer && m_UpdateTimer->isActive();
}

void CModelViewWindow::UpdateData()
{
  if (!IsOpen() || !m_Model)
    return;
  // Reads would only pile up behind a step that changes what they read.
  if (CDevice::Instance()->IsJobScheduled(JT_ANY_STEP))
    return;
  const QList<QModelIndex> indexes = GetUpdateIndexes(0);
  for (const QModelIndex& modelIndex : indexes) {
    if (!NeedsUpdate(modelIndex))
      continue;
    m_Model->GetChangeMarks().NoteReadRow(modelIndex);
    if (m_Model->UpdateItem(modelIndex) != 0)
      m_Model->NotifyDataChanged(modelIndex, modelIndex);
  }
}

void CModelViewWindow::OnWatchdogTimerTimeout()
{
  if (!m_Model)
    return;
  // Reads asked for rows that scrolled away before they completed.
  m_Model->GetChangeMarks().DropRequestedReads();
  UpdateData();
}

CChangeMarks* CModelViewWindow::GetChangeMarks() const
{
  return m_Model ? &m_Model->GetChangeMarks() : nullptr;
}

// ---- Device events ----

// A derived Invalidate may keep marks of its own; the read states go
// whatever it does.
void CModelViewWindow::OnDeviceDisconnectDone()
{
  Invalidate();
  if (CChangeMarks* marks = GetChangeMarks())
    marks->ClearReadStates();
  CWindow::OnDeviceDisconnectDone();
}

void CModelViewWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  if (CChangeMarks* marks = GetChangeMarks())
    marks->OnResume(mode);
  // No change colour stays while the target runs.
  if (mode == GO_USER)
    Repaint();
  CWindow::OnDeviceResumeDone(mode);
}

void CModelViewWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  if (CChangeMarks* marks = GetChangeMarks())
    marks->ClearReadStates();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CModelViewWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  Invalidate();
  if (CChangeMarks* marks = GetChangeMarks())
    marks->ClearReadStates();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CModelViewWindow::OnDeviceStepped(U32 pc)
{
  if (CChangeMarks* marks = GetChangeMarks())
    marks->OnStep(IsVisible());
  CWindow::OnDeviceStepped(pc);
}

void CModelViewWindow::OnDeviceWriteAccess()
{
  if (!IsEnabled())
    return;
  if (CChangeMarks* marks = GetChangeMarks())
    marks->ClearReadStates();
  Update(static_cast<U32>(CDevice::Instance()->ExecState.PC.load()));
}

// ---- Change marking ----

// Only rows read since the read states were last cleared can be marked, so
// a change over more rows than that visits those rows alone: true when it
// did. It needs a record the marks can trust (no row it holds was removed)
// and a change over top-level rows, whose walk covers them and everything
// expanded below them. A change of one row is always walked: it is how a
// read's completion is announced, and a read asked for before the states
// were cleared completes on a row the record does not hold.
bool CModelViewWindow::MarkReadRowsIn(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
  if (!m_View || topLeft.parent().isValid() || bottomRight.parent().isValid() ||
      topLeft.model() != bottomRight.model() || bottomRight.row() <= topLeft.row())
    return false;
  QList<QModelIndex> readRows;
  if (!m_Model->GetChangeMarks().GetReadRows(&readRows) ||
      bottomRight.row() - topLeft.row() + 1 <= readRows.size())
    return false;
  for (const QModelIndex& row : readRows) {
    QModelIndex index = MapFromSource(row);
    if (!index.isValid())
      continue;  // filtered out: not shown
    index = index.sibling(index.row(), topLeft.column());
    if (!IsRowShown(index))
      continue;
    QModelIndex top = index;
    while (top.parent().isValid())
      top = top.parent();
    if (top.row() >= topLeft.row() && top.row() <= bottomRight.row())
      m_Model->MarkValueChange(MapToSource(index));
  }
  return true;
}

bool CModelViewWindow::IsRowShown(const QModelIndex& index) const
{
  for (QModelIndex i = index; i.isValid(); i = i.parent()) {
    if (m_View->isRowHidden(i.row(), i.parent()))
      return false;
    if (i != index && !m_View->isExpanded(i))
      return false;
  }
  return !m_View->isColumnHidden(index.column());
}

void CModelViewWindow::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
  if (!m_Model || !topLeft.isValid())
    return;
  // Values read may be wider than their columns.
  FitColumnsLater();
  if (MarkReadRowsIn(topLeft, bottomRight))
    return;
  CChangeMarks& marks = m_Model->GetChangeMarks();
  const QModelIndex lastParent = bottomRight.parent();
  for (QModelIndex index = topLeft; index.isValid();) {
    const QModelIndex modelIndex = MapToSource(index);
    m_Model->MarkValueChange(modelIndex);
    if (modelIndex.data(ITEM_ROLE_READ_STATE).toUInt() == 1)
      marks.NoteReadRow(modelIndex);
    const QModelIndex next = GetIndexBelow(index);
    // The same index again: rows taller than the row height.
    if (!next.isValid() || next == index || (next.parent() == lastParent && next.row() > bottomRight.row()))
      break;
    index = next;
  }
}
