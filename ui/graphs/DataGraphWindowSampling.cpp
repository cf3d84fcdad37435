// The data graph window's side of sampling: adding and removing
// expressions, clearing, restarts, the frequency, the read and update timers
// and the device events that start, feed, clear and stop them.
#include "ui/graphs/DataGraphWindow.h"

#include "commands/ConsoleCommandLine.h"
#include "core/BaseTypes.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/GraphWidget.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <QComboBox>
#include <QTabWidget>
#include <QTimer>

namespace {

// Between reads of the probe's records, repaints by page, column fits and
// status signals (ms).
constexpr qint64 kIdleProcessMs = 10;
// Indexed by page number, so the order must match the tabs. 33 ms allows the plot about 30
// repaints a second, 100 ms the samples table about 10.
constexpr qint64 kRepaintMs[] = {50, 33, 100};  // Setup, Graphs, Samples
constexpr qint64 kFitColumnsMs = 2000;
constexpr qint64 kStatusMs = 200;
// The DWARF tags of pointer and reference types.
constexpr int kTagPointer = 15;
constexpr int kTagReference = 16;

// The order counts as well as the content: the same two ranges swapped are different, and
// TakeRanges then resets the buffer's layout.
bool SameRanges(const QAddrRanges& a, const QAddrRanges& b)
{
  if (a.size() != b.size())
    return false;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].start != b[i].start || a[i].size != b[i].size)
      return false;
  }
  return true;
}

}  // namespace

int CDataGraphWindow::GetClearEvent() const
{
  const QComboBox* box = m_GraphWidget ? m_GraphWidget->GetClearEventBox() : nullptr;
  // The index is used as the CLEAR_EVENTS value itself, so the box's entries must keep the order
  // of the enum. An empty selection, index -1, becomes 0.
  return box ? qMax(0, box->currentIndex()) : CLEAR_ON_RESUME;
}

// ---- The expression list ----

void CDataGraphWindow::AddExpressions(const QStringList& texts)
{
  if (!m_SetupModel)
    return;
  QStringList fresh;
  for (const QString& text : texts) {
    if (m_SetupModel->FindItem(text) < 0)
      fresh << text;
  }
  if (fresh.isEmpty())
    return;
  // This only reports: the expressions are added all the same.
  if (CDevice::Instance()->Caps[HW_CAP_BMA].load() != 1)
    LogError(QStringLiteral("Data Graph unavailable: hardware setup does not support background memory access."));
  // Taken before the add, so that rows from here on are the new ones: with three rows present, two
  // new ones are rows 3 and 4. The loops end at the model's own count, as AddItems may take fewer
  // than it was given.
  const int first = m_SetupModel->GetItemCount();
  if (m_SetupModel->AddItems(fresh) <= 0)
    return;
  if (m_GraphWidget) {
    // Graphs are added in row order, which keeps graph and expression under the same index;
    // RemoveItem relies on it.
    for (int row = first; row < m_SetupModel->GetItemCount(); ++row)
      m_GraphWidget->AddGraph(m_SetupModel->GetItemText(row), m_SetupModel->GetItemType(row), QString());
  }
  TakeRanges();
  // RestartSampling clears too, but while the target is halted it only notes the restart, and the
  // old data would stay until the resume.
  OnActionClearDataTriggered();
  SetDefaultDisplayFormats(first);
  FitSampleColumns();
  // The periodic fit leaves the expression column alone while the user may
  // type in it; a new text must still show whole.
  ResizeColumn(DGS_EXPRESSION, false, 0);
  emit ContentChanged();
  RestartSampling();
}

void CDataGraphWindow::SetDefaultDisplayFormats(int first)
{
  // The setup model is used unchecked; AddExpressions has tested it before the call.
  for (int row = m_SetupModel->GetItemCount() - 1; row >= first; --row) {
    const QModelIndex index = m_SetupModel->index(row, DGS_EXPRESSION);
    CExpression* item = m_SetupModel->GetItem(row);
    const int type = m_SetupModel->GetItemType(row);
    int format = DISPLAY_FORMAT_DEC;
    const CSymbol result = item ? item->GetResult() : CSymbol();
    // GetItemType answers BASE_TYPE_UINT for a result with neither name nor type.
    const bool unnamed = result.GetName().isEmpty() && result.GetTypeName().isEmpty();
    // Format 0 means that no attribute is set, so floating-point values, unnamed unsigned results
    // and rows without an item keep the model's own format. A named int gets decimal, a pointer
    // hexadecimal.
    if (!item || type == BASE_TYPE_DOUBLE || type == BASE_TYPE_FLOAT || (type == BASE_TYPE_UINT && unnamed)) {
      format = 0;
    } else {
      const int tag = ElfApi::GetSymTag(result.GetHandle());
      if (type == BASE_TYPE_POINTER || type == BASE_TYPE_REFERENCE || tag == kTagPointer || tag == kTagReference ||
          m_SetupModel->IsItemAddressLike(row))
        format = DISPLAY_FORMAT_HEX;
    }
    if (format != 0)
      m_SetupModel->SetItemAttribute(index, ITEM_ROLE_DISPLAY_FORMAT, U32(format), false, true);
  }
}

void CDataGraphWindow::TakeRanges()
{
  // Read from the model's present list, so callers must change the list first. They have also
  // checked that the model exists.
  const QAddrRanges ranges = m_SetupModel->GetAddrRanges();
  if (!SameRanges(ranges, m_Buffer.GetLayout().ranges))
    m_Buffer.ResetLayout(ranges);
}

void CDataGraphWindow::AddItem(QString text)
{
  AddExpressions({text});
}

void CDataGraphWindow::RemoveItem(QString text)
{
  if (!m_SetupModel)
    return;
  const int row = m_SetupModel->FindItem(text);
  if (row < 0)
    return;
  // One index serves the graph and the row, so it is looked up before either is removed.
  if (m_GraphWidget)
    m_GraphWidget->RemoveGraph(row);
  m_SetupModel->RemoveItem(row);
  TakeRanges();
  OnActionClearDataTriggered();
  FitSampleColumns();
  emit ContentChanged();
  RestartSampling();
}

// Drops the data only: expressions, graphs and a running sampling stay. Clear and RestartNow add
// the steps that go further.
void CDataGraphWindow::OnActionClearDataTriggered()
{
  m_Buffer.Reset();
  if (m_SetupModel)
    m_SetupModel->ResetData();
  if (m_SamplesModel)
    m_SamplesModel->ResetData();
  if (m_GraphWidget)
    m_GraphWidget->ClearData();
  UpdateActions();
}

void CDataGraphWindow::Clear()
{
  OnActionClearDataTriggered();
  if (m_SetupModel) {
    // Sampling stops before its expressions disappear from the list.
    m_SetupModel->StopSampling();
    m_SetupModel->Clear();
  }
  // Reset once more now that the expression list is empty; the first reset ran while it was still
  // filled.
  if (m_SamplesModel)
    m_SamplesModel->ResetData();
  if (m_GraphWidget)
    m_GraphWidget->RemoveAllGraphs();
  UpdateActions();
  emit ContentChanged();
}

void CDataGraphWindow::OnProjectFileClosed(QString)
{
  Clear();
}

// ---- Starting and stopping ----

void CDataGraphWindow::StopTimers()
{
  if (m_ReadTimer)
    m_ReadTimer->stop();
  if (m_SampleTimer)
    m_SampleTimer->stop();
}

void CDataGraphWindow::RestartNow()
{
  // The timers are not started again here. OnDeviceStartHSSDone does that once the device reports
  // success, so a failed start leaves them stopped.
  StopTimers();
  if (m_SetupModel)
    m_SetupModel->StopSampling();
  OnActionClearDataTriggered();
  if (IsOpen() && m_SetupModel)
    m_SetupModel->StartSampling();
}

void CDataGraphWindow::RestartSampling()
{
  if (CDevice::Instance()->Halted.load()) {
    // OnDeviceAboutToResume carries the restart out; several requests during one halt end in a
    // single restart.
    m_RestartPending = true;
    return;
  }
  RestartNow();
}

void CDataGraphWindow::SetSamplingFreq(int hz)
{
  if (m_GraphWidget) {
    // Holds off OnGraphWidgetSettingChanged while the box is set. This works for a signal
    // delivered during the call, not for a queued one.
    m_SettingFreq = true;
    m_GraphWidget->SetSampleFreq(hz);
    m_SettingFreq = false;
  }
  RestartNow();
}

// Edit.SysVar brings a new VAR_HSS_SPEED twice, through the main window's
// SetPreference and through OnSysVarChanged: the second finds it taken over.
void CDataGraphWindow::TakeHssSpeed(I64 hz)
{
  // Both the value and the box must agree to skip the restart: 1000 taken over but 500 in the box
  // still sets the frequency again. Without a plot only the value counts.
  const bool shown = !m_GraphWidget || m_GraphWidget->GetSampleFreq() == hz;
  if (hz == m_HssSpeed && shown)
    return;
  m_HssSpeed = hz;
  SetSamplingFreq(int(hz));
}

void CDataGraphWindow::SetPreference(int id, I64 value)
{
  if (id == VAR_HSS_SPEED)
    TakeHssSpeed(value);
  else
    CModelViewWindow::SetPreference(id, value);
}

void CDataGraphWindow::OnSysVarChanged(int varId, I64 value)
{
  if (varId == VAR_HSS_SPEED)
    TakeHssSpeed(value);
  Repaint();
}

void CDataGraphWindow::OnGraphWidgetSettingChanged(int setting, int newValue)
{
  // Setting 0 is the sampling frequency. The user's choice becomes the system variable first and
  // reaches the window through TakeHssSpeed.
  if (setting != 0 || m_SettingFreq)
    return;
  PerformEditSysVar(VAR_HSS_SPEED, newValue, true);
}

void CDataGraphWindow::OnOpened()
{
  RestartSampling();
}

void CDataGraphWindow::OnClosed()
{
  // A closed window stays stopped, since RestartNow starts sampling only while IsOpen holds.
  StopTimers();
  if (m_SetupModel)
    m_SetupModel->StopSampling();
}

// ---- Timers ----

void CDataGraphWindow::OnReadTimerTimeout()
{
  CDevice* device = CDevice::Instance();
  // A tick that fails one of these conditions reads nothing. The answer to a read arrives later in
  // OnDeviceReadHSSDone.
  if (IsEnabled() && IsVisible() && device->Connected.load() && device->HSSActive.load() &&
      device->ReportHalts.load())
    device->ReadHSSAsync();
}

void CDataGraphWindow::OnDeviceReadHSSDone(U32 requested, U32 bytesRead, U8* data)
{
  // Never more than was asked for: 512 requested and 1024 reported gives 512.
  const U32 n = qMin(requested, bytesRead);
  if (n == 0)
    ++m_EmptyReads;
  else
    m_Buffer.AddRawRecords(data, n);
  // Reads are asynchronous, so records from before a reset can arrive after the reset has cleared
  // the data. While the target still stands at the reset address, they are dropped here.
  if (GetClearEvent() != CLEAR_NEVER && IsHaltedAtResetAddress())
    OnActionClearDataTriggered();
  // With a limit of 10 the eleventh empty read gets here. A halted target then ends the polling
  // until a resume, a step or a new start of sampling; a running one is polled on.
  if (m_EmptyReads > kMaxEmptyReads) {
    m_EmptyReads = 0;
    if (CDevice::Instance()->Halted.load()) {
      m_ReadTimer->stop();
      return;
    }
  }
  // Starting a running QTimer begins its interval anew, so the next read comes a full interval
  // after this answer.
  m_ReadTimer->start();
}

bool CDataGraphWindow::IsHaltedAtResetAddress() const
{
  const CDevice* device = CDevice::Instance();
  // Before the first stored address m_ResetAddress has all 64 bits set, which no 32-bit address
  // widened to U64 can equal.
  return device->Halted.load() && U64(device->ExecState.PC.load()) == m_ResetAddress;
}

void CDataGraphWindow::OnUpdateTimerTimeout()
{
  if (!IsEnabled() || !IsVisible())
    return;
  if (m_SetupModel && CDevice::Instance()->Halted.load())
    m_SetupModel->ReadHaltedValues();
  const qint64 now = m_Clock.elapsed();
  int added = 0;
  // After a pass that added samples the next tick processes again, which works off a backlog
  // quickly. After an empty pass at 100 ms the next one comes at 111 ms at the earliest.
  if (now - m_LastProcessMs > kIdleProcessMs || m_LastAdded > 0) {
    if (m_SetupModel)
      added = m_SetupModel->ProcessSamples();
    m_LastProcessMs = now;
    m_LastAdded = added;
  }
  const int page = GetCurrentPage();
  if (now - m_LastRepaintMs > kRepaintMs[qBound(0, page, 2)]) {
    // With the target halted and nothing added in this tick, the page has no new samples to show.
    if (added > 0 || !CDevice::Instance()->Halted.load())
      Repaint();
    m_LastRepaintMs = now;
  }
  if (now - m_LastFitMs > kFitColumnsMs) {
    for (int col = 0; col < DGS_COLUMN_COUNT; ++col) {
      if (col != DGS_EXPRESSION || page != 0)
        ResizeColumn(col, false, 0);
    }
    m_LastFitMs = now;
  }
  if (now - m_LastStatusMs > kStatusMs) {
    emit StatusTextChanged();
    m_LastStatusMs = now;
  }
}

// ---- Device events ----

void CDataGraphWindow::OnDeviceStartHSSDone(U32, U32*, int, int)
{
  m_ReadTimer->start();
  m_SampleTimer->start();
}

void CDataGraphWindow::OnDeviceStartHSSFailed(U32, U32*, int, int)
{
  StopTimers();
  LogError(QStringLiteral("Failed to start high speed sampling (HSS). Check the sampling frequency and verify that "
                          "the hardware setup supports background memory access."));
}

void CDataGraphWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  // Other resume modes than GO_USER keep the data.
  if (GetClearEvent() == CLEAR_ON_RESUME && mode == GO_USER)
    OnActionClearDataTriggered();
  // Polling may have ended during the halt after too many empty reads.
  if (CDevice::Instance()->HSSActive.load())
    m_ReadTimer->start();
  CModelViewWindow::OnDeviceResumeDone(mode);
}

void CDataGraphWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  // Sampling that is not active at the halt is started afresh at the next resume.
  if (!CDevice::Instance()->HSSActive.load())
    m_RestartPending = true;
  if (m_SetupModel)
    m_SetupModel->GetChangeMarks().ClearReadStates();
  CModelViewWindow::OnDeviceHaltDone(pc, reason);
}

void CDataGraphWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // A reset the main window finishes itself, or one that only reports a set
  // execution state, is no reset of the program.
  if (mode == RM_FINISHED_BY_GUI || mode == RM_EXEC_STATE_SET)
    return;
  if (mode == RM_RESET_HALT)
    m_ResetAddress = pc;
  if (GetClearEvent() != CLEAR_NEVER)
    OnActionClearDataTriggered();
  Invalidate();
  CModelViewWindow::OnDeviceResetDone(pc, mode);
}

void CDataGraphWindow::OnDeviceRunToSymbolDone(U32 pc)
{
  // The symbol's address takes the place of the reset address, so records that arrive while the
  // target stands there are dropped as after a reset.
  m_ResetAddress = pc;
  if (!CDevice::Instance()->HSSActive.load())
    m_RestartPending = true;
  if (GetClearEvent() != CLEAR_NEVER)
    OnActionClearDataTriggered();
}

void CDataGraphWindow::OnDeviceStepped(U32 pc)
{
  if (CDevice::Instance()->HSSActive.load())
    m_ReadTimer->start();
  CModelViewWindow::OnDeviceStepped(pc);
}

void CDataGraphWindow::OnDeviceAboutToDisconnect()
{
  StopTimers();
  if (m_SetupModel)
    m_SetupModel->StopSampling();
  Invalidate();
}

void CDataGraphWindow::OnDeviceAboutToResume(RESUME_MODES)
{
  if (!m_RestartPending)
    return;
  // The request is used up even if the window is closed and RestartNow only clears; OnOpened asks
  // for a restart of its own.
  m_RestartPending = false;
  OnActionClearDataTriggered();
  RestartNow();
}
