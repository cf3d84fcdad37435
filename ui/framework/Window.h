// The base of every debugger window: a QMainWindow, so that a window can own
// a central widget and tool bars, and a device-event listener, so that it
// hears the engine's completions on the GUI thread. It carries the window's
// name and aliases, flags, update mode, display format, the form's display
// format, clear and add actions, the overlay an empty window shows, focus
// tracking, and the values the window keeps from its line of the user file.
// A window normally lives in a CDockWindow the main window makes for it.
//
// Every public operation is a virtual slot, so that the main window, the
// command handlers and scripts can call it on any window; a slot repeated
// with fewer arguments calls the full one. GUI thread only.
#pragma once

#include "core/FileTypes.h"
#include "core/Types.h"
#include "device/CorePluginHost.h"
#include "device/DeviceEventListener.h"
#include "symbols/elf/ElfSymbols.h"
#include "symbols/store/SrcLoc.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QMetaType>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <initializer_list>

class CDockWindow;
class CSettingsFile;
class QAction;
class QActionGroup;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QGestureEvent;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPinchGesture;
class QPushButton;
class QScrollBar;
class QTimer;
class QVBoxLayout;

enum WINDOW_FLAGS : U32 {
  WF_ACTIVATE_ON_HALT = 0x001,        // active from a halt or reset until 500 ms after a resume
  WF_LIVE_UPDATE = 0x002,             // refreshed while the target runs
  WF_CLEAR_ON_HIDE = 0x004,           // cleared when it stops being visible
  WF_CLEAR_ON_DISCONNECT = 0x008,     // cleared on a disconnect
  WF_CONTENTS_MODIFIABLE = 0x010,     // IsContentsModifiable()
  WF_CONFIRM_CLEAR = 0x020,           // the Clear action asks first
  WF_RESIZE_COL_ON_EXPAND = 0x040,    // mirrors PREF_RESIZE_COL_ON_EXPAND
  WF_RESIZE_COL_ON_COLLAPSE = 0x080,  // mirrors PREF_RESIZE_COL_ON_COLLAPSE
  WF_FILTER_BAR_SHOWN = 0x100,        // the column filter bar shows; user setting "FilterBarShown"
  WF_ACCEPT_DROPS = 0x200             // takes dropped plain text
};
Q_DECLARE_METATYPE(WINDOW_FLAGS)

// When a halt, reset or step completion refreshes the window.
enum WIN_UPDATE_MODES : U32 { WUM_IF_VISIBLE = 0, WUM_IF_OPEN = 1, WUM_ALWAYS = 2 };
Q_DECLARE_METATYPE(WIN_UPDATE_MODES)

// The session state an empty window's overlay speaks of.
enum DEBUG_STATES : int { DS_RUNNING = 1, DS_HALTED = 2, DS_NOT_CONNECTED = 3 };
Q_DECLARE_METATYPE(DEBUG_STATES)

// The dock area of a floating dock, beside Qt's 1 left, 2 right, 4 top, 8 bottom.
enum : int { DOCK_AREA_FLOATING = 22 };

// The ids of the user-file items every window knows; derived windows add
// their own (7 and 10 to 15) and leave every id they do not know to the base.
enum WINDOW_USER_SETTINGS : int {
  WUS_OPEN_WINDOW = 0,
  WUS_DOCK_AREA = 1,
  WUS_X = 2,
  WUS_Y = 3,
  WUS_W = 4,
  WUS_H = 5,
  WUS_FILTER_BAR_SHOWN = 6,
  WUS_EXEC_COUNTERS_SHOWN = 7,
  WUS_EDITOR_ADDRESS = 10,
  WUS_FILTERED_ITEMS = 11,
  WUS_DISPLAY_FORMAT = 12,
  WUS_VISIBLE_TAB = 13,
  WUS_SAMPLING_FREQ = 14,
  WUS_CLEAR_EVENT = 15,
  WUS_COUNT = 100  // stored values per window; ids from here on are never stored
};

class CWindow : public QMainWindow, public CDeviceEventListener {
  Q_OBJECT

public:
  // Without a name the window is "Window". flags are the QMainWindow's; the
  // window itself is always a plain widget, never a top-level one.
  explicit CWindow(QWidget* parent = nullptr, const QString& name = QString(),
                   Qt::WindowFlags flags = Qt::WindowFlags());
  ~CWindow() override;

  // The widget itself or its nearest ancestor that is a CWindow; null for none.
  static CWindow* FromWidget(QWidget* widget);
  // The window's own enabled action whose shortcut is that key, when the
  // focus is inside the window: it wins over the main window's actions of
  // the same key, which would otherwise make the key ambiguous.
  QAction* FindOwnShortcutAction(const QKeyEvent* key) const;
  // Another enabled action of the top-level window, active wherever the
  // focus is in it, has the same shortcut.
  bool IsShortcutShared(const QAction* action) const;
  // True for the press of the key a window claimed (its action has run):
  // nobody else is to act on it. Every press ends the claim.
  static bool TakeClaimedKeyPress(const QKeyEvent* key);
  // The first CWindow among the widget's descendants; null for none.
  static CWindow* GetChildWindow(QWidget* widget);
  // The window name an alias stands for; any other text unchanged.
  static QString ResolveAlias(const QString& name);
  // A labelled separator in a context menu (a plain one for an empty text).
  static void AddSeparator(QMenu* menu, const QString& text);
  // The selected call frame as a title: its function's name, or its PC in
  // hex when it has none; empty for the top frame of the program's own stack
  // and whenever the target is not connected and halted.
  static QString GetSelectedFrameText();
  // Whether pc is the engine's current program counter, both aligned down to
  // the core's instruction alignment (0xFFFFFFFF compared unchanged).
  static bool IsCurrentPC(U32 pc);

  // ---- User-file items (WindowUserSettings.cpp) ----
  // "LEFT", "RIGHT", "BOTTOM", "FLOATING"; empty for any other area (top).
  static QString DockAreaToString(int area);
  // The first word found in the lower-cased text, in the order bottom, left,
  // right, floating; 0 for none.
  static int DockAreaFromString(const QString& text);

public slots:
  // ---- Public operations; the base behaviour a derived window may replace ----
  virtual void Clear();
  virtual void Repaint();
  virtual void Update(U32 pc);
  virtual void SetFont(int fontId, QFont& font);
  virtual void SetColor(int colorId, QColor& color);
  virtual void SetPreference(int id, I64 value);
  virtual void SetWindowTitle(QString title);
  virtual void ShowContextMenu(QPoint pos);
  virtual void SetSrcLanguage(SRC_LANGUAGES language);
  virtual void SetUpdateMode(WIN_UPDATE_MODES mode);
  virtual void SetEnabled(bool enabled);
  virtual void SetActive(bool active);
  virtual void ScrollToTop();
  virtual void ScrollToBottom();
  virtual void ScrollToLeft();
  virtual void ScrollToRight();
  virtual void ScrollBy(int dx, int dy);
  // Renames the window and its dock.
  virtual void SetName(QString name);
  virtual void ClearStateBackup();
  virtual void BackupState(int stateId);
  virtual void RestoreState(int stateId, U32 doNotRestoreFlags);
  void RestoreState(int stateId);
  virtual void ExpandAll();
  virtual void CollapseAll();
  // Sets or clears the flag's bits and always emits FlagChanged.
  virtual void SetFlag(WINDOW_FLAGS flag, bool enabled);
  // Emits DisplayFormatChanged; OnDisplayFormatChanged stores the value.
  virtual void SetDisplayFormat(int format);
  // Connects sender's signal to receiver's slot (SIGNAL/SLOT texts). For an
  // action's triggered() the window's ActionTriggered comes before the slot
  // and ActionPerformed after it; other connections are plain.
  virtual bool Connect(QObject* sender, const char* signal, QObject* receiver, const char* slot);
  // Removes what Connect made.
  virtual bool Disconnect(QObject* sender, const char* signal, QObject* receiver, const char* slot);
  // A window-specific operation by id; -1 where the window has none.
  virtual I64 PerformAction(int actionId, QVariant v1, QVariant v2, QVariant v3, QVariant v4);
  I64 PerformAction(int actionId, QVariant v1, QVariant v2, QVariant v3);
  I64 PerformAction(int actionId, QVariant v1, QVariant v2);
  I64 PerformAction(int actionId, QVariant v1);
  I64 PerformAction(int actionId);

  virtual U8 GetDisplayFormat() const;
  // The aliases that stand for this window, in table order.
  virtual QStringList GetAliasNames() const;
  // The dock's object name when the window has a parent, else its own.
  virtual QString GetName() const;
  virtual QString GetDisplayName() const;
  // What the Clear action clears, for its confirmation question.
  virtual QString GetClearAllPostfix() const;
  virtual QString GetEmptyWindowText(DEBUG_STATES state) const;
  // Empty: the overlay shows no button.
  virtual QString GetEmptyWindowButtonText(DEBUG_STATES state) const;
  virtual QPoint GetContextMenuPos(int reason) const;
  virtual QString GetStatusText() const;
  virtual WINDOW_FLAGS GetFlags() const;
  // Whether any bit of flag is set.
  virtual bool TestFlag(WINDOW_FLAGS flag) const;
  virtual bool HasFocus() const;
  // The name, exactly and with case, after an alias is resolved.
  virtual bool IsMatched(QString input) const;
  virtual bool IsContentsModifiable() const;
  virtual bool IsEnabled() const;
  virtual bool IsEmpty() const;
  // Visible or tabbed behind another dock.
  virtual bool IsOpen() const;
  virtual bool IsVisible() const;
  virtual bool IsObscured() const;
  // Its dock is behind another dock's tab on the shown main window: the user
  // sees nothing of it until that tab comes to the front.
  bool IsBehindATab() const;
  virtual bool IsFloating() const;
  virtual bool IsActive() const;
  virtual bool IsEscKeyOpActive() const;
  virtual bool IsBackgrMemAccRequired() const;

  // The nearest ancestor that is a dock window; null for none.
  CDockWindow* GetDock() const;

public:
  // ---- User-file items (WindowUserSettings.cpp) ----
  // The ids the window writes, in line order.
  virtual QList<int> GetUserSettings() const;
  // -1 for a name the window does not know (exact, with case).
  virtual int GetUserSetting(const QString& name) const;
  virtual QString GetUserSettingName(int id) const;
  // The text written for the window's present state; empty writes no item.
  virtual QString GetUserSettingValueStr(int id) const;
  // stored: what the window read from its line; else its present state.
  virtual U32 GetUserSettingValue(int id, bool stored) const;
  // Whether the item comes from the file's line rather than the window: the
  // layout items while the session does not save the window layout.
  virtual bool IsUserSettingFromFile(int id) const;
  // Stores the value of a known name; false for an unknown one.
  virtual bool SetUserSetting(const QString& name, const QString& value);
  virtual U32 ParseUserSettingValue(int id, const QString& text) const;
  virtual void ClearUserSettings();
  // The index of the window's line (by name or alias), -1 when there is none.
  virtual int FindUserSettingsLine(const CSettingsFile* file) const;
  // How many items of the window's line applied; -1 when it has no line.
  virtual int ReadUserSettings(const CSettingsFile* file);
  // The first keys of the item lines the window reads besides its own line
  // ("Breakpoint", "OpenDocument"); none by default.
  virtual QStringList GetUserFileItemKeys() const;
  // The window's line; empty when the window is not open.
  virtual QString WriteUserSettings(const CSettingsFile* file) const;
  // Applies every known item of the line; how many applied.
  virtual int ApplyUserSettingsLine(const QString& line);

  // ---- Framework operations ----
  // OnContentChanged(), then UpdateActions().
  virtual void RefreshContentAndActions();
  // Refreshes the window's actions from its state; a derived window calls
  // the base first.
  virtual void UpdateActions();
  // A "Display &All As" submenu with the display-format actions.
  virtual void AddDisplayAllAsMenu(const QPoint& pos, QMenu* menu);
  virtual void SetContentVisible(bool visible);
  // Fills and places the overlay for the engine's present state.
  virtual void UpdateEmptyWindowOverlay();
  virtual void StartDeactivateTimer(int ms);
  virtual QRect GetEmptyWindowButtonRect(const QString& text) const;
  virtual QRect GetIconLabelRect(const QString& icon) const;

signals:
  void StatusTextChanged();
  void ContentChanged();
  void DisplayFormatChanged(int format);
  void SizeChanged(int w, int h);
  void FocusChanged(bool hasFocus);
  void FlagChanged(WINDOW_FLAGS flag, bool value);
  void FloatingStateChanged(bool isFloating);
  void VisibilityChanged(bool visible);
  void StateChanged(bool enabled);
  void ActivationChanged(bool active);
  void InstSelected(I64 addr);
  void BacktraceSelected(I64 instIdx);
  void BacktraceSelectionChanged(I64 instIdx);
  void SrcLocSelected(CSrcLoc location, int type);
  void SrcLocSelected(CSrcLoc location);
  void SymbolSelected(U64 symId);
  void FuncSelected(ELF_SYM_HANDLE func);
  void TimeReferencesChanged();
  void TimeSelected(U64 timeNs);
  void CallSiteSelected(int callStackIdx);
  void ActionTriggered(QAction* action);
  void ActionPerformed(QAction* action);

protected slots:
  virtual bool OnPaint(QWidget* widget);
  virtual void OnFocusChanged(bool hasFocus);
  // Follows the application's focus: which window owns the old and the new widget.
  virtual void OnFocusChanged(QWidget* oldWidget, QWidget* newWidget);
  virtual void OnDragEnter(QDragEnterEvent* event);
  virtual void OnDragDrop(QDropEvent* event);
  virtual void OnDisplayFormatChanged(int format);
  virtual void OnSizeChanged(int w, int h);
  virtual void OnFlagChanged(WINDOW_FLAGS flag, bool value);
  virtual void OnStateChanged(bool enabled);
  virtual void OnStatusChanged();
  virtual void OnGestureEvent(QGestureEvent* event);
  virtual void OnPinchGestureEvent(QPinchGesture* gesture);
  virtual void OnFloatingStateChanged(bool isFloating);
  virtual void OnVisibilityChanged(bool visible);
  virtual void OnActivationChanged(bool active);
  virtual void OnContextMenuRequested(QPoint pos);
  virtual void OnTooltipRequested(QPoint pos);
  virtual void OnTimeReferencesChanged();
  virtual void OnGuiInitComplete();
  virtual void OnTimeSelected(U64 timeNs);
  virtual void OnSrcLocSelected(CSrcLoc location, int type);
  void OnSrcLocSelected(CSrcLoc location);
  virtual void OnFuncSelected(ELF_SYM_HANDLE func);
  virtual void OnSymbolSelected(U64 symId);
  virtual void OnInstSelected(I64 addr);
  virtual void OnBacktraceSelected(I64 instIdx);
  virtual void OnBacktraceSelectionChanged(I64 instIdx);
  virtual void OnEmptyWindowButtonClicked();
  virtual void OnContentChanged();
  virtual void OnActionAddTriggered();
  // Runs Window.Clear with the window's name, after a confirmation when
  // WF_CONFIRM_CLEAR is set.
  virtual void OnActionClearTriggered();
  void OnActionTriggered();
  void OnActionPerformed();
  // Runs Window.SetDisplayFormat with the window's name and the format's name.
  virtual void OnActionSetDispFormTriggered();
  virtual void OnCallFrameEvaluated(int index);
  virtual void OnCallStackUnwinded();
  virtual void OnSysVarChanged(int varId, I64 value);
  virtual void OnPluginLoaded(QString filePath, PLUGIN_TYPES type);
  virtual void OnPluginUnloaded(QString filePath, PLUGIN_TYPES type);
  virtual void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type);
  virtual void OnDataFileOpened(QString filePath);
  virtual void OnDataFileAboutToDownload(QString filePath);
  virtual void OnDataFileDownloaded(QString filePath);
  virtual void OnProjectFileOpened(QString fileName);
  virtual void OnProjectFileClosed(QString fileName);
  virtual void OnDeactivateTimerTimeout();
  virtual void OnWindowOpened(CWindow* window);
  virtual void OnWindowClosed(CWindow* window);
  virtual void OnOpened();
  virtual void OnClosed();

public:
  // ---- Device events ----
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceSetBPDone(U32 address) override;
  void OnDeviceSetBPFailed(U32 address) override;
  void OnDeviceClearBPDone(U32 address) override;
  void OnDeviceClearBPFailed(U32 address) override;

  QSize sizeHint() const override;

protected:
  // Connects the window's own signals, actions and the call stack; every
  // derived window has its own and calls it from its constructor.
  virtual void InitConnections();

  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

  // ---- The form ----
  // An action of the window's form, its shortcut limited to the window.
  static QAction* MakeFormAction(QWidget* window, const char* objectName);
  // The texts and shortcut of a form action; a null status tip repeats the tip.
  struct FormActionText {
    QAction* action;
    const char* text;
    const char* tip;
    const char* statusTip;
    const char* shortcut;
  };
  static void SetFormActionTexts(std::initializer_list<FormActionText> texts);

  QAction* actionWinSetDisplayFormatAuto = nullptr;
  QAction* actionWinSetDisplayFormatBinary = nullptr;
  QAction* actionWinSetDisplayFormatDec = nullptr;
  QAction* actionWinSetDisplayFormatHex = nullptr;
  QAction* actionWinSetDisplayFormatChar = nullptr;
  QAction* actionWinClear = nullptr;
  QAction* actionWinAdd = nullptr;
  QActionGroup* m_DisplayFormatGroup = nullptr;
  // The overlay of an empty window: children of the window itself, not of
  // its central widget.
  QFrame* buttonFrame = nullptr;
  QGridLayout* gridLayout = nullptr;
  QFrame* frameOuter = nullptr;
  QVBoxLayout* verticalLayout_2 = nullptr;
  QFrame* frameLabel = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* labelEmptyWindow = nullptr;
  QFrame* buttonFrameInner = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QPushButton* buttonEmptyWindow = nullptr;

  // ---- State ----
  bool m_Enabled = true;
  bool m_Active = false;
  bool m_HasFocus = false;
  U8 m_DisplayFormat = 0;  // DISPLAY_FORMATS
  U32 m_UserSettings[WUS_COUNT] = {};
  WINDOW_FLAGS m_Flags = WINDOW_FLAGS(WF_CLEAR_ON_HIDE | WF_CLEAR_ON_DISCONNECT);
  WIN_UPDATE_MODES m_UpdateMode = WUM_IF_VISIBLE;
  QTimer* m_DeactivateTimer = nullptr;
  // The constructor's parent when that is a dock; only IsVisible() reads it.
  CDockWindow* m_Dock = nullptr;

private:
  // The update of a halt, reset or step completion at pc: activation, the
  // current-PC check (the text only when reportSuperseded), the update-mode
  // gate, Update. Whether the gate let the update through.
  bool ApplyHaltUpdate(U32 pc, bool reportSuperseded);
  void LiftFixedSize();
  void setupUi();
  void retranslateUi();
  // The window's QScrollBar descendants when there are one or two, else none.
  QList<QScrollBar*> GetScrollBars() const;
};
