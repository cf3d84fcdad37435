// The call graph window in the main window on the simulated "MPS2-AN386",
// driven through the console: View.CallGraph ct_leaf expands and selects the
// path that a depth-first search over objdump's bl edges finds (the root
// functions and each function's calls in address order, as the program's
// function table holds them), read back with the driver's "#rows"; the
// root-function preference set to its current value rebuilds nothing.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "ui/testdriver/ConsoleTestDriver.h"
#include "ui/trace/CallGraphDataModel.h"
#include "ui/trace/CallGraphWindow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tarsus::test::callgraph_session {

// A path holds at most this many functions, the top-level one included.
constexpr size_t kMaxPathLength = 31;

// The functions of nm with a size and the bl calls objdump shows in them.
struct BlGraph {
  std::map<uint64_t, uint64_t> ends;                   // start -> end
  std::map<uint64_t, std::set<std::string>> names;     // start -> nm's names there
  std::map<uint64_t, std::vector<uint64_t>> calls;     // start -> callee starts, in address order
  std::set<uint64_t> calledByOthers;

  // The function holding the address; 0 and false for none.
  bool Holder(uint64_t address, uint64_t* start) const
  {
    auto it = ends.upper_bound(address);
    if (it == ends.begin())
      return false;
    --it;
    *start = it->first;
    return address < it->second;
  }
};

BlGraph ReadBlGraph(const std::string& elf)
{
  BlGraph g;
  for (const NmSymbol& s : Nm(elf)) {
    if (!s.hasSize || s.size == 0 || !std::strchr("TtWw", s.kind))
      continue;
    const uint64_t start = s.addr & ~1ull;
    g.ends[start] = std::max(g.ends[start], start + s.size);
    g.names[start].insert(s.name);
  }
  for (const RefInstruction& i : ObjdumpDisassembly(elf)) {
    uint64_t caller = 0;
    if (i.mnemonic != "bl" || !g.Holder(i.addr, &caller))
      continue;
    const uint64_t target = std::stoull(TextFields(i.operands).at(0), nullptr, 16);
    if (!g.ends.count(target))
      continue;
    g.calls[caller].push_back(target);
    if (target != caller)
      g.calledByOthers.insert(target);
  }
  return g;
}

// Depth first from `from` for `to`, calls to itself left out, at most
// kMaxPathLength functions on the path.
bool Search(const BlGraph& g, uint64_t from, uint64_t to, std::vector<uint64_t>* path)
{
  path->push_back(from);
  if (from == to)
    return true;
  if (path->size() < kMaxPathLength) {
    const auto calls = g.calls.find(from);
    if (calls != g.calls.end()) {
      for (uint64_t callee : calls->second) {
        if (callee != from && Search(g, callee, to, path))
          return true;
      }
    }
  }
  path->pop_back();
  return false;
}

// From the first root function (in address order) that reaches `to`.
std::vector<uint64_t> CallPath(const BlGraph& g, uint64_t to)
{
  for (const auto& function : g.ends) {
    if (g.calledByOthers.count(function.first))
      continue;
    std::vector<uint64_t> path;
    if (Search(g, function.first, to, &path))
      return path;
  }
  return {};
}

struct ShownRow {
  int depth = 0;
  bool current = false;
  QString name;
};

// The "#rows" lines of the window: depth ("*" on the current row), then the
// cells in header order, the name first.
std::vector<ShownRow> ParseRows(const QStringList& out)
{
  std::vector<ShownRow> rows;
  for (const QString& line : out.mid(1)) {
    const QStringList cells = line.split('\t');
    ShownRow row;
    row.current = cells.value(0).endsWith('*');
    row.depth = QString(cells.value(0)).remove('*').toInt();
    row.name = cells.value(1);
    rows.push_back(row);
  }
  return rows;
}

// The names from the top level down to the current row.
QStringList CurrentPath(const std::vector<ShownRow>& rows)
{
  int at = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].current)
      at = static_cast<int>(i);
  }
  QStringList names;
  if (at < 0)
    return names;
  int depth = rows[at].depth;
  names.prepend(rows[at].name);
  for (int i = at - 1; i >= 0 && depth > 0; --i) {
    if (rows[i].depth == depth - 1) {
      names.prepend(rows[i].name);
      --depth;
    }
  }
  return names;
}

class CallGraphSession : public TypedConsoleSession {
protected:
  QStringList Rows()
  {
    QStringList out;
    EXPECT_EQ(RunConsoleTestLines({"#rows \"Call Graph\""}, [&out](const QString& line) { out << line; }), 0)
      << out.join('\n').toStdString();
    return out;
  }
};

TEST_F(CallGraphSession, ViewCallGraphSelectsTheDepthFirstPath)
{
  TARSUS_REQUIRE_FIRMWARE();
  ShowMainWindow();
  Prepare();
  ShowDock("Call Graph");
  CCallGraphWindow* window = CCallGraphWindow::Instance();
  ASSERT_TRUE(window->IsOpen());
  ASSERT_FALSE(window->IsEmpty());

  const std::string elf = Elf();
  const BlGraph graph = ReadBlGraph(elf);
  const std::vector<uint64_t> expected = CallPath(graph, Symbol("ct_leaf"));
  ASSERT_GE(expected.size(), 5u);

  Type("View.CallGraph ct_leaf");
  EXPECT_FALSE(NewLines().join('\n').contains("invalid")) << NewLines().join('\n').toStdString();
  const QStringList shown = Rows();
  ASSERT_EQ(shown.value(0), "= ROWS Call Graph");
  const QStringList path = CurrentPath(ParseRows(shown));
  ASSERT_EQ(static_cast<size_t>(path.size()), expected.size()) << shown.join('\n').toStdString();
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::set<std::string>& names = graph.names.at(expected[i]);
    EXPECT_TRUE(names.count(path[int(i)].toStdString())) << i << ": " << path[int(i)].toStdString();
  }

  // The same truth again: no rebuild, the same rows; another truth rebuilds.
  int resets = 0;
  const QMetaObject::Connection counting = QObject::connect(
    window->GetCallGraphModel(), &QAbstractItemModel::modelAboutToBeReset, [&resets] { ++resets; });
  Mark();
  Type("Edit.Preference (PREF_CG_GROUP_BY_ROOT_FUNCS, 1)");
  EXPECT_EQ(resets, 0);
  EXPECT_EQ(Rows(), shown);
  Type("Edit.Preference (PREF_CG_GROUP_BY_ROOT_FUNCS, 0)");
  EXPECT_EQ(resets, 1);
  Type("Edit.Preference (PREF_CG_GROUP_BY_ROOT_FUNCS, 1)");
  EXPECT_EQ(resets, 2);
  QObject::disconnect(counting);
  EXPECT_FALSE(NewLines().join('\n').contains("error")) << NewLines().join('\n').toStdString();
}

}  // namespace tarsus::test::callgraph_session
