/*
 * Keeps a tree of symbol values filled and turns user and device events into work on its model.
 * Names are evaluated into symbols and handed to the model as roots; adding, inserting and
 * removing them each end in ContentChanged. Device reads come back later through the OnDevice
 * handlers, which gather the rows an answer may belong to and let the model pick the takers.
 * IsAcceptingUpdates is the shared gate: the update timer asks it before reading, and the answer
 * handlers ask it before a shown value may be replaced. Remove and drop requests go out as
 * commands carrying the window's name instead of changing the list directly.
 */
#include "ui/data/SymbolsWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "ui/framework/TreeView.h"
#include "values/Expression.h"

#include <QAction>
#include <QMenu>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSet>
#include <QTimer>

namespace {


// Handle 0 marks the row as unresolved while the name is kept, so the entry stays in the list and
// can still be found and removed by its text.
CSymbol OutOfScopeSymbol(const QString& name)
{
  return CSymbol(0, name, QStringLiteral("<outofscope>"), SYM_INFO{}, nullptr);
}

}  // namespace

// The order matters: the view has to exist before it is set, the model before the column settings
// and before Clear, and the actions before InitConnections, which connects only an action that is
// already there.
CSymbolsWindow::CSymbolsWindow(QWidget* parent, const QString& name, const SymbolsModelFactory& factory)
    : CModelViewWindow(parent, name)
{
  if (objectName().isEmpty())
    setObjectName(QStringLiteral("SymbolsWindow"));
  resize(220, 198);
  setMinimumSize(220, 0);
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());

  auto* view = new CTreeView(this, true);
  setCentralWidget(view);
  SetView(view, true);
  // Either way the model gets this window as parent and owner, so Qt deletes it with the window
  // and the destructor has nothing to free.
  m_SymbolsModel = factory ? factory(this) : new CSymbolsDataModel(this);
  SetModel(m_SymbolsModel);

  actionSymRemove = MakeFormAction(this, "actionSymRemove");
  actionSymRemove->setIcon(GetIcon(QStringLiteral("cross-script.png")));
  actionSymAutoMode = MakeFormAction(this, "actionSymAutoMode");
  actionSymAutoMode->setCheckable(true);
  SetFormActionTexts({{actionSymRemove, "&Remove", "Remove Selected Item", "Remove Symbol from Watched Data",
                       "Shift+R"},
                      {actionSymAutoMode, "&Auto Mode", "Auto Mode", nullptr, "Shift+A"}});
  addAction(actionSymRemove);
  LinkWindowActions(this);

  // Location in hexadecimal, size and refresh in decimal; type and access
  // coloured as source text.
  const U8 columnFlags[SYM_COL_COUNT] = {1, 4, 8, 16, 16, 2, 2, 1};
  // The array is read by column number, so its entries must stay in the order of SYMBOL_COLUMNS. A
  // column added to the enum without an entry here would get 0 without any compiler error.
  for (int col = 0; col < SYM_COL_COUNT; ++col)
    SetColumnFlags(col, columnFlags[col]);
  SetColumnProperty(SYM_COL_VALUE, true);
  SetValueColumn(SYM_COL_VALUE, true);
  // Names come with rows added and opened, values with every read: those
  // columns take the width they need before the last column stretches.
  SetColumnFollowsTexts(SYM_COL_NAME, true);
  SetColumnFollowsTexts(SYM_COL_VALUE, true);
  SetColumnSyntaxKind(SYM_COL_TYPE, 2);
  SetColumnSyntaxKind(SYM_COL_ACCESS, 2);
  SetSyntaxColoring(true);
  // Refresh and Access start hidden, and the visible flag is changed along with the column itself.
  // SetSrcLanguage switches the same pair for Access later, so the two calls belong together.
  ShowColumn(SYM_COL_REFRESH, false);
  SetColumnVisibleFlag(SYM_COL_REFRESH, false);
  ShowColumn(SYM_COL_ACCESS, false);
  SetColumnVisibleFlag(SYM_COL_ACCESS, false);
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_ACCEPT_DROPS, true);
  // A QAction's shortcut works through the widgets it has been added to, so the data breakpoint
  // commands are added here and not only to the context menu.
  for (int command : {kBPClearWP, kBPSetWP, kBPEditDialogWP}) {
    if (QAction* action = GetCommandAction(command))
      addAction(action);
  }
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  InitConnections();
  Clear();
}

CSymbolsWindow::~CSymbolsWindow()
{
  // Reads are answered asynchronously to the window that asked; one still under way would
  // otherwise be delivered to a destroyed object.
  CDeviceDataManager::CancelRequestsOf(this);
}

// Qt::UniqueConnection keeps a repeated call from connecting the action twice, which would send
// the remove command twice for one click.
void CSymbolsWindow::InitConnections()
{
  CModelViewWindow::InitConnections();
  if (actionSymRemove)
    connect(actionSymRemove, &QAction::triggered, this, &CSymbolsWindow::OnActionRemoveTriggered,
            Qt::UniqueConnection);
}

// ---- The root list ----

void CSymbolsWindow::AddSymbol(CSymbol symbol)
{
  // A row equal to the root count lies just behind the last root, so the symbol is appended.
  InsertSymbol(symbol, m_SymbolsModel->GetRootCount());
}

// Accepts only a result with a handle and no parent, and builds the root anew from that handle,
// the current PC and the row. An expression that leads to a member therefore gets the placeholder,
// just like a name that finds nothing.
CSymbol CSymbolsWindow::MakeRootSymbol(const QString& name, int row) const
{
  const CSymbol result = EvaluateExpression(name, CSrcLoc());
  if (result.GetHandle() != 0 && !result.HasParent())
    return CSymbol(result.GetHandle(), CDevice::Instance()->ExecState.PC.load(), U32(row));
  return OutOfScopeSymbol(name);
}

bool CSymbolsWindow::AddSymbol(QString name)
{
  AddSymbol(MakeRootSymbol(name, m_SymbolsModel->GetRootCount()));
  return true;
}

void CSymbolsWindow::AddSymbols(QSymbolList symbols)
{
  // Has to be noted before the append, because afterwards a first fill can't be told from a later
  // one.
  const bool wasEmpty = m_SymbolsModel->GetRootCount() == 0;
  ClearCurrentIndex();
  // With the default unique argument a symbol whose serial is already listed is skipped, so adding
  // the same list twice doesn't double the rows.
  m_SymbolsModel->AppendRootSymbols(symbols);
  UpdateData();
  emit ContentChanged();
  // The names readable from the first fill on; later fills only widen.
  if (wasEmpty && m_SymbolsModel->GetRootCount() > 0 && IsVisible())
    ResizeColumn(SYM_COL_NAME, false, 0);
}

void CSymbolsWindow::AddSymbols(QStringList names)
{
  QList<CSymbol> made;
  // The row counts the names made so far, since none of them is in the model yet: with 3 roots
  // listed, two names get rows 3 and 4.
  for (const QString& name : names)
    made.append(MakeRootSymbol(name, m_SymbolsModel->GetRootCount() + made.size()));
  // Pointers are taken in a second pass, once the list has stopped growing, because an append may
  // move its elements. They point into a local list and are valid only during the AddSymbols call
  // below.
  QSymbolList symbols;
  for (CSymbol& symbol : made)
    symbols.append(&symbol);
  AddSymbols(symbols);
}

bool CSymbolsWindow::InsertSymbol(CSymbol symbol, int index)
{
  ClearCurrentIndex();
  // The result is kept for the caller; ContentChanged goes out whether the model took the symbol
  // or not.
  const bool inserted = m_SymbolsModel->InsertRootSymbol(symbol, index);
  emit ContentChanged();
  return inserted;
}

void CSymbolsWindow::RemoveSymbol(QModelIndex index, bool keepItemAttribs)
{
  // Attributes are removed while the index still names its row. After RemoveRootSymbol it would
  // point at the following root or at nothing.
  if (!keepItemAttribs)
    RemoveItemAttributes(index, true, true);
  // Backup and restore enclose the removal so that the state of the remaining rows survives the
  // change of the model.
  BackupState(0);
  m_SymbolsModel->RemoveRootSymbol(index);
  RestoreState(0, 0);
  emit ContentChanged();
}

void CSymbolsWindow::RemoveSymbol(QModelIndex index)
{
  RemoveSymbol(index, false);
}

void CSymbolsWindow::RemoveSymbol(QString name, bool keepItemAttribs)
{
  // This is a reference to the model's live list, not a copy. The removal changes it, so the loop
  // has to return right after the first match, and a second root of the same name stays.
  const QSymbolList& roots = m_SymbolsModel->GetRootSymbols();
  for (int row = 0; row < roots.size(); ++row) {
    if (roots.at(row)->GetName() == name) {
      RemoveSymbol(m_SymbolsModel->index(row, 0), keepItemAttribs);
      return;
    }
  }
}

CSymbol* CSymbolsWindow::GetSymbol(QModelIndex index) const
{
  return m_SymbolsModel->GetSymbol(index);
}

CSymbol* CSymbolsWindow::GetSymbol(U64 id) const
{
  return m_SymbolsModel->FindSymbolById(id);
}

bool CSymbolsWindow::HasLocalSymbols() const
{
  return m_HasLocalSymbols;
}

bool CSymbolsWindow::IsAcceptingUpdates() const
{
  const CDevice* device = CDevice::Instance();
  const bool live = TestFlag(WF_LIVE_UPDATE);
  // A live window takes values whether the target runs or not, even when it isn't active; any
  // other window must be active and the target halted. ReportHalts is required in both cases, so a
  // halt not yet reported holds back live windows too.
  return (IsActive() || live) && device->ReportHalts && (live || device->Halted);
}

const QSymbolList& CSymbolsWindow::GetSymbols() const
{
  // The result is a reference, so the answer for a window without a model needs an object that
  // outlives the call.
  static const QSymbolList none;
  return m_SymbolsModel ? m_SymbolsModel->GetRootSymbols() : none;
}

QStringList CSymbolsWindow::GetSymbolNames() const
{
  QStringList names;
  for (const CSymbol* symbol : GetSymbols())
    names << symbol->GetName();
  return names;
}

// Returns column 0 of the first match, so of several roots with one name only the topmost is
// found; no match gives an invalid index.
QModelIndex CSymbolsWindow::GetIndexOf(QString name, Qt::CaseSensitivity cs) const
{
  const QSymbolList& roots = GetSymbols();
  for (int row = 0; row < roots.size(); ++row) {
    if (QString::compare(roots.at(row)->GetName(), name, cs) == 0)
      return m_SymbolsModel->index(row, 0);
  }
  return QModelIndex();
}

void CSymbolsWindow::OnActionRemoveTriggered()
{
  // The current index belongs to the view, whose rows may be sorted differently; symbols are
  // looked up by the model's own index.
  const QModelIndex index = MapToSource(GetCurrentIndex());
  const CSymbol* symbol = GetSymbol(index);
  // Only a root can be removed by name: a member's name may be another root's.
  if (!symbol || !symbol->IsRootFlagSet() || symbol->GetName().isEmpty())
    return;
  PerformCommand(kWindowRemove, GetName(), symbol->GetName());
}

// ---- Overrides of the window base ----

void CSymbolsWindow::SetPreference(int id, I64 value)
{
  // The test covers a range of ids, so the preferences that change a value's text must stay
  // contiguous in their enum; an id placed between the two ends triggers an update as well.
  if (id >= PREF_SHOW_CHAR_TEXT && id <= PREF_SHOW_INT_PTR_TEXT)
    OnUpdateTimerTimeout();
  CModelViewWindow::SetPreference(id, value);
}

void CSymbolsWindow::SetSrcLanguage(SRC_LANGUAGES language)
{
  CModelViewWindow::SetSrcLanguage(language);
  // Access is shown only for language 2; any other language hides the column again.
  const bool cpp = language == 2;
  SetColumnVisibleFlag(SYM_COL_ACCESS, cpp);
  ShowColumn(SYM_COL_ACCESS, cpp);
  ClearCurrentIndex();
  SortItems(-1, -1);
}

// A window with an entry row, or with a connected device, doesn't count as empty even when it
// lists nothing. UpdateActions relies on this, so Remove can be offered with no row to remove;
// OnActionRemoveTriggered then finds no symbol and does nothing.
bool CSymbolsWindow::IsEmpty() const
{
  if (HasEntryRow() || CDevice::Instance()->Connected)
    return false;
  return GetRowCount(false) == 0;
}

void CSymbolsWindow::UpdateActions()
{
  if (QAction* remove = GetCommandAction(kSymRemove)) {
    const bool available = !IsEmpty();
    remove->setVisible(available);
    SetActionAvailable(remove, available);
  }
  CModelViewWindow::UpdateActions();
}

void CSymbolsWindow::OnFocusChanged(bool hasFocus)
{
  // Code breakpoints mean nothing on a value; shown again when the focus leaves.
  m_CodeBreakpointActions.Show(!hasFocus);
  CModelViewWindow::OnFocusChanged(hasFocus);
}

// One root with children is enough to make the tree not flat; an empty list is flat.
bool CSymbolsWindow::IsFlat() const
{
  for (int row = 0; row < m_SymbolsModel->GetRootCount(); ++row) {
    if (m_SymbolsModel->hasChildren(m_SymbolsModel->index(row, 0)))
      return false;
  }
  return true;
}

void CSymbolsWindow::AddItem(QString text)
{
  AddSymbol(text);
}

void CSymbolsWindow::RemoveItem(QString text)
{
  RemoveSymbol(text, false);
}

void CSymbolsWindow::Invalidate()
{
  // The read states live in the model's change marks and not in the symbols, so both are cleared.
  // With only the symbols invalidated, rows would still be marked as read.
  for (CSymbol* root : m_SymbolsModel->GetRootSymbols())
    root->Invalidate();
  CChangeMarks& marks = m_SymbolsModel->GetChangeMarks();
  marks.Clear(ChangeMark::PrevValue);
  marks.Clear(ChangeMark::ChangeAge);
  marks.Clear(ChangeMark::ReadState);
  Repaint();
}

int CSymbolsWindow::GetItemIconChar(const QModelIndex& modelIndex) const
{
  const CSymbol* symbol = GetSymbol(modelIndex);
  return symbol ? symbol->GetKindChar() : 0;
}

U8 CSymbolsWindow::GetItemDisplayFormat(const QModelIndex& modelIndex) const
{
  const U8 format = CModelViewWindow::GetItemDisplayFormat(modelIndex);
  const CSymbol* symbol = GetSymbol(modelIndex);
  // Auto is resolved here only when the row has no format of its own; a format stored on the row,
  // even Auto, is returned unchanged. Otherwise an int pointer or an int[4] (element count 4)
  // gives hexadecimal and a plain int decimal.
  if (!symbol || format != DISPLAY_FORMAT_AUTO || modelIndex.data(ITEM_ROLE_DISPLAY_FORMAT).isValid())
    return format;
  if (symbol->IsPointer() || symbol->IsReference() || symbol->GetArrayInfo().elementCount > 0)
    return DISPLAY_FORMAT_HEX;
  return DISPLAY_FORMAT_DEC;
}

QDrag* CSymbolsWindow::CreateDrag(const QModelIndex& index)
{
  QDrag* drag = CModelViewWindow::CreateDrag(index);
  if (!drag || index.column() != SYM_COL_NAME)
    return drag;
  CSymbol* symbol = GetSymbol(MapToSource(index));
  // The name column shows just a member's own name, which can't be evaluated elsewhere, so the
  // drag carries the full expression. Without one the text set by the base stays.
  const QString expression = symbol ? symbol->GetExpression() : QString();
  if (!expression.isEmpty())
    drag->mimeData()->setText(expression);
  return drag;
}

void CSymbolsWindow::OnUpdateTimerTimeout()
{
  // A halted target that can't be served yet starts the timer again, so the update is retried; on
  // a running target it is dropped.
  if (IsAcceptingUpdates())
    UpdateData();
  else if (CDevice::Instance()->Halted && m_UpdateTimer)
    m_UpdateTimer->start();  // until the halt is confirmed
}

void CSymbolsWindow::OnItemClicked(const QModelIndex& modelIndex)
{
  UpdateActions();
  ClearCommandData(kWatchAdd);
  if (modelIndex.isValid()) {
    // The symbol is announced by its serial, while a row that carries none announces 0.
    if (const CSymbol* symbol = GetSymbol(modelIndex)) {
      emit InstSelected(-1);
      emit SymbolSelected(symbol->GetSerial());
    } else {
      ClearCommandData(kWatchAdd);
      emit SymbolSelected(0);
    }
  }
  CModelViewWindow::OnItemClicked(modelIndex);
}

void CSymbolsWindow::OnItemDoubleClicked(const QModelIndex& modelIndex)
{
  // The value column and editable cells are left to the base. Elsewhere a double click opens the
  // source, and the return keeps the base from handling the same click.
  if (modelIndex.isValid() && modelIndex.column() != SYM_COL_VALUE &&
      !(m_SymbolsModel->flags(modelIndex) & Qt::ItemIsEditable)) {
    TriggerCommand(kViewSource);
    return;
  }
  CModelViewWindow::OnItemDoubleClicked(modelIndex);
}

void CSymbolsWindow::OnDisplayFormatChanged(int format)
{
  CModelViewWindow::OnDisplayFormatChanged(format);
  UpdateActions();
  if (m_View)
    m_View->viewport()->update();
}

// ---- Context menus ----

QList<QAction*> CSymbolsWindow::GetDataBreakpointActions()
{
  const QModelIndex index = GetCurrentIndex();
  if (!index.isValid())
    return {};
  // The breakpoint window's actions act on, and are shown and named for,
  // what a window selected last: the row is announced as a click does, since
  // the keys or another window may have moved the selection since.
  if (const CSymbol* symbol = GetSymbol(MapToSource(index))) {
    emit InstSelected(-1);
    emit SymbolSelected(symbol->GetSerial());
  }
  QAction* clearWP = GetCommandAction(kBPClearWP);
  // Whether Clear is visible tells if the row has a data breakpoint. The signals above can change
  // that, so they must be emitted before this choice.
  QList<QAction*> actions = {clearWP && clearWP->isVisible() ? clearWP : GetCommandAction(kBPSetWP),
                             GetCommandAction(kBPEditDialogWP)};
  // Without a breakpoint window the commands' stand-ins have no text.
  static const struct {
    int command;
    const char* text;
  } kTexts[] = {{kBPSetWP, "&Set Data Breakpoint"},
                {kBPClearWP, "&Clear Data Breakpoint"},
                {kBPEditDialogWP, "&Edit Data Breakpoint..."}};
  // A command may have no action; the null entries go first because the loop below dereferences
  // each one.
  actions.removeAll(nullptr);
  for (QAction* action : actions) {
    for (const auto& t : kTexts)
      if (action->text().isEmpty() && GetCommandAction(t.command) == action)
        action->setText(QLatin1String(t.text));
  }
  return actions;
}

void CSymbolsWindow::AddSymbolActions(QMenu* menu, const QList<int>& viewCommands)
{
  // Without a current row even the view commands are left out, and the menu stays as it was.
  if (!GetCurrentIndex().isValid())
    return;
  QList<QAction*> actions = GetDataBreakpointActions();
  actions << GetCommandAction(kWatchAdd) << GetCommandAction(kDataGraphAdd);
  for (QAction* action : actions) {
    if (action)
      menu->addAction(action);
  }
  menu->addSeparator();
  for (int command : viewCommands) {
    if (QAction* action = GetCommandAction(command))
      menu->addAction(action);
  }
}

void CSymbolsWindow::AddFormatMenus(const QPoint& pos, QMenu* menu)
{
  if (GetCurrentIndex().isValid())
    AddDisplayAsMenu(pos, menu);
  // The window's own: the model-view one brings "Display As" a second time.
  CWindow::AddDisplayAllAsMenu(pos, menu);
}

void CSymbolsWindow::ShowSymbolsMenu(const QPoint& pos, QMenu* menu)
{
  // exec returns only when the menu has closed, so it can be deleted right after. The menu is
  // deleted unshown when it is empty, and the caller must not use it afterwards.
  if (!menu->isEmpty() && m_View)
    menu->exec(m_View->viewport()->mapToGlobal(pos));
  delete menu;
}

// ---- Drag and drop ----

void CSymbolsWindow::OnDragEnter(QDragEnterEvent* event)
{
  if (!m_View || m_View->dragDropMode() == QAbstractItemView::NoDragDrop)
    return;
  const QMimeData* data = event->mimeData();
  if (data->hasFormat(QStringLiteral("text/plain")) || data->hasFormat(QStringLiteral(".symbol")))
    event->acceptProposedAction();
}

void CSymbolsWindow::OnDragDrop(QDropEvent* event)
{
  if (!m_View)
    return;
  const QAbstractItemView::DragDropMode mode = m_View->dragDropMode();
  if (mode != QAbstractItemView::DropOnly && mode != QAbstractItemView::DragDrop)
    return;
  const QString text = event->mimeData()->text();
  if (text.isEmpty())
    return;
  // The event's position is relative to this window, while IndexAt works in viewport coordinates;
  // headers and margins would otherwise shift the drop to another row.
  const QPoint pos = m_View->viewport()->mapFrom(this, event->pos());
  const QModelIndex index = IndexAt(pos);
  // A drop on an ordinary row inserts there, passing on that cell's text. A drop on a row that
  // sorts last, or on no row, appends.
  if (index.isValid() && !index.data(ITEM_ROLE_SORT_LAST).toBool())
    PerformCommand(kWindowInsert, GetName(), text, index.data(Qt::DisplayRole).toString());
  else
    PerformCommand(kWindowAdd, GetName(), text);
  event->acceptProposedAction();
}

// ---- Answers of the data manager ----

QList<QModelIndex> CSymbolsWindow::GetAnswerCandidates() const
{
  // Rows due now come first, then the pointers above the first of them, then pending rows not yet
  // listed. With members a and b of p due, and b and g pending, the result is a, b, p, g: b is not
  // offered twice. With nothing due, only the pending rows remain.
  QList<QModelIndex> candidates = GetUpdateIndexes(0);
  if (!candidates.isEmpty())
    candidates += m_SymbolsModel->GetPointerAncestors(candidates.first());
  const QSet<QModelIndex> listed(candidates.cbegin(), candidates.cend());
  for (const QModelIndex& row : m_SymbolsModel->GetPendingRows()) {
    if (!listed.contains(row))
      candidates << row;
  }
  return candidates;
}

// While the window holds its values still (Shift held, the halt not yet
// confirmed), a row without a value takes its first one; a row that shows
// one keeps it and is read again once the window takes values, instead of
// waiting for an answer that has come.
void CSymbolsWindow::OnDeviceReadLocDone(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* data)
{
  // A location answer carries a single value of 1 to 8 bytes; an empty one or one without data is
  // dropped before the model sees it.
  if (size == 0 || size > 8 || !data)
    return;
  if (m_SymbolsModel->TakeLocationAnswer(GetAnswerCandidates(), location, size, zone, data, !IsAcceptingUpdates()))
    ReadAgainLater();
}

void CSymbolsWindow::OnDeviceReadMemDone(U32 address, U32 size, const char* zone, U8* data, U8*)
{
  if (!data || size > kMaxTextBytes)
    return;
  // Valid rows are asked too: a pointer's string is requested only once its value is known, so the
  // row is usually valid when the text arrives.
  if (m_SymbolsModel->TakeMemoryAnswer(GetAnswerCandidates(), address, size, zone, data, true, !IsAcceptingUpdates()))
    ReadAgainLater();
}

void CSymbolsWindow::ReadAgainLater()
{
  // The update waits, while halted, until the window takes values again;
  // after a resume the next halt reads every row again anyway.
  const CDevice* device = CDevice::Instance();
  if (device->Halted)
    Update(static_cast<U32>(device->ExecState.PC.load()));
}

void CSymbolsWindow::OnDeviceSetWPsDone(U32, WP*)
{
  // Forgetting comes before the repaint, because painting an icon is what makes the model ask for
  // the breakpoints again.
  m_SymbolsModel->ForgetWatchpoints();
  Repaint();
}

void CSymbolsWindow::OnDeviceClearWPsDone(U32, WP*)
{
  m_SymbolsModel->ForgetWatchpoints();
  Repaint();
}

void CSymbolsWindow::OnDeviceConnectDone(CONNECT_MODES mode)
{
  // Breakpoints remembered from before the connection may not match this device, so they are
  // dropped before the base handles the event.
  m_SymbolsModel->ForgetWatchpoints();
  CModelViewWindow::OnDeviceConnectDone(mode);
}

void CSymbolsWindow::OnDeviceDisconnectDone()
{
  m_SymbolsModel->ForgetWatchpoints();
  CModelViewWindow::OnDeviceDisconnectDone();
}

void CSymbolsWindow::OnDeviceClearAllWPsDone()
{
  m_SymbolsModel->ForgetWatchpoints();
  Repaint();
}
