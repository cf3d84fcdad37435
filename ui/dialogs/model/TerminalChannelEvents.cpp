// The channels' polling, their data, and the device and program-file events
// that start, stop and restart them.
#include "ui/dialogs/model/TerminalChannels.h"

#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "device/Device.h"
#include "symbols/store/NameIndexJob.h"
#include "ui/dialogs/model/TerminalInput.h"
#include "ui/dialogs/model/TerminalText.h"

#include <QTimer>

#include <algorithm>

bool CTerminalChannels::ClearsOnReset() const
{
  return GetPrefValue(PREF_TERMINAL_CLEAR_ON_RESET) != 0;
}

// The leading :: picks the free function; without it the name would resolve to this method. The
// address compared is the one last stored by OnResetDone or OnRunToSymbolDone.
bool CTerminalChannels::IsAtClearedResetStop() const
{
  return ::IsAtClearedResetStop(ClearsOnReset(), Device()->Halted.load(), U32(Device()->ExecState.PC.load()),
                                m_resetPC);
}

// ---- Polling ----

void CTerminalChannels::PollChannels()
{
  // Both counts start each round at zero, even when the connection is closed. The reads are
  // asynchronous, and their done handlers fill the counts in before the next tick looks at them.
  m_swoBytesRead = 0;
  m_qmxBytesRead = 0;
  if (!IsOpen())
    return;
  if (GetPrefValue(VAR_TRACE_SOURCE) == kTraceSourceSWO && Device()->Caps[HW_CAP_SWO].load())
    Device()->ReadSWOTraceAsync();
  if (GetPrefValue(VAR_QMX_ENABLED) != 0)
    Device()->ReadQMXAsync();
}

void CTerminalChannels::OnPollTimerTimeout()
{
  // Judges the previous round, so it has to come before PollChannels clears the counts.
  if (m_idleTicks.Tick(Device()->Halted.load(), m_swoBytesRead != 0 || m_qmxBytesRead != 0)) {
    m_pollTimer->stop();
    return;
  }
  m_pollTimer->start();
  PollChannels();
}

// start() on a running timer begins the interval anew, so quick successive steps would keep
// pushing the next poll back.
void CTerminalChannels::StartPollTimerUnlessRunning()
{
  if (!m_pollTimer->isActive())
    m_pollTimer->start();
}

// ---- Data ----

void CTerminalChannels::OnReadSWOTraceDone(U32 size, U32 count, U8* data)
{
  // Leaves before counting, so a read dropped here does not pass for SWO activity in the next
  // tick.
  if (IsAtClearedResetStop())
    return;
  if (Device()->Halted.load())
    m_swoBytesRead = std::min(count, size);
  const QString text = TerminalReadText(TerminalChannel::SWO, data, size, count);
  if (!text.isEmpty())
    m_text.Add(text);
}

void CTerminalChannels::OnReadQMXDone(U32 size, U32 count, U8* data)
{
  // Every byte read counts, even at a dropped stop; 0 bytes carry no text.
  if (Device()->Halted.load())
    m_qmxBytesRead = std::min(count, size);
  if (IsAtClearedResetStop())
    return;
  const QString text = TerminalReadText(TerminalChannel::QMX, data, size, count);
  if (!text.isEmpty())
    m_text.Add(text);
}

void CTerminalChannels::OnWriteQMXDone(U32 count, U8* data)
{
  for (const QString& text : TerminalWriteDoneTexts(GetPrefValue(PREF_TERMINAL_ECHO_INPUT) != 0, data, count))
    m_text.Add(text);
}

void CTerminalChannels::OnWriteQMXFailed(U32 count, U32 written, U8* data)
{
  for (const QString& text :
       TerminalWriteFailedTexts(GetPrefValue(PREF_TERMINAL_ECHO_INPUT) != 0, data, count, written))
    m_text.Add(text);
}

// ---- Device events ----

void CTerminalChannels::OnConnectDone(CONNECT_MODES mode)
{
  if (GetPrefValue(VAR_SEMIHOSTING_ENABLED))
    InitSemihosting();
  else
    DeinitSemihosting();
  if (mode == CM_ATTACH) {
    UpdateQMX();
    // Not a real byte count: a value other than 0 makes the next tick see activity, so polling
    // does not end before the first read. OnResumeDone, OnHaltDone and OnStepped do the same.
    m_swoBytesRead = 1;
    m_pollTimer->start();
  } else if (mode == CM_ATTACH_HALT) {
    UpdateQMX();
  }
  if (ClearsOnReset())
    m_text.Clear();
}

void CTerminalChannels::OnDisconnectDone()
{
  m_pollTimer->stop();
  DeinitSemihosting();
  StopQMX();
  StopSWO();
  // Emitted last, when semihosting, QMX and SWO have all been shut down.
  emit SwitchesChanged();
}

void CTerminalChannels::OnResumeDone()
{
  m_swoBytesRead = 1;
  m_pollTimer->start();
}

void CTerminalChannels::OnHaltDone()
{
  // A clock of 0 means no core speed is known yet, so the first halt after the initial operation
  // starts SWO or the measurement.
  if (Device()->InitialOpDone.load() && Device()->CoreClockHz.load() == 0)
    StartSWOOrMeasureCoreSpeed();
  m_swoBytesRead = 1;
  StartPollTimerUnlessRunning();
}

void CTerminalChannels::OnStepped()
{
  m_swoBytesRead = 1;
  StartPollTimerUnlessRunning();
}

void CTerminalChannels::OnResetDone(U32 pc, RESET_MODES mode)
{
  // Stored before the modes are told apart, so IsAtClearedResetStop has the new address even for
  // modes that leave the text alone.
  m_resetPC = pc;
  if (mode == 3 || mode == 5)
    return;
  if (ClearsOnReset())
    m_text.Clear();
  else if (mode == RM_RESET_HALT)
    m_text.AddSeparator();
}

void CTerminalChannels::OnRunToSymbolDone(U32 pc)
{
  // The symbol's address replaces the reset address, so a halt there is treated as the reset stop.
  m_resetPC = pc;
  StartSWOOrMeasureCoreSpeed();
  if (ClearsOnReset())
    m_text.Clear();
  else
    m_text.AddSeparator();
}

void CTerminalChannels::OnMeasureCoreSpeedDone()
{
  RestartSWO();
}

void CTerminalChannels::OnMeasureCoreSpeedFailed()
{
  LogError(QString::fromUtf8(Device()->GetErrorMsg(DEVICE_ERR_SWO)));
}

// ---- The terminal and the program file ----

void CTerminalChannels::OnShown()
{
  UpdateSWO();
  UpdateQMX();
  UpdateSemihosting();
  // Reads at once instead of waiting for the timer, which is not started here.
  PollChannels();
}

void CTerminalChannels::OnDataFileOpened(const QString& filePath)
{
  // The control block is looked up by name: on a large program once the
  // name index is built off the GUI thread.
  if (!filePath.isEmpty())
    ElfApi::WhenNameIndexReady(this, [this] { AutoEnableQMX(); });
}

// Stops all three channels before the download; OnDataFileDownloaded brings them back.
void CTerminalChannels::OnDataFileAboutToDownload()
{
  StopQMX();
  DeinitSemihosting();
  StopSWO();
}

void CTerminalChannels::OnDataFileDownloaded()
{
  RestartQMX();
  RestartSemihosting();
  // Before the initial operation is done SWO stays off; OnHaltDone checks the same flag and can
  // start it later.
  if (Device()->InitialOpDone.load())
    RestartSWO();
}
