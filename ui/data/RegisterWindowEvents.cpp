// What keeps a register window current: its description files, the
// device's events and the read answers, call frames and refreshes.
#include "ui/data/RegisterWindow.h"

#include "commands/Project.h"
#include "core/PathUtils.h"
#include "core/Units.h"
#include "device/CoreDescriptionFiles.h"
#include "device/Device.h"
#include "device/DeviceConfig.h"
#include "symbols/files/FileFinder.h"
#include "ui/data/RegisterProxyModel.h"
#include "ui/data/RegistersDataModel.h"
#include "ui/framework/TreeView.h"
#include "values/CallStack.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHeaderView>

// ---- Description files ----

QString CRegisterWindow::GetCpuSVDFileForCore(int core) const
{
  // The core number is reinterpreted as unsigned for the lookup; this wrapper and the next one
  // keep no result, so each call looks the file up again.
  return GetCpuDescriptionFileForCore(U32(core));
}

QString CRegisterWindow::GetPeriphSVDFileForCore(int core) const
{
  return GetPeriphDescriptionFileForCore(U32(core));
}

QString CRegisterWindow::GetDefaultCpuSvdFile() const
{
  // The core id comes from the device information at the time of the call, so the answer can
  // change when another target connects.
  return GetCpuSVDFileForCore(int(CDevice::Instance()->GetTargetDeviceInfo().CoreId));
}

QStringList CRegisterWindow::GetSvdFiles() const
{
  QStringList files;
  CFileFinder* finder = CFileFinder::Instance();
  for (const QString& path : CProject::Instance()->GetSvdFiles()) {
    // An entry the finder cannot resolve drops out, so positions here need not match those in the
    // project's own list.
    const QString found = finder->Resolve(path);
    if (!found.isEmpty())
      files << found;
  }
  return files;
}

bool CRegisterWindow::UpdateSVDFiles(QStringList& updated)
{
  // The result is appended to updated without clearing it first. Callers have to pass an empty
  // list, because the comparison below goes by position.
  const QStringList files = GetSvdFiles();
  // A project opened before its device was known has its files unread:
  // they are read now, else its peripheral files would all be dropped.
  if (m_model->GetFiles() != files)
    m_model->LoadFiles(files);
  for (const QString& file : files)
    if (HasPeripheralSvdFile(file))
      updated << file;
  // The default CPU file goes last, after the peripheral files in project order; CPU files named
  // by the project are not carried over.
  updated << GetDefaultCpuSvdFile();
  if (files.isEmpty())
    return true;
  // Only file names count, not their folders. value(i) gives an empty text past the end: with two
  // CPU files in the project, updated holds one entry, and position 1 compares the second name
  // with an empty text and reports a difference.
  for (int i = 0; i < files.size(); ++i)
    if (GetFileName(files.at(i)) != GetFileName(updated.value(i)))
      return true;
  return false;
}

bool CRegisterWindow::HasCpuSvdFile(const QString& name) const
{
  // An empty name asks whether any CPU file is loaded. Kind 0 stands for CPU files and kind 1 for
  // peripheral files throughout these four queries.
  return name.isEmpty() ? HasCpuSvdFile() : m_model->GetLoadedFileKind(name) == 0;
}

bool CRegisterWindow::HasCpuSvdFile() const
{
  return m_model->HasLoadedFileKind(0);
}

bool CRegisterWindow::HasPeripheralSvdFile(const QString& name) const
{
  return name.isEmpty() ? HasPeripheralSvdFile() : m_model->GetLoadedFileKind(name) == 1;
}

bool CRegisterWindow::HasPeripheralSvdFile() const
{
  return m_model->HasLoadedFileKind(1);
}

void CRegisterWindow::Init()
{
  QElapsedTimer elapsed;
  elapsed.start();
  // Old values go before the device check, so they are dropped even when no files are read.
  Invalidate();
  // A negative index means no device is configured; the tree then stays as it is.
  if (I32(CDevice::Instance()->GetConfigParam(DEV_CONFIG_DEVICE_INDEX)) < 0)
    return;
  m_model->LoadFiles(GetSvdFiles());
  emit ContentChanged();
  if (GetView() && GetView()->model()) {
    CollapseAll();
    ExpandFirstRows();
    // Newly read files can need other widths, so the earlier fit no longer counts. If the window
    // is hidden now, the flag stays false and the fit is made up for when it is shown.
    m_columnsFitted = false;
    FitColumnsIfShown();
  }
  qDebug().noquote() << QStringLiteral("Register window initialized in ") + FormatElapsedMs(elapsed.nsecsElapsed());
}

void CRegisterWindow::ExpandFirstRows()
{
  const QModelIndex top = GetTopLevelIndex(0, 0);
  if (!top.isValid())
    return;
  ExpandItem(top);
  // The child comes from the view's own model, so it is the first row the filter lets through. It
  // has to be mapped to the source before ItemOf, which casts the index's internal pointer and can
  // only read indexes of the data model.
  const QModelIndex child = top.model()->index(0, 0, top);
  const CRegisterItem* item = CRegistersDataModel::ItemOf(MapToSource(child));
  if (item && item->Type == RIT_GROUP)
    ExpandItem(child);
}

void CRegisterWindow::FitColumnsIfShown()
{
  QWidget* content = centralWidget();
  // The flag is set only after a real resize. A call that finds the window hidden or without rows
  // changes nothing, and a later one tries again.
  if (m_columnsFitted || !content || !content->isVisible() || m_model->rowCount(QModelIndex()) == 0)
    return;
  ResizeColumns(true);
  m_columnsFitted = true;
}

void CRegisterWindow::Invalidate()
{
  // The program-wide caches are marked first, then this window's own values are dropped, and the
  // base class comes last. RefreshCaches is static, so other register windows are affected too.
  RefreshCaches();
  m_model->InvalidateValues();
  CModelViewWindow::Invalidate();
}

// ---- Device events ----

bool CRegisterWindow::TakesPart() const
{
  // Read answers that arrive while this is false are not stored, so a window shown later cannot
  // count on having received them.
  return IsVisible() && IsEnabled() && IsActive() && !IsEmpty();
}

void CRegisterWindow::OnDeviceConnectDone(CONNECT_MODES)
{
  Invalidate();
  emit ContentChanged();
  update();
  UpdateActions();
}

void CRegisterWindow::OnDeviceDisconnectDone()
{
  Invalidate();
  emit ContentChanged();
  CWindow::OnDeviceDisconnectDone();
}

void CRegisterWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  UpdateWindowTitle();
  CModelViewWindow::OnDeviceHaltDone(pc, reason);
}

void CRegisterWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // Mode 3 leaves the core as it was.
  if (mode == 3)
    return;
  UpdateWindowTitle();
  // Values from before the reset are gone by the time the base class handles the event.
  Invalidate();
  CModelViewWindow::OnDeviceResetDone(pc, mode);
}

void CRegisterWindow::OnDeviceStepped(U32 pc)
{
  UpdateWindowTitle();
  CModelViewWindow::OnDeviceStepped(pc);
}

void CRegisterWindow::OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states)
{
  // The answer holds the target's present registers. With an older call frame selected, storing it
  // would overwrite the values shown for that frame.
  if (TakesPart() && IsCurrentFrameSelected())
    m_model->SetRegValues(count, indices, values, states, true);
}

void CRegisterWindow::OnDeviceReadRegDone(U32 index, U64 value)
{
  if (TakesPart() && IsCurrentFrameSelected())
    m_model->SetRegValue(static_cast<int>(index), value, false);
}

void CRegisterWindow::OnDeviceReadRegFailed(U32 index)
{
  // The last argument marks the read as failed; the 0 is only a filler and not a value read.
  if (TakesPart() && IsCurrentFrameSelected())
    m_model->SetRegValue(static_cast<int>(index), 0, true);
}

void CRegisterWindow::OnDeviceReadCPRegDone(const char* name, U64 value)
{
  // Unlike core registers, these are stored whichever call frame is selected.
  if (TakesPart())
    m_model->SetCPRegValue(name, value, false);
}

void CRegisterWindow::OnDeviceReadCPRegFailed(const char* name)
{
  if (TakesPart())
    m_model->SetCPRegValue(name, ~U64(0), true);
}

void CRegisterWindow::OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8* states)
{
  // Reads of named zones belong to other windows; the default zone is unnamed.
  if (TakesPart() && (!zone || !*zone))
    m_model->SetMemData(address, size, data, states);
}

void CRegisterWindow::OnDeviceCPUModeChanged(U32)
{
  // The core plug-in supplies the probe index of each logical register, and that mapping can
  // depend on the CPU mode, so it is built again.
  m_model->MapCoreRegIndices();
}

void CRegisterWindow::OnCallFrameEvaluated(int index)
{
  if (!TakesPart() || index < 0 || index >= CCallStack::Instance()->GetFrameCount())
    return;
  // A newly chosen frame is handled like a reset: title, dropped values, base class refresh. Mode
  // 0 is passed because mode 3 would return at once and leave the old frame's values standing.
  OnDeviceResetDone(U32(CDevice::Instance()->ExecState.PC.load()), RESET_MODES(0));
}

// ---- Plug-ins ----

void CRegisterWindow::OnPluginLoaded(QString, PLUGIN_TYPES type)
{
  // The probe indexes behind the names come from the core plug-in, so other plug-in types cannot
  // change the list. Unloading and reconfiguring follow the same rule.
  if (type == PLUGIN_TYPE_CORE)
    UpdateRegisterNameList();
}

void CRegisterWindow::OnPluginUnloaded(QString, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE)
    UpdateRegisterNameList();
}

void CRegisterWindow::OnPluginReconfigured(QString, PLUGIN_TYPES type)
{
  if (type == PLUGIN_TYPE_CORE)
    UpdateRegisterNameList();
}

// ---- Refreshes ----

void CRegisterWindow::OnUpdateTimerTimeout()
{
  // Unlike Refresh All, the timer updates without dropping the cached values first.
  if (IsVisible() && CDevice::Instance()->Halted.load())
    UpdateData();
}

void CRegisterWindow::OnActionRefreshItemTriggered()
{
  const QModelIndex current = MapToSource(GetCurrentIndex(-1));
  // The item is addressed by column 0, the only column whose index has children in the model.
  // Without a current item the sibling is invalid too, and nothing happens.
  const QModelIndex index = current.sibling(current.row(), 0);
  if (!index.isValid())
    return;
  // The item is marked as unread before the update; in the other order the update could be met
  // from the old value.
  m_model->InvalidateItem(index);
  m_model->UpdateItem(index);
}

void CRegisterWindow::OnActionRefreshAllTriggered()
{
  Invalidate();
  UpdateData();
}

void CRegisterWindow::OnContentChanged()
{
  UpdateWindowTitle();
  UpdateRegisterNameList();
  CModelViewWindow::OnContentChanged();
  // The rows show once the target connects: the columns fit them then.
  FitColumnsIfShown();
}

void CRegisterWindow::OnVisibilityChanged(bool visible)
{
  UpdateWindowTitle();
  // A window shown without rows reads its files now. If Init stops for want of a device, the next
  // showing tries again.
  if (visible && GetRowCount(false) == 0)
    Init();
  if (visible)
    FitColumnsIfShown();
  ResizeColumnsIfShown();
  CWindow::OnVisibilityChanged(visible);
}
