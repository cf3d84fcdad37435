// Value refresh and change marking of a model-view window on the simulated
// target: a model whose rows read words of the firmware's globals through
// the device data manager, each value compared with gdb-multiarch on QEMU
// stopped at the same lines; the coalescing update timer, the wait for a
// queued step, change ages over steps and resumes, the watchdog after
// scrolling, write access, and the item colours by connection and focus.
#include "device/DeviceDataManager.h"
#include "device/DeviceJob.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/device/TargetSession.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "core/ui/Colors.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/ModelViewWindow.h"
#include "ui/framework/SortFilter.h"
#include "ui/framework/TableModel.h"
#include "ui/framework/TreeView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMainWindow>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <map>
#include <sstream>

using namespace device_test;

namespace {

constexpr char kRefreshFirmware[] = "demo_mps2_soft_O0_d5";
constexpr char kRefreshDevice[] = "MPS2-AN386";
// Words of RAM from the first global on, enough rows to scroll.
constexpr int kRamRows = 200;

// One row per target word: its name and, once read, its value. A read goes
// through the data manager, which may answer inside the call.
class WordsModel : public CTableModel, public CDeviceEventListener {
public:
  struct Word {
    QString name;
    U32 address = 0;
    I64 value = -1;
  };

  explicit WordsModel(CModelViewWindow* owner) : CTableModel(owner) {}
  ~WordsModel() override { CDeviceDataManager::CancelRequestsOf(this); }

  void SetWords(const QVector<Word>& words)
  {
    BeginReset();
    m_Words = words;
    EndReset();
  }
  QModelIndex Row(int row, int column = 0) const { return index(row, column, QModelIndex()); }
  I64 Value(int row) const { return m_Words[row].value; }
  // A value that changed without a read, announced by nobody.
  void SetValueSilently(int row, I64 value) { m_Words[row].value = value; }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_Words.size(); }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override
  {
    if (!index.isValid() || index.row() >= m_Words.size())
      return QVariant();
    const Word& word = m_Words[index.row()];
    if (role == Qt::DisplayRole) {
      if (index.column() == 0)
        return word.name;
      return word.value < 0 ? QString() : QString("0x%1").arg(word.value, 8, 16, QLatin1Char('0'));
    }
    if (role == ITEM_ROLE_VALUE)
      return qint64(word.value);
    return CTableModel::data(index, role);
  }
  int UpdateItem(const QModelIndex& index) override
  {
    const int row = index.row();
    ++reads[row];
    setData(Row(row), 2, ITEM_ROLE_READ_STATE);
    const int answer = CDeviceDataManager::ReadMemAsync(this, m_Words[row].address, 4, nullptr, 0, -1, 0);
    ++answers[answer];
    return answer == 0 ? 1 : 0;
  }
  void OnDeviceReadMemDone(U32 address, U32 count, const char*, U8* data, U8* states) override
  {
    for (int row = 0; row < m_Words.size(); ++row) {
      if (m_Words[row].address != address || count != 4)
        continue;
      if (states[0] || states[1] || states[2] || states[3])
        continue;
      m_Words[row].value = I64(data[0] | data[1] << 8 | data[2] << 16 | U32(data[3]) << 24);
      SetItemAttribute(Row(row), ITEM_ROLE_READ_STATE, 1, false, true);
    }
  }

  std::map<int, int> reads;    // row -> UpdateItem calls
  std::map<int, int> answers;  // ReadMemAsync's answer -> count

private:
  QVector<Word> m_Words;
};

class RefreshWindow : public CModelViewWindow {
public:
  explicit RefreshWindow(QWidget* parent) : CModelViewWindow(parent, QStringLiteral("Words"))
  {
    view = new CTreeView(this, true);
    setCentralWidget(view);
    SetView(view, false);
    model = new WordsModel(this);
    SetModel(model);
    SetValueColumn(1, true);
  }
  void UpdateData() override
  {
    ++updateDataCalls;
    CModelViewWindow::UpdateData();
  }
  QTimer* UpdateTimer() const { return m_UpdateTimer; }
  // A rebuild: the marking walk no longer knows which rows were read.
  void ForgetReadRows()
  {
    m_Model->BeginReset();
    m_Model->EndReset();
  }
  QTimer* WatchdogTimer() const { return m_WatchdogTimer; }
  void Focus(bool focused) { CWindow::OnFocusChanged(focused ? nullptr : view, focused ? view : nullptr); }

  CTreeView* view;
  WordsModel* model;
  int updateDataCalls = 0;
};

// Device events and Qt events (the timers) until the condition holds.
bool SettleUntil(const std::function<bool()>& condition)
{
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) {
      ADD_FAILURE() << "condition not reached";
      return false;
    }
    DeliverDeviceEvents(1000);
    QApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  return true;
}

// The words of one gdb "x/1xw" line, e.g. "0x20000010 <g_tick>:\t0x00000001".
U32 GdbWord(const std::string& line)
{
  const size_t colon = line.find(':');
  return U32(std::stoul(line.substr(colon + 1), nullptr, 16));
}

class ModelViewRefresh : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start(kRefreshFirmware, kRefreshDevice, KESTREL_CORE_CORTEX_M4));
    // Docked, as the program shows its windows.
    host.setObjectName("MainWindow");
    host.setCentralWidget(new QWidget);
    host.resize(800, 600);
    auto* dock = new CDockWindow(&host);
    dock->setObjectName("Words");
    window = new RefreshWindow(dock);
    dock->setWidget(window);
    host.addDockWidget(Qt::RightDockWidgetArea, dock);
  }
  void TearDown() override
  {
    window = nullptr;
    TargetTest::TearDown();
  }
  // Rows for the globals, named as in the program; with ram, kRamRows words
  // of RAM from the first of them on.
  void ShowWords(const QStringList& globals, bool ram)
  {
    QVector<WordsModel::Word> words;
    for (const QString& name : globals) {
      const std::string text = tarsus::test::NmAddressText(elf, name.toStdString());
      ASSERT_FALSE(text.empty()) << name.toStdString();
      words.append({name, U32(std::stoul(text, nullptr, 16)), -1});
    }
    for (int i = 0; ram && i < kRamRows; ++i)
      words.append({QString("word %1").arg(i), words.front().address + U32(4 * i), -1});
    window->model->SetWords(words);
    host.show();
    QApplication::processEvents();
    // The first show's reads complete before a test sets marks of its own.
    Settle();
  }
  // Nothing left to do: no job, no read, no timer.
  bool Idle() const
  {
    return !device->IsJobScheduled(JT_ANY) && CDeviceDataManager::GetPendingRequests().isEmpty() &&
           !window->UpdateTimer()->isActive();
  }
  void Settle() { ASSERT_TRUE(SettleUntil([&] { return Idle(); })); }
  void RunTo(U32 address)
  {
    const int halts = events.Count("HaltDone(");
    ASSERT_EQ(device->RunToAsync(address), 0u);
    ASSERT_TRUE(SettleUntil([&] { return events.Count("HaltDone(") > halts; }));
    Settle();
    ASSERT_EQ(Pc(), address);
  }
  void StepOver()
  {
    const int steps = events.Count("StepOverDone(");
    DEVICE_JOB job{};
    job.Type = JT_STEP_OVER;
    ASSERT_EQ(device->ScheduleJob(&job), 0u);
    ASSERT_TRUE(SettleUntil([&] { return events.Count("StepOverDone(") > steps; }));
    Settle();
  }
  U8 Age(int row) const { return window->GetChangeAge(window->model->Row(row)); }
  QColor Text(int row, int column) const
  {
    return window->model->data(window->model->Row(row, column), Qt::ForegroundRole).value<QColor>();
  }
  // A change level's background, unless it is transparent.
  static QColor ValueBase(int age)
  {
    const QColor color = GetValueStateColor(age, false);
    return color.alpha() != 0 ? color : GetBaseColor();
  }
  QColor Base(int row, int column) const
  {
    return window->model->data(window->model->Row(row, column), Qt::BackgroundRole).value<QColor>();
  }

  QMainWindow host;
  RefreshWindow* window = nullptr;
};

// ---- The update cycle ----

TEST_F(ModelViewRefresh, TenUpdatesGiveOneRead)
{
  ShowWords({"g_tick"}, false);
  Settle();
  QAbstractItemModelTester tester(window->model, QAbstractItemModelTester::FailureReportingMode::Warning);
  const int before = window->updateDataCalls;
  for (int i = 0; i < 10; ++i)
    window->Update(Pc());
  QTimer* timer = window->UpdateTimer();
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 10);
  EXPECT_EQ(window->updateDataCalls, before) << "nothing before the timer fires";
  Settle();
  EXPECT_EQ(window->updateDataCalls, before + 1);
}

TEST_F(ModelViewRefresh, NoReadWhileAStepWaits)
{
  ShowWords({"g_tick", "g_loop_count"}, false);
  Settle();
  window->model->ClearAttribute(ITEM_ROLE_READ_STATE);
  window->model->reads.clear();
  {
    // The device thread cannot take the step while the lock is held here.
    std::lock_guard<std::recursive_mutex> lock(device->DeviceLock());
    DEVICE_JOB job{};
    job.Type = JT_STEP_INST;
    ASSERT_EQ(device->ScheduleJob(&job), 0u);
    ASSERT_TRUE(device->IsJobScheduled(JT_ANY_STEP));
    window->UpdateData();
    EXPECT_TRUE(window->model->reads.empty());
  }
  // Device events only: the completion clears the read states and asks for
  // an update, which the timer then runs.
  ASSERT_TRUE(DeliverUntil([&] { return events.Count("Stepped(") > 0; }));
  EXPECT_TRUE(window->model->reads.empty());
  Settle();
  EXPECT_EQ(window->model->reads, (std::map<int, int>{{0, 1}, {1, 1}})) << "the update after the step reads";
}

// ---- Change marking over steps, against gdb on QEMU ----

TEST_F(ModelViewRefresh, ChangeAgesFadeOverSteps)
{
  const QStringList globals{"g_tick", "g_loop_count"};
  ShowWords(globals, false);
  // gdb on QEMU at the same lines: the first pass through idle_step and four
  // steps over its lines.
  constexpr int kSteps = 4;
  std::vector<std::string> commands{"break main.c:42", "continue"};
  for (int stop = 0; stop <= kSteps; ++stop) {
    if (stop > 0)
      commands.push_back("next");
    commands.push_back("echo @@stop\\n");
    for (const QString& g : globals)
      commands.push_back("x/1xw &" + g.toStdString());
  }
  std::vector<std::vector<U32>> reference;
  for (const std::string& line : tarsus::test::TextLines(tarsus::test::GdbOnQemu(elf, commands))) {
    if (line == "@@stop")
      reference.emplace_back();
    else if (!reference.empty() && line.rfind("0x", 0) == 0)
      reference.back().push_back(GdbWord(line));
  }
  ASSERT_EQ(reference.size(), size_t(kSteps + 1));

  // Ages per stop: g_tick changes on the first step, g_loop_count on the second.
  struct Stop {
    U8 tick;
    U8 loop;
  };
  // Ages of 4 and more show no colour; an unchanged value ages past 4.
  const Stop expected[kSteps + 1] = {{4, 4}, {1, 5}, {2, 1}, {3, 2}, {4, 3}};
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  for (int stop = 0; stop <= kSteps; ++stop) {
    SCOPED_TRACE(stop);
    if (stop > 0) {
      ASSERT_NO_FATAL_FAILURE(StepOver());
    }
    ASSERT_EQ(reference[stop].size(), size_t(globals.size()));
    for (int row = 0; row < globals.size(); ++row)
      EXPECT_EQ(window->model->Value(row), I64(reference[stop][row])) << globals[row].toStdString();
    EXPECT_EQ(Age(0), expected[stop].tick);
    EXPECT_EQ(Age(1), expected[stop].loop);
    for (int row = 0; row < globals.size(); ++row) {
      const U8 age = Age(row);
      const bool coloured = age >= 1 && age <= 3;
      EXPECT_EQ(Text(row, 1), coloured ? GetValueStateColor(age, true) : GetTextColor(true)) << row;
      EXPECT_EQ(Text(row, 0), GetTextColor(true)) << "not a value column";
      EXPECT_EQ(Base(row, 1), coloured ? ValueBase(age) : GetBaseColor()) << row;
      EXPECT_EQ(Base(row, 0), GetBaseColor());
    }
  }
}

// ---- Resume, hiding, disconnecting ----

struct ResumeCase {
  const char* name;
  RESUME_MODES mode;
  bool aged;
};

TEST_F(ModelViewRefresh, OnlyAResumeInMode0ClearsTheColours)
{
  const ResumeCase cases[] = {{"User", GO_USER, true}, {"RunTo", GO_RUN_TO, false}};
  ShowWords({"g_tick"}, false);
  for (const ResumeCase& c : cases) {
    SCOPED_TRACE(c.name);
    window->SetItemData(window->model->Row(0), ITEM_ROLE_CHANGE_AGE, 1, false, true);
    ASSERT_NE(device->PostJobCompletion(JT_CONTINUE, 0, c.mode, 0, 0), kJobFailed);
    ASSERT_TRUE(SettleUntil([&] { return events.Count("ResumeDone(") > 0; }));
    Settle();
    events.Clear();
    EXPECT_EQ(Age(0), c.aged ? 4 : 1);
    EXPECT_EQ(Text(0, 1), c.aged ? GetTextColor(true) : GetValueStateColor(1, true));
  }
}

TEST_F(ModelViewRefresh, AHiddenWindowLosesItsAgesOnAStep)
{
  ShowWords({"g_tick", "g_loop_count"}, false);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  ASSERT_NO_FATAL_FAILURE(StepOver());
  ASSERT_EQ(Age(0), 1);
  host.hide();
  QApplication::processEvents();
  ASSERT_FALSE(window->IsVisible());
  ASSERT_NO_FATAL_FAILURE(StepOver());
  EXPECT_EQ(Age(0), 0);
  EXPECT_EQ(Age(1), 0);
  host.show();
  QApplication::processEvents();
  EXPECT_EQ(Text(0, 1), GetTextColor(true));
  EXPECT_EQ(Base(0, 1), GetBaseColor());
}

TEST_F(ModelViewRefresh, UnconnectedItemsHaveThePaletteColours)
{
  ShowWords({"g_tick", "g_loop_count"}, false);
  ASSERT_NO_FATAL_FAILURE(Disconnect());
  for (int age = 0; age <= 4; ++age) {
    for (int row = 0; row < 2; ++row) {
      window->SetItemData(window->model->Row(row), ITEM_ROLE_CHANGE_AGE, U32(age), false, true);
      for (int column = 0; column < 2; ++column) {
        EXPECT_EQ(Text(row, column), GetTextColor(true)) << age;
        EXPECT_EQ(Base(row, column), GetBaseColor()) << age;
      }
    }
  }
}

// ---- Scrolling and the watchdog ----

TEST_F(ModelViewRefresh, TheWatchdogReadsARowLeftRequestedAgain)
{
  ShowWords({"g_tick"}, true);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  QScrollBar* bar = window->view->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  QTimer* watchdog = window->WatchdogTimer();
  EXPECT_FALSE(watchdog->isActive());
  bar->setValue(bar->maximum() / 2);
  EXPECT_TRUE(watchdog->isActive());
  EXPECT_TRUE(watchdog->isSingleShot());
  EXPECT_EQ(watchdog->interval(), 1000);
  watchdog->stop();
  // A row now in view whose read the scrolling left unfinished.
  const QModelIndex shown = window->GetProxy()->mapToSource(window->view->indexAt(QPoint(5, 5)));
  ASSERT_TRUE(shown.isValid());
  window->model->setData(shown, 2, ITEM_ROLE_READ_STATE);
  window->model->reads.clear();
  window->OnWatchdogTimerTimeout();  // the timeout, fired here
  Settle();
  EXPECT_EQ(window->model->reads[shown.row()], 1);
  EXPECT_EQ(shown.data(ITEM_ROLE_READ_STATE).toUInt(), 1u);
  // The last row shown, below the viewport, is not read under the viewport scope.
  const int rows = window->GetProxy()->rowCount(QModelIndex());
  const QModelIndex last = window->GetProxy()->mapToSource(window->GetProxy()->index(rows - 1, 0));
  ASSERT_FALSE(window->IsItemVisible(window->MapFromSource(last)));
  EXPECT_EQ(window->model->reads.count(last.row()), 0u);
}

// A change of every row (Repaint) marks the rows read since the halt, and
// only those, whether the walk visits just the rows it recorded or all.
TEST_F(ModelViewRefresh, AChangeOfEveryRowMarksTheRowsRead)
{
  const struct {
    const char* name;
    bool recorded;
  } cases[] = {{"Recorded", true}, {"Unknown", false}};
  ShowWords({"g_tick"}, true);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  WordsModel* model = window->model;
  const int rows = model->rowCount(QModelIndex());
  std::vector<int> read;
  for (int row = 0; row < rows; ++row) {
    if (model->Row(row).data(ITEM_ROLE_READ_STATE).toUInt() == 1)
      read.push_back(row);
  }
  ASSERT_FALSE(read.empty());
  ASSERT_LT(read.size(), size_t(rows)) << "the viewport scope reads only the rows in view";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.recorded)
      window->ForgetReadRows();
    std::vector<U8> before;
    for (int row = 0; row < rows; ++row) {
      before.push_back(Age(row));
      model->SetValueSilently(row, model->Value(row) + 1);
    }
    window->Repaint();
    for (int row = 0; row < rows; ++row) {
      const bool wasRead = std::find(read.begin(), read.end(), row) != read.end();
      EXPECT_EQ(Age(row), wasRead ? 1 : before[size_t(row)]) << row;
    }
  }
}

// A read asked for before a halt that completes after it: its row is read
// since the halt although no read was asked for it since, so a later change
// of every row still marks it.
TEST_F(ModelViewRefresh, AReadCompletingAfterTheHaltIsMarkedByAChangeOfEveryRow)
{
  ShowWords({"g_tick"}, true);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  WordsModel* model = window->model;
  const int row = 0;
  ASSERT_EQ(model->Row(row).data(ITEM_ROLE_READ_STATE).toUInt(), 1u);
  // The halt clears every read state; the late completion arrives before the
  // halt's own update reads anything.
  window->OnDeviceHaltDone(Pc(), HALT_REASONS{});
  model->SetItemAttribute(model->Row(row), ITEM_ROLE_READ_STATE, 1, false, true);
  model->SetValueSilently(row, model->Value(row) + 1);
  window->Repaint();
  EXPECT_EQ(Age(row), 1);
  Settle();
}

// ---- Write access ----

struct WriteCase {
  const char* name;
  bool enabled;
};

TEST_F(ModelViewRefresh, OnlyAnEnabledWindowRereadsAfterAWrite)
{
  const WriteCase cases[] = {{"Enabled", true}, {"Disabled", false}};
  ShowWords({"g_loop_count"}, false);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  U32 written = 0x1234;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    window->SetEnabled(c.enabled);
    const I64 before = window->model->Value(0);
    window->model->reads.clear();
    const U8 bytes[4] = {U8(written), U8(written >> 8), U8(written >> 16), U8(written >> 24)};
    const U32 address = U32(std::stoul(tarsus::test::NmAddressText(elf, "g_loop_count"), nullptr, 16));
    const int writes = events.Count("WriteMemDone(");
    ASSERT_NE(CDeviceDataManager::WriteMemAsync(address, 4, bytes, 0, -1, 0, nullptr), kJobFailed);
    ASSERT_TRUE(SettleUntil([&] { return events.Count("WriteMemDone(") > writes; }));
    Settle();
    EXPECT_EQ(window->model->reads.size(), c.enabled ? 1u : 0u);
    EXPECT_EQ(window->model->Value(0), c.enabled ? I64(written) : before);
    EXPECT_EQ(window->model->Row(0).data(ITEM_ROLE_READ_STATE).toUInt(), 1u);
    written += 0x1111;
  }
}

// ---- The current item ----

struct FocusCase {
  const char* name;
  bool focused;
  bool forced;
  bool highlighted;
};

TEST_F(ModelViewRefresh, TheCurrentItemIsHighlightedWithTheFocus)
{
  const FocusCase cases[] = {{"Focused", true, false, true},
                             {"Unfocused", false, false, false},
                             {"UnfocusedForced", false, true, true},
                             {"FocusedForced", true, true, true}};
  ShowWords({"g_tick", "g_loop_count"}, false);
  ASSERT_NO_FATAL_FAILURE(RunTo(Line("main.c:42")));
  ASSERT_NO_FATAL_FAILURE(StepOver());
  ASSERT_EQ(Age(0), 1);
  window->SetCurrentIndex(window->MapFromSource(window->model->Row(0)));
  for (const FocusCase& c : cases) {
    SCOPED_TRACE(c.name);
    window->Focus(c.focused);
    window->SetForceFocus(c.forced);
    ASSERT_EQ(window->HasInputFocus(), c.focused || c.forced);
    for (int column = 0; column < 2; ++column) {
      const QColor text = c.highlighted ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT_TEXT)
                                        : column == 1 ? GetValueStateColor(1, true) : GetTextColor(true);
      const QColor base = c.highlighted ? GetPrefColor(COLOR_SELECTION_HIGHLIGHT)
                                        : column == 1 ? ValueBase(1) : GetBaseColor();
      EXPECT_EQ(Text(0, column), text) << column;
      EXPECT_EQ(Base(0, column), base) << column;
    }
    // The other row is never highlighted.
    EXPECT_EQ(Text(1, 0), GetTextColor(true));
  }
}

}  // namespace
