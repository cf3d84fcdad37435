// The source files list on every firmware variant: one row per cleaned
// path with the store's statistics, the model's roles under the item-model
// tester, numeric sorting with existing files first, and path replacement.
#include "core/GuiThread.h"
#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TreeView.h"
#include "core/ui/Icons.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SourceFilesDataModel.h"
#include "ui/source/SourceFilesWindow.h"

#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "tests/support/ModalAnswer.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMap>
#include <QMenu>
#include <QSet>
#include <QSignalSpy>

#include <algorithm>

namespace tarsus::test {
namespace {

using Col = CSourceFilesDataModel;

// Checks the source files model and window against a real symbol store: the tests open a firmware
// variant, fill the model with Load and compare its cells with what ElfApi answers directly. The
// window tests pick a current row through the view's proxy indexes, then send keys, call handlers
// or answer modal dialogs. Where commands matter, linked actions record them, so a test can
// compare the exact list of runs. The GUI thread is recorded and the store opened before a model
// is loaded.
QString SrcFilesCell(const QAbstractItemModel& model, int row, int col, int role = Qt::DisplayRole)
{
  return model.data(model.index(row, col), role).toString();
}

// Expected values are asked from the store again for each row, so the model is not checked against
// itself. A header without code is demanded of each variant, but missing files are summed over all
// of them, so a single variant may have none.
TEST(SourceFilesModel, RowsOnEveryVariant)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  int missing = 0;
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    CSourceFilesDataModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.Load();

    // Spellings that clean to the same path fall together in the set, which gives the number of
    // rows the model must show.
    QSet<QString> cleaned;
    for (const QString& path : ElfApi::GetSrcFilePaths())
      cleaned.insert(CleanPath(path));
    ASSERT_EQ(model.rowCount(), cleaned.size());
    EXPECT_EQ(model.columnCount(), 5);
    EXPECT_EQ(model.headerData(Col::kColInsts, Qt::Horizontal, Qt::DisplayRole).toString(), "#Insts");

    int included = 0;
    // A null string sorts before any non-empty path, so the first row passes. The strict
    // comparison also rules out two rows with the same cleaned path.
    QString previous;
    for (int row = 0; row < model.rowCount(); ++row) {
      const CSrcFile& file = model.GetRecord(model.index(row, 0));
      SCOPED_TRACE(file.path.toStdString());
      // Gathered in the order of the cleaned paths.
      EXPECT_LT(previous, file.cleanedPath);
      previous = file.cleanedPath;
      EXPECT_EQ(file.exists, FileExists(file.path));
      missing += !file.exists;
      // The store is asked with the spelling the row kept, not with the cleaned path, which it may
      // not know.
      const U32 id = ElfApi::GetSrcFileId(file.path);
      const U32 size = ElfApi::GetSrcFileCodeSize(id);
      const U32 insts = ElfApi::GetSrcFileInstCount(id);
      EXPECT_EQ(SrcFilesCell(model, row, Col::kColFile), GetFileName(file.path));
      // Zero is shown differently in the two numeric columns: a size of 0 leaves the cell empty,
      // an instruction count of 0 is written as "0".
      EXPECT_EQ(SrcFilesCell(model, row, Col::kColSize), size ? FormatDecimalUInt(size, true) : QString());
      EXPECT_EQ(SrcFilesCell(model, row, Col::kColInsts), FormatDecimalUInt(insts, true));
      EXPECT_EQ(SrcFilesCell(model, row, Col::kColPath), file.cleanedPath);
      EXPECT_EQ(SrcFilesCell(model, row, Col::kColPath, Qt::ToolTipRole), file.cleanedPath);
      EXPECT_EQ(SrcFilesCell(model, row, Col::kColFile, Qt::ToolTipRole), file.fileName);
      // This role carries the plain number behind the formatted text, which sorting relies on. The
      // file column has no number and must return an invalid variant.
      EXPECT_EQ(model.data(model.index(row, Col::kColSize), ITEM_ROLE_VALUE).toULongLong(), size);
      EXPECT_EQ(model.data(model.index(row, Col::kColInsts), ITEM_ROLE_VALUE).toULongLong(), insts);
      EXPECT_FALSE(model.data(model.index(row, Col::kColFile), ITEM_ROLE_VALUE).isValid());
      EXPECT_EQ(model.data(model.index(row, Col::kColFile), ITEM_ROLE_SORT_FIRST).toBool(), file.exists);
      const QString iconName = !file.exists     ? "document--exclamation.png"
                               : file.HasCode() ? "document-binary.png"
                                                : "document-empty.png";
      // QIcon has no equality operator. Equal cache keys mean that both icons refer to the same
      // contents.
      EXPECT_EQ(model.data(model.index(row, Col::kColFile), Qt::DecorationRole).value<QIcon>().cacheKey(),
                GetIcon(iconName).cacheKey());
      if (!file.exists) {
        // The tool tip tells what the status column does not.
        file.GetToolTip();
        // The text is read back from the one shared tool tip instance that the call above filled.
        EXPECT_TRUE(CToolTip::Instance()->GetValues().contains("missing"));
      }
      EXPECT_TRUE(model.flags(model.index(row, Col::kColPath)) & Qt::ItemIsEditable);
      EXPECT_FALSE(model.flags(model.index(row, Col::kColFile)) & Qt::ItemIsEditable);
      if (!file.HasCode()) {
        ++included;
        EXPECT_EQ(SrcFilesCell(model, row, Col::kColStatus), "included");
        EXPECT_EQ(SrcFilesCell(model, row, Col::kColSize), "");
        EXPECT_EQ(SrcFilesCell(model, row, Col::kColInsts), "0");
      } else {
        EXPECT_EQ(SrcFilesCell(model, row, Col::kColStatus), "compiled");
      }
    }
    EXPECT_GT(included, 0) << "a header without code";

    // An unchanged edit runs nothing and leaves the row; outside the list a default record.
    EXPECT_TRUE(model.setData(model.index(0, Col::kColPath), SrcFilesCell(model, 0, Col::kColPath), Qt::EditRole));
    EXPECT_EQ(model.GetRecord(model.index(-1, 0)).startAddr, 0xFFFFFFFFu);
    EXPECT_EQ(model.GetRecord(QModelIndex()).path, QString());
  }
  EXPECT_GT(missing, 0) << "the tool chain's library sources";
}

// A header reached as "shared.h" by one unit and as "./shared.h" by
// another: the store names it twice, with the code of each unit's copies of
// its functions, two in one unit and one in the other; the list shows it
// once, as the spelling with the larger size.
TEST(SourceFilesModel, TwoPathsOfOneFileGiveOneRowWithTheLargerSize)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  FirmwareVariant variant;
  variant.name = "demo_mps2_twopaths_O0_d5";
  variant.opt = "O0";
  variant.dwarf = 5;
  variant.cpu = "FW_CPU_CORTEX_M4";
  variant.features = {"soft-float", "mps2-an386"};
  LoadedVariant store(variant);
  ASSERT_TRUE(store.Ok());
  // Keyed by size, the map is in ascending order, so its last entry is the spelling the list must
  // keep. Two spellings of equal size would overwrite each other and leave one entry, which the
  // size check below catches.
  QMap<U32, QString> bySize;
  for (const QString& path : ElfApi::GetSrcFilePaths())
    if (CleanPath(path).endsWith("/twopaths/shared.h"))
      bySize.insert(ElfApi::GetSrcFileCodeSize(ElfApi::GetSrcFileId(path)), path);
  ASSERT_EQ(bySize.size(), 2) << "two spellings with different sizes";
  // The smaller size must not be zero either, so both spellings carry code and the choice is a
  // real one.
  ASSERT_GT(bySize.firstKey(), 0u);
  const U32 larger = bySize.lastKey();

  CSourceFilesDataModel model;
  model.Load();
  int rows = 0;
  for (int row = 0; row < model.rowCount(); ++row) {
    const CSrcFile& file = model.GetRecord(model.index(row, 0));
    if (!file.cleanedPath.endsWith("/twopaths/shared.h"))
      continue;
    ++rows;
    EXPECT_EQ(file.path, bySize.last());
    // The larger size is taken, not the sum: spellings with 40 and 20 bytes would give a row with
    // 40, not 60.
    EXPECT_EQ(file.codeSize, larger);
    EXPECT_EQ(SrcFilesCell(model, row, Col::kColSize), FormatDecimalUInt(larger, true));
  }
  EXPECT_EQ(rows, 1);
}

// A file of the list replaced by another path, row removal and clearing.
TEST(SourceFilesModel, ReplacePathAndRemoveRows)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  LoadedVariant store(Variants().front());
  ASSERT_TRUE(store.Ok());
  CSourceFilesDataModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.Load();
  const int rows = model.rowCount();
  ASSERT_GT(rows, 2);

  const QString path = model.GetRecord(model.index(1, 0)).path;
  // Created after Load, so it counts only the signals that the replacements cause.
  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  // No row has this path, so nothing may change and no signal may be sent.
  model.ReplacePath(path + "x", "/nowhere/a.c");
  EXPECT_EQ(changed.count(), 0);
  model.ReplacePath(path, "/nowhere/a.c");
  ASSERT_EQ(changed.count(), 1);
  // The first argument of dataChanged is the top left index, so the change has to start at the
  // path cell of the replaced row.
  EXPECT_EQ(changed.at(0).at(0).toModelIndex(), model.index(1, Col::kColPath));
  EXPECT_EQ(model.GetRecord(model.index(1, 0)).path, "/nowhere/a.c");

  // A negative row and a count of zero are refused. The tester stays attached throughout and
  // watches the signals of the removals that do succeed.
  EXPECT_FALSE(model.removeRows(-1, 1));
  EXPECT_FALSE(model.removeRows(0, 0));
  EXPECT_TRUE(model.removeRows(1, 1));
  EXPECT_EQ(model.rowCount(), rows - 1);
  EXPECT_TRUE(model.removeRows(0, model.rowCount()));
  EXPECT_EQ(model.rowCount(), 0);
}

// A missing file given a file alias is found by Update: the row shows the
// new path and keeps the name the debug information knows it by.
TEST(SourceFilesModel, UpdateFindsAnAliasedFile)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  LoadedVariant store(Variants().front());
  ASSERT_TRUE(store.Ok());
  CSourceFilesDataModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.Load();
  // Looks for the first missing file. If every file exists, row ends at rowCount and the assert
  // stops the test before an invalid row is used.
  int row = 0;
  while (row < model.rowCount() && model.GetRecord(model.index(row, 0)).exists)
    ++row;
  ASSERT_LT(row, model.rowCount());
  // Kept by value, because the old path and name are still needed after Update has reset the
  // model.
  const CSrcFile before = model.GetRecord(model.index(row, 0));
  const QString located = QString::fromStdString(SourceDir()) + "demo/main.c";
  CFileFinder::Instance()->AddFileAlias(before.path, located);
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  model.Update();
  // A reset invalidates indexes made earlier, so the checks below build new ones. They use the
  // same row number, which must still stand for the same file.
  EXPECT_EQ(reset.count(), 1);
  const CSrcFile after = model.GetRecord(model.index(row, 0));
  EXPECT_TRUE(after.exists);
  EXPECT_EQ(after.path, located);
  EXPECT_EQ(SrcFilesCell(model, row, Col::kColPath), CleanPath(located));
  EXPECT_EQ(SrcFilesCell(model, row, Col::kColFile), GetFileName(before.path));
  // The finder is a single shared instance. Without this the alias would still be in place for
  // later tests in the same process.
  CFileFinder::Instance()->Clear();
}

// The window keeps its list when hidden or disconnected, shows its filter
// bar from the start, and sorts the numeric columns by number.
TEST(SourceFilesWindow, SortsNumericColumnsByNumber)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  LoadedVariant store(Variants().front());
  ASSERT_TRUE(store.Ok());
  CSourceFilesWindow window;
  EXPECT_TRUE(window.GetFlags() & WF_FILTER_BAR_SHOWN);
  EXPECT_FALSE(window.GetFlags() & WF_CLEAR_ON_HIDE);
  EXPECT_FALSE(window.GetFlags() & WF_CLEAR_ON_DISCONNECT);
  EXPECT_TRUE(window.IsFlat());
  EXPECT_EQ(window.GetEmptyWindowText(DEBUG_STATES()), "No source files");
  CSourceFilesDataModel* model = window.GetDataModel();
  model->Load();
  ASSERT_GT(model->rowCount(), 2);
  // The handler is called directly. The rows must survive it, in line with the clear flags checked
  // above.
  window.OnDeviceDisconnectDone();
  EXPECT_GT(model->rowCount(), 2);

  // Sorting happens in the view's proxy, so the order has to be read from there and not from the
  // source model.
  QAbstractItemModel* proxy = window.GetView()->model();
  for (int col : {int(Col::kColSize), int(Col::kColInsts)}) {
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      SCOPED_TRACE(testing::Message() << "column " << col << " order " << order);
      proxy->sort(col, order);
      // Existing files first, each group in numeric order.
      for (int row = 1; row < proxy->rowCount(); ++row) {
        const bool existsA = proxy->data(proxy->index(row - 1, 0), ITEM_ROLE_SORT_FIRST).toBool();
        const bool existsB = proxy->data(proxy->index(row, 0), ITEM_ROLE_SORT_FIRST).toBool();
        // Only a missing file directly before an existing one fails. This holds for both sort
        // orders, so descending must not turn the two groups round.
        EXPECT_TRUE(existsA || !existsB) << "row " << row;
        // Numbers are not compared across the border of the groups: an existing file of size 10
        // may be followed by a missing one of size 900.
        if (existsA != existsB)
          continue;
        // Raw values are compared because text would put "10" before "9". Equal neighbours are
        // allowed in both orders.
        const qulonglong a = proxy->data(proxy->index(row - 1, col), ITEM_ROLE_VALUE).toULongLong();
        const qulonglong b = proxy->data(proxy->index(row, col), ITEM_ROLE_VALUE).toULongLong();
        EXPECT_TRUE(order == Qt::AscendingOrder ? a <= b : a >= b) << a << " " << b;
      }
    }
  }
}


// Stands in for the handlers of File.Open and Project.AddFileAlias: each
// run is recorded as the command's name and arguments.
struct SrcFilesCommandLog {
  SrcFilesCommandLog()
  {
    for (int n : {int(kFileOpen), int(kProjAddFileAlias)}) {
      auto* action = new QAction(&owner);
      LinkCommandAction(n, action);
      SetActionAvailable(action, true);
      // The command number is captured by value, since the loop variable is gone when the action
      // fires. An entry reads like "Project.AddFileAlias old|new": the name, a space and the
      // arguments joined by a bar.
      QObject::connect(action, &QAction::triggered,
                       [this, n] { runs << GetCommandName(n) + " " + GetCommandArgs(n).join('|'); });
    }
  }
  // Parent of the actions, which are deleted with it. As a QObject it also makes the log
  // impossible to copy, so the captured this pointer stays right.
  QObject owner;
  QStringList runs;
};

struct SrcFilesUseCase {
  // Becomes part of the test name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  bool missingRow;   // the current row is a file that cannot be found
  int column;        // the current row's column
  const char* step;  // "return", "enter", "doubleclick", "edit-same", "edit-other", "locate-cancel", "locate-pick"
  bool opens;        // File.Open with the row's path
  bool aliases;      // Project.AddFileAlias from the row's path
};

// Return is tried on the file column and Enter on the status column, so the keys are not tied to
// one column. A double click does depend on it: it opens on the file name and runs no command on
// the path.
const SrcFilesUseCase kSrcFilesUseCases[] = {
    {"ReturnOpens", false, Col::kColFile, "return", true, false},
    {"EnterOpens", false, Col::kColStatus, "enter", true, false},
    {"DoubleClickOnFileOpens", false, Col::kColFile, "doubleclick", true, false},
    {"DoubleClickOnPathEdits", false, Col::kColPath, "doubleclick", false, false},
    {"UnchangedEditRunsNothing", false, Col::kColPath, "edit-same", false, false},
    {"ChangedEditAddsAlias", false, Col::kColPath, "edit-other", false, true},
    {"CancelledLocateRunsNothing", true, Col::kColFile, "locate-cancel", false, false},
    {"LocatedFileAddsAlias", true, Col::kColFile, "locate-pick", false, true},
};

class SrcFilesUseCaseTest : public testing::TestWithParam<SrcFilesUseCase> {};

TEST_P(SrcFilesUseCaseTest, RunsTheRightCommand)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  const SrcFilesUseCase& c = GetParam();
  LoadedVariant store(Variants().front());
  ASSERT_TRUE(store.Ok());
  CSourceFilesWindow window;
  window.show();
  window.GetDataModel()->Load();
  CSourceFilesDataModel* model = window.GetDataModel();
  // Takes the first row whose state fits the case: with missingRow true, one whose exists is
  // false. The row stays -1 if none fits, and the assert ends the test.
  int row = -1;
  for (int r = 0; r < model->rowCount() && row < 0; ++r)
    if (model->GetRecord(model->index(r, 0)).exists != c.missingRow)
      row = r;
  ASSERT_GE(row, 0);
  const CSrcFile file = model->GetRecord(model->index(row, 0));
  // The window works with view indexes and the model with its own, and sorting can give the same
  // file different rows in each. Mapping back below proves that the intended file is current.
  const QModelIndex viewIndex = window.MapFromSource(model->index(row, c.column));
  window.SetCurrentIndex(viewIndex);
  ASSERT_EQ(window.MapToSource(window.GetCurrentIndex()).row(), row);

  SrcFilesCommandLog log;
  const QString chosen = QString::fromStdString(SourceDir()) + "demo/main.c";
  // Must be in place before the step runs, because a modal dialog would otherwise wait for input
  // that never comes.
  ModalAnswer<QFileDialog> dialog([&](QFileDialog* d) {
    if (QString(c.step) == "locate-pick") {
      d->selectFile(chosen);
      // QFileDialog declares accept as protected, so it is invoked by name through the
      // meta-object.
      QMetaObject::invokeMethod(d, "accept");
    } else {
      QMetaObject::invokeMethod(d, "reject");
    }
  });
  const QString step = c.step;
  if (step == "return" || step == "enter") {
    QKeyEvent key(QEvent::KeyPress, step == "return" ? Qt::Key_Return : Qt::Key_Enter, Qt::NoModifier);
    // Delivers the event before returning, so the event can live on the stack and the log is
    // complete when it is compared.
    QApplication::sendEvent(&window, &key);
  } else if (step == "doubleclick") {
    window.OnItemDoubleClicked(viewIndex);
  } else if (step == "edit-same") {
    // The cell's own text is written back. The edit counts as accepted, yet must log no command.
    EXPECT_TRUE(model->setData(model->index(row, Col::kColPath), file.cleanedPath, Qt::EditRole));
  } else if (step == "edit-other") {
    EXPECT_TRUE(model->setData(model->index(row, Col::kColPath), chosen + ".moved", Qt::EditRole));
  } else {
    // Both locate steps end here. On a missing file the open action brings up the file dialog,
    // exactly once, whether it is then accepted or rejected.
    window.OnActionOpenTriggered();
    EXPECT_EQ(dialog.Shown(), 1);
  }

  // An edit names the old file by its cleaned path, a located file by the path as stored. For
  // "/a/./b.c" the first would log "/a/b.c", the second "/a/./b.c".
  QStringList expected;
  if (c.opens)
    expected << "File.Open " + file.path;
  if (step == "edit-other")
    expected << "Project.AddFileAlias " + file.cleanedPath + "|" + chosen + ".moved";
  if (step == "locate-pick")
    expected << "Project.AddFileAlias " + file.path + "|" + chosen;
  // Comparing the whole list also catches an extra, repeated or missing run.
  EXPECT_EQ(log.runs, expected);
  // Locating or editing never changes a row itself.
  EXPECT_EQ(model->GetRecord(model->index(row, 0)).path, file.path);
}

INSTANTIATE_TEST_SUITE_P(SourceFilesWindow, SrcFilesUseCaseTest, testing::ValuesIn(kSrcFilesUseCases),
                         [](const testing::TestParamInfo<SrcFilesUseCase>& info) { return info.param.name; });

// No menu without a current row; with one the open action, named for the
// file's state, and the filter-bar action.
TEST(SourceFilesWindow, ContextMenuFollowsTheCurrentRow)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();
  LoadedVariant store(Variants().front());
  ASSERT_TRUE(store.Ok());
  CSourceFilesWindow window;
  window.show();
  CSourceFilesDataModel* model = window.GetDataModel();
  model->Load();
  QStringList texts;
  ModalAnswer<QMenu> menu([&](QMenu* m) {
    for (QAction* action : m->actions())
      texts << action->text();
    // Closing the menu lets the request that opened it return.
    m->close();
  });
  window.ClearCurrentIndex();
  // The same point is used for all requests in this test, so only the current row can make the
  // difference.
  window.OnContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(menu.Shown(), 0);

  for (bool exists : {true, false}) {
    int row = 0;
    while (row < model->rowCount() && model->GetRecord(model->index(row, 0)).exists != exists)
      ++row;
    ASSERT_LT(row, model->rowCount());
    window.SetCurrentIndex(window.MapFromSource(model->index(row, 0)));
    // The answer appends its texts, so without this the second menu would bring the list to six.
    texts.clear();
    window.OnContextMenuRequested(QPoint(5, 5));
    // Separators count as actions too and have an empty text, which explains the middle entry.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.at(0), exists ? "&Open File" : "&Locate File");
    EXPECT_EQ(texts.at(1), "");
  }
  // One menu for each of the two rows, and still none from the request without a current row.
  EXPECT_EQ(menu.Shown(), 2);
}

}  // namespace
}  // namespace tarsus::test
