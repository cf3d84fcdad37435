// The terminal's three channels (SWO, QMX, semihosting) without its window:
// their switches, which follow the system variables, their starts and stops
// through device jobs and the core plug-in, the polling of SWO and QMX, where
// their data and typed input go, and the device events that move them. What
// the channels say goes into the terminal's text. The project and
// system-variable commands switch the channels here; the terminal window
// hands the device events on and shows the text.
#pragma once

#include "core/Types.h"
#include "core/EnumTable.h"
#include "ui/dialogs/model/TerminalChannelRules.h"

#include <QObject>
#include <QString>

#include <functional>

class CDevice;
class CTerminalText;
class QTimer;

class CTerminalChannels : public QObject {
  Q_OBJECT

public:
  // VAR_TRACE_SOURCE: none, and the value that makes SWO capture.
  static constexpr I64 kTraceSourceNone = 0;
  static constexpr I64 kTraceSourceSWO = 3;

  CTerminalChannels(CTerminalText& text, QObject* parent = nullptr);

  // Whether the terminal is open: only then are SWO started and the channels
  // polled. Without a query it is not.
  void SetOpenQuery(std::function<bool()> query) { m_isOpen = std::move(query); }
  // The 20 ms single-shot timer that polls SWO and QMX.
  QTimer* PollTimer() const { return m_pollTimer; }
  // The address of the program file's QMX control block; all ones when none.
  static U32 FindQMXControlBlock();

  bool IsCapturingSWO() const { return m_captureSWO; }
  bool IsCapturingQMX() const { return m_captureQMX; }
  // VAR_SEMIHOSTING_ENABLED.
  bool IsSemihostingEnabled() const;
  QString SemihostingConfig() const { return m_semihostingConfig; }
  // Stores the configuration text without applying it.
  void SetSemihostingConfig(const QString& config) { m_semihostingConfig = config; }
  U32 ResetPC() const { return m_resetPC; }

  // ---- Switches (TerminalChannels.cpp) ----
  // Each writes its line into the text, sets its variable and starts or
  // stops the channel on a connected target.
  void SetCaptureSWO(bool enabled);
  void SetCaptureQMX(bool enabled);
  void SetCaptureSemihosting(bool enabled);
  void ConfigSemihosting(const QString& config);
  void RestartSWO();
  void RestartQMX();
  void RestartSemihosting();

  // ---- Input (TerminalChannels.cpp) ----
  // To a waiting semihosting read, else to QMX.
  void SendInput(const QString& text);
  void SendQMX(const QString& text);

  // ---- Events (TerminalChannelEvents.cpp) ----
  void OnConnectDone(CONNECT_MODES mode);
  void OnDisconnectDone();
  void OnResumeDone();
  void OnHaltDone();
  void OnStepped();
  void OnResetDone(U32 pc, RESET_MODES mode);
  void OnRunToSymbolDone(U32 pc);
  void OnStartSWOTraceFailed();
  void OnMeasureCoreSpeedDone();
  void OnMeasureCoreSpeedFailed();
  void OnStartQMXFailed();
  void OnReadSWOTraceDone(U32 size, U32 count, U8* data);
  void OnReadQMXDone(U32 size, U32 count, U8* data);
  void OnWriteQMXDone(U32 count, U8* data);
  void OnWriteQMXFailed(U32 count, U32 written, U8* data);
  // The terminal has become visible.
  void OnShown();
  void OnDataFileOpened(const QString& filePath);
  void OnDataFileAboutToDownload();
  void OnDataFileDownloaded();
  void OnPollTimerTimeout();

signals:
  // A switch or its variable changed: the window's check marks follow.
  void SwitchesChanged();

private:
  static CDevice* Device();
  bool IsOpen() const { return m_isOpen && m_isOpen(); }
  void StartSWO();
  void StopSWO();
  void UpdateSWO();
  void StartSWOOrMeasureCoreSpeed();
  void StartQMX();
  void StopQMX();
  void UpdateQMX();
  void AutoEnableQMX();
  void InitSemihosting();
  void DeinitSemihosting();
  void UpdateSemihosting();
  void PollChannels();
  void StartPollTimerUnlessRunning();
  bool IsAtClearedResetStop() const;
  // Clears on reset (the preference), else marks the reset in the text.
  bool ClearsOnReset() const;

  CTerminalText& m_text;
  QTimer* m_pollTimer = nullptr;
  std::function<bool()> m_isOpen;
  bool m_captureSWO = false;
  bool m_captureQMX = false;
  QString m_semihostingConfig;
  U32 m_resetPC = 0;
  U32 m_swoBytesRead = 0;
  U32 m_qmxBytesRead = 0;
  CTerminalIdleTicks m_idleTicks;
};
