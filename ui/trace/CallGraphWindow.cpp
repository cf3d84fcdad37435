/*
 * Analyses the open program's call graph, shows it as a tree, and keeps the user's place in it by
 * paths of function rows, since a rebuild replaces the nodes that indexes refer to. Rebuilds that
 * keep expansions run in a fixed order: BackupState, build, RestoreState. The restore replays each
 * saved path through SelectPath, which has the model create the nodes before it looks them up in
 * the view. View indexes reach their node through NodeOfViewIndex, because the view's model lies
 * on top of the tree model. Commands act on the current node and send a source location, an
 * address or a name to the dispatcher.
 */
#include "ui/trace/CallGraphWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/ConsoleCommandLine.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "symbols/elf/ElfCallGraph.h"
#include "symbols/store/ElfApi.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "ui/framework/WindowRegistry.h"
#include "ui/trace/CallGraphDataModel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace {

// Expanded items deeper than this are not remembered.
constexpr int kMaxRememberedDepth = 32;
// The symbol store's file kind of a C++ program.
constexpr U32 kCppProgram = 2;

const char kSourceIcon[] = "document-attribute-c.png";
const char kNoSourceIcon[] = "document-block.png";

// A location the source window can show: a line of a file on this disk.
// Library code compiled elsewhere (libgcc's) has lines, but no file here.
bool HasSource(const CSrcLoc& location)
{
  // The usability test comes first, so the file lookup runs only for a location that passed it.
  return location.IsUsable() && ElfApi::IsSrcFilePresent(location.file);
}

// A wait cursor for the scope of a long analysis.
class WaitCursor {
public:
  // Qt stacks override cursors, so scopes may nest: UpdateAsync holds one while the Init it calls
  // pushes a second. Each destructor pops one entry, on early returns too.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // A copy would pop the cursor stack a second time for a single push.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

CCallGraphWindow* CCallGraphWindow::Instance(QWidget* parent)
{
  // The constructor is private; the lambda may call it because it is written inside a member
  // function, and the registry calls the lambda.
  return CWindowRegistry::Instance<CCallGraphWindow>(parent, [](QWidget* p) { return new CCallGraphWindow(p); });
}

bool CCallGraphWindow::Exists()
{
  return CWindowRegistry::Exists<CCallGraphWindow>();
}

CCallGraphWindow::CCallGraphWindow(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Call Graph"))
{
  setObjectName(QStringLiteral("CallGraphWindow"));
  resize(220, 294);
  // No maximum width: a wider dock shows all six columns.
  setMinimumWidth(220);
  setWindowIcon(GetIcon(QStringLiteral("node.png")));

  // The model must exist before InitUi, which sizes columns through the view, and before Clear,
  // which empties the model and refreshes the actions InitUi makes.
  m_model = new CCallGraphDataModel(this);
  auto* view = new CTreeView(this, true);
  setCentralWidget(view);
  SetView(view, true);
  SetModel(m_model);
  // The analysis describes the program file, whatever the target does.
  SetFlag(WF_CLEAR_ON_HIDE, false);
  SetFlag(WF_CLEAR_ON_DISCONNECT, false);
  SetFlag(WF_FILTER_BAR_SHOWN, true);

  InitUi();
  InitConnections();
  Clear();
}

CCallGraphWindow::~CCallGraphWindow()
{
  CWindowRegistry::Leave(this);
  // The model is also a child object of the window. Deleting it here takes it off the child list,
  // so QObject's own cleanup does not delete it again.
  delete m_model;
  m_model = nullptr;
}

void CCallGraphWindow::InitUi()
{
  actionCallGraphViewCallSite = MakeFormAction(this, "actionCallGraphViewCallSite");
  actionCallGraphViewImpl = MakeFormAction(this, "actionCallGraphViewImpl");
  actionCallGraphGroupCallees = MakeFormAction(this, "actionCallGraphGroupCallees");
  actionCallGraphShowMaxPath = MakeFormAction(this, "actionCallGraphShowMaxPath");
  actionCallGraphGroupByRootFuncs = MakeFormAction(this, "actionCallGraphGroupByRootFuncs");
  SetFormActionTexts({
    {actionCallGraphViewCallSite, "View &Call Site", "", "Displays the call site of the selected function", "Ctrl+L"},
    {actionCallGraphViewImpl, "View &Implementation", "View Implementation",
     "Displays the implementation of the selected function", "Ctrl+I"},
    {actionCallGraphGroupCallees, "&Group Callees", "Group Callees", nullptr, "Ctrl+G"},
    {actionCallGraphShowMaxPath, "&Show path with max stack usage", "Show path with max stack usage", nullptr,
     "Ctrl+P"},
    {actionCallGraphGroupByRootFuncs, "Group By &Root Functions", "Show only root function on top level", nullptr,
     "Ctrl+R"},
  });
  actionCallGraphGroupCallees->setCheckable(true);
  actionCallGraphGroupCallees->setChecked(true);
  // Starts checked to agree with m_rootFuncs, which starts true; UpdateActions later takes the
  // state from the preference.
  actionCallGraphGroupByRootFuncs->setCheckable(true);
  actionCallGraphGroupByRootFuncs->setChecked(true);
  actionCallGraphViewCallSite->setIcon(GetIcon(QLatin1String(kSourceIcon)));
  actionCallGraphViewImpl->setIcon(GetIcon(QLatin1String(kSourceIcon)));
  LinkWindowActions(this);

  // Its dock shows the dock's own title while the window has none.
  setWindowTitle(QString());
  setContextMenuPolicy(Qt::CustomContextMenu);
  GetView()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Focus given to the window lands in the view's viewport, so the keyboard works on the tree at
  // once.
  setFocusProxy(GetView()->viewport());

  // One entry per column in the order of the CG_COL_ values. A column added without an entry here
  // would get flags of 0.
  const U8 columnFlags[CG_COL_COUNT] = {COLUMN_FLAG_TEXT, COLUMN_FLAG_DEC, COLUMN_FLAG_DEC,
                                        COLUMN_FLAG_DEC,  COLUMN_FLAG_TEXT, COLUMN_FLAG_HEX};
  for (int col = 0; col < CG_COL_COUNT; ++col)
    SetColumnFlags(col, columnFlags[col]);
  ResizeColumn(CG_COL_CALL_SITE, true, 0);
  ApplyNameColumnHint();
  SetColumnQuantileFit(CG_COL_DEPTH, false);

  // Their hot keys work inside the window and its view.
  for (QAction* action : {actionCallGraphViewCallSite, actionCallGraphViewImpl, actionCallGraphGroupCallees,
                          actionCallGraphShowMaxPath, actionCallGraphGroupByRootFuncs}) {
    addAction(action);
    GetView()->addAction(action);
  }
}

void CCallGraphWindow::InitConnections()
{
  CModelViewWindow::InitConnections();
  // Without the actions of InitUi only the connections of the base are made.
  if (!actionCallGraphViewCallSite)
    return;
  const std::pair<QAction*, void (CCallGraphWindow::*)()> slotsOfActions[] = {
    {actionCallGraphViewCallSite, &CCallGraphWindow::OnActionViewCallSiteTriggered},
    {actionCallGraphViewImpl, &CCallGraphWindow::OnActionViewImplementationTriggered},
    {actionCallGraphShowMaxPath, &CCallGraphWindow::OnActionViewStackUsagePathTriggered},
    {actionCallGraphGroupCallees, &CCallGraphWindow::OnActionGroupCalleesTriggered},
    {actionCallGraphGroupByRootFuncs, &CCallGraphWindow::OnActionViewModeTriggered},
  };
  // Bracketed as CWindow::Connect brackets a command, so the console echoes
  // the call and clears its arguments.
  for (const auto& entry : slotsOfActions) {
    // Qt calls slots in the order they were connected, so these three lines must keep their order.
    // UniqueConnection keeps a repeated InitConnections from running a command twice per trigger.
    connect(entry.first, SIGNAL(triggered()), this, SLOT(OnActionTriggered()), Qt::UniqueConnection);
    connect(entry.first, &QAction::triggered, this, entry.second, Qt::UniqueConnection);
    connect(entry.first, SIGNAL(triggered()), this, SLOT(OnActionPerformed()), Qt::UniqueConnection);
  }
  connect(GetView(), &QWidget::customContextMenuRequested, this, &CCallGraphWindow::OnContextMenuRequested,
          Qt::UniqueConnection);
}

void CCallGraphWindow::ApplyNameColumnHint()
{
  SetColumnQuantileFit(CG_COL_NAME, ElfApi::GetSrcLanguage() == kCppProgram);
}

// ---- Content ----

void CCallGraphWindow::Init()
{
  // A window that is not open skips the analysis and keeps whatever tree it has.
  if (!m_model || !IsOpen())
    return;
  {
    WaitCursor wait;
    ApplyNameColumnHint();
    // Must precede Build: nodes copy their values out of the table, so a tree built first would
    // show the previous analysis.
    CallGraph_Analyse();
    // The view's expansions end with the old tree.
    m_model->ClearAttribute(ITEM_ROLE_EXPANDED);
    m_model->Build();
  }
  // Sent after the block has ended, so listeners run with the normal cursor and find the finished
  // tree.
  emit ContentChanged();
  // Fitted to the new rows; columns the user made wider stay so.
  if (IsVisible())
    ResizeColumns(false);
}

void CCallGraphWindow::Rebuild()
{
  // Unlike Init this runs no new analysis; the table is unchanged and only its arrangement in the
  // tree differs. The paths must be saved before the expansion attributes are cleared, and the
  // caller has already checked m_model.
  BackupState(0);
  m_model->ClearAttribute(ITEM_ROLE_EXPANDED);
  m_model->Build();
  RestoreState(0, 0);
}

void CCallGraphWindow::Clear()
{
  // The current index goes first, while the node behind it still exists. m_paths is left alone, so
  // the remembered expansions outlive the tree and can be applied to the next one.
  ClearCurrentIndex();
  if (m_model) {
    m_model->Clear();
    m_model->ClearAttribute(-1);
  }
  CModelViewWindow::Clear();
  UpdateActions();
}

bool CCallGraphWindow::IsEmpty() const
{
  // Asks the model rather than the view, so a filter that hides every row does not make the window
  // count as empty.
  return !m_model || m_model->TopLevel().isEmpty();
}

QString CCallGraphWindow::GetEmptyWindowText(DEBUG_STATES) const
{
  // Filled from the program file, whatever the target does.
  return QStringLiteral("no symbols");
}

CallGraphNode* CCallGraphWindow::NodeOfViewIndex(const QModelIndex& index) const
{
  if (!m_model || !index.isValid())
    return nullptr;
  // The index may lie in any column, as after a click on a stack value; the lookup goes through
  // column 0 of the same row.
  return m_model->NodeOf(MapToSource(index.sibling(index.row(), 0)));
}

CallGraphNode* CCallGraphWindow::GetCurrentNode() const
{
  return NodeOfViewIndex(GetCurrentIndex(-1));
}

// ---- Paths ----

void CCallGraphWindow::UpdateAsync(const QString& function)
{
  // Stored before any check, so GetFunction returns the text even when no path to the function is
  // found.
  m_function = function;
  if (!m_model)
    return;
  WaitCursor wait;
  // Shown just now with nothing analysed yet.
  if (IsEmpty())
    Init();
  const QList<U32> path = m_model->FindCallPath(function);
  if (!path.isEmpty())
    SelectPath(path, true);
}

void CCallGraphWindow::SelectPath(const QList<U32>& path, bool select)
{
  CTreeView* view = GetView();
  QAbstractItemModel* viewModel = view ? view->model() : nullptr;
  if (!m_model || !viewModel || path.isEmpty())
    return;
  // Nodes are created as the tree is expanded, so the model first makes those along the path; the
  // search below could not find rows that do not exist yet.
  m_model->ExpandModelPath(path);
  // The item of the last entry found.
  QModelIndex parent;
  bool lastFound = false;
  // Walks the view one level per entry. For the path {5, 9, 12}, row 5 is sought at the top and 9
  // among its children. If a filter hides 9, then 12 is sought among the children of 5 as well.
  // The selection follows only if 12 itself was found, at i = 2; otherwise lastFound stays false
  // and the current item is kept.
  for (int i = 0; i < path.size(); ++i) {
    QModelIndex found;
    const int rows = viewModel->rowCount(parent);
    for (int row = 0; row < rows && !found.isValid(); ++row) {
      const QModelIndex item = viewModel->index(row, 0, parent);
      const CallGraphNode* node = NodeOfViewIndex(item);
      // Compares table rows, which name the function and not the call. Where several siblings
      // share a row, the first in view order is taken.
      if (node && node->function.row == path[i])
        found = item;
    }
    // An entry without item is skipped: the next one is looked for among
    // the same children.
    if (!found.isValid())
      continue;
    // The final item is expanded too: a path from CollectExpandedPaths ends at an item that was
    // itself expanded.
    ExpandItem(found);
    parent = found;
    lastFound = i == path.size() - 1;
  }
  if (select && lastFound) {
    SetCurrentIndex(parent);
    // The names deep down the path stay readable.
    if (IsVisible())
      ResizeColumn(CG_COL_NAME, false, 2);
    ScrollTo(parent, QAbstractItemView::PositionAtCenter);
  }
}

// ---- View states ----

void CCallGraphWindow::CollectExpandedPaths(const QModelIndex& index, QList<U32>& path,
                                            QList<QList<U32>>& paths) const
{
  const QAbstractItemModel* viewModel = GetView()->model();
  // The path's length equals the tree level of the children about to be read, so levels 0 to 31
  // are recorded and a path holds at most 32 rows. This also bounds the recursion.
  if (path.size() >= kMaxRememberedDepth)
    return;
  const int rows = viewModel->rowCount(index);
  for (int row = 0; row < rows; ++row) {
    const QModelIndex child = viewModel->index(row, 0, index);
    const CallGraphNode* node = NodeOfViewIndex(child);
    // A collapsed item ends the descent, so expansions hidden beneath it are not recorded.
    if (!node || !GetView()->isExpanded(child))
      continue;
    // One list serves the whole walk: the row is added for the descent and removed afterwards. If
    // row 3 is expanded with row 7 expanded below it, {3} and {3, 7} are stored, parents before
    // children.
    path.append(node->function.row);
    paths.append(path);
    CollectExpandedPaths(child, path, paths);
    path.removeLast();
  }
}

void CCallGraphWindow::BackupState(int stateId)
{
  // An empty tree leaves the earlier entry in place. A backup taken after the content was cleared
  // would otherwise replace the remembered paths with none.
  if (IsEmpty() || !GetView() || !GetView()->model())
    return;
  // Kept per state id: each program opened in turn gets its own back.
  QList<QList<U32>> paths;
  QList<U32> path;
  CollectExpandedPaths(QModelIndex(), path, paths);
  m_paths.insert(stateId, paths);
  CModelViewWindow::BackupState(stateId);
}

void CCallGraphWindow::RestoreState(int stateId, U32 doNotRestoreFlags)
{
  // An unknown state id gives an empty list, and no item is expanded. The local copy stays intact
  // even if m_paths changes while items expand.
  const QList<QList<U32>> paths = m_paths.value(stateId);
  if (GetView()) {
    // Painting is held back while the paths are replayed, so the view does not redraw after each
    // expansion.
    GetView()->setUpdatesEnabled(false);
    for (const QList<U32>& path : paths)
      SelectPath(path, false);
    GetView()->setUpdatesEnabled(true);
  }
  // The rest of the view state; the paths stand for its expansions.
  CModelViewWindow::RestoreState(stateId, doNotRestoreFlags | DNR_EXPANSION);
}

// ---- Actions ----

void CCallGraphWindow::UpdateActions()
{
  // Before InitUi has made the actions there is nothing of this window's own to update.
  if (!actionCallGraphViewCallSite) {
    CModelViewWindow::UpdateActions();
    return;
  }
  const CallGraphNode* node = GetCurrentNode();
  const bool callSites = node && !node->callSites.isEmpty();
  // A top-level function has no call site: the entry stays, disabled.
  SetActionAvailable(actionCallGraphViewCallSite, callSites);
  // Stays available even without a current item; the handler then returns without a command.
  SetActionAvailable(actionCallGraphViewImpl, true);
  actionCallGraphViewImpl->setVisible(true);
  // The icons announce where each action leads, so these tests must match those in the two
  // handlers: the source window when the file is present, else the disassembly.
  const bool implSource = node && HasSource(node->location);
  const bool callSiteSource = node && !node->callSiteLocations.isEmpty() && HasSource(node->callSiteLocations.first());
  actionCallGraphViewImpl->setIcon(GetIcon(QLatin1String(implSource ? kSourceIcon : kNoSourceIcon)));
  actionCallGraphViewCallSite->setIcon(GetIcon(QLatin1String(callSiteSource ? kSourceIcon : kNoSourceIcon)));
  // setChecked emits toggled but not triggered, so following the preference here does not run
  // OnActionViewModeTriggered and write it back.
  actionCallGraphGroupByRootFuncs->setChecked(GetPrefValue(PREF_CG_GROUP_BY_ROOT_FUNCS) == 1);
  CModelViewWindow::UpdateActions();
}

void CCallGraphWindow::OnActionViewCallSiteTriggered()
{
  const CallGraphNode* node = GetCurrentNode();
  if (!node)
    return;
  // A callee with several call sites leads to the first one. Without a source file the call's
  // address goes to the disassembly, as hex text.
  if (!node->callSiteLocations.isEmpty() && HasSource(node->callSiteLocations.first()))
    PerformCommand(kViewSource, CSrcLoc::ToString(node->callSiteLocations.first()));
  else if (!node->callSites.isEmpty())
    PerformCommand(kViewDisassembly, FormatHex(node->callSites.first(), 8, true, false));
}

void CCallGraphWindow::OnActionViewImplementationTriggered()
{
  const CallGraphNode* node = GetCurrentNode();
  if (!node)
    return;
  // The fallback passes the function's name, where the call site handler passes an address.
  if (HasSource(node->location))
    PerformCommand(kViewSource, CSrcLoc::ToString(node->location));
  else
    PerformCommand(kViewDisassembly, node->name);
}

void CCallGraphWindow::OnActionViewStackUsagePathTriggered()
{
  if (!m_model)
    return;
  // An empty path from the model makes SelectPath return with the view unchanged.
  SelectPath(m_model->GetMaxStackPath(MapToSource(GetCurrentIndex(0))), true);
}

void CCallGraphWindow::OnActionGroupCalleesTriggered()
{
  if (!m_model)
    return;
  // Qt flips a checkable action before it emits triggered, so isChecked is already the new choice.
  // The model must have it before Rebuild reads it.
  m_model->SetGroupCallees(actionCallGraphGroupCallees->isChecked());
  Rebuild();
}

void CCallGraphWindow::OnActionViewModeTriggered()
{
  // Through the preference command: the window rebuilds when it hears it.
  PerformEditPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, actionCallGraphGroupByRootFuncs->isChecked() ? 1 : 0, false,
                        true);
}

void CCallGraphWindow::SetPreference(int id, I64 value)
{
  // Values are compared as truth values: with m_rootFuncs true, a repeated 1 costs no new
  // analysis, while 0 does. The base receives the preference in either case.
  if (id == PREF_CG_GROUP_BY_ROOT_FUNCS && (value != 0) != m_rootFuncs) {
    m_rootFuncs = value != 0;
    // Taken before Init, which drops the expansions of the old tree.
    BackupState(0);
    Init();
    RestoreState(0, 0);
    UpdateActions();
  }
  CModelViewWindow::SetPreference(id, value);
}

// ---- Menus and mouse ----

void CCallGraphWindow::FillContextMenu(QMenu* menu)
{
  // Refreshed first, so the entries and icons match the item that is current as the menu opens.
  UpdateActions();
  menu->addAction(actionCallGraphViewCallSite);
  menu->addAction(actionCallGraphViewImpl);
  menu->addSeparator();
  menu->addAction(actionCallGraphShowMaxPath);
  menu->addSeparator();
  menu->addAction(actionCallGraphGroupByRootFuncs);
  menu->addAction(actionCallGraphGroupCallees);
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar)
    menu->addAction(actionToggleFilterBar);
  if (!menu->isEmpty())
    menu->addSeparator();
  AddExpandCollapseActions(menu);
}

void CCallGraphWindow::OnContextMenuRequested(QPoint pos)
{
  CTreeView* view = GetView();
  if (!view)
    return;
  CPopupMenu menu(this);
  FillContextMenu(&menu);
  if (menu.actions().isEmpty())
    return;
  CPopupMenu::InitIcons();
  // Qt reports the position of a scroll area's context menu in viewport coordinates, hence the
  // mapping through the viewport and not the view.
  menu.Exec(view->viewport()->mapToGlobal(pos));
}

void CCallGraphWindow::OnContentAreaClicked(QMouseEvent* event)
{
  CModelViewWindow::OnContentAreaClicked(event);
  OnMouseButtonPressed(event);
}

void CCallGraphWindow::OnMouseButtonPressed(QMouseEvent*)
{
  UpdateActions();
}

void CCallGraphWindow::OnItemDoubleClicked(const QModelIndex& modelIndex)
{
  // The index arrives in terms of the tree model. An item the view does not show maps to an
  // invalid index and is ignored.
  const QModelIndex index = MapFromSource(modelIndex);
  if (!index.isValid())
    return;
  const QModelIndex current = GetCurrentIndex(-1);
  // Compared by column 0, so a double click elsewhere in the current row does not move the current
  // index. The clicked row must be current before the handler below, which reads the current node.
  if (!current.isValid() || current.sibling(current.row(), 0) != index.sibling(index.row(), 0))
    SetCurrentIndex(index);
  OnActionViewImplementationTriggered();
}

// ---- Expansion ----

void CCallGraphWindow::OnItemAboutToExpand(const QModelIndex& index)
{
  // The base is called last, so the grandchildren exist when it handles the expansion. An item
  // without children needs neither the stack walk nor new nodes.
  CallGraphNode* node = NodeOfViewIndex(index);
  if (m_model && node && !node->children.isEmpty()) {
    // The new nodes take the values of a walk from their top-level function.
    ELF_CalcStackUsage(node->TopLevel()->function.row);
    m_model->ExpandChildren(node);
  }
  CModelViewWindow::OnItemAboutToExpand(index);
}

// ---- Plug-ins ----

void CCallGraphWindow::OnPluginLoaded(QString filePath, PLUGIN_TYPES type)
{
  CModelViewWindow::OnPluginLoaded(filePath, type);
  if (type == PLUGIN_TYPE_CORE)
    Init();
}

void CCallGraphWindow::OnPluginReconfigured(QString filePath, PLUGIN_TYPES type)
{
  CModelViewWindow::OnPluginReconfigured(filePath, type);
  if (type != PLUGIN_TYPE_CORE)
    return;
  // Init discards the expansions, so they are carried around the new analysis. State id 0 is the
  // one Rebuild and SetPreference use too, and each backup replaces the one before.
  BackupState(0);
  Init();
  RestoreState(0, 0);
}
