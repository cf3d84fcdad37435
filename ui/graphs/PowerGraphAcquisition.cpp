// The power graph's acquisition: starting and stopping power tracing, the
// read, work and repaint timers, the probe's samples into the store, their
// transfer into the plot in slices with the running average, the status
// text, the floating time average and the device events that steer it all.
#include "ui/graphs/PowerGraphWindow.h"

#include "core/NumberText.h"
#include "core/PowerTrace.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "device/Device.h"
#include "ui/framework/DockableFrame.h"
#include "ui/framework/TableWidget.h"
#include "ui/graphs/PowerTraceDataModel.h"

#include <QFrame>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>

#include <algorithm>
#include <cstdint>

namespace {

// One channel, "Channel 0", always in mA.
constexpr U32 kChannelMask = 1;
const char kCurrentGraph[] = "Channel 0 [mA]";
const char kAverageGraph[] = "Channel 0 Average [mA]";
const char kUnit[] = "mA";
constexpr int kFloatType = 135;  // QMetaType::Float
// A probe that reports in this unit gives microamperes.
// Samples per slice a work step moves into each graph.
constexpr U64 kSliceSamples = 10000;
// Empty reads with the target halted or gone before polling pauses.
constexpr int kEmptyReadLimit = 5;
// The status text and the average display every sixth repaint (300 ms).
constexpr int kRepaintsPerStatus = 6;

// What divides a raw value into mA.
double MilliampereDivisor()
{
  return CDevice::Instance()->PowerUnit.load() == CPowerTraceDataModel::kMicroampereUnit ? 1000.0 : 1.0;
}

}  // namespace

// ---- Starting and stopping ----

bool CPowerGraphWindow::IsShownAndEnabled() const
{
  return IsVisible() && IsEnabled();
}

void CPowerGraphWindow::StartPowerTrace()
{
  CDevice* device = CDevice::Instance();
  if (device->Connected.load() && IsOpen() && IsEnabled())
    device->StartPowerTraceAsync(GetChannelMask(), U32(GetPrefValue(VAR_POWER_SAMPLING_SPEED)));
}

void CPowerGraphWindow::StopPowerTrace()
{
  CDevice* device = CDevice::Instance();
  if (device->Connected.load())
    device->StopPowerTraceAsync();
}

void CPowerGraphWindow::StartReadTimer()
{
  if (IsShownAndEnabled() && CDevice::Instance()->PowerTraceActive.load() && !m_readTimer->isActive())
    m_readTimer->start();
}

void CPowerGraphWindow::StartRepaintTimer()
{
  if (IsShownAndEnabled() && !m_repaintTimer->isActive())
    m_repaintTimer->start();
}

U32 CPowerGraphWindow::GetChannelMask() const
{
  return kChannelMask;
}

void CPowerGraphWindow::Clear()
{
  // The probe's buffer too, while there is one: a job scheduled while the
  // engine winds down at exit would never finish.
  if (CDevice::Instance()->Connected.load())
    CDevice::Instance()->FlushPowerTraceAsync();
  PowerTrace_Clear(&m_trace);
  graphWidget->ClearData();
  tableWidgetSamples->GetTable()->viewport()->update();
  m_shownCount = 0;
  m_averageProgress = 0;
}

// ---- Timers ----

void CPowerGraphWindow::OnReadTimerTimeout()
{
  // A full store pauses polling until an event starts the timer again.
  if (!IsShownAndEnabled() || PowerTrace_IsFull(&m_trace) ||
      U64(PowerTrace_GetCount(&m_trace)) >= U64(GetPrefValue(PREF_MAX_POWER_SAMPLES)))
    return;
  CDevice::Instance()->ReadPowerTraceAsync();
  m_readTimer->start();
}

void CPowerGraphWindow::OnWorkTimerTimeout()
{
  if (m_graphs.GetGraphCount() >= 1)
    TransferSamples(false, &m_shownCount);
  if (m_graphs.GetGraphCount() >= 2)
    TransferSamples(true, &m_averageProgress);
}

void CPowerGraphWindow::OnRepaintTimerTimeout()
{
  Repaint();
  if (++m_repaintCount % kRepaintsPerStatus == 0) {
    emit StatusTextChanged();
    UpdateAverageDisplay();
  }
  m_repaintTimer->start();
}

void CPowerGraphWindow::Repaint()
{
  if (tabWidget->currentIndex() == 0) {
    if (graphWidget->UpdateView())
      graphWidget->GetCanvas()->update();
  } else {
    tableWidgetSamples->GetTable()->viewport()->update();
  }
}

// ---- Samples into the plot ----

void CPowerGraphWindow::TransferSamples(bool average, U64* progress)
{
  const U64 count = U64(std::max<I64>(0, PowerTrace_GetCount(&m_trace)));
  const U64 end = std::min(*progress + kSliceSamples, count);
  if (end >= *progress) {
    CGraph& graph = m_graphs.GetGraph(average ? 1 : 0);
    const double divisor = MilliampereDivisor();
    const U64 n = U64(std::max(1, m_averageCount));
    if (average && *progress == 0)
      m_runningSum = 0;
    for (U64 i = *progress; i < end; ++i) {
      const U64 time = U64(std::max<I64>(0, PowerTrace_GetSampleTime(&m_trace, I64(i))));
      double value = double(PowerTrace_GetSample(&m_trace, I64(i)));
      if (average) {
        // The mean of all samples so far, then of a window sliding by one.
        // Whole raw values sum exactly in a double, so the mean never drifts
        // however long the recording.
        m_runningSum += value;
        if (i >= n)
          m_runningSum -= double(PowerTrace_GetSample(&m_trace, I64(i - n)));
        value = m_runningSum / double(std::min(i + 1, n));
      }
      graph.AddSample(time, value / divisor);
    }
    const U64 added = end - *progress;
    *progress = end;
    if (added > 0)
      m_graphs.NotifySamplesAdded();
    // A backlog goes on in the next tick, so the GUI stays responsive.
    if (added == kSliceSamples && !m_workTimer->isActive())
      m_workTimer->start();
  }
  tableWidgetSamples->GetTable()->viewport()->update();
}

void CPowerGraphWindow::UpdateAverageGraph()
{
  if (graphWidget->GetGraphCount() == 2)
    graphWidget->RemoveGraph(1);
  if (m_averageCount != 0 && graphWidget->GetGraphCount() == 1)
    graphWidget->AddGraph(QLatin1String(kAverageGraph), kFloatType, QLatin1String(kUnit));
}

// ---- Status and the time average ----

bool CPowerGraphWindow::HasData() const
{
  return graphWidget && PowerTrace_GetCount(&m_trace) != 0;
}

QString CPowerGraphWindow::GetStatusText() const
{
  const I64 count = PowerTrace_GetCount(&m_trace);
  const I64 lastUs =
      m_shownCount > 0 && count > 0 ? std::max<I64>(0, PowerTrace_GetSampleTime(&m_trace, count - 1)) : 0;
  return QStringLiteral("Power Graph: ") + FormatDecimalU64(m_shownCount, true) + QStringLiteral(" samples (") +
         FormatDuration(lastUs * 1000, -1) + QLatin1Char(')');
}

U64 CPowerGraphWindow::GetAverageEndTime() const
{
  const double mouseTime = graphWidget->GetView().mouseTime;
  if (CDevice::Instance()->Halted.load() && mouseTime > 0)
    return U64(mouseTime);
  const I64 count = PowerTrace_GetCount(&m_trace);
  return count > 0 ? U64(std::max<I64>(0, PowerTrace_GetSampleTime(&m_trace, count - 1))) : 0;
}

void CPowerGraphWindow::SetTimeAverage(int milliseconds)
{
  m_timeAverage = std::max(0, milliseconds);
  labelAverageTitle->setText(FormatDuration(I64(m_timeAverage) * 1000000, -1) + QStringLiteral(" Average"));
  frameAverage->adjustSize();
  frameAverage->setVisible(m_timeAverage >= 1);
}

void CPowerGraphWindow::UpdateAverageDisplay()
{
  frameAverage->setVisible(m_timeAverage >= 1);
  if (m_timeAverage < 1)
    return;
  const I64 end = I64(GetAverageEndTime());
  const I64 t1 = std::max<I64>(end, 0);
  const I64 t0 = std::max<I64>(end - I64(m_timeAverage) * 1000, 0);
  const I64 i1 = m_model->FindSampleRow(U64(t1));
  const I64 i0 = m_model->FindSampleRow(U64(t0));
  QString text;
  // The samples after i0 up to i1; none apart: sample i1 alone.
  if (i1 - i0 >= 0 && m_model)
    text = m_model->GetCurrentText(i1, int(std::min<I64>(i1 - i0, INT32_MAX)), false);
  labelAveragePower->setText(text);
  if (text.length() != m_lastAverageTextLength) {
    m_lastAverageTextLength = text.length();
    labelAveragePower->adjustSize();
    frameAverageValue->adjustSize();
    frameAverage->adjustSize();
  }
  ApplyAverageTitleStyle();
}

// ---- Device events ----

void CPowerGraphWindow::OnDeviceConnectDone(CONNECT_MODES)
{
  StartPowerTrace();
}

void CPowerGraphWindow::OnDeviceAboutToDisconnect()
{
  StopPowerTrace();
}

void CPowerGraphWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  if (GetClearEvent() == CLEAR_ON_RESUME && mode == 0)
    Clear();
  StartReadTimer();
  StartRepaintTimer();
  CWindow::OnDeviceResumeDone(mode);
}

void CPowerGraphWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  StartReadTimer();
  CWindow::OnDeviceHaltDone(pc, reason);
}

void CPowerGraphWindow::OnDeviceStepped(U32 pc)
{
  StartReadTimer();
  CWindow::OnDeviceStepped(pc);
}

void CPowerGraphWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // The engine's own reset modes leave the graph alone.
  if (mode == 3 || mode == 5)
    return;
  if (GetClearEvent() != CLEAR_NEVER)
    Clear();
  CWindow::OnDeviceResetDone(pc, mode);
}

void CPowerGraphWindow::OnDeviceRunToSymbolDone(U32 pc)
{
  m_runToPC = pc;
  if (GetClearEvent() != CLEAR_NEVER)
    Clear();
}

void CPowerGraphWindow::OnDeviceStartPowerTraceDone(U32, U32 freq, U32, U32)
{
  Clear();
  // The probe's own rate shows without editing the system variable, which
  // keeps the rate asked for.
  if (int(freq) != GetSamplingFreq()) {
    graphWidget->setUpdatesEnabled(false);
    graphWidget->SetSampleFreq(int(freq));
    graphWidget->setUpdatesEnabled(true);
  }
  m_trace.rateHz = freq;
  if (graphWidget->GetGraphCount() == 0) {
    graphWidget->AddGraph(QLatin1String(kCurrentGraph), kFloatType, QLatin1String(kUnit));
    UpdateAverageGraph();
  }
  if (!CDevice::Instance()->Halted.load()) {
    StartReadTimer();
    StartRepaintTimer();
  }
}

void CPowerGraphWindow::OnDeviceStartPowerTraceFailed(U32, U32, U32, U32)
{
  Clear();
  m_readTimer->stop();
  m_repaintTimer->stop();
}

void CPowerGraphWindow::OnDeviceReadPowerTraceDone(U32, U32 count, U64* samples)
{
  CDevice* device = CDevice::Instance();
  if (m_emptyReads >= kEmptyReadLimit && (!device->Connected.load() || device->Halted.load())) {
    m_readTimer->stop();
    m_repaintTimer->stop();
    m_emptyReads = 0;
  }
  if (count == 0) {
    ++m_emptyReads;
    return;
  }
  m_emptyReads = 0;
  if (!samples)
    return;
  // Read while the target stands where a run-to stopped: what ran up to the
  // stop belongs to the reset before it.
  if (GetClearEvent() == CLEAR_ON_RESET && device->Halted.load() && U32(device->ExecState.PC.load()) == m_runToPC)
    return;
  PowerTrace_AddSamples(&m_trace, count, samples);
  m_workTimer->start();
}
