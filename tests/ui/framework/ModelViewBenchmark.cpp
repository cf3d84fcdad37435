// A model-view window over 1,000,000 flat rows (name, hexadecimal address,
// decimal count, float) and over a tree of 10,000 items with 10 children
// each, all expanded, both windows with their filter bar shown: the set-up
// with its first sort and column fit, one paint of a 1280 x 800 window, a
// Page Down with its paint, fitting every column again, and one character
// typed into a filter cell with the paint that follows; and the restore of a
// saved view state with 10,000 expanded items. Beside them the sample table
// over a list of 1,000,000 samples: one paint of its viewport, a Page Down
// with its paint, and the CSV export of all 3,000,000 cells with a step hook
// that sees every cell. A frame is 16 ms.
#include "tests/ui/framework/SampleTableModel.h"
#include "ui/framework/ColumnFilterBar.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/TreeView.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVector>


namespace {

constexpr int kFlatRows = 1000000;
constexpr int kTreeItems = 10000;
constexpr int kTreeChildren = 10;
constexpr int kColumns = 4;

// Names kept as a symbol table keeps them; numbers formatted on request
// from a key spread over the rows, as a symbol table's model formats its
// records. A read marks the row as current at once.
class BenchModel : public CTableModel {
public:
  BenchModel(CModelViewWindow* owner, int rows, int children) : CTableModel(owner), m_Rows(rows), m_Children(children)
  {
    m_Names.reserve(rows);
    for (int row = 0; row < rows; ++row)
      m_Names.append(QStringLiteral("symbol_") + QString::number(Key(quintptr(row + 1))));
  }
  // Internal ids: row + 1 for a top-level row, then one per child after
  // them. Qt hashes indexes by their low 32 bits, so ids stay below 2^32.
  QModelIndex index(int row, int column, const QModelIndex& parent) const override
  {
    if (column < 0 || column >= kColumns || row < 0)
      return QModelIndex();
    if (!parent.isValid())
      return row < m_Rows ? createIndex(row, column, quintptr(row + 1)) : QModelIndex();
    if (IsChild(parent) || parent.column() != 0 || row >= m_Children)
      return QModelIndex();
    return createIndex(row, column, quintptr(m_Rows) + 1 + quintptr(parent.row()) * quintptr(m_Children) + quintptr(row));
  }
  QModelIndex parent(const QModelIndex& child) const override
  {
    if (!child.isValid() || !IsChild(child))
      return QModelIndex();
    const int row = int((child.internalId() - quintptr(m_Rows) - 1) / quintptr(m_Children));
    return createIndex(row, 0, quintptr(row + 1));
  }
  int rowCount(const QModelIndex& parent) const override
  {
    if (!parent.isValid())
      return m_Rows;
    return parent.column() == 0 && !IsChild(parent) ? m_Children : 0;
  }
  bool hasChildren(const QModelIndex& parent) const override { return rowCount(parent) > 0; }
  int columnCount(const QModelIndex&) const override { return kColumns; }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (!index.isValid())
      return QVariant();
    const quint64 key = Key(index.internalId());
    if (role == Qt::DisplayRole) {
      switch (index.column()) {
      case 0:
        return IsChild(index) ? QStringLiteral("member_") + QString::number(index.row()) : m_Names[index.row()];
      case 1:
        return QStringLiteral("0x%1").arg(0x20000000u + quint32(key) * 4, 8, 16, QLatin1Char('0'));
      case 2:
        return QString::number(key % 100000);
      default:
        return QString::number(double(key) / 7.0, 'f', 3);
      }
    }
    if (role == ITEM_ROLE_VALUE && index.column() != 0) {
      if (index.column() == 1)
        return qint64(0x20000000u + quint32(key) * 4);
      if (index.column() == 2)
        return qint64(key % 100000);
      return double(key) / 7.0;
    }
    return CTableModel::data(index, role);
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override
  {
    static const char* const kTitles[kColumns] = {"Name", "Address", "Count", "Ratio"};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns)
      return QString::fromLatin1(kTitles[section]);
    return CTableModel::headerData(section, orientation, role);
  }
  int UpdateItem(const QModelIndex& index) override
  {
    setData(index.sibling(index.row(), 0), 1, ITEM_ROLE_READ_STATE);
    return 0;
  }

private:
  bool IsChild(const QModelIndex& index) const { return index.internalId() > quintptr(m_Rows); }
  // A spread of values so that sorting has work to do.
  static quint64 Key(quintptr id) { return (quint64(id) * 2654435761u) % 1000003u; }

  int m_Rows;
  int m_Children;
  QVector<QString> m_Names;
};

// Counts the paint events of the view's viewport.
class PaintCounter : public QObject {
public:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      ++paints;
    return false;
  }
  int paints = 0;
};

class BenchWindow : public CModelViewWindow {
public:
  BenchWindow(QWidget* parent, bool flat) : CModelViewWindow(parent, QStringLiteral("Bench")), m_Flat(flat)
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, true);
  }
  bool IsFlat() const override { return m_Flat; }
  CTreeView* view;
  bool m_Flat;
};

// One window per content, made once: the set-up is measured by its own
// benchmark, the others reuse it.
struct Scene {
  // The set-up's phases, in ms.
  struct Phases {
    double model = 0;  // the model and SetModel, which sorts by the header's indicator
    double content = 0;  // expansion and the content-change reaction
    double sort = 0;  // SortItems on another order
    double fit = 0;  // ResizeColumns(true)
    double Total() const { return model + content + sort + fit; }
  };

  Scene(bool flat, Phases* phases)
  {
    host.resize(1280, 800);
    window = new BenchWindow(&host, flat);
    host.setCentralWidget(window);
    host.show();
    QApplication::processEvents();
    window->view->viewport()->installEventFilter(&counter);
    QElapsedTimer timer;
    timer.start();
    auto lap = [&timer](double* ms) { *ms = double(timer.nsecsElapsed()) / 1e6; timer.restart(); };
    model = new BenchModel(window, flat ? kFlatRows : kTreeItems, flat ? 0 : kTreeChildren);
    window->SetModel(model);
    window->SetColumnFlags(0, COLUMN_FLAG_TEXT);
    window->SetColumnFlags(1, COLUMN_FLAG_HEX);
    window->SetColumnFlags(2, COLUMN_FLAG_DEC);
    window->SetColumnFlags(3, COLUMN_FLAG_FLOAT);
    window->SetColumnQuantileFit(0, true);
    lap(&phases->model);
    if (!flat)
      window->view->expandAll();
    window->RefreshContentAndActions();
    lap(&phases->content);
    window->SortItems(0, 1);
    lap(&phases->sort);
    window->ResizeColumns(true);
    lap(&phases->fit);
    window->SetFilterBarShown(true);
    QApplication::processEvents();
  }
  // The whole window rendered, as an exposure paints it.
  void Paint() { host.grab(); }
  PaintCounter counter;
  void PageDown()
  {
    QScrollBar* bar = window->view->verticalScrollBar();
    if (bar->value() >= bar->maximum())
      bar->setValue(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(window->view, &press);
    Paint();
  }

  QMainWindow host;
  BenchWindow* window;
  BenchModel* model;
};

Scene* g_Scenes[2] = {};

// Before the application goes: the windows need it.
void DeleteScenes()
{
  for (Scene*& scene : g_Scenes) {
    delete scene;
    scene = nullptr;
  }
}

Scene& GetScene(bool flat)
{
  Scene*& scene = g_Scenes[flat ? 0 : 1];
  if (!scene) {
    if (!g_Scenes[0] && !g_Scenes[1])
      qAddPostRoutine(DeleteScenes);
    Scene::Phases phases;
    scene = new Scene(flat, &phases);
  }
  return *scene;
}

void Report(benchmark::State& state, Scene& scene)
{
  state.counters["rows"] = double(scene.window->GetProxy()->rowCount(QModelIndex()));
  state.counters["visible_rows"] = double(scene.window->GetVisibleRowCapacity());
  state.counters["viewport_paints"] = double(scene.counter.paints);
}

// The set-up is measured once per content: a model, the proxy, the first
// sort and the column fit; a second set-up would measure the caches of the
// first.
void SetUp(benchmark::State& state, bool flat)
{
  for (auto _ : state) {
    Scene::Phases phases;
    Scene scene(flat, &phases);
    state.SetIterationTime(phases.Total() / 1000.0);
    Report(state, scene);
    state.counters["model_ms"] = phases.model;
    state.counters["content_ms"] = phases.content;
    state.counters["sort_ms"] = phases.sort;
    state.counters["fit_ms"] = phases.fit;
  }
}

void BM_FlatSetUp(benchmark::State& state)
{
  SetUp(state, true);
}
BENCHMARK(BM_FlatSetUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TreeSetUp(benchmark::State& state)
{
  SetUp(state, false);
}
BENCHMARK(BM_TreeSetUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void Paint(benchmark::State& state, bool flat)
{
  Scene& scene = GetScene(flat);
  for (auto _ : state)
    scene.Paint();
  Report(state, scene);
}

void BM_FlatPaint(benchmark::State& state)
{
  Paint(state, true);
}
BENCHMARK(BM_FlatPaint)->Unit(benchmark::kMillisecond);

void BM_TreePaint(benchmark::State& state)
{
  Paint(state, false);
}
BENCHMARK(BM_TreePaint)->Unit(benchmark::kMillisecond);

void PageDown(benchmark::State& state, bool flat)
{
  Scene& scene = GetScene(flat);
  for (auto _ : state)
    scene.PageDown();
  Report(state, scene);
}

void BM_FlatPageDown(benchmark::State& state)
{
  PageDown(state, true);
}
BENCHMARK(BM_FlatPageDown)->Unit(benchmark::kMillisecond);

void BM_TreePageDown(benchmark::State& state)
{
  PageDown(state, false);
}
BENCHMARK(BM_TreePageDown)->Unit(benchmark::kMillisecond);

void ResizeColumns(benchmark::State& state, bool flat)
{
  Scene& scene = GetScene(flat);
  for (auto _ : state)
    scene.window->ResizeColumns(true);
  Report(state, scene);
}

void BM_FlatResizeColumns(benchmark::State& state)
{
  ResizeColumns(state, true);
}
BENCHMARK(BM_FlatResizeColumns)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TreeResizeColumns(benchmark::State& state)
{
  ResizeColumns(state, false);
}
BENCHMARK(BM_TreeResizeColumns)->Iterations(3)->Unit(benchmark::kMillisecond);

// A character typed into the name column's filter cell, then one taken
// back, in turn: every iteration changes the filter by one character, which
// filters all top-level rows again and sorts what is left.
void TypeIntoFilterCell(benchmark::State& state, bool flat)
{
  Scene& scene = GetScene(flat);
  CFilterHeaderView* bar = scene.window->GetFilterBar();
  QTableWidget* row = bar->GetFilterRow();
  const QModelIndex cell = row->model()->index(0, 0);
  bar->OnFilterBarClicked(cell, Qt::LeftButton);
  auto* editor = qobject_cast<QLineEdit*>(row->indexWidget(cell));
  if (!editor) {
    state.SkipWithError("no filter cell editor");
    return;
  }
  editor->setText(QStringLiteral("symbol_1"));
  bool grow = true;
  for (auto _ : state) {
    if (grow)
      editor->insert(QStringLiteral("2"));
    else
      editor->backspace();
    grow = !grow;
    scene.Paint();
  }
  Report(state, scene);
  editor->clear();
  bar->OnActionClearAllFiltersTriggered();
}

void BM_FlatTypeIntoFilterCell(benchmark::State& state)
{
  TypeIntoFilterCell(state, true);
}
BENCHMARK(BM_FlatTypeIntoFilterCell)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_TreeTypeIntoFilterCell(benchmark::State& state)
{
  TypeIntoFilterCell(state, false);
}
BENCHMARK(BM_TreeTypeIntoFilterCell)->Iterations(10)->Unit(benchmark::kMillisecond);

// A saved view state of the tree with its 10,000 top-level items expanded
// (each through the window, so each is marked), restored whole after every
// expansion was thrown away as a rebuild throws it away: the walk over the
// recorded keys, 10,000 expansions with the view's updates off, and the
// columns, sort, scroll position and current item.
void BM_TreeRestoreExpandedState(benchmark::State& state)
{
  QMainWindow host;
  host.resize(1280, 800);
  auto* window = new BenchWindow(&host, false);
  host.setCentralWidget(window);
  host.show();
  QApplication::processEvents();
  auto* model = new BenchModel(window, kTreeItems, kTreeChildren);
  window->SetModel(model);
  for (int row = 0; row < kTreeItems; ++row)
    window->ExpandItem(window->MapFromSource(model->index(row, 0, QModelIndex())));
  window->BackupState(0);
  for (auto _ : state) {
    state.PauseTiming();
    window->view->collapseAll();
    model->ClearAttribute(ITEM_ROLE_EXPANDED);
    state.ResumeTiming();
    window->RestoreState(0);
  }
  int expanded = 0;
  for (int row = 0; row < kTreeItems; ++row)
    expanded += window->view->isExpanded(window->MapFromSource(model->index(row, 0, QModelIndex()))) ? 1 : 0;
  state.counters["expanded"] = double(expanded);
  if (expanded != kTreeItems)
    state.SkipWithError("the restore left items collapsed");
}
BENCHMARK(BM_TreeRestoreExpandedState)->Iterations(5)->Unit(benchmark::kMillisecond);

// The row walks over the whole expanded content: every row of the name
// column in display order, and the text search, which compares the base
// text of every row (no row holds the text, so none stops it early).
void RowWalk(benchmark::State& state, bool flat)
{
  Scene& scene = GetScene(flat);
  int rows = 0;
  for (auto _ : state)
    rows = scene.window->GetAllRowIndexes(0, false).size();
  Report(state, scene);
  state.counters["walked_rows"] = double(rows);
}

void BM_FlatGetAllRowIndexes(benchmark::State& state)
{
  RowWalk(state, true);
}
BENCHMARK(BM_FlatGetAllRowIndexes)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TreeGetAllRowIndexes(benchmark::State& state)
{
  RowWalk(state, false);
}
BENCHMARK(BM_TreeGetAllRowIndexes)->Iterations(3)->Unit(benchmark::kMillisecond);

void FindByText(benchmark::State& state, bool flat)
{
  Scene& scene = GetScene(flat);
  bool found = true;
  for (auto _ : state)
    found = scene.window->FindIndexByText(QStringLiteral("no_such_symbol"), 0).isValid();
  Report(state, scene);
  if (found)
    state.SkipWithError("a row holds the text searched for");
}

void BM_FlatFindIndexByText(benchmark::State& state)
{
  FindByText(state, true);
}
BENCHMARK(BM_FlatFindIndexByText)->Iterations(3)->Unit(benchmark::kMillisecond);

// The sample table in a window of 1280 x 800, made once like the scenes.
struct SampleScene {
  SampleScene() : model(kFlatRows)
  {
    widget.resize(1280, 800);
    widget.SetModel(&model);
    widget.show();
    QApplication::processEvents();
    widget.GetTable()->viewport()->installEventFilter(&counter);
    widget.GetVerticalScrollBar()->setValue(0);
    widget.SelectRow(10, false);
  }
  void Paint() { widget.GetTable()->viewport()->repaint(); }
  void PageDown()
  {
    QScrollBar* bar = widget.GetVerticalScrollBar();
    if (bar->value() >= bar->maximum())
      bar->setValue(0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    Paint();
  }
  void Report(benchmark::State& state) const
  {
    state.counters["rows"] = double(widget.GetRowCount());
    state.counters["visible_rows"] = double(widget.GetVisibleRowCount());
    state.counters["viewport_paints"] = double(counter.paints);
  }

  SampleTableModel model;
  CTableWidget widget;
  PaintCounter counter;
};

SampleScene* g_SampleScene = nullptr;

SampleScene& GetSampleScene()
{
  if (!g_SampleScene) {
    g_SampleScene = new SampleScene;
    qAddPostRoutine([] {
      delete g_SampleScene;
      g_SampleScene = nullptr;
    });
  }
  return *g_SampleScene;
}

void BM_SampleTablePaint(benchmark::State& state)
{
  SampleScene& scene = GetSampleScene();
  for (auto _ : state)
    scene.Paint();
  scene.Report(state);
}
BENCHMARK(BM_SampleTablePaint)->Unit(benchmark::kMillisecond);

void BM_SampleTablePageDown(benchmark::State& state)
{
  SampleScene& scene = GetSampleScene();
  for (auto _ : state)
    scene.PageDown();
  scene.Report(state);
}
BENCHMARK(BM_SampleTablePageDown)->Unit(benchmark::kMillisecond);

// Every cell passes the step hook; the viewport repaints while the export
// lets events through.
void BM_SampleTableExport(benchmark::State& state)
{
  SampleScene& scene = GetSampleScene();
  QTemporaryDir dir;
  qint64 steps = 0;
  scene.widget.SetProgressHooks(nullptr, nullptr, [&steps](int) { ++steps; });
  const int paintsBefore = scene.counter.paints;
  bool written = true;
  for (auto _ : state) {
    scene.widget.GetTable()->viewport()->update();
    written = scene.widget.ExportCsv(dir.filePath("samples.csv")) && written;
  }
  scene.widget.SetProgressHooks(nullptr, nullptr, nullptr);
  if (!written)
    state.SkipWithError("the export failed");
  state.counters["cells"] = double(kFlatRows) * 3;
  state.counters["steps_per_export"] = double(steps) / double(state.iterations());
  state.counters["paints_during_export"] = double(scene.counter.paints - paintsBefore) / double(state.iterations());
}
BENCHMARK(BM_SampleTableExport)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// ---- Value refresh over 1,000,000 flat rows ----
// UpdateData under each update scope after a halt forgot every read, and
// Repaint() with its change-marking walk: over the rows read since the halt
// (a viewport's worth), and over every row as when that record is unknown.
namespace {

// Reads complete inside the call and announce their row, as a cached read
// does; column 0 carries the value that the change marking compares.
class RefreshBenchModel : public BenchModel {
public:
  using BenchModel::BenchModel;
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (role == ITEM_ROLE_VALUE && index.isValid() && index.column() == 0)
      return BenchModel::data(index.sibling(index.row(), 2), role);
    return BenchModel::data(index, role);
  }
  int UpdateItem(const QModelIndex& index) override
  {
    ++reads;
    setData(index.sibling(index.row(), 0), 1, ITEM_ROLE_READ_STATE);
    return 1;
  }
  int reads = 0;
};

class RefreshBenchWindow : public BenchWindow {
public:
  explicit RefreshBenchWindow(QWidget* parent) : BenchWindow(parent, true) {}
  // What a halt leaves: nothing read, nothing recorded.
  void Halt() { GetChangeMarks()->ClearReadStates(); }
  // A rebuild: the record of rows read is lost and the walk visits all.
  // The view lays its rows out again before anything is timed.
  void ForgetReadRows()
  {
    m_Model->BeginReset();
    m_Model->EndReset();
    QApplication::processEvents();
  }
  int ReadRows() const
  {
    QList<QModelIndex> rows;
    GetChangeMarks()->GetReadRows(&rows);
    return rows.size();
  }
};

struct RefreshScene {
  RefreshScene()
  {
    host.resize(1280, 800);
    window = new RefreshBenchWindow(&host);
    host.setCentralWidget(window);
    host.show();
    QApplication::processEvents();
    model = new RefreshBenchModel(window, kFlatRows, 0);
    window->SetModel(model);
    window->SetValueColumn(0, true);
    QApplication::processEvents();
  }
  QMainWindow host;
  RefreshBenchWindow* window;
  RefreshBenchModel* model;
};

RefreshScene* g_RefreshScene = nullptr;

void DeleteRefreshScene()
{
  delete g_RefreshScene;
  g_RefreshScene = nullptr;
}

RefreshScene& GetRefreshScene()
{
  if (!g_RefreshScene) {
    qAddPostRoutine(DeleteRefreshScene);
    g_RefreshScene = new RefreshScene;
  }
  return *g_RefreshScene;
}

void UpdateDataIn(benchmark::State& state, U32 scope)
{
  RefreshScene& scene = GetRefreshScene();
  scene.window->SetUpdateScope(scope);
  for (auto _ : state) {
    state.PauseTiming();
    scene.window->Halt();
    scene.model->reads = 0;
    state.ResumeTiming();
    scene.window->UpdateData();
  }
  state.counters["rows"] = double(kFlatRows);
  state.counters["reads"] = double(scene.model->reads);
  scene.window->SetUpdateScope(UPDATE_SCOPE_VIEWPORT);
}

void BM_UpdateDataViewport(benchmark::State& state)
{
  UpdateDataIn(state, UPDATE_SCOPE_VIEWPORT);
}
BENCHMARK(BM_UpdateDataViewport)->Unit(benchmark::kMillisecond);

void BM_UpdateDataUnread(benchmark::State& state)
{
  UpdateDataIn(state, UPDATE_SCOPE_UNREAD);
}
BENCHMARK(BM_UpdateDataUnread)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_UpdateDataAll(benchmark::State& state)
{
  UpdateDataIn(state, UPDATE_SCOPE_ALL);
}
BENCHMARK(BM_UpdateDataAll)->Iterations(1)->Unit(benchmark::kMillisecond);

// Repaint() announces every row changed; the walk marks the rows read.
void RepaintMarking(benchmark::State& state, bool recorded)
{
  RefreshScene& scene = GetRefreshScene();
  scene.window->SetUpdateScope(UPDATE_SCOPE_VIEWPORT);
  scene.window->Halt();
  scene.window->UpdateData();
  if (!recorded)
    scene.window->ForgetReadRows();
  for (auto _ : state)
    scene.window->Repaint();
  state.counters["rows"] = double(kFlatRows);
  state.counters["read_rows"] = double(scene.window->ReadRows());
}

void BM_RepaintReadRows(benchmark::State& state)
{
  RepaintMarking(state, true);
}
BENCHMARK(BM_RepaintReadRows)->Unit(benchmark::kMillisecond);

void BM_RepaintEveryRow(benchmark::State& state)
{
  RepaintMarking(state, false);
}
BENCHMARK(BM_RepaintEveryRow)->Iterations(1)->Unit(benchmark::kMillisecond);

// What Repaint() costs without the walk: announcing a change of every row
// through the proxy and the view.
void BM_RepaintWithoutMarking(benchmark::State& state)
{
  RefreshScene& scene = GetRefreshScene();
  QAbstractItemModel* proxy = scene.window->view->model();
  QObject::disconnect(proxy, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)), scene.window,
                      SLOT(OnDataChanged(QModelIndex, QModelIndex)));
  for (auto _ : state)
    scene.window->Repaint();
  QObject::connect(proxy, SIGNAL(dataChanged(QModelIndex, QModelIndex, QVector<int>)), scene.window,
                   SLOT(OnDataChanged(QModelIndex, QModelIndex)));
  state.counters["rows"] = double(kFlatRows);
}
BENCHMARK(BM_RepaintWithoutMarking)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
