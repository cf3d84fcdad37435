// The code profile window's actions: the Profile and Coverage commands and
// their dialog flows, NOP exclusion, options, navigation, the context menu
// and the export entry points.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/ConsoleCommandLine.h"
#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "device/CodeProfile.h"
#include "device/CoreModule.h"
#include "symbols/files/FileFinder.h"
#include "ui/framework/PopupMenu.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CodeProfileCommands.h"
#include "ui/trace/CodeProfileDataModel.h"
#include "ui/trace/CodeProfileExportDataModel.h"
#include "ui/trace/CodeProfileExportDialog.h"
#include "ui/trace/CodeProfileFilterDialog.h"
#include "ui/trace/CodeProfileWindow.h"
#include "ui/trace/CodeViewHooks.h"

#include <QAction>
#include <QHeaderView>

namespace {

// The first address of an item: its own start, else that of its first range.
U32 GetItemFirstAddress(const CodeProfileItem& item)
{
  // Address 0 counts as a real start only when the item has a size. An item with address 0 and
  // size 0, or with address 0xFFFFFFFF, falls through to its ranges: if its first range starts at
  // 0x8000, the result is 0x8000.
  if (item.address != 0xFFFFFFFF && !(item.address == 0 && item.size == 0))
    return item.address;
  // An item with neither an own start nor ranges gives 0, which callers cannot tell apart from a
  // real address 0.
  return item.ranges.isEmpty() ? 0 : item.ranges.first().start;
}

}  // namespace

// Creates the actions from one table and stores each in the window member its entry points to.
// Until this has run, actionCPToggleFilters is null, which UpdateActions takes as the sign that
// there are no actions to refresh yet.
void CCodeProfileWindow::CreateActions()
{
  struct Entry {
    // Address of the window member that receives the new action, so the loop can fill the members
    // without naming them.
    QAction** action;
    const char* name;
    const char* text;
    bool checkable;
    // Null for an action without an icon.
    const char* icon;
  };
  const Entry entries[] = {
    {&actionCPShowLoad, "actionCPShowLoad", "Show &Load", true, "clock-select.png"},
    {&actionCPShowCoverage, "actionCPShowCoverage", "Show &Coverage", true, "edit-percent.png"},
    {&actionCPReset, "actionCPReset", "&Reset Execution Counters", false, nullptr},
    {&actionCPToggleFilters, "actionCPToggleFilters", "&Apply Filter", false, "funnel--plus.png"},
    {&actionCPRemoveAllFilters, "actionCPRemoveAllFilters", "&Remove All Filters", false, "broom-filter.png"},
    {&actionCPFileOpen, "actionCPFileOpen", "Open F&ile", false, "folder-open-document-text.png"},
    {&actionCPToggleSymbolType, "actionCPToggleSymbolType", "&Toggle Symbol Type", true, nullptr},
    {&actionCPGroupBySrcFile, "actionCPGroupBySrcFile", "Group B&y Files", true, nullptr},
    {&actionProfileExport, "actionProfileExport", "&Export", false, "funnel--minus.png"},
    {&actionProfileExportCSV, "actionProfileExportCSV", "Export as CS&V", false, nullptr},
    {&actionProfileInclude, "actionProfileInclude", "&Include...", false, nullptr},
    {&actionProfileExclude, "actionProfileExclude", "E&xclude...", false, nullptr},
    {&actionCPExport, "actionCPExport", "&Export...", false, "drive-download.png"},
    {&actionCPShowInSource, "actionCPShowInSource", "Execution Counters in S&ource", true, nullptr},
    {&actionCPShowInDisassembly, "actionCPShowInDisassembly", "Execution Counters in Disasse&mbly", true, nullptr},
    {&actionCPExcludeFromLoad, "actionCPExcludeFromLoad", "Excluded From &Load", true, nullptr},
    {&actionCPExcludeFromCov, "actionCPExcludeFromCov", "Excluded From Code Covera&ge", true, nullptr},
    {&actionCoverageInclude, "actionCoverageInclude", "Include...", false, nullptr},
    {&actionCoverageExclude, "actionCoverageExclude", "Exclude...", false, nullptr},
    {&actionCoverageExcludeNOPs, "actionCoverageExcludeNOPs", "Exclude All &NOP Instructions", false, nullptr},
    {&actionCPShowFilters, "actionCPShowFilters", "&Show Filters...", false, "funnel--eye.png"},
    {&actionCPSortWithFilter, "actionCPSortWithFilter", "Sort Res&pects Filters", true, nullptr},
    {&actionCPParentRelativeLoad, "actionCPParentRelativeLoad", "Parent-Relative L&oad", true, nullptr},
  };
  for (const Entry& e : entries) {
    QAction* action = MakeFormAction(this, e.name);
    action->setText(QString::fromLatin1(e.text));
    action->setCheckable(e.checkable);
    // With this context a hot key fires only while the focus is in a widget that holds the action
    // or in one of its children, so the actions must also be added to widgets, as the last loop
    // does.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    if (e.icon)
      action->setIcon(GetIcon(QString::fromLatin1(e.icon)));
    *e.action = action;
  }
  // Linking waits until the loop is done, when every member named in the table points to its
  // action.
  LinkWindowActions(this);
  // Their hot keys work inside the window and its view.
  for (const Entry& e : entries) {
    addAction(*e.action);
    if (GetView())
      GetView()->addAction(*e.action);
  }
}

const CodeProfileItem& CCodeProfileWindow::GetCurrentItem() const
{
  // Without a model the callers get the empty item, so they can read its kind or call IsShown()
  // without testing for null.
  if (!m_model)
    return CodeProfileItem::Empty();
  return m_model->GetItem(m_model->GetCurrentIndex());
}

// ---- Options ----

void CCodeProfileWindow::SetModelFlag(U32 option, bool on)
{
  // The current index goes first, because an option such as grouping by file rearranges the tree
  // the index points into. UpdateActions below then works from the new state of the model.
  ClearCurrentIndex();
  if (m_model)
    m_model->SetOption(option, on);
  UpdateActions();
  ResortView();
}

void CCodeProfileWindow::OnActionToggleSymbolTypeTriggered() {}

void CCodeProfileWindow::OnActionGroupBySrcFileTriggered()
{
  // Qt flips a checkable action before it emits triggered(), so isChecked() is already the state
  // the user asked for. The other option handlers rely on this too.
  SetModelFlag(CP_OPTION_GROUP_BY_FILE, actionCPGroupBySrcFile->isChecked());
  ResizeColumn(0, true, 2);
}

void CCodeProfileWindow::OnActionSortWithFilterTriggered()
{
  SetModelFlag(CP_OPTION_SORT_WITH_FILTER, actionCPSortWithFilter->isChecked());
}

void CCodeProfileWindow::OnActionParentRelativeLoadTriggered()
{
  SetModelFlag(CP_OPTION_PARENT_RELATIVE_LOAD, actionCPParentRelativeLoad->isChecked());
}

void CCodeProfileWindow::OnActionShowProfileInSrcTriggered()
{
  // The choice is kept as a preference and not in the model. UpdateActions reads the same
  // preference back to set the check mark, so the mark also follows a change made elsewhere.
  PerformEditPreference(PREF_SHOW_SRC_CODE_PROFILE, actionCPShowInSource->isChecked() ? 1 : 0, false, true);
}

void CCodeProfileWindow::OnActionShowProfileInDATriggered()
{
  PerformEditPreference(PREF_SHOW_ASM_CODE_PROFILE, actionCPShowInDisassembly->isChecked() ? 1 : 0, false, true);
}

void CCodeProfileWindow::OnActionResetTriggered()
{
  ClearDataWithNotification();
}

// ---- Filters ----

void CCodeProfileWindow::OnActionToggleFiltersTriggered()
{
  if (m_model)
    m_model->ToggleFilters();
  SortItems(-1, -1);
  UpdateActions();
}

// Brings the model in line with the check mark the user has just flipped. It goes through a
// command carrying the item's match text instead of calling the model directly, and the closing
// UpdateActions sets the mark again from what the model then reports.
void CCodeProfileWindow::ToggleExclusion(QAction* action, int statistic, int excludeCommand, int includeCommand)
{
  const CodeProfileItem& item = GetCurrentItem();
  if (!m_model || !item.IsShown())
    return;
  const bool on = action->isChecked();
  // Performs a command only if the wanted state differs from the model's. For an item not yet
  // excluded, a click gives on = true against IsExcluded() = false, so the exclude command runs;
  // if both are already equal, nothing is performed.
  if (on != m_model->IsExcluded(item, statistic))
    PerformCommandWithText(on ? excludeCommand : includeCommand, item.GetMatchText());
  UpdateActions();
}

void CCodeProfileWindow::OnActionExcludeFromLoadTriggered()
{
  ToggleExclusion(actionCPExcludeFromLoad, CP_STAT_LOAD, kProfileExclude, kProfileInclude);
}

void CCodeProfileWindow::OnActionExcludeFromCovTriggered()
{
  ToggleExclusion(actionCPExcludeFromCov, CP_STAT_COVERAGE, kCoverageExclude, kCoverageInclude);
}

void CCodeProfileWindow::AppendFilterCommand(int command)
{
  // Formats the command with the arguments its record holds at this moment, so it must be called
  // while those still belong to the filter being recorded. The resulting texts are the history
  // that the Show Filters dialog lists.
  m_filterCommands.append(FormatCommandCall(GetCommandRecord(command)));
}

// Common path of the four Include and Exclude commands. With a pattern it records the command,
// adds the filter to the given statistic and sorts again; without one it asks the user.
void CCodeProfileWindow::RunFilterCommand(int command, bool include, int statistic)
{
  const QString pattern = GetCommandArg(command);
  if (pattern.isEmpty()) {
    // The dialog flow performs the commands itself with the pattern entered, so nothing is
    // recorded or filtered on this pass.
    RunDialogFlow(include);
    return;
  }
  AppendFilterCommand(command);
  if (m_model)
    m_model->AddFilters(QStringList{pattern}, include, statistic);
  SortItems(-1, -1);
  UpdateActions();
}

void CCodeProfileWindow::OnActionProfileExcludeTriggered()
{
  RunFilterCommand(kProfileExclude, false, CP_STAT_LOAD);
}

void CCodeProfileWindow::OnActionProfileIncludeTriggered()
{
  RunFilterCommand(kProfileInclude, true, CP_STAT_LOAD);
}

void CCodeProfileWindow::OnActionCoverageExcludeTriggered()
{
  RunFilterCommand(kCoverageExclude, false, CP_STAT_COVERAGE);
}

void CCodeProfileWindow::OnActionCoverageIncludeTriggered()
{
  RunFilterCommand(kCoverageInclude, true, CP_STAT_COVERAGE);
}

// Runs the filter dialog modally and reads the result before the dialog goes out of scope. Mode 0
// is used for including and 1 for excluding; OnActionShowFiltersTriggered uses 2 for display.
FILTER_DIALOG_RESULT CCodeProfileWindow::RunFilterDialog(int mode, const QString& pattern)
{
  CCodeProfileFilterDialog dialog(window());
  dialog.SetMode(U32(mode));
  dialog.ApplyMode();
  dialog.SetPattern(pattern);
  dialog.exec();
  return dialog.GetFilterResult();
}

void CCodeProfileWindow::RunDialogFlow(bool include)
{
  // The pattern starts out as the current item's match text, so filtering the selected item needs
  // no typing.
  const FILTER_DIALOG_RESULT result = RunFilterDialog(include ? 0 : 1, GetCurrentItem().GetMatchText());
  if (!result.accepted)
    return;
  // The two statistics are independent choices: with both chosen in an exclude dialog,
  // kProfileExclude and then kCoverageExclude are performed with the same pattern.
  if (result.load)
    PerformCommandWithText(include ? kProfileInclude : kProfileExclude, result.pattern);
  if (result.coverage)
    PerformCommandWithText(include ? kCoverageInclude : kCoverageExclude, result.pattern);
}

void CCodeProfileWindow::OnActionExcludeDialogTriggered()
{
  RunDialogFlow(false);
}

void CCodeProfileWindow::OnActionIncludeDialogTriggered()
{
  RunDialogFlow(true);
}

// Shows the recorded commands and, given a model, the items excluded from each statistic. The
// dialog's result is not read, so closing it changes no filter here.
void CCodeProfileWindow::OnActionShowFiltersTriggered()
{
  CCodeProfileFilterDialog dialog(window());
  dialog.SetMode(2);
  dialog.ApplyMode();
  dialog.ShowCommandHistory(m_filterCommands);
  if (m_model) {
    dialog.SetCoverageFilterTree(m_model->GetExcludedItems(CP_STAT_COVERAGE));
    dialog.SetLoadFilterTree(m_model->GetExcludedItems(CP_STAT_LOAD));
  }
  dialog.exec();
}

void CCodeProfileWindow::OnActionRemoveAllFiltersTriggered()
{
  if (m_model)
    m_model->RemoveAllFilters();
  // The history is emptied together with the filters; otherwise Show Filters would go on listing
  // commands that no longer have an effect.
  m_filterCommands.clear();
  BackupState(0);
  SortItems(-1, -1);
  UpdateActions();
}

// Tests each aligned address of the profile ranges for a NOP and returns the hits in the order of
// the ranges.
QList<U32> CCodeProfileWindow::FindNopAddresses() const
{
  QList<U32> nops;
  // An alignment of 0 is raised to 1, since it serves both as divisor and as step: 0 would divide
  // by zero below.
  const U32 alignment = std::max<U32>(Core::GetStaticInfo().instAlignment, 1);
  for (const CAddrRange& range : GetProfileRanges()) {
    const U64 end = range.GetEnd();
    // Rounds the start down to the alignment: with an alignment of 2, a range from 0x1003 is
    // scanned from 0x1002. The counter has 64 bits because a range may end at 0x100000000, a value
    // that a 32-bit counter would wrap around before reaching.
    U64 a = range.start == 0xFFFFFFFF ? range.start : range.start - range.start % alignment;
    for (; a < end; a += alignment)
      if (IsNopInst(a))
        nops.append(U32(a));
  }
  return nops;
}

// Turns every NOP address into a coverage exclusion of its own, recorded in the history as a
// separate command, but hands all of them to the model in a single call.
void CCodeProfileWindow::OnActionCoverageExcludeNOPsTriggered()
{
  const QList<U32> nops = FindNopAddresses();
  if (nops.isEmpty() || !m_model)
    return;
  QStringList patterns;
  for (U32 address : nops) {
    const QString text = FormatHex(address, 0, true, false);
    // AppendFilterCommand formats the call from the command's stored arguments, so these are set
    // anew for each address before it is recorded.
    SetCommandArgs(kCoverageExclude, text);
    AppendFilterCommand(kCoverageExclude);
    patterns << text;
  }
  // Sorting is off while the filters are added and the statistics recomputed, so the view does not
  // sort on half-updated values. The former setting is then restored and the items are sorted
  // once.
  const bool sorting = IsSortingEnabled();
  SetSortingEnabled(false);
  m_model->AddFilters(patterns, false, CP_STAT_COVERAGE);
  m_model->RecomputeStatistics();
  SetSortingEnabled(sorting);
  SortItems(-1, -1);
  UpdateActions();
  // The call is logged without its semicolons, as more text follows it. The number is that of the
  // addresses FindNopAddresses returned, not of the filters that were new.
  LogInfo(FormatCommandCall(GetCommandRecord(kCoverageExcludeNOPs)).remove(QLatin1Char(';')) +
          QStringLiteral(": filtered ") + QString::number(nops.size()) +
          QStringLiteral(" NOP instructions from the code coverage statistic"));
}

// ---- Actions' states ----

void CCodeProfileWindow::UpdateActions()
{
  // The base class may have to update its actions before CreateActions has made the ones of this
  // window.
  if (!actionCPToggleFilters) {
    CModelViewWindow::UpdateActions();
    return;
  }
  const CodeProfileItem& item = GetCurrentItem();
  const bool load = m_model && m_model->IsExcluded(item, CP_STAT_LOAD);
  const bool coverage = m_model && m_model->IsExcluded(item, CP_STAT_COVERAGE);
  // setChecked() does not emit triggered(), so bringing the marks in line with the model does not
  // start the exclusion handlers again.
  actionCPExcludeFromLoad->setChecked(load);
  actionCPExcludeFromCov->setChecked(coverage);
  // The toggle offers to include only if the item is excluded from both statistics. Excluded from
  // load alone, it still reads as Exclude. The doubled ampersand shows as a single one, while a
  // lone one marks the mnemonic.
  if (load && coverage) {
    actionCPToggleFilters->setText(QStringLiteral("&Include in Load && Code Coverage"));
    actionCPToggleFilters->setIcon(GetIcon(QStringLiteral("funnel--plus.png")));
  } else {
    actionCPToggleFilters->setText(QStringLiteral("E&xclude from Load && Code Coverage"));
    actionCPToggleFilters->setIcon(GetIcon(QStringLiteral("funnel--minus.png")));
  }
  actionCPShowInDisassembly->setChecked(GetPrefValue(PREF_SHOW_ASM_CODE_PROFILE) != 0);
  actionCPShowInSource->setChecked(GetPrefValue(PREF_SHOW_SRC_CODE_PROFILE) != 0);
  for (QAction* action :
       {actionProfileExport, actionProfileExportCSV, actionProfileExclude, actionCoverageExclude,
        actionCoverageExcludeNOPs})
    SetActionAvailable(action, true);
  // One flag serves both Include actions: an exclusion in either statistic makes both available.
  const bool anyExcluded =
    m_model && !(m_model->GetLoadFilters().excluded.isEmpty() && m_model->GetCoverageFilters().excluded.isEmpty());
  SetActionAvailable(actionProfileInclude, anyExcluded);
  SetActionAvailable(actionCoverageInclude, anyExcluded);
  CModelViewWindow::UpdateActions();
}

// ---- Navigation ----

void CCodeProfileWindow::OnItemClicked(const QModelIndex& modelIndex)
{
  // Runs before the test for a model, so the actions are refreshed even when there is nothing to
  // select.
  UpdateActions();
  if (!m_model)
    return;
  const CodeProfileItem& item = m_model->GetItem(modelIndex);
  const U32 kind = item.kind;
  // The item's kind decides which signals go out. A function sends its symbol, source location and
  // address, a file or line the last two, and an instruction its address alone.
  if (kind == CPI_FUNCTION || kind == CPI_NO_FUNCTION)
    emit FuncSelected(item.symbol);
  if (kind == CPI_FUNCTION || kind == CPI_FILE || kind == CPI_LINE || kind == CPI_NO_FUNCTION)
    emit SrcLocSelected(item.srcLoc, 0);
  if (kind == CPI_FUNCTION || kind == CPI_FILE || kind == CPI_LINE || kind == CPI_INST || kind == CPI_NO_FUNCTION)
    emit InstSelected(I64(GetItemFirstAddress(item)));
}

void CCodeProfileWindow::OnItemDoubleClicked(const QModelIndex& modelIndex)
{
  if (!m_model)
    return;
  const CodeProfileItem& item = m_model->GetItem(modelIndex);
  switch (item.kind) {
  case CPI_FUNCTION:
  case CPI_INLINED_FUNCTION: {
    const QString where = CSrcLoc::GetDisplayText(item.srcLoc);
    // A function without a source location is looked up by its name instead.
    PerformCommandWithText(kViewSource, where.isEmpty() ? item.name : where);
    break;
  }
  case CPI_FILE:
    // This handler opens the file of the current item, not that of modelIndex, so it relies on the
    // double-clicked row being the current one.
    OnActionFileOpenTriggered();
    break;
  case CPI_LINE:
    PerformCommandWithText(kViewSource, CSrcLoc::GetDisplayText(item.srcLoc));
    break;
  case CPI_INST:
    PerformCommandWithText(kViewDisassembly, FormatHex(GetItemFirstAddress(item), 0, true, false));
    break;
  default:
    break;
  }
}

void CCodeProfileWindow::OnActionFileOpenTriggered()
{
  const CodeProfileItem& item = GetCurrentItem();
  if (item.name.isEmpty() || item.kind == CPI_EMPTY)
    return;
  // Items of these three kinds are opened only while they are shown; other named items need no
  // such test.
  if ((item.kind == CPI_LINE || item.kind == CPI_NO_FUNCTION || item.kind == CPI_LINE_NO_SOURCE) && !item.IsShown())
    return;
  // The returned bool is ignored: while no source opener is installed, the action does nothing.
  CodeViewHooks::OpenSourceFile(CSrcLoc::GetFilePath(item.srcLoc));
}

// Children are filled in on demand, before the base class handles the expansion. The index is
// moved to column 0 because that is where tree children hang, whichever column the event came
// from.
void CCodeProfileWindow::OnItemAboutToExpand(const QModelIndex& index)
{
  if (!m_model)
    return;
  // The view hands over the proxy's index; the model populates its own.
  m_model->PopulateChildren(MapToSource(index.sibling(index.row(), 0)), true);
  CModelViewWindow::OnItemAboutToExpand(index);
}

// ---- Context menu ----

void CCodeProfileWindow::OnContextMenuRequested(QPoint pos)
{
  CTreeView* view = GetView();
  if (IsEmpty() || !m_model || !view)
    return;
  const QModelIndex modelIndex = MapToSource(view->indexAt(pos));
  const CodeProfileItem& item = m_model->GetItem(modelIndex);
  // Refreshes texts and check marks before the menu shows them. They describe the current item,
  // whereas the kind tests below look at the item under pos.
  UpdateActions();
  CPopupMenu menu(this);
  const U32 kind = item.kind;
  if (kind == CPI_FUNCTION || kind == CPI_LINE) {
    // A command without an action yields null, and its entry is then left out of the menu.
    if (QAction* source = GetCommandAction(kViewSource))
      menu.addAction(source);
  } else if (kind == CPI_FILE) {
    menu.addAction(actionCPFileOpen);
  }
  if (kind == CPI_FUNCTION || kind == CPI_LINE || kind == CPI_INST) {
    if (QAction* disassembly = GetCommandAction(kViewDisassembly))
      menu.addAction(disassembly);
  }
  if (item.IsShown()) {
    menu.addSeparator();
    menu.addActions({actionCPToggleFilters, actionCPExcludeFromCov, actionCPExcludeFromLoad});
  }
  menu.addSeparator();
  menu.addActions(
    {actionCoverageExcludeNOPs, actionProfileExclude, actionProfileInclude, actionCPRemoveAllFilters, actionCPShowFilters});
  menu.addSeparator();
  AddExpandCollapseActions(&menu);
  menu.addSeparator();
  menu.addAction(actionCPReset);
  menu.addSeparator();
  menu.addActions({actionCPShowInSource, actionCPShowInDisassembly, actionCPGroupBySrcFile, actionCPSortWithFilter,
                   actionCPParentRelativeLoad});
  if (!GetPrefValue(PREF_FILTER_BARS_DISABLED) && actionToggleFilterBar)
    menu.addAction(actionToggleFilterBar);
  menu.addSeparator();
  menu.addAction(actionCPExport);
  CPopupMenu::InitIcons();
  // indexAt() takes viewport coordinates, so pos is mapped through the viewport and not through
  // the window; a header would otherwise shift the menu.
  menu.Exec(view->viewport()->mapToGlobal(pos));
}

// ---- Export ----

CCodeProfileExportDialog* CCodeProfileWindow::GetExportDialog()
{
  // Made on first use and then kept, with the window as its parent. As its export model outlives a
  // single export, each export path below sets the window's current filters again beforehand.
  if (!m_exportDialog)
    m_exportDialog = new CCodeProfileExportDialog(this);
  return m_exportDialog;
}

void CCodeProfileWindow::OnActionExportDialogTriggered()
{
  CCodeProfileExportDialog* dialog = GetExportDialog();
  if (m_model)
    dialog->GetExportModel()->SetFilters(m_model->GetLoadFilters(), m_model->GetCoverageFilters());
  dialog->exec();
}

void CCodeProfileWindow::OnActionExportTriggered()
{
  if (!CheckCommandArgCount(kProfileExport, -1))
    return;
  // value(0) gives an empty string for a missing argument, where indexing the list would be out of
  // bounds.
  const QString path = CFileFinder::Instance()->Expand(GetCommandArgs(kProfileExport).value(0));
  CCodeProfileExportDialog* dialog = GetExportDialog();
  // A script's filters hold for its export as the window shows them.
  if (m_model)
    dialog->GetExportModel()->SetFilters(m_model->GetLoadFilters(), m_model->GetCoverageFilters());
  // Any result of ExportText that is not negative is reported as 0, and any negative one as -1.
  SetCommandResult(kProfileExport, dialog->ExportText(path) < 0 ? -1 : 0);
}

void CCodeProfileWindow::OnActionExportCSVTriggered()
{
  if (!CheckCommandArgCount(kProfileExportCSV, -1))
    return;
  const QStringList args = GetCommandArgs(kProfileExportCSV);
  const QString path = CFileFinder::Instance()->Expand(args.value(0));
  int variant = ParseEnumValue(args.value(1));
  // A second argument that yields no value from CSV_FUNCS to CSV_INSTS is passed on as -1 and does
  // not end the command here.
  if (variant < CSV_FUNCS || variant > CSV_INSTS)
    variant = -1;
  CCodeProfileExportDialog* dialog = GetExportDialog();
  if (m_model)
    dialog->GetExportModel()->SetFilters(m_model->GetLoadFilters(), m_model->GetCoverageFilters());
  SetCommandResult(kProfileExportCSV, dialog->ExportCSV(path, variant) < 0 ? -1 : 0);
}
