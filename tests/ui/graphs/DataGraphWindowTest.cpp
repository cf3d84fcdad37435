// The data graph window offscreen: its form, pages and keys, drops, the
// setup page's menu, bar heights by font, the frequency box, the device
// events that clear or keep the samples, the read loop's empty reads, the
// cursor shared by plot, table and other windows, the user file and the CSV
// export over the demo program; the plot's keys with the window docked in a
// host whose own actions have the same keys. On the simulated target
// (unpaced) the window samples g_systick_count; the real program does the
// same under xvfb-run and writes the samples with the driver's "#export".
// Commands the window runs are recorded by a stand-in for their handlers.
#include "commands/CommandIds.h"
#include "commands/CommandDispatch.h"
#include "commands/SettingsFile.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/ErrorTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/Units.h"
#include "core/ui/Fonts.h"
#include "device/Device.h"
#include "probe/include/Kestrel.h"
#include "probe/include/KestrelSimulation.h"
#include "symbols/store/ElfApi.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/device/TargetSession.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "tests/support/XvfbProgramRun.h"
#include "tests/ui/graphs/PlotFixture.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/framework/TableWidget.h"
#include "ui/framework/TreeView.h"
#include "ui/graphs/DataGraphModels.h"
#include "ui/graphs/DataGraphWindow.h"
#include "ui/graphs/GraphSettings.h"
#include "ui/graphs/GraphWidget.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <cstring>
#include <memory>
#include <vector>

namespace tarsus::test::dgwindow {

const char kProgram[] = "demo_systick_O0_d5";
const char kDevice[] = "MK66FN2M0XXX18";
const char kFailedStart[] =
  "Failed to start high speed sampling (HSS). Check the sampling frequency and verify that the hardware setup "
  "supports background memory access.";

// A command the window ran, with its arguments.
struct CommandCall {
  int n;
  QStringList args;
};

QStringList ReadLines(const QString& path)
{
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
    return {};
  return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

QStringList WriteAndRead(const QString& path, const QStringList& lines)
{
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
  file.write(lines.join('\n').toUtf8());
  file.close();
  return ReadLines(path);
}

// The window of the engine's registry, shown on its own at a fixed size;
// commands recorded.
class DataGraphWindowTest : public testing::Test {
protected:
  void SetUp() override
  {
    BindFreshSysVars();
    commands = std::make_unique<TestCommandWindow>([this](int n) { calls.push_back({n, GetCommandArgs(n)}); });
    window = CDataGraphWindow::Instance();
    window->resize(900, 420);
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    delete window.data();
    commands.reset();
    CDevice* device = CDevice::Instance();
    device->Halted.store(false);
    device->HSSActive.store(false);
  }

  // The arguments of the last run of command n; empty when it did not run.
  QStringList ArgsOf(int n) const
  {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
      if (it->n == n)
        return it->args;
    }
    return {};
  }
  int CountOf(int n) const
  {
    int count = 0;
    for (const CommandCall& call : calls)
      count += call.n == n;
    return count;
  }
  // Records of one 4-byte range, stamps first, first + step, ..., values
  // 0, 1, ...: whatever layout the window had is replaced.
  void AddFakeRecords(U32 count, U32 firstStamp = 1000, U32 step = 1000)
  {
    CHSSBuffer* buffer = window->GetBuffer();
    if (buffer->GetRecordSize() != 12)
      buffer->ResetLayout({CAddrRange(0x20000000, 4)});
    std::vector<U8> raw(8 * size_t(count));
    for (U32 i = 0; i < count; ++i) {
      const U32 stamp = firstStamp + i * step;
      std::memcpy(&raw[8 * i], &stamp, 4);
      std::memcpy(&raw[8 * i + 4], &i, 4);
    }
    ASSERT_EQ(buffer->AddRawRecords(raw.data(), raw.size()), U64(count) * 12);
  }
  void Focus(QWidget* widget)
  {
    QApplication::setActiveWindow(widget->window());
    widget->setFocus(Qt::OtherFocusReason);
    for (int i = 0; i < 3; ++i)
      QApplication::processEvents();
  }

  std::unique_ptr<TestCommandWindow> commands;
  std::vector<CommandCall> calls;
  QPointer<CDataGraphWindow> window;
};

TEST_F(DataGraphWindowTest, FormHasItsPagesTimersAndActions)
{
  EXPECT_EQ(window->objectName(), "DataGraphWindow");
  EXPECT_EQ(window->GetName(), "Data Graph");
  EXPECT_EQ(window->windowTitle(), "Data Graph");
  EXPECT_EQ(window->GetClearAllPostfix(), "Data Graphs");
  EXPECT_EQ(window->GetEmptyWindowText(DS_HALTED), "Not supported");
  EXPECT_FALSE(window->IsEmpty());
  QTabWidget* tabs = window->GetTabWidget();
  ASSERT_EQ(tabs->count(), 3);
  const char* const texts[] = {"Setup", "Graphs", "Samples"};
  const char* const pages[] = {"pageSetup", "pageGraphs", "pageSamples"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->tabText(i), texts[i]);
    EXPECT_EQ(window->GetStackedWidget()->widget(i)->objectName(), pages[i]);
  }
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_TRUE(window->GetToolBarFrame()->isAncestorOf(window->GetToolBar()));
  EXPECT_TRUE(window->GetGraphWidget()->isAncestorOf(window->GetGraphWidget()->GetCanvas()));
  EXPECT_EQ(window->GetSamplesTable()->objectName(), "DataGraphSamples");
  EXPECT_EQ(window->GetSamplesTable()->GetLastExportPath(), window->GetDefaultExportPath());
  EXPECT_TRUE(window->GetDefaultExportPath().endsWith(".csv"));
  EXPECT_EQ(window->GetReadTimer()->interval(), 25);
  EXPECT_TRUE(window->GetReadTimer()->isSingleShot());
  EXPECT_EQ(window->GetSampleTimer()->interval(), 1);
  EXPECT_FALSE(window->GetSampleTimer()->isSingleShot());
  EXPECT_TRUE(window->TestFlag(WF_CONTENTS_MODIFIABLE));
  EXPECT_TRUE(window->TestFlag(WF_ACCEPT_DROPS));
  EXPECT_FALSE(window->TestFlag(WF_CLEAR_ON_HIDE));
  EXPECT_FALSE(window->TestFlag(WF_CLEAR_ON_DISCONNECT));
  // The command records give the keys.
  const struct {
    QAction* action;
    const char* text;
    const char* key;
  } actions[] = {{window->GetRemoveAction(), "&Remove", "Del"},
                 {window->GetClearDataAction(), "&Clear Data", "Ctrl+R"},
                 {window->GetUniformSpacingAction(), "&Uniform Sample Spacing", ""},
                 {window->GetShowToolbarAction(), "&Toolbar", ""},
                 {window->GetAddAction(), "Add &Symbol...", "Alt+Shift++"},
                 {window->GetRemoveAllAction(), "&Remove All...", "Alt+Del"}};
  for (const auto& a : actions) {
    ASSERT_NE(a.action, nullptr) << a.text;
    EXPECT_EQ(a.action->text(), a.text);
    EXPECT_EQ(a.action->shortcut(), QKeySequence(QString::fromLatin1(a.key))) << a.text;
  }
  EXPECT_TRUE(window->GetShowToolbarAction()->isChecked());
  window->GetShowToolbarAction()->trigger();
  EXPECT_TRUE(window->GetToolBarFrame()->isHidden());
  // The frequencies of VAR_HSS_SPEED, at its value.
  CGraphWidget* plot = window->GetGraphWidget();
  EXPECT_EQ(plot->GetSampleFreqList(), QList<int>({1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 0}));
  EXPECT_EQ(plot->GetSampleFreqBox()->currentText(), "1 kHz");
  EXPECT_EQ(window->GetStatusText(), "Data Graph: 0 samples (0ms). Max delta: 0 us @ 0 us");
}

// Ctrl+Tab from the focused part of each page shows the next page.
TEST_F(DataGraphWindowTest, CtrlTabSelectsTheNextPage)
{
  QTabWidget* tabs = window->GetTabWidget();
  const struct {
    int from;
    int to;
  } cases[] = {{2, 0}, {0, 1}, {1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    tabs->setCurrentIndex(c.from);
    QWidget* part = c.from == 0   ? window->GetView()->viewport()
                    : c.from == 1 ? window->GetGraphWidget()->GetCanvas()
                                  : static_cast<QWidget*>(window->GetSamplesTable()->GetTable()->viewport());
    Focus(part);
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(tabs->currentIndex(), c.to);
    EXPECT_EQ(window->GetStackedWidget()->currentIndex(), c.to);
  }
}

// A text dropped on the window is added by Window.Add, as typed.
TEST_F(DataGraphWindowTest, DroppedTextRunsWindowAdd)
{
  QMimeData mime;
  mime.setText(QStringLiteral("counter"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  EXPECT_EQ(ArgsOf(kWindowAdd), QStringList({"Data Graph", "counter"}));
  EXPECT_EQ(CountOf(kWindowAdd), 1);
}

// Add asks for an expression and Remove All for a yes, each then runs its
// window command.
TEST_F(DataGraphWindowTest, AddAndRemoveAllRunTheirCommands)
{
  QStringList shown;
  {
    ModalAnswer<CInputDialog> answer([&shown](CInputDialog* dialog) {
      shown << dialog->windowTitle() << dialog->findChild<QGroupBox*>()->title();
      dialog->GetLineEdit()->setText(QStringLiteral("counter * 2"));
      dialog->accept();
    });
    window->GetAddAction()->trigger();
  }
  EXPECT_EQ(shown, QStringList({"Add Expression", "Expression"}));
  EXPECT_EQ(ArgsOf(kWindowAdd), QStringList({"Data Graph", "counter * 2"}));
  QString question;
  {
    ModalAnswer<CMessageBox> answer([&question](CMessageBox* box) {
      question = box->GetText();
      for (QAbstractButton* button : box->GetButtonBox()->buttons()) {
        if (button->text().remove('&') == "Yes")
          button->click();
      }
    });
    window->GetRemoveAllAction()->trigger();
  }
  EXPECT_EQ(question, "Remove all... Data Graphs? ");
  EXPECT_EQ(ArgsOf(kWindowClear), QStringList{"Data Graph"});
}

// The window's menu opens on the Setup page only; Clear Data only with data.
TEST_F(DataGraphWindowTest, ContextMenuBelongsToTheSetupPage)
{
  plot::MenuProbe probe;
  const struct {
    int page;
    U32 records;
    bool opens;
    bool clearData;
  } cases[] = {
    {1, 0, false, false}, {2, 0, false, false}, {0, 0, true, false}, {0, 3, true, true}, {1, 3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << ", records " << c.records);
    window->OnActionClearDataTriggered();
    if (c.records)
      AddFakeRecords(c.records);
    window->GetTabWidget()->setCurrentIndex(c.page);
    window->ClearCurrentIndex();
    probe.Arm();
    window->OnContextMenuRequested(QPoint(5, 5));
    ASSERT_EQ(probe.Opened(), c.opens);
    if (!c.opens)
      continue;
    for (const char* entry : {"Add Symbol...", "Remove All...", "Toolbar", "Display All As"}) {
      EXPECT_TRUE(probe.entries.contains(entry)) << entry << ": " << probe.entries.join('|').toStdString();
    }
    EXPECT_FALSE(probe.entries.contains("Remove")) << "no current row";
    // The entry row current: Remove is offered (and removes nothing).
    window->SetCurrentRow(0);
    probe.Arm();
    window->OnContextMenuRequested(QPoint(5, 5));
    ASSERT_TRUE(probe.Opened());
    EXPECT_TRUE(probe.entries.contains("Remove")) << probe.entries.join('|').toStdString();
    window->ClearCurrentIndex();
    EXPECT_EQ(probe.entries.contains("Clear Data"), c.clearData) << probe.entries.join('|').toStdString();
  }
}

TEST_F(DataGraphWindowTest, BarHeightsFollowTheWindowFont)
{
  const struct {
    int pixels;
    int height;
    int offset;
  } cases[] = {{12, 23, 5}, {20, 30, 6}, {30, 45, 9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels);
    QFont font = QApplication::font();
    font.setPixelSize(c.pixels);
    window->SetFont(FONT_APP, font);
    QApplication::processEvents();
    EXPECT_EQ(window->GetToolBar()->height(), c.height);
    EXPECT_EQ(window->GetTabWidget()->height(), c.height);
    EXPECT_EQ(window->GetTabBarFrame()->height(), c.height);
    EXPECT_TRUE(window->GetTabWidget()->styleSheet().contains(QString("top:%1px}").arg(c.offset)))
      << window->GetTabWidget()->styleSheet().toStdString();
  }
}

// A frequency picked in the box goes through Edit.SysVar; one the window is
// given sets the box and restarts once, although two roads bring it.
TEST_F(DataGraphWindowTest, FrequencyBoxRunsEditSysVar)
{
  QComboBox* box = window->GetGraphWidget()->GetSampleFreqBox();
  AddFakeRecords(3);
  window->SetPreference(VAR_HSS_SPEED, 5000);
  EXPECT_EQ(box->currentText(), "5 kHz");
  EXPECT_EQ(window->GetHSSSpeed(), 5000);
  EXPECT_EQ(window->GetBuffer()->GetRecordsWritten(), 0u) << "a new frequency restarts";
  EXPECT_EQ(CountOf(kEditSysVar), 0);
  AddFakeRecords(3);
  window->OnSysVarChanged(VAR_HSS_SPEED, 5000);
  EXPECT_EQ(window->GetBuffer()->GetRecordsWritten(), 3u) << "the same frequency again restarts nothing";
  // A user file's frequency shows in the box; the variable's value, set
  // again, brings the box back.
  window->SetSamplingFreq(100);
  EXPECT_EQ(box->currentText(), "100 Hz");
  window->OnSysVarChanged(VAR_HSS_SPEED, 5000);
  EXPECT_EQ(box->currentText(), "5 kHz");
  EXPECT_EQ(CountOf(kEditSysVar), 0);

  box->setCurrentIndex(box->findText("2 kHz"));
  ASSERT_EQ(CountOf(kEditSysVar), 1);
  EXPECT_EQ(ArgsOf(kEditSysVar).mid(0, 2), QStringList({"VAR_HSS_SPEED", "2 kHz"}));
}

struct EventCase {
  const char* what;
  int clearEvent;
  std::function<void(CDataGraphWindow*)> event;
  bool cleared;
};

// Each event after three records: whether the samples went.
TEST_F(DataGraphWindowTest, DeviceEventsClearAsTheClearEventSays)
{
  const EventCase cases[] = {
    {"reset mode 0", CLEAR_ON_RESET, [](CDataGraphWindow* w) { w->OnDeviceResetDone(0x100, RM_RESET_HALT); }, true},
    {"reset mode 0, never", CLEAR_NEVER, [](CDataGraphWindow* w) { w->OnDeviceResetDone(0x100, RM_RESET_HALT); },
     false},
    {"reset mode 2", CLEAR_ON_RESET, [](CDataGraphWindow* w) { w->OnDeviceResetDone(0x100, RM_RESET_AND_RUN); },
     true},
    {"reset mode 3", CLEAR_ON_RESET, [](CDataGraphWindow* w) { w->OnDeviceResetDone(0x100, RM_FINISHED_BY_GUI); },
     false},
    {"reset mode 5", CLEAR_ON_RESUME, [](CDataGraphWindow* w) { w->OnDeviceResetDone(0x100, RM_EXEC_STATE_SET); },
     false},
    {"run to symbol", CLEAR_ON_RESUME, [](CDataGraphWindow* w) { w->OnDeviceRunToSymbolDone(0x200); }, true},
    {"run to symbol, never", CLEAR_NEVER, [](CDataGraphWindow* w) { w->OnDeviceRunToSymbolDone(0x200); }, false},
    {"resume mode 0", CLEAR_ON_RESUME, [](CDataGraphWindow* w) { w->OnDeviceResumeDone(GO_USER); }, true},
    {"resume mode 1", CLEAR_ON_RESUME, [](CDataGraphWindow* w) { w->OnDeviceResumeDone(GO_RUN_TO); }, false},
    {"resume mode 0 on reset", CLEAR_ON_RESET, [](CDataGraphWindow* w) { w->OnDeviceResumeDone(GO_USER); }, false},
    {"halt", CLEAR_ON_RESUME, [](CDataGraphWindow* w) { w->OnDeviceHaltDone(0x300, HALT_REASON_HALTED); }, false},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.what);
    window->GetGraphWidget()->GetClearEventBox()->setCurrentIndex(c.clearEvent);
    window->OnActionClearDataTriggered();
    AddFakeRecords(3);
    c.event(window);
    EXPECT_EQ(window->GetBuffer()->GetRecordsWritten(), c.cleared ? 0u : 3u);
  }
  // A reset of mode 0 and a run to a symbol give the address at which a
  // read that finds the target halted clears.
  EXPECT_EQ(window->GetResetAddress(), 0x200u);
  window->OnDeviceResetDone(0x100, RM_RESET_HALT);
  EXPECT_EQ(window->GetResetAddress(), 0x100u);
}

// Reads answered with nothing: the eleventh stops the read loop while the
// target is halted; while it runs the loop goes on.
TEST_F(DataGraphWindowTest, ElevenEmptyReadsStopTheReadTimerWhileHalted)
{
  for (bool halted : {true, false}) {
    SCOPED_TRACE(halted ? "halted" : "running");
    CDevice::Instance()->Halted.store(halted);
    for (int read = 1; read <= 11; ++read) {
      window->OnDeviceReadHSSDone(250000, 0, nullptr);
      EXPECT_EQ(window->GetReadTimer()->isActive(), !halted || read < 11) << read;
    }
    EXPECT_EQ(window->GetEmptyReadCount(), 0);
    window->GetReadTimer()->stop();
  }
}

TEST_F(DataGraphWindowTest, AFailedStartStopsTheTimersAndSaysWhy)
{
  MessageCapture messages;
  window->OnDeviceStartHSSDone(1, nullptr, 1000, 1);
  EXPECT_TRUE(window->GetReadTimer()->isActive());
  EXPECT_TRUE(window->GetSampleTimer()->isActive());
  window->OnDeviceStartHSSFailed(1, nullptr, 1000, 1);
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  EXPECT_FALSE(window->GetSampleTimer()->isActive());
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.Texts()[0].contains(kFailedStart)) << messages.Texts()[0].toStdString();
}

// The window line's own items, as written and as read.
TEST_F(DataGraphWindowTest, WindowLineKeepsPageFrequencyAndClearEvent)
{
  const struct {
    const char* line;
    int page;
    int freq;
    int clearEvent;
  } cases[] = {
    {"OpenWindow=\"Data Graph\", VisibleTab=2, SamplingFreq=2 kHz, ClearEvent=NEVER", 2, 2000, CLEAR_NEVER},
    {"OpenWindow=\"Data Graph\", VisibleTab=1, SamplingFreq=10 kHz, ClearEvent=never", 1, 10000, CLEAR_ON_RESUME},
    {"OpenWindow=\"Data Graph\", VisibleTab=0, SamplingFreq=100 Hz, ClearEvent=RESET", 0, 100, CLEAR_ON_RESET},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(window->ApplyUserSettingsLine(QLatin1String(c.line)), 4);
    EXPECT_EQ(window->GetCurrentPage(), c.page);
    EXPECT_EQ(window->GetGraphWidget()->GetSampleFreq(), c.freq);
    EXPECT_EQ(window->GetClearEvent(), c.clearEvent);
    const QString written = window->WriteUserSettings(nullptr);
    EXPECT_TRUE(written.endsWith(QString("VisibleTab=%1, SamplingFreq=%2, ClearEvent=%3")
                                   .arg(c.page)
                                   .arg(FormatFrequency(U64(c.freq)))
                                   .arg(ClearEventToString(c.clearEvent))))
      << written.toStdString();
  }
}

// Lines as the watch window reads them: a quoted expression keeps its
// commas, equals signs and doubled quotes; lines without them read as ever.
TEST(DataGraphUserFile, LinesAndClearEventWords)
{
  const struct {
    const char* line;
    const char* expression;
    int format;
    const char* zone;
  } lines[] = {
    {"GraphedExpression=\"x\"", "x", 0, ""},
    {"GraphedExpression=\"g_tick\", DisplayFormat=DISPLAY_FORMAT_HEX, MemoryZone=\"AHB-AP\"", "g_tick", 16, "AHB-AP"},
    {"GraphedExpression=\"f(1,2)\"", "f(1,2)", 0, ""},
    {"GraphedExpression=\"a==b\"", "a==b", 0, ""},
    {"GraphedExpression=\"y\", DisplayFormat=10, Other=1", "y", 10, ""},
    {"GraphedExpression=\"z\", DisplayFormat=NOT_A_FORMAT", "z", -1, ""},
    {"GraphedExpression=g_tick,DisplayFormat=DISPLAY_FORMAT_DEC", "g_tick", 10, ""},
  };
  for (const auto& l : lines) {
    SCOPED_TRACE(l.line);
    const GRAPHED_EXPRESSION_RECORD record = CDataGraphWindow::ParseGraphedExpressionLine(QLatin1String(l.line));
    EXPECT_EQ(record.Expression, l.expression);
    EXPECT_EQ(int(record.DisplayFormat), l.format);
    EXPECT_EQ(record.MemoryZone, l.zone);
  }
  // What is written reads back whole, whatever the expression and zone hold.
  const struct {
    const char* expression;
    const char* zone;
  } roundTrips[] = {
    {"f(1,2)", ""},
    {"a==b", "AHB-AP"},
    {"g_array[1] = 3, g_tick", "zone, with = signs"},
    {"strcmp(s, \"a,b\") == 0", "\"quoted\""},
    {"\"", "\"\""},
    {"x, DisplayFormat=DISPLAY_FORMAT_HEX", ""},
  };
  for (const auto& r : roundTrips) {
    SCOPED_TRACE(r.expression);
    const GRAPHED_EXPRESSION_RECORD written{0, DISPLAY_FORMAT_DEC, r.expression, r.zone};
    const GRAPHED_EXPRESSION_RECORD back =
      CDataGraphWindow::ParseGraphedExpressionLine(CDataGraphWindow::FormatGraphedExpressionLine(written));
    EXPECT_EQ(back.Expression, written.Expression);
    EXPECT_EQ(back.DisplayFormat, written.DisplayFormat);
    EXPECT_EQ(back.MemoryZone, written.MemoryZone);
  }
  const struct {
    U32 format;
    const char* zone;
    const char* line;
  } written[] = {
    {0, "", "GraphedExpression=\"x\""},
    {16, "", "GraphedExpression=\"x\", DisplayFormat=DISPLAY_FORMAT_HEX"},
    {2, "Z", "GraphedExpression=\"x\", DisplayFormat=DISPLAY_FORMAT_BINARY, MemoryZone=\"Z\""},
    {7, "", "GraphedExpression=\"x\", DisplayFormat="},
  };
  for (const auto& w : written) {
    EXPECT_EQ(CDataGraphWindow::FormatGraphedExpressionLine({0, w.format, "x", w.zone}), w.line);
  }
  const struct {
    int event;
    const char* word;
  } words[] = {{0, "RESUME"}, {1, "RESET"}, {2, "NEVER"}, {3, "RESUME"}, {-1, "RESUME"}};
  for (const auto& w : words) {
    EXPECT_EQ(ClearEventToString(w.event), w.word) << w.event;
  }
  const struct {
    const char* word;
    int event;
  } read[] = {{"RESUME", 0}, {"RESET", 1}, {"NEVER", 2}, {"never", 0}, {"Reset", 0}, {"", 0}};
  for (const auto& r : read) {
    EXPECT_EQ(ClearEventFromString(QLatin1String(r.word)), r.event) << r.word;
  }
}

TEST(DataGraphUserFile, DefaultExportPathFallsBackToTheBareName)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString plainFile = dir.filePath("file");
  ASSERT_FALSE(WriteAndRead(plainFile, {"x"}).isEmpty());
  const QDate date(2026, 12, 16);
  EXPECT_EQ(CDataGraphWindow::GetDefaultExportPath(dir.path(), date), dir.path() + "/Tarsus_DataGraph_261216.csv");
  EXPECT_EQ(CDataGraphWindow::GetDefaultExportPath(plainFile, date), "Tarsus_DataGraph_261216.csv");
  EXPECT_FALSE(QFile::exists(dir.filePath("Tarsus_DataGraph_261216.csv"))) << "the test file is removed again";
}

// What the main window does with a key a focused window claimed: the key's
// press is nobody else's.
class ClaimedKeyFilter : public QObject {
public:
  ClaimedKeyFilter() { qApp->installEventFilter(this); }
  ~ClaimedKeyFilter() override { qApp->removeEventFilter(this); }

protected:
  bool eventFilter(QObject*, QEvent* event) override
  {
    return event->type() == QEvent::KeyPress && CWindow::TakeClaimedKeyPress(static_cast<QKeyEvent*>(event));
  }
};

// Docked in a main window whose own actions have the plot's keys, with the
// focus in the canvas: each key reaches the plot's action, without Qt's
// complaint about an ambiguous key.
TEST(DataGraphWindowDocked, PlotKeysAreThePlots)
{
  BindFreshSysVars();
  QMainWindow host;
  auto* dock = new CDockWindow(&host);
  dock->setObjectName("Data Graph");
  host.addDockWidget(Qt::BottomDockWidgetArea, dock);
  CDataGraphWindow* window = CDataGraphWindow::Instance(dock);
  dock->setWidget(window);
  CGraphWidget* plot = window->GetGraphWidget();
  const struct {
    const char* key;
    QAction* plotAction;
  } keys[] = {{"Ctrl+G", plot->actionGotoTime},
              {"Ctrl+H", plot->actionFitHeight},
              {"Ctrl+W", plot->actionFitWidth},
              {"Ctrl+S", plot->actionFitSelection},
              {"Ctrl+C", plot->actionGotoCursor}};
  std::vector<QAction*> hostActions;
  for (const auto& k : keys) {
    auto* action = new QAction(QString::fromLatin1(k.key), &host);
    action->setShortcut(QKeySequence(QString::fromLatin1(k.key)));
    host.addAction(action);
    hostActions.push_back(action);
  }
  host.resize(900, 600);
  host.show();
  dock->show();
  window->GetTabWidget()->setCurrentIndex(1);
  QApplication::processEvents();
  ClaimedKeyFilter claims;
  QtMessages messages;
  ModalAnswer<CInputDialog> cancel([](CInputDialog* dialog) { dialog->reject(); });
  for (size_t i = 0; i < std::size(keys); ++i) {
    SCOPED_TRACE(keys[i].key);
    // Go To Time's dialog took the activation with it.
    QApplication::setActiveWindow(&host);
    plot->GetCanvas()->setFocus(Qt::OtherFocusReason);
    for (int k = 0; k < 3; ++k)
      QApplication::processEvents();
    ASSERT_TRUE(window->HasFocus());
    QSignalSpy plotSpy(keys[i].plotAction, &QAction::triggered);
    QSignalSpy hostSpy(hostActions[i], &QAction::triggered);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(keys[i].key)));
    EXPECT_EQ(plotSpy.count(), 1);
    EXPECT_EQ(hostSpy.count(), 0);
  }
  for (const QString& text : QtMessages::Texts()) {
    EXPECT_FALSE(text.contains("Ambiguous shortcut overload")) << text.toStdString();
  }
  // On the Setup page the keys are the host's again.
  window->GetTabWidget()->setCurrentIndex(0);
  QApplication::setActiveWindow(&host);
  window->GetView()->viewport()->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  QSignalSpy hostSpy(hostActions[1], &QAction::triggered);
  QTest::keySequence(QApplication::focusWidget(), QKeySequence(QStringLiteral("Ctrl+H")));
  EXPECT_EQ(hostSpy.count(), 1);
  delete window;
}

// ---- Over the demo program, nothing connected ----

template <class T>
QByteArray WordBytes(T value)
{
  return QByteArray(reinterpret_cast<const char*>(&value), int(sizeof value));
}

class DataGraphWindowProgram : public DataGraphWindowTest {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    const FirmwareVariant* variant = FindFirmware(kProgram);
    ASSERT_NE(variant, nullptr);
    {
      std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
      ASSERT_EQ(ElfApi::Load(QString::fromStdString(variant->Elf())), 0);
    }
    ERR_Init();
    DataGraphWindowTest::SetUp();
  }
  void TearDown() override
  {
    DataGraphWindowTest::TearDown();
    std::lock_guard<std::recursive_mutex> guard(CDevice::Instance()->DeviceLock());
    ElfApi::Close();
  }
  // Records of g_tick alone, as the probe delivers them: stamp and value.
  void TickRecords(U32 count, U32 firstStamp, U32 step)
  {
    CHSSBuffer* buffer = window->GetBuffer();
    ASSERT_EQ(buffer->GetRecordSize(), 12u);
    QByteArray raw;
    for (U32 i = 0; i < count; ++i)
      raw += WordBytes(U32(firstStamp + i * step)) + WordBytes(i);
    ASSERT_EQ(buffer->AddRawRecords(reinterpret_cast<const U8*>(raw.constData()), U64(raw.size())), U64(count) * 12);
    while (window->GetSetupModel()->ProcessSamples() > 0) {
    }
  }
  QVariant FormatOf(const QString& text) const
  {
    CDataGraphSetupDataModel* setup = window->GetSetupModel();
    return setup->index(setup->FindItem(text), DGS_EXPRESSION).data(ITEM_ROLE_DISPLAY_FORMAT);
  }
};

TEST_F(DataGraphWindowProgram, DefaultDisplayFormatsFollowTheType)
{
  window->AddExpressions({"g_cptr", "g_tick", "g_float"});
  const struct {
    const char* text;
    int format;  // 0: none
  } cases[] = {{"g_cptr", DISPLAY_FORMAT_HEX}, {"g_tick", DISPLAY_FORMAT_DEC}, {"g_float", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(FormatOf(c.text).toInt(), c.format) << c.text;
  }
  CGraphWidget* plot = window->GetGraphWidget();
  ASSERT_EQ(plot->GetGraphCount(), 3);
  EXPECT_EQ(plot->GetGraph(2).name, "g_float");
  // Graphed already: nothing more.
  window->AddExpressions({"g_tick"});
  EXPECT_EQ(plot->GetGraphCount(), 3);
  // Remove on the current row asks Window.Remove; its handler removes.
  window->SetCurrentRow(1);
  window->GetRemoveAction()->trigger();
  EXPECT_EQ(ArgsOf(kWindowRemove), QStringList({"Data Graph", "g_tick"}));
  window->RemoveItem("g_tick");
  EXPECT_EQ(window->GetSetupModel()->GetItemTexts(), QStringList({"g_cptr", "g_float"}));
  EXPECT_EQ(plot->GetGraphCount(), 2);
  EXPECT_EQ(plot->GetGraph(1).name, "g_float");
}

TEST_F(DataGraphWindowProgram, UserFileKeepsTheExpressions)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("demo.tdebug.user");
  window->AddExpressions({"g_float"});
  EXPECT_EQ(window->BuildGraphedExpressionLines(), QStringList{"GraphedExpression=\"g_float\""});

  // A stored format counts only for an item that got none when added.
  WriteAndRead(path, {"GraphedExpression=\"g_float\", DisplayFormat=DISPLAY_FORMAT_HEX",
                      "GraphedExpression=\"g_tick\", DisplayFormat=DISPLAY_FORMAT_HEX",
                      "GraphedExpression=\"g_point\", DisplayFormat=DISPLAY_FORMAT_BINARY",
                      "OpenWindow=\"Data Graph\", VisibleTab=2, ClearEvent=NEVER"});
  {
    const CSettingsFile file(path);
    EXPECT_EQ(window->ReadUserSettings(&file), 3);
  }
  EXPECT_EQ(window->GetSetupModel()->GetItemTexts(), QStringList({"g_float", "g_tick"}));
  EXPECT_EQ(FormatOf("g_float").toInt(), DISPLAY_FORMAT_HEX);
  EXPECT_EQ(FormatOf("g_tick").toInt(), DISPLAY_FORMAT_DEC);
  EXPECT_EQ(window->GetCurrentPage(), 2);
  EXPECT_EQ(window->GetClearEvent(), CLEAR_NEVER);

  const QStringList built = {"GraphedExpression=\"g_float\", DisplayFormat=DISPLAY_FORMAT_HEX",
                             "GraphedExpression=\"g_tick\", DisplayFormat=DISPLAY_FORMAT_DEC"};
  EXPECT_EQ(window->BuildGraphedExpressionLines(), built);
  // Written from the items, or the file's lines again when expressions are
  // not to be saved; the window line last.
  WriteAndRead(path, {"GraphedExpression=\"old1\"", "GraphedExpression=\"old2\", DisplayFormat=DISPLAY_FORMAT_HEX"});
  const struct {
    I64 flags;
    QStringList expressions;
  } cases[] = {{0, built},
               {DISABLE_SAVE_EXPRESSIONS, {"GraphedExpression=\"old1\"",
                                           "GraphedExpression=\"old2\", DisplayFormat=DISPLAY_FORMAT_HEX"}},
               {I64(DISABLE_SAVE_ANY), {"GraphedExpression=\"old1\"",
                                        "GraphedExpression=\"old2\", DisplayFormat=DISPLAY_FORMAT_HEX"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    ASSERT_EQ(SysVarSetValue(GetSysVar(PREF_SESSION_SAVE_FLAGS), c.flags, false), 0);
    const CSettingsFile file(path);
    const QStringList lines = window->WriteUserSettings(&file).split('\n');
    ASSERT_EQ(lines.size(), c.expressions.size() + 1);
    EXPECT_EQ(lines.mid(0, c.expressions.size()), c.expressions);
    EXPECT_TRUE(lines.last().startsWith("OpenWindow=\"Data Graph\"")) << lines.last().toStdString();
  }
  ASSERT_EQ(SysVarSetValue(GetSysVar(PREF_SESSION_SAVE_FLAGS), 0, false), 0);

  // A backup comes back as the main window restores it.
  window->BackupState(7);
  window->Clear();
  EXPECT_EQ(window->GetSetupModel()->GetItemCount(), 0);
  EXPECT_EQ(window->GetGraphWidget()->GetGraphCount(), 0);
  window->AddExpressions(window->GetBackedUpExpressions());
  EXPECT_EQ(window->GetSetupModel()->GetItemTexts(), QStringList({"g_float", "g_tick"}));
}

TEST_F(DataGraphWindowProgram, CsvHeaderNamesTheExpressions)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  window->AddExpressions({"g_tick", "g_array[1]"});
  const QString path = dir.filePath("samples.csv");
  ASSERT_TRUE(window->GetSamplesTable()->ExportCsv(path));
  EXPECT_EQ(ReadLines(path), QStringList{"Index,Time,g_tick,g_array[1]"});
}

// A row of the samples table moves the plot's cursor to its time and tells
// the others in ns; another window's time moves plot and table and is not
// told again.
TEST_F(DataGraphWindowProgram, CursorFollowsRowsAndOtherWindowsTimes)
{
  window->AddExpressions({"g_tick"});
  TickRecords(300, 20000, 1000);
  window->GetTabWidget()->setCurrentIndex(2);
  QApplication::processEvents();
  CTableWidget* table = window->GetSamplesTable();
  CGraphWidget* plot = window->GetGraphWidget();
  ASSERT_EQ(table->GetRowCount(), 300);
  ASSERT_LT(table->GetVisibleRowCount(), 100);
  QSignalSpy told(window, &CWindow::TimeSelected);

  table->SelectRow(5, true);
  EXPECT_EQ(plot->GetCursorTime(), 5000.0);
  ASSERT_EQ(told.count(), 1);
  EXPECT_EQ(told[0][0].toULongLong(), 5000000u);
  EXPECT_EQ(table->GetTopRow(), 0) << "the table stays";

  told.clear();
  window->OnTimeSelected(250000000);
  EXPECT_EQ(plot->GetCursorTime(), 250000.0);
  EXPECT_LE(table->GetTopRow(), 250);
  EXPECT_GT(table->GetTopRow() + table->GetVisibleRowCount(), 250);
  EXPECT_EQ(told.count(), 0);

  // The largest step and the span in the status text.
  TickRecords(1, 20000 + 300 * 1000 + 4000, 0);
  EXPECT_EQ(window->GetStatusText(), "Data Graph: 301 samples (" + FormatDecimalU64(304, true) +
                                       "ms). Max delta: " + FormatDecimalU64(5000, true) + " us @ " +
                                       FormatDecimalU64(304000, true) + " us");
}

// ---- On the simulated target ----

// The CSV's rows: index, time text, value.
struct CsvRow {
  long index;
  QString time;
  long long value;
};

std::vector<CsvRow> CsvRows(const QStringList& lines)
{
  std::vector<CsvRow> rows;
  for (const QString& line : lines.mid(1)) {
    const QStringList fields = line.split(',');
    if (fields.size() != 3)
      return {};
    rows.push_back({fields[0].toLong(), fields[1], fields[2].toLongLong()});
  }
  return rows;
}

// Index, times 1,000 µs apart from 0.000000, values rising by 1.
void ExpectCountingRows(const std::vector<CsvRow>& rows)
{
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].index, long(i));
    EXPECT_EQ(rows[i].time, QString::number(double(i) / 1000.0, 'f', 6));
    EXPECT_EQ(rows[i].value, rows[0].value + (long long)i);
  }
}

class DataGraphWindowTarget : public device_test::TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ERR_Init();
    BindFreshSysVars();
    KESTREL_SIM_SetUnpaced(1);
    window = CDataGraphWindow::Instance();
    window->resize(900, 420);
    window->show();
    QApplication::processEvents();
  }
  void TearDown() override
  {
    delete window.data();
    KESTREL_SIM_SetUnpaced(0);
    TargetTest::TearDown();
  }
  void Resume()
  {
    ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
    device_test::DeliverUntil([this] { return !device->Halted.load(); });
  }
  void Halt()
  {
    const int halts = events.Count("HaltDone(");
    ASSERT_EQ(device->HaltAsync(), 0u);
    device_test::DeliverUntil([&] { return events.Count("HaltDone(") > halts; });
    device_test::DeliverAll();
  }
  QStringList Export(const QString& path)
  {
    EXPECT_TRUE(window->GetSamplesTable()->ExportCsv(path));
    return ReadLines(path);
  }

  QPointer<CDataGraphWindow> window;
  MessageCapture messages;
};

// One session: an address the probe cannot sample fails to start; then, the
// target running, g_systick_count, read by the window's loop until 200
// records came. Halted and then disconnected, the window still shows the
// sampled values.
TEST_F(DataGraphWindowTarget, SamplesTheSystickCounterUnpaced)
{
  ASSERT_NO_FATAL_FAILURE(Start(kProgram, kDevice, KESTREL_CORE_CORTEX_M4));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());

  // Added while halted: started by the resume.
  window->AddExpressions({"*(int*)0x60000000"});
  ASSERT_EQ(window->GetSetupModel()->GetItemCount(), 1);
  EXPECT_TRUE(window->IsRestartPending());
  Resume();
  ASSERT_TRUE(device_test::DeliverUntil([this] {
    for (const QString& text : messages.Texts())
      if (text.contains(kFailedStart))
        return true;
    return false;
  }));
  EXPECT_FALSE(window->GetReadTimer()->isActive());
  EXPECT_FALSE(window->GetSampleTimer()->isActive());
  // While the target runs, a change of the list restarts at once.
  window->RemoveItem("*(int*)0x60000000");
  window->AddExpressions({"g_systick_count"});
  EXPECT_FALSE(window->IsRestartPending());
  ASSERT_TRUE(device_test::DeliverUntil([this] { return window->GetSampleTimer()->isActive(); }));
  EXPECT_TRUE(device->HSSActive.load());
  // The read loop, its timer's slot driven here: each completion starts the
  // timer again, which asks for the next read.
  CHSSBuffer* buffer = window->GetBuffer();
  bool asked = false;
  ASSERT_TRUE(device_test::DeliverUntil([&] {
    if (buffer->GetCount() >= 200)
      return true;
    if (!asked || window->GetReadTimer()->isActive()) {
      window->GetReadTimer()->stop();
      window->OnReadTimerTimeout();
      asked = true;
    }
    return false;
  }));
  Halt();
  const U64 rows = buffer->GetCount();
  while (window->GetSetupModel()->ProcessSamples() > 0) {
  }
  const QStringList halted = Export(dir.filePath("halted.csv"));
  ASSERT_EQ(U64(halted.size()), rows + 1);
  EXPECT_EQ(halted[0], "Index,Time,g_systick_count");
  const std::vector<CsvRow> values = CsvRows(halted);
  ASSERT_EQ(values.size(), rows);
  ExpectCountingRows(values);
  EXPECT_EQ(window->GetSetupModel()->GetStat(0, DGS_CHANGES), double(rows - 1));
  EXPECT_EQ(window->GetSamplesModel()->index(0, 2).data().toString(),
            window->GetSetupModel()->FormatItemValue(0, double(values[0].value), true));

  Disconnect();
  EXPECT_EQ(buffer->GetCount(), rows);
  EXPECT_EQ(Export(dir.filePath("disconnected.csv")), halted);
}

// ---- The real program ----

// Under xvfb-run on the simulated target, unpaced: the driver's "#export"
// writes what the window sampled of g_systick_count.
TEST(DataGraphProgramRun, ExportWritesTheSampledCounter)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant* variant = FindFirmware("demo_mps2_systick_O0_d5");
  ASSERT_NE(variant, nullptr);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString project = dir.filePath("demo.tdebug");
  ASSERT_TRUE(WriteProjectScript(project, DemoProjectLines(QString::fromStdString(variant->Elf()))));
  const QString csv = dir.filePath("samples.csv");
  setenv("KESTREL_SIM_UNPACED", "1", 1);
  const ToolResult run =
    RunUnderXvfb(dir, TARSUS_BINARY, project,
                 {"Debug.Start", "#wait halted", "DataGraph.Add g_systick_count", "Debug.Continue", "#wait running",
                  "#samples 50 Data Graph", "Debug.Halt", "#wait halted",
                  "#export " + csv.toStdString() + " Data Graph"});
  unsetenv("KESTREL_SIM_UNPACED");
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const QStringList lines = ReadLines(csv);
  // The driver waited for 50 samples before the halt.
  ASSERT_GE(lines.size(), 51) << run.out;
  EXPECT_NE(run.out.find("= EXPORT Data Graph: " + std::to_string(lines.size() - 1) + " rows"), std::string::npos)
    << run.out;
  EXPECT_EQ(lines[0], "Index,Time,g_systick_count");
  const std::vector<CsvRow> rows = CsvRows(lines);
  ASSERT_EQ(rows.size(), size_t(lines.size() - 1));
  ExpectCountingRows(rows);
}

}  // namespace tarsus::test::dgwindow
