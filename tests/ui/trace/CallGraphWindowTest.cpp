// The call graph window offscreen over the demo firmware (core plug-in and
// program loaded in-process): its model stays consistent under a model
// tester while the window builds, expands, switches both groupings and
// clears; Stack Total sorts by its numeric values; View Call Site on a
// top-level item; a double click opens the source or, without one, the
// disassembly; expansions survive a plug-in reconfiguration, a regrouping and
// two programs opened in turn; the root-function switch rebuilds on a change
// only; the path of greatest stack use below ct_root; "no symbols" without a
// program. The commands the window runs are recorded by a stand-in for the
// main window's handlers.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "device/CorePluginHost.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SrcLoc.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/DoubleClick.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestPrefs.h"
#include "ui/framework/TreeView.h"
#include "ui/trace/CallGraphDataModel.h"
#include "ui/trace/CallGraphWindow.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test::callgraph_window {

constexpr char kDemoO0[] = "demo_mps2_soft_O0_d5";
constexpr char kDemoO2[] = "demo_mps2_soft_O2_d5";

std::string ElfOf(const char* firmware)
{
  return FirmwareDir() + "/" + firmware + ".elf";
}

// Stands in for the main window's View.Source, View.Disassembly and
// Edit.Preference: records each call as "Name argument|argument", and hands
// a preference to the window as the main window hands it to every window.
class CommandRecorder : public QWidget {
public:
  CommandRecorder(CCallGraphWindow* window, TestPrefs* prefs) : m_window(window), m_prefs(prefs)
  {
    for (int n : {kViewSource, kViewDisassembly, kEditPreference}) {
      auto* action = new QAction(this);
      action->setObjectName(GetCommandRecord(n).ActionName);
      connect(action, &QAction::triggered, this, [this, n] { Handle(n); });
    }
    LinkWindowActions(this);
  }

  QStringList calls;

private:
  void Handle(int n)
  {
    const QStringList args = GetCommandArgs(n);
    calls << GetCommandName(n) + QLatin1Char(' ') + args.join(QLatin1Char('|'));
    if (n != kEditPreference || args.size() < 2)
      return;
    const SYSVAR* entry = FindSysVar(args[0]);
    bool ok = false;
    const I64 value = entry ? SysVarParseValue(entry, args[1], &ok) : 0;
    if (!ok)
      return;
    const int id = SysVarGetIndex(entry);
    m_prefs->Set(id, value);
    m_window->SetPreference(id, value);
  }

  CCallGraphWindow* m_window;
  TestPrefs* m_prefs;
};

// The names from the top level down to the item.
QStringList NamePath(const QModelIndex& index)
{
  QStringList names;
  for (QModelIndex item = index.sibling(index.row(), 0); item.isValid(); item = item.parent())
    names.prepend(item.data(Qt::DisplayRole).toString());
  return names;
}

// The name paths of the view's expanded items, in view order.
void CollectExpanded(const QTreeView* view, const QModelIndex& parent, QList<QStringList>* out)
{
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex item = model->index(row, 0, parent);
    if (!view->isExpanded(item))
      continue;
    out->append(NamePath(item));
    CollectExpanded(view, item, out);
  }
}

// The view's child of parent with that name (the first).
QModelIndex ChildNamed(const QTreeView* view, const QModelIndex& parent, const QString& name)
{
  const QAbstractItemModel* model = view->model();
  for (int row = 0; row < model->rowCount(parent); ++row) {
    const QModelIndex item = model->index(row, 0, parent);
    if (item.data(Qt::DisplayRole).toString() == name)
      return item;
  }
  return QModelIndex();
}

// objdump's bl instructions in the function `caller` (nm) whose target is
// `callee`, in address order.
std::vector<uint64_t> BlSites(const std::string& elf, const std::string& caller, const std::string& callee)
{
  uint64_t start = 0;
  uint64_t end = 0;
  for (const NmSymbol& s : Nm(elf)) {
    if (s.name == caller && s.hasSize) {
      start = s.addr & ~1ull;
      end = start + s.size;
    }
  }
  std::vector<uint64_t> sites;
  for (const RefInstruction& i : ObjdumpDisassembly(elf)) {
    if (i.addr >= start && i.addr < end && i.mnemonic == "bl" &&
        i.operands.find("<" + callee + ">") != std::string::npos)
      sites.push_back(i.addr);
  }
  return sites;
}

uint64_t NmAddress(const std::string& elf, const std::string& name)
{
  for (const NmSymbol& s : Nm(elf)) {
    if (s.name == name)
      return s.addr & ~1ull;
  }
  ADD_FAILURE() << name << " not in nm's list";
  return 0;
}

// addr2line's "file:line" (file name without directories) of an address.
QString Addr2lineText(const std::string& elf, uint64_t address)
{
  const std::vector<std::vector<SourcePlace>> places = Addr2line(elf, {address});
  if (places.empty() || places[0].empty())
    return QString();
  const SourcePlace& p = places[0][0];
  return QFileInfo(QString::fromStdString(p.file)).fileName() + QLatin1Char(':') + QString::number(p.line);
}

// The location a View.Source call names, as the window's cells show one.
QString SourceCallText(const QString& call)
{
  const QString prefix = QStringLiteral("View.Source ");
  if (!call.startsWith(prefix))
    return QStringLiteral("not View.Source: ") + call;
  return CSrcLoc::GetDisplayText(CSrcLoc::FromText(call.mid(prefix.size()), false));
}

class CallGraphWindowTest : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    prefs.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 1);
    prefs.Set(PREF_FILTER_BARS_DISABLED, 0);
    ASSERT_TRUE(LoadProgramForCore(ElfOf(kDemoO0))) << ElfOf(kDemoO0);
    host = new QMainWindow;
    window = CCallGraphWindow::Instance(host);
    host->setCentralWidget(window);
    host->resize(1000, 700);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
    view = window->GetView();
    model = window->GetCallGraphModel();
    recorder = std::make_unique<CommandRecorder>(window, &prefs);
  }

  void TearDown() override
  {
    recorder.reset();
    delete host;
  }

  // Every function on the top level, analysed afresh.
  void InitAllFunctions()
  {
    prefs.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
    window->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, 0);
    window->Init();
  }

  QModelIndex TopLevel(const QString& name) const { return ChildNamed(view, QModelIndex(), name); }
  QModelIndex Current() const { return view->currentIndex(); }
  QList<QStringList> Expanded() const
  {
    QList<QStringList> paths;
    CollectExpanded(view, QModelIndex(), &paths);
    return paths;
  }
  // How many times the model was rebuilt while f ran.
  int Rebuilds(const std::function<void()>& f)
  {
    QSignalSpy resets(model, &QAbstractItemModel::modelAboutToBeReset);
    f();
    return resets.count();
  }

  TestPrefs prefs;
  QMainWindow* host = nullptr;
  CCallGraphWindow* window = nullptr;
  CTreeView* view = nullptr;
  CCallGraphDataModel* model = nullptr;
  std::unique_ptr<CommandRecorder> recorder;
};

TEST_F(CallGraphWindowTest, ModelStaysConsistentThroughBuildsExpansionsSwitchesAndClear)
{
  window->Clear();
  QAbstractItemModelTester modelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QAbstractItemModelTester proxyTester(view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  window->Init();
  ASSERT_FALSE(window->IsEmpty());
  window->UpdateAsync(QStringLiteral("ct_leaf"));
  ASSERT_EQ(NamePath(Current()).value(NamePath(Current()).size() - 1), "ct_leaf");
  window->ExpandItem(Current());
  view->expand(TopLevel(QStringLiteral("Reset_Handler")));
  window->actionCallGraphGroupCallees->trigger();
  window->actionCallGraphGroupCallees->trigger();
  window->actionCallGraphGroupByRootFuncs->trigger();
  view->expand(TopLevel(QStringLiteral("fib")));
  window->actionCallGraphGroupByRootFuncs->trigger();
  window->Clear();
  EXPECT_TRUE(window->IsEmpty());
  EXPECT_EQ(model->rowCount(), 0);
}


// Stack Total sorts the top level by the values of role 33 (a text order
// would put "4" after "248+"); children keep their call order.
TEST_F(CallGraphWindowTest, StackTotalSortsByItsValues)
{
  InitAllFunctions();
  const QAbstractItemModel* shown = view->model();
  QList<qlonglong> expected;
  for (int row = 0; row < model->rowCount(); ++row)
    expected << model->index(row, CG_COL_STACK_TOTAL).data(CCallGraphDataModel::kValueRole).toLongLong();
  ASSERT_GT(expected.size(), 20);
  for (int ascending : {1, 0}) {
    window->SortItems(CG_COL_STACK_TOTAL, ascending);
    QList<qlonglong> values;
    for (int row = 0; row < shown->rowCount(); ++row)
      values << shown->index(row, CG_COL_STACK_TOTAL).data(CCallGraphDataModel::kValueRole).toLongLong();
    QList<qlonglong> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    if (!ascending)
      std::reverse(sorted.begin(), sorted.end());
    EXPECT_EQ(values, sorted) << "ascending " << ascending;
  }
  // ct_root's callees in call order whatever the sort: ct_a before ct_d.
  const QModelIndex root = TopLevel(QStringLiteral("ct_root"));
  view->expand(root);
  ASSERT_EQ(shown->rowCount(root), 2);
  EXPECT_EQ(shown->index(0, 0, root).data().toString(), "ct_a");
  EXPECT_EQ(shown->index(1, 0, root).data().toString(), "ct_d");
}

// A top-level item has no call site: View Call Site stays in the menu,
// disabled. Below, it opens the bl's line in ct_c that calls ct_leaf.
TEST_F(CallGraphWindowTest, ViewCallSiteOfTopLevelAndCalledItems)
{
  window->Init();
  window->UpdateAsync(QStringLiteral("ct_leaf"));
  const QModelIndex leaf = Current();
  ASSERT_EQ(NamePath(leaf).mid(NamePath(leaf).size() - 2), (QStringList{"ct_c", "ct_leaf"}));

  window->SetCurrentIndex(TopLevel(QStringLiteral("Reset_Handler")));
  EXPECT_FALSE(window->actionCallGraphViewCallSite->isEnabled());
  EXPECT_TRUE(window->actionCallGraphViewImpl->isEnabled());
  EXPECT_EQ(window->actionCallGraphViewImpl->icon().cacheKey(),
            GetIcon(QStringLiteral("document-attribute-c.png")).cacheKey());
  QMenu menu;
  window->FillContextMenu(&menu);
  QStringList entries;
  for (const QAction* action : menu.actions())
    entries << action->text();
  EXPECT_EQ(entries.mid(0, 7), (QStringList{"View &Call Site", "View &Implementation", "",
                                            "&Show path with max stack usage", "", "Group By &Root Functions",
                                            "&Group Callees"}));
  EXPECT_FALSE(menu.actions().value(0)->isEnabled());

  window->SetCurrentIndex(leaf);
  EXPECT_TRUE(window->actionCallGraphViewCallSite->isEnabled());
  window->actionCallGraphViewCallSite->trigger();
  const std::string elf = ElfOf(kDemoO0);
  const std::vector<uint64_t> sites = BlSites(elf, "ct_c", "ct_leaf");
  ASSERT_EQ(sites.size(), 1u);
  ASSERT_FALSE(recorder->calls.isEmpty());
  EXPECT_EQ(SourceCallText(recorder->calls.last()), Addr2lineText(elf, sites[0]))
    << recorder->calls.last().toStdString();
}

// A double click opens the function's first line; a libgcc function, which
// has no source, opens in the disassembly by its name.
TEST_F(CallGraphWindowTest, DoubleClickOpensSourceElseDisassembly)
{
  InitAllFunctions();
  const std::string elf = ElfOf(kDemoO0);
  const auto doubleClick = [this](const QModelIndex& index) {
    view->scrollTo(index);
    tarsus::test::DoubleClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(index).center());
  };
  doubleClick(TopLevel(QStringLiteral("ct_leaf")));
  ASSERT_EQ(recorder->calls.size(), 1);
  EXPECT_EQ(SourceCallText(recorder->calls[0]), Addr2lineText(elf, NmAddress(elf, "ct_leaf")));

  // libgcc's float conversion, under whichever of its names: it has lines,
  // but its sources are not on this disk.
  const uint64_t libgcc = NmAddress(elf, "__truncdfsf2");
  const std::vector<std::vector<SourcePlace>> places = Addr2line(elf, {libgcc});
  ASSERT_FALSE(places.empty() || places[0].empty());
  ASSERT_FALSE(QFileInfo::exists(QString::fromStdString(places[0][0].file))) << places[0][0].file;
  QModelIndex item;
  for (const NmSymbol& s : Nm(elf)) {
    if ((s.addr & ~1ull) == libgcc && !item.isValid())
      item = TopLevel(QString::fromStdString(s.name));
  }
  ASSERT_TRUE(item.isValid());
  doubleClick(item);
  ASSERT_EQ(recorder->calls.size(), 2);
  EXPECT_EQ(recorder->calls[1], "View.Disassembly " + item.data().toString());
  EXPECT_EQ(window->actionCallGraphViewImpl->icon().cacheKey(),
            GetIcon(QStringLiteral("document-block.png")).cacheKey());
}

// A reconfigured core plug-in analyses again and keeps the expansions; a
// function that no path reaches changes nothing.
TEST_F(CallGraphWindowTest, PluginReconfigurationKeepsExpansions)
{
  window->Init();
  window->UpdateAsync(QStringLiteral("ct_leaf"));
  window->UpdateAsync(QStringLiteral("factorial"));
  const QList<QStringList> before = Expanded();
  ASSERT_GE(before.size(), 8);
  const QStringList current = NamePath(Current());
  EXPECT_EQ(Rebuilds([this] { window->OnPluginReconfigured(TARSUS_CORE_PLUGIN_PATH, PLUGIN_TYPE_CORE); }), 1);
  EXPECT_EQ(Expanded(), before);
  EXPECT_EQ(Rebuilds([this] { window->OnPluginReconfigured(TARSUS_CORE_PLUGIN_PATH, PLUGIN_TYPES(1)); }), 0);

  window->SetCurrentIndex(TopLevel(QStringLiteral("Reset_Handler")));
  for (const char* name : {"no_such_function", "g_root_result"}) {
    window->UpdateAsync(QString::fromLatin1(name));
    EXPECT_EQ(window->GetFunction(), QString::fromLatin1(name));
    EXPECT_EQ(NamePath(Current()), QStringList{"Reset_Handler"}) << name;
    EXPECT_EQ(Expanded(), before) << name;
  }
  EXPECT_EQ(current.last(), "factorial");
}

// Shown with a program it fills itself; without one it reads "no symbols",
// whatever the target does.
TEST_F(CallGraphWindowTest, WithoutProgramNoSymbols)
{
  window->Clear();
  ASSERT_TRUE(window->IsEmpty());
  // As the main window relays its dock's signal.
  emit window->VisibilityChanged(true);
  EXPECT_FALSE(window->IsEmpty());
  ElfApi::Close();
  window->Init();
  EXPECT_TRUE(window->IsEmpty());
  EXPECT_EQ(model->rowCount(), 0);
  for (DEBUG_STATES state : {DS_RUNNING, DS_HALTED, DS_NOT_CONNECTED})
    EXPECT_EQ(window->GetEmptyWindowText(state), "no symbols");
}

// Group Callees rebuilds with fib's two recursive calls as one child or two
// and keeps the expanded items expanded.
TEST_F(CallGraphWindowTest, GroupCalleesKeepsExpandedItems)
{
  InitAllFunctions();
  view->expand(TopLevel(QStringLiteral("fib")));
  window->UpdateAsync(QStringLiteral("ct_leaf"));
  const QList<QStringList> before = Expanded();
  ASSERT_TRUE(before.contains(QStringList{"fib"}));
  ASSERT_TRUE(window->actionCallGraphGroupCallees->isChecked());
  EXPECT_EQ(view->model()->rowCount(TopLevel(QStringLiteral("fib"))), 1);
  for (int children : {2, 1}) {
    EXPECT_EQ(Rebuilds([this] { window->actionCallGraphGroupCallees->trigger(); }), 1);
    const QModelIndex fib = TopLevel(QStringLiteral("fib"));
    EXPECT_EQ(view->model()->rowCount(fib), children);
    EXPECT_EQ(view->model()->index(children - 1, 0, fib).data().toString(), "fib <recursion>");
    EXPECT_EQ(Expanded(), before) << children;
  }
}

// Each trigger of Group By Root Functions sets the preference through its
// command and rebuilds; the preference set to a value of the same truth
// rebuilds nothing.
TEST_F(CallGraphWindowTest, RootFunctionSwitchRebuildsOnChangesOnly)
{
  window->Init();
  const int roots = model->rowCount();
  ASSERT_TRUE(window->actionCallGraphGroupByRootFuncs->isChecked());
  EXPECT_EQ(Rebuilds([this] { window->actionCallGraphGroupByRootFuncs->trigger(); }), 1);
  EXPECT_GT(model->rowCount(), roots);
  EXPECT_EQ(GetPrefValue(PREF_CG_GROUP_BY_ROOT_FUNCS), 0);
  EXPECT_EQ(Rebuilds([this] { window->actionCallGraphGroupByRootFuncs->trigger(); }), 1);
  EXPECT_EQ(model->rowCount(), roots);
  EXPECT_EQ(GetPrefValue(PREF_CG_GROUP_BY_ROOT_FUNCS), 1);
  EXPECT_TRUE(window->actionCallGraphGroupByRootFuncs->isChecked());
  EXPECT_EQ(recorder->calls.size(), 2) << recorder->calls.join('\n').toStdString();
  for (I64 same : {1, 2})
    EXPECT_EQ(Rebuilds([this, same] { window->SetPreference(PREF_CG_GROUP_BY_ROOT_FUNCS, same); }), 0) << same;
}

// As the main window does around opening programs: the state of the program
// left is kept under its id, the new one's restored from its own; a program
// opened for the first time gets no expansions of the one before.
TEST_F(CallGraphWindowTest, EachProgramGetsItsOwnExpansionsBack)
{
  const int stateO0 = 1;
  const int stateO2 = 2;
  const auto open = [this](int left, int opened, const char* firmware) {
    window->BackupState(left);
    window->Clear();
    ASSERT_TRUE(LoadProgramForCore(ElfOf(firmware))) << firmware;
    window->Init();
    window->RestoreState(opened, 0);
  };
  window->Init();
  window->UpdateAsync(QStringLiteral("ct_leaf"));
  const QList<QStringList> expandedO0 = Expanded();
  ASSERT_FALSE(expandedO0.isEmpty());

  open(stateO0, stateO2, kDemoO2);
  EXPECT_EQ(Expanded(), QList<QStringList>());
  window->UpdateAsync(QStringLiteral("is_odd"));
  const QList<QStringList> expandedO2 = Expanded();
  ASSERT_FALSE(expandedO2.isEmpty());
  ASSERT_NE(expandedO2, expandedO0);

  open(stateO2, stateO0, kDemoO0);
  EXPECT_EQ(Expanded(), expandedO0);
  open(stateO0, stateO2, kDemoO2);
  EXPECT_EQ(Expanded(), expandedO2);
}

// Show path with max stack usage on ct_root, below its callers and at the
// top level: ct_d's 128-byte buffer outweighs ct_a's chain.
TEST_F(CallGraphWindowTest, MaxStackPathBelowCtRoot)
{
  const QStringList worst{"ct_root", "ct_d", "ct_leaf", "mix32"};
  window->Init();
  window->UpdateAsync(QStringLiteral("ct_root"));
  QStringList ancestors = NamePath(Current());
  ASSERT_EQ(ancestors.takeLast(), "ct_root");
  ASSERT_FALSE(ancestors.isEmpty());
  window->actionCallGraphShowMaxPath->trigger();
  EXPECT_EQ(NamePath(Current()), ancestors + worst);

  InitAllFunctions();
  window->SetCurrentIndex(TopLevel(QStringLiteral("ct_root")));
  window->actionCallGraphShowMaxPath->trigger();
  EXPECT_EQ(NamePath(Current()), worst);
}

}  // namespace tarsus::test::callgraph_window
