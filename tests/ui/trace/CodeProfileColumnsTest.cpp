// The code profile model as its views see it, on the demo firmware, owned by
// a model-view window as in the code profile window: the cell texts after
// known counters, the header, the check boxes and the toggle action as the
// filter commands they run, colours and alignment, names completed from
// objdump's disassembly and the source files, the order the sort proxy gives,
// and the bars painted into an image.
#include "tests/ui/trace/CodeProfileFixture.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "core/NumberText.h"
#include "core/ui/Colors.h"
#include "tests/support/CrossTools.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/TreeView.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextStream>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace tarsus::test::codeprofile_columns {

const char* const kVariant = "demo_mps2_soft_O0_d5";

// The model's owner, as the code profile window is: a tree view sorting
// through the framework's proxy.
class ProfileColumnsWindow : public CModelViewWindow {
public:
  ProfileColumnsWindow() : CModelViewWindow(nullptr, QStringLiteral("Profile Columns Test"))
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, false);
    model = new CCodeProfileDataModel(this);
    model->setParent(this);
    SetModel(model);
    SetSortingEnabled(true);
  }

  // The view index of the item.
  QModelIndex ViewIndex(const CodeProfileItem* item, int column = 0) const
  {
    return MapFromSource(model->IndexOfItem(item, column));
  }

  CTreeView* view;
  CCodeProfileDataModel* model;
};

// Stands in for the handlers of the four filter commands: each call is
// recorded as "Name argument" and applied to the model as the window's
// handler applies it.
class FilterCommandRecorder {
public:
  explicit FilterCommandRecorder(CCodeProfileDataModel* model)
  {
    const struct {
      int command;
      bool include;
      int statistic;
    } kHandlers[] = {{kProfileExclude, false, CP_STAT_LOAD},
                     {kProfileInclude, true, CP_STAT_LOAD},
                     {kCoverageExclude, false, CP_STAT_COVERAGE},
                     {kCoverageInclude, true, CP_STAT_COVERAGE}};
    for (const auto& handler : kHandlers) {
      // Destroyed with the recorder, the actions unlink themselves.
      auto* action = new QAction(&m_actions);
      QObject::connect(action, &QAction::triggered, action, [this, model, handler] {
        const QString argument = GetCommandArg(handler.command);
        calls << GetCommandName(handler.command) + QLatin1Char(' ') + argument;
        model->AddFilters({argument}, handler.include, handler.statistic);
      });
      LinkCommandAction(handler.command, action);
    }
  }

  QStringList calls;

private:
  QObject m_actions;
};

// Items by path: a top-level name ("[Unaccounted]", "main.c"), a function
// ("main"), one of its lines ("main:59") or an instruction of a line by
// position ("main:59#2"). Null when there is none.
const CodeProfileItem* FindItem(const CCodeProfileDataModel& model, const QString& path)
{
  const CodeProfileItem& root = model.GetRoot();
  if (const CodeProfileItem* top = codeprofile::FindChild(root, path))
    return top;
  const QStringList parts = path.split(QRegularExpression(QStringLiteral("[:#]")));
  const CodeProfileItem* item = codeprofile::FindFunction(root, parts[0]);
  if (item && parts.size() > 1) {
    const CodeProfileItem* line = nullptr;
    for (const auto& child : item->children)
      if (child->kind == CPI_LINE && child->srcLoc.line == parts[1].toUInt())
        line = child.get();
    item = line;
  }
  if (item && parts.size() > 2) {
    const int position = parts[2].toInt();
    item = position < item->ChildCount() ? item->Child(position) : nullptr;
  }
  return item;
}

// A table's text with "'" for the decimal block separator.
QString Blocks(const char* text)
{
  return QString::fromUtf8(text).replace(QLatin1Char('\''), GetDecBlockSeparator());
}

// Fetch counters of some instructions of a function: a line and the
// instruction's position in it.
struct InstFetches {
  int line;
  int position;
  U64 fetched;
};

// The counters the probe reports for the function's range: the listed
// instructions fetched (and executed) so often, the others never; the
// store's total takes `unaccounted` more than their sum.
void ReportFunctionCounts(const CCodeProfileDataModel& model, const QString& function,
                          const std::vector<InstFetches>& fetches, U64 unaccounted)
{
  const CodeProfileItem* item = codeprofile::FindFunction(model.GetRoot(), function);
  ASSERT_NE(item, nullptr) << function.toStdString();
  // One counter per 2-byte Thumb slot.
  std::vector<U64> fetched(item->size / 2, 0);
  const std::vector<U64> notExecuted(fetched.size(), 0);
  U64 total = unaccounted;
  for (const InstFetches& f : fetches) {
    const QString path = QStringLiteral("%1:%2#%3").arg(function).arg(f.line).arg(f.position);
    const CodeProfileItem* inst = FindItem(model, path);
    ASSERT_TRUE(inst && inst->kind == CPI_INST) << path.toStdString();
    fetched[(inst->address - item->address) / 2] = f.fetched;
    total += f.fetched;
  }
  CodeProfile_SetCounts(item->address, U32(fetched.size()), total, 0, fetched.data(), notExecuted.data());
}

// The main function's counters the text and bar tests share: line 48 with
// both instructions covered, line 49 with twice as many fetches, line 50
// never fetched and line 59 with three of its four instructions.
const std::vector<InstFetches> kMainFetches = {
  {48, 0, 250000}, {48, 1, 250000}, {49, 0, 1000000}, {59, 0, 100000}, {59, 1, 100000}, {59, 2, 300000}};
const U64 kUnaccountedFetches = 2000000;

class CodeProfileColumns : public codeprofile::ProfileProgram {
protected:
  // The code profile store lives in each test's engine, which is gone when
  // the suite ends: only the program is closed.
  static void TearDownTestSuite() { ElfApi::Close(); }

  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_TRUE(codeprofile::LoadProfileProgram(kVariant));
    window = std::make_unique<ProfileColumnsWindow>();
    model = window->model;
    model->Rebuild(true, false);
  }

  // Builds the function's lines and instructions, as expanding it does.
  void Populate(const QString& function)
  {
    const CodeProfileItem* item = codeprofile::FindFunction(model->GetRoot(), function);
    ASSERT_NE(item, nullptr) << function.toStdString();
    model->PopulateChildren(model->IndexOfItem(item), true);
  }

  // main built and counted as kMainFetches says.
  void CountMain()
  {
    ASSERT_NO_FATAL_FAILURE(Populate(QStringLiteral("main")));
    ASSERT_NO_FATAL_FAILURE(
      ReportFunctionCounts(*model, QStringLiteral("main"), kMainFetches, kUnaccountedFetches));
    model->RecomputeStatistics();
  }

  QVariant Data(const QString& path, int column, int role) const
  {
    const CodeProfileItem* item = FindItem(*model, path);
    EXPECT_NE(item, nullptr) << path.toStdString();
    return model->data(model->IndexOfItem(item, column), role);
  }

  // Columns 1 to 5 joined by "|".
  QString RowTexts(const QString& path) const
  {
    QStringList texts;
    for (int column = CP_COL_SRC_COVERAGE; column < CP_COL_COUNT; ++column)
      texts << Data(path, column, Qt::DisplayRole).toString();
    return texts.join(QLatin1Char('|'));
  }

  std::unique_ptr<ProfileColumnsWindow> window;
  CCodeProfileDataModel* model = nullptr;
};

struct RowCase {
  const char* path;
  const char* texts;  // columns 1 to 5, "'" for the block separator
};

TEST_F(CodeProfileColumns, CellTexts)
{
  ASSERT_NO_FATAL_FAILURE(CountMain());
  // Run counts: a function's first instruction, a line's first range;
  // "[Unaccounted]" has none. Instructions have no source lines. Loads are
  // shares of all fetches, the unaccounted half included.
  const RowCase cases[] = {
    {"main", " 25.0% (2/8)| 42.9% (6/14)|250'000|2'000'000| 50.00%"},
    {"main:48", "100.0% (1/1)|100.0% (2/2)|250'000|500'000| 12.50%"},
    {"main:49", "100.0% (1/1)|100.0% (1/1)|1'000'000|1'000'000| 25.00%"},
    {"main:50", "  0.0% (0/1)|  0.0% (0/1)|0|0|  0.00%"},
    {"main:59", "  0.0% (0/1)| 75.0% (3/4)|100'000|500'000| 12.50%"},
    {"main:59#2", "  N/A|100.0% (1/1)|300'000|300'000|  7.50%"},
    {"main:59#3", "  N/A|  0.0% (0/1)|0|0|  0.00%"},
    {"idle_step", "  0.0% (0/5)|  0.0% (0/24)|0|0|  0.00%"},
    {"[Unaccounted]", "  N/A|  N/A|N/A|2'000'000| 50.00%"},
  };
  for (const RowCase& c : cases) {
    EXPECT_EQ(RowTexts(c.path).toStdString(), Blocks(c.texts).toStdString()) << c.path;
  }
  EXPECT_EQ(model->index(0, CP_COL_COUNT).data(), QVariant());

  // Out of the load statistic an item leaves its cell empty and its fetches
  // out of every load; out of coverage a line leaves both coverage cells
  // empty, and its instructions no longer count above it. Run and fetch
  // counts stay unfiltered.
  model->AddFilters({QStringLiteral("main.c:49"), QStringLiteral("[Unaccounted]")}, false, CP_STAT_LOAD);
  model->AddFilters({QStringLiteral("main.c:59")}, false, CP_STAT_COVERAGE);
  const RowCase excluded[] = {
    {"main", " 28.6% (2/7)| 30.0% (3/10)|250'000|2'000'000|100.00%"},
    {"main:48", "100.0% (1/1)|100.0% (2/2)|250'000|500'000| 50.00%"},
    {"main:49", "100.0% (1/1)|100.0% (1/1)|1'000'000|1'000'000|"},
    {"main:59", "||100'000|500'000| 50.00%"},
    {"main:59#2", "||300'000|300'000| 30.00%"},
    {"[Unaccounted]", "  N/A|  N/A|N/A|2'000'000|"},
  };
  for (const RowCase& c : excluded) {
    EXPECT_EQ(RowTexts(c.path).toStdString(), Blocks(c.texts).toStdString()) << c.path;
  }

  // Grouped by file: a file sums its functions' run counts; "[NoSource]"
  // shows its number though it has no code of its own.
  model->RemoveAllFilters();
  model->SetOption(CP_OPTION_GROUP_BY_FILE, true);
  EXPECT_EQ(RowTexts(QStringLiteral("[NoSource]")).toStdString(), "  N/A|  N/A|0|0|  0.00%");
  EXPECT_EQ(Data(QStringLiteral("main.c"), CP_COL_RUN_COUNT, Qt::DisplayRole).toString(), Blocks("250'000"));
  EXPECT_EQ(Data(QStringLiteral("main.c"), CP_COL_FETCH_COUNT, Qt::DisplayRole).toString(), Blocks("2'000'000"));
}

TEST_F(CodeProfileColumns, HeaderFollowsGrouping)
{
  const char* const kOthers = "Source Coverage|Inst. Coverage|Run Count|Fetch Count|Load";
  for (const bool grouped : {true, false, true}) {
    model->SetOption(CP_OPTION_GROUP_BY_FILE, grouped);
    QStringList headers;
    for (int column = 0; column < CP_COL_COUNT; ++column)
      headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    const std::string first = grouped ? "File / Function" : "Function";
    EXPECT_EQ(headers.takeFirst().toStdString(), first);
    EXPECT_EQ(headers.join(QLatin1Char('|')).toStdString(), kOthers);
    EXPECT_EQ(window->GetColumnName(0).toStdString(), first);
  }
}

TEST_F(CodeProfileColumns, CheckBoxesRunFilterCommands)
{
  Populate(QStringLiteral("main"));
  FilterCommandRecorder commands(model);

  // Only columns 2 and 5 of shown items have check boxes; a placeholder has none.
  const struct {
    const char* path;
    bool placeholder;  // the function's unbuilt child
  } flagCases[] = {{"main", false}, {"main:49", false}, {"main:49#0", false}, {"[Unaccounted]", false},
                   {"idle_step", true}};
  for (const auto& c : flagCases) {
    const CodeProfileItem* item = FindItem(*model, QString::fromUtf8(c.path));
    ASSERT_NE(item, nullptr) << c.path;
    if (c.placeholder)
      item = item->Child(0);
    for (int column = 0; column < CP_COL_COUNT; ++column) {
      const bool checkable = model->flags(model->IndexOfItem(item, column)) & Qt::ItemIsUserCheckable;
      EXPECT_EQ(checkable, !c.placeholder && (column == 2 || column == 5)) << c.path << " column " << column;
    }
  }

  // Each click toggles whatever value and role it passes; check states:
  // 2 included, 1 something below excluded, 0 excluded.
  const struct {
    const char* path;
    int column;
    QVariant value;
    int role;
    const char* call;
    int mainLoad, mainCoverage, lineLoad;
  } clicks[] = {
    {"main", 5, Qt::Unchecked, Qt::CheckStateRole, "Profile.Exclude main", 0, 2, 0},
    {"main", 5, Qt::Checked, Qt::CheckStateRole, "Profile.Include main", 2, 2, 2},
    {"main", 2, Qt::Unchecked, Qt::CheckStateRole, "Coverage.Exclude main", 2, 0, 2},
    {"main", 2, QVariant(), Qt::EditRole, "Coverage.Include main", 2, 2, 2},
    {"main:49", 5, Qt::Unchecked, Qt::CheckStateRole, "Profile.Exclude main.c:49", 1, 2, 0},
    {"main:49", 5, Qt::Checked, Qt::CheckStateRole, "Profile.Include main.c:49", 2, 2, 2},
  };
  for (const auto& c : clicks) {
    commands.calls.clear();
    const CodeProfileItem* item = FindItem(*model, QString::fromUtf8(c.path));
    EXPECT_TRUE(model->setData(model->IndexOfItem(item, c.column), c.value, c.role));
    EXPECT_EQ(commands.calls.join(QLatin1Char('\n')).toStdString(), c.call);
    EXPECT_EQ(Data("main", CP_COL_LOAD, Qt::CheckStateRole), c.mainLoad) << c.call;
    EXPECT_EQ(Data("main", CP_COL_INST_COVERAGE, Qt::CheckStateRole), c.mainCoverage) << c.call;
    EXPECT_EQ(Data("main:49", CP_COL_LOAD, Qt::CheckStateRole), c.lineLoad) << c.call;
  }

  // Cells without a check box run nothing.
  commands.calls.clear();
  for (const int column : {0, 1, 3, 4})
    model->setData(model->IndexOfItem(FindItem(*model, "main"), column), Qt::Checked, Qt::CheckStateRole);
  EXPECT_EQ(commands.calls.join(QLatin1Char('\n')).toStdString(), "");
}

TEST_F(CodeProfileColumns, ToggleFiltersOfCurrentItem)
{
  Populate(QStringLiteral("main"));
  FilterCommandRecorder commands(model);
  model->ToggleFilters();
  EXPECT_EQ(commands.calls.join(QLatin1Char('\n')).toStdString(), "") << "no current item";

  // What is still included is excluded; only an item out of both comes back.
  const struct {
    const char* path;
    const char* match;  // null: "0x" and the address in 8 digits
    bool loadOut, coverageOut;
    QStringList commands;
  } cases[] = {
    {"main", "main", false, false, {"Profile.Exclude", "Coverage.Exclude"}},
    {"main", "main", true, false, {"Coverage.Exclude"}},
    {"main", "main", false, true, {"Profile.Exclude"}},
    {"main", "main", true, true, {"Profile.Include", "Coverage.Include"}},
    {"main:59", "main.c:59", false, false, {"Profile.Exclude", "Coverage.Exclude"}},
    {"main:59#1", nullptr, true, true, {"Profile.Include", "Coverage.Include"}},
  };
  for (const auto& c : cases) {
    model->RemoveAllFilters();
    const CodeProfileItem* item = FindItem(*model, QString::fromUtf8(c.path));
    ASSERT_NE(item, nullptr) << c.path;
    const QString hex = QStringLiteral("%1").arg(item->address, 8, 16, QLatin1Char('0')).toUpper();
    const QString match = c.match ? QString::fromUtf8(c.match) : QStringLiteral("0x") + hex;
    if (c.loadOut)
      model->AddFilters({match}, false, CP_STAT_LOAD);
    if (c.coverageOut)
      model->AddFilters({match}, false, CP_STAT_COVERAGE);
    window->SetCurrentIndex(window->ViewIndex(item, CP_COL_RUN_COUNT));
    commands.calls.clear();
    model->ToggleFilters();
    QStringList expected = c.commands;
    for (QString& call : expected)
      call += QLatin1Char(' ') + match;
    EXPECT_EQ(commands.calls.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
      << c.path;
    const bool excluded = !(c.loadOut && c.coverageOut);
    EXPECT_EQ(model->IsExcluded(*item, CP_STAT_LOAD), excluded) << c.path;
    EXPECT_EQ(model->IsExcluded(*item, CP_STAT_COVERAGE), excluded) << c.path;
  }
}

TEST_F(CodeProfileColumns, ColoursAlignmentAndTitleColumn)
{
  Populate(QStringLiteral("main"));
  const QColor instColour = ShadeColor(GetTextColor(true), 80);
  ASSERT_NE(instColour, GetTextColor(true));
  const QColor lineMarker(0, 0, 1);
  const struct {
    const char* path;
    QVariant name;  // the foreground of column 0; invalid: not the two below
  } cases[] = {{"main", QVariant()}, {"main:48", lineMarker}, {"main:48#1", instColour}, {"[Unaccounted]", QVariant()}};
  for (const auto& c : cases) {
    const QVariant name = Data(c.path, CP_COL_NAME, Qt::ForegroundRole);
    if (c.name.isValid()) {
      EXPECT_EQ(name.value<QColor>(), c.name.value<QColor>()) << c.path;
    } else {
      EXPECT_NE(name.value<QColor>(), lineMarker) << c.path;
      EXPECT_NE(name.value<QColor>(), instColour) << c.path;
    }
    for (int column = 0; column < CP_COL_COUNT; ++column) {
      const int alignment = column == CP_COL_RUN_COUNT || column == CP_COL_FETCH_COUNT ? 130 : 129;
      EXPECT_EQ(Data(c.path, column, Qt::TextAlignmentRole), alignment) << c.path << " column " << column;
      EXPECT_EQ(Data(c.path, column, ITEM_ROLE_TOOLTIP_TITLE), 0) << c.path << " column " << column;
      // Only the name column of lines and instructions has a colour of its own.
      if (column > 0) {
        EXPECT_EQ(Data(c.path, column, Qt::ForegroundRole), Data("main", column, Qt::ForegroundRole))
          << c.path << " column " << column;
      }
    }
  }
  EXPECT_EQ(model->data(QModelIndex(), Qt::TextAlignmentRole), 129);
}

// The line of a source file, without its line end; empty when there is none.
QString SourceLine(const QString& path, unsigned line)
{
  static std::map<QString, QStringList> files;
  if (!files.count(path)) {
    QFile file(path);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
      files[path] = QTextStream(&file).readAll().split(QLatin1Char('\n'));
    else
      files[path];
  }
  const QStringList& lines = files[path];
  return line >= 1 && int(line) <= lines.size() ? lines[int(line) - 1] : QString();
}

// objdump's mnemonic as the plug-in writes it: no narrow-encoding suffix, any case.
QString ComparableMnemonic(QString mnemonic)
{
  mnemonic = mnemonic.toLower();
  if (mnemonic.endsWith(QLatin1String(".n")))
    mnemonic.chop(2);
  return mnemonic;
}

TEST_F(CodeProfileColumns, NamesCompletedFromSourceAndDisassembly)
{
  const std::string elf = FindFirmware(kVariant)->Elf();
  std::map<uint64_t, RefInstruction> objdump;
  for (const RefInstruction& insn : ObjdumpDisassembly(elf))
    objdump[insn.addr] = insn;

  const QString hexSeparator = GetHexBlockSeparator();
  int lines = 0;
  int insts = 0;
  for (const char* function : {"main", "idle_step"}) {
    Populate(QString::fromUtf8(function));
    const CodeProfileItem* item = codeprofile::FindFunction(model->GetRoot(), function);
    ASSERT_NE(item, nullptr);
    for (const auto& line : item->children) {
      ASSERT_EQ(line->kind, U32(CPI_LINE)) << function;
      ASSERT_GT(line->ChildCount(), 0);
      const QString name = model->IndexOfItem(line.get()).data().toString();
      const SourcePlace place = Addr2line(elf, {line->Child(0)->address})[0][0];
      ASSERT_EQ(place.line, line->srcLoc.line) << name.toStdString();
      const QString text = SourceLine(QString::fromStdString(place.file), place.line).trimmed();
      ASSERT_FALSE(text.isEmpty()) << place.file << ":" << place.line;
      EXPECT_EQ(name.toStdString(), QStringLiteral("%1: %2").arg(place.line).arg(text).toStdString());
      ++lines;

      for (const auto& inst : line->children) {
        const QString instName = model->IndexOfItem(inst.get()).data().toString();
        const QString address = QStringLiteral("%1").arg(inst->address, 8, 16, QLatin1Char('0')).toUpper();
        const QString prefix = address.left(4) + hexSeparator + address.mid(4) + QStringLiteral("  ");
        ASSERT_TRUE(instName.startsWith(prefix)) << instName.toStdString();
        const QString disassembly = instName.mid(prefix.size());
        EXPECT_FALSE(disassembly.contains(QStringLiteral("  "))) << instName.toStdString();
        ASSERT_EQ(objdump.count(inst->address), 1u) << instName.toStdString();
        EXPECT_EQ(disassembly.section(QLatin1Char(' '), 0, 0).toLower().toStdString(),
                  ComparableMnemonic(QString::fromStdString(objdump[inst->address].mnemonic)).toStdString())
          << instName.toStdString();
        ++insts;
      }
    }
  }
  EXPECT_EQ(lines, 13);
  EXPECT_EQ(insts, 38);
}

// The view order of the children of a view index, as items.
std::vector<const CodeProfileItem*> ShownChildren(const ProfileColumnsWindow& window, const QModelIndex& parent)
{
  std::vector<const CodeProfileItem*> items;
  const QAbstractItemModel* proxy = window.view->model();
  for (int row = 0; row < proxy->rowCount(parent); ++row)
    items.push_back(&window.model->GetItem(window.MapToSource(proxy->index(row, 0, parent))));
  return items;
}

TEST_F(CodeProfileColumns, NameColumnKeepsCodeOrderAndBucketsLast)
{
  window->resize(600, 400);
  window->show();
  QApplication::processEvents();
  ASSERT_TRUE(window->IsOpen());

  for (const bool grouped : {false, true}) {
    model->SetOption(CP_OPTION_GROUP_BY_FILE, grouped);
    Populate(QStringLiteral("main"));
    const CodeProfileItem* main = codeprofile::FindFunction(model->GetRoot(), "main");
    window->view->expand(window->ViewIndex(main->parent));
    window->view->expand(window->ViewIndex(main));
    for (const int ascending : {0, 1}) {
      window->SortItems(CP_COL_NAME, ascending);
      SCOPED_TRACE(testing::Message() << "grouped " << grouped << " ascending " << ascending);
      ASSERT_EQ(window->GetSortOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);

      // Named items in the order asked for, the buckets after them.
      const std::vector<const CodeProfileItem*> top = ShownChildren(*window, QModelIndex());
      ASSERT_GT(top.size(), 3u);
      const size_t buckets = grouped ? 2 : 1;
      QStringList last;
      for (size_t i = top.size() - buckets; i < top.size(); ++i)
        last << top[i]->name;
      last.sort();
      EXPECT_EQ(last.join(QLatin1Char('|')).toStdString(), grouped ? "[NoSource]|[Unaccounted]" : "[Unaccounted]");
      for (size_t i = 1; i + buckets < top.size(); ++i) {
        const int order = QString::compare(top[i - 1]->name, top[i]->name, Qt::CaseInsensitive);
        EXPECT_TRUE(ascending ? order <= 0 : order >= 0) << top[i - 1]->name.toStdString() << " "
                                                         << top[i]->name.toStdString();
      }

      // Lines and their instructions in ascending order either way.
      std::vector<U32> lineNumbers;
      size_t insts = 0;
      for (const CodeProfileItem* line : ShownChildren(*window, window->ViewIndex(main))) {
        lineNumbers.push_back(line->srcLoc.line);
        std::vector<U32> addresses;
        for (const CodeProfileItem* inst : ShownChildren(*window, window->ViewIndex(line)))
          addresses.push_back(inst->address);
        EXPECT_TRUE(std::is_sorted(addresses.begin(), addresses.end())) << "line " << line->srcLoc.line;
        insts += addresses.size();
      }
      EXPECT_EQ(lineNumbers, (std::vector<U32>{48, 49, 50, 55, 59, 60, 62, 63}));
      EXPECT_EQ(insts, 14u);
    }
  }
}

TEST_F(CodeProfileColumns, SortWithFilterPutsExcludedLast)
{
  window->resize(600, 400);
  window->show();
  QApplication::processEvents();
  Populate(QStringLiteral("main"));
  Populate(QStringLiteral("idle_step"));
  ReportFunctionCounts(*model, QStringLiteral("main"), kMainFetches, 0);
  // idle_step's first line fetched through the trace path: 3 and 2 times.
  const CodeProfileItem* idle = FindItem(*model, "idle_step:41");
  ASSERT_NE(idle, nullptr);
  const U32 first = idle->Child(0)->address;
  const U32 second = idle->Child(1)->address;
  const U32 trace[] = {first, second, first, second, first};
  CodeProfile_AddFetches(5, trace);
  model->RecomputeStatistics();

  // main holds most fetches and most coverage: without the option the
  // unfiltered keys put it first in a descending sort.
  const struct {
    int column;
    int statistic;
  } columns[] = {{CP_COL_LOAD, CP_STAT_LOAD}, {CP_COL_INST_COVERAGE, CP_STAT_COVERAGE}};
  for (const auto& c : columns) {
    model->RemoveAllFilters();
    model->AddFilters({QStringLiteral("main"), QStringLiteral("add")}, false, c.statistic);
    for (const bool withFilter : {true, false}) {
      model->SetOption(CP_OPTION_SORT_WITH_FILTER, withFilter);
      for (const int ascending : {0, 1}) {
        window->SortItems(c.column, ascending);
        SCOPED_TRACE(testing::Message() << "column " << c.column << " with filter " << withFilter << " ascending "
                                        << ascending);
        const std::vector<const CodeProfileItem*> top = ShownChildren(*window, QModelIndex());
        ASSERT_GT(top.size(), 3u);
        QStringList last{top[top.size() - 2]->name, top.back()->name};
        last.sort();
        EXPECT_EQ(last.join(QLatin1Char('|')) == QLatin1String("add|main"), withFilter);
        if (withFilter) {
          // The included ones by their filtered values.
          for (size_t i = 1; i + 2 < top.size(); ++i) {
            const double previous = model->data(model->IndexOfItem(top[i - 1], c.column), ITEM_ROLE_VALUE).toDouble();
            const double next = model->data(model->IndexOfItem(top[i], c.column), ITEM_ROLE_VALUE).toDouble();
            EXPECT_TRUE(ascending ? previous <= next : previous >= next) << top[i]->name.toStdString();
          }
          EXPECT_EQ(top[ascending ? top.size() - 3 : 0]->name.toStdString(), "idle_step");
        } else if (!ascending) {
          EXPECT_EQ(top[0]->name.toStdString(), "main");
        }
      }
    }
  }
}

// Where a cell's background paints the bar colour.
struct BarExtent {
  int first = -1;
  int last = -1;
};

// Paints the background role's brush over a cell of the width and finds the
// pixels of the colour; no extent for a background without a bar.
BarExtent PaintedBar(const QVariant& background, int width, const QColor& colour)
{
  BarExtent extent;
  const QBrush brush = background.value<QBrush>();
  if (background.userType() != QMetaType::QBrush || !brush.gradient())
    return extent;
  QImage image(width, 1, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter(&image).fillRect(image.rect(), brush);
  for (int x = 0; x < width; ++x) {
    const QColor pixel = image.pixelColor(x, 0);
    if (qAbs(pixel.red() - colour.red()) <= 2 && qAbs(pixel.green() - colour.green()) <= 2 &&
        qAbs(pixel.blue() - colour.blue()) <= 2) {
      if (extent.first < 0)
        extent.first = x;
      extent.last = x;
    }
  }
  return extent;
}

TEST_F(CodeProfileColumns, BarsScaleToMaximaAndStepAsideForTheFocusedRow)
{
  // The preference as the program starts with it.
  ResetColorPref(COLOR_PROGRESS_BAR_PROGRESS);
  ASSERT_NO_FATAL_FAILURE(CountMain());
  // main then holds every counted fetch: the largest load.
  model->AddFilters({QStringLiteral("[Unaccounted]")}, false, CP_STAT_LOAD);
  for (const int column : {1, 2, 5})
    window->GetHeader()->resizeSection(column, 240);
  const QColor plain = GetPrefColor(COLOR_PROGRESS_BAR_PROGRESS);
  const QColor saturated = QColor::fromHsv(plain.hsvHue(), qMin(255, int(plain.hsvSaturation() * 2.5)), plain.value());
  ASSERT_GT(saturated.hsvSaturation(), plain.hsvSaturation());
  const int checkBox = QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);

  // Maxima: load 100 % (main), both coverages 100 % (line 48). The bar
  // starts after the check box of columns 2 and 5; none for an item out of
  // the statistic.
  const struct {
    const char* path;
    int column;
    double fraction;  // of the cell after the check box; 0: no bar
    bool full;        // in the plain colour
  } cases[] = {
    {"main", 5, 1.0, true},         {"main:48", 5, 0.25, true},     {"main:49", 5, 0.5, true},
    {"[Unaccounted]", 5, 0, true},  {"main:48", 1, 1.0, true},      {"main", 1, 0.25, false},
    {"main:48", 2, 1.0, true},      {"main:59", 2, 0.75, false},    {"main", 2, 6.0 / 14, false},
  };
  for (const auto& c : cases) {
    const int width = window->GetColumnWidth(c.column);
    ASSERT_GT(width, 100);
    const QColor colour = c.full ? plain : saturated;
    const BarExtent bar = PaintedBar(Data(c.path, c.column, Qt::BackgroundRole), width, colour);
    const int start = c.column == CP_COL_SRC_COVERAGE ? 0 : checkBox;
    const int end = start + int((width - start) * c.fraction);
    if (c.fraction == 0) {
      EXPECT_EQ(bar.first, -1) << c.path << " column " << c.column;
      continue;
    }
    EXPECT_NEAR(bar.first, start, 2) << c.path << " column " << c.column;
    EXPECT_NEAR(bar.last, end - 1, 2) << c.path << " column " << c.column;
  }

  // An item out of the statistic shows no bar.
  model->AddFilters({QStringLiteral("main.c:49")}, false, CP_STAT_LOAD);
  EXPECT_EQ(PaintedBar(Data("main:49", 5, Qt::BackgroundRole), window->GetColumnWidth(5), plain).first, -1);

  // The focused current row keeps its selection colour; other rows and an
  // unfocused current row keep their bars.
  window->SetCurrentIndex(window->ViewIndex(FindItem(*model, "main"), CP_COL_LOAD));
  for (const bool focus : {false, true}) {
    window->SetForceFocus(focus);
    for (const int column : {1, 2, 5}) {
      const BarExtent mainBar = PaintedBar(Data("main", column, Qt::BackgroundRole), 240,
                                           column == CP_COL_LOAD ? plain : saturated);
      EXPECT_EQ(mainBar.first >= 0, !focus) << "column " << column;
      EXPECT_GE(PaintedBar(Data("main:48", column, Qt::BackgroundRole), 240, plain).first, 0) << "column " << column;
    }
  }
  window->SetForceFocus(false);
}

}  // namespace tarsus::test::codeprofile_columns
