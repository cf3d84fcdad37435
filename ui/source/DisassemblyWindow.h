// The disassembly window, one instance. It shows the row table of
// CDisassemblyRows in an editor used as a canvas: label, source-line and
// item rows with encodings and syntax colours, the program counter, call
// sites and the selection marked, breakpoints in the side bar. Keys, mouse,
// wheel and scroll bars move the view; a work timer fetches rows as the
// view passes the table's ends. The address the view was asked to show is
// handed to the core support module, which treats it as an item boundary.
// Other windows paint instruction rows and show operand tool tips through
// Instance(). GUI thread only.
#pragma once

#include "core/Types.h"
#include "ui/framework/Window.h"
#include "ui/source/DisassemblyRows.h"

#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <vector>

class BreakpointList;
class CSideBar;
class QAction;
class QFrame;
class QGridLayout;
class QHBoxLayout;
class QKeyEvent;
class QPainter;
class QPlainTextEdit;
class QScrollBar;
class QTimer;
class QWheelEvent;

class CDisassemblyWindow : public CWindow {
  Q_OBJECT

public:
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  static CDisassemblyWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();
  ~CDisassemblyWindow() override;

  QString GetEmptyWindowText(DEBUG_STATES state) const override;
  bool IsEmpty() const override;
  bool IsEscKeyOpActive() const override;

  static void SetShownAddress(U64 address);
  // All ones while no address was asked for.
  static U64 GetShownAddress();

  // One instruction.
  static U32 StepInstAsync();
  // One instruction, over a call at the program counter: a call runs to the
  // instruction after it.
  static U32 StepOverInstAsync();

  // Writes the whole program as assembler source, without a dialog; false,
  // with the error logged, when no file was written.
  static bool ExportDataFile(const QString& path);
  // Runs the export dialog preset with the view's range and the selected
  // row's function: the file written, empty when none was.
  static QString OnActionExportTriggered(QWidget* parent);

  // The breakpoints the side bar marks and the side-bar clicks act on;
  // without a window the engine's breakpoint list gives the states.
  void SetBreakpointList(const BreakpointList* list);

  // ---- Display ----

  // Paints one item row into rect (its left edge moves past the address and
  // encoding columns): the row's length in characters.
  int PaintTextRow(QPainter* painter, QRect& rect, U32 addr, bool singleColor, bool showEncodings,
                   bool alignComment, int alpha);
  static QString GetEncodingText(U32 addr, bool blockSeparator = false);
  QString GetItemRowText(U32 addr) const;
  void ScheduleRepaintRow(int visibleRow);
  void RequestUpdate();
  void UpdateVertScrollBar();
  void UpdateHorizScrollBar();
  QColor GetRowBackgroundColor(int row) const;
  QColor GetRowTextColor(int row) const;

  int GetLineHeight() const { return m_lineHeight; }
  int GetCharWidth() const { return m_charWidth; }
  int GetMaxTextWidth() const { return m_maxTextWidth; }

  // ---- Navigation ----

  // Rebuilds the rows around an address with it at the top; -1 only
  // announces -1.
  void ScrollToAddr(U64 addr);
  void GoToPc(U32 pc);
  void ShowAddr(U64 addr, bool emitSelection, bool forceReload, bool warn);
  void SelectAddr(int row, bool emitSelection, bool ensureVisible);
  void EnsureRowVisible(int row);
  bool IsRowGroupVisible(int row) const;
  void RefreshAt();
  // The block selection as text: the columns from the smaller to the larger
  // position of each row between them.
  QString GetSelectedText() const;
  void SetBlockSelection(QPoint anchor, QPoint cursor);
  void ClearBlockSelection();
  bool HasBlockSelection() const { return m_selAnchor != m_selCursor; }
  // Operand tool tips: a word of an instruction text at x (pixels after the
  // row's left edge). True when a tool tip is up or on its way.
  bool ShowTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips,
                   const QString& text);
  bool ShowSymbolTooltip(QPoint pos, const QString& word, bool showEncodings, int delay);

  // The rows; tests and the commands read and move them directly.
  CDisassemblyRows& Rows() { return m_rows; }
  const CDisassemblyRows& Rows() const { return m_rows; }
  int GetVisibleRowCount() const;
  QPlainTextEdit* GetEditor() const { return textEditor; }
  CSideBar* GetSideBar() const { return sideBar; }
  QScrollBar* GetVertScrollBar() const { return scrollBar; }
  QScrollBar* GetHorizScrollBar() const { return scrollBarH; }
  QTimer* GetWorkTimer() const { return m_workTimer; }
  // The visible rows the next paint draws; empty means all.
  const QSet<int>& GetRepaintSet() const { return m_repaintRows; }

public slots:
  void Repaint() override;
  void Update(U32 pc) override;
  void SetFont(int fontId, QFont& font) override;
  void SetColor(int colorId, QColor& color) override;
  void SetActive(bool active) override;
  void UpdateSidebar();
  int ScheduleRepaintAll();
  void OnDoWorkTimerTimeout();
  void OnMouseWheelScrolled(QWheelEvent* event);
  void OnKeyPressed(QKeyEvent* event);
  void OnEnterKeyPressed(QKeyEvent* event);
  void OnArrowKeyPressed(QKeyEvent* event);
  void OnPageKeyPressed(QKeyEvent* event);
  void OnHomeEndKeyPressed(QKeyEvent* event);
  void OnVertScrollbarActionTriggered(int action);
  void OnHorizScrollbarActionTriggered(int action);
  void OnEditorClicked(QPoint pos, int button);
  void OnEditorDoubleClicked(QPoint pos, int button);
  void OnEditorMouseMoved(QPoint pos, Qt::MouseButtons buttons);
  void OnSidebarClicked(int row, int button);

protected slots:
  bool OnPaint(QWidget* widget) override;
  void OnFocusChanged(bool hasFocus) override;
  void OnSizeChanged(int w, int h) override;
  void OnVisibilityChanged(bool visible) override;
  void OnBacktraceSelectionChanged(I64 instIdx) override;
  // An unwind ends after the halt's repaint: the call-site marks follow it.
  void OnCallStackUnwinded() override;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  QPoint GetContextMenuPos(int reason) const override;

private:
  explicit CDisassemblyWindow(QWidget* parent);
  void SetupUi();
  void InitWidgetConnections();
  void ApplyFont(const QFont& font);
  void ReloadSidebarIcons();

  // DisassemblyWindowPaint.cpp
  void PaintRowBackgrounds(QPainter* painter);
  void PaintRows(QPainter* painter);
  void PaintSyntaxSpans(QPainter* painter, const QRect& rect, const QString& text, int alpha);
  void MarkCallSiteRows();
  QRect RowRect(int visibleRow) const;
  void AfterViewMoved();

  // DisassemblyWindowNavigation.cpp
  bool ShowInstTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings, bool commentTips,
                       const QString& text);
  bool ShowCommentTooltip(QPoint pos, int xOffset, int charWidth, bool showEncodings, const QString& text);
  double GetTooltipPrefixCells(bool showEncodings) const;
  void MoveByKey(DisasmNavKey key);
  QPoint TextPosAt(QPoint pos) const;

  CDisassemblyRows m_rows;
  QPointer<const BreakpointList> m_breakpoints;
  int m_lineHeight = 0;
  int m_charWidth = 0;
  int m_maxTextWidth = 0;
  QSet<int> m_repaintRows;
  std::vector<bool> m_callSiteFlags;
  bool m_callSitesMarked = false;
  // Block selection: {column, table row}; none while both are equal.
  QPoint m_selAnchor;
  QPoint m_selCursor;

  // The form.
  QWidget* centralwidget = nullptr;
  QGridLayout* gridLayoutMain = nullptr;
  QFrame* frame = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  CSideBar* sideBar = nullptr;
  QPlainTextEdit* textEditor = nullptr;
  QScrollBar* scrollBar = nullptr;
  QFrame* frameHorizScrollBar = nullptr;
  QHBoxLayout* horizontalLayoutH = nullptr;
  QScrollBar* scrollBarH = nullptr;
  QTimer* m_workTimer = nullptr;

  // Commands and device events (DisassemblyWindowCommands.cpp)
public:
  // The last text entered in the Go To dialog, kept across runs.
  QString GetLastInputText() const { return m_lastInputText; }

  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;

  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceConfigParamChanged(int id, int value) override;
  void OnDeviceExecModeChanged(U32 mode) override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;
  // The side bar's counts follow a running trace.
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;

signals:
  void ResetExecCounters();

public slots:
  void Clear() override;
  void SetPreference(int id, I64 value) override;
  void UpdateActions() override;
  // A point of the window: the side bar's menu or the instruction area's.
  void ShowContextMenu(QPoint pos) override;
  void OnSideBarContextMenuRequested(QPoint pos);

protected slots:
  // A point of the editor; nothing while the window is empty.
  void OnContextMenuRequested(QPoint pos) override;
  void OnInstSelected(I64 addr) override;
  void OnDataFileOpened(QString filePath) override;
  void OnPluginLoaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginUnloaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type) override;

private slots:
  void OnActionViewAddressTriggered();
  void OnActionViewPCTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionRunToCursorTriggered();
  void OnActionShowSourceTriggered();
  void OnActionShowLabelsTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionExportTriggered();
  void OnActionShowCodeProfileTriggered();

private:
  void SetupCommands();
  void LoadSettings();
  void SaveSettings();
  // Runs the command with the target row's address; nothing without a row.
  void RunOnTargetRow(int command);
  void SyncHeaderActions();
  bool IsTargetHalted() const;

  QAction* m_actionViewPC = nullptr;
  QAction* m_actionViewAddress = nullptr;
  QAction* m_actionSetNextPC = nullptr;
  QAction* m_actionRunToCursor = nullptr;
  QAction* m_actionShowSource = nullptr;
  QAction* m_actionShowLabels = nullptr;
  QAction* m_actionShowCodeProfile = nullptr;
  QAction* m_actionResetCodeProfile = nullptr;
  QAction* m_actionShowInstEncodings = nullptr;
  QAction* m_actionExport = nullptr;
  QString m_lastInputText = QStringLiteral("0");
};
