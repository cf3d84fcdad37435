// The system-variable table: its entries, lookups, values, binding and the
// preferences kept in the settings.
#include "commands/SysVars.h"
#include "commands/ValueKinds.h"
#include "core/EnumTable.h"
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/SettingsStore.h"
#include "device/Device.h"
#include "tests/commands/CommandTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

// Checks the table of system variables against a transcription in a fixture file, then exercises
// lookup, parsing, formatting, binding and the saved preferences. ReadVarTable turns the fixture's
// rows into ExpectedVar records, and KindOf maps their kind text to the kind object that the entry
// must point at. The tests work on one shared table, whose interface entries point into the device
// object's configuration, so the fixture binds it afresh before each test. SysVarPreferences adds
// a temporary settings directory, so that values can go through save, a simulated restart and
// load. In that round trip the order counts: table to settings map to store on the way out, and
// the reverse on the way back.
struct ExpectedVar {
  int index;
  QString name;
  QString description;
  QString kind;
  bool projectSetting;
  QString defaultText;
  QString values;
  QString shortName;
};

// Trims the field, then takes off one pair of enclosing quotes; blanks inside the quotes survive.
// The size check keeps a field that is a single quote character from counting as both its opening
// and its closing quote. A field of two quotes becomes the empty string.
QString Unquoted(QString field)
{
  field = field.trimmed();
  if (field.size() >= 2 && field.startsWith('"') && field.endsWith('"'))
    field = field.mid(1, field.size() - 2);
  return field;
}

// Expects one table row per fixture line, with seven cells in the order index, name, description,
// kind, default, values, short name.
QList<ExpectedVar> ReadVarTable()
{
  QList<ExpectedVar> vars;
  for (const QString& line : ReadFixtureLines("SysVarTable.txt")) {
    // Cuts the two characters at each end, the outer bars with their blanks: a line of 20
    // characters keeps 16, from position 2. The inner separators then split the rest into cells.
    const QStringList f = line.mid(2, line.size() - 4).split(" | ");
    EXPECT_EQ(f.size(), 7) << qPrintable(line);
    ExpectedVar v;
    v.index = f[0].toInt();
    // remove() edits the string in place, so it works on a copy of the cell; the list is const.
    v.name = QString(f[1]).remove('`');
    v.description = Unquoted(f[2]);
    // The kind cell carries two facts: "string (project setting)" gives the flag here and the kind
    // "string" on the next line, once the marker is cut out.
    v.projectSetting = f[3].contains("(project setting)");
    v.kind = QString(f[3]).remove("(project setting)").trimmed();
    // The bare word empty stands for an empty default. The comparison comes before the quotes are
    // removed, so a quoted "empty" would still be read as that text.
    v.defaultText = f[4] == "empty" ? QString() : Unquoted(f[4]);
    v.values = Unquoted(f[5]);
    v.shortName = Unquoted(f[6]);
    vars.append(v);
  }
  return vars;
}

// Returns the address of the kind object, as the table test compares pointers. Names would not do:
// the speed kind and the unsigned int kind both report "unsigned int". An unknown text gives
// nullptr, which then fails the comparison with an entry that has a kind.
const SYSVAR_KIND* KindOf(const QString& kind)
{
  if (kind == "selection")
    return &SYSVAR_KIND_SELECTION;
  if (kind == "unsigned int")
    return &SYSVAR_KIND_UINT;
  if (kind == "signed int")
    return &SYSVAR_KIND_INT;
  if (kind == "speed")
    return &SYSVAR_KIND_SPEED;
  if (kind == "string")
    return &SYSVAR_KIND_STRING;
  if (kind == "unsigned 64-bit")
    return &SYSVAR_KIND_U64;
  return nullptr;
}

class SysVars : public testing::Test {
protected:
  // Values set by one test would otherwise still be in the shared table when the next one starts.
  void SetUp() override { BindFreshSysVars(); }
};

TEST_F(SysVars, TheTableEqualsTheTranscription)
{
  const QList<ExpectedVar> vars = ReadVarTable();
  // Stops here on a wrong count, so that a missing or surplus row is reported once and not as a
  // run of mismatches.
  ASSERT_EQ(vars.size(), SYSVAR_COUNT);
  for (const ExpectedVar& v : vars) {
    SCOPED_TRACE(qPrintable(v.name));
    const SYSVAR* entry = GetSysVar(v.index);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(SysVarGetIndex(entry), v.index);
    EXPECT_EQ(QString(entry->name), v.name);
    EXPECT_EQ(QString(entry->description), v.description);
    EXPECT_EQ(entry->kind, KindOf(v.kind));
    EXPECT_EQ(entry->projectSetting, v.projectSetting ? 1u : 0u);
    EXPECT_EQ(QString(entry->shortName), v.shortName);
    EXPECT_EQ(QString(entry->values), v.values);
    // A string's default is compared as text straight from the entry. A number is compared through
    // its bound value, which equals the default right after binding. toLongLong() reads base 10
    // and gives 0 for anything else, so the fixture must hold numeric defaults in decimal.
    if (v.kind == "string")
      EXPECT_EQ(QString(static_cast<const char*>(entry->defaultValue)), v.defaultText);
    else
      EXPECT_EQ(SysVarGetValue(entry), v.defaultText.toLongLong()) << "bound to its default";
  }
  EXPECT_EQ(GetSysVarIndexList(), (QList<int>{9, 10, 11, 12, 15, 16, 17}));
  EXPECT_EQ(GetSysVar(SYSVAR_COUNT), nullptr);
  EXPECT_EQ(GetSysVar(-1), nullptr);
  SYSVAR stray{};
  // An entry that is not part of the table has no index, even though it has the right type.
  EXPECT_EQ(SysVarGetIndex(&stray), -1);
}

TEST_F(SysVars, LookupByIndexTextOrNameInAnyCase)
{
  EXPECT_EQ(FindSysVar("5"), GetSysVar(VAR_TIF_SCAN_CHAIN_POS));
  EXPECT_EQ(FindSysVar("pref_show_tooltips"), GetSysVar(PREF_SHOW_TOOLTIPS));
  EXPECT_EQ(FindSysVar("Var_Reset_Mode"), GetSysVar(VAR_RESET_MODE));
  // 83 is the last index, so 84 probes one past the end.
  EXPECT_EQ(FindSysVar("83"), GetSysVar(PREF_BIN_BLOCK_SEPARATOR));
  EXPECT_EQ(FindSysVar("84"), nullptr);
  EXPECT_EQ(FindSysVar("-1"), nullptr);
  EXPECT_EQ(FindSysVar("VAR_NONE"), nullptr);
  EXPECT_EQ(FindSysVar(""), nullptr);
  EXPECT_EQ(FindSysVarIndex("PREF_MAX_POWER_SAMPLES"), PREF_MAX_POWER_SAMPLES);
}

TEST_F(SysVars, EveryListAndRangeIsWellFormed)
{
  // Walks the whole table, strings included: an entry that is no selection must carry a range text
  // that parses.
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    const SYSVAR* entry = GetSysVar(i);
    SCOPED_TRACE(entry->name);
    if (SysVarIsSelection(entry)) {
      // The reader moves the cursor itself and returns 0 for each entry, 1 at the end of the list
      // and a negative code for a malformed one. It numbers an entry without a value as previous +
      // 1, so previous starts at -1 to make the first one 0.
      const char* cursor = entry->values;
      char name[64];
      I32 value = 0;
      I32 previous = -1;
      int r = 0;
      int count = 0;
      while ((r = SYSVAR_ParseListEntry(&cursor, name, &value, &previous)) == 0)
        ++count;
      // Tells a list read to its end from one that stopped at a malformed entry.
      EXPECT_EQ(r, 1);
      EXPECT_EQ(count, SysVarGetValueNames(entry).size());
    } else {
      I64 minimum = 0, maximum = 0;
      EXPECT_EQ(SYSVAR_ParseRange(entry->values, &minimum, &maximum), 0);
      EXPECT_LE(minimum, maximum);
    }
  }
}

TEST_F(SysVars, DefaultsFormatAndParseBack)
{
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    SYSVAR* entry = GetSysVar(i);
    if (SysVarIsString(entry))
      continue;
    SCOPED_TRACE(entry->name);
    const I64 value = SysVarGetValue(entry);
    // Here -1 asks for the variable's current value, so the text must equal the one made from that
    // value explicitly.
    const QString text = SysVarFormatValue(entry, -1);
    EXPECT_EQ(SysVarFormatValue(entry, value), text);
    // Flipping the lowest bit gives a different value whatever the default is (0 becomes 1, 1
    // becomes 0). Without it, the check after parsing would pass even if nothing had been stored.
    SysVarSetValue(entry, value ^ 1, false);
    EXPECT_EQ(SysVarSetValueFromText(entry, text, false), 0) << qPrintable(text);
    EXPECT_EQ(SysVarGetValue(entry), value) << qPrintable(text);
    bool ok = false;
    EXPECT_EQ(SysVarParseValue(entry, text, &ok), value) << qPrintable(text);
    EXPECT_TRUE(ok);
  }
}

TEST_F(SysVars, BindingResetsEverything)
{
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    const SYSVAR* entry = GetSysVar(i);
    EXPECT_NE(entry->value, nullptr) << entry->name;
    EXPECT_FALSE(SysVarIsSet(entry)) << entry->name;
    EXPECT_FALSE(SysVarIsOverridden(entry)) << entry->name;
  }
  // Moves each variable off its default, so that the rebinding below has something to undo.
  // Strings need the text setter, as SysVarSetValue refuses them. The number plus 1 need not be a
  // valid choice, because SysVarSetValue does not check it.
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    SYSVAR* entry = GetSysVar(i);
    if (SysVarIsString(entry))
      SysVarSetValueFromText(entry, "changed", true);
    else
      SysVarSetValue(entry, SysVarGetValue(entry) + 1, true);
    EXPECT_TRUE(SysVarIsSet(entry)) << entry->name;
    EXPECT_TRUE(SysVarIsOverridden(entry)) << entry->name;
  }
  // Calls the binding alone and not the fixture's helper, to show what it leaves behind: the
  // override marks go, but the three variables stored in the device keep their changed values and
  // so still count as set.
  SysVarsBindDeviceValues();
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    SYSVAR* entry = GetSysVar(i);
    EXPECT_FALSE(SysVarIsOverridden(entry)) << entry->name;
    const bool deviceField = i == VAR_TIF_SPEED || i == VAR_TIF_SCAN_CHAIN_POS || i == VAR_TIF_SCAN_CHAIN_LEN;
    EXPECT_EQ(SysVarIsSet(entry), deviceField) << entry->name << ": the device keeps its own fields";
    // Rebinding does not clear the device's fields, so they are put back to 0 by hand.
    if (deviceField)
      SysVarSetValue(entry, 0, true);
  }
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)), "main");
  EXPECT_EQ(SysVarGetText(GetSysVar(VAR_MEM_ZONE_RUNNING)), "Default");
}

// The interface variables are the device object's configuration fields.
TEST_F(SysVars, TheInterfaceVariablesAreTheDevicesFields)
{
  DEV_CONFIG& config = CDevice::Instance()->Config;
  // Pairs each variable with the configuration field that must be its storage.
  const struct {
    int id;
    U32* field;
  } bound[] = {{VAR_TIF_SPEED, &config.Params[DEV_CONFIG_TIF_SPEED]},
               {VAR_TIF_SCAN_CHAIN_POS, &config.Params[DEV_CONFIG_DR_PRE]},
               {VAR_TIF_SCAN_CHAIN_LEN, &config.Params[DEV_CONFIG_IR_PRE]}};
  for (const auto& b : bound) {
    SYSVAR* entry = GetSysVar(b.id);
    // Compares addresses, not contents: the entry must point into the device's configuration, so
    // that a write through either side is seen by the other.
    EXPECT_EQ(entry->value, b.field) << entry->name;
    // The speed text is scaled to hertz, "3 MHz" to 3000000, while the scan chain numbers are
    // stored as typed.
    ASSERT_EQ(SysVarSetValueFromText(entry, b.id == VAR_TIF_SPEED ? "3 MHz" : "3", false), 0) << entry->name;
    EXPECT_EQ(*b.field, b.id == VAR_TIF_SPEED ? 3000000u : 3u) << entry->name;
    // Formatting another value leaves the field alone.
    SysVarFormatValue(entry, 5);
    EXPECT_EQ(*b.field, b.id == VAR_TIF_SPEED ? 3000000u : 3u) << entry->name;
  }
  // Binding resets the table's own values, never the device's.
  SysVarsBindDeviceValues();
  EXPECT_EQ(config.Params[DEV_CONFIG_TIF_SPEED], 3000000u);
  // The kept 3000000 differs from the default 0, so the variable is set; the rebinding cleared the
  // mark that someone had set it, so it is not overridden.
  EXPECT_TRUE(SysVarIsSet(GetSysVar(VAR_TIF_SPEED)));
  EXPECT_FALSE(SysVarIsOverridden(GetSysVar(VAR_TIF_SPEED)));
  for (const auto& b : bound)
    *b.field = 0;
}

// Two independent states: set means that the value differs from the default, overridden means that
// someone has stored a value since the binding, even the default itself. VAR_VERIFY_DOWNLOAD has
// the default 1, so storing 1 gives overridden but not set, and storing 0 gives both.
TEST_F(SysVars, SetAndOverriddenStates)
{
  SYSVAR* verify = GetSysVar(VAR_VERIFY_DOWNLOAD);
  EXPECT_FALSE(SysVarIsSet(verify));
  EXPECT_EQ(SysVarSetValue(verify, 1, false), 0);
  EXPECT_FALSE(SysVarIsSet(verify)) << "set to its default";
  EXPECT_TRUE(SysVarIsOverridden(verify));
  EXPECT_EQ(SysVarSetValue(verify, 0, false), 0);
  EXPECT_TRUE(SysVarIsSet(verify));

  SYSVAR* symbol = GetSysVar(VAR_BREAK_AT_THIS_SYMBOL);
  // A refused number leaves the override mark alone, unlike a text that fails to parse, as shown
  // further down.
  EXPECT_EQ(SysVarSetValue(symbol, 1, true), -1) << "strings are set from text only";
  EXPECT_FALSE(SysVarIsOverridden(symbol));
  EXPECT_EQ(SysVarSetValueFromText(symbol, "main2", false), 0);
  EXPECT_TRUE(SysVarIsOverridden(symbol));
  EXPECT_EQ(SysVarGetText(symbol), "main2");
  EXPECT_EQ(SysVarGetValue(symbol), 0);
  EXPECT_EQ(SysVarSetValue(nullptr, 1, false), -1);
  EXPECT_EQ(SysVarSetValueFromText(nullptr, "1", false), -1);

  // A text that does not parse still marks the variable as set by someone.
  SYSVAR* width = GetSysVar(VAR_ACCESS_WIDTH);
  EXPECT_EQ(SysVarSetValueFromText(width, "Quadword", false), -1);
  EXPECT_TRUE(SysVarIsOverridden(width));
  EXPECT_EQ(SysVarGetValue(width), 0);
}

// The trace core clock follows the target device while nobody set it: the
// simulated MPS2-AN386's 25 MHz there, the table's 100 MHz elsewhere; at
// the device's default it counts as not set, so no project line is due.
TEST_F(SysVars, TheTraceCoreClockFollowsTheTargetDevice)
{
  struct Step {
    const char* device;
    I64 userSet;  // 0: nothing typed before the device is chosen
    I64 value;
    I64 defaultValue;
    bool changed;
  };
  // The steps build on each other. The second names the same device in lower case, so nothing
  // changes. The fifth types 48 MHz, which stays while the default is 25 MHz, and the last step
  // moves the default back to 100 MHz but still leaves the typed 48 MHz, so it reports no change.
  const Step steps[] = {
    {"MPS2-AN386", 0, 25000000, 25000000, true},
    {"mps2-an386", 0, 25000000, 25000000, false},
    {"STM32F407VG", 0, 100000000, 100000000, true},
    {"MPS2-AN386", 0, 25000000, 25000000, true},
    {"MPS2-AN386", 48000000, 48000000, 25000000, false},
    {"Unspecified", 0, 48000000, 100000000, false},
  };
  SYSVAR* clock = GetSysVar(VAR_TRACE_CORE_CLOCK);
  // The first step expects a change to 25 MHz, which holds only if the clock starts at the table's
  // default.
  ASSERT_EQ(SysVarGetValue(clock), 100000000);
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.device) + " after " + std::to_string(step.userSet));
    if (step.userSet)
      SysVarSetValue(clock, step.userSet, false);
    // The result tells whether the value changed, not whether the default did: in the last step
    // the default moves and the result is false.
    EXPECT_EQ(SysVarsFollowTargetDevice(QString::fromLatin1(step.device)), step.changed);
    EXPECT_EQ(SysVarGetValue(clock), step.value);
    EXPECT_EQ(GetPrefValue(VAR_TRACE_CORE_CLOCK), step.value);
    EXPECT_EQ(SysVarGetDefault(clock), step.defaultValue);
    // Set is judged against the default of the current device, so 25 MHz on the MPS2-AN386 counts
    // as not set.
    EXPECT_EQ(SysVarIsSet(clock), step.value != step.defaultValue);
  }
  // A fresh binding knows no device.
  SysVarsBindDeviceValues();
  EXPECT_EQ(SysVarGetValue(clock), 100000000);
  EXPECT_EQ(SysVarGetDefault(clock), 100000000);
}

TEST_F(SysVars, ParsingValuesWithoutStoringThem)
{
  struct Case {
    int id;
    QString text;
    bool ok;
    I64 value;
  };
  // The returned value alone does not show a failure: selections give -1 and numbers 0, and the
  // largest unsigned 64-bit number also reads as -1 in an I64. A typed number need not be the
  // stored value either: "3" for VAR_ACCESS_WIDTH gives 4, the value of Word.
  const Case cases[] = {
    {VAR_RESET_MODE, "reset & run", true, 2},
    {VAR_RESET_MODE, "RM_RESET_HALT", true, 0},
    {VAR_RESET_MODE, "2", true, 2},
    {VAR_RESET_MODE, "3", false, -1},
    {VAR_ACCESS_WIDTH, "3", true, 4},
    {VAR_ACCESS_WIDTH, "5", false, -1},
    {VAR_ACCESS_WIDTH, "AW_HALF_WORD", true, 2},
    {VAR_TIF_SPEED, "0xFFFF", true, 0xFFFF},
    // Named constants: the first row whose name or display text matches.
    {VAR_SEMIHOSTING_ENABLED, "DISABLED", false, -1},
    {VAR_TRACE_SOURCE, "disabled", true, 3},
    {VAR_TRACE_PORT_DELAY_0, "-5", true, -5},
    {PREF_MAX_SYMBOL_MEMBERS, "0x10", true, 16},
    {PREF_MAX_SYMBOL_MEMBERS, "4 kHz", true, 4000},
    {PREF_MAX_SYMBOL_MEMBERS, "many", false, 0},
    {VAR_TRACE_MAX_INST_CNT, "18446744073709551615", true, -1},
    {VAR_BREAK_AT_THIS_SYMBOL, "main", false, 0},
    {VAR_RESET_MODE, "", false, -1},
  };
  for (const Case& c : cases) {
    // Starts with the opposite of the expected answer, so a call that never writes ok fails the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(SysVarParseValue(GetSysVar(c.id), c.text, &ok), c.value) << GetSysVar(c.id)->name << " "
                                                                           << qPrintable(c.text);
    EXPECT_EQ(ok, c.ok) << GetSysVar(c.id)->name << " " << qPrintable(c.text);
  }
  EXPECT_FALSE(SysVarIsOverridden(GetSysVar(VAR_RESET_MODE)));
  bool ok = true;
  EXPECT_EQ(SysVarParseValue(nullptr, "1", &ok), -1);
  EXPECT_FALSE(ok);
}

// Formatting a value reads a copy: the variable, which the device thread may
// read, keeps its value and is not marked as set.
TEST_F(SysVars, FormattingTouchesNoVariable)
{
  SYSVAR* speed = GetSysVar(VAR_TIF_SPEED);
  EXPECT_EQ(SysVarFormatValue(speed, 4000000), "4 MHz");
  EXPECT_EQ(SysVarFormatValue(speed, 3500000), QString(FormatInterfaceSpeed(3500000, true)));
  // -1 stands for the current value, here 0, which the list calls "Auto Speed".
  EXPECT_EQ(SysVarFormatValue(speed, -1), "Auto Speed");
  EXPECT_EQ(SysVarGetValue(speed), 0);
  EXPECT_FALSE(SysVarIsOverridden(speed));
  EXPECT_EQ(SysVarFormatValue(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL), 5), "main") << "a text formats as it is";
  // 0x100000005 is 4294967301, which needs more than 32 bits and must not be cut to 5.
  EXPECT_EQ(SysVarFormatValue(GetSysVar(PREF_MAX_POWER_SAMPLES), 0x100000005LL), "4294967301");
  // Other negative numbers are ordinary values for a signed variable.
  EXPECT_EQ(SysVarFormatValue(GetSysVar(VAR_TRACE_PORT_DELAY_0), -7), "-7");
  EXPECT_EQ(SysVarFormatTimestampFormat(2), "Cycles");
  EXPECT_EQ(SysVarFormatTimestampFormat(-1), "Time");
  EXPECT_EQ(SysVarFormatValue(nullptr, 1), "");
  for (int i = 0; i < SYSVAR_COUNT; ++i)
    EXPECT_FALSE(SysVarIsOverridden(GetSysVar(i))) << GetSysVar(i)->name;
}

TEST_F(SysVars, KindsAndValueLists)
{
  EXPECT_TRUE(SysVarIsSelection(GetSysVar(VAR_RESET_MODE)));
  EXPECT_FALSE(SysVarIsSelection(GetSysVar(VAR_BREAK_AT_THIS_SYMBOL)));
  EXPECT_FALSE(SysVarIsSelection(GetSysVar(PREF_MAX_SYMBOL_MEMBERS)));
  EXPECT_TRUE(SysVarIsString(GetSysVar(VAR_TRACE_FILE_PATH)));
  EXPECT_FALSE(SysVarIsString(GetSysVar(VAR_RESET_MODE)));
  EXPECT_TRUE(SysVarIsBool(GetSysVar(VAR_SEMIHOSTING_ENABLED)));
  EXPECT_TRUE(SysVarIsBool(GetSysVar(PREF_SHOW_TOOLTIPS)));
  EXPECT_FALSE(SysVarIsBool(GetSysVar(VAR_RESET_MODE)));
  EXPECT_FALSE(SysVarIsBool(GetSysVar(PREF_CALLSTACK_LAYOUT)));
  EXPECT_FALSE(SysVarIsBool(GetSysVar(PREF_MAX_SYMBOL_MEMBERS)));
  EXPECT_FALSE(SysVarIsSelection(nullptr));

  // Without a kind the values text decides.
  SYSVAR bare{};
  bare.values = "a=1,b=2";
  EXPECT_TRUE(SysVarIsSelection(&bare));
  bare.values = "SysVarMin=0,SysVarMax=1";
  EXPECT_FALSE(SysVarIsSelection(&bare));

  const SYSVAR* speed = GetSysVar(VAR_TIF_SPEED);
  const QStringList names = SysVarGetValueNames(speed);
  const QList<I64> values = SysVarGetValues(speed);
  // Must hold before the lists are indexed below.
  ASSERT_EQ(names.size(), 23);
  ASSERT_EQ(values.size(), 23);
  EXPECT_EQ(names.first(), "Auto Speed");
  EXPECT_EQ(values[1], 0xFFFF);
  EXPECT_EQ(names.last(), "50 MHz");
  // For a selection the text spans the values of its first and last names, 0 for "Auto Speed" and
  // 50000000 for "50 MHz"; a plain number gives an empty text.
  EXPECT_EQ(SysVarGetValueRangeText(speed), "0 - 50000000");
  EXPECT_EQ(SysVarGetValueRangeText(GetSysVar(VAR_HSS_SPEED)), "0 - 10000");
  EXPECT_TRUE(SysVarGetValueNames(GetSysVar(PREF_MAX_SYMBOL_MEMBERS)).isEmpty());
  EXPECT_EQ(SysVarGetValueRangeText(GetSysVar(PREF_MAX_SYMBOL_MEMBERS)), "");
}

// The core's accessor: its own defaults equal the table's, and once bound the
// table answers it and the number formatter's preferences.
TEST_F(SysVars, TheCoreReadsTheTable)
{
  int known = 0;
  for (int id = 0; id < SYSVAR_COUNT; ++id) {
    I64 value = 0;
    // The core has defaults of its own for some variables only, and the others are skipped. The
    // count checked after the loop keeps the test from passing without having compared anything.
    if (!GetPrefDefault(id, &value))
      continue;
    ++known;
    const SYSVAR* entry = GetSysVar(id);
    ASSERT_FALSE(SysVarIsString(entry)) << entry->name;
    // Holds because the table was just bound, so the current value is the default.
    EXPECT_EQ(value, I64(SysVarGetValue(entry))) << entry->name;
  }
  EXPECT_GE(known, 4);
  int knownTexts = 0;
  for (int id = 0; id < SYSVAR_COUNT; ++id) {
    QString text;
    if (!GetPrefTextDefault(id, &text))
      continue;
    ++knownTexts;
    const SYSVAR* entry = GetSysVar(id);
    ASSERT_TRUE(SysVarIsString(entry)) << entry->name;
    EXPECT_EQ(text, QString(static_cast<const char*>(entry->defaultValue))) << entry->name;
    EXPECT_EQ(GetPrefText(id), SysVarGetText(entry)) << entry->name;
  }
  EXPECT_GE(knownTexts, 1);
  SysVarSetValueFromText(GetSysVar(VAR_MEM_ZONE_RUNNING), "SRAM", false);
  EXPECT_EQ(GetPrefText(VAR_MEM_ZONE_RUNNING), "SRAM");
  EXPECT_EQ(GetPrefText(VAR_RESET_MODE), "") << "a number has no text";
  for (int id = 0; id < SYSVAR_COUNT; ++id) {
    if (!SysVarIsString(GetSysVar(id))) {
      EXPECT_EQ(GetPrefValue(id), SysVarGetValue(GetSysVar(id))) << GetSysVar(id)->name;
    }
  }
  SysVarSetValue(GetSysVar(PREF_DIALOG_SHOW_DNSA), 0, false);
  EXPECT_EQ(GetPrefValue(PREF_DIALOG_SHOW_DNSA), 0);

  const QChar halfSpace(0x2008);
  // Eight digits are grouped by four. The checks that follow change one preference at a time and
  // expect the formatter to use it at once.
  EXPECT_EQ(FormatHex(0x12345678, 8, false, true), QString("1234") + halfSpace + "5678");
  SysVarSetValue(GetSysVar(PREF_HEX_BLOCK_SEPARATOR), 3, false);
  EXPECT_EQ(FormatHex(0x12345678, 8, false, true), "1234:5678");
  SysVarSetValueFromText(GetSysVar(PREF_DEC_BLOCK_SEPARATOR), "Comma", false);
  EXPECT_EQ(GetDecBlockSeparator(), QChar(','));
  // With blocks switched off no separator appears, although the one chosen above is still stored.
  SysVarSetValue(GetSysVar(PREF_SHOW_HEX_BLOCKS), 0, false);
  EXPECT_EQ(FormatHex(0x12345678, 8, false, true), "12345678");
  SysVarsBindDeviceValues();
  EXPECT_EQ(GetHexBlockSeparator(), halfSpace) << "binding resets the separators too";
  EXPECT_EQ(GetDecBlockSeparator(), halfSpace);
}

// Sends the settings to a temporary directory, so that saving does not touch the user's own
// configuration, and starts each test with an empty settings map.
class SysVarPreferences : public SysVars {
protected:
  static void SetUpTestSuite()
  {
    configHome = new QTemporaryDir;
    // Must happen before the settings are first opened, since QSettings places its files under
    // XDG_CONFIG_HOME on Linux.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(configHome->path()).constData(), 1);
  }
  // Deleting the QTemporaryDir also removes the directory from the disk.
  static void TearDownTestSuite() { delete configHome; }
  void SetUp() override
  {
    SysVars::SetUp();
    // keys() returns a list of its own, so removing entries from the map does not disturb the
    // loop.
    for (const QString& key : GetSettingsMap().keys())
      RemoveSetting(key);
  }
  static QTemporaryDir* configHome;
};
QTemporaryDir* SysVarPreferences::configHome = nullptr;

// A value of each preference's own kind other than its default.
I64 OtherValue(const SYSVAR* entry)
{
  if (SysVarIsSelection(entry)) {
    const QList<I64> values = SysVarGetValues(entry);
    // Takes the last choice, or the first when the last is the current one; the list needs two
    // different values for this to work.
    return values.last() != SysVarGetValue(entry) ? values.last() : values.first();
  }
  if (entry->kind == &SYSVAR_KIND_U64)
    return 0x100000005LL;  // the settings keep the low 32 bits
  return SysVarGetValue(entry) + 3;
}

TEST_F(SysVarPreferences, SurviveSaveRestartAndLoad)
{
  QMap<int, I64> chosen;
  // The preferences run from PREF_SHOW_EXPANSION_BAR to the end of the table. Their chosen values
  // are kept here because the rebinding below wipes them from the table.
  for (int id = PREF_SHOW_EXPANSION_BAR; id < SYSVAR_COUNT; ++id) {
    chosen[id] = OtherValue(GetSysVar(id));
    ASSERT_EQ(SysVarSetValue(GetSysVar(id), chosen[id], true), 0);
  }
  // Changes the project variables as well, so that the checks below can show that none of them
  // reaches the store.
  for (int id = VAR_RESET_MODE; id < PREF_SHOW_EXPANSION_BAR; ++id) {
    if (!SysVarIsString(GetSysVar(id)))
      SysVarSetValue(GetSysVar(id), 1, true);
  }
  // Copies the table into the settings map; SaveSettings then writes the map to the store, so the
  // two calls cannot be swapped.
  SysVarsSavePreferences();
  SaveSettings();

  // A restart: the map forgets, the table is bound afresh, the store is read.
  const QStringList groups = {"AppData", "Preferences", "Preferences"};
  for (const QString& key : GetSettingsMap().keys())
    RemoveSetting(key);
  // Binding has to come before loading, because it resets the table and would wipe out the loaded
  // values.
  BindFreshSysVars();
  LoadSettings();
  SysVarsLoadPreferences();

  for (int id = PREF_SHOW_EXPANSION_BAR; id < SYSVAR_COUNT; ++id) {
    const SYSVAR* entry = GetSysVar(id);
    // The store keeps 32 bits, so 0x100000005 comes back as 5.
    const I64 expected = id == PREF_MAX_POWER_SAMPLES ? 5 : chosen[id];
    EXPECT_EQ(SysVarGetValue(entry), expected) << entry->name;
    // Loading fills the backup too. It is read as unsigned, so the expected value is masked to 32
    // bits before the comparison.
    EXPECT_EQ(I64(*static_cast<const U32*>(entry->backup)), expected & 0xFFFFFFFF) << entry->name;
  }
  for (int id = VAR_RESET_MODE; id < PREF_SHOW_EXPANSION_BAR; ++id)
    EXPECT_FALSE(SysVarIsSet(GetSysVar(id))) << GetSysVar(id)->name << " lives in the project only";

  // Opens the store separately, so that these checks see what was written and not what the
  // settings map holds.
  QSettings store("Varnell", "Tarsus");
  QStringList keys = store.allKeys();
  // An exact count: a key beyond the preferences would fail here.
  EXPECT_EQ(keys.size(), SYSVAR_COUNT - PREF_SHOW_EXPANSION_BAR);
  for (int id = PREF_SHOW_EXPANSION_BAR; id < SYSVAR_COUNT; ++id)
    EXPECT_TRUE(keys.contains("AppData/Preferences/Preferences/" + QString(GetSysVar(id)->name)));
  for (const QString& key : keys)
    EXPECT_FALSE(key.contains("VAR_")) << qPrintable(key);
}

TEST_F(SysVarPreferences, StoredTextsThatAreNoNumbersReadAsZero)
{
  const QStringList groups = {"AppData", "Preferences", "Preferences"};
  SetSetting(groups, "PREF_MAX_SYMBOL_MEMBERS", "lots");
  // "-1" is a number, but it is kept as unsigned 32 bits and so reads back as 4294967295.
  SetSetting(groups, "PREF_TAB_SPACING", "-1");
  // Reads straight from the settings map; neither saving nor the store is involved here.
  SysVarsLoadPreferences();
  EXPECT_EQ(SysVarGetValue(GetSysVar(PREF_MAX_SYMBOL_MEMBERS)), 0);
  EXPECT_EQ(SysVarGetValue(GetSysVar(PREF_TAB_SPACING)), 0xFFFFFFFF);
  EXPECT_EQ(SysVarGetValue(GetSysVar(PREF_SHOW_TOOLTIPS)), 1) << "a missing key gives the default";
  RemoveSetting("AppData/Preferences/Preferences/PREF_MAX_SYMBOL_MEMBERS");
  RemoveSetting("AppData/Preferences/Preferences/PREF_TAB_SPACING");
}

}  // namespace
