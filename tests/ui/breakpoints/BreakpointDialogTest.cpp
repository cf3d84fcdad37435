// The breakpoint properties, data breakpoint and tracepoint dialogs offscreen,
// driven through their widgets as a user would, with their remembered values
// cleared around every case. Addresses the dialogs resolve on the demo are
// compared with nm's and with gdb's "info line".
#include "ui/breakpoints/BreakpointDialog.h"
#include "ui/breakpoints/TracepointDialog.h"
#include "ui/breakpoints/WatchpointDialog.h"

#include "core/NumberText.h"
#include "core/SettingsStore.h"
#include "device/RtosPluginHost.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/ui/breakpoints/BreakpointTestSupport.h"
#include "tests/support/Firmware.h"
#include "tests/support/QStringPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace tarsus::test {
namespace bpdialogs {

// Checks the contract between the widgets, the records and the remembered settings of three
// dialogs. The usual path is to build a dialog, hand it a record, change fields found by object
// name, press a button, and compare the record read back and the stored keys with a table row.
// BreakpointDialogCase works without firmware, while DemoDialogCase first loads the demo ELF so
// that names resolve to addresses. The settings map and the digit separator are shared state
// outside the dialogs, so guard objects reset them. A guard has to be declared before the dialog
// it serves, because locals are destroyed in reverse order.
const char* const kBreakpointGroup = "AppData/BreakpointDialog/";
// The trailing slash belongs to the prefix: Names cuts it off together with the group, and Value
// appends the bare name directly behind it.
const char* const kDataBreakpointGroup = "AppData/DataBreakpointDialog/";

using bpsupport::DemoElf;
using bpsupport::GdbLineStart;
using bpsupport::NmAddress;

// A widget of the form by its object name; a missing one fails the case.
template <class T>
T& W(const QWidget& dialog, const char* name)
{
  // findChild searches the whole tree below the dialog and matches type as well as name, so a
  // widget that exists under the name but has another class also counts as missing.
  T* widget = dialog.findChild<T*>(QString::fromLatin1(name));
  if (!widget)
    throw std::runtime_error(std::string("the form has no ") + name);
  return *widget;
}

// button() returns null when the box has no such standard button, so the check turns a changed
// form into a failed case instead of a null dereference.
QPushButton& OkButton(const QWidget& dialog)
{
  QPushButton* ok = W<QDialogButtonBox>(dialog, "buttonBox").button(QDialogButtonBox::Ok);
  if (!ok)
    throw std::runtime_error("the form has no OK button");
  return *ok;
}

QPushButton& CancelButton(const QWidget& dialog)
{
  QPushButton* cancel = W<QDialogButtonBox>(dialog, "buttonBox").button(QDialogButtonBox::Cancel);
  if (!cancel)
    throw std::runtime_error("the form has no Cancel button");
  return *cancel;
}

// Replaces the whole text as typing does.
void TypeInto(QLineEdit& box, const QString& text)
{
  // insert deletes the selection before it adds the text, so an empty text clears the box, which
  // the rows with "" depend on. It also validates the result, as an edit by hand does.
  box.selectAll();
  box.insert(text);
}

// Works on editable combo boxes only, since lineEdit() is null for the others. The typed text need
// not be one of the items.
void TypeInto(QComboBox& box, const QString& text)
{
  TypeInto(*box.lineEdit(), text);
}

void PressEscape(QWidget& dialog)
{
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent delivers the key directly and returns when it has been handled, so the dialog needs
  // neither focus nor to be shown, and the result can be read on the next line.
  QApplication::sendEvent(&dialog, &escape);
}

// Lists the drop-down items in index order. The text in the edit field of an editable box is not
// part of it, so cases check currentText separately.
QStringList Items(const QComboBox& box)
{
  QStringList items;
  for (int i = 0; i < box.count(); ++i)
    items.append(box.itemText(i));
  return items;
}

// The remembered values of both dialogs start and end empty, whatever ran before.
class DialogSettings {
public:
  // Clearing at both ends makes the place of the declaration matter. The data breakpoint dialog
  // writes its fields when it is destroyed, so a guard declared after the dialog would clear too
  // early and leave those values for the next case.
  DialogSettings() { Clear(); }
  ~DialogSettings() { Clear(); }
  // A copy would clear the settings again when it goes out of scope, possibly in the middle of a
  // case.
  DialogSettings(const DialogSettings&) = delete;
  DialogSettings& operator=(const DialogSettings&) = delete;

  // The names under the group, sorted.
  static QStringList Names(const char* group)
  {
    // Keeps what follows the prefix, so "AppData/BreakpointDialog/SkipCount" is listed as
    // "SkipCount". The order is that of the map's keys, which lets a case compare the whole list
    // at once.
    QStringList names;
    for (const QString& key : GetSettingsMap().keys()) {
      if (key.startsWith(QLatin1String(group)))
        names.append(key.mid(static_cast<int>(qstrlen(group))));
    }
    return names;
  }
  // A name that was not stored gives an invalid QVariant, whose toString() is empty and whose
  // toBool() is false. Where absence matters, compare the QVariant itself or look at Names.
  static QVariant Value(const char* group, const char* name)
  {
    return GetSettingsMap().value(QLatin1String(group) + QLatin1String(name));
  }

private:
  static void Clear()
  {
    // The loop runs over the list that keys() returned and not over the map, so removing a setting
    // inside it does not disturb the iteration.
    for (const QString& key : GetSettingsMap().keys()) {
      if (key.startsWith(QLatin1String(kBreakpointGroup)) || key.startsWith(QLatin1String(kDataBreakpointGroup)))
        RemoveSetting(key);
    }
  }
};

// Sets the digit separator for one scope and puts the former one back, also when a case throws.
// Declare it before the dialog, so that the dialog is built, used and destroyed under the same
// separator.
class DecimalSeparator {
public:
  // m_saved is initialised before the body runs, so it holds the former separator and not c.
  explicit DecimalSeparator(QChar c) : m_saved(GetDecBlockSeparator()) { SetDecBlockSeparator(c); }
  ~DecimalSeparator() { SetDecBlockSeparator(m_saved); }
  DecimalSeparator(const DecimalSeparator&) = delete;
  DecimalSeparator& operator=(const DecimalSeparator&) = delete;

private:
  QChar m_saved;
};

class BreakpointDialogCase : public testing::Test {
protected:
  // GoogleTest builds a new fixture for each case, so this member clears the settings before the
  // body starts and again after the dialogs of the body are gone.
  DialogSettings m_settings;
};

class DemoDialogCase : public testing::Test {
protected:
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    // A fatal failure in SetUp keeps the body from running, so a failed load is reported once here
    // and not as a series of unresolved names. Zero means the file was loaded.
    ASSERT_EQ(ElfApi::Load(QString::fromStdString(DemoElf())), 0);
  }
  DialogSettings m_settings;
};

// The common starting point, switched on and of any type. Cases then overwrite just the fields
// they are about, and the address is an arbitrary number unless the case compares it.
BreakpointRecord AddressRecord(U32 address)
{
  return BreakpointRecord(address, BP_STATE_ON, BP_TYPE_ANY);
}

// ---- Breakpoint properties ----

TEST_F(BreakpointDialogCase, FormStartsWithItsItemsAndOnlyNoneWithoutAnRtos)
{
  // SetBreakpoint is not called here, so these are the values the form has by itself when no
  // setting is remembered.
  CBreakpointDialog dialog;
  EXPECT_EQ(dialog.objectName(), "BreakpointDialog");
  EXPECT_EQ(dialog.windowTitle(), "Breakpoint Properties");
  EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxType")), (QStringList{"Any", "Hardware", "Software"}));
  const QComboBox& tasks = W<QComboBox>(dialog, "comboBoxTaskFilter");
  EXPECT_TRUE(tasks.isEditable());
  EXPECT_EQ(Items(tasks), QStringList{"none"});
  // The item's data is the empty string and not its text "none". The same empty string is what the
  // settings hold as FilterTaskID after OK with "none" in the field.
  EXPECT_EQ(tasks.itemData(0).toString(), "");
  EXPECT_TRUE(tasks.itemIcon(0).isNull());
  // The drop-down is empty because the fixture has cleared the remembered expressions.
  EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxExpression")), QStringList());
  EXPECT_EQ(W<QLineEdit>(dialog, "lineEditSkipCount").text(), "0");
  EXPECT_TRUE(W<QRadioButton>(dialog, "radioButtonTriggerWhenTrue").isChecked());
  EXPECT_TRUE(W<QGroupBox>(dialog, "groupBoxExtraActions").isChecked());
  // The three extra-action fields line up behind labels of one width.
  const int width = W<QLabel>(dialog, "labelMsgBox").minimumWidth();
  // Rules out the trivial match: three labels without a minimum width would all report 0 and the
  // comparisons below would pass.
  EXPECT_GT(width, 0);
  EXPECT_EQ(W<QLabel>(dialog, "labelConsoleMsg").minimumWidth(), width);
  EXPECT_EQ(W<QLabel>(dialog, "labelScriptCallback").minimumWidth(), width);
}

// The task window's answer passes through the host unchanged; without a
// hook there is no window. The dialog asks once as it is built.
TEST_F(BreakpointDialogCase, TaskWindowHookAnswersForTheWindow)
{
  // Starts as true so that the false expected below proves the call wrote to it.
  bool visible = true;
  EXPECT_FALSE(RTOSPlugin_GetTaskWindow(&visible));
  EXPECT_FALSE(visible);
  // In the first row the hook says "shown" but reports no window, and visible still has to come
  // out false. The flag therefore counts only together with an existing window.
  const struct {
    bool exists;
    bool shown;
    bool visible;
  } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    int asked = 0;
    RtosPluginHostHooks hooks;
    hooks.getTaskWindow = [&](bool* shown) {
      ++asked;
      *shown = c.shown;
      return c.exists;
    };
    SetRtosPluginHostHooks(hooks);
    EXPECT_EQ(RTOSPlugin_GetTaskWindow(&visible), c.exists);
    EXPECT_EQ(visible, c.visible);
    // The pointer is optional: with null the caller still learns whether the window exists.
    EXPECT_TRUE(RTOSPlugin_GetTaskWindow(nullptr) == c.exists);
    // The two direct calls above have already been counted, so the counter starts again to measure
    // the dialog alone.
    asked = 0;
    CBreakpointDialog dialog;
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxTaskFilter")), QStringList{"none"});
  }
}

// The box offers three types, so a record with one of the other types comes back changed:
// BP_TYPE_FLASH is shown as "Any" and returned as BP_TYPE_ANY. A caller that must keep such a type
// has to do so itself.
TEST_F(BreakpointDialogCase, PermittedTypeShowsAnOfferedItemOrAny)
{
  const struct {
    BP_TYPES type;
    const char* shown;
    BP_TYPES back;
  } cases[] = {
    {BP_TYPE_ANY, "Any", BP_TYPE_ANY},         {BP_TYPE_HARD, "Hardware", BP_TYPE_HARD},
    {BP_TYPE_SOFT, "Software", BP_TYPE_SOFT},  {BP_TYPE_FLASH, "Any", BP_TYPE_ANY},
    {BP_TYPE_RAM, "Any", BP_TYPE_ANY},         {BP_TYPE_PENDING, "Any", BP_TYPE_ANY},
    {BP_TYPE_MIXED, "Any", BP_TYPE_ANY},
  };
  for (const auto& c : cases) {
    CBreakpointDialog dialog;
    // Start from another item, so that "Any" has to be chosen.
    W<QComboBox>(dialog, "comboBoxType").setCurrentIndex(2);
    BreakpointRecord record = AddressRecord(0x400);
    record.permittedType = c.type;
    dialog.SetBreakpoint(record);
    EXPECT_EQ(W<QComboBox>(dialog, "comboBoxType").currentText(), c.shown) << c.type;
    OkButton(dialog).click();
    // GetResult gives 1 after OK. The record is read after the dialog has closed, so the widgets
    // must keep their contents until then.
    EXPECT_EQ(dialog.GetResult(), 1);
    EXPECT_EQ(dialog.GetBreakpoint().permittedType, c.back) << c.type;
  }
}

enum EnabledAction { kLeave, kCheck, kUncheck };

// The box has two positions for five states. It opens unchecked for BP_STATE_DISABLED alone, and
// reading back gives just ON or DISABLED, so a record with BP_STATE_OFF or BP_STATE_ON_HIDDEN
// comes back as BP_STATE_ON even when nobody touched the box.
TEST_F(BreakpointDialogCase, EnabledBoxGivesOnOrDisabledWhateverTheStateWas)
{
  const struct {
    BP_STATES state;
    EnabledAction action;
    bool shown;
    BP_STATES back;
  } cases[] = {
    {BP_STATE_DISABLED, kLeave, false, BP_STATE_DISABLED}, {BP_STATE_DISABLED, kCheck, false, BP_STATE_ON},
    {BP_STATE_ON, kLeave, true, BP_STATE_ON},              {BP_STATE_ON, kUncheck, true, BP_STATE_DISABLED},
    {BP_STATE_ON_HIDDEN, kLeave, true, BP_STATE_ON},       {BP_STATE_ON_HIDDEN, kUncheck, true, BP_STATE_DISABLED},
    {BP_STATE_MIXED, kLeave, true, BP_STATE_ON},           {BP_STATE_MIXED, kUncheck, true, BP_STATE_DISABLED},
    {BP_STATE_OFF, kLeave, true, BP_STATE_ON},
  };
  for (const auto& c : cases) {
    CBreakpointDialog dialog;
    BreakpointRecord record = AddressRecord(0x400);
    record.state = c.state;
    dialog.SetBreakpoint(record);
    QCheckBox& enabled = W<QCheckBox>(dialog, "checkBoxEnabled");
    EXPECT_EQ(enabled.isChecked(), c.shown) << c.state;
    // click() toggles, so it is sent only when the box is not yet in the wanted position. For the
    // row DISABLED with kCheck, the box is unchecked, the wanted value is true, and one click
    // makes it ON.
    if (c.action != kLeave && enabled.isChecked() != (c.action == kCheck))
      enabled.click();
    // No button is pressed first: GetBreakpoint reads the widgets as they stand at that moment.
    EXPECT_EQ(dialog.GetBreakpoint().state, c.back) << c.state << " action " << c.action;
  }
}

// Shown in digit blocks with the decimal separator preference, read back
// without them; typed text that is no number is 0.
TEST_F(BreakpointDialogCase, SkipCountInDigitBlocks)
{
  // With ',' as separator the typed "1,5" loses its comma and reads as 15, not as a fraction.
  // "12x" gives 0 and not 12, so a leading number is not salvaged. The row with 4000000000 lies
  // above the signed 32-bit range and must survive the trip through the text.
  const struct {
    QChar separator;
    U32 skip;
    const char* typed;  // null: the shown text untouched
    const char* shown;
    U32 back;
  } cases[] = {
    {',', 0, nullptr, "0", 0},
    {',', 999, nullptr, "999", 999},
    {',', 1234, nullptr, "1,234", 1234},
    {' ', 1234567, nullptr, "1 234 567", 1234567},
    {',', 4000000000u, nullptr, "4,000,000,000", 4000000000u},
    {',', 5, "1,5", "5", 15},
    {',', 5, "12x", "5", 0},
    {',', 5, "", "5", 0},
    {':', 5, "-3", "5", 0},
  };
  for (const auto& c : cases) {
    // Has to be set before the dialog exists, since the separator is used both for showing the
    // count and for reading it back.
    DecimalSeparator separator(c.separator);
    CBreakpointDialog dialog;
    BreakpointRecord record = AddressRecord(0x400);
    record.skipCount = c.skip;
    // True in the 999 row alone, so both values of the flag make the round trip.
    record.reloadSkip = c.skip == 999;
    dialog.SetBreakpoint(record);
    QLineEdit& box = W<QLineEdit>(dialog, "lineEditSkipCount");
    EXPECT_EQ(box.text(), c.shown);
    if (c.typed)
      TypeInto(box, c.typed);
    OkButton(dialog).click();
    const BreakpointRecord back = dialog.GetBreakpoint();
    EXPECT_EQ(back.skipCount, c.back) << c.shown << " typed " << (c.typed ? c.typed : "-");
    EXPECT_EQ(back.reloadSkip, c.skip == 999);
    // What is remembered is the text of the field and not the parsed number: after "12x" the
    // record holds 0 while the setting holds "12x".
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "SkipCount").toString(), c.typed ? c.typed : c.shown);
  }
}

// The id in parentheses is dropped, blanks collapse, "none" in any case is no task.
TEST_F(BreakpointDialogCase, TaskNameFromTheTaskField)
{
  // Dropping "(waiting)" from "Rx (waiting) Task" leaves two blanks, which collapse into one. "Tx
  // (1) (2)" loses both groups, "(7)" leaves nothing and so means no task, and "a(b" stays whole
  // because the parenthesis is never closed.
  const struct {
    const char* typed;
    const char* back;
  } cases[] = {
    {"Idle (3)", "Idle"}, {"none", ""}, {"NONE", ""}, {"  Worker  ", "Worker"},
    {"Rx (waiting) Task", "Rx Task"}, {"(7)", ""}, {"a(b", "a(b"}, {"Tx (1) (2)", "Tx"},
  };
  for (const auto& c : cases) {
    CBreakpointDialog dialog;
    dialog.SetBreakpoint(AddressRecord(0x400));
    QComboBox& tasks = W<QComboBox>(dialog, "comboBoxTaskFilter");
    // An empty task name in the record selects the "none" item, so each row starts typing from
    // there.
    EXPECT_EQ(tasks.currentIndex(), 0);
    TypeInto(tasks, c.typed);
    EXPECT_EQ(dialog.GetBreakpoint().taskName, c.back) << c.typed;
  }
  // A stored name that is no item stays in the field as typed.
  CBreakpointDialog dialog;
  // "Idle" is not in the drop-down, which holds just "none" here, so the name can come back only
  // through the editable text.
  BreakpointRecord record = AddressRecord(0x400);
  record.taskName = "Idle";
  dialog.SetBreakpoint(record);
  EXPECT_EQ(W<QComboBox>(dialog, "comboBoxTaskFilter").currentText(), "Idle");
  EXPECT_EQ(dialog.GetBreakpoint().taskName, "Idle");
}

TEST_F(BreakpointDialogCase, ConditionLocationAndTitleComeBack)
{
  // The last row sets the change trigger and the derived flag together: the first selects the
  // other radio button, the second shows up in the title of the group box.
  const struct {
    const char* condition;
    bool onChange;
    bool derived;
    const char* title;
  } cases[] = {
    {"", false, false, "Breakpoint"},
    {"g_int > 3 && (g_short & 1)", false, false, "Breakpoint"},
    {"g_tick", true, true, "Derived Breakpoint"},
  };
  for (const auto& c : cases) {
    CBreakpointDialog dialog;
    BreakpointRecord record = AddressRecord(0x1F4);
    record.condition = c.condition;
    record.triggerOnChange = c.onChange;
    record.derived = c.derived;
    // A value other than the default, so that the 0 expected further down shows that the count is
    // not carried through the dialog.
    record.hitCount = 9;
    dialog.SetBreakpoint(record);
    EXPECT_EQ(W<QGroupBox>(dialog, "groupBox").title(), c.title);
    // Compared with the record's own display text, so a change of that format does not break this
    // case, while a dialog that builds its own text does.
    EXPECT_EQ(W<QLabel>(dialog, "labelLocation").text(), record.GetLocationDisplayText());
    EXPECT_EQ(W<QComboBox>(dialog, "comboBoxExpression").currentText(), c.condition);
    EXPECT_EQ(W<QRadioButton>(dialog, "radioButtonTriggerWhenChanged").isChecked(), c.onChange);
    EXPECT_EQ(W<QRadioButton>(dialog, "radioButtonTriggerWhenTrue").isChecked(), !c.onChange);
    const BreakpointRecord back = dialog.GetBreakpoint();
    EXPECT_EQ(back.condition, c.condition);
    EXPECT_EQ(back.triggerOnChange, c.onChange);
    EXPECT_EQ(back.address, 0x1F4u);
    // The record was made from a bare address, and the dialog must not invent a source location
    // for it.
    EXPECT_FALSE(back.location.IsUsable());
    // What the caller merges in stays at its default.
    EXPECT_FALSE(back.derived);
    EXPECT_EQ(back.hitCount, 0u);
    // Compared with a freshly built record rather than a fixed constant, so the check follows the
    // default if it changes.
    EXPECT_EQ(back.actualType, BreakpointRecord().actualType);
  }
}

// The three texts travel together, and the table uses the struct twice, once for what the record
// brings in and once for what comes back.
struct ActionTexts {
  const char* console;
  const char* popup;
  const char* script;
};

// The check mark decides whether the texts reach the record. One text, here the script callback,
// is enough for the group to open checked; with all three empty it opens unchecked. Unchecking
// returns three empty texts, although the fields keep their contents.
TEST_F(BreakpointDialogCase, ExtraActionsGroupCarriesTheThreeTexts)
{
  const struct {
    ActionTexts record;
    bool uncheck;
    bool checked;  // as the dialog opens
    ActionTexts back;
  } cases[] = {
    {{"", "", "OnHit"}, false, true, {"", "", "OnHit"}},
    {{"", "", "OnHit"}, true, true, {"", "", ""}},
    {{"hit", "Stop!", "OnHit"}, false, true, {"hit", "Stop!", "OnHit"}},
    {{"", "", ""}, false, false, {"", "", ""}},
  };
  for (const auto& c : cases) {
    // The fixture clears only around the whole case, so this second guard keeps the texts
    // remembered by one row out of the next.
    DialogSettings settings;
    CBreakpointDialog dialog;
    BreakpointRecord record = AddressRecord(0x400);
    record.consoleMessage = c.record.console;
    record.popupMessage = c.record.popup;
    record.scriptCallback = c.record.script;
    dialog.SetBreakpoint(record);
    QGroupBox& group = W<QGroupBox>(dialog, "groupBoxExtraActions");
    EXPECT_EQ(group.isChecked(), c.checked);
    EXPECT_EQ(W<QLineEdit>(dialog, "lineEditScriptCallback").text(), c.record.script);
    if (c.uncheck) {
      // setChecked emits toggled but not clicked, so the clicked signal that a mouse click would
      // bring is sent by hand after it.
      group.setChecked(false);
      emit group.clicked(false);
    }
    OkButton(dialog).click();
    const BreakpointRecord back = dialog.GetBreakpoint();
    EXPECT_EQ(back.consoleMessage, c.back.console);
    EXPECT_EQ(back.popupMessage, c.back.popup);
    EXPECT_EQ(back.scriptCallback, c.back.script);
    // The hidden field is still what the next dialog is handed.
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "ScriptCallback").toString(), c.record.script);
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "ExtraActionConsoleText").toString(), c.record.console);
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "ExtraActionMsgBoxText").toString(), c.record.popup);
  }
}

// Runs through unchecked, checked and unchecked again, because the way back has to lift and then
// restore the height limit and the hidden frames.
TEST_F(BreakpointDialogCase, UncheckedExtraActionsKeepOnlyTheirTitle)
{
  CBreakpointDialog dialog;
  BreakpointRecord record = AddressRecord(0x400);
  record.scriptCallback = "OnHit";
  dialog.SetBreakpoint(record);
  QGroupBox& group = W<QGroupBox>(dialog, "groupBoxExtraActions");
  // The height left for the title is derived from a check box of the same form, cut to whole
  // pixels: a size hint of 20 would give 21.
  const int collapsed = static_cast<int>(1.05 * W<QCheckBox>(dialog, "checkBoxEnabled").sizeHint().height());
  // Indexed by the check state, 0 for collapsed and 1 for expanded. The third pass overwrites the
  // first, so the final comparison uses the height after collapsing again.
  int heights[2] = {0, 0};
  for (bool checked : {false, true, false}) {
    group.setChecked(checked);
    // The 100 ms timer's slot, called at once.
    dialog.OnSizeUpdateTimerTimeout();
    EXPECT_EQ(group.isFlat(), !checked);
    // isHidden is asked because the dialog is never shown. isVisible would be false for every
    // frame then, whereas isHidden tells whether the frame itself was hidden.
    EXPECT_EQ(W<QFrame>(dialog, "frameConsoleMsg").isHidden(), !checked);
    EXPECT_EQ(W<QFrame>(dialog, "frameScriptCallback").isHidden(), !checked);
    EXPECT_EQ(group.maximumHeight(), checked ? QWIDGETSIZE_MAX : collapsed);
    // Only the height may be limited; a fixed width would keep the collapsed group from following
    // the dialog.
    EXPECT_EQ(group.maximumWidth(), QWIDGETSIZE_MAX);
    // 250 wide and as low as the layout allows.
    const QSize least = dialog.minimumSize();
    EXPECT_EQ(dialog.size(), QSize(qMax(250, least.width()), least.height())) << checked;
    heights[checked] = dialog.height();
  }
  EXPECT_LT(heights[0], heights[1]);
}

TEST_F(BreakpointDialogCase, OkRemembersTheFieldsCancelAndEscapeWriteNothing)
{
  // Written in sorted order, because Names returns the keys that way and the lists are compared
  // element by element.
  const QStringList kAllNames{"DoTriggerOnChange",      "ExtraActionConsoleText", "ExtraActionMsgBoxText",
                              "FilterTaskID",           "RecentExpressionsList",  "ScriptCallback",
                              "SkipCount"};
  // Pass 0 cancels, pass 1 presses Escape, and GetResult tells the two apart as 0 and 2. The loop
  // must stay ahead of the OK rows, as it expects that no key has been written yet.
  for (int way = 0; way < 2; ++way) {
    CBreakpointDialog dialog;
    dialog.SetBreakpoint(AddressRecord(0x400));
    TypeInto(W<QComboBox>(dialog, "comboBoxExpression"), "g_int");
    if (way == 0)
      CancelButton(dialog).click();
    else
      PressEscape(dialog);
    EXPECT_EQ(dialog.GetResult(), way == 0 ? 0 : 2);
    EXPECT_EQ(DialogSettings::Names(kBreakpointGroup), QStringList());
  }

  // "Worker" is not an item of the box, so the value under FilterTaskID is an invalid QVariant.
  // The key itself is still written, which is why both rows expect the full list of names.
  const struct {
    const char* task;
    QVariant remembered;
  } tasks[] = {{"none", QString("")}, {"Worker", QVariant()}};
  for (const auto& t : tasks) {
    DecimalSeparator separator(',');
    CBreakpointDialog dialog;
    BreakpointRecord record = AddressRecord(0x400);
    record.skipCount = 1234;
    record.triggerOnChange = true;
    record.condition = "g_int";
    dialog.SetBreakpoint(record);
    TypeInto(W<QComboBox>(dialog, "comboBoxTaskFilter"), t.task);
    OkButton(dialog).click();
    EXPECT_EQ(dialog.GetResult(), 1);
    EXPECT_EQ(DialogSettings::Names(kBreakpointGroup), kAllNames);
    // The settings are not cleared between the two rows, so the second OK stores "g_int" when it
    // is already in the list. One entry is expected both times, so a repeated expression must not
    // be added twice.
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "RecentExpressionsList").toStringList(), QStringList{"g_int"});
    EXPECT_TRUE(DialogSettings::Value(kBreakpointGroup, "DoTriggerOnChange").toBool());
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "SkipCount").toString(), "1,234");
    EXPECT_EQ(DialogSettings::Value(kBreakpointGroup, "FilterTaskID"), t.remembered) << t.task;
  }
}

TEST_F(BreakpointDialogCase, ShowingCentresOnTheParent)
{
  QWidget parent;
  // QRect::right() is left + width - 1, so this parent spans 100 to 999 across and 80 to 779 down,
  // with its centre near 549, 429. The tolerance of 1 below absorbs the rounding for odd and even
  // dialog sizes.
  parent.setGeometry(100, 80, 900, 700);
  CBreakpointDialog dialog(&parent);
  dialog.SetBreakpoint(AddressRecord(0x400));
  dialog.show();
  const QRect g = dialog.geometry();
  EXPECT_NEAR((g.left() + g.right()) / 2, (100 + 999) / 2, 1);
  EXPECT_NEAR((g.top() + g.bottom()) / 2, (80 + 779) / 2, 1);
  dialog.hide();
}

// ---- Data breakpoints ----

TEST_F(DemoDialogCase, DataBreakpointDialogDefaultsWithoutRememberedValues)
{
  // Built with no remembered values, so this pins the defaults that later cases start from:
  // expression mode, ignored value and "Any Size".
  CWatchpointDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Set Data Beakpoint");
  EXPECT_EQ(dialog.GetMode(), 0);
  EXPECT_TRUE(W<QGroupBox>(dialog, "groupBoxDataLocation").isEnabled());
  EXPECT_TRUE(W<QRadioButton>(dialog, "radioButtonExpression").isChecked());
  EXPECT_FALSE(dialog.IsManualLocation());
  const QComboBox& expression = W<QComboBox>(dialog, "comboBoxExpression");
  const QStringList names = Items(expression);
  // Functions and globals, sorted without regard to case, each once.
  for (const char* name : {"main", "add", "factorial", "g_uchar", "g_short", "g_double", "g_record"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  // A strict comparison of the lower-case names checks two things at once, since a wrong order and
  // a repeated name both fail it.
  for (int i = 1; i < names.size(); ++i) {
    EXPECT_LT(names.at(i - 1).toLower(), names.at(i).toLower());
  }
  // Must be fatal, because first() on an empty list is not allowed.
  ASSERT_FALSE(names.isEmpty());
  EXPECT_EQ(expression.currentText(), names.first());
  EXPECT_EQ(W<QLineEdit>(dialog, "editBoxAddress").text(), "0");
  // "0" is not among the offered masks, so it stands in the field as free text and not as a
  // selected item.
  EXPECT_EQ(W<QComboBox>(dialog, "comboBoxAddrMask").currentText(), "0");
  EXPECT_TRUE(W<QCheckBox>(dialog, "checkBoxIgnoreValue").isChecked());
  EXPECT_EQ(W<QComboBox>(dialog, "comboBoxAccessType").currentText(), "Read");
  EXPECT_EQ(W<QComboBox>(dialog, "comboBoxAccessSize").currentText(), "Any Size");
  EXPECT_EQ(W<QLineEdit>(dialog, "editBoxValue").text(), "0");
  EXPECT_EQ(W<QComboBox>(dialog, "comboBoxValueMask").currentText(), "FFFFFFFF");
  EXPECT_TRUE(W<QFrame>(dialog, "frameAddress").isHidden());
  EXPECT_TRUE(W<QFrame>(dialog, "frameValue").isHidden());
  EXPECT_FALSE(W<QFrame>(dialog, "frameExpression").isHidden());
  const QStringList masks{"00000000", "000000FF", "0000FFFF", "00FFFFFF",
                          "FFFFFFFF", "FFFFFF00", "FFFF0000", "FF000000"};
  EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxAddrMask")), masks);
  EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxValueMask")), masks);
  EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxAccessType")), (QStringList{"Read", "Write", "Read/Write"}));
  EXPECT_EQ(Items(W<QComboBox>(dialog, "comboBoxAccessSize")),
            (QStringList{"Any Size", "1 Byte", "2 Bytes", "4 Bytes"}));
  EXPECT_TRUE(OkButton(dialog).isDefault());
}

// Only a symbol with an address presets the access size; anything else
// leaves it. OK needs data in memory.
TEST_F(DemoDialogCase, TypedExpressionPresetsTheAccessSize)
{
  const struct {
    const char* typed;
    const char* size;  // null: the size before stays; empty: not compared
    bool ok;
  } cases[] = {
    {"g_uchar", "1 Byte", true},   {"g_short", "2 Bytes", true}, {"g_int", "4 Bytes", true},
    {"g_double", "Any Size", true}, {"g_flags", "Any Size", true}, {"g_text[2]", "1 Byte", true},
    {"main", "", false},            {"1 + 2", nullptr, false},     {"no_such_name", nullptr, false},
    {"", nullptr, false},           {"g_int +", nullptr, false},
  };
  // One dialog serves all rows, so whatever a row leaves in the size box would affect the next.
  // Each row therefore sets the size before it types.
  CWatchpointDialog dialog;
  QComboBox& size = W<QComboBox>(dialog, "comboBoxAccessSize");
  for (const auto& c : cases) {
    // The starting size always differs from the expected one: "4 Bytes" for the row that expects
    // "2 Bytes", otherwise "2 Bytes". A dialog that presets nothing thus cannot pass a row that
    // names a size, while a null row expects the starting value to remain.
    const QString before = c.size && QString(c.size) == "2 Bytes" ? "4 Bytes" : "2 Bytes";
    size.setCurrentText(before);
    TypeInto(W<QComboBox>(dialog, "comboBoxExpression"), c.typed);
    // Only the empty string skips the comparison, as for "main", where just the OK button matters.
    // A null pointer goes in and is compared with the starting size.
    if (!c.size || *c.size) {
      EXPECT_EQ(size.currentText(), c.size ? c.size : before) << c.typed;
    }
    EXPECT_EQ(OkButton(dialog).isEnabled(), c.ok) << c.typed;
  }
  TypeInto(W<QComboBox>(dialog, "comboBoxExpression"), "g_short");
  W<QComboBox>(dialog, "comboBoxAccessType").setCurrentText("Read/Write");
  // The half-word width was never chosen by hand; it comes from the preset for "g_short". The
  // value is ignored by default, which the record expresses as a mask of all ones.
  const DataBreakpointRecord record = dialog.GetDataBreakpoint();
  EXPECT_EQ(record.Addr, NmAddress("g_short"));
  EXPECT_EQ(record.GetSymbolText(), "g_short");
  EXPECT_EQ(record.State, BP_STATE_ON);
  EXPECT_EQ(record.InUse, 1);
  EXPECT_EQ(record.AccessType, U32(AT_READ_WRITE));
  EXPECT_EQ(record.AccessSize, U32(AW_HALF_WORD));
  EXPECT_EQ(record.ValueMask, ~0ull);
}

// One dialog through the rows in turn: each starts from the fields the row above left.
TEST_F(DemoDialogCase, ManualAddressAndValueConditionDecideOk)
{
  enum Field { kAddress, kMask, kIgnore, kValue, kValueMask };
  // Fields are hexadecimal, with or without "0x". "123456789" and "100000000" have nine digits and
  // no longer fit 32 bits. After each bad entry the field gets a good one before the next field is
  // tried, so a disabled OK can be blamed on a single field. The value rows come after the kIgnore
  // row, since they need the value condition switched on.
  const struct {
    Field field;
    const char* text;  // for kIgnore: "1" checked
    bool ok;
  } steps[] = {
    {kAddress, "20000040", true}, {kAddress, "xyz", false},       {kAddress, "0x20000044", true},
    {kAddress, "", false},        {kAddress, "123456789", false}, {kAddress, "20000044", true},
    {kMask, "zz", false},         {kMask, "000000FF", true},      {kIgnore, "0", true},
    {kValue, "", false},          {kValue, "7F", true},           {kValueMask, "", false},
    {kValueMask, "FFFFFF00", true}, {kValue, "100000000", false}, {kValue, "7F", true},
  };
  CWatchpointDialog dialog;
  W<QRadioButton>(dialog, "radioButtonManual").click();
  EXPECT_TRUE(dialog.IsManualLocation());
  EXPECT_FALSE(W<QFrame>(dialog, "frameAddress").isHidden());
  EXPECT_TRUE(W<QFrame>(dialog, "frameExpression").isHidden());
  for (const auto& s : steps) {
    switch (s.field) {
    case kAddress: TypeInto(W<QLineEdit>(dialog, "editBoxAddress"), s.text); break;
    case kMask: TypeInto(W<QComboBox>(dialog, "comboBoxAddrMask"), s.text); break;
    case kIgnore:
      // The box starts checked and click() toggles, so the click is sent only when the wanted
      // position differs.
      if (W<QCheckBox>(dialog, "checkBoxIgnoreValue").isChecked() != (s.text[0] == '1'))
        W<QCheckBox>(dialog, "checkBoxIgnoreValue").click();
      break;
    case kValue: TypeInto(W<QLineEdit>(dialog, "editBoxValue"), s.text); break;
    case kValueMask: TypeInto(W<QComboBox>(dialog, "comboBoxValueMask"), s.text); break;
    }
    EXPECT_EQ(OkButton(dialog).isEnabled(), s.ok) << "field " << s.field << " [" << s.text << "]";
  }
  EXPECT_FALSE(W<QFrame>(dialog, "frameValue").isHidden());
  const DataBreakpointRecord record = dialog.GetDataBreakpoint();
  // Each field shows the last text typed into it: address 20000044, mask 000000FF, value 7F and
  // value mask FFFFFF00, all read as hexadecimal.
  EXPECT_EQ(record.Addr, 0x20000044u);
  EXPECT_EQ(record.AddrMask, 0xFFu);
  EXPECT_EQ(record.MatchValue, 0x7Fu);
  EXPECT_EQ(record.ValueMask, 0xFFFFFF00ull);
  EXPECT_EQ(record.State, BP_STATE_ON);
  EXPECT_EQ(record.InUse, 1);
  // In manual mode the record carries an address and no symbol, so its symbol text is empty.
  EXPECT_EQ(record.GetSymbolText(), "");
  // Ignoring the value again drops the condition.
  W<QCheckBox>(dialog, "checkBoxIgnoreValue").click();
  EXPECT_TRUE(W<QFrame>(dialog, "frameValue").isHidden());
  EXPECT_EQ(dialog.GetDataBreakpoint().MatchValue, 0u);
  EXPECT_EQ(dialog.GetDataBreakpoint().ValueMask, ~0ull);
}

// Unlike the breakpoint dialog, this one stores its fields when it is destroyed, whichever way it
// was closed. The case proves the moment by looking at the settings once after closing and again
// through a new dialog.
TEST_F(DemoDialogCase, DataBreakpointFieldsAreRememberedAfterCancel)
{
  for (int way = 0; way < 2; ++way) {
    DialogSettings settings;
    // Held by pointer so that the case decides when the destructor runs: after the check that
    // nothing is stored yet and before the next dialog reads the settings.
    auto dialog = std::make_unique<CWatchpointDialog>();
    W<QRadioButton>(*dialog, "radioButtonManual").click();
    TypeInto(W<QLineEdit>(*dialog, "editBoxAddress"), "20000040");
    TypeInto(W<QComboBox>(*dialog, "comboBoxAddrMask"), "000000FF");
    W<QComboBox>(*dialog, "comboBoxAccessType").setCurrentText("Read/Write");
    W<QComboBox>(*dialog, "comboBoxAccessSize").setCurrentText("2 Bytes");
    W<QCheckBox>(*dialog, "checkBoxIgnoreValue").click();
    TypeInto(W<QLineEdit>(*dialog, "editBoxValue"), "12");
    TypeInto(W<QComboBox>(*dialog, "comboBoxValueMask"), "0000FFFF");
    // Typed while manual mode hides the expression field; the text must be remembered all the
    // same.
    TypeInto(W<QComboBox>(*dialog, "comboBoxExpression"), "g_short");
    if (way == 0)
      CancelButton(*dialog).click();
    else
      PressEscape(*dialog);
    EXPECT_EQ(dialog->GetResult(), way == 0 ? 0 : 2);
    EXPECT_TRUE(DialogSettings::Names(kDataBreakpointGroup).isEmpty()) << "written before the dialog goes";
    dialog.reset();

    CWatchpointDialog next;
    EXPECT_TRUE(next.IsManualLocation());
    EXPECT_EQ(W<QComboBox>(next, "comboBoxExpression").currentText(), "g_short");
    EXPECT_EQ(W<QLineEdit>(next, "editBoxAddress").text(), "20000040");
    EXPECT_EQ(W<QComboBox>(next, "comboBoxAddrMask").currentText(), "000000FF");
    EXPECT_EQ(W<QComboBox>(next, "comboBoxAccessType").currentText(), "Read/Write");
    EXPECT_EQ(W<QComboBox>(next, "comboBoxAccessSize").currentText(), "2 Bytes");
    EXPECT_FALSE(W<QCheckBox>(next, "checkBoxIgnoreValue").isChecked());
    EXPECT_EQ(W<QLineEdit>(next, "editBoxValue").text(), "12");
    EXPECT_EQ(W<QComboBox>(next, "comboBoxValueMask").currentText(), "0000FFFF");
    // The key is used letter for letter as the dialog stores it. Another spelling would find no
    // value, and toBool() would then give false as well.
    EXPECT_EQ(DialogSettings::Value(kDataBreakpointGroup, "Ingnore Value Conditon").toBool(), false);
  }
}

// Editing shows the record's own address mask and value condition, whether
// the mode comes before or after the record; setting keeps the remembered ones.
TEST_F(DemoDialogCase, EditModeShowsTheRecordsOwnConditions)
{
  DataBreakpointRecord onSymbol =
    DataBreakpointRecord::FromSymbol("g_short", BP_STATE_ON, AT_READ_WRITE, AW_HALF_WORD, 0x1234, 0xFFFF0000);
  // Fatal, because the rows below compare the dialog with this record and mean nothing if the name
  // did not resolve.
  ASSERT_TRUE(onSymbol.Exists());
  // Has an address mask but no value condition, the opposite of the record above. In its row the
  // ignore box must be checked even though the remembered setting says false.
  DataBreakpointRecord onAddress;
  onAddress.Addr = 0x20000100;
  onAddress.AddrMask = 0xFF;
  onAddress.State = BP_STATE_ON;
  onAddress.InUse = 1;
  onAddress.AccessType = AT_READ_ONLY;
  onAddress.AccessSize = AW_WORD;
  // The first two rows differ just in the order of SetMode and SetDataBreakpoint. In the third,
  // "99" and "0000FFFF" are the remembered texts left in the value fields, since the record has no
  // condition of its own. In the last, mode 0 takes the location and access from the record but
  // keeps the remembered masks and value.
  const struct {
    const DataBreakpointRecord* record;
    int mode;
    bool modeFirst;
    bool manual;
    const char* addrMask;
    bool ignored;
    const char* value;
    const char* valueMask;
    const char* access;
    const char* size;
  } cases[] = {
    {&onSymbol, 1, false, false, "00000000", false, "00001234", "FFFF0000", "Read/Write", "2 Bytes"},
    {&onSymbol, 1, true, false, "00000000", false, "00001234", "FFFF0000", "Read/Write", "2 Bytes"},
    {&onAddress, 1, true, true, "000000FF", true, "99", "0000FFFF", "Read", "4 Bytes"},
    {&onSymbol, 0, false, false, "0000FFFF", false, "99", "0000FFFF", "Read/Write", "2 Bytes"},
  };
  for (const auto& c : cases) {
    DialogSettings settings;
    // The remembered values are chosen to differ from both records, so each field shows which
    // source it was filled from. They must be stored before the dialog is built.
    SetSetting({"AppData", "DataBreakpointDialog"}, "Ingnore Value Conditon", false);
    SetSetting({"AppData", "DataBreakpointDialog"}, "Value", "99");
    SetSetting({"AppData", "DataBreakpointDialog"}, "Value Mask", "0000FFFF");
    SetSetting({"AppData", "DataBreakpointDialog"}, "Address Mask", "0000FFFF");
    CWatchpointDialog dialog;
    if (c.modeFirst)
      dialog.SetMode(c.mode);
    dialog.SetDataBreakpoint(*c.record);
    if (!c.modeFirst)
      dialog.SetMode(c.mode);
    const std::string row = c.record->GetLocationText().toStdString() + " mode " + std::to_string(c.mode) +
                            (c.modeFirst ? " first" : " last");
    EXPECT_EQ(dialog.windowTitle(), c.mode == 1 ? "Edit Data Breakpoint" : "Set Data Beakpoint") << row;
    EXPECT_EQ(W<QGroupBox>(dialog, "groupBoxDataLocation").isEnabled(), c.mode == 0) << row;
    EXPECT_EQ(dialog.IsManualLocation(), c.manual) << row;
    EXPECT_EQ(W<QComboBox>(dialog, "comboBoxAddrMask").currentText(), c.addrMask) << row;
    EXPECT_EQ(W<QCheckBox>(dialog, "checkBoxIgnoreValue").isChecked(), c.ignored) << row;
    EXPECT_EQ(W<QLineEdit>(dialog, "editBoxValue").text(), c.value) << row;
    EXPECT_EQ(W<QComboBox>(dialog, "comboBoxValueMask").currentText(), c.valueMask) << row;
    EXPECT_EQ(W<QComboBox>(dialog, "comboBoxAccessType").currentText(), c.access) << row;
    EXPECT_EQ(W<QComboBox>(dialog, "comboBoxAccessSize").currentText(), c.size) << row;
    EXPECT_TRUE(OkButton(dialog).isEnabled()) << row;
    // Only edit mode promises an unchanged round trip; in mode 0 the conditions read back would be
    // the remembered ones.
    if (c.mode == 1) {
      // Unchanged fields give the record back.
      const DataBreakpointRecord back = dialog.GetDataBreakpoint();
      EXPECT_EQ(back.Addr, c.record->Addr) << row;
      // The address mask applies to a manual location. For a symbol the record comes back with 0.
      EXPECT_EQ(back.AddrMask, c.manual ? c.record->AddrMask : 0u) << row;
      EXPECT_EQ(back.MatchValue, c.record->MatchValue) << row;
      EXPECT_EQ(back.ValueMask, c.record->ValueMask) << row;
      EXPECT_EQ(back.AccessType, c.record->AccessType) << row;
      EXPECT_EQ(back.AccessSize, c.record->AccessSize) << row;
      EXPECT_EQ(back.GetSymbolText(), c.record->GetSymbolText()) << row;
    }
  }
}

// ---- Tracepoints ----

TEST_F(DemoDialogCase, TracepointFromTheLocationText)
{
  // The reference for "no tracepoint": compared byte by byte over the size of TP, so a partly
  // filled record fails too.
  const TracepointRecord none;
  // The expected addresses come from outside the dialog, from nm for names and from gdb for the
  // source line. An address of 0 marks the rows where nothing must be resolved.
  const struct {
    const char* text;
    bool stop;
    U32 address;  // 0: no tracepoint (the default record)
    bool fromSource;
  } cases[] = {
    {"main", false, NmAddress("main"), true},
    {"calltree.c:51", true, GdbLineStart("calltree.c:51"), true},
    {"0x400", false, 0x400, false},
    // A function named by hexadecimal digits only reads as a number for the flag.
    {"add", true, NmAddress("add"), false},
    {"no_such_symbol", false, 0, false},
    {"", true, 0, false},
    {"   ", false, 0, false},
  };
  for (const auto& c : cases) {
    CTracepointDialog dialog;
    EXPECT_TRUE(W<QRadioButton>(dialog, "radioButtonStart").isChecked());
    TypeInto(W<QLineEdit>(dialog, "lineEditLocation"), c.text);
    if (c.stop)
      W<QRadioButton>(dialog, "radioButtonStop").click();
    OkButton(dialog).click();
    // OK accepts the dialog even when the text names nothing, so a caller has to ask the record's
    // Exists() before using it.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TracepointRecord record = dialog.GetTracepoint();
    if (c.address == 0) {
      EXPECT_EQ(0, std::memcmp(&record, &none, sizeof(TP))) << "[" << c.text << "]";
      EXPECT_FALSE(record.Exists());
      // The remaining checks need a resolved address, so the rows without a tracepoint end here.
      continue;
    }
    EXPECT_EQ(record.Addr, c.address) << c.text;
    EXPECT_EQ(record.Operation, c.stop ? TP_OP_STOP : TP_OP_START) << c.text;
    EXPECT_EQ(record.FromSource, c.fromSource ? 1 : 0) << c.text;
    // State and InUse stay 0 even for a resolved location, so the dialog's record describes a
    // place and an operation but is not yet marked as in use.
    EXPECT_EQ(record.State, 0);
    EXPECT_EQ(record.InUse, 0);
    // Shown again, the record's own text gives the same tracepoint.
    CTracepointDialog again;
    again.SetTracepoint(record);
    EXPECT_EQ(W<QRadioButton>(again, "radioButtonStop").isChecked(), c.stop) << c.text;
    // Compared with the record's own text and not with c.text, because the record may word the
    // place differently from what was typed. What must hold is that this text leads back to the
    // same address.
    EXPECT_EQ(W<QLineEdit>(again, "lineEditLocation").text(), record.GetLocationText());
    EXPECT_EQ(again.GetTracepoint().Addr, record.Addr) << c.text;
  }
}

// Needs no symbols, so it runs on the fixture without firmware.
TEST_F(BreakpointDialogCase, TracepointDialogFormAndButtons)
{
  for (bool ok : {true, false}) {
    CTracepointDialog dialog;
    EXPECT_EQ(dialog.objectName(), "TracepointDialog");
    EXPECT_EQ(dialog.windowTitle(), "Set Tracepoint");
    EXPECT_EQ(W<QLabel>(dialog, "label").text(), "Address\nSource Line\nSymbol Name");
    // The three examples stand line by line beside the three kinds of location in the other label,
    // so both texts must keep the same number and order of lines.
    EXPECT_EQ(W<QLabel>(dialog, "label_2").text(), "e.g. 0x80000000\ne.g. main.c:20\ne.g. main");
    // A record without an address leaves the field empty.
    dialog.SetTracepoint(TracepointRecord());
    // An empty record must not show up as an address of 0 in the field.
    EXPECT_EQ(W<QLineEdit>(dialog, "lineEditLocation").text(), "");
    (ok ? OkButton(dialog) : CancelButton(dialog)).click();
    // Uses QDialog's own result(), whereas the breakpoint and data breakpoint cases read
    // GetResult(), which also tells Escape from Cancel.
    EXPECT_EQ(dialog.result(), ok ? QDialog::Accepted : QDialog::Rejected);
  }
}

}  // namespace bpdialogs
}  // namespace tarsus::test
