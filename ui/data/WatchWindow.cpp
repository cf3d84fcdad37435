/*
 * Keeps a list of watched expressions and the tree rows that show their values in step, through
 * adding, removing, swapping and editing. An expression is evaluated under the memory zone stored
 * for its row's key and in the scope that SetEvaluationScope left behind, so that call has to come
 * before an evaluation. Changes and device events do not evaluate all rows at once: they restart a
 * 50 ms timer, whose timeout sets the scope, evaluates the rows and merges the results, with a
 * view reset if a row was replaced. BackupState and RestoreState rebuild the rows from a copy of
 * the expressions and the saved attributes.
 */
#include "ui/data/WatchWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/MessageOutput.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "core/ui/Icons.h"
#include "device/Device.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"

#include <QAction>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

namespace {

constexpr int kUpdateDelayMs = 50;

}  // namespace

CWatchWindow* CWatchWindow::Instance(QWidget* parent)
{
  return CWindowRegistry::Instance<CWatchWindow>(parent, [](QWidget* p) { return new CWatchWindow(p); });
}

bool CWatchWindow::Exists()
{
  return CWindowRegistry::Exists<CWatchWindow>();
}

CWatchWindow::CWatchWindow(QWidget* parent)
    : CSymbolsWindow(parent, QStringLiteral("Watched Data"),
                     [](CModelViewWindow* owner) { return new CWatchDataModel(owner); })
{
  // The factory given to the base makes a CWatchDataModel, which is what makes this static_cast
  // valid.
  m_WatchModel = static_cast<CWatchDataModel*>(GetSymbolsModel());
  if (objectName().isEmpty() || objectName() == QLatin1String("SymbolsWindow"))
    setObjectName(QStringLiteral("WatchWindow"));
  resize(230, 231);
  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  m_HasLocalSymbols = true;
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_CONTENTS_MODIFIABLE, true);
  SetFlag(WF_CONFIRM_CLEAR, true);
  SetFlag(WF_ACTIVATE_ON_HALT, true);
  SetColumnTitle(SYM_COL_NAME, QStringLiteral("Expression"));
  SetColumnProperty(SYM_COL_NAME, true);
  // Hidden, not withheld: the user may show them. The Refresh column
  // follows the device's background memory access.
  for (int col : {SYM_COL_REFRESH, SYM_COL_ACCESS, SYM_COL_SCOPE, SYM_COL_TYPE, SYM_COL_SIZE})
    ShowColumn(col, false);

  setWindowIcon(GetIcon(QStringLiteral("eye.png")));
  actionEditRefreshRate = MakeFormAction(this, "actionEditRefreshRate");
  actionEditMemZone = MakeFormAction(this, "actionEditMemZone");
  SetFormActionTexts({{actionEditRefreshRate, "Set &Refresh Rate", nullptr, nullptr, ""},
                      {actionEditMemZone, "Set Memory &Zone", nullptr, nullptr, ""}});
  for (QAction* action : {actionEditRefreshRate, actionEditMemZone})
    action->setIcon(GetIcon(QStringLiteral("clock-select.png")));
  for (QAction* action : {actionEditRefreshRate, actionEditMemZone, actionSymRemove, actionWinClear, actionWinAdd}) {
    if (action)
      addAction(action);
  }
  LinkWindowActions(this);
  if (actionWinAdd) {
    actionWinAdd->setIcon(GetIcon(QStringLiteral("eye--plus.png")));
    actionWinAdd->setText(QStringLiteral("&Watch..."));
  }
  m_LiveUpdateTimer = new QTimer(this);
  m_LiveUpdateTimer->setInterval(kLiveUpdateMs);
  // The actions and the timer must exist by now, since InitConnections passes over those that are
  // null. The live timer is not started here; RequestLiveRestart does that.
  InitConnections();
  SetSortingEnabled(false);
  SetEntryRow(true);
  if (m_WatchModel)
    m_WatchModel->Refresh();
  Clear();
}

CWatchWindow::~CWatchWindow()
{
  CWindowRegistry::Leave(this);
}

void CWatchWindow::InitConnections()
{
  CSymbolsWindow::InitConnections();
  // Qt::UniqueConnection lets this run more than once: a doubled connection would carry out one
  // trigger twice.
  if (actionEditRefreshRate)
    connect(actionEditRefreshRate, &QAction::triggered, this, &CWatchWindow::OnActionSetItemRefreshRateTriggered,
            Qt::UniqueConnection);
  if (actionEditMemZone)
    connect(actionEditMemZone, &QAction::triggered, this, &CWatchWindow::OnActionSetItemMemZoneTriggered,
            Qt::UniqueConnection);
  if (m_LiveUpdateTimer)
    connect(m_LiveUpdateTimer, &QTimer::timeout, this, &CWatchWindow::OnLiveUpdateTimerTimeout, Qt::UniqueConnection);
}

U32 CWatchWindow::LastKnownPC() const
{
  return static_cast<U32>(CDevice::Instance()->ExecState.PC.load());
}

// ---- Evaluation ----

void CWatchWindow::SetEvaluationScope()
{
  if (!m_WatchModel || m_WatchModel->Expressions().isEmpty())
    return;
  const CCallStack* stack = CCallStack::Instance();
  const CCallFrame& frame = stack->GetFrame(stack->GetSelectedFrame(), 0);
  if (IsFramePCValid(frame)) {
    // All ones marks that ElfApi already holds a frame's PC as its scope address, and EvaluateRow
    // then passes an empty CSrcLoc. Otherwise the last known PC is kept here and EvaluateRow looks
    // up its source location. No 32-bit PC can equal the mark: even 0xFFFFFFFF is smaller than the
    // 64-bit value.
    m_ScopePC = ~U64(0);
    ElfApi::SetScopeAddr(static_cast<U32>(GetFramePC(frame)));
  } else {
    m_ScopePC = LastKnownPC();
    ElfApi::SetScopeAddr(static_cast<U32>(m_ScopePC));
  }
}

CSymbol CWatchWindow::EvaluateRow(CExpression& expression, int row) const
{
  // A row that holds the expression already knows its key.
  const QModelIndex index = m_WatchModel->index(row, 0);
  const CSymbol* present = m_WatchModel->GetSymbol(index);
  // The name test tells an update from an insertion, where the row is still held by another
  // expression or by none. If row 0 holds x and x is to go in at row 2, GetKeyForRow gives the
  // hash of x plus 1.
  const U32 key = present && present->GetName() == expression.GetText()
                    ? m_WatchModel->GetItemId(index)
                    : m_WatchModel->GetKeyForRow(expression.GetText(), row);
  return EvaluateRow(expression, key);
}

CSymbol CWatchWindow::EvaluateRow(CExpression& expression, U32 key) const
{
  expression.m_AccessContext.name = m_WatchModel->GetMemoryZoneOfId(key);
  // Names resolve at the selected frame's PC, unless it has none.
  const CSrcLoc scope = m_ScopePC == ~U64(0) ? CSrcLoc() : ElfApi::GetSrcLoc(static_cast<U32>(m_ScopePC));
  expression.Evaluate(scope);
  ++m_EvaluationCount;
  CSymbol result = expression.GetResult();
  // This test has to come before SetName, which puts the expression's text in as the name. After
  // it, a result with neither name nor type could no longer be told apart and would be flagged as
  // a root as well.
  if (!result.GetName().isEmpty() || !result.GetTypeName().isEmpty())
    result.SetRootFlag(true);
  result.SetName(expression.GetText());
  result.SetExpression(QString());
  return result;
}

QList<CSymbol> CWatchWindow::EvaluateRows(const QList<QModelIndex>& indexes)
{
  QList<CExpression>& expressions = m_WatchModel->Expressions();
  const int count = indexes.isEmpty() ? expressions.size() : indexes.size();
  QList<CSymbol> results;
  results.reserve(count);
  for (int i = 0; i < count; ++i) {
    const QModelIndex index = indexes.isEmpty() ? m_WatchModel->index(i, 0) : indexes.at(i);
    if (!index.isValid())
      continue;
    const int row = index.row();
    // Evaluated in place: the tree built at the first evaluation is kept.
    CExpression none;
    // A row beyond the expression list gets an empty expression, so the results keep one entry per
    // valid index.
    results.append(EvaluateRow(row < expressions.size() ? expressions[row] : none, row));
  }
  return results;
}

void CWatchWindow::ResetKeepingView()
{
  // The base class versions are named on purpose: this class's own BackupState and RestoreState
  // would throw the rows away and evaluate every expression again.
  CModelViewWindow::BackupState(0);
  m_WatchModel->ClearAttribute(ITEM_ROLE_READ_STATE);
  // Nothing changes between the two calls; the empty reset only makes attached views ask for the
  // rows again.
  m_WatchModel->BeginReset();
  m_WatchModel->EndReset();
  emit ContentChanged();
  CModelViewWindow::RestoreState(0, DNR_COLUMN_WIDTHS);
  // The reset dropped every read state: the rows shown, the replaced one's
  // members among them, are read again.
  UpdateData();
}

void CWatchWindow::UpdateAllExpressions()
{
  if (!m_WatchModel || m_WatchModel->Expressions().isEmpty())
    return;
  QElapsedTimer timer;
  timer.start();
  const QList<CSymbol> results = EvaluateRows({});
  LogInfoToFile(QStringLiteral("Watched Data Window: evaluated expressions in ") + FormatElapsedMs(timer.nsecsElapsed()));
  if (results.size() == GetRowCount(false)) {
    if (m_WatchModel->UpdateSymbols(results, {}))
      ResetKeepingView();
    else
      UpdateData();
  } else {
    // Rows and expressions out of step: the list is made again from the results.
    CModelViewWindow::BackupState(0);
    m_WatchModel->ClearRows();
    QSymbolList symbols;
    QList<CSymbol> copies = results;
    // The symbol list holds pointers, so copies has to outlive the AddSymbols call and must not
    // grow after this loop.
    for (CSymbol& symbol : copies)
      symbols.append(&symbol);
    AddSymbols(symbols);
    CModelViewWindow::RestoreState(0, DNR_COLUMN_WIDTHS);
  }
  LogInfoToFile(QStringLiteral("Watched Data Window: updated in ") + FormatElapsedMs(timer.nsecsElapsed()));
}

// ---- The list ----

bool CWatchWindow::InsertExpression(const QString& text, int row)
{
  if (text.isEmpty())
    return false;
  SetEvaluationScope();
  CExpression expression(text);
  const CSymbol result = EvaluateRow(expression, row);
  const bool wasEmpty = m_WatchModel->GetRootCount() == 0;
  if (InsertSymbol(result, row)) {
    // Done only after the model has taken the row, and at the same position, so that expressions
    // and rows stay in step.
    m_WatchModel->Expressions().insert(row, expression);
    m_WatchModel->NoteDataLoc(result);
    // The expression readable from the first row on.
    if (wasEmpty && IsVisible())
      ResizeColumn(SYM_COL_NAME, false, 0);
  }
  Update(LastKnownPC());
  return true;
}

bool CWatchWindow::AddSymbol(QString text)
{
  return InsertExpression(text, m_WatchModel->Expressions().size());
}

void CWatchWindow::AddSymbol(CSymbol symbol)
{
  if (symbol.GetName().isEmpty() || (!symbol.IsRootVariable() && !symbol.HasParent()))
    return;
  AddSymbol(symbol.GetExpression());
}

void CWatchWindow::AddSymbols(QSymbolList symbols)
{
  QStringList texts;
  for (CSymbol* symbol : symbols) {
    if (symbol && !symbol->GetName().isEmpty())
      texts << symbol->GetExpression();
  }
  AddSymbols(texts);
}

void CWatchWindow::AddSymbols(QStringList texts)
{
  if (texts.isEmpty())
    return;
  QElapsedTimer timer;
  timer.start();
  SetEvaluationScope();
  QList<CExpression>& expressions = m_WatchModel->Expressions();
  QList<CSymbol> results;
  // Repeats within the list count toward the keys as the rows above will.
  QHash<QString, U32> repeats;
  const int firstRow = m_WatchModel->GetRootCount();
  for (const QString& text : texts) {
    if (text.isEmpty())
      continue;
    CExpression expression(text);
    // GetKeyForRow counts equal rows already in the model, and repeats counts those added by this
    // call, whose rows do not exist yet. With x in row 0 and x, x to be added, the keys are the
    // hash of x plus 1 and plus 2, the ones the finished rows will have.
    const U32 key = m_WatchModel->GetKeyForRow(text, firstRow) + repeats[text]++;
    results.append(EvaluateRow(expression, key));
    expressions.append(expression);
  }
  LogInfoToFile(QStringLiteral("Watched expressions evaluated in ") + FormatElapsedMs(timer.nsecsElapsed()));
  QSymbolList symbols;
  // The pointers are taken only now that results is complete, because a further append could move
  // its elements.
  for (CSymbol& symbol : results) {
    m_WatchModel->NoteDataLoc(symbol);
    symbols.append(&symbol);
  }
  ClearCurrentIndex();
  const bool wasEmpty = m_WatchModel->GetRootCount() == 0;
  m_WatchModel->AppendRootSymbols(symbols, false);
  UpdateData();
  emit ContentChanged();
  if (wasEmpty && m_WatchModel->GetRootCount() > 0 && IsVisible())
    ResizeColumn(SYM_COL_NAME, false, 0);
  Update(LastKnownPC());
}

int CWatchWindow::ExpressionRowOf(const QString& text, bool last) const
{
  const QList<CExpression>& expressions = m_WatchModel->Expressions();
  int found = -1;
  for (int row = 0; row < expressions.size(); ++row) {
    if (expressions.at(row).GetText() == text) {
      found = row;
      if (!last)
        break;
    }
  }
  return found;
}

void CWatchWindow::RemoveSymbol(QString text, bool keepItemAttribs)
{
  QList<CExpression>& expressions = m_WatchModel->Expressions();
  const QModelIndex current = MapToSource(GetCurrentIndex());
  if (current.isValid() && !current.parent().isValid() && current.row() < expressions.size() &&
      expressions.at(current.row()).GetText() == text) {
    // Of two equal expressions, the selected one goes.
    const QModelIndex row = current.sibling(current.row(), 0);
    // The expression has to go before BackupState copies the list, or RestoreState, which adds
    // every copied expression again, would bring it back. The attributes go before the backup for
    // the same reason, and while the row is still there to identify them.
    expressions.removeAt(row.row());
    if (!keepItemAttribs)
      RemoveItemAttributes(row, true, true);
    BackupState(0);
    m_WatchModel->RemoveRootSymbol(row);
    RestoreState(0, 0);
    emit ContentChanged();
    return;
  }
  // No matching row is selected, so the first of equal expressions goes.
  const int row = ExpressionRowOf(text, false);
  if (row < 0)
    return;
  m_WatchModel->RemoveExpression(row);
  CSymbolsWindow::RemoveSymbol(m_WatchModel->index(row, 0), keepItemAttribs);
}

void CWatchWindow::InsertItem(QString text, QString before)
{
  if (text.isEmpty())
    return;
  if (m_WatchModel->Expressions().isEmpty()) {
    AddSymbol(text);
    return;
  }
  const int ps = ExpressionRowOf(text, true);
  const int pb = ExpressionRowOf(before, true);
  // Equal rows mean either the same expression, where nothing has to move, or both missing at -1,
  // where the text is appended.
  if (ps == pb) {
    if (ps < 0)
      AddSymbol(text);
    return;
  }
  if (ps >= 0)
    RemoveSymbol(text, true);
  if (pb < 0) {
    AddSymbol(text);
    return;
  }
  RemoveSymbol(before, true);
  // Rows as they were before the removals: the two exchange places.
  if (ps < 0) {
    InsertExpression(text, pb);
  } else if (ps < pb) {
    // The smaller row is filled first, because the larger one counts it. In a, b, c, d with text a
    // and before c, the removals leave b, d; inserting c at 0 and then a at 2 gives c, b, a, d.
    InsertExpression(before, ps);
    InsertExpression(text, pb);
  } else {
    InsertExpression(text, pb);
    InsertExpression(before, ps);
  }
}

void CWatchWindow::SetItemText(const QModelIndex& index, QString text)
{
  if (!index.isValid() || index.parent().isValid())
    return;
  const int row = index.row();
  if (row < 0 || row >= m_WatchModel->Expressions().size())
    return;
  const QString old = m_WatchModel->index(row, SYM_COL_NAME).data(Qt::DisplayRole).toString();
  if (text == old)
    return;
  // The new text is appended as the last row, not put where the old one was. An empty text just
  // removes the row, since InsertExpression refuses it.
  RemoveSymbol(m_WatchModel->Expressions().at(row).GetText(), true);
  AddSymbol(text);
}

QModelIndex CWatchWindow::GetModelIndex(const QString& text, Qt::CaseSensitivity cs) const
{
  QList<QModelIndex> candidates;
  const QModelIndex current = MapToSource(GetCurrentIndex());
  if (current.isValid())
    candidates << current.sibling(current.row(), 0);
  candidates += GetUpdateIndexes(0);
  for (const QModelIndex& candidate : candidates) {
    CSymbol* symbol = GetSymbol(candidate);
    // Members can match here by their own expression; the search at the end knows top-level rows
    // only.
    if (symbol && QString::compare(symbol->GetExpression(), text, cs) == 0)
      return candidate;
  }
  // A watched expression scrolled out of view is still watched.
  const QList<CExpression>& expressions = m_WatchModel->Expressions();
  for (int row = 0; row < expressions.size(); ++row) {
    if (QString::compare(expressions.at(row).GetText(), text, cs) == 0)
      return m_WatchModel->index(row, 0);
  }
  return QModelIndex();
}

// ---- Updates ----

void CWatchWindow::Update(U32)
{
  if (!IsOpen() || !m_UpdateTimer)
    return;
  // Each call starts the wait again: calls at 0, 20 and 40 ms lead to one evaluation at about 90
  // ms, not to three.
  m_UpdateTimer->stop();
  m_UpdateTimer->setInterval(kUpdateDelayMs);
  m_UpdateTimer->start();
}

void CWatchWindow::OnCallFrameEvaluated(int)
{
  if (!m_UpdateTimer)
    return;
  m_UpdateTimer->setInterval(kUpdateDelayMs);
  m_UpdateTimer->start();
}

// A local's place is known only once its frame is: an evaluation made
// before the unwind completed found none.
void CWatchWindow::OnCallStackUnwinded()
{
  OnCallFrameEvaluated(CCallStack::Instance()->GetSelectedFrame());
}

void CWatchWindow::OnUpdateTimerTimeout()
{
  // The selected frame or the PC may have changed since the last evaluation, and EvaluateRow uses
  // the scope without setting it.
  SetEvaluationScope();
  UpdateAllExpressions();
}

void CWatchWindow::OnDeviceWriteAccess()
{
  // A write may have changed what any row shows, so the read states are dropped for the whole
  // model, not for one item.
  m_WatchModel->ClearAttribute(ITEM_ROLE_READ_STATE);
  Update(LastKnownPC());
}

void CWatchWindow::BackupState(int stateId)
{
  m_ExpressionsBackup = m_WatchModel->Expressions();
  // Kept whether or not the view is open: a rebuild must not lose them.
  m_WatchModel->BackupAttributes();
  CSymbolsWindow::BackupState(stateId);
}

void CWatchWindow::RestoreState(int stateId, U32 doNotRestoreFlags)
{
  QStringList texts;
  for (const CExpression& expression : m_ExpressionsBackup)
    texts << expression.GetText();
  // The order matters. ClearRows leaves the attributes alone, RestoreAttributes puts the saved
  // ones back, and only then does AddSymbols evaluate, because EvaluateRow looks up the memory
  // zone by key. The base goes last, when there are rows to apply its state to.
  m_WatchModel->ClearRows();
  m_WatchModel->RestoreAttributes();
  AddSymbols(texts);
  CSymbolsWindow::RestoreState(stateId, doNotRestoreFlags);
}

bool CWatchWindow::IsEmpty() const
{
  // The entry row counts as content: the constructor switches it on, and the view then stays
  // visible even with no expression watched.
  if (HasEntryRow())
    return false;
  return !m_WatchModel || m_WatchModel->Expressions().isEmpty();
}

QString CWatchWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  return QStringLiteral("No variables watched");
}

void CWatchWindow::OnContentChanged()
{
  if (m_View)
    m_View->setVisible(!IsEmpty());
  CSymbolsWindow::OnContentChanged();
}

void CWatchWindow::OnItemExpanded(const QModelIndex& index)
{
  CSymbolsWindow::OnItemExpanded(index);
  // Only an expansion with the left mouse button down is saved. One made by code without it leaves
  // the saved state as it is.
  if (QGuiApplication::mouseButtons() & Qt::LeftButton)
    CModelViewWindow::BackupState(0);
}

void CWatchWindow::OnItemCollapsed(const QModelIndex& index)
{
  CSymbolsWindow::OnItemCollapsed(index);
  CModelViewWindow::BackupState(0);
}

void CWatchWindow::OnActionAddTriggered()
{
  TriggerCommand(kWatchDialog);
}

void CWatchWindow::OnProjectFileClosed(QString)
{
  Clear();
}

// ---- Context menu ----

void CWatchWindow::OnContextMenuRequested(QPoint pos)
{
  auto* menu = new CPopupMenu(this);
  const QModelIndex index = MapToSource(GetCurrentIndex());
  if (index.isValid()) {
    // Only top-level rows can be removed, as members have no entry of their own in the expression
    // list.
    if (!index.parent().isValid() && actionSymRemove)
      menu->addAction(actionSymRemove);
    QList<QAction*> actions = GetDataBreakpointActions();
    actions << GetCommandAction(kDataGraphAdd);
    for (QAction* action : actions) {
      if (action)
        menu->addAction(action);
    }
    menu->addSeparator();
    for (int command : {kViewSource, kViewData}) {
      if (QAction* action = GetCommandAction(command))
        menu->addAction(action);
    }
  }
  menu->addSeparator();
  if (!index.isValid())
    menu->addSeparator();
  AddFormatMenus(pos, menu);
  // The same capability decides whether UpdateRefreshColumn shows the Refresh column.
  if (CDevice::Instance()->Caps[HW_CAP_BMA].load() != 0 && index.isValid()) {
    menu->addSeparator();
    AddRefreshRateMenu(menu, index);
    AddMemZoneMenu(menu, index);
  }
  if (!menu->isEmpty())
    menu->addSeparator();
  AddExpandCollapseActions(menu);
  menu->addSeparator();
  if (actionWinAdd)
    menu->addAction(actionWinAdd);
  if (!IsEmpty() && actionWinClear)
    menu->addAction(actionWinClear);
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar) {
    if (!menu->isEmpty())
      menu->addSection(QString());
    menu->addAction(actionToggleFilterBar);
  }
  ShowSymbolsMenu(pos, menu);
}
