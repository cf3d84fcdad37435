// The watch window while the simulated "MPS2-AN386" runs: refresh rates and
// memory zones set by command and from the context submenus, the refresh
// schedule on a clock the test moves, the live update that re-reads the due
// items only, and the Refresh column, submenus and timer following the
// probe's background memory access.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "device/DeviceConfig.h"
#include "tests/device/CallLog.h"
#include "ui/data/WatchWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemDelegate>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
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

  // The entries of the context menu the window opens on its current item:
  // each text, a submenu's after it in brackets, the checked one with "*".
  // With a submenu and an entry given, that entry is chosen.
  static QStringList ContextMenu(CWatchWindow* watch, const QString& submenu = QString(),
                                 const QString& choice = QString())
  {
    QStringList entries;
    QTimer inspector;
    inspector.setInterval(1);
    QObject::connect(&inspector, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu)
        return;
      for (QAction* action : menu->actions()) {
        if (action->isSeparator())
          continue;
        QString text = action->text();
        if (QMenu* sub = action->menu()) {
          QStringList subEntries;
          QAction* chosen = nullptr;
          for (QAction* entry : sub->actions()) {
            subEntries << (entry->isChecked() ? "*" : "") + entry->text();
            if (text == submenu && entry->text() == choice)
              chosen = entry;
          }
          if (chosen)
            chosen->trigger();
          text += " [" + subEntries.join(",") + "]";
        }
        entries << text;
      }
      menu->close();
    });
    inspector.start();
    const QRect row = watch->GetView()->visualRect(watch->GetView()->currentIndex());
    watch->OnContextMenuRequested(row.center());
    return entries;
  }

  static bool RefreshColumnShown(CWatchWindow* watch)
  {
    return !watch->GetView()->header()->isSectionHidden(SYM_COL_REFRESH) &&
           watch->GetColumnVisibleFlag(SYM_COL_REFRESH);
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
    const char* typed;  // the text entered in the rate dialog, "" to cancel it; null: no dialog
    I64 result;
    QString status;
    QString tickCell;  // g_tick's Refresh cell afterwards
  };
  const std::vector<RateCase> cases = {
    {{"g_tick", "3"}, nullptr, 0, "", "2 Hz"},
    {{"g_tick", "off"}, nullptr, 0, "", "Off"},
    {{"g_tick", "10"}, nullptr, 0, "", "5 Hz"},
    {{"g_tick", "Off"}, nullptr, 0, "", "Off"},
    {{"g_tick", "1"}, nullptr, 0, "", "1 Hz"},
    {{"g_tick", "0"}, nullptr, 0, "", "Off"},
    {{"g_tick", "5"}, nullptr, 0, "", "5 Hz"},
    {{"nosuch", "1"}, nullptr, 0, "invalid parameter: nosuch", "5 Hz"},
    {{"g_tick", "abc"}, nullptr, 0, "invalid parameter: abc", "Off"},
    {{"g_tick", ""}, "2", 0, "", "2 Hz"},
    {{"g_tick", ""}, "", 0, "invalid parameter", "Off"},
    {{"g_tick", "1 Hz"}, nullptr, 0, "", "1 Hz"},
    {{"g_tick", ""}, "fast", 0, "invalid parameter: fast", "Off"},
    {{"nosuch", ""}, "5", 0, "invalid parameter: nosuch", "Off"},
    {{"g_tick", "2"}, nullptr, 0, "", "2 Hz"},
    {{"g_tick"}, nullptr, -1, "wrong parameter count", "2 Hz"},
  };
  for (const RateCase& c : cases) {
    const std::string what = c.args.join(',').toStdString();
    ClearCommandData(kEditRefreshRate);
    QString title;
    ModalAnswer<CInputDialog> answer([&](CInputDialog* dialog) {
      title = dialog->windowTitle();
      const QString typed = c.typed ? c.typed : "";
      dialog->GetLineEdit()->setText(typed);
      const auto button = typed.isEmpty() ? QDialogButtonBox::Cancel : QDialogButtonBox::Ok;
      ASSERT_NE(dialog->GetButtonBox()->button(button), nullptr);
      dialog->GetButtonBox()->button(button)->click();
    });
    const I64 result = PerformCommand(kEditRefreshRate, c.args.value(0),
                                      c.args.size() > 1 ? QVariant(c.args.at(1)) : QVariant());
    EXPECT_EQ(answer.Shown(), c.typed ? 1 : 0) << what;
    if (c.typed) {
      EXPECT_EQ(title, "Refresh Rate") << what;
    }
    EXPECT_EQ(result, c.result) << what;
    EXPECT_EQ(GetCommandStatusText(kEditRefreshRate).toStdString(), c.status.toStdString()) << what;
    EXPECT_EQ(Text(tick, SYM_COL_REFRESH).toStdString(), c.tickCell.toStdString()) << what;
  }
  // The add row has neither rate nor type.
  EXPECT_EQ(Text(model->index(model->GetRootCount(), 0), SYM_COL_REFRESH), "");
  EXPECT_EQ(Text(model->index(model->GetRootCount(), 0), SYM_COL_TYPE), "");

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
  // An element whose place moves with g_tick, for a merge that replaces its row.
  for (const char* expression : {"g_tick", "g_int", "g_record", "g_array[g_tick%10]"})
    Type(QString("Watch.Add %1").arg(expression));
  CWatchDataModel* model = watch->GetWatchModel();
  ASSERT_EQ(model->Expressions().size(), 4);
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

  // A structure's expanded members are due with it; its expression is
  // evaluated once.
  PerformCommand(kEditRefreshRate, "g_tick", "off");
  const QModelIndex record = watch->GetModelIndex("g_record");
  Expand(watch, record);
  const QModelIndex origin = Child(watch, record, "origin");
  const QModelIndex name = Child(watch, record, "name");
  ASSERT_TRUE(origin.isValid());
  ASSERT_TRUE(name.isValid());
  // A member of its own without a rate is not.
  ClearCommandData(kEditRefreshRate);
  PerformCommand(kEditRefreshRate, "g_record.name", "off");
  EXPECT_EQ(GetCommandStatusText(kEditRefreshRate), "");
  // The restart a changed rate asks for.
  watch->OnLiveUpdateTimerTimeout();
  ASSERT_EQ(timer->interval(), 50);
  m_Now += 1001;
  ReadsDone(watch);
  ASSERT_EQ(model->GetReadState(name), U32(SYM_VALID));
  QStringList members = {"g_record"};
  for (int row = 0; row < model->rowCount(record); ++row)
    members << Text(model->index(row, 0, record), 0);
  members.removeAll("name");
  EXPECT_EQ(Names(watch->GetDueItems()), members);
  m_Now += 1001;
  evaluations = watch->GetEvaluationCount();
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_EQ(watch->GetEvaluationCount() - evaluations, 1);
  for (const QModelIndex& member : {record, origin})
    EXPECT_EQ(model->GetReadState(member), U32(SYM_STALE)) << Text(member, 0).toStdString();
  EXPECT_EQ(model->GetReadState(name), U32(SYM_VALID));
  EXPECT_EQ(model->GetReadState(tick), U32(SYM_VALID));
  PerformCommand(kEditRefreshRate, "g_record", "off");

  // A refresh reads in the item's zone.
  PerformCommand(kEditMemZone, "g_tick", "AHB-AP");
  PerformCommand(kEditRefreshRate, "g_tick", "5");
  watch->OnLiveUpdateTimerTimeout();
  ReadsDone(watch);
  {
    device_test::ProbeCallLog log;
    device_test::TakeCalls();
    m_Now += 1001;
    watch->OnLiveUpdateTimerTimeout();
    const QString atTick = QString("0x%1,").arg(Symbol("g_tick"), 0, 16);
    QStringList zoned;
    for (const QString& call : device_test::TakeCalls())
      if (call.startsWith("Read") && call.contains(atTick))
        zoned << call;
    ASSERT_FALSE(zoned.isEmpty());
    for (const QString& call : zoned)
      EXPECT_TRUE(call.contains("\"AHB-AP\"")) << call.toStdString();
  }
  PerformCommand(kEditRefreshRate, "g_tick", "off");

  // The element's place moves: its row is replaced, the value read at the
  // new place, and the structure stays expanded.
  PerformCommand(kEditRefreshRate, "g_array[g_tick%10]", "5");
  const U32 array = Symbol("g_array");
  QSet<U32> places;
  for (int round = 0; round < 200 && places.size() < 3; ++round) {
    m_Now += 201;
    watch->OnLiveUpdateTimerTimeout();
    ReadsDone(watch);
    const QModelIndex element = watch->GetModelIndex("g_array[g_tick%10]");
    ASSERT_TRUE(element.isValid());
    const U32 place = Text(element, SYM_COL_LOCATION).remove(QRegularExpression("[^0-9A-Fa-f]")).toUInt(nullptr, 16);
    ASSERT_GE(place, array) << Text(element, SYM_COL_LOCATION).toStdString();
    ASSERT_LT(place, array + 40) << Text(element, SYM_COL_LOCATION).toStdString();
    const U32 i = (place - array) / 4;
    EXPECT_EQ(Text(element, SYM_COL_VALUE).toStdString(), std::to_string(i * i)) << "g_array[" << i << "]";
    places.insert(place);
  }
  EXPECT_GE(places.size(), 3);
  EXPECT_TRUE(watch->GetView()->isExpanded(watch->MapFromSource(watch->GetModelIndex("g_record"))));
  EXPECT_TRUE(Child(watch, watch->GetModelIndex("g_record"), "origin").isValid());
  PerformCommand(kEditRefreshRate, "g_array[g_tick%10]", "off");
  // The model was reset: the row looked up again.
  const QModelIndex tickRow = watch->GetModelIndex("g_tick");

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
    const U32 state = model->GetReadState(tickRow);
    watch->OnLiveUpdateTimerTimeout();
    EXPECT_EQ(watch->GetEvaluationCount(), before) << what;
    EXPECT_EQ(model->GetReadState(tickRow), state) << what;
  };
  CTreeView* view = watch->GetView();
  // A row with a rate stays editable after the window's activity after the
  // resume ended.
  const QModelIndex edited = watch->MapFromSource(watch->GetModelIndex("g_tick"));
  static_cast<QAbstractItemView*>(view)->edit(edited);
  ASSERT_TRUE(watch->IsEditing(QModelIndex()));
  ReadsDone(watch);
  ASSERT_EQ(model->GetReadState(tickRow), U32(SYM_VALID));
  nothingDone("editor open");
  QWidget* editor = view->indexWidget(edited);
  ASSERT_NE(editor, nullptr);
  emit view->itemDelegate()->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  ASSERT_FALSE(watch->IsEditing(QModelIndex()));
  evaluations = watch->GetEvaluationCount();
  watch->OnLiveUpdateTimerTimeout();
  EXPECT_EQ(watch->GetEvaluationCount() - evaluations, 1) << "editor closed";
  EXPECT_EQ(model->GetReadState(tickRow), U32(SYM_STALE));
  ReadsDone(watch);
  ASSERT_EQ(model->GetReadState(tickRow), U32(SYM_VALID));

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
  // Disconnected (the target no longer halted): a changed rate asks for a
  // restart, which the next timeout ends without reading anything.
  Type("Debug.Stop");
  WaitUntil([] { return !CDevice::Instance()->Connected.load(); });
  // The disconnect's own reading (the program file's value) ends first.
  QApplication::processEvents();
  ReadsDone(watch);
  const QString shown = Text(tickRow, SYM_COL_VALUE);
  PerformCommand(kEditRefreshRate, "g_tick", "2");
  EXPECT_TRUE(timer->isActive());
  nothingDone("disconnected");
  EXPECT_FALSE(timer->isActive());
  ReadsDone(watch);
  EXPECT_EQ(Text(tickRow, SYM_COL_VALUE).toStdString(), shown.toStdString()) << "no value without a target";
  timer->blockSignals(false);
}

// Without background memory access neither the submenus, nor the Refresh
// column, nor the live update; the column follows the capability at
// connection and at a change of target device, the live update also the
// setting that allows emulated access.
TEST_F(WatchLive, BackgroundAccessSwitchesColumnSubmenusAndLiveUpdate)
{
  CWatchWindow* watch = Open();
  EXPECT_FALSE(RefreshColumnShown(watch)) << "before any connection";
  StartHalted();
  Type("Watch.Add g_tick");
  PerformCommand(kEditRefreshRate, "g_tick", "5");
  // Set by the user: no question about emulated access comes.
  Type("Edit.SysVar VAR_ALLOW_BMA_EMULATION 0");
  const QModelIndex tick = watch->GetModelIndex("g_tick");
  watch->SetCurrentIndex(watch->MapFromSource(tick));
  QTimer* timer = watch->GetLiveUpdateTimer();
  timer->blockSignals(true);
  Run();
  CDevice* device = CDevice::Instance();
  ASSERT_EQ(device->Caps[HW_CAP_BMA].load(), 1);
  EXPECT_TRUE(RefreshColumnShown(watch));
  EXPECT_TRUE(watch->TestFlag(WF_LIVE_UPDATE));
  // The empty zone is the default one.
  const QStringList first = ContextMenu(watch);
  EXPECT_TRUE(first.contains("Re&fresh Rate [Off,1 Hz,2 Hz,*5 Hz]")) << first.join(" | ").toStdString();
  EXPECT_TRUE(first.contains("Memory &Zone [* Default, AHB-AP]")) << first.join(" | ").toStdString();
  // Entries chosen in the submenus.
  ContextMenu(watch, "Re&fresh Rate", "2 Hz");
  EXPECT_EQ(Text(tick, SYM_COL_REFRESH), "2 Hz");
  ContextMenu(watch, "Memory &Zone", " AHB-AP");
  EXPECT_TRUE(Text(tick, SYM_COL_TYPE).endsWith(" via AHB-AP")) << Text(tick, SYM_COL_TYPE).toStdString();
  const QString rates = "Re&fresh Rate [Off,1 Hz,*2 Hz,5 Hz]";
  const QString zones = "Memory &Zone [ Default,* AHB-AP]";
  const QStringList supported = ContextMenu(watch);
  EXPECT_TRUE(supported.contains(rates)) << supported.join(" | ").toStdString();
  EXPECT_TRUE(supported.contains(zones)) << supported.join(" | ").toStdString();

  const std::function<void()> connected = [&] { watch->OnDeviceConnectDone(CM_ATTACH); };
  const std::function<void()> deviceChosen = [&] { watch->OnDeviceConfigParamChanged(DEV_CONFIG_DEVICE_INDEX, 0); };
  const std::function<void()> otherParameter = [&] {
    watch->OnDeviceConfigParamChanged(DEV_CONFIG_DEVICE_INDEX + 1, 0);
  };
  const std::function<void()> allowed = [&] { Type("Edit.SysVar VAR_ALLOW_BMA_EMULATION 1"); };
  const std::function<void()> refused = [&] { Type("Edit.SysVar VAR_ALLOW_BMA_EMULATION 0"); };
  const struct {
    const char* what;
    U8 capability;
    const std::function<void()>& event;
    bool column;
    bool live;
  } cases[] = {
    {"none, connected", 0, connected, false, false},
    {"emulated, device chosen", 2, deviceChosen, true, false},
    {"emulated, allowed", 2, allowed, true, true},
    {"none, another parameter", 0, otherParameter, true, true},
    {"none, emulation refused", 0, refused, true, false},
    {"none, device chosen", 0, deviceChosen, false, false},
    {"emulated, connected, not allowed", 2, connected, true, false},
    {"emulated, allowed again", 2, allowed, true, true},
    {"supported, connected", 1, connected, true, true},
  };
  for (const auto& c : cases) {
    device->Caps[HW_CAP_BMA].store(c.capability);
    c.event();
    EXPECT_EQ(RefreshColumnShown(watch), c.column) << c.what;
    EXPECT_EQ(watch->TestFlag(WF_LIVE_UPDATE), c.live) << c.what;
    ASSERT_FALSE(device->Halted.load()) << c.what;
    watch->OnLiveUpdateTimerTimeout();
    EXPECT_EQ(timer->isActive(), c.live) << c.what;
    const QStringList menu = ContextMenu(watch);
    EXPECT_EQ(menu.contains(rates), c.capability != 0) << c.what << ": " << menu.join(" | ").toStdString();
    EXPECT_EQ(menu.contains(zones), c.capability != 0) << c.what << ": " << menu.join(" | ").toStdString();
    EXPECT_FALSE(menu.isEmpty()) << c.what;
    // The rate stays, for when access comes back.
    EXPECT_EQ(Text(tick, SYM_COL_REFRESH), "2 Hz") << c.what;
  }
  timer->blockSignals(false);
}


}  // namespace
