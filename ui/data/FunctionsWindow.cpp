/*
 * Shows the functions model in a filterable tree and turns actions on the current row into
 * debugger commands. Init starts the model's background fill, and the Filled signal brings control
 * to OnFunctionsFilled, which marks the breakpoints and announces the content. The breakpoint
 * actions build their work as text lines of a command name and an argument, which the trigger
 * slots split and perform one by one. Indexes from the view must pass through MapToSource before
 * the model may read them. UpdateActions chooses between setting and clearing from the item's
 * mark, so the marks have to be refreshed before it runs.
 */
#include "ui/data/FunctionsWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "symbols/store/ElfApi.h"
#include "values/BreakpointList.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"

#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMap>
#include <QtDebug>

namespace {

// The main window's commands that act on the current function.
const int kViewCommands[] = {kViewSource, kViewDisassembly, kViewCalLGraph, kViewMemoryMap};

// The name must hold no space, because the trigger slots split the line at the first one; the
// argument may hold several.
QString CommandLine(int command, const QString& argument)
{
  return GetCommandName(command) + QLatin1Char(' ') + argument;
}

// Whether the address lies in the item or in one of its inline instances.
bool ItemHolds(const FUNC_ITEM& item, U64 address)
{
  // The sum is made in 64 bits: a start of 0xFFFFFF00 with size 0x100 ends at 0x100000000, which
  // would wrap to 0 in 32 bits and leave the range empty. An item of size 0 holds no address
  // itself.
  if (address >= item.start && address < U64(item.start) + item.size)
    return true;
  // An inline instance lies in the code of another function, outside the range tested above, so
  // each needs its own test.
  for (const FUNC_ITEM& instance : item.instances)
    if (ItemHolds(instance, address))
      return true;
  return false;
}

}  // namespace

CFunctionsWindow* CFunctionsWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CFunctionsWindow>(parent, [](QWidget* p) { return new CFunctionsWindow(p); });
}

bool CFunctionsWindow::Exists()
{
  return CWindowRegistry::Exists<CFunctionsWindow>();
}

CFunctionsWindow::CFunctionsWindow(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Functions"))
{
  setObjectName(QStringLiteral("FunctionsWindow"));
  resize(220, 294);
  setWindowIcon(GetIcon(QStringLiteral("function.png")));
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());

  m_FunctionsModel = new CFunctionsDataModel(this);
  auto* view = new CTreeView(this, true);
  setCentralWidget(view);
  SetView(view, true);
  SetModel(m_FunctionsModel);
  // The program's functions stay through hiding and disconnection.
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FILTER_BAR_SHOWN, true);

  actionFuncSetBP = MakeFormAction(this, "actionFuncSetBP");
  actionFuncSetBP->setIcon(GetIcon(QStringLiteral("breakpoint-17.png")));
  actionFuncClearAllBP = MakeFormAction(this, "actionFuncClearAllBP");
  actionFuncClearAllBP->setIcon(GetIcon(QStringLiteral("breakpoint-clear-16.png")));
  SetFormActionTexts({{actionFuncSetBP, "&Set Breakpoint", "Set Breakpoint", nullptr, nullptr},
                      {actionFuncClearAllBP, "&Clear Breakpoint(s)", "Clear Breakpoint(s)", nullptr, nullptr}});
  for (QAction* action : {actionFuncSetBP, actionFuncClearAllBP}) {
    // Such a shortcut fires only while a widget that holds the action has the focus, which is why
    // the actions are added to the view as well as to the window.
    action->setShortcutContext(Qt::WidgetShortcut);
    addAction(action);
  }
  LinkWindowActions(this);

  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // Their shortcuts work in the window and its view.
  for (int command : kViewCommands) {
    // A command without an action is passed over.
    if (QAction* action = GetCommandAction(command)) {
      addAction(action);
      view->addAction(action);
    }
  }
  view->addAction(actionFuncSetBP);
  view->addAction(actionFuncClearAllBP);

  // One entry per column, in the order of FUNC_COLUMNS. A column added there without an entry here
  // would silently get 0.
  const U8 columnFlags[FUNC_COL_COUNT] = {1, 8, 16, 16, 1, 1};
  for (int col = 0; col < FUNC_COL_COUNT; ++col)
    SetColumnFlags(col, columnFlags[col]);
  // The model and both actions must exist by now, since they are what gets connected.
  InitConnections();
  Clear();
}

CFunctionsWindow::~CFunctionsWindow()
{
  CWindowRegistry::Leave(this);
}

void CFunctionsWindow::InitConnections()
{
  // Unique connections let this run more than once: a second plain connection would make one click
  // perform its commands twice.
  CModelViewWindow::InitConnections();
  connect(m_FunctionsModel, &CFunctionsDataModel::Filled, this, &CFunctionsWindow::OnFunctionsFilled,
          Qt::UniqueConnection);
  if (actionFuncSetBP)
    connect(actionFuncSetBP, &QAction::triggered, this, &CFunctionsWindow::OnActionSetBpTriggered,
            Qt::UniqueConnection);
  if (actionFuncClearAllBP)
    connect(actionFuncClearAllBP, &QAction::triggered, this, &CFunctionsWindow::OnActionClearAllBpTriggered,
            Qt::UniqueConnection);
}

QString CFunctionsWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("No functions");
}

// ---- Content ----

void CFunctionsWindow::Init()
{
  // A window behind another tab fills when its tab comes to the front.
  if (!IsOpen() || IsBehindATab())
    return;
  // Restarted even when a fill is already running, so the time logged in OnFunctionsFilled counts
  // from the latest Init.
  m_FillTimer.start();
  // The program just loaded decides whether functions have classes.
  SetSrcLanguage(static_cast<SRC_LANGUAGES>(ElfApi::GetSrcLanguage()));
  // A large program's rows take seconds: the program is usable meanwhile,
  // and a fill in progress already reads this program.
  if (!m_FunctionsModel->IsFilling())
    m_FunctionsModel->FillInBackground();
}

void CFunctionsWindow::OnFunctionsFilled()
{
  // Freshly built items start without marks, so every fill has to be followed by this.
  m_FunctionsModel->RefreshBreakpoints();
  // The text shows milliseconds, then microseconds after the colon: 12345678 ns prints as "12:345
  // ms".
  const qint64 ns = m_FillTimer.isValid() ? m_FillTimer.nsecsElapsed() : 0;
  qDebug().noquote() << QString::asprintf("Function window initialized in %d:%03d ms", int(ns / 1000000),
                                          int(ns / 1000 % 1000));
  emit ContentChanged();
  // The names readable from the first rows on; the user's widths are only widened.
  if (IsVisible())
    ResizeColumn(FUNC_COL_NAME, false, 0);
  emit Initialized();
}

CFunctionsDataModel* CFunctionsWindow::GetFunctionsModel() const
{
  // Whatever is left of a fill runs here on the GUI thread, so the call can block for a large
  // program. Methods of this class that use m_FunctionsModel directly, such as IsFlat and
  // GetFuncNames, see just the rows already in.
  m_FunctionsModel->CompleteFill();
  return m_FunctionsModel;
}

bool CFunctionsWindow::IsFlat() const
{
  // One function with inline instances is enough to make the content a tree; an empty model counts
  // as flat.
  for (const FUNC_ITEM& item : m_FunctionsModel->GetItems())
    if (!item.instances.empty())
      return false;
  return true;
}

void CFunctionsWindow::SetDisplayClassNames(bool enabled)
{
  // The new value is stored before the notification, because the model asks this window about
  // class names when its rows are read again.
  const bool changed = enabled != m_DisplayClassNames;
  m_DisplayClassNames = enabled;
  // Every name reads differently now: the proxy sorts them again.
  if (changed)
    m_FunctionsModel->NotifyDataChanged(QModelIndex(), QModelIndex());
  SortItems(GetSortColumn(), GetSortOrder() == Qt::AscendingOrder ? 1 : 0);
}

FUNC_ITEM* CFunctionsWindow::GetFuncInfo(QModelIndex index) const
{
  return m_FunctionsModel->GetItem(index);
}

QStringList CFunctionsWindow::GetFuncNames(bool) const
{
  // Character-code order of the lower-case forms; the last item of a form wins.
  QMap<QString, QString> byLowerCase;
  for (const FUNC_ITEM& item : m_FunctionsModel->GetItems()) {
    const QString name = item.className.isEmpty() ? item.name : item.className + QLatin1String("::") + item.name;
    // Inserting under an existing key replaces its value: of Foo followed by foo, only foo is
    // returned.
    byLowerCase.insert(name.toLower(), name);
  }
  return byLowerCase.values();
}

FUNC_ITEM* CFunctionsWindow::GetCurrentItem() const
{
  // The current index belongs to the view's side. The model reads the pointer inside an index as a
  // FUNC_ITEM, so it must be given one of its own; without a current row the result is null.
  return m_FunctionsModel->GetItem(MapToSource(GetCurrentIndex()));
}

// ---- Preferences and language ----

void CFunctionsWindow::SetPreference(int id, I64 value)
{
  if (id == PREF_PREPEND_FUNC_CLASS_NAMES)
    SetDisplayClassNames(value != 0);
  CModelViewWindow::SetPreference(id, value);
}

void CFunctionsWindow::SetSrcLanguage(SRC_LANGUAGES language)
{
  // Classes only exist in C++.
  const bool show = language == SRC_LANG_CPP;
  ShowColumn(FUNC_COL_CLASS, show);
  // A column narrower than the minimum would be hard to see once shown; a width at or above it,
  // such as one the user chose, is kept.
  if (show && GetColumnWidth(FUNC_COL_CLASS) < kMinColumnWidth && m_Header)
    m_Header->resizeSection(FUNC_COL_CLASS, kShownColumnWidth);
  ClearCurrentIndex();
  SortItems(GetSortColumn(), GetSortOrder() == Qt::AscendingOrder ? 1 : 0);
  CModelViewWindow::SetSrcLanguage(language);
}

// ---- Actions ----

void CFunctionsWindow::UpdateActions()
{
  // A function without code of its own stays usable through its inline instances. For a usable
  // item exactly one of the two actions is visible, depending on its mark; for an unusable one
  // neither is. With no current item this block leaves both as they were.
  if (const FUNC_ITEM* item = GetCurrentItem()) {
    const bool usable = item->size != 0 || !item->instances.empty();
    const bool marked = item->hasBreakpoint;
    actionFuncClearAllBP->setVisible(usable && marked);
    SetActionAvailable(actionFuncClearAllBP, usable && marked);
    actionFuncSetBP->setVisible(usable && !marked);
    SetActionAvailable(actionFuncSetBP, usable && !marked);
  }
  if (HasFocus())
    m_CodeBreakpointActions.Show(false);
  CModelViewWindow::UpdateActions();
}

void CFunctionsWindow::OnFocusChanged(bool hasFocus)
{
  // The function actions take F9 here; shown again when the focus leaves.
  m_CodeBreakpointActions.Show(!hasFocus);
  CModelViewWindow::OnFocusChanged(hasFocus);
}

// Looks for a source line in three steps, each tried only when the one before gives no usable
// location: the exact row at the start, the general lookup, then the location stored in the item.
// An inline instance skips all this and goes by its own start address. Without a current item the
// list is empty and the action does nothing.
QStringList CFunctionsWindow::GetSetBreakpointCommands() const
{
  const FUNC_ITEM* item = GetCurrentItem();
  if (!item)
    return QStringList();
  const QString address = FormatHex(item->start, 8, true, false);
  if (item->inlined)
    return {CommandLine(kBreakSet, address)};
  // The row recorded last at the start is the function's first line; an
  // earlier one may be the closing line of the code before it.
  CSrcLoc location = ElfApi::GetExactSrcLoc(item->start);
  if (!location.IsUsable())
    location = ElfApi::GetSrcLoc(item->start);
  if (!location.IsUsable())
    location = item->location;
  // A line of a file not on this disk (a library's) cannot be shown or
  // picked: the address stands for it.
  const bool onDisk = location.IsUsable() && ElfApi::IsSrcFilePresent(location.file);
  // An empty text, whether from a missing file or from the display form, leads to the address
  // command below, so no command goes out without an argument.
  const QString text = onDisk ? CSrcLoc::GetDisplayText(location) : QString();
  if (!text.isEmpty())
    return {CommandLine(kBreakSetOnSrc, text)};
  return {CommandLine(kBreakSet, address)};
}

void CFunctionsWindow::SetBreakpointList(const BreakpointList* list)
{
  // Not owned. The guarded pointer turns null when the list is destroyed, and
  // GetClearBreakpointCommands then returns an empty list.
  m_breakpoints = list;
}

QStringList CFunctionsWindow::GetClearBreakpointCommands() const
{
  const FUNC_ITEM* item = GetCurrentItem();
  if (!item || !m_breakpoints)
    return QStringList();
  QStringList commands;
  for (const BreakpointRecord& bp : m_breakpoints->GetBreakpoints(true)) {
    U64 address = bp.address;
    // All ones stands for a record without an address; its source location is then looked up. If
    // that gives all ones again, the record is skipped below.
    if (address == ~0ull && bp.location.IsUsable())
      address = static_cast<U64>(ElfApi::GetAddrOfSrcLoc(bp.location));
    if (address == ~0ull || !ItemHolds(*item, address))
      continue;
    // A record with a displayable source location is cleared by that text, any other by its
    // address.
    const QString text = bp.location.IsUsable() ? CSrcLoc::GetDisplayText(bp.location) : QString();
    if (!text.isEmpty())
      commands << CommandLine(kBreakClearOnSrc, text);
    else
      commands << CommandLine(kBreakClear, FormatHex(address, 8, false, false));
  }
  return commands;
}

void CFunctionsWindow::OnActionSetBpTriggered()
{
  for (const QString& line : GetSetBreakpointCommands()) {
    // Only the first space separates, so an argument with spaces, such as a file path, arrives
    // whole.
    const int space = line.indexOf(QLatin1Char(' '));
    PerformCommand(FindCommandByName(line.left(space)), line.mid(space + 1));
  }
}

void CFunctionsWindow::OnActionClearAllBpTriggered()
{
  // The complete list is built before the first command runs, so clearing a breakpoint cannot
  // disturb the walk over the records.
  for (const QString& line : GetClearBreakpointCommands()) {
    const int space = line.indexOf(QLatin1Char(' '));
    PerformCommand(FindCommandByName(line.left(space)), line.mid(space + 1));
  }
}

void CFunctionsWindow::OnActionViewSourceTriggered()
{
  // Without a current row the index is invalid, and the double-click handler returns at once.
  OnItemDoubleClicked(MapToSource(GetCurrentIndex()));
}

// ---- Items ----

void CFunctionsWindow::OnItemClicked(const QModelIndex& modelIndex)
{
  UpdateActions();
  const FUNC_ITEM* item = m_FunctionsModel->GetItem(modelIndex);
  // Listeners get 0 when the index has no item.
  emit FuncSelected(item ? item->symbol : 0);
}

void CFunctionsWindow::OnItemDoubleClicked(const QModelIndex& modelIndex)
{
  if (!modelIndex.isValid())
    return;
  UpdateActions();
  // When the source command is disabled, the disassembly is opened instead.
  if (IsCommandEnabled(kViewSource, true))
    TriggerCommand(kViewSource);
  else
    TriggerCommand(kViewDisassembly);
}

void CFunctionsWindow::OnContextMenuRequested(QPoint pos)
{
  if (GetRowCount(true) == 0)
    return;
  auto* menu = new CPopupMenu(this);
  if (GetCurrentIndex().isValid()) {
    for (QAction* action : {actionFuncClearAllBP, actionFuncSetBP})
      if (action->isVisible())
        menu->addAction(action);
    menu->addSeparator();
    for (int command : kViewCommands)
      if (QAction* action = GetCommandAction(command))
        menu->addAction(action);
  }
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar) {
    if (!menu->isEmpty())
      menu->addSeparator();
    menu->addAction(actionToggleFilterBar);
  }
  if (!menu->isEmpty() && m_View)
    menu->exec(m_View->viewport()->mapToGlobal(pos));
  // The menu can go now because exec returns only after it has closed. Its actions survive, as
  // adding an action to a menu does not hand over ownership.
  delete menu;
}

// ---- Events ----

void CFunctionsWindow::OnPluginLoaded(QString filePath, PLUGIN_TYPES type)
{
  CModelViewWindow::OnPluginLoaded(filePath, type);
  Init();
}

void CFunctionsWindow::OnPluginReconfigured(QString filePath, PLUGIN_TYPES type)
{
  CModelViewWindow::OnPluginReconfigured(filePath, type);
  Init();
}

void CFunctionsWindow::OnDeviceDisconnectDone()
{
  Invalidate();
  CModelViewWindow::OnDeviceDisconnectDone();
  UpdateActions();
}

void CFunctionsWindow::OnDeviceBPStateChanged()
{
  // The marks come first: UpdateActions reads hasBreakpoint to decide whether to offer setting or
  // clearing.
  m_FunctionsModel->RefreshBreakpoints();
  UpdateActions();
}
