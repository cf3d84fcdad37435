// The watch window while the simulated "MPS2-AN386" runs: refresh rates and
// memory zones set by command and from the context submenus, the refresh
// schedule on a clock the test moves, the live update that re-reads the due
// items only, and the Refresh column, submenus and timer following the
// probe's background memory access.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "tests/device/CallLog.h"
#include "ui/data/WatchWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>

namespace {

class WatchLive : public TypedConsoleSession {
protected:
  void SetUp() override
  {
    TypedConsoleSession::SetUp();
    CWatchWindow::ForgetRefreshTimes();
    CWatchWindow::SetClock([this] { return m_Now; });
  }

  void TearDown() override
  {
    CWatchWindow::SetClock(nullptr);
    CWatchWindow::ForgetRefreshTimes();
    CDevice::Instance()->Caps[HW_CAP_BMA].store(m_BmaMode);
    TypedConsoleSession::TearDown();
  }

  // The main window shown, then the watch window in its dock, tall enough
  // for every row to be read.
  CWatchWindow* Open()
  {
    ShowMainWindow();
    CWatchWindow* watch = CWatchWindow::Instance();
    if (CDockWindow* dock = watch->GetDock()) {
      dock->show();
      dock->raise();
    }
    watch->GetView()->setMinimumHeight(3000);
    for (int i = 0; i < 20; ++i)
      QApplication::processEvents();
    return watch;
  }

  static QString Text(const QModelIndex& index, int column)
  {
    return index.sibling(index.row(), column).data(Qt::DisplayRole).toString();
  }

  static QModelIndex Child(CWatchWindow* watch, const QModelIndex& parent, const QString& name)
  {
    CWatchDataModel* model = watch->GetWatchModel();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex child = model->index(row, 0, parent);
      if (Text(child, 0) == name)
        return child;
    }
    return QModelIndex();
  }

  static void Expand(CWatchWindow* watch, const QModelIndex& index)
  {
    watch->GetView()->expand(watch->MapFromSource(index));
    QApplication::processEvents();
  }

  static bool HasPending(CWatchDataModel* model, const QModelIndex& parent = QModelIndex())
  {
    for (int row = 0; row < model->rowCount(parent); ++row) {
      const QModelIndex index = model->index(row, 0, parent);
      if (model->GetReadState(index) == SYM_PENDING || HasPending(model, index))
        return true;
    }
    return false;
  }

  // Every answer to the reads asked for so far delivered.
  static void ReadsDone(CWatchWindow* watch)
  {
    WaitUntil([watch] { return !HasPending(watch->GetWatchModel()); });
  }

  static QStringList Names(const QList<QModelIndex>& indexes)
  {
    QStringList names;
    for (const QModelIndex& index : indexes)
      names << Text(index, 0);
    return names;
  }

  // An unsigned number in decimal, its digit blocks apart.
  static U64 ShownValue(const QModelIndex& index)
  {
    return Text(index, SYM_COL_VALUE).remove(QRegularExpression("[^0-9]")).toULongLong();
  }

  void Run()
  {
    Type("Debug.Continue");
    WaitUntil([] { return !CDevice::Instance()->Halted.load(); });
    ASSERT_FALSE(CDevice::Instance()->Halted.load());
  }

  I64 m_Now = 10'000'000;
  const U8 m_BmaMode = CDevice::Instance()->Caps[HW_CAP_BMA].load();
};

// Edit.RefreshRate and Edit.MemZone as a script or the console run them,
// and the submenus' handlers that run them.
TEST_F(WatchLive, CommandsSetRatesAndZones)
{
  ShowMainWindow();
  CWatchWindow* watch = CWatchWindow::Instance();
  ASSERT_NE(watch->GetDock(), nullptr);
  watch->GetDock()->hide();
  QApplication::processEvents();
  ASSERT_FALSE(watch->IsOpen());
  StartHalted();
  // Watching an expression shows the closed window.
  Type("Watch.Add g_tick");
  EXPECT_TRUE(watch->IsOpen());
  Open();
  Type("Watch.Add g_record");
  CWatchDataModel* model = watch->GetWatchModel();
  ASSERT_EQ(model->Expressions().size(), 2);
  const QModelIndex tick = watch->GetModelIndex("g_tick");
  ASSERT_TRUE(tick.isValid());

  struct RateCase {
    QStringList args;
    I64 result;
    QString status;
    QString tickCell;  // g_tick's Refresh cell afterwards
  };
  const std::vector<RateCase> cases = {
    {{"g_tick", "3"}, 0, "", "2 Hz"},
    {{"g_tick", "off"}, 0, "", "Off"},
    {{"g_tick", "10"}, 0, "", "5 Hz"},
    {{"g_tick", "Off"}, 0, "", "Off"},
    {{"g_tick", "1"}, 0, "", "1 Hz"},
    {{"g_tick", "0"}, 0, "", "Off"},
    {{"g_tick", "5"}, 0, "", "5 Hz"},
    {{"nosuch", "1"}, 0, "invalid parameter: nosuch", "5 Hz"},
    {{"g_tick", "abc"}, 0, "invalid parameter: abc", "Off"},
    {{"g_tick", "2"}, 0, "", "2 Hz"},
    {{"g_tick"}, -1, "wrong parameter count", "2 Hz"},
  };
  for (const RateCase& c : cases) {
    const std::string what = c.args.join(' ').toStdString();
    ClearCommandData(kEditRefreshRate);
    const I64 result = PerformCommand(kEditRefreshRate, c.args.value(0),
                                      c.args.size() > 1 ? QVariant(c.args.at(1)) : QVariant());
    EXPECT_EQ(result, c.result) << what;
    EXPECT_EQ(GetCommandStatusText(kEditRefreshRate).toStdString(), c.status.toStdString()) << what;
    EXPECT_EQ(Text(tick, SYM_COL_REFRESH).toStdString(), c.tickCell.toStdString()) << what;
  }
  // The add row has no rate.
  EXPECT_EQ(Text(model->index(model->GetRootCount(), 0), SYM_COL_REFRESH), "");

  // A zone: the Type cell names it and the next read is made in it.
  const U32 tickAddress = Symbol("g_tick");
  const QString atTick = QString("0x%1,").arg(tickAddress, 0, 16);
  const auto zonedReadsOfTick = [&](const QStringList& calls) {
    QStringList found;
    for (const QString& call : calls)
      if (call.startsWith("Read") && call.contains(atTick) && call.contains("\"AHB-AP\""))
        found << call;
    return found;
  };
  {
    device_test::ProbeCallLog log;
    device_test::TakeCalls();
    ClearCommandData(kEditMemZone);
    EXPECT_EQ(PerformCommand(kEditMemZone, "g_tick", "AHB-AP"), 0);
    EXPECT_EQ(GetCommandStatusText(kEditMemZone), "");
    EXPECT_TRUE(Text(tick, SYM_COL_TYPE).endsWith(" via AHB-AP")) << Text(tick, SYM_COL_TYPE).toStdString();
    WaitUntil([&] { return !zonedReadsOfTick(device_test::PeekCalls()).isEmpty(); });
    ReadsDone(watch);
    const QStringList zoned = zonedReadsOfTick(device_test::TakeCalls());
    EXPECT_FALSE(zoned.isEmpty());
    ClearCommandData(kEditMemZone);
    EXPECT_EQ(PerformCommand(kEditMemZone, "nosuch", "AHB-AP"), 0);
    EXPECT_EQ(GetCommandStatusText(kEditMemZone), "invalid parameter: nosuch");
    EXPECT_EQ(PerformCommand(kEditMemZone, "g_tick"), -1);
    EXPECT_EQ(GetCommandStatusText(kEditMemZone), "wrong parameter count");
    EXPECT_EQ(model->data(tick, ITEM_ROLE_MEMORY_ZONE).toString(), "AHB-AP");
  }
  // "Default" from the submenu: the empty zone, and reads in the default one.
  watch->SetCurrentIndex(watch->MapFromSource(tick));
  {
    device_test::ProbeCallLog log;
    QAction fallback(" Default");
    watch->OnMemZoneMenuActionTriggered(&fallback);
    EXPECT_EQ(model->GetMemoryZoneOfId(tick.data(ITEM_ROLE_ID).toUInt()), "");
    EXPECT_FALSE(Text(tick, SYM_COL_TYPE).contains(" via ")) << Text(tick, SYM_COL_TYPE).toStdString();
    EXPECT_FALSE(Text(tick, SYM_COL_TYPE).isEmpty());
    device_test::TakeCalls();
    Type("Debug.StepOver");
    WaitUntil([] { return CDevice::Instance()->Halted.load(); });
    ReadsDone(watch);
    EXPECT_TRUE(zonedReadsOfTick(device_test::TakeCalls()).isEmpty());
  }

  // 5 Hz on a structure drops the own rates of its expanded members.
  const QModelIndex record = watch->GetModelIndex("g_record");
  Expand(watch, record);
  const QModelIndex origin = Child(watch, record, "origin");
  ASSERT_TRUE(origin.isValid());
  Expand(watch, origin);
  const QModelIndex x = Child(watch, origin, "x");
  const QModelIndex name = Child(watch, record, "name");
  ASSERT_TRUE(x.isValid());
  ASSERT_TRUE(name.isValid());
  const struct {
    QModelIndex member;
    const char* entry;
    const char* cell;
  } own[] = {{origin, "1 Hz", "1 Hz"}, {x, "2 Hz", "2 Hz"}, {name, "Off", "Off"}};
  PerformCommand(kEditRefreshRate, "g_record", "1");
  for (const auto& o : own) {
    watch->SetCurrentIndex(watch->MapFromSource(o.member));
    QAction entry(o.entry);
    watch->OnRefreshRateMenuActionTriggered(&entry);
    EXPECT_EQ(Text(o.member, SYM_COL_REFRESH), o.cell) << Text(o.member, 0).toStdString();
  }
  EXPECT_EQ(Text(Child(watch, origin, "y"), SYM_COL_REFRESH), "1 Hz") << "y takes origin's";
  EXPECT_EQ(Text(record, SYM_COL_REFRESH), "1 Hz");
  ClearCommandData(kEditRefreshRate);
  EXPECT_EQ(PerformCommand(kEditRefreshRate, "g_record", "5"), 0);
  EXPECT_EQ(GetCommandStatusText(kEditRefreshRate), "");
  for (const QModelIndex& member : {record, origin, x, name, Child(watch, origin, "y")})
    EXPECT_EQ(Text(member, SYM_COL_REFRESH), "5 Hz") << Text(member, 0).toStdString();
  // Nothing of their own is left under the structure.
  PerformCommand(kEditRefreshRate, "g_record", "off");
  for (const QModelIndex& member : {record, origin, x, name})
    EXPECT_EQ(Text(member, SYM_COL_REFRESH), "Off") << Text(member, 0).toStdString();
  EXPECT_EQ(Text(tick, SYM_COL_REFRESH), "2 Hz") << "other rows keep theirs";
}

// The live update on the running target, its timeouts driven by the test
// on the test's clock: the restart after a resume, the schedule of each
// rate, the due items alone read again, and the cases that stop the work.
TEST_F(WatchLive, DueItemsAreReadAgainWhileTheTargetRuns)
{
  CWatchWindow* watch = Open();
  StartHalted();
  for (const char* expression : {"g_tick", "g_int", "g_record"})
    Type(QString("Watch.Add %1").arg(expression));
  CWatchDataModel* model = watch->GetWatchModel();
  ASSERT_EQ(model->Expressions().size(), 3);
  const QModelIndex tick = watch->GetModelIndex("g_tick");
  const QModelIndex rows[] = {tick, watch->GetModelIndex("g_int"), watch->GetModelIndex("g_record")};
  QTimer* timer = watch->GetLiveUpdateTimer();
  ASSERT_NE(timer, nullptr);
  // The timeouts come from the test alone.
  timer->blockSignals(true);
  EXPECT_TRUE(watch->TestFlag(WF_LIVE_UPDATE));

  // Halted: a rate asks for a restart, which the next timeout ends.
  PerformCommand(kEditRefreshRate, "g_tick", "5");
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 100);
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_FALSE(timer->isActive());
  PerformCommand(kEditRefreshRate, "g_record", "1");
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_FALSE(timer->isActive());

  Run();
  ReadsDone(watch);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 100);
  // The first timeout after the resume only restarts the timer.
  int evaluations = watch->GetEvaluationCount();
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_EQ(watch->GetEvaluationCount(), evaluations);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 50);

  // Never refreshed: both due at once. Then each when more than its period
  // has passed since it was last found due.
  const I64 start = m_Now;
  const struct {
    I64 after;
    QStringList due;
  } schedule[] = {
    {0, {"g_tick", "g_record"}}, {200, {}}, {201, {"g_tick"}}, {400, {}},
    {1000, {"g_tick"}},          {1001, {"g_record"}}, {1201, {"g_tick"}}, {2001, {"g_tick"}},
    {2002, {"g_record"}},        {3003, {"g_tick", "g_record"}},
  };
  for (const auto& step : schedule) {
    m_Now = start + step.after;
    ReadsDone(watch);
    for (const QModelIndex& row : rows)
      ASSERT_EQ(model->GetReadState(row), U32(SYM_VALID)) << Text(row, 0).toStdString() << " at " << step.after;
    evaluations = watch->GetEvaluationCount();
    watch->OnLiveUpdateTimerTimeout();
    EXPECT_EQ(watch->GetEvaluationCount() - evaluations, step.due.size()) << step.after;
    QStringList stale;
    for (const QModelIndex& row : rows)
      if (model->GetReadState(row) == SYM_STALE)
        stale << Text(row, 0);
    EXPECT_EQ(stale.join(", ").toStdString(), step.due.join(", ").toStdString()) << step.after;
  }
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 50);

  // The target counts on between refreshes.
  ReadsDone(watch);
  const U64 first = ShownValue(tick);
  U64 later = first;
  for (int round = 0; round < 200 && later <= first; ++round) {
    m_Now += 201;
    watch->OnLiveUpdateTimerTimeout();
    ReadsDone(watch);
    later = ShownValue(tick);
  }
  EXPECT_GT(later, first) << Text(tick, SYM_COL_VALUE).toStdString();

  // Without any rate the timer stops; a rate starts it again.
  PerformCommand(kEditRefreshRate, "g_tick", "off");
  PerformCommand(kEditRefreshRate, "g_record", "off");
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_FALSE(timer->isActive());
  PerformCommand(kEditRefreshRate, "g_tick", "5");
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(timer->interval(), 50);

  // An open editor, then a hidden window: nothing is due, nothing read.
  const auto nothingDone = [&](const char* what) {
    m_Now += 5000;
    const int before = watch->GetEvaluationCount();
    const U32 state = model->GetReadState(tick);
    watch->OnLiveUpdateTimerTimeout();
    EXPECT_EQ(watch->GetEvaluationCount(), before) << what;
    EXPECT_EQ(model->GetReadState(tick), state) << what;
  };
  CTreeView* view = watch->GetView();
  const QModelIndex edited = watch->MapFromSource(watch->GetModelIndex("g_int"));
  static_cast<QAbstractItemView*>(view)->edit(edited);
  ASSERT_TRUE(watch->IsEditing(QModelIndex()));
  ReadsDone(watch);
  ASSERT_EQ(model->GetReadState(tick), U32(SYM_VALID));
  nothingDone("editor open");
  QWidget* editor = view->indexWidget(edited);
  ASSERT_NE(editor, nullptr);
  emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  ASSERT_FALSE(watch->IsEditing(QModelIndex()));
  evaluations = watch->GetEvaluationCount();
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_EQ(watch->GetEvaluationCount() - evaluations, 1) << "editor closed";
  EXPECT_EQ(model->GetReadState(tick), U32(SYM_STALE));
  ReadsDone(watch);
  ASSERT_EQ(model->GetReadState(tick), U32(SYM_VALID));

  watch->GetDock()->hide();
  QApplication::processEvents();
  ASSERT_FALSE(watch->IsVisible());
  nothingDone("hidden");
  Open();
  ASSERT_TRUE(watch->IsVisible());
  evaluations = watch->GetEvaluationCount();
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_EQ(watch->GetEvaluationCount() - evaluations, 1) << "shown again";

  // A halt: the next timeout stops the timer and reads nothing.
  Type("Debug.Halt");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  nothingDone("halted");
  EXPECT_FALSE(timer->isActive());
  timer->blockSignals(false);
}

}  // namespace
