// The terminal window: the text console between the user and the target
// program. It shows the terminal's text (ui/dialogs/model/TerminalText.h),
// what the target writes through semihosting, SWO and QMX, and hands typed
// input and the device events to the channels
// (ui/dialogs/model/TerminalChannels.h), which it keeps. The form and text
// live in TerminalWindow.cpp, the channel switches and events in
// TerminalWindowChannels.cpp, the input line in TerminalWindowInput.cpp.
#pragma once

#include "ui/dialogs/model/TerminalInput.h"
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
class CTerminalChannels;
class CTerminalText;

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
  // The text the window shows and the channels it keeps, for the commands
  // that reach them.
  CTerminalText* GetTerminalText() const { return m_text; }
  CTerminalChannels* GetChannels() const { return m_channels; }
  // Bytes counted against the capture limit since the last Clear (2 per character).
  U64 GetCapturedBytes() const;
  QPlainTextEdit* GetTextEdit() const { return textEditor; }
  QLineEdit* GetLineEdit() const { return lineEdit; }
  QTimer* GetUpdateTimer() const;
  QStringList GetHistory() const { return m_history.Entries(); }
  int GetHistoryIndex() const { return m_history.Index(); }
  U32 GetResetPC() const;
  QAction* GetSemihostingAction() const { return actionTerminalEnableSemi; }
  QAction* GetSWOAction() const { return actionTerminalEnableSWO; }
  QAction* GetQMXAction() const { return actionTerminalEnableQMX; }
  QString GetSemihostingConfig() const;
  // Stores the configuration text without applying it.
  void SetSemihostingConfig(const QString& config);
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
  bool IsCapturingSWO() const;
  bool IsCapturingQMX() const;
  bool IsSemihostingEnabled() const;
  bool IsBackgrMemAccRequired() const override { return IsCapturingQMX(); }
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

private:
  explicit CTerminalWindow(QWidget* parent);
  void SetupUi();
  // The text's additions and clearing, shown.
  void OnTextAdded(const QString& shown);
  void OnTextCleared();
  void AddEndOfLineMenu(QMenu* menu);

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

  CTerminalText* m_text = nullptr;
  CTerminalChannels* m_channels = nullptr;
  CTerminalHistory m_history;
};
