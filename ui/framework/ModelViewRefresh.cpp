// Value refresh and change marking of a model-view window: the coalesced
// read of the rows in the update scope, the watchdog that asks again for
// reads scrolling left unfinished, the device events that clear or age the
// model's read states and change ages, and the walk that marks changed
// values. The update scope, NeedsUpdate and the item colours live in
// ModelViewWindow.cpp.
#include "ui/framework/ModelViewWindow.h"

#include "device/Device.h"
#include "device/DeviceJob.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QTimer>

namespace {

// The change age of a value not compared yet, and of one unchanged for
// three steps: no change colour.
constexpr U8 kAgeUnchanged = 4;
// A resume in mode 0 ages the marks this often, past the last coloured age.
constexpr int kAgingsOnResume = 3;
// Beyond this many rows read since the last halt the walk visits every row
// again rather than keep a larger record.
constexpr int kMaxReadRows = 65536;

}  // namespace

// ---- The update cycle ----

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
    NoteReadRow(modelIndex);
    if (m_Model->UpdateItem(modelIndex) != 0)
      m_Model->NotifyDataChanged(modelIndex, modelIndex);
  }
}

void CModelViewWindow::OnWatchdogTimerTimeout()
{
  if (!m_Model)
    return;
  // Reads asked for rows that scrolled away before they completed.
  m_Model->RemoveAttributeValue(ITEM_ROLE_READ_STATE, 2);
  UpdateData();
}

void CModelViewWindow::ClearReadStates()
{
  if (m_Model)
    m_Model->ClearAttribute(ITEM_ROLE_READ_STATE);
  m_ReadRows.clear();
  m_ReadRowsKnown = true;
}

void CModelViewWindow::NoteReadRow(const QModelIndex& modelIndex)
{
  if (!m_ReadRowsKnown || !modelIndex.isValid())
    return;
  if (m_ReadRows.size() >= kMaxReadRows) {
    m_ReadRows.clear();
    m_ReadRowsKnown = false;
    return;
  }
  m_ReadRows.insert(QPersistentModelIndex(modelIndex.sibling(modelIndex.row(), 0)));
}

// ---- Device events ----

void CModelViewWindow::OnDeviceDisconnectDone()
{
  Invalidate();
  ClearReadStates();
  CWindow::OnDeviceDisconnectDone();
}

void CModelViewWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  if (mode == 0) {
    // No change colour stays while the target runs.
    if (m_Model) {
      for (int i = 0; i < kAgingsOnResume; ++i)
        m_Model->IncrementAttribute(ITEM_ROLE_CHANGE_AGE);
    }
    Repaint();
  }
  CWindow::OnDeviceResumeDone(mode);
}

void CModelViewWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  if (m_Model)
    ClearReadStates();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CModelViewWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  Invalidate();
  ClearReadStates();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CModelViewWindow::OnDeviceStepped(U32 pc)
{
  if (m_Model) {
    // A hidden window would age marks it never showed.
    if (IsVisible())
      m_Model->IncrementAttribute(ITEM_ROLE_CHANGE_AGE);
    else
      m_Model->ClearAttribute(ITEM_ROLE_CHANGE_AGE);
    ClearReadStates();
  }
  CWindow::OnDeviceStepped(pc);
}

void CModelViewWindow::OnDeviceWriteAccess()
{
  if (!IsEnabled())
    return;
  ClearReadStates();
  Update(static_cast<U32>(CDevice::Instance()->ExecState.PC.load()));
}

// ---- Change marking ----

void CModelViewWindow::MarkValueChange(const QModelIndex& modelIndex)
{
  if (modelIndex.data(ITEM_ROLE_READ_STATE).toUInt() != 1)
    return;
  const I64 value = modelIndex.data(ITEM_ROLE_VALUE).toLongLong();
  if (value < 0)
    return;
  const U32 low = static_cast<U32>(value);
  const QVariant previous = modelIndex.data(ITEM_ROLE_PREV_VALUE);
  if (!previous.isValid()) {
    m_Model->setData(modelIndex, kAgeUnchanged, ITEM_ROLE_CHANGE_AGE);
    m_Model->setData(modelIndex, low, ITEM_ROLE_PREV_VALUE);
  } else if (GetChangeAge(modelIndex) == 0) {
    m_Model->setData(modelIndex, kAgeUnchanged, ITEM_ROLE_CHANGE_AGE);
  } else if (previous.toUInt() != low) {
    m_Model->setData(modelIndex, 1, ITEM_ROLE_CHANGE_AGE);
    m_Model->setData(modelIndex, low, ITEM_ROLE_PREV_VALUE);
  }
}

// Only rows read since the read states were last cleared can be marked, so
// a change over more rows than that visits those rows alone: true when it
// did. It needs a record it can trust (no row it holds was removed) and a
// change over top-level rows, whose walk covers them and everything
// expanded below them. A change of one row is always walked: it is how a
// read's completion is announced, and a read asked for before the states
// were cleared completes on a row the record does not hold.
bool CModelViewWindow::MarkReadRowsIn(const QModelIndex& topLeft, const QModelIndex& bottomRight)
{
  if (!m_ReadRowsKnown || !m_View || topLeft.parent().isValid() || bottomRight.parent().isValid() ||
      topLeft.model() != bottomRight.model() || bottomRight.row() <= topLeft.row() ||
      bottomRight.row() - topLeft.row() + 1 <= m_ReadRows.size())
    return false;
  for (const QPersistentModelIndex& row : m_ReadRows) {
    if (!row.isValid())
      return false;
  }
  for (const QPersistentModelIndex& row : m_ReadRows) {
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
      MarkValueChange(MapToSource(index));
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
  if (MarkReadRowsIn(topLeft, bottomRight))
    return;
  const QModelIndex lastParent = bottomRight.parent();
  for (QModelIndex index = topLeft; index.isValid();) {
    const QModelIndex modelIndex = MapToSource(index);
    MarkValueChange(modelIndex);
    if (modelIndex.data(ITEM_ROLE_READ_STATE).toUInt() == 1)
      NoteReadRow(modelIndex);
    const QModelIndex next = GetIndexBelow(index);
    // The same index again: rows taller than the row height.
    if (!next.isValid() || next == index || (next.parent() == lastParent && next.row() > bottomRight.row()))
      break;
    index = next;
  }
}
