// The tabbed source viewer: any number of source documents, one per tab,
// shown one at a time in the source editor with the side bar at its left.
// The window keeps every loaded document (with or without a tab) by its file
// key, reads the files, answers for their texts and lines, and scrolls the
// editor to the program counter, a line or a column. It is also where the
// main window's commands ask about documents and the source-level steps.
// GUI thread only.
#pragma once

#include "symbols/store/SrcLoc.h"
#include "symbols/store/StoreTables.h"
#include "ui/framework/Window.h"
#include "ui/source/EditEvent.h"
#include "ui/source/SrcFile.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

class BreakpointList;
struct DISPLAY_LINES;
class CSideBar;
class CSourceEditor;
class QAction;
class QComboBox;
class QDrag;
class QFrame;
class QMenu;
class QMouseEvent;
class QRect;
class QScrollBar;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QWheelEvent;

// How Open places a document.
enum DOC_OPEN_MODES { DOC_OPEN_SHOW = 0, DOC_OPEN_APPEND = 1, DOC_OPEN_NO_TAB = 2 };

class CSourceWindow : public CWindow {
  Q_OBJECT

public:
  // Files larger than this are not read; a document of one says so, with
  // the file's size and this limit.
  static constexpr qint64 kMaxFileSize = 64ll * 1024 * 1024;

  explicit CSourceWindow(QWidget* parent = nullptr);
  ~CSourceWindow() override;
  // The window of the main window's registry (ui/framework/WindowRegistry.h),
  // made with that parent, else in the main window, when it has none.
  // It answers the source-text and line-count queries of other code.
  // Windows made directly (tests) are not it.
  static CSourceWindow* Instance(QWidget* parent = nullptr);
  static bool Exists();

  QString GetName() const override { return QStringLiteral("Source"); }
  // "Ln n  Ch m" of the editor's cursor; empty without a cursor.
  QString GetStatusText() const override;
  bool IsEmpty() const override { return m_documents.isEmpty(); }
  void Clear() override { CloseAll(); }

  // --- Documents and tabs ---

  // A missing file is resolved by the file finder first; a file that stays
  // missing still gets its document, which shows the "File not found" text.
  void Open(const QString& path, DOC_OPEN_MODES mode = DOC_OPEN_SHOW, int sliderPos = -1,
            const QPoint& cursorPos = QPoint(0, 0));
  // The tab of that exact path or of the path the file finder resolves it
  // to; a bare file name finds the first tab of that name. -1 when none.
  int GetTabNumber(const QString& pathOrName) const;
  bool IsOpen(const QString& pathOrName) const { return GetTabNumber(pathOrName) >= 0; }
  // Default records when none.
  CSrcFile GetTabFile(int tab) const;
  CSrcFile GetActiveFile() const;
  // A loaded document, tab or not, by path (or the path the file finder
  // resolves it to) or by file name.
  CSrcFile GetFile(const QString& pathOrName) const;
  void Close(const QString& pathOrName);
  void CloseAll();
  U32 GetFileCount() const { return static_cast<U32>(m_documents.size()); }
  int GetDocumentCount() const { return m_documents.size(); }
  int GetTabCount() const;
  void SetCurrentTab(int tab);
  // The tab and the first tab exchange places; the current document stays.
  void MoveTabToFront(int tab);
  U32 GetCurrentFileNo() const { return m_currentFileNo; }
  // Reopens the documents of missing files the file finder can now resolve.
  void ReopenResolvedDocuments();
  // Remembers the tabs (paths, scroll and cursor positions, current tab)
  // and reopens them; the state lives until the next SaveState.
  void SaveState();
  void RestoreState();
  using CWindow::RestoreState;

  // --- Document state ---

  // Saved with changes since the program was loaded, or edited and unsaved.
  bool IsDocumentModified(U32 fileNo) const;
  // A file was saved with changes since the save states were last reset.
  bool HasModifiedDocument() const;
  void ResetFileSaveStates();
  void SetDocumentUnsaved(const QString& pathOrName, bool unsaved);
  void SetDocumentModified(const QString& pathOrName, bool modified);
  bool HasDocumentWithUnsavedChanges() const;

  // --- Closing and saving (SourceWindowSaving.cpp) ---

  // Each asks about unsaved changes first and gives the answer: 1 saved,
  // 0 not saved or nothing asked, 2 cancelled or a save failed (then
  // nothing is closed); NotifyUserClose gives 1 for a name it does not find.
  int NotifyUserCloseAll();
  int NotifyUserCloseAllButThis();
  int NotifyUserClose(const QString& pathOrName);
  // Closes every tab but the current document's.
  void CloseAllButThis();
  void CloseAllUneditedDocuments();
  // Writes the document's current text in the encoding and line ends its
  // file was read with; false when the file could not be written, and the
  // document stays unsaved. The reason goes to `error` when given (a
  // command reports it), else into a message box.
  bool SaveDocument(U32 fileNo, QString* error = nullptr);
  // Every document with unsaved changes; with `errors`, one "path: reason"
  // per document that could not be written, and no message box.
  bool SaveAll(QStringList* errors = nullptr);
  bool Save(const QString& pathOrName);
  QStringList GetDocsWithUnsavedChangesFileNames() const;
  // The names of the line-end formats, in the order of their values.
  static QStringList GetLineEndingNames();
  // A text with mixed line ends (format 3) asks which to use; Cancel keeps "\n".
  QString ApplyLineEndings(const QString& text, int eolFormat);

  void SetShowDocOutOfDateNotifications(bool show) { m_showOutOfDate = show; }
  bool GetShowDocOutOfDateNotifications() const { return m_showOutOfDate; }
  // The out-of-date notice, once per file, for a modified document.
  void NotifyDocumentOutOfDate(U32 fileNo);

  // --- Text access ---

  // Fills the texts of the path's record from its file.
  void LoadDocument(const QString& path);
  // The records of the tabs in tab order.
  QSrcFiles GetOpenDocs() const;
  // The paths of all documents, tabs or not, in the order they were loaded.
  QStringList GetFilePaths() const;
  // The text as the user sees it, line feeds as line ends.
  QString GetDocText(const QString& pathOrName) const;
  // The comment-free text of a loaded file; empty when not loaded.
  QString GetFilePlainText(const QString& path) const;
  // One line of a loaded file from its comment-free text; the text after
  // the last line feed is the file's last line.
  QString GetFileTextLine(const CSrcLoc& loc) const;
  // One line as the editor shows it; empty for a file not shown.
  QString GetActiveDocTextLine(const CSrcLoc& loc) const;
  // The bytes of a document's text in the encoding its file was read in.
  static QByteArray EncodeDocumentText(const CSrcFile& file, const QString& text);

  // --- Scrolling ---

  void UnselectAll();
  void RemoveCursor();
  void ScrollToPc(bool centerInEditor);
  void EnsurePcVisible(bool centerInEditor);
  // docLine is the editor's row index.
  void EnsureTextLineVisible(int docLine, bool centerInEditor);
  void EnsureTextColVisible(int col);

  // --- Program counter and view ---

  // The program counter's location: empty until a halt maps it.
  CSrcLoc GetPCLocation() const { return m_pcLocation; }
  // Moves the PC marking to a location: its document comes forward with
  // the cursor and the marks on the line; an empty location clears them.
  void SetPCLocation(const CSrcLoc& loc);
  U32 GetPCAddr() const { return m_pcAddr; }
  void SetPCAddr(U32 addr);
  // PC address 0 and no PC location.
  void ClearPC();
  // The editor's text position of the PC address, else of the PC location.
  QPoint GetPcTextPos() const;
  void ViewPC();
  void SelectPcLine();
  // Opens the location's file; a line out of view ends about half a page
  // from the top; the cursor goes to the location. Line 0 only places the cursor.
  void SelectLocation(const CSrcLoc& loc, bool setFocus);
  void SelectLocation(const CSrcLoc& loc) { SelectLocation(loc, true); }
  void Update(U32 pc) override;
  void Update() { Update(0); }
  void Repaint() override;
  // Shows the current document's text again.
  void Refresh();
  void SetActive(bool active) override;
  // The current view lists the address.
  bool HasAddress(U32 address) const;
  bool IsCodeProfileShown() const { return m_codeProfileShown; }
  // The view's selected text, else the identifier at its cursor; empty
  // without a document.
  QString GetSelectedTextOrWordUnderCursor() const;

  CSourceEditor* GetTextEditor() const { return m_editor; }
  CSideBar* GetSideBar() const { return m_sideBar; }
  QTabWidget* GetTabWidget() const { return m_tabWidget; }

  // --- Source-level run control (SourceWindowRunControl.cpp) ---

  // The PC's row decides: a source row steps by line on the device engine,
  // an instruction row (or a PC line past the document's end) by
  // instruction. The result is the scheduling's: 0, or kJobFailed.
  U32 StepIntoAsync();
  U32 StepOverAsync();
  // The engine's step out, from whatever row.
  U32 StepOutAsync();

  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceStartInstTraceDone() override;
  void OnDeviceStopInstTraceDone() override;
  void OnDeviceBPStateChanged() override;
  void OnDeviceTPStateChanged() override;

  // The breakpoints the side bar marks, its clicks act on and edits move;
  // without a window the side bar marks none.
  void SetBreakpointList(BreakpointList* list);

  // What a visible row shows in the side bar, before it becomes two icons.
  struct RowMarks {
    bool pcHere = false;
    bool hasCode = false;
    bool largeBreakpoint = false;
    bool largeTracepoint = false;
    bool callSite = false;
    bool breakpointInLine = false;
    bool tracepointOnLine = false;
    bool traceStart = false;
    int breakpointState = 0;  // BP_STATES
    int tracepointState = 0;
  };
  RowMarks ComputeRowMarks(int visibleRow);
  // How many rows' addresses were asked of the symbol store so far.
  U64 GetRowLookupCount() const { return m_rowLookups; }

public slots:
  void HighlightPcLine();
  void HighlightCallSites();

protected slots:
  void OnFocusChanged(bool hasFocus) override;
  void OnDataFileOpened(QString filePath) override;
  void OnBacktraceSelectionChanged(I64 instIdx) override;
  // The callers' lines are known once the call stack is unwound.
  void OnCallStackUnwinded() override;

private:
  // The view's addresses: those of the PC line.
  void CollectViewAddresses();
  // Every highlight gone, the PC location empty, the marks redone.
  void ForgetPcMarks();

  QPointer<BreakpointList> m_breakpoints;
  // The program file opened last: opened again, it keeps the documents.
  QString m_lastDataFilePath;
  U64 m_rowLookups = 0;

public:
  // --- Line expansion ---

  // The editor expands every line, or collapses every line; the history
  // flag records the collapse for the navigation history.
  void ExpandAll() override;
  void CollapseAll() override { CollapseAll(true); }
  void CollapseAll(bool updateHistory);
  // (SourceWindowExpansion.cpp) The PC's line is expanded when it is not;
  // with the auto flag at every halt that shows it.
  void ExpandPcLine();
  void SetAutoExpandPcLine(bool enabled) { m_autoExpandPcLine = enabled; }
  bool GetAutoExpandPcLine() const { return m_autoExpandPcLine; }
  // A new core plug-in collapses every expanded line: its texts came from the old one.
  void OnPluginLoaded(QString filePath, PLUGIN_TYPES type) override;
  void OnPluginReconfigured(QString filePath, PLUGIN_TYPES type) override;
  // The indentation of instruction lines lays the document out anew.
  void SetPreference(int id, I64 value) override;
  // Gives the editor the current document again, at the same scroll value.
  void ReloadDocumentLayout();

private:
  bool m_autoExpandPcLine = false;

public:
  // --- Header bar, context menus and action states ---
  // (SourceWindowHeaderBar.cpp, SourceWindowMenus.cpp, SourceWindowActionStates.cpp)

  // Rebuilds both lists of the header bar for the document of a file
  // number, with the choices last made in it; nothing without its tab.
  void InitHeaderBar(U32 fileNo);
  // The classes and namespaces that enclose the functions, each once, in
  // ascending handle order (so that of two names equal in lower case the
  // list keeps the later entry).
  static ELF_SYM_LIST CollectScopes(const ELF_SYM_LIST& functions);
  // Plain names with their kind's icon, ordered by the lower-case name;
  // without duplicates a later symbol replaces an earlier one of that key.
  static void FillSymbolCombo(QComboBox* combo, const ELF_SYM_LIST& handles, bool allowDuplicates);
  // Makes the function's item current in the symbol list; anything else changes nothing.
  void SetHeaderBarSelection(ELF_SYM_HANDLE symbol);
  // The same, in the file's scope when the chosen scope does not list it.
  void NameFunctionInHeaderBar(ELF_SYM_HANDLE function);
  void SetHeaderBarLocked(bool locked);
  // The spacer left of the tab bar makes room for the unlocked bar's hover area.
  void AdjustHeaderBarLeftMargin();
  // Screen rectangle in which the pointer keeps the unlocked bar shown.
  QRect GetHeaderBarArea() const;
  // For the pointer-move handler: while the bar is unlocked, the update
  // timer checks again in 10 ms while the bar shows, else in 150 ms.
  void ArmHeaderBarUpdateTimer();
  QFrame* GetHeaderBar() const { return m_frameHeaderBar; }
  QComboBox* GetScopeCombo() const { return m_comboBoxScope; }
  QComboBox* GetSymbolCombo() const { return m_comboBoxSymbols; }
  QTimer* GetHeaderBarUpdateTimer() const { return m_headerBarUpdateTimer; }
  // The "Line Number&s" submenu; the caller owns it.
  QMenu* CreateLineNumbersMenu(QWidget* parent);
  bool IsContextMenuOpen() const { return m_contextMenuOpen; }
  void UpdateActions() override;

public slots:
  void OnTabBarContextMenuRequested(QPoint pos);
  void OnSideBarContextMenuRequested(QPoint pos);
  void OnHeaderBarContextMenuRequested(QPoint pos);
  void OnContextMenuRequested(QPoint pos) override;
  void OnActionLineNumberFreqTriggered(QAction* action);
  void SelectAll();

private:
  // Run-control actions by the target's state and the cursor's row.
  void UpdateRunControlActions();
  void UpdateExpansionActions();
  // The symbol commands' arguments and the include-file entry, from the
  // word under the cursor (with the symbol commands).
  void UpdateSymbolCommandArgs();
  void UpdateIncludeFileAction();
  // Connections of the menus' widgets.
  void InitContextMenus();

  QFrame* m_frameHeaderBar = nullptr;
  QWidget* m_spacerWidget = nullptr;
  bool m_contextMenuOpen = false;

public:

signals:
  void Initialized();
  void ResetExecCounters();
  void DocStateChanged(U32 file, bool modified);

public slots:
  void OnTabIndexChanged(int index);
  void OnTabCloseRequested(int index);

  // The form's actions (SourceWindowActions.cpp).
  void OnActionViewPCTriggered();
  void OnActionBreakOnChangeTriggered();
  void OnActionOpenIncludeFileTriggered();
  void OnActionGotoLineTriggered();
  void OnActionFindNextTriggered();
  void OnActionFindNextUnderCursorTriggered();
  void OnActionFindPrevTriggered();
  void OnActionShowNextDocumentTriggered();
  void OnActionSetNextStmntTriggered();
  void OnActionSetNextPCTriggered();
  void OnActionRunToCursorTriggered();
  void OnActionExpandLineTriggered();
  void OnActionCollapseLineTriggered();
  void OnActionExpandAllLinesTriggered();
  void OnActionCollapseAllLinesTriggered();
  void OnActionViewPrevObsvPointTriggered();
  void OnActionViewNextObsvPointTriggered();
  void OnActionShowCodeProfileTriggered();
  void OnActionShowInstEncodingsTriggered();
  void OnActionLockHeaderBarTriggered();

  void SetFocus();
  void UpdateSidebar();
  void UpdateSidebarRowAddrs();
  void UpdateSidebarIcons();
  void OnSidebarClicked(int row, int button);
  void OnVerticalScrollbarValueChanged(int value);
  void OnVerticalScrollbarRangeChanged();
  void OnDocumentStateChanged(U32 fileNo, bool hasUnsavedChanges);
  void OnVerticalScrollbarActionTriggered(int action);
  void OnHorizontalScrollbarActionTriggered(int action);
  void OnCursorPositionChanged();
  void OnTextSelectionChanged();
  void OnLineExpansionStateToggled(int docLine);
  void OnLineExpansionRequested();
  void OnDocumentEdited(const EDIT_EVENT& event);
  void OnComboBoxScopeIndexChanged();
  void OnComboBoxSymbolsIndexChanged();
  void OnTooltipDelayTimerTimeout();
  void OnHeaderBarUpdateTimerTimeout();

public:
  // --- Navigation, the cursor and the code profile (SourceWindowNavigation.cpp) ---

  // Appends the current document's place at a text position (line from 0,
  // a row of the editor) with both scroll values, unless the last point is
  // on that file and line; either way the last point becomes current.
  void AddObservationPoint(const QPoint& textPos);
  int GetObsvPointCount() const { return m_obsvPoints.size(); }
  int GetObsvPointIndex() const { return m_obsvPointIndex; }
  // Selects len columns at a text position of the current document (its
  // file must exist), brings them into view and runs the cursor handling.
  // The path is not consulted; SelectTextIn opens it first, centres and
  // names the function of the text in the header bar.
  void SelectText(const QString& filePath, const QPoint& textPos, int len, bool centerInEditor = false);
  void SelectTextIn(const QString& filePath, const QPoint& textPos, int len);

  // --- Tab bar (SourceWindowTabs.cpp) ---

  QTabBar* GetTabBar() const;
  QToolButton* GetTabBarDropDownButton() const { return m_tabBarDropDownButton; }
  // Moves the current tab to the front when it reaches under the drop-down button.
  void KeepCurrentTabVisible();
  bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
  // Through the history, wrapping at both ends; nothing while it is empty.
  void SelectNextObsvPoint();
  void SelectPrevObsvPoint();
  // The current document's code ranges become this window's entry in the
  // code profile's ranges, which then read again.
  void UpdateCodeProfile();
  void UpdateDocTabBar();
  void UpdateDocTabBarHighlights();
  void UpdateDocTabBarTexts();
  void OnTabBarClicked(QPoint pos, int button);
  void OnTabBarArrowButtonPressed();

protected slots:
  void OnSizeChanged(int w, int h) override;

private:
  void InitTabBar();
  // The cursor's function with the left button held, then its location or
  // instruction, to every window.
  void AnnounceCursor();
  void AnnounceFunctionAt(const CSrcLoc& loc, I64 firstAddr);
  // The function of a text line of the current document; 0 when none.
  ELF_SYM_HANDLE FunctionAtTextLine(int row) const;
  static ELF_SYM_HANDLE FunctionAt(const CSrcLoc& loc, I64 firstAddr);
  struct ObsvPoint {
    CSrcLoc loc;
    U32 hScroll;
    U32 vScroll;
  };
  QList<ObsvPoint> m_obsvPoints;
  int m_obsvPointIndex = 0;
  // A close button's document was closed during this press of the left button.
  bool m_tabClosedThisPress = false;
  QObject* m_tabCloseReleaseWatch = nullptr;

public:
  // --- Settings and the user file (SourceWindowSettings.cpp, SourceWindowUserFile.cpp) ---

  // Only the source font: antialiasing preferred below 6 points, integer
  // metrics always; the font object is changed in place.
  void SetFont(int fontId, QFont& font) override;
  // Reloads the side bar's markers and repaints the editor in the current colours.
  void SetColor(int colorId, QColor& color) override;
  // The side bar, tab bar and spacer follow the editor's row height.
  void OnFontChanged();

  QList<int> GetUserSettings() const override;
  int GetUserSetting(const QString& name) const override;
  QString GetUserSettingName(int id) const override;
  QString GetUserSettingValueStr(int id) const override;
  bool SetUserSetting(const QString& name, const QString& value) override;
  // The tabs' "OpenDocument" lines (unless the session keeps the old ones),
  // then the window's own line.
  QString WriteUserSettings(const CSettingsFile* file) const override;
  // Appends a tab for each "OpenDocument" line of an existing file without
  // one, then applies the window's own line.
  int ReadUserSettings(const CSettingsFile* file) override;
  QStringList GetUserFileItemKeys() const override;
  // One "OpenDocument" line per tab, in tab order.
  QStringList GetOpenDocumentLines() const;

protected slots:
  void OnGuiInitComplete() override;

private:
  void BuildForm();
  // The form's actions, linked with their command records.
  void CreateActions();
  // The tool-tip delay and the header-bar update timers.
  void CreateTimers();
  void InitConnections() override;
  // The record's key in the document table; 0xFFFFFFFF when none.
  U32 FindKey(const QString& pathOrName) const;
  QString TabPath(int tab) const;
  void ShowActiveDocument();
  // The editor's row of the PC address, else of the PC location's line; -1 none.
  int GetPcRow() const;
  struct RowAddrs {
    U32 start;  // 0xFFFFFFFF: no code
    U32 end;
  };
  RowAddrs GetRowAddrs(int docLine);
  int GetVisibleRowCount() const;
  bool IsShowingDocument() const;

  QFrame* m_frameTabBar = nullptr;
  QTabWidget* m_tabWidget = nullptr;
  QToolButton* m_tabBarDropDownButton = nullptr;
  QComboBox* m_comboBoxScope = nullptr;
  QComboBox* m_comboBoxSymbols = nullptr;
  CSideBar* m_sideBar = nullptr;
  CSourceEditor* m_editor = nullptr;
  QScrollBar* m_vScrollBar = nullptr;
  QScrollBar* m_hScrollBar = nullptr;
  // The form's actions, in the form's order.
  QAction* actionSrcViewPC = nullptr;
  QAction* actionSrcBreakOnChange = nullptr;
  QAction* actionSrcOpenIncludeFile = nullptr;
  QAction* actionSrcViewLine = nullptr;
  QAction* actionSrcFindNext = nullptr;
  QAction* actionSrcFindNextUnderCursor = nullptr;
  QAction* actionSrcFindPrev = nullptr;
  QAction* actionSrcShowNextDocument = nullptr;
  QAction* actionSrcSetNextStmnt = nullptr;
  QAction* actionSrcSetNextPC = nullptr;
  QAction* actionSrcRunToCursor = nullptr;
  QAction* actionSrcExpandLine = nullptr;
  QAction* actionSrcCollapseLine = nullptr;
  QAction* actionSrcExpandAllLines = nullptr;
  QAction* actionSrcCollapseAllLines = nullptr;
  QAction* actionSrcViewPrevObsvPoint = nullptr;
  QAction* actionSrcViewNextObsvPoint = nullptr;
  QAction* actionSrcShowCodeProfile = nullptr;
  QAction* actionSrcShowInstEncodings = nullptr;
  QAction* actionSrcLockHeaderBar = nullptr;
  QAction* actionSrcResetCodeProfile = nullptr;
  QTimer* m_tooltipDelayTimer = nullptr;
  QTimer* m_headerBarUpdateTimer = nullptr;

  bool m_scrollToPcOnShow = false;
  bool m_cursorToPcOnShow = false;
  bool m_ensurePcVisibleOnShow = false;
  // The document table, and the keys in the order the documents were loaded.
  QHash<U32, CSrcFile> m_documents;
  QList<U32> m_documentOrder;
  QSrcFiles m_savedDocuments;
  int m_savedTabIndex = -1;
  QHash<U32, bool> m_fileSaveStates;
  QHash<U32, bool> m_outOfDateShown;
  CSrcLoc m_pcLocation;
  U32 m_pcAddr = 0xFFFFFFFF;
  U32 m_currentFileNo = 0xFFFFFFFF;
  bool m_showOutOfDate = true;
  bool m_codeProfileShown = false;
  QSet<U32> m_viewAddresses;
  QHash<int, RowAddrs> m_rowAddrs;  // by source line of the document shown

public:
  // --- Mouse and tool tips (SourceWindowMouse.cpp, SourceWindowToolTips.cpp) ---

  // Routes the editor's, its canvas's, the tab bar's and the window's own
  // mouse events; consumes only the wheel events that zoom.
  void InstallMouseFilters();
  bool OnMouseWheelScrolled(QObject* source, QWheelEvent* event);
  void OnMouseButtonClicked(QObject* source, QMouseEvent* event);
  void OnMouseButtonReleased(QObject* source, QMouseEvent* event);
  void OnMouseButtonDoubleClicked(QObject* source, QMouseEvent* event);
  void OnMouseMoved(QMouseEvent* event);
  // pos in the canvas's coordinates.
  void OnEditorClicked(QPoint pos, int button);
  void OnEditorDoubleClicked(QPoint pos, int button);
  // With the left button held far enough from the press on a selected word.
  bool StartDragIfNeeded(const QPoint& pos);
  // The drag of a name, qualified for the cursor's scope; not yet run.
  QDrag* CreateDrag(const QString& text);
  bool IsDragPending() const { return m_dragPending; }
  QString GetDragText() const { return m_dragText; }
  QPoint GetPressPos() const { return m_pressPos; }
  // pos in the window's coordinates.
  void ShowTooltipDelayed(QPoint pos);
  void HideTooltipWhenCursorOutsideEditor();
  // The tool tip of a word or selection at a canvas point: true when one is armed.
  bool ShowSymbolTooltip(const QString& text, QPoint pos, bool onSourceRow, bool dropOutOfScope);
  bool ShowSelectionTooltip(const QString& text, QPoint pos, bool onSourceRow);
  bool ShowInstructionTooltip(QPoint pos);
  // The pointer's last place over the canvas, which the tool-tip timer
  // reads; (-1, -1) once it left the window (then the cursor's own place).
  void SetTooltipMousePos(const QPoint& canvasPos) { m_tooltipMousePos = canvasPos; }
  QTimer* GetTooltipDelayTimer() const { return m_tooltipDelayTimer; }
  // A context menu at a window position: the tab bar's, the side bar's, the
  // header bar's or the editor's, by where it lies.
  void ShowContextMenu(QPoint pos) override;
  // Reason 0 (the mouse): the pointer; else below the cursor's row.
  QPoint GetContextMenuPos(int reason) const override;
  // The window position of a text position; (0, 0) without an editor.
  QPoint GetWindowPos(const QPoint& textPos) const;

  // --- Symbol commands, find and go to line (SourceWindowSymbolCommands.cpp, SourceWindowFind.cpp) ---

  QString GetFileNameUnderCursor() const;
  static QString GetCursorInfoStr(const QPoint& cursor);
  // A document as the find dialog searches it: its display lines, the
  // instruction lines of its expanded lines as texts (withAsm) or empty.
  DISPLAY_LINES GetDisplayLines(const QString& path, bool withAsm) const;

public slots:
  void ShowProgramEntryPoint();

private:
  // The word of a kind (0 identifier, 1 path-like, 2 include file name) at a
  // text position, instruction rows with their indentation.
  QString GetWordAtTextPos(const QPoint& textPos, int kind) const;
  void RunFind(const QString& text, const QPoint& start, bool backward);

  bool m_dragPending = false;
  QString m_dragText;
  QPoint m_pressPos;
  QPoint m_tooltipMousePos{-1, -1};
};
