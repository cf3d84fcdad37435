// The functions window in a main window over the demo firmware: its rows
// against the tools (nm for start and size, objdump for instruction counts,
// gdb's "info functions" for names and declaration lines, llvm-dwarfdump for
// the inline instances and their call sites), the class column, the empty
// window, and the breakpoint commands its actions run on the simulated target.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "tests/support/QStringPrinters.h"
#include "tests/support/ToolRunner.h"

#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/Icons.h"
#include "ui/breakpoints/BreakpointWindow.h"
#include "ui/data/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemModelTester>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QSignalSpy>

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace {

using tarsus::test::FirmwareDir;

std::string FirmwarePath(const std::string& name)
{
  return FirmwareDir() + "/" + name + ".elf";
}

std::string BaseName(const std::string& path)
{
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A number as the window shows it, its digit-group separators left out.
U64 ShownNumber(const QString& text, int base)
{
  QString digits;
  for (QChar c : text)
    if (c.isLetterOrNumber())
      digits += c;
  return digits.toULongLong(nullptr, base);
}

// The name without its template arguments: gdb and the compiler spell them differently.
QString WithoutTemplateArgs(const QString& name)
{
  QString plain;
  int depth = 0;
  for (QChar c : name) {
    if (c == QLatin1Char('<'))
      ++depth;
    else if (c == QLatin1Char('>'))
      depth = std::max(0, depth - 1);
    else if (depth == 0)
      plain += c;
  }
  return plain;
}

// gdb's "info functions": the functions with debugging information, by
// plain name, with their file's name and declaration line (0 for none).
struct GdbFunction {
  std::string file;
  unsigned line = 0;
};
std::multimap<std::string, GdbFunction> GdbFunctions(const std::string& elf)
{
  std::multimap<std::string, GdbFunction> functions;
  std::istringstream out(tarsus::test::GdbBatch(elf, {"info functions"}));
  std::string line;
  std::string file;
  static const QRegularExpression kEntry(QStringLiteral("^(?:(\\d+):)?\\t(.*)$"));
  while (std::getline(out, line)) {
    if (line.rfind("Non-debugging symbols:", 0) == 0)
      break;
    if (line.rfind("File ", 0) == 0 && line.size() > 6) {
      file = BaseName(line.substr(5, line.size() - 6));
      continue;
    }
    const QRegularExpressionMatch m = kEntry.match(QString::fromStdString(line));
    if (!m.hasMatch() || file.empty())
      continue;
    // "int geo::Rect::area() const;": the word before the parameter list.
    QString declaration = m.captured(2);
    declaration = WithoutTemplateArgs(declaration.left(declaration.indexOf(QLatin1Char('('))));
    const QStringList words = declaration.split(QRegularExpression(QStringLiteral("[\\s*&]")), Qt::SkipEmptyParts);
    if (words.isEmpty())
      continue;
    const QString name = words.last().section(QStringLiteral("::"), -1);
    functions.emplace(name.toStdString(), GdbFunction{file, m.captured(1).toUInt()});
  }
  return functions;
}

// llvm-dwarfdump's inlined subroutines that have code: the span of their
// ranges, the name of the function or expansion that holds them and their
// call site.
struct RefInstance {
  std::string origin;
  std::string holder;
  U64 start = 0;
  U64 end = 0;
  std::string callFile;
  unsigned callLine = 0;
};
std::vector<RefInstance> DwarfdumpInstances(const std::string& elf)
{
  const tarsus::test::ToolResult r = tarsus::test::RunTool({"llvm-dwarfdump", "--debug-info", elf});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  struct Entry {
    int indent = 0;
    std::string tag;
    std::string name;  // its own or its origin's
    RefInstance instance;
  };
  std::vector<Entry> stack;
  std::vector<RefInstance> found;
  auto close = [&](int indent) {
    while (!stack.empty() && stack.back().indent >= indent) {
      const Entry e = stack.back();
      stack.pop_back();
      if (e.tag != "DW_TAG_inlined_subroutine" || e.instance.end <= e.instance.start || e.instance.start == 0)
        continue;
      RefInstance instance = e.instance;
      instance.origin = e.name;
      for (auto p = stack.rbegin(); p != stack.rend(); ++p)
        if (p->tag == "DW_TAG_subprogram" || p->tag == "DW_TAG_inlined_subroutine") {
          instance.holder = p->name;
          break;
        }
      found.push_back(instance);
    }
  };
  static const QRegularExpression kTag(QStringLiteral("^0x[0-9a-f]+:(\\s+)(DW_TAG_\\w+|NULL)"));
  static const QRegularExpression kName(QStringLiteral("DW_AT_(?:name|abstract_origin|spec\\w+)\\t\\((?:0x[0-9a-f]+ )?\"([^\"]*)\"\\)"));
  static const QRegularExpression kPc(QStringLiteral("DW_AT_(low|high)_pc\\t\\(0x([0-9a-f]+)\\)"));
  static const QRegularExpression kRange(QStringLiteral("\\[0x([0-9a-f]+), 0x([0-9a-f]+)\\)"));
  static const QRegularExpression kCallFile(QStringLiteral("DW_AT_call_file\\t\\(\"([^\"]*)\"\\)"));
  static const QRegularExpression kCallLine(QStringLiteral("DW_AT_call_line\\t\\((\\d+)\\)"));
  std::istringstream in(r.out);
  std::string text;
  while (std::getline(in, text)) {
    const QString line = QString::fromStdString(text);
    const QRegularExpressionMatch tag = kTag.match(line);
    if (tag.hasMatch()) {
      const int indent = tag.captured(1).size();
      close(indent);
      if (tag.captured(2) != QLatin1String("NULL"))
        stack.push_back(Entry{indent, tag.captured(2).toStdString(), {}, {}});
      continue;
    }
    if (stack.empty())
      continue;
    Entry& e = stack.back();
    QRegularExpressionMatch m;
    if ((m = kName.match(line)).hasMatch() && e.name.empty()) {
      e.name = m.captured(1).toStdString();
    } else if ((m = kPc.match(line)).hasMatch()) {
      (m.captured(1) == QLatin1String("low") ? e.instance.start : e.instance.end) = m.captured(2).toULongLong(nullptr, 16);
    } else if ((m = kCallFile.match(line)).hasMatch()) {
      e.instance.callFile = BaseName(m.captured(1).toStdString());
    } else if ((m = kCallLine.match(line)).hasMatch()) {
      e.instance.callLine = m.captured(1).toUInt();
    } else {
      for (auto it = kRange.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch range = it.next();
        const U64 low = range.captured(1).toULongLong(nullptr, 16);
        const U64 high = range.captured(2).toULongLong(nullptr, 16);
        // The span runs over every range the entry lists, empty ones too.
        if (high < low)
          continue;
        if (e.instance.end == 0 || low < e.instance.start)
          e.instance.start = low;
        e.instance.end = std::max(e.instance.end, high);
      }
    }
  }
  close(0);
  return found;
}

// The dump names C++ members by linkage name; the window, without class
// names, by their own name.
std::string UnqualifiedName(const std::string& name)
{
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   std::free);
  if (status != 0 || !demangled)
    return name;
  std::string text = demangled.get();
  text = text.substr(0, text.find('('));
  const size_t scope = text.rfind("::");
  return scope == std::string::npos ? text : text.substr(scope + 2);
}

class FunctionsWindowTest : public TypedConsoleSession {
protected:
  // The window shown in its dock, as a user opens it.
  static CFunctionsWindow* OpenFunctions()
  {
    ShowMainWindow();
    CFunctionsWindow* window = CFunctionsWindow::Instance();
    if (CDockWindow* dock = window->GetDock()) {
      dock->show();
      dock->raise();
    }
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
    return window;
  }

  // The project of the simulated target with this program.
  void Load(const std::string& firmware)
  {
    ConfirmPath(QFileInfo(TARSUS_CORE_PLUGIN_PATH).canonicalFilePath());
    Type(QString("Project.SetCorePlugin \"%1\"").arg(TARSUS_CORE_PLUGIN_PATH));
    Type("Project.SetDevice MPS2-AN386");
    Type("Project.SetTargetIF SWD");
    Type(QString("File.Open %1").arg(QString::fromStdString(FirmwarePath(firmware))));
  }

  void StartHaltedIn(const std::string& firmware)
  {
    Load(firmware);
    Type("Debug.Start");
    WaitUntil([] {
      CDevice* d = CDevice::Instance();
      return d->Connected && d->Halted && !d->IsJobScheduled(JT_ANY);
    });
    ASSERT_TRUE(CDevice::Instance()->Halted);
  }

  static QString Text(const QModelIndex& index, int column)
  {
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
  }

  // The first top-level row of that name (without class).
  static QModelIndex Row(CFunctionsDataModel* model, const QString& name)
  {
    const std::vector<FUNC_ITEM>& items = model->GetItems();
    for (size_t row = 0; row < items.size(); ++row)
      if (items[row].name == name)
        return model->index(int(row), 0);
    return QModelIndex();
  }

  // Makes the model row the view's current one, as a click does.
  static void Select(CFunctionsWindow* window, const QModelIndex& modelIndex)
  {
    const QModelIndex view = window->MapFromSource(modelIndex);
    if (view.parent().isValid())
      window->GetView()->expand(view.parent());
    window->SetCurrentIndex(view);
    window->OnItemClicked(modelIndex);
  }

  // Instruction lines objdump prints in [start, end), data left out.
  static int ObjdumpInsts(const std::vector<tarsus::test::RefInstruction>& code, U64 start, U64 end)
  {
    int count = 0;
    for (const auto& inst : code)
      count += inst.addr >= start && inst.addr < end && !inst.data;
    return count;
  }
};

// ---- The rows against the tools ----

class FunctionsModelTest : public FunctionsWindowTest, public testing::WithParamInterface<const char*> {};

TEST_P(FunctionsModelTest, RowsMatchTheTools)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwarePath(GetParam());
  CFunctionsWindow* window = OpenFunctions();
  CFunctionsDataModel* model = window->GetFunctionsModel();
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Load(GetParam());
  ASSERT_GT(model->rowCount(), 20);
  window->SetDisplayClassNames(false);

  // nm's functions by start, the Thumb bit cleared; readelf says which are functions.
  std::set<std::string> functionNames;
  for (const auto& s : tarsus::test::ReadelfSymbols(elf))
    if (s.type == "FUNC")
      functionNames.insert(s.name);
  std::map<U64, std::vector<tarsus::test::NmSymbol>> nmAt;
  for (const auto& s : tarsus::test::Nm(elf))
    if (functionNames.count(s.name) && s.hasSize && s.size > 0)
      nmAt[s.addr & ~1ull].push_back(s);
  const auto code = tarsus::test::ObjdumpDisassembly(elf);
  const auto gdb = GdbFunctions(elf);

  std::set<U64> starts;
  int checkedSource = 0;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex index = model->index(row, 0);
    const FUNC_ITEM* item = model->GetItem(index);
    ASSERT_NE(item, nullptr);
    const std::string name = item->name.toStdString();
    const std::string plainName = WithoutTemplateArgs(item->name).toStdString();
    SCOPED_TRACE(name);
    EXPECT_EQ(Text(index, FUNC_COL_NAME).toStdString(), name);
    EXPECT_EQ(ShownNumber(Text(index, FUNC_COL_SIZE), 10), item->size);
    if (item->size == 0) {
      // Known only through its expansions.
      EXPECT_TRUE(Text(index, FUNC_COL_ADDRESS).isEmpty());
      EXPECT_FALSE(item->instances.empty());
    } else {
      EXPECT_EQ(ShownNumber(Text(index, FUNC_COL_ADDRESS), 16), item->start);
      starts.insert(item->start);
      auto at = nmAt.find(item->start);
      ASSERT_NE(at, nmAt.end()) << "no function of nm at " << std::hex << item->start;
      bool sameSize = false;
      bool sameName = false;
      for (const auto& s : at->second) {
        sameSize |= s.size == item->size;
        sameName |= s.name == name || (s.name.rfind("_Z", 0) == 0 && s.name.find(plainName) != std::string::npos);
      }
      EXPECT_TRUE(sameSize) << "size " << item->size;
      EXPECT_TRUE(sameName);
    }
    // A function known only through its expansions counts those of its first.
    const FUNC_ITEM& counted = item->size == 0 ? item->instances.front() : *item;
    EXPECT_EQ(ShownNumber(Text(index, FUNC_COL_INSTS), 10),
              U64(ObjdumpInsts(code, counted.start, U64(counted.start) + counted.size)));

    // Name and declaration line as gdb lists them.
    const auto listed = gdb.equal_range(plainName);
    if (listed.first != listed.second && item->size != 0) {
      const std::string source = Text(index, FUNC_COL_SOURCE).toStdString();
      bool matched = false;
      for (auto g = listed.first; g != listed.second; ++g)
        matched |= g->second.line ? source == g->second.file + ":" + std::to_string(g->second.line)
                                  : source.rfind(g->second.file, 0) == 0;
      EXPECT_TRUE(matched) << "source " << source;
      ++checkedSource;
    }
  }
  EXPECT_GT(checkedSource, 20);
  // One row per start address: every function of nm has its row.
  for (const auto& at : nmAt)
    EXPECT_TRUE(starts.count(at.first)) << at.second.front().name << " at " << std::hex << at.first;
  // Every function gdb lists with a line has its row.
  std::set<std::string> rowNames;
  for (const FUNC_ITEM& item : model->GetItems())
    rowNames.insert(WithoutTemplateArgs(item.name).toStdString());
  for (const auto& g : gdb)
    if (g.second.line) {
      EXPECT_TRUE(rowNames.count(g.first)) << g.first;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, FunctionsModelTest, testing::Values("demo_mps2_soft_O0_d5", "demo_mps2_soft_O2_d5"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param).substr(std::string("demo_mps2_soft_").size());
                         });

// The expansions of the optimised demo, each under the function inlined,
// reading the function that holds it and its call site.
TEST_F(FunctionsWindowTest, InlineInstancesMatchDwarfdump)
{
  TARSUS_REQUIRE_FIRMWARE();
  const std::string elf = FirmwarePath("demo_mps2_soft_O2_d5");
  CFunctionsWindow* window = OpenFunctions();
  CFunctionsDataModel* model = window->GetFunctionsModel();
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Load("demo_mps2_soft_O2_d5");
  window->SetDisplayClassNames(false);
  const auto code = tarsus::test::ObjdumpDisassembly(elf);

  // Expected per function row: its expansions, one per start and size.
  std::map<std::string, std::set<std::tuple<U64, U64, std::string, std::string>>> expected;
  for (const RefInstance& r : DwarfdumpInstances(elf))
    expected[r.origin].insert({r.start, r.end - r.start, "inlined in:  " + r.holder,
                               r.callFile + ":" + std::to_string(r.callLine)});
  int instances = 0;
  for (const auto& e : expected) {
    const QModelIndex row = Row(model, QString::fromStdString(e.first));
    // A function whose expansion starts where another function starts has
    // no row of its own.
    if (!row.isValid())
      continue;
    SCOPED_TRACE(e.first);
    std::set<std::tuple<U64, U64, std::string, std::string>> shown;
    for (int i = 0; i < model->rowCount(row); ++i) {
      const QModelIndex child = model->index(i, 0, row);
      const FUNC_ITEM* item = model->GetItem(child);
      ASSERT_TRUE(item && item->inlined && item->parent == model->GetItem(row));
      EXPECT_EQ(ShownNumber(Text(child, FUNC_COL_ADDRESS), 16), item->start);
      EXPECT_EQ(ShownNumber(Text(child, FUNC_COL_INSTS), 10),
                U64(ObjdumpInsts(code, item->start, U64(item->start) + item->size)));
      shown.insert({item->start, item->size, Text(child, FUNC_COL_NAME).toStdString(),
                    Text(child, FUNC_COL_SOURCE).toStdString()});
      ++instances;
    }
    EXPECT_EQ(shown, e.second);
  }
  EXPECT_GT(instances, 5);
  EXPECT_FALSE(window->IsFlat());

  // By address too, which also reaches the expansions of C++ members (the
  // dump names them by linkage name): geo::Ring::push inlined into the C
  // function cxx_demo is held by cxx_demo, not by the class its declaration
  // sits in.
  std::map<std::pair<U64, U64>, std::set<std::pair<std::string, std::string>>> byAddress;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex function = model->index(row, 0);
    for (int i = 0; i < model->rowCount(function); ++i) {
      const QModelIndex child = model->index(i, 0, function);
      const FUNC_ITEM* item = model->GetItem(child);
      byAddress[{item->start, item->size}].insert(
          {Text(child, FUNC_COL_NAME).toStdString(), Text(child, FUNC_COL_SOURCE).toStdString()});
    }
  }
  int members = 0;
  for (const RefInstance& r : DwarfdumpInstances(elf)) {
    auto shown = byAddress.find({r.start, r.end - r.start});
    if (shown == byAddress.end())
      continue;
    SCOPED_TRACE(r.origin);
    EXPECT_EQ(shown->second.count({"inlined in:  " + UnqualifiedName(r.holder),
                                   r.callFile + ":" + std::to_string(r.callLine)}),
              1u);
    members += r.origin.rfind("_ZN", 0) == 0;
  }
  EXPECT_GT(members, 0);

  // Sorted by name: functions by their text, the instances of one function,
  // which all read "inlined in", by their start; either order.
  window->SetSortingEnabled(true);
  CSortFilter* proxy = window->GetProxy();
  const QModelIndex fib = window->MapFromSource(Row(model, "fib"));
  ASSERT_GT(proxy->rowCount(fib), 2);
  for (int ascending : {1, 0}) {
    window->SortItems(FUNC_COL_NAME, ascending);
    std::vector<U32> starts;
    for (int i = 0; i < proxy->rowCount(fib); ++i)
      starts.push_back(model->GetItem(window->MapToSource(proxy->index(i, 0, fib)))->start);
    EXPECT_TRUE(ascending ? std::is_sorted(starts.begin(), starts.end())
                          : std::is_sorted(starts.rbegin(), starts.rend()));
    for (int row = 1; row < proxy->rowCount(); ++row) {
      const int order = QString::compare(proxy->index(row - 1, 0).data().toString(),
                                         proxy->index(row, 0).data().toString(), Qt::CaseInsensitive);
      EXPECT_TRUE(ascending ? order <= 0 : order >= 0)
          << row << " " << proxy->index(row - 1, 0).data().toString().toStdString() << " / "
          << proxy->index(row, 0).data().toString().toStdString();
    }
  }
  // Unsorted, the rows keep the model's order, which follows the start
  // addresses, whichever order the header shows.
  window->SetSortingEnabled(false);
  for (Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
    proxy->sort(FUNC_COL_NAME, order);
    proxy->invalidate();
    for (int row = 0; row < proxy->rowCount(); ++row)
      ASSERT_EQ(window->MapToSource(proxy->index(row, 0)).row(), row);
  }
}

// ---- Class names ----

TEST_F(FunctionsWindowTest, MemberFunctionsShowTheirClassInCpp)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  CFunctionsDataModel* model = window->GetFunctionsModel();
  Load(kFirmware);
  ASSERT_EQ(ElfApi::GetSrcLanguage(), 2u);
  // The rows of Shape::area and Rect::area.
  QModelIndex area;
  QStringList classes;
  for (int row = 0; row < model->rowCount(); ++row)
    if (model->GetItem(model->index(row, 0))->name == "area") {
      classes << Text(model->index(row, 0), FUNC_COL_CLASS);
      if (classes.last() == "Rect")
        area = model->index(row, 0);
    }
  classes.sort();
  EXPECT_EQ(classes, QStringList({"Rect", "Shape"}));
  ASSERT_TRUE(area.isValid());
  window->SetDisplayClassNames(true);
  EXPECT_EQ(Text(area, FUNC_COL_NAME), "Rect::area");
  EXPECT_TRUE(window->GetFuncNames(false).contains("Rect::area"));
  window->SetDisplayClassNames(false);
  EXPECT_EQ(Text(area, FUNC_COL_NAME), "area");
  // The preference switches it as well.
  window->SetPreference(PREF_PREPEND_FUNC_CLASS_NAMES, 1);
  EXPECT_TRUE(window->GetDisplayClassNames());
  // Plain functions have none.
  EXPECT_EQ(Text(Row(model, "factorial"), FUNC_COL_CLASS), "");
  EXPECT_EQ(Text(Row(model, "factorial"), FUNC_COL_NAME), "factorial");

  // The column shows only for C++.
  EXPECT_FALSE(window->GetView()->isColumnHidden(FUNC_COL_CLASS));
  window->SetSrcLanguage(SRC_LANG_C);
  EXPECT_TRUE(window->GetView()->isColumnHidden(FUNC_COL_CLASS));
  window->SetSrcLanguage(SRC_LANG_CPP);
  EXPECT_FALSE(window->GetView()->isColumnHidden(FUNC_COL_CLASS));
  EXPECT_GE(window->GetColumnWidth(FUNC_COL_CLASS), CModelViewWindow::kMinColumnWidth);
}

// ---- The empty window ----

// Every row, top level and instances, as "texts of the columns | mark".
std::vector<std::string> AllRows(CFunctionsDataModel* model)
{
  std::vector<std::string> rows;
  std::function<void(const QModelIndex&)> add = [&](const QModelIndex& parent) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      std::string text;
      for (int column = 0; column < FUNC_COL_COUNT; ++column)
        text += index.sibling(row, column).data(Qt::DisplayRole).toString().toStdString() + " | ";
      rows.push_back(text + (model->GetItem(index)->hasBreakpoint ? "marked" : ""));
      add(index);
    }
  };
  add(QModelIndex());
  return rows;
}

// A large program's rows are built on a thread of their own: they, their
// counts and marks are those of a fill at once, whether the event loop
// brings them in, the first access completes them or the program is opened
// again in the middle of the fill.
TEST_F(FunctionsWindowTest, BackgroundFillGivesTheRowsOfAFillAtOnce)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  CFunctionsDataModel* model = window->GetFunctionsModel();
  QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  Load("demo_mps2_soft_O2_d5");
  const std::vector<std::string> atOnce = AllRows(window->GetFunctionsModel());
  ASSERT_GT(atOnce.size(), 20u);
  const size_t threshold = CFunctionsDataModel::s_BackgroundFillFunctions;
  CFunctionsDataModel::s_BackgroundFillFunctions = 0;
  enum Completion { kByEvents, kByAccess, kByOpenAgain };
  for (Completion completion : {kByEvents, kByAccess, kByOpenAgain}) {
    model->Clear();
    window->Init();
    EXPECT_TRUE(model->IsFilling()) << completion;
    if (completion == kByEvents)
      WaitUntil([&] { return !model->IsFilling(); });
    if (completion == kByOpenAgain)
      Type(QString("File.Open %1").arg(QString::fromStdString(FirmwarePath("demo_mps2_soft_O2_d5"))));
    EXPECT_EQ(AllRows(window->GetFunctionsModel()), atOnce) << completion;
  }
  CFunctionsDataModel::s_BackgroundFillFunctions = threshold;
}

TEST_F(FunctionsWindowTest, EmptyWindowSaysNoFunctionsAndHasNoMenu)
{
  CFunctionsWindow* window = OpenFunctions();
  EXPECT_EQ(window->GetFunctionsModel()->rowCount(), 0);
  EXPECT_EQ(window->GetEmptyWindowText(DS_HALTED), "No functions");
  EXPECT_EQ(window->GetEmptyWindowText(DS_NOT_CONNECTED), "No functions");
  EXPECT_TRUE(window->IsFlat());
  ModalAnswer<QMenu> menus([](QMenu* menu) { menu->close(); });
  window->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(menus.Shown(), 0);
}

TEST_F(FunctionsWindowTest, MenuOffersTheBreakpointAndViewActions)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  Load(kFirmware);
  Select(window, Row(window->GetFunctionsModel(), "factorial"));
  QStringList texts;
  ModalAnswer<QMenu> menus([&texts](QMenu* menu) {
    for (QAction* action : menu->actions())
      if (!action->isSeparator() && action->isVisible())
        texts << action->text();
    menu->close();
  });
  window->OnContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(menus.Shown(), 1);
  ASSERT_FALSE(texts.isEmpty());
  EXPECT_EQ(texts.first(), "&Set Breakpoint");
  EXPECT_FALSE(texts.contains("&Clear Breakpoint(s)"));
  EXPECT_TRUE(texts.contains("View So&urce")) << texts.join('|').toStdString();
  EXPECT_TRUE(texts.contains("View &Disassembly")) << texts.join('|').toStdString();
}

// ---- Breakpoints ----

// A function with line information gets its source line as addr2line
// names it; libgcc's soft-float multiply, whose source is not on this disk,
// its start address.
TEST_F(FunctionsWindowTest, SetBreakpointRunsTheCommandOfTheFunction)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  StartHaltedIn(kFirmware);
  CFunctionsDataModel* model = window->GetFunctionsModel();
  const std::string elf = FirmwarePath(kFirmware);

  const QModelIndex factorial = Row(model, "factorial");
  ASSERT_TRUE(factorial.isValid());
  const U32 start = model->GetItem(factorial)->start;
  const auto place = tarsus::test::Addr2line(elf, {start}).at(0).at(0);
  const QString line = QString("%1:%2").arg(QString::fromStdString(BaseName(place.file))).arg(place.line);
  Select(window, factorial);
  EXPECT_EQ(window->GetSetBreakpointCommands(), QStringList{"Break.SetOnSrc " + line});
  PerformCommand(kFuncSetBP);
  Settle();
  bool onLine = false;
  for (const BreakpointRecord& bp : CBreakpointWindow::Instance()->GetBreakpoints(true))
    onLine |= CSrcLoc::GetDisplayText(bp.location) == line;
  EXPECT_TRUE(onLine);
  EXPECT_TRUE(model->GetItem(factorial)->hasBreakpoint);
  // The mark turns the action round.
  window->UpdateActions();
  EXPECT_TRUE(window->findChild<QAction*>("actionFuncClearAllBP")->isVisible());
  EXPECT_FALSE(window->findChild<QAction*>("actionFuncSetBP")->isVisible());

  const QModelIndex multiply = Row(model, "__aeabi_fmul").isValid() ? Row(model, "__aeabi_fmul") : Row(model, "__mulsf3");
  ASSERT_TRUE(multiply.isValid());
  const U32 multiplyStart = model->GetItem(multiply)->start;
  const std::string nmStart = tarsus::test::NmAddressText(elf, model->GetItem(multiply)->name.toStdString());
  ASSERT_FALSE(nmStart.empty());
  EXPECT_EQ(multiplyStart, U32(std::stoul(nmStart, nullptr, 16)));
  Select(window, multiply);
  EXPECT_EQ(window->GetSetBreakpointCommands(), QStringList{"Break.Set " + FormatHex(multiplyStart, 8, true, false)});
  PerformCommand(kFuncSetBP);
  Settle();
  EXPECT_EQ(CBreakpointWindow::Instance()->GetBreakpoint(U64(multiplyStart)).state, BP_STATE_ON);
  EXPECT_TRUE(model->GetItem(multiply)->hasBreakpoint);
}

// In optimised code the start of factorial also carries the closing line of
// the function before it: the breakpoint still goes into factorial. An
// inline instance, with a line of its own, gets its start address.
TEST_F(FunctionsWindowTest, SetBreakpointInOptimisedCode)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  StartHaltedIn("demo_mps2_soft_O2_d5");
  CFunctionsDataModel* model = window->GetFunctionsModel();

  const QModelIndex factorial = Row(model, "factorial");
  ASSERT_TRUE(factorial.isValid());
  const FUNC_ITEM* item = model->GetItem(factorial);
  Select(window, factorial);
  const QStringList commands = window->GetSetBreakpointCommands();
  ASSERT_EQ(commands.size(), 1);
  EXPECT_TRUE(commands.first().startsWith("Break.SetOnSrc calltree.c:")) << commands.first().toStdString();
  PerformCommand(kFuncSetBP);
  Settle();
  int inFactorial = 0;
  for (const DEVICE_BP& bp : CDevice::Instance()->GetBreakpoints())
    inFactorial += bp.Addr >= item->start && bp.Addr < U64(item->start) + item->size;
  EXPECT_EQ(inFactorial, 1);
  EXPECT_EQ(int(CDevice::Instance()->GetBreakpoints().size()), 1);

  const QModelIndex inlined = Row(model, "sat_add_u8");
  ASSERT_TRUE(inlined.isValid());
  ASSERT_GT(model->rowCount(inlined), 0);
  const QModelIndex instance = model->index(0, 0, inlined);
  const U32 instanceStart = model->GetItem(instance)->start;
  ASSERT_TRUE(model->GetItem(instance)->location.IsUsable());
  Select(window, instance);
  EXPECT_EQ(window->GetSetBreakpointCommands(), QStringList{"Break.Set " + FormatHex(instanceStart, 8, true, false)});
  PerformCommand(kFuncSetBP);
  Settle();
  EXPECT_EQ(CBreakpointWindow::Instance()->GetBreakpoint(U64(instanceStart)).state, BP_STATE_ON);
}

// A breakpoint in an inline instance marks the instance and its function;
// clearing the function runs one command per breakpoint in its code.
TEST_F(FunctionsWindowTest, MarksAndClearFollowTheBreakpoints)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  StartHaltedIn("demo_mps2_soft_O2_d5");
  CFunctionsDataModel* model = window->GetFunctionsModel();
  const std::string elf = FirmwarePath("demo_mps2_soft_O2_d5");

  // An instance whose start no deeper expansion shares.
  QModelIndex function;
  QModelIndex instance;
  for (int row = 0; row < model->rowCount() && !instance.isValid(); ++row) {
    const QModelIndex candidate = model->index(row, 0);
    const FUNC_ITEM* item = model->GetItem(candidate);
    if (item->size == 0)
      continue;
    for (int i = 0; i < model->rowCount(candidate); ++i) {
      const FUNC_ITEM* inst = model->GetItem(model->index(i, 0, candidate));
      if (inst->start != item->start && ElfApi::GetFuncAtAddr(inst->start, false) == inst->symbol) {
        function = candidate;
        instance = model->index(i, 0, candidate);
        break;
      }
    }
  }
  ASSERT_TRUE(instance.isValid());
  const FUNC_ITEM* fn = model->GetItem(function);
  const FUNC_ITEM* inst = model->GetItem(instance);
  SCOPED_TRACE(fn->name.toStdString());

  // Its first line, an instruction outside the instance, and the instance's start.
  const auto place = tarsus::test::Addr2line(elf, {fn->start}).at(0).at(0);
  const QString line = QString("%1:%2").arg(QString::fromStdString(BaseName(place.file))).arg(place.line);
  U64 other = 0;
  const auto code = tarsus::test::ObjdumpDisassembly(elf);
  const QAddrList lineAddrs = ElfApi::GetBreakAddrsOfSrcLoc(CSrcLoc::FromFileLineText(line));
  for (const auto& i : code) {
    const bool inFunction = i.addr > fn->start && i.addr < U64(fn->start) + fn->size;
    const bool inInstance = i.addr >= inst->start && i.addr < U64(inst->start) + inst->size;
    if (inFunction && !inInstance && !i.data && !lineAddrs.contains(U32(i.addr))) {
      other = i.addr;
      break;
    }
  }
  ASSERT_NE(other, 0u);
  // Sorted by name, the marks are announced to the view: the announcement
  // leaves the name column out, so that the proxy does not sort again.
  window->SetSortingEnabled(true);
  window->SortItems(FUNC_COL_NAME, 1);
  QSignalSpy announced(window->GetProxy(), &QAbstractItemModel::dataChanged);
  Type("Break.SetOnSrc " + line);
  ASSERT_GT(announced.count(), 0);
  EXPECT_NE(announced.first().at(0).value<QModelIndex>(), announced.first().at(1).value<QModelIndex>());
  Type("Break.Set " + FormatHex(other, 8, true, false));
  Type("Break.Set " + FormatHex(inst->start, 8, true, false));

  // The marks: the instance and its function, each with the small red mark.
  EXPECT_TRUE(inst->hasBreakpoint);
  EXPECT_TRUE(fn->hasBreakpoint);
  const QPixmap mark = GetPixmap("breakpoint-small.png", true);
  EXPECT_EQ(instance.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), mark.cacheKey());
  EXPECT_EQ(function.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), mark.cacheKey());

  Select(window, function);
  EXPECT_TRUE(window->findChild<QAction*>("actionFuncClearAllBP")->isVisible());
  EXPECT_FALSE(window->findChild<QAction*>("actionFuncSetBP")->isVisible());
  const QStringList commands = window->GetClearBreakpointCommands();
  EXPECT_EQ(commands.size(), 3) << commands.join('\n').toStdString();
  // The source breakpoint by the line it took.
  QString taken;
  for (const BreakpointRecord& bp : CBreakpointWindow::Instance()->GetBreakpoints(true))
    if (bp.location.IsUsable())
      taken = CSrcLoc::GetDisplayText(bp.location);
  EXPECT_TRUE(commands.contains("Break.ClearOnSrc " + taken)) << commands.join('\n').toStdString();
  EXPECT_TRUE(commands.contains("Break.Clear " + FormatHex(other, 8, false, false)));
  EXPECT_TRUE(commands.contains("Break.Clear " + FormatHex(inst->start, 8, false, false)));
  PerformCommand(kFuncClearAllBP);
  Settle();
  for (const BreakpointRecord& bp : CBreakpointWindow::Instance()->GetBreakpoints(false))
    EXPECT_FALSE(bp.address >= fn->start && bp.address < U64(fn->start) + fn->size) << std::hex << bp.address;
  EXPECT_FALSE(model->GetItem(function)->hasBreakpoint);
  EXPECT_FALSE(model->GetItem(instance)->hasBreakpoint);
  EXPECT_NE(instance.data(Qt::DecorationRole).value<QPixmap>().cacheKey(), mark.cacheKey());
}

// The function actions take F9 while the window has the focus: the main
// window's breakpoint actions step aside.
TEST_F(FunctionsWindowTest, FocusHidesTheGeneralBreakpointActions)
{
  TARSUS_REQUIRE_FIRMWARE();
  CFunctionsWindow* window = OpenFunctions();
  Load(kFirmware);
  QAction* set = GetCommandAction(kBPSet);
  QAction* clear = GetCommandAction(kBPClear);
  ASSERT_TRUE(set && clear);
  set->setVisible(true);
  clear->setVisible(true);
  QApplication::setActiveWindow(CMainWindow::Instance());
  window->GetView()->setFocus();
  for (int i = 0; i < 20; ++i)
    QApplication::processEvents();
  ASSERT_TRUE(window->HasFocus());
  EXPECT_FALSE(set->isVisible());
  EXPECT_FALSE(clear->isVisible());
  Select(window, Row(window->GetFunctionsModel(), "factorial"));
  window->UpdateActions();
  EXPECT_FALSE(set->isVisible());
  EXPECT_FALSE(clear->isVisible());
}

}  // namespace
