/*
 * Drives the unwinding of the call stack one frame at a time and shows the result. StartUnwind
 * begins a run, OnNextFrameUnwinded asks for each further frame from the event loop, and
 * OnCallStackUnwinded ends the run, refreshes the model and tells listeners what changed. The
 * selected frame is kept in CCallStack, not here: halts and steps set it back to 0, while a click
 * only announces the wanted frame through CallSiteSelected. Two flags hold this together:
 * m_Unwinding marks a run of this window's own, and m_SettingCurrent marks row changes made by
 * code rather than by the user.
 */
#include "ui/data/CallStackWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Icons.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "plugins/include/CorePluginApi.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "ui/data/CallStackDataModel.h"
#include "ui/data/CallStackItemDelegate.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {

// "0x" and as many digits as the value needs: the commands' argument form.
QString CommandAddressText(U64 value)
{
  return FormatHex(value, 0, true, false);
}

}  // namespace

CCallStackWindow* CCallStackWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CCallStackWindow>(parent, [](QWidget* p) { return new CCallStackWindow(p); });
}

bool CCallStackWindow::Exists()
{
  return CWindowRegistry::Exists<CCallStackWindow>();
}

CCallStackWindow::CCallStackWindow(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Call Stack"))
{
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("CallStackWindow"));
  resize(315, 245);
  setFocusPolicy(Qt::WheelFocus);
  setWindowIcon(GetIcon(QStringLiteral("edit-vertical-alignment.png")));
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());

  // Sorting stays on for the proxy's layout rule; the header never changes it.
  auto* view = new CTreeView(this, true);
  // The closing row is taller than the frame rows; with uniform heights QTreeView would give every
  // row the height of the first.
  view->setUniformRowHeights(false);
  // setItemDelegate does not delete the delegate it replaces, so the old one is fetched first and
  // deleted once the view no longer uses it.
  QAbstractItemDelegate* plain = view->itemDelegate();
  view->setItemDelegate(new CCallStackItemDelegate(view));
  delete plain;
  view->header()->setSectionsClickable(false);
  view->header()->setSortIndicatorShown(false);
  setCentralWidget(view);
  SetView(view, true);
  m_DataModel = new CCallStackDataModel(this);
  SetModel(m_DataModel);

  actionCallstackCurrFrameOnTop = MakeFormAction(this, "actionCallstackCurrFrameOnTop");
  actionCallstackCurrFrameOnTop->setCheckable(true);
  actionCallstackCurrFrameOnTop->setText(QStringLiteral("Current Fra&me on Top"));
  LinkWindowActions(this);
  // Their hot keys work in the window and in its view.
  for (int command : {kViewSource, kViewDisassembly}) {
    if (QAction* action = GetCommandAction(command)) {
      addAction(action);
      view->addAction(action);
    }
  }
  addAction(actionCallstackCurrFrameOnTop);
  // Comes after the view and the action are made, because InitConnections skips a connection whose
  // object is still null.
  InitConnections();

  SetUpdateMode(WUM_ALWAYS);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  SetFlag(WF_CLEAR_ON_DISCONNECT, true);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  const U8 columnFlags[CS_COL_COUNT] = {1, 2, 1, 8, 2};
  for (int col = 0; col < CS_COL_COUNT; ++col)
    SetColumnFlags(col, columnFlags[col]);
  setContextMenuPolicy(Qt::CustomContextMenu);
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // This empties the shared CCallStack as well, so making the window drops frames that an earlier
  // unwind left there.
  m_DataModel->Clear();
  ApplyLayout();
  emit CallStackChanged();
  emit ContentChanged();
}

CCallStackWindow::~CCallStackWindow()
{
  // The bases tear the view down after this part is gone: its scroll bar's
  // last range change and the unwinder's signals must not reach it.
  if (m_View)
    disconnect(m_View->verticalScrollBar(), nullptr, this, nullptr);
  disconnect(CCallStack::Instance(), nullptr, this, nullptr);
  CWindowRegistry::Leave(this);
}

void CCallStackWindow::InitConnections()
{
  // The connections below are unique, so running this again does not make a slot answer twice to
  // one signal.
  CModelViewWindow::InitConnections();
  // Queued: a step answered from the caches reports before it returns, and
  // the next step from inside it would nest one call per frame.
  connect(CCallStack::Instance(), &CCallStack::UnwindNextFrameDone, this, &CCallStackWindow::OnNextFrameUnwinded,
          static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::UniqueConnection));
  if (m_View)
    connect(m_View->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            &CCallStackWindow::OnVertScrollBarRangeChanged, Qt::UniqueConnection);
  if (actionCallstackCurrFrameOnTop)
    connect(actionCallstackCurrFrameOnTop, &QAction::triggered, this,
            &CCallStackWindow::OnActionCurrFrameOnTopTriggered, Qt::UniqueConnection);
}

QString CCallStackWindow::GetEmptyWindowText(DEBUG_STATES state) const
{
  if (state == DS_HALTED)
    return QStringLiteral("No call frames");
  return CModelViewWindow::GetEmptyWindowText(state);
}

// ---- Content ----

void CCallStackWindow::Clear()
{
  // Lowered first: a step report still waiting in the event loop is then ignored by
  // OnNextFrameUnwinded instead of continuing on the emptied stack.
  m_Unwinding = false;
  if (m_DataModel)
    m_DataModel->Clear();
  emit CallStackChanged();
  emit ContentChanged();
}

bool CCallStackWindow::CanSeedUnwind() const
{
  // A shown task context is enough to start from, whatever the target is doing. Otherwise the
  // device must be connected, report its halts and be halted, all three.
  if (CDeviceDataManager::IsTaskContextShown())
    return true;
  const CDevice* device = CDevice::Instance();
  return device->Connected.load() && device->ReportHalts.load() && device->Halted.load();
}

bool CCallStackWindow::StartUnwind()
{
  // The shown frames are left as they are on this path; the caller decides what becomes of them,
  // as SetPreference does by clearing.
  if (!CanSeedUnwind())
    return false;
  CCallStack* stack = CCallStack::Instance();
  // Raised before the first step, since a step can report before it returns; raised later, the
  // flag could overwrite the end of a run that is already over.
  m_Unwinding = true;
  stack->Unwind();
  stack->UnwindNextFrame();
  return true;
}

void CCallStackWindow::Update(U32)
{
  StartUnwind();
}

void CCallStackWindow::OnOpened()
{
  // A run is cut short while the window is closed, so opening it starts a full one.
  StartUnwind();
}

void CCallStackWindow::OnNextFrameUnwinded()
{
  // Other drivers of the unwinder step their own unwinds.
  if (!m_Unwinding)
    return;
  CCallStack* stack = CCallStack::Instance();
  // Checked anew at each step: a window closed or disabled in the middle of a deep stack ends the
  // run at the next report instead of walking the remaining frames unseen.
  if (IsEnabled() && IsOpen())
    stack->UnwindNextFrame();
  else
    stack->CommitUnwind();
}

void CCallStackWindow::OnCallStackUnwinded()
{
  m_Unwinding = false;
  // Brings the selection back to frame 0 while the model still has the rows of the last refresh,
  // before a changed count resets them.
  OnCallFrameEvaluated(0);
  if (!m_DataModel)
    return;
  const int change = m_DataModel->Refresh();
  // A new frame count needs new order, scroll position and widths. A result of 1 needs only the
  // signal, and 0 needs nothing, because Refresh has announced any changed cells itself.
  if (change == 2) {
    emit ContentChanged();
    emit CallStackChanged();
    ApplyLayout();
    // New frames may hold longer texts; the columns only widen, so the
    // user's own widths stay unless a text would be cut.
    ResizeColumns(false);
  } else if (change == 1) {
    emit CallStackChanged();
  }
}

// ---- Window operations ----

void CCallStackWindow::SetColor(int colorId, QColor& color)
{
  CModelViewWindow::SetColor(colorId, color);
  // The icons are fetched again after the base has taken the colour, so the model does not keep
  // those loaded before the change.
  if (m_DataModel)
    m_DataModel->LoadIcons();
}

void CCallStackWindow::SetPreference(int id, I64 value)
{
  CModelViewWindow::SetPreference(id, value);
  if (id == PREF_CALLSTACK_LAYOUT) {
    ApplyLayout();
  } else if (id == PREF_CALLSTACK_DEPTH_LIMIT) {
    // Limited to 1 to 100000 before the narrowing cast: 0 and negative values give 1, and 250000
    // gives 100000. A bare cast would turn -1 into 4294967295 frames.
    const U32 frames = value > 0 ? static_cast<U32>(std::min<I64>(value, 100000)) : 1;
    // The highest index becomes a count: with 16 as the highest index the table needs 17 registers
    // per frame.
    const U32 registers = Core::GetStaticInfo().maxUnwindRegIndex + 1;
    // Preferences are applied again wholesale: a table of that shape stays.
    if (frames == Core::GetRegSetFrameCount() && registers == Core::GetRegSetRegCount())
      return;
    Core::InitRegSetTable(frames, registers);
    // The new table holds no register set of the shown frames: they are
    // found again, or dropped while no halted target can seed them.
    if (!StartUnwind())
      Clear();
  }
}

bool CCallStackWindow::IsEmpty() const
{
  // Goes by the model and the connection, not by the rows: with a connected device the window does
  // not count as empty even if only the closing row is left.
  return !m_DataModel || !CDevice::Instance()->Connected.load();
}

bool CCallStackWindow::IsVisible() const
{
  // isHidden tells of an explicit hide only, so a parent that is off screen merely because one of
  // its own ancestors is hidden still counts as visible. Without a parent the answer is true.
  const QWidget* parent = parentWidget();
  return !parent || !parent->isHidden();
}

void CCallStackWindow::SortItems(int col, int ascending)
{
  if (!m_Header || !m_Proxy)
    return;
  // An ascending value other than 0 or 1 keeps the header's present direction, and a negative
  // column keeps the proxy's sort column.
  const Qt::SortOrder order = ascending == 1   ? Qt::AscendingOrder
                              : ascending == 0 ? Qt::DescendingOrder
                                               : m_Header->sortIndicatorOrder();
  const int column = col >= 0 ? col : m_Proxy->sortColumn();
  // QSortFilterProxyModel::sort can return at once when column and order are unchanged, so a mere
  // change of layout needs invalidate to reorder the rows.
  if (m_Proxy->sortColumn() == column && m_Proxy->sortOrder() == order)
    m_Proxy->invalidate();  // the rule's answer changed, not the sort key
  else
    m_Proxy->sort(column, order);
  m_Header->setSortIndicator(column, order);
}

// The closing row's text runs across all columns: the function column fits
// the frames' names alone.
void CCallStackWindow::ResizeColumn(int col, bool force, int mode)
{
  if (col != CS_COL_FUNCTION || !m_Header || !m_View || !m_DataModel) {
    CModelViewWindow::ResizeColumn(col, force, mode);
    return;
  }
  const QFontMetrics metrics(GetColumnFont(CS_COL_FUNCTION));
  // Without a valid icon size the text height stands in for the icon's width. That room is added
  // to every frame row, whether or not it shows an icon now.
  const int iconWidth = m_View->iconSize().isValid() ? m_View->iconSize().width() : metrics.height();
  int width = m_Header->fontMetrics().horizontalAdvance(m_DataModel->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString());
  for (int row = 0; row < m_DataModel->rowCount() - 1; ++row)
    width = std::max(width, iconWidth + metrics.horizontalAdvance(m_DataModel->GetItemText(m_DataModel->index(row, col))));
  // Leaves spacing on both sides and one average character: a widest row of 120 with a spacing of
  // 6 and a character width of 7 gives 139.
  width += 2 * m_View->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + metrics.averageCharWidth();
  // Unless forced, the column only grows: a section of 200 stays when 139 would do.
  if (force || width > m_Header->sectionSize(col))
    m_Header->resizeSection(col, width);
}

void CCallStackWindow::ApplyLayout()
{
  SortItems(0, 1);
  // Layout 1 is the state in which the "on top" action is unchecked; the view is then kept at its
  // lower end.
  if (GetPrefValue(PREF_CALLSTACK_LAYOUT) == 1)
    ScrollToBottom();
}

void CCallStackWindow::OnVisibilityChanged(bool visible)
{
  CModelViewWindow::OnVisibilityChanged(visible);
  ApplyLayout();
}

void CCallStackWindow::OnVertScrollBarRangeChanged(int, int)
{
  // The tree view lays out its rows late, so the scroll in ApplyLayout may still go by the old
  // range. Scrolling again when the range changes reaches the real bottom.
  if (GetPrefValue(PREF_CALLSTACK_LAYOUT) == 1)
    ScrollToBottom();
}

void CCallStackWindow::OnActionCurrFrameOnTopTriggered()
{
  // The action has toggled already.
  PerformEditPreference(PREF_CALLSTACK_LAYOUT, actionCallstackCurrFrameOnTop->isChecked() ? 0 : 1, false, true);
}

// ---- Device events ----

void CCallStackWindow::OnDeviceDisconnectDone()
{
  Core::ResetTopRegSet();
  Invalidate();
  CModelViewWindow::OnDeviceDisconnectDone();
}

void CCallStackWindow::OnDeviceResumeDone(RESUME_MODES mode)
{
  // The current row stays: a halt in the same call chain keeps the rows,
  // and the unwind that follows it moves the row to frame 0.
  CModelViewWindow::OnDeviceResumeDone(mode);
  if (mode == GO_USER)
    Invalidate();
}

void CCallStackWindow::OnDeviceHaltDone(U32 pc, HALT_REASONS reason)
{
  // Done before the base handler, so that whatever it sets off finds the top frame selected, not a
  // caller picked before the halt.
  CCallStack::Instance()->SetSelectedFrame(0);
  CModelViewWindow::OnDeviceHaltDone(pc, reason);
}

void CCallStackWindow::OnDeviceResetDone(U32 pc, RESET_MODES mode)
{
  // The main window finishes that reset and reports the halt itself.
  if (mode == RM_FINISHED_BY_GUI)
    return;
  CCallStack::Instance()->SetSelectedFrame(0);
  Invalidate();
  CModelViewWindow::OnDeviceResetDone(pc, mode);
}

void CCallStackWindow::OnDeviceStepped(U32 pc)
{
  CCallStack::Instance()->SetSelectedFrame(0);
  CModelViewWindow::OnDeviceStepped(pc);
}

void CCallStackWindow::OnDeviceEvalBPCondition(U32)
{
  // A breakpoint condition is evaluated in the current frame.
  CCallStack::Instance()->SetTopFrameRegs(nullptr);
}

void CCallStackWindow::OnDeviceWriteAccess()
{
  // The top frame's registers are touched only during a reported halt, but the content is marked
  // outdated after any write, since frames are derived from memory and registers that may have
  // changed.
  const CDevice* device = CDevice::Instance();
  if (device->ReportHalts.load() && device->Halted.load())
    CCallStack::Instance()->SetTopFrameRegs(nullptr);
  Invalidate();
}

// ---- Frame selection ----

void CCallStackWindow::SetCurrentIndexQuietly(const QModelIndex& index)
{
  // While the flag is up OnItemClicked returns at once, so a row set by code does not announce a
  // frame. The former value is restored, not false, so a nested call does not end the outer one's
  // protection.
  const bool was = m_SettingCurrent;
  m_SettingCurrent = true;
  if (index.isValid())
    SetCurrentIndex(index);
  else
    ClearCurrentIndex();
  m_SettingCurrent = was;
}

void CCallStackWindow::OnCallFrameEvaluated(int index)
{
  if (index < 0 || index >= GetRowCount(true))
    return;
  // Stored before UpdateActions, which takes the commands' addresses from the selected frame.
  CCallStack::Instance()->SetSelectedFrame(index);
  UpdateActions();
  if (!m_DataModel)
    return;
  const QModelIndex current = GetCurrentIndex(-1);
  // A fresh stack does not force a selection.
  if (index == 0 && !current.isValid())
    return;
  // A frame number is a row of the source model, and the proxy may show it at another place. The
  // column of the current cell is kept; an invalid result clears the current index.
  const QModelIndex target = MapFromSource(m_DataModel->index(index, current.isValid() ? current.column() : 0));
  if (target != current)
    SetCurrentIndexQuietly(target);
}

void CCallStackWindow::OnItemClicked(const QModelIndex& modelIndex)
{
  if (m_SettingCurrent)
    return;
  // An invalid index, as when no row is left to pick, stands for the top frame.
  int frame = 0;
  if (modelIndex.isValid() && m_DataModel) {
    int row = modelIndex.row();
    // The closing row cannot be picked: the selected frame's row stays current.
    if (m_DataModel->IsClosingRow(row)) {
      row = CCallStack::Instance()->GetSelectedFrame();
      SetCurrentIndexQuietly(MapFromSource(m_DataModel->index(row, modelIndex.column())));
    }
    frame = m_DataModel->FrameOfRow(row).Index;
  }
  UpdateActions();
  emit CallSiteSelected(frame);
}

void CCallStackWindow::OnItemDoubleClicked(const QModelIndex& modelIndex)
{
  if (!modelIndex.isValid() || !m_DataModel || m_DataModel->IsClosingRow(modelIndex.row()))
    return;
  const CCallFrame& frame = m_DataModel->FrameOfRow(modelIndex.row());
  const U64 pc = GetFramePC(frame);
  const QString pcText = FormatHex(pc, 8, false, false);
  UpdateActions();
  const CSrcLoc location = GetFrameSrcLoc(frame);
  // Without a usable location only the disassembly can show the frame.
  if (!location.IsUsable()) {
    PerformCommand(kViewDisassembly, pcText);
    return;
  }
  bool hasSource = false;
  {
    // The lock is held just for these lookups and released at the closing brace, so no command
    // runs under it. A known line is not enough: its file must be present too.
    SymbolStoreLocker lock;
    const CSrcLoc pcLocation = ElfApi::GetPcSrcLoc(static_cast<U32>(pc));
    hasSource = ElfApi::HasSrcLoc(static_cast<U32>(pc)) && ElfApi::IsSrcFilePresent(pcLocation.file);
  }
  if (!hasSource) {
    PerformCommand(kViewDisassembly, pcText);
    return;
  }
  // A disassembly that is already open follows to the same address first; the source command comes
  // last.
  if (m_DisassemblyWindow && (m_DisassemblyWindow->IsVisible() || m_DisassemblyWindow->IsObscured()))
    PerformCommand(kViewDisassembly, pcText);
  PerformCommand(kViewSource, pcText);
}

void CCallStackWindow::OnBacktraceSelectionChanged(I64 instIdx)
{
  if (instIdx < 0 || !IsBacktraceAddressValid())
    return;
  ELF_SYM_HANDLE function = 0;
  {
    SymbolStoreLocker lock;
    function = ElfApi::GetFuncAtAddr(static_cast<U32>(GetBacktraceAddress()), false);
  }
  const CCallStack* stack = CCallStack::Instance();
  // A negative result means no frame was found and falls back to the top frame. With frame 3
  // selected, an instruction of a function not on the stack therefore asks for frame 0.
  const int frame = std::max(stack->FindFrameOfFunc(function), 0);
  if (frame != stack->GetSelectedFrame())
    emit CallSiteSelected(frame);
}

// ---- Actions and the context menu ----

void CCallStackWindow::UpdateActions()
{
  // Read from the preference, not from the last click. setChecked does not emit triggered, so this
  // does not write the preference again.
  if (actionCallstackCurrFrameOnTop)
    actionCallstackCurrFrameOnTop->setChecked(GetPrefValue(PREF_CALLSTACK_LAYOUT) == 0);
  const CCallStack* stack = CCallStack::Instance();
  const CCallFrame& frame = stack->GetFrame(stack->GetSelectedFrame(), 0);
  const bool pcValid = IsFramePCValid(frame);
  const bool spValid = IsFrameSPValid(frame);
  const CSrcLoc location = GetFrameSrcLoc(frame);
  // The arguments are set even when the frame's PC or SP is invalid; the table below then hides
  // the action concerned.
  SetCommandArgs(kViewSource, CommandAddressText(GetFramePC(frame)));
  SetCommandArgs(kViewDisassembly, CommandAddressText(GetFramePC(frame)));
  SetCommandArgs(kViewData, CommandAddressText(GetFrameSP(frame)));
  const struct {
    int command;
    bool available;
  } states[] = {{kViewSource, location.IsUsable()}, {kViewDisassembly, pcValid}, {kViewData, spValid}};
  for (const auto& state : states) {
    if (QAction* action = GetCommandAction(state.command)) {
      action->setVisible(state.available);
      SetActionAvailable(action, state.available);
    }
  }
  CModelViewWindow::UpdateActions();
}

void CCallStackWindow::OnContextMenuRequested(QPoint pos)
{
  if (IsEmpty() || !m_View)
    return;
  auto* menu = new CPopupMenu(this);
  // Run just before the menu is built, so its commands carry the addresses of the frame selected
  // now and unavailable ones are hidden.
  UpdateActions();
  // With no current row the commands that act on a frame are left out, and the layout and filter
  // entries remain.
  if (GetCurrentIndex(-1).isValid()) {
    for (int command : {kViewSource, kViewDisassembly, kViewData}) {
      if (QAction* action = GetCommandAction(command))
        menu->addAction(action);
    }
  }
  AddSeparator(menu, QString());
  menu->addAction(actionCallstackCurrFrameOnTop);
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar)
    menu->addAction(actionToggleFilterBar);
  if (!menu->isEmpty()) {
    menu->InitIcons();
    menu->Exec(m_View->viewport()->mapToGlobal(pos));
  }
  // Deleted here because, as a child of the window, each menu would otherwise live as long as the
  // window. The actions do not belong to the menu and survive it.
  delete menu;
}
