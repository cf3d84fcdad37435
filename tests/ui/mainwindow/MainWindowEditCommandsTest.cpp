// The Edit commands typed into the console: variables and preferences with
// their canonical echo, colours and fonts reaching the windows, display
// formats over model-view windows that record what they get, the clipboard,
// and the running memory zone checked against the connected target's zones.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "device/ProbeCalls.h"
#include "tests/device/CallLog.h"
#include "ui/framework/ModelViewWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QStandardItemModel>

namespace {

// A model-view window with named items that records the colours, repaints,
// display formats and item formats it is given.
class EditRecordingWindow : public CModelViewWindow {
public:
  // Each item becomes one row of a one-column model. The window has no parent, so the tests can
  // keep it on the stack.
  EditRecordingWindow(const QString& name, const QStringList& items) : CModelViewWindow(nullptr, name)
  {
    // appendRow hands the new item to the model, which deletes it.
    for (const QString& item : items)
      m_Items.appendRow(new QStandardItem(item));
  }
  // The first row whose text matches wins, and the caller decides about case: with
  // Qt::CaseSensitive "r0" does not find the item "R0". An invalid index tells the caller that
  // this window has no such item.
  QModelIndex GetModelIndex(const QString& name, Qt::CaseSensitivity cs) const override
  {
    for (int row = 0; row < m_Items.rowCount(); ++row) {
      if (m_Items.item(row)->text().compare(name, cs) == 0)
        return m_Items.index(row, 0);
    }
    return QModelIndex();
  }
  // Writes one text per call and leaves the model as it is. "R0 47 2 0 1" reads as item R0, role
  // 47, value 2, recursive false, self true.
  void SetItemData(const QModelIndex& index, int role, U32 value, bool recursive, bool self) override
  {
    itemFormats << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(m_Items.itemFromIndex(index)->text())
                       .arg(role)
                       .arg(value)
                       .arg(recursive)
                       .arg(self);
  }
  // A format for the whole window is kept apart from those of single items.
  void SetDisplayFormat(int format) override { formats << format; }
  // rgba() keeps the alpha byte, so a translucent colour can be told from its opaque form.
  void SetColor(int id, QColor& colour) override { colours << qMakePair(id, colour.rgba()); }
  void SetFont(int id, QFont& font) override { fonts << qMakePair(id, font.pointSize()); }
  void Repaint() override { ++repaints; }

  QStandardItemModel m_Items;
  QStringList itemFormats;
  QList<int> formats;
  QList<QPair<int, QRgb>> colours;
  QList<QPair<int, int>> fonts;
  int repaints = 0;
};

class MainWindowEditCommands : public TypedConsoleSession {
protected:
  void TearDown() override
  {
    // The tests here set this variable, so it is reset while the base fixture is still up; a zone
    // name must not become the next test's starting value.
    SysVarSetValueFromText(GetSysVar(VAR_MEM_ZONE_RUNNING), QStringLiteral(""), false);
    TypedConsoleSession::TearDown();
  }
};

TEST_F(MainWindowEditCommands, EditLinesThroughTheConsole)
{
  // The last line of the table changes the font of the whole application, so the present one is
  // kept for the end.
  const QFont appFont = QApplication::font();
  EditRecordingWindow window(QStringLiteral("Recorder"), {});
  CMainWindow::Instance()->AddWindow(&window);
  // The lines run in order against the same state. "shown" is all the console prints for a line:
  // the canonical echo first, then the error if there is one, and an empty list for a silent edit.
  const struct {
    const char* line;
    QStringList shown;
  } cases[] = {
    {"Edit.Preference 0x21 0", {"Edit.Preference (PREF_SHOW_EXPANSION_BAR, 0);"}},
    {"Edit.Preference (pref_show_expansion_bar, 1, false, false)", {}},
    {"Edit.SysVar 0x21 1", {"Edit.SysVar (0x21, 1);", "Edit.SysVar (0x21, 1): unknown system variable: 0x21"}},
    {"Edit.SysVar VAR_RESET_MODE", {"Edit.SysVar (VAR_RESET_MODE);", "Edit.SysVar (VAR_RESET_MODE): wrong parameter count"}},
    // Colours and fonts echo after the run with the stored value and the slot's name.
    {"Edit.Color COLOR_TABLE_GRID_LINES 0x80FF0000", {"Edit.Color (COLOR_TABLE_GRID_LINES, \"0xFFFF0000\");"}},
    {"Edit.Color nosuch red", {"Edit.Color (nosuch, \"red\");", "Edit.Color (nosuch, \"red\"): unknown color: nosuch"}},
    {"Edit.Font text \"Sans, 60pt, Bold\"",
     {"Edit.Font (text, \"Sans, 60pt, Bold\");", "Edit.Font (text, \"Sans, 60pt, Bold\"): invalid parameter: \"Sans, 60pt, Bold\""}},
    {"Edit.Font text \"Sans, 59pt, Bold\"", {"Edit.Font (FONT_APP, \"Sans, 59pt, Bold\");"}},
  };
  for (const auto& c : cases) {
    Mark();
    Type(c.line);
    EXPECT_EQ(NewLines().join('\n').toStdString(), c.shown.join('\n').toStdString()) << c.line;
  }
  // The silent edit stored its value; the colour is stored opaque and the
  // windows get it as read, then repaint (as after each of the two
  // preference edits).
  EXPECT_EQ(GetPrefValue(PREF_SHOW_EXPANSION_BAR), 1);
  EXPECT_EQ(GetColorPrefValue(COLOR_TABLE_GRID_LINES), 0xFFFF0000u);
  // Only the accepted colour line reaches the window; the unknown slot name adds no entry.
  ASSERT_EQ(window.colours.size(), 1);
  EXPECT_EQ(window.colours[0].first, int(COLOR_TABLE_GRID_LINES));
  EXPECT_EQ(window.colours[0].second, 0x80FF0000u);
  // Two preference edits and one colour make three. The refused lines and the font edit add none.
  EXPECT_EQ(window.repaints, 3);
  // 60pt was refused, and 59pt went through to the slot, the application and the window.
  EXPECT_EQ(GetFont(FONT_APP).pointSize(), 59);
  EXPECT_EQ(QApplication::font().pointSize(), 59);
  EXPECT_TRUE(window.fonts.contains(qMakePair(int(FONT_APP), 59)));
  // Both the application's font and the slot go back, since later tests in the same process would
  // otherwise start with 59pt.
  QApplication::setFont(appFont);
  SetGlobalFont(FONT_APP, appFont, false);
  ResetColorPref(COLOR_TABLE_GRID_LINES);
}

// A text the variable's kind refuses changes nothing and announces nothing.
TEST_F(MainWindowEditCommands, RefusedTextsChangeNothing)
{
  // A known starting text, so that a refusal which cleared or replaced it would show.
  SysVarSetValueFromText(GetSysVar(VAR_MEM_ZONE_RUNNING), QStringLiteral("AHB-AP"), false);
  int announced = 0;
  CMainWindow* w = CMainWindow::Instance();
  const auto sysVar = QObject::connect(w, &CMainWindow::SysVarEdited, w, [&announced](int, I64) { ++announced; });
  const auto pref = QObject::connect(w, &CMainWindow::UserPreferenceEdited, w, [&announced](int, I64) { ++announced; });
  // The first line fails by its length of 120 characters, the second because it gives a system
  // variable to Edit.Preference.
  const QString tooLong(120, QLatin1Char('z'));
  const QString lines[] = {
    QString("Edit.SysVar (VAR_MEM_ZONE_RUNNING, %1)").arg(tooLong),
    QStringLiteral("Edit.Preference (VAR_MEM_ZONE_RUNNING, Default)"),
  };
  for (const QString& line : lines) {
    Mark();
    Type(line);
    const QStringList shown = NewLines();
    // The echo is entry 0 and the error entry 1; the size is tested first so that a missing error
    // fails the check and does not index past the end.
    EXPECT_TRUE(shown.size() > 1 && shown[1].contains("invalid parameter")) << shown.join('\n').toStdString();
    EXPECT_EQ(GetPrefText(VAR_MEM_ZONE_RUNNING).toStdString(), "AHB-AP") << line.toStdString();
  }
  // Both handlers hold a reference to the local counter, so they are cut before it goes out of
  // scope.
  QObject::disconnect(sysVar);
  QObject::disconnect(pref);
  EXPECT_EQ(announced, 0);
}

TEST_F(MainWindowEditCommands, CopyKeepsTheTextAsGiven)
{
  const struct {
    const char* line;
    const char* clipboard;
  } cases[] = {
    {"Edit.Copy (a \"b\" c)", "a \"b\" c"},
    {"Edit.Copy", ""},
  };
  for (const auto& c : cases) {
    // With a known text in place, the case without arguments proves that the clipboard is emptied
    // and not merely left alone.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    Type(c.line);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.clipboard) << c.line;
  }
}

TEST_F(MainWindowEditCommands, DisplayFormatOverRecordingWindows)
{
  CMainWindow* w = CMainWindow::Instance();
  EditRecordingWindow registers(QStringLiteral("Registers"), {"R0", "shared"});
  EditRecordingWindow watch(QStringLiteral("Watch"), {"counter", "shared", "r0"});
  EditRecordingWindow locals(QStringLiteral("Locals"), {"counter", "shared"});
  w->AddWindow(&registers);
  w->AddWindow(&watch);
  w->AddWindow(&locals);
  // Returns what a window recorded since the last call, item formats before window formats, and
  // clears both lists so that each case sees only its own calls.
  const auto take = [](EditRecordingWindow& window) {
    QStringList seen = window.itemFormats;
    for (int f : window.formats)
      seen << QString::number(f);
    window.itemFormats.clear();
    window.formats.clear();
    return seen.join(';').toStdString();
  };
  // A window's name sets the format of that window ("16" alone), an item's name sets it in each
  // window that has the item. So "counter" reaches both watch and locals, while the refused 3 and
  // the unknown symbol reach none.
  const struct {
    const char* line;
    const char* status;
    const char* registers;
    const char* watch;
    const char* locals;
  } cases[] = {
    {"Edit.DisplayFormat", "Edit.DisplayFormat(): invalid parameter", "", "", ""},
    {"Edit.DisplayFormat (R0, 3)", "Edit.DisplayFormat (\"R0\", 3): invalid parameter: 3", "", "", ""},
    {"Edit.DisplayFormat (Watch, DISPLAY_FORMAT_HEX)", "", "", "16", ""},
    {"Edit.DisplayFormat (R0, DISPLAY_FORMAT_BINARY)", "", "R0 47 2 0 1", "", ""},
    // Case-sensitive in the register window: r0 is the watch window's item.
    {"Edit.DisplayFormat (r0, 10)", "", "", "r0 47 10 0 1", ""},
    {"Edit.DisplayFormat (counter, DISPLAY_FORMAT_CHAR)", "", "", "counter 47 8 0 1", "counter 47 8 0 1"},
    {"Edit.DisplayFormat (nosuch, 16)", "Edit.DisplayFormat (\"nosuch\", 16): unknown symbol: nosuch", "", "", ""},
  };
  for (const auto& c : cases) {
    Mark();
    Type(c.line);
    const QStringList lines = NewLines();
    EXPECT_EQ(lines.size() > 1 ? lines[1].toStdString() : std::string(), c.status) << c.line;
    EXPECT_EQ(take(registers), c.registers) << c.line;
    EXPECT_EQ(take(watch), c.watch) << c.line;
    EXPECT_EQ(take(locals), c.locals) << c.line;
  }
  // The focused window comes first; then no other window is searched.
  locals.show();
  locals.setFocus();
  QApplication::setActiveWindow(&locals);
  // The platform may not grant the focus; the check is then skipped, as the search order could not
  // be seen.
  if (QApplication::focusWidget() == &locals) {
    Type("Edit.DisplayFormat (counter, 0)");
    EXPECT_EQ(take(locals), "counter 47 0 0 1");
    EXPECT_EQ(take(watch), "");
  }
}

TEST_F(MainWindowEditCommands, MemoryZoneOfTheConnectedTarget)
{
  TARSUS_REQUIRE_FIRMWARE();
  // Set while unconnected: reported at the connection, with prefix and hint.
  Prepare();
  Type("Edit.SysVar (VAR_MEM_ZONE_RUNNING, C)");
  Mark();
  Type("Debug.Start");
  // The connection is made away from the GUI thread, so both flags are awaited before the console
  // is read.
  WaitUntil([] { return CDevice::Instance()->Connected && CDevice::Instance()->Halted; });
  const QString plain = "the target has no memory zone named \"C\". Available memory zones: Default, AHB-AP.";
  bool reported = false;
  // The line must hold the message and the list of zones yet differ from the bare text, which
  // shows that something was put before it.
  for (const QString& line : NewLines())
    reported = reported || (line.contains("the target has no memory zone named \"C\"") && line.contains("Available memory zones: Default, AHB-AP.") && line != plain);
  EXPECT_TRUE(reported) << NewLines().join('\n').toStdString();
  EXPECT_EQ(GetPrefText(VAR_MEM_ZONE_RUNNING).toStdString(), "");
  // Zone names are case-sensitive: "default" is refused although "Default" exists. A name the
  // connected target lacks empties the variable, unlike the refused texts above, which leave the
  // old value.
  const struct {
    const char* zone;
    const char* status;  // empty: silent
    const char* after;
  } cases[] = {
    {"AHB-AP", "", "AHB-AP"},
    {"Default", "", "Default"},
    {"C", "the target has no memory zone named \"C\". Available memory zones: Default, AHB-AP.", ""},
    {"default", "the target has no memory zone named \"default\". Available memory zones: Default, AHB-AP.", ""},
  };
  for (const auto& c : cases) {
    Mark();
    Type(QString("Edit.SysVar (VAR_MEM_ZONE_RUNNING, %1)").arg(c.zone));
    const QStringList lines = NewLines();
    // An empty status expects no second line at all; otherwise the command's own text goes before
    // the message.
    const std::string expected = *c.status ? QString("Edit.SysVar (VAR_MEM_ZONE_RUNNING, %1): %2").arg(c.zone, c.status).toStdString() : std::string();
    EXPECT_EQ(lines.size() > 1 ? lines[1].toStdString() : std::string(), expected) << c.zone;
    EXPECT_EQ(GetPrefText(VAR_MEM_ZONE_RUNNING).toStdString(), c.after) << c.zone;
  }
  // A target without zones: the message alone.
  {
    device_test::ProbeCallLog log;
    // The replaced call reports zero zones, and UpdateMemZones must run after it for the device to
    // take that in.
    device_test::ProbeCallLog::Replace(&ProbeCalls::GetMemZones, +[](KESTREL_MEM_ZONE*, int) { return 0; });
    CDevice::Instance()->UpdateMemZones();
    Mark();
    Type("Edit.SysVar (VAR_MEM_ZONE_RUNNING, C)");
    const QStringList lines = NewLines();
    // value(1) gives an empty string when there is no second line, so the comparison fails without
    // reading out of range.
    EXPECT_EQ(lines.value(1).toStdString(), "Edit.SysVar (VAR_MEM_ZONE_RUNNING, C): the target has no memory zone named \"C\"");
  }
  // Runs after the block has ended the call log, so that the device reads its zones anew.
  CDevice::Instance()->UpdateMemZones();
}

}  // namespace
