#include "ui/breakpoints/BreakpointWindow.h"

#include "core/SettingsStore.h"
#include "core/ui/Icons.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "ui/breakpoints/BreakpointsDataModel.h"
#include "ui/framework/ItemDelegate.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "values/LocationReader.h"
#include "commands/Project.h"
#include "device/Device.h"
#include "device/DeviceJobLayouts.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>

#include <algorithm>

namespace {

constexpr int kMaxCodeLinesAhead = 1000;

QStringList SettingsGroups(const QObject* window)
{
  return {QStringLiteral("AppData"), window->objectName()};
}

}  // namespace

CBreakpointWindow* CBreakpointWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CBreakpointWindow>(parent, [](QWidget* p) { return new CBreakpointWindow(p); });
}

bool CBreakpointWindow::Exists()
{
  return CWindowRegistry::Exists<CBreakpointWindow>();
}

CBreakpointWindow::CBreakpointWindow(QWidget* parent, U32)
    : CModelViewWindow(parent, QStringLiteral("Break & Tracepoints"))
{
  auto* view = new CTreeView(this, false);
  // Locations and variables dropped here get breakpoints.
  view->setDragDropMode(QAbstractItemView::DropOnly);
  setCentralWidget(view);
  SetView(view, false);
  m_model = new CBreakpointsDataModel(this);
  SetModel(m_model);
  InitUi();
  InitConnections();
  LoadDialogInput();
  UpdateActions();
}

CBreakpointWindow::~CBreakpointWindow()
{
  SaveDialogInput();
  CWindowRegistry::Leave(this);
}

void CBreakpointWindow::LoadDialogInput()
{
  m_lastDialogInput = GetSetting(SettingsGroups(this), QStringLiteral("LastDialogInput"), QString()).toString();
}

void CBreakpointWindow::SaveDialogInput() const
{
  SetSetting(SettingsGroups(this), QStringLiteral("LastDialogInput"), m_lastDialogInput);
}

// ---- CWindow ----

void CBreakpointWindow::Clear()
{
  ClearAllBreakpointsAsync();
  ClearAllDataBreakpointsAsync();
  ClearAllTracepointsAsync();
}

QString CBreakpointWindow::GetClearAllPostfix() const
{
  if (m_currentBP.NamesBreakpoint())
    return QStringLiteral("Breakpoints");
  if (m_currentWP.Exists())
    return QStringLiteral("Data Breakpoints");
  if (m_currentTP.Exists())
    return QStringLiteral("Tracepoints");
  return QString();
}

QString CBreakpointWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("No breakpoints set");
}

bool CBreakpointWindow::IsFlat() const
{
  return m_model ? m_model->IsFlat() : false;
}

// ---- Queries ----

BreakpointRecord CBreakpointWindow::GetBreakpoint(U64 address) const
{
  return m_model ? m_model->GetBreakpoint(address) : BreakpointRecord();
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const CSrcLoc& location) const
{
  return m_model ? m_model->GetBreakpoint(location) : BreakpointRecord();
}

BreakpointRecord CBreakpointWindow::GetBreakpoint(const QString& text) const
{
  return m_model ? m_model->GetBreakpoint(text) : BreakpointRecord();
}

QList<BreakpointRecord> CBreakpointWindow::GetBreakpoints(bool withoutDerived) const
{
  QList<BreakpointRecord> records = m_model ? m_model->GetBreakpoints() : QList<BreakpointRecord>();
  if (withoutDerived)
    records.erase(std::remove_if(records.begin(), records.end(), [](const BreakpointRecord& r) { return r.derived; }),
                  records.end());
  return records;
}

bool CBreakpointWindow::HasBreakpointsInFile(const CSrcLoc& location) const
{
  if (!m_model || !location.IsUsable())
    return false;
  for (const BreakpointRecord& r : m_model->GetBreakpoints()) {
    if (r.derived || r.address > 0xFFFFFFFFull || r.IsSourceBreakpoint())
      continue;
    for (const CSrcLoc& loc : ElfApi::GetSrcLocsAtAddr(static_cast<U32>(r.address)))
      if (loc.SameLine(location))
        return true;
  }
  return false;
}

CSrcLoc CBreakpointWindow::GetNextCodeLoc(const CSrcLoc& location) const
{
  if (!location.IsUsable())
    return CSrcLoc();
  if (m_hooks.isDocumentModified && m_hooks.isDocumentModified(CSrcLoc::GetFilePath(location)))
    return location;
  if (ElfApi::LineHasCode(location))
    return location;
  for (int n = 1; n <= kMaxCodeLinesAhead; ++n) {
    const CSrcLoc line(location.file, location.line + n);
    if (!ElfApi::LineHasCode(line))
      continue;
    const I64 address = ElfApi::GetAddrOfSrcLoc(line);
    if (address < 0)
      return line;
    const CSrcLoc last = ElfApi::GetLastSrcLoc(static_cast<U32>(address));
    return last.IsUsable() ? last : line;
  }
  return CSrcLoc();
}

bool CBreakpointWindow::IsBreakpointSetOnSrc(const CSrcLoc& location, BP_STATES state, BP_TYPES type) const
{
  const BreakpointRecord r = GetBreakpoint(location);
  return r.state == state && r.actualType == type;
}

bool CBreakpointWindow::IsBreakpointSetOnAddr(U64 address, BP_STATES state, BP_TYPES type) const
{
  const BreakpointRecord r = GetBreakpoint(address);
  return r.state == state && r.actualType == type;
}

QList<DataBreakpointRecord> CBreakpointWindow::GetAllDataBreakpoints() const
{
  return m_model ? m_model->GetDataBreakpoints() : QList<DataBreakpointRecord>();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpointsAt(U64 address) const
{
  return m_model ? m_model->GetDataBreakpointsAt(address) : QList<DataBreakpointRecord>();
}

QList<DataBreakpointRecord> CBreakpointWindow::GetDataBreakpoints(const QStringList& args) const
{
  return m_model ? m_model->GetDataBreakpoints(args) : QList<DataBreakpointRecord>();
}

QList<TracepointRecord> CBreakpointWindow::GetTracepoints() const
{
  return m_model ? m_model->GetTracepoints() : QList<TracepointRecord>();
}

TracepointRecord CBreakpointWindow::GetTracepoint(const QString& location) const
{
  return m_model ? m_model->GetTracepoint(location) : TracepointRecord();
}

TracepointRecord CBreakpointWindow::GetTracepoint(U64 address) const
{
  return m_model ? m_model->GetTracepoint(address) : TracepointRecord();
}

TracepointRecord CBreakpointWindow::FindTracepoint(const CSrcLoc& location) const
{
  return m_model ? m_model->FindTracepoint(location) : TracepointRecord();
}

bool CBreakpointWindow::ResolveLocationAddress(const QString& text, U64* address)
{
  const LocationMatch match = ReadLocation(text, LocationOrder::CodeAddress);
  if (match.Found())
    *address = match.address;
  return match.Found();
}

// ---- Changes ----

void CBreakpointWindow::EditBreakpoint(const BreakpointRecord& record)
{
  if (m_model)
    m_model->EditBreakpoint(record);
  Refresh();
}

void CBreakpointWindow::Refresh()
{
  if (!m_model)
    return;
  BackupState(0);
  const int rowsBefore = m_model->rowCount();
  m_model->Update();
  RefreshSelection();
  emit ContentChanged();
  RestoreState(0, 0);
  // A new row's type and location are shown whole; the extras column takes
  // what is left.
  QWidget* content = centralWidget();
  if (m_model->rowCount() > rowsBefore && content && content->isVisible()) {
    ResizeColumn(BPC_TYPE, true, 0);
    ResizeColumn(BPC_LOCATION, true, 0);
  }
  UpdateActions();
  ReportDataBreakpointErrors();
}

void CBreakpointWindow::RefreshSelection()
{
  if (m_currentBP.IsSourceBreakpoint() || m_currentBP.address != ~0ull) {
    const BreakpointRecord found =
        m_currentBP.IsSourceBreakpoint() ? GetBreakpoint(m_currentBP.location) : GetBreakpoint(m_currentBP.address);
    if (found.NamesBreakpoint())
      m_currentBP = found;
    else
      m_currentBP.state = BP_STATE_OFF;
  }
  if (m_currentWP.Exists()) {
    const QList<DataBreakpointRecord> at = GetDataBreakpointsAt(m_currentWP.Addr);
    if (!at.isEmpty() && at.first().Exists())
      m_currentWP = at.first();
    else
      m_currentWP.State = BP_STATE_OFF;
  }
  if (m_currentTP.Exists()) {
    const TracepointRecord found = GetTracepoint(m_currentTP.Addr);
    if (found.Exists())
      m_currentTP = found;
    else
      m_currentTP.State = BP_STATE_OFF;
  }
}

// ---- Device events ----

void CBreakpointWindow::RestoreAll()
{
  RestoreBreakpoints();
  if (!m_model)
    return;
  SetDataBreakpointsAsync(m_model->GetDataBreakpoints());
  SetTracepointsAsync(m_model->GetTracepoints());
}

void CBreakpointWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  CModelViewWindow::OnDeviceConnectDone(mode);
  const bool hasProgram = CProject::Instance() && !CProject::Instance()->GetDataFilePath().isEmpty();
  if (mode == CM_ATTACH || mode == CM_ATTACH_HALT || (mode == CM_DOWNLOAD_RESET && !hasProgram))
    RestoreAll();
  else if (mode == CM_DOWNLOAD_RESET)
    // The probe forgets its breakpoints with the download: they go again after it.
    m_restoreAfterDownload = true;
  // The type part of the extras follows the connection.
  Refresh();
  update();
  UpdateActions();
}

void CBreakpointWindow::OnDataFileDownloaded(QString filePath)
{
  if (filePath.isEmpty() || !m_restoreAfterDownload)
    return;
  m_restoreAfterDownload = false;
  RestoreAll();
}

void CBreakpointWindow::OnDataFileOpened(QString filePath)
{
  if (!filePath.isEmpty() && filePath == m_lastProgramFile) {
    RelocateBreakpoints();
    RelocateDataBreakpoints();
    RelocateTracepoints();
    RestoreState(0, 0);
  } else {
    Clear();
  }
  m_lastProgramFile = filePath;
}

void CBreakpointWindow::OnDeviceDisconnectDone()
{
  Refresh();
  Invalidate();
  CModelViewWindow::OnDeviceDisconnectDone();
}

void CBreakpointWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  if (mode == 3 || mode == 5)
    return;
  CModelViewWindow::OnDeviceResetDone(pc, mode);
  // Skip counts are measured against hit counts from the reset on.
  ScheduleJobFields(*CDevice::Instance(), JobFields<JT_RESET_BPS>());
  UpdateActions();
}

void CBreakpointWindow::OnDeviceHaltDone(U32, HALT_REASONS)
{
  Refresh();
}

void CBreakpointWindow::OnDeviceBPStateChanged()
{
  Refresh();
}

void CBreakpointWindow::OnDeviceWPStateChanged()
{
  Refresh();
}

void CBreakpointWindow::OnDeviceTPStateChanged()
{
  Refresh();
}
