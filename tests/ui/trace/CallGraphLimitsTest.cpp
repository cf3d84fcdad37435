// The call graph model at the analysis limits, on a generated program whose
// main calls neither part: a chain of 40 functions (chain_0 ... chain_39),
// deeper than the 17 levels of a stack walk and the 31 functions of a call
// path, and a layered graph (layer_root over 8 levels of 6 functions, each
// calling all six of the next) whose walk passes the 1,000,000-step limit.
// Each top-level function's depth, the path search's length limit, the limit
// mark of the layered root, the warning of each build and rebuilds that give
// the same rows.
#include "core/CmdLineOptions.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/Firmware.h"
#include "tests/support/QStringPrinters.h"
#include "tests/support/TestPrefs.h"
#include "ui/trace/CallGraphDataModel.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QIcon>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tarsus::test::callgraph_limits {

constexpr char kLimitsFirmware[] = "cglimits_mps2_O0_d5";
constexpr int kChainLength = 40;
const QString kLimitWarning =
  QStringLiteral("Call Graph analysis of 1 function(s) was aborted prematurely at computation limit.");
const QString kLimitToolTip =
  QStringLiteral("Stack usage analysis for this function exceeded the computation limit and was aborted prematurely");

std::string LimitsElf()
{
  return FirmwareDir() + "/" + kLimitsFirmware + ".elf";
}

// Warnings reach standard output only with the debug option: captured there.
class WarningCapture {
public:
  WarningCapture() : m_saved(g_CmdLineOptions)
  {
    g_CmdLineOptions.debug = true;
    testing::internal::CaptureStdout();
  }
  ~WarningCapture()
  {
    if (!m_taken)
      testing::internal::GetCapturedStdout();
    g_CmdLineOptions = m_saved;
  }
  WarningCapture(const WarningCapture&) = delete;
  WarningCapture& operator=(const WarningCapture&) = delete;

  QString Take()
  {
    m_taken = true;
    std::fflush(stdout);
    return QString::fromStdString(testing::internal::GetCapturedStdout());
  }

private:
  CmdLineOptions m_saved;
  bool m_taken = false;
};

CallGraphNode* TopLevelNamed(const CCallGraphDataModel& model, const QString& name)
{
  for (CallGraphNode* node : model.TopLevel()) {
    if (node->name == name)
      return node;
  }
  return nullptr;
}

// Every built item, depth first: its level, texts, values, limit mark and tool tip.
void Describe(const CCallGraphDataModel& model, const QModelIndex& parent, int level, QStringList* out)
{
  for (int row = 0; row < model.rowCount(parent); ++row) {
    QStringList parts{QString(level * 2, QLatin1Char(' '))};
    for (int column = 0; column < CG_COL_COUNT; ++column) {
      const QModelIndex item = model.index(row, column, parent);
      parts << item.data(Qt::DisplayRole).toString() << item.data(CCallGraphDataModel::kValueRole).toString()
            << (item.data(Qt::DecorationRole).isValid() ? QStringLiteral("icon") : QString())
            << item.data(Qt::ToolTipRole).toString();
    }
    out->append(parts.join(QLatin1Char('|')));
    Describe(model, model.index(row, 0, parent), level + 1, out);
  }
}

QStringList Describe(const CCallGraphDataModel& model)
{
  QStringList rows;
  Describe(model, QModelIndex(), 0, &rows);
  return rows;
}

// The rows that differ, for a failure message.
std::string Differences(const QStringList& a, const QStringList& b)
{
  std::string out = std::to_string(a.size()) + " vs " + std::to_string(b.size()) + " rows";
  for (int i = 0, shown = 0; i < std::max(a.size(), b.size()) && shown < 5; ++i) {
    const QString left = a.value(i), right = b.value(i);
    if (left != right) {
      out += "\n  " + left.toStdString() + "\n  " + right.toStdString();
      ++shown;
    }
  }
  return out;
}

class CallGraphLimits : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(LimitsElf())))
      << LimitsElf() << " is missing: build the target firmware_" << kLimitsFirmware;
    // Each test has an engine of its own: the program is loaded into it.
    ASSERT_TRUE(LoadProgramForCore(LimitsElf())) << "the core plug-in or " << LimitsElf() << " did not load";
    CallGraph_Analyse();
  }

  void Build(bool rootsOnly)
  {
    prefs.Set(PREF_CG_GROUP_BY_ROOT_FUNCS, rootsOnly ? 1 : 0);
    model.Build();
  }

  // The nodes of chain_0 down to chain_<last>, built along the single calls.
  std::vector<CallGraphNode*> ChainDownTo(int last)
  {
    std::vector<CallGraphNode*> chain;
    CallGraphNode* node = TopLevelNamed(model, QStringLiteral("chain_0"));
    while (node && static_cast<int>(chain.size()) <= last) {
      chain.push_back(node);
      model.ExpandNode(node);
      node = node->children.size() == 1 ? node->children.first() : nullptr;
    }
    return chain;
  }

  TestPrefs prefs;
  CCallGraphDataModel model;
};

// Uncalled by main (itself called by the reset handler), both parts are root
// functions; their callees are not.
TEST_F(CallGraphLimits, BothPartsAreRootsTheirCalleesAreNot)
{
  Build(true);
  for (const char* name : {"chain_0", "layer_root", "Reset_Handler"}) {
    EXPECT_NE(TopLevelNamed(model, QLatin1String(name)), nullptr) << name;
  }
  for (const char* name : {"main", "chain_1", "chain_39", "layer_1_0", "layer_8_5"}) {
    EXPECT_EQ(TopLevelNamed(model, QLatin1String(name)), nullptr) << name;
  }
}

// A walk stops 17 levels down and marks the depth limit: with every function
// at the top level, the last one that reaches a function 17 calls below it
// (even a leaf) is chain_22.
TEST_F(CallGraphLimits, DepthStopsSeventeenCallsDown)
{
  struct Case {
    bool rootsOnly;
    const char* function;
    const char* depth;
    int value;
  };
  const Case cases[] = {
    {true, "chain_0", "17 + ?", 17},  {false, "chain_0", "17 + ?", 17}, {false, "chain_22", "17 + ?", 17},
    {false, "chain_23", "16", 16},    {false, "chain_38", "1", 1},      {false, "chain_39", "0", 0},
  };
  for (bool rootsOnly : {true, false}) {
    Build(rootsOnly);
    for (const Case& c : cases) {
      if (c.rootsOnly != rootsOnly)
        continue;
      SCOPED_TRACE(std::string(c.function) + (rootsOnly ? " (roots only)" : " (every function)"));
      const CallGraphNode* node = TopLevelNamed(model, QLatin1String(c.function));
      ASSERT_NE(node, nullptr);
      const QModelIndex depth = model.IndexOf(node, CG_COL_DEPTH);
      EXPECT_EQ(depth.data(Qt::DisplayRole).toString(), QLatin1String(c.depth));
      EXPECT_EQ(depth.data(CCallGraphDataModel::kValueRole).toLongLong(), c.value);
    }
  }
}

// A call path holds at most 31 functions: from the root chain_0, chain_30 is
// found, chain_31 and the 35th function, chain_34, are not, and building
// along the empty path changes nothing. With every function at the top
// level the path to chain_34 starts at chain_4, the first top-level function
// close enough.
TEST_F(CallGraphLimits, CallPathEndsAtThirtyOneFunctions)
{
  Build(true);
  const std::vector<CallGraphNode*> chain = ChainDownTo(30);
  ASSERT_EQ(chain.size(), 31u);
  QList<U32> expected;
  for (const CallGraphNode* node : chain)
    expected.append(node->function.row);
  EXPECT_EQ(chain.back()->name, QLatin1String("chain_30"));
  EXPECT_EQ(model.FindCallPath(QStringLiteral("chain_30")), expected);

  const QStringList before = Describe(model);
  for (const char* name : {"chain_31", "chain_34"}) {
    const QList<U32> path = model.FindCallPath(QLatin1String(name));
    EXPECT_TRUE(path.isEmpty()) << name << ": " << path.size() << " rows";
    model.ExpandModelPath(path);
  }
  const QStringList after = Describe(model);
  EXPECT_TRUE(after == before) << Differences(before, after);

  Build(false);
  QList<U32> fromTop;
  for (int k = 4; k <= 34; ++k) {
    const CallGraphNode* top = TopLevelNamed(model, QStringLiteral("chain_%1").arg(k));
    ASSERT_NE(top, nullptr) << k;
    fromTop.append(top->function.row);
  }
  EXPECT_EQ(model.FindCallPath(QStringLiteral("chain_34")), fromTop);
}

// Only the layered root's walk passes the step limit: its depth column alone
// carries the icon and the tool tip; its callees, whose rows that walk did
// not start, and the chain carry neither.
TEST_F(CallGraphLimits, LayeredRootShowsTheLimit)
{
  Build(true);
  const CallGraphNode* root = TopLevelNamed(model, QStringLiteral("layer_root"));
  ASSERT_NE(root, nullptr);
  EXPECT_GT(root->function.steps, kCallGraphStepLimit);
  const QVariant icon = model.IndexOf(root, CG_COL_DEPTH).data(Qt::DecorationRole);
  ASSERT_TRUE(icon.canConvert<QIcon>());
  EXPECT_FALSE(qvariant_cast<QIcon>(icon).isNull());
  EXPECT_EQ(qvariant_cast<QIcon>(icon).cacheKey(), GetIcon(QStringLiteral("exclamation-small.png")).cacheKey());
  EXPECT_EQ(model.IndexOf(root, CG_COL_DEPTH).data(Qt::ToolTipRole).toString(), kLimitToolTip);
  for (int column = 0; column < CG_COL_COUNT; ++column) {
    if (column == CG_COL_DEPTH)
      continue;
    EXPECT_FALSE(model.IndexOf(root, column).data(Qt::DecorationRole).isValid()) << "column " << column;
  }

  ASSERT_EQ(root->children.size(), 6);
  const CallGraphNode* chain = TopLevelNamed(model, QStringLiteral("chain_0"));
  ASSERT_NE(chain, nullptr);
  QList<const CallGraphNode*> unmarked{chain};
  for (const CallGraphNode* child : root->children)
    unmarked.append(child);
  for (const CallGraphNode* node : unmarked) {
    const QModelIndex depth = model.IndexOf(node, CG_COL_DEPTH);
    EXPECT_FALSE(depth.data(Qt::DecorationRole).isValid()) << node->name.toStdString();
    EXPECT_TRUE(depth.data(Qt::ToolTipRole).toString().isEmpty()) << node->name.toStdString();
  }
}

// Each build warns once about the one function its walks gave up on. A
// rebuild after the analysis ran again (as the window's Init does) starts
// every walk afresh: the same rows, texts and marks. With only root functions
// at the top level so does a build of the tree alone (as Group Callees does):
// no other walk reaches the layered graph.
TEST_F(CallGraphLimits, EachBuildWarnsOnceAndRebuildsTheSameRows)
{
  struct Case {
    bool rootsOnly;
    bool analyse;
  };
  for (const Case& c : {Case{true, true}, Case{true, false}, Case{false, true}}) {
    SCOPED_TRACE(std::string(c.rootsOnly ? "roots only" : "every function") + (c.analyse ? ", analysed" : ""));
    QStringList built[2];
    for (QStringList& rows : built) {
      WarningCapture warnings;
      if (c.analyse)
        CallGraph_Analyse();
      Build(c.rootsOnly);
      const QString out = warnings.Take();
      EXPECT_EQ(out.count(kLimitWarning), 1) << out.toStdString();
      rows = Describe(model);
    }
    EXPECT_TRUE(built[1] == built[0]) << Differences(built[0], built[1]);
    EXPECT_GT(built[0].size(), c.rootsOnly ? 6 : kChainLength);
    EXPECT_EQ(built[0].filter(kLimitToolTip).size(), 1);
  }
}

}  // namespace tarsus::test::callgraph_limits
