// The main window's walks over its window list, with windows that record
// what they are handed: lookup by name, quotes and older names, hidden
// against visible; the focus window; fonts and dock sizes; preferences;
// item display formats; and the background memory access question, its
// answers, the project's own setting and one box however often the
// periodic update comes while it is open.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"

#include "commands/SysVarStorage.h"
#include "commands/SysVars.h"
#include "core/ui/Fonts.h"
#include "tests/support/ModalAnswer.h"
#include "ui/data/SymbolsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// A window whose visibility, openness and need of background memory access
// the case sets, and which records fonts, preferences and repaints.
class LookupRecordingWindow : public CWindow {
public:
  LookupRecordingWindow(QWidget* parent, const QString& name, bool visible) : CWindow(parent), visible(visible)
  {
    SetName(name);
  }
  bool IsVisible() const override { return visible; }
  bool IsOpen() const override { return open; }
  bool IsBackgrMemAccRequired() const override { return needsMemory; }
  void SetFont(int id, QFont& font) override { fonts << qMakePair(id, font.toString()); }
  void SetPreference(int id, I64 value) override { preferences << qMakePair(id, value); }
  void Repaint() override { ++repaints; }

  bool visible;
  bool open = false;
  bool needsMemory = false;
  QList<QPair<int, QString>> fonts;
  QList<QPair<int, I64>> preferences;
  int repaints = 0;
};

class MainWindowLookup : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    CMessageBox::ClearMessageTimeouts();
    CDevice::Instance()->Caps[HW_CAP_BMA].store(m_BmaMode);
    TypedConsoleSession::TearDown();
  }

  // A window of the window list in a holder of its own (a window takes its
  // name from its parent), owned by the main window.
  LookupRecordingWindow* Add(const QString& name, bool visible, QWidget* parent = nullptr)
  {
    auto* window = new LookupRecordingWindow(parent ? parent : new QWidget(CMainWindow::Instance()), name, visible);
    CMainWindow::Instance()->AddWindow(window);
    return window;
  }

  const U8 m_BmaMode = CDevice::Instance()->Caps[HW_CAP_BMA].load();
};

TEST_F(MainWindowLookup, FindWindowByNameQuotesOlderNamesAndVisibility)
{
  CMainWindow* w = CMainWindow::Instance();
  LookupRecordingWindow* tasks = Add("Tasks", true);
  LookupRecordingWindow* memoryShown = Add("Memory 1", true);
  Add("Memory 1", false);
  LookupRecordingWindow* memoryLastHidden = Add("Memory 1", false);
  LookupRecordingWindow* watchFirst = Add("Probe Notes", true);
  LookupRecordingWindow* watchLast = Add("Probe Notes", true);
  const struct {
    const char* name;
    bool visibleOnly;
    CWindow* found;
  } cases[] = {
    {"Tasks", false, tasks},
    {"\"Tasks\"", false, tasks},
    {"Threads", false, tasks},
    {"tasks", false, nullptr},
    {"Memory Content1", false, memoryLastHidden},
    {"\"Memory 1\"", false, memoryLastHidden},
    {"Memory 1", true, memoryShown},
    {"Probe Notes", false, watchFirst},
    {"Probe Notes", true, watchLast},
    {"Tasks", true, tasks},
    {"nosuch", false, nullptr},
    {"", false, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(w->FindWindow(c.name, c.visibleOnly), c.found) << c.name << " " << c.visibleOnly;
}

TEST_F(MainWindowLookup, FocusWindowIsTheNearestWindowAboveTheFocusWidget)
{
  QWidget top;
  auto* window = new LookupRecordingWindow(&top, "Focused", true);
  auto* edit = new QLineEdit(window);
  auto* outside = new QLineEdit(&top);
  top.show();
  QApplication::setActiveWindow(&top);
  const struct {
    QWidget* focus;
    CWindow* window;
  } cases[] = {{edit, window}, {outside, nullptr}};
  for (const auto& c : cases) {
    c.focus->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), c.focus);
    EXPECT_EQ(CMainWindow::GetFocusWindow(), c.window);
  }
  top.hide();
  QApplication::setActiveWindow(nullptr);
  EXPECT_EQ(CMainWindow::GetFocusWindow(), nullptr) << "no focus widget";
}

// Slot 0 first goes to the window's dock, whose least size then shows its
// title; every window gets the 11 slots in order.
TEST_F(MainWindowLookup, FontsReachEveryWindowAndSizeTheDocks)
{
  CMainWindow* w = CMainWindow::Instance();
  const QFont appFont = GetFont(FONT_APP);
  QFont larger = appFont;
  larger.setPointSize(appFont.pointSize() + 5);
  SetGlobalFont(FONT_APP, larger, false);
  auto* dock = new CDockWindow(w);
  dock->setWindowTitle("Call Stack");
  LookupRecordingWindow* docked = Add("Call Stack", false, dock);
  LookupRecordingWindow* plain = Add("Plain", false);
  w->ApplyGUIFontsToDebugWindows();
  QList<QPair<int, QString>> expected;
  for (int id = 0; id < 11; ++id)
    expected << qMakePair(id, GetFont(id).toString());
  EXPECT_EQ(docked->fonts, expected);
  EXPECT_EQ(plain->fonts, expected);
  EXPECT_EQ(dock->font().toString(), GetFont(FONT_APP).toString());
  QFont bold = GetFont(FONT_APP);
  bold.setBold(true);
  EXPECT_EQ(dock->minimumSize(), QSize(QFontMetrics(bold).horizontalAdvance("Call Stack----"), 38));
  EXPECT_EQ(dock->minimumSize(), dock->GetTitleSize());
  SetGlobalFont(FONT_APP, appFont, false);
}

// Entries 33 to 83 with their current values, each followed by a repaint;
// a changed preference reaches the windows by itself.
TEST_F(MainWindowLookup, PreferencesReachEveryWindow)
{
  CMainWindow* w = CMainWindow::Instance();
  LookupRecordingWindow* window = Add("Recorder", false);
  ASSERT_EQ(SysVarSetValue(GetSysVar(PREF_MAX_SYMBOL_MEMBERS), 1234, false), 0);
  w->ApplyUserPreferencesToDebugWindows();
  QList<QPair<int, I64>> expected;
  for (int id = PREF_SHOW_EXPANSION_BAR; id <= PREF_BIN_BLOCK_SEPARATOR; ++id) {
    const SYSVAR* entry = GetSysVar(id);
    const I64 value = SysVarIsString(entry) ? 0 : static_cast<I64>(SysVarLoadNumber(entry, entry->value));
    expected << qMakePair(id, value);
  }
  EXPECT_EQ(expected.size(), 51);
  EXPECT_EQ(window->preferences, expected);
  EXPECT_TRUE(window->preferences.contains(qMakePair(int(PREF_MAX_SYMBOL_MEMBERS), I64(1234))));
  EXPECT_EQ(window->repaints, 51);

  window->preferences.clear();
  Type("Edit.Preference PREF_SHOW_EXPANSION_BAR 0");
  EXPECT_EQ(window->preferences, (QList<QPair<int, I64>>{{PREF_SHOW_EXPANSION_BAR, 0}}));
}

TEST_F(MainWindowLookup, SymbolsWindowsInListOrder)
{
  QStringList names;
  for (const CSymbolsWindow* window : CMainWindow::Instance()->GetSymbolsWindows())
    names << window->GetName();
  EXPECT_EQ(names, QStringList({"Global Data", "Local Data", "Watched Data"}));
}

TEST_F(MainWindowLookup, ItemDisplayFormatNeedsAModelViewWindow)
{
  LookupRecordingWindow* window = Add("Plain", true);
  EXPECT_EQ(CMainWindow::Instance()->ApplyItemDisplayFormat(window, "counter", DISPLAY_FORMAT_HEX), -1);
  EXPECT_EQ(CMainWindow::Instance()->ApplyItemDisplayFormat(nullptr, "counter", DISPLAY_FORMAT_HEX), -1);
  EXPECT_EQ(window->GetDisplayFormat(), 0) << "the window itself is left alone";
}

TEST_F(MainWindowLookup, BackgroundMemoryAccessIsRequiredByAnOpenWindowOnly)
{
  CMainWindow* w = CMainWindow::Instance();
  LookupRecordingWindow* window = Add("Graph", true);
  const struct {
    bool open;
    bool needs;
    bool required;
  } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {true, true, true}};
  for (const auto& c : cases) {
    window->open = c.open;
    window->needsMemory = c.needs;
    EXPECT_EQ(w->IsBackgrMemAccRequired(), c.required) << c.open << c.needs;
  }
}

// The question by its answers: a box only while the target emulates the
// accesses and nothing has set the variable; the answer through Edit.SysVar.
TEST_F(MainWindowLookup, BackgroundMemoryAccessQuestionAndItsAnswers)
{
  CMainWindow* w = CMainWindow::Instance();
  const struct {
    const char* what;
    U8 mode;
    const char* setFirst;  // an Edit.SysVar value before the question; null for none
    const char* button;    // the button pressed; null when no box may come
    I64 value;             // the variable afterwards
  } cases[] = {
    {"supported by the target", 1, nullptr, nullptr, 0},
    {"no access at all", 0, nullptr, nullptr, 0},
    {"emulated, answered No", 2, nullptr, "No", 0},
    {"emulated, answered Yes", 2, nullptr, "Yes", 1},
    {"emulated, set before", 2, "0", nullptr, 0},
  };
  for (const auto& c : cases) {
    SysVarsBindDeviceValues();
    if (c.setFirst)
      Type(QString("Edit.SysVar VAR_ALLOW_BMA_EMULATION %1").arg(c.setFirst));
    CDevice::Instance()->Caps[HW_CAP_BMA].store(c.mode);
    QString title, text;
    ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
      title = box->windowTitle().trimmed();
      text = box->GetText();
      for (QAbstractButton* button : box->GetButtonBox()->buttons())
        if (button->text().remove('&') == c.button)
          button->click();
    });
    w->AskForBMAEmulation();
    EXPECT_EQ(answer.Shown(), c.button ? 1 : 0) << c.what;
    EXPECT_EQ(GetPrefValue(VAR_ALLOW_BMA_EMULATION), c.value) << c.what;
    if (!c.button)
      continue;
    EXPECT_TRUE(SysVarIsOverridden(GetSysVar(VAR_ALLOW_BMA_EMULATION))) << c.what;
    EXPECT_EQ(title, "Background Memory Access Emulation");
    EXPECT_TRUE(text.startsWith("Debugging features have been activated that require memory<br>")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("<br><br>Enable background memory access emulation?")) << text.toStdString();
    EXPECT_TRUE(text.contains("Memory_accesses.md")) << "our own page: " << text.toStdString();
  }
}

// Yes with "do not show again" writes the project's setting line and sets
// the variable; a project that sets the variable is never asked.
TEST_F(MainWindowLookup, DoNotShowAgainIsKeptInTheProject)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("bma.tdebug");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("void OnProjectLoad (void) {\n}\n");
  file.close();
  ASSERT_EQ(KScript::Load(path), 0) << KScript::GetLastError().toStdString();
  ASSERT_EQ(CProject::Instance()->GetFilePath(), path);
  CDevice::Instance()->Caps[HW_CAP_BMA].store(2);
  ModalAnswer<CMessageBox> answer([](CMessageBox* box) {
    box->GetCheckBox()->setChecked(true);
    box->GetButtonBox()->button(QDialogButtonBox::Yes)->click();
  });
  CMainWindow::Instance()->AskForBMAEmulation();
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(GetPrefValue(VAR_ALLOW_BMA_EMULATION), 1);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString body = QString::fromUtf8(file.readAll());
  file.close();
  EXPECT_EQ(body.count("VAR_ALLOW_BMA_EMULATION"), 1) << body.toStdString();

  // Loaded again, the project sets the variable itself: no question.
  delete CMainWindow::Instance();
  CMainWindow::Instance();
  CMessageBox::ClearMessageTimeouts();
  CDevice::Instance()->Caps[HW_CAP_BMA].store(2);
  Type(QString("File.Open %1").arg(path));
  ASSERT_TRUE(SysVarIsOverridden(GetSysVar(VAR_ALLOW_BMA_EMULATION)));
  ModalAnswer<CMessageBox> none([](CMessageBox* box) { box->reject(); });
  CMainWindow::Instance()->AskForBMAEmulation();
  EXPECT_EQ(none.Shown(), 0);
  EXPECT_EQ(GetPrefValue(VAR_ALLOW_BMA_EMULATION), 1);
}

// No with "do not show again" leaves the default in the project (no line);
// the box's own suppression must not turn that into a Yes the next time.
TEST_F(MainWindowLookup, NoWithDoNotShowAgainNeverEnablesSilently)
{
  CDevice::Instance()->Caps[HW_CAP_BMA].store(2);
  QStringList answers;
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
    const bool first = answers.isEmpty();
    answers << (first ? "No, do not show again" : "No");
    box->GetCheckBox()->setChecked(first);
    box->GetButtonBox()->button(QDialogButtonBox::No)->click();
  });
  CMainWindow::Instance()->AskForBMAEmulation();
  EXPECT_EQ(GetPrefValue(VAR_ALLOW_BMA_EMULATION), 0);
  // The next session: the variables bound afresh, the question comes again.
  SysVarsBindDeviceValues();
  ASSERT_FALSE(SysVarIsOverridden(GetSysVar(VAR_ALLOW_BMA_EMULATION)));
  CMainWindow::Instance()->AskForBMAEmulation();
  EXPECT_EQ(answer.Shown(), 2);
  EXPECT_EQ(GetPrefValue(VAR_ALLOW_BMA_EMULATION), 0);
}

// The box runs an event loop in which the periodic update comes again and
// again while the target runs: the question stays one box.
TEST_F(MainWindowLookup, OneQuestionWhileTheBoxIsOpen)
{
  TARSUS_REQUIRE_FIRMWARE();
  StartHalted();
  CMainWindow* w = CMainWindow::Instance();
  LookupRecordingWindow* graph = Add("Graph", true);
  graph->open = true;
  graph->needsMemory = true;
  CDevice::Instance()->Caps[HW_CAP_BMA].store(2);
  ASSERT_FALSE(CDevice::IsBMAAvailable());
  QTimer* periodic = w->findChild<QTimer*>("periodicUpdateTimer");
  ASSERT_NE(periodic, nullptr);
  ASSERT_TRUE(periodic->isActive());
  QPointer<CMessageBox> open;
  int ticksWhileOpen = 0;
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) { open = box; });
  const QMetaObject::Connection ticks = QObject::connect(periodic, &QTimer::timeout, [&] {
    if (open && ++ticksWhileOpen == 10)
      open->GetButtonBox()->button(QDialogButtonBox::Yes)->click();
  });
  Type("Debug.Continue");
  WaitUntil([] { return GetPrefValue(VAR_ALLOW_BMA_EMULATION) == 1; });
  QObject::disconnect(ticks);
  EXPECT_EQ(ticksWhileOpen, 10);
  EXPECT_EQ(answer.Shown(), 1);
  EXPECT_EQ(GetPrefValue(VAR_ALLOW_BMA_EMULATION), 1);
  EXPECT_TRUE(CDevice::IsBMAAvailable());
}

}  // namespace
