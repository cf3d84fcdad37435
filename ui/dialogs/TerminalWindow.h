// The terminal window: the text console between the user and the target
// program. It shows what the target writes through semihosting, SWO and QMX,
// up to a capture limit and into a log file, and sends typed input back.
// The form and output live in TerminalWindow.cpp, the channels and their
// polling in TerminalWindowChannels.cpp, the input line in
// TerminalWindowInput.cpp.
#pragma once

#include "ui/framework/Window.h"

#include <QString>
#include <QStringList>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTimer;

class CTerminalWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CTerminalWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CTerminalWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;

  // The text area's text.
  QString GetText() const;
  // Bytes counted against the capture limit since the last Clear (2 per character).
  U64 GetCapturedBytes() const { return m_capturedBytes; }
  QPlainTextEdit* GetTextEdit() const { return textEditor; }
  QLineEdit* GetLineEdit() const { return lineEdit; }
  QTimer* GetUpdateTimer() const { return m_updateTimer; }
  QStringList GetHistory() const { return m_history; }
  int GetHistoryIndex() const { return m_historyIndex; }
  U32 GetResetPC() const { return m_resetPC; }
  QAction* GetSemihostingAction() const { return actionTerminalEnableSemi; }
  QAction* GetSWOAction() const { return actionTerminalEnableSWO; }
  QAction* GetQMXAction() const { return actionTerminalEnableQMX; }
  QString GetSemihostingConfig() const { return m_semihostingConfig; }
  // Stores the configuration text without applying it.
  void SetSemihostingConfig(const QString& config) { m_semihostingConfig = config; }
  bool IsCapturingSemihosting() const { return IsSemihostingEnabled(); }
  // The context menu, built as a request builds it (the caller deletes it).
  QMenu* BuildContextMenu();
  // The address of the program file's QMX control block; all ones when none.
  static U32 FindQMXControlBlock();

  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceRunToSymbolDone(U32 pc) override;
  void OnDeviceStartSWOTraceFailed(U32 cpuSpeed, U32 swoSpeed, U32 channels) override;
  void OnDeviceReadSWOTraceDone(U32 port, U32 size, U32 count, U8* data) override;
  void OnDeviceStartQMXFailed() override;
  void OnDeviceReadQMXDone(U32 channel, U32 size, U32 count, U8* data) override;
  void OnDeviceWriteQMXDone(U32 channel, U32 count, U8* data) override;
  void OnDeviceWriteQMXFailed(U32 channel, U32 count, U32 written, U8* data) override;
  void OnDeviceMeasureCoreSpeedDone(U32 speed) override;
  void OnDeviceMeasureCoreSpeedFailed() override;

signals:
  void TextEntered(QString Text);

public slots:
  void Clear() override;
  void ClearSelection();
  void AddText(const QString& text);
  void AddText(const char* text);
  // An error text (the semihosting service's) on a line of its own: the
  // service's texts carry no line end, and the program's output may not
  // have ended its line.
  void AddErrorText(const QString& text);
  QPoint GetContextMenuPos(int reason) const override;
  void ConfigSemihosting(const QString& config);
  void ShowContextMenu(QPoint windowPos) override;
  void SetSuppressControlCharacters(bool enabled);
  void SetInputBoxFocus();
  void SetCaptureSWO(bool enabled);
  void SetCaptureQMX(bool enabled);
  void SetCaptureSemihosting(bool enabled);
  // A non-empty path logs the terminal's text into that file (created or
  // truncated); an empty path ends logging.
  void SetLogFile(const QString& filePath);
  void SetPreference(int id, I64 value) override;
  void SetFont(int fontId, QFont& font) override;
  void SendQMX(const QString& text);
  void RestartSWO();
  void RestartQMX();
  void RestartSemihosting();
  bool IsEmpty() const override;
  bool IsCapturingSWO() const { return m_captureSWO; }
  bool IsCapturingQMX() const { return m_captureQMX; }
  bool IsSemihostingEnabled() const;
  bool IsBackgrMemAccRequired() const override { return m_captureQMX; }
  void UpdateActions() override;
  void OnContextMenuRequested(QPoint windowPos) override;
  void OnInputFieldKeyPressed(QKeyEvent* event);
  void OnDataFileOpened(QString filePath) override;
  void OnDataFileAboutToDownload(QString filePath) override;
  void OnDataFileDownloaded(QString filePath) override;
  void OnProjectFileOpened(QString filePath) override;
  void OnActionEnableSWOTriggered();
  void OnActionEnableQMXTriggered();
  void OnActionEnableSemihostingTriggered();
  void OnActionClearOnResetTriggered();
  void OnActionEchoInputTriggered();
  void OnActionZeroTermInputTriggered();
  void OnUpdateTimerTimeout();
  void OnEndOfLineMenuActionTriggered(QAction* action);
  void OnVisibilityChanged(bool visible) override;
  void OnFocusChanged(bool hasFocus) override;
  void OnTextEntered(QString text);
  void OnSysVarChanged(int id, I64 value) override;

protected:
  void InitConnections() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // VAR_TRACE_SOURCE: none, and the value that makes SWO capture.
  static constexpr I64 kTraceSourceNone = 0;
  static constexpr I64 kTraceSourceSWO = 3;

private:
  explicit CTerminalWindow(QWidget* parent);
  void SetupUi();

  // Channels (TerminalWindowChannels.cpp).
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
  void StartUpdateTimerUnlessRunning();
  // Whether channel data read now belongs to the stop at the last reset
  // and is dropped: clear on reset, halted there.
  bool IsAtClearedResetStop() const;

  // Output (TerminalWindow.cpp).
  void WriteLogFile(const QString& text);
  void WriteSeparator();
  void AddEndOfLineMenu(QMenu* menu);
  // The input the probe could not take, as the failure line quotes it.
  static QString InputText(const U8* data, U32 count);

  QAction* actionTerminalEnableSWO = nullptr;
  QAction* actionTerminalEnableSemi = nullptr;
  QAction* actionTerminalEnableQMX = nullptr;
  QAction* actionTerminalClearOnReset = nullptr;
  QAction* actionTerminalZeroTermInput = nullptr;
  QAction* actionTerminalEchoInput = nullptr;
  QPlainTextEdit* textEditor = nullptr;
  QFrame* frameLineEdit = nullptr;
  QLabel* label = nullptr;
  QLineEdit* lineEdit = nullptr;
  QTimer* m_updateTimer = nullptr;

  bool m_captureSWO = false;
  bool m_captureQMX = false;
  U64 m_capturedBytes = 0;
  QString m_semihostingConfig;
  U32 m_resetPC = 0;
  U32 m_swoBytesRead = 0;
  U32 m_qmxBytesRead = 0;
  bool m_logging = false;
  // Entered texts, newest last, and the index Up and Down move.
  QStringList m_history;
  int m_historyIndex = 0;
};
