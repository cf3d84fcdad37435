/*
 * Exercises the colour table, the lookup of a colour by text, the placeholders that stand for
 * palette entries, and the helpers that derive shades, row colours and readable text colours. A
 * preference lookup goes from an id to its value and, when that value is a placeholder, on to the
 * application's palette. The fixture therefore installs the test palette and resets every
 * preference, so the expected numbers follow from known inputs. The cases on the table, on shading
 * and on contrast do without that setup.
 */
#include "core/ui/Colors.h"

#include "tests/core/ui/TestPalette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

namespace {

class Colors : public testing::Test {
protected:
  void SetUp() override
  {
    UseTestPalette();
    // Preferences belong to the process, so a change made by one case would otherwise show up in
    // the next.
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
  }
};

TEST(ColorTable, RowsOfTheTable)
{
  const ColorPrefRecord* t = GetDefaultColorPrefs();
  std::set<std::string> names;
  for (int id = 0; id < COLOR_PREF_COUNT; ++id) {
    // The table is indexed by id, so a row's position and its id must agree.
    EXPECT_EQ(t[id].id, id);
    EXPECT_EQ(t[id].value >> 24, 0xFFu) << t[id].name;
    names.insert(t[id].name);
    EXPECT_EQ(FindColorId(t[id].name), id) << t[id].name;
    EXPECT_EQ(FindColorId(QString(t[id].name).toLower()), id) << t[id].name;
    // Labels share one lookup with the names, so a label must not match any other row.
    EXPECT_EQ(FindColorId(t[id].label), id) << t[id].label;
  }
  EXPECT_EQ(COLOR_PREF_COUNT, 39);
  // A set drops duplicates, so 39 entries mean that no name occurs twice.
  EXPECT_EQ(names.size(), 39u);
  EXPECT_STREQ(t[COLOR_LOGGING_ERROR].label, "Console Text (Error)");
  EXPECT_EQ(t[COLOR_LOGGING_ERROR].value, 0xFFB22222u);
  EXPECT_EQ(t[COLOR_TABLE_GRID_LINES].value, 0xFF000005u);
  EXPECT_STREQ(t[38].name, "COLOR_TABLE_FILTER_MATCH");
}

TEST(ColorTable, FindColorId)
{
  // Numbers are read in C notation: "0x0D" and the octal "015" both mean 13. The highest id is 38,
  // so "39" gives -1, as do negative, empty and unknown texts.
  const struct {
    const char* text;
    int id;
  } cases[] = {{"13", 13},  {"0x0D", 13}, {"015", 13},          {"39", -1},
               {"-1", -1},  {"", -1},     {"pc row active", 8}, {"Text Filter Match", 38},
               {"0", 0},    {"38", 38},   {"nothing", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(FindColorId(c.text), c.id) << c.text;
}

TEST(ColorTableDeathTest, PrefColorsAreBlackUntilReset)
{
  // Only a fresh process has tables nothing has reset yet: the threadsafe
  // style runs the case in a new run of this program.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement has to end the process itself; exit code 0 reports that both lookups, one of
  // them with an id outside the table, gave black.
  EXPECT_EXIT(
      {
        const bool black = GetPrefColor(COLOR_PC_ACTIVE) == QColor(Qt::black) && GetPrefColor(-1) == QColor(Qt::black);
        std::exit(black ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(Colors, PlaceholdersResolveFromThePalette)
{
  EXPECT_EQ(GetSystemColor(int(COLOR_PALETTE_BASE)), qRgb(0xF0, 0xF0, 0xF0));
  // Placeholders arrive here as signed ints: 0xFF000002 is 0x000002 - 0x1000000 = -0xFFFFFE. The
  // constants in this and the next three checks are the placeholders 2 to 5 in that form.
  EXPECT_EQ(GetSystemColor(-0xFFFFFE), qRgb(0x10, 0x20, 0x30));
  EXPECT_EQ(GetSystemColor(-0xFFFFFD), qRgb(0x30, 0x60, 0x90));
  EXPECT_EQ(GetSystemColor(-0xFFFFFC), qRgb(0xFF, 0xFF, 0xFE));
  EXPECT_EQ(GetSystemColor(-0xFFFFFB), qRgb(0xC8, 0xC8, 0xC8)) << "light Base darkened by 40";
  EXPECT_EQ(GetSystemColor(0x123456), 0x123456u) << "a real colour is returned as it is, alpha included";

  QPalette dark = QApplication::palette();
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x28));
  QApplication::setPalette(dark);
  // The offset changes sign with the lightness of Base: 0x20 + 40 = 0x48 and 0x28 + 40 = 0x50,
  // where the light 0xF0 went down to 0xC8.
  EXPECT_EQ(GetSystemColor(-0xFFFFFB), qRgb(0x48, 0x48, 0x50)) << "dark Base lightened by 40";
  // The palette belongs to the application and outlives the case, so the dark one is replaced.
  UseTestPalette();
}

TEST_F(Colors, PrefColorsInEffect)
{
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(0x77, 0xFF, 0x6D));
  EXPECT_EQ(GetSelectionColor(), QColor(0x30, 0x60, 0x90));
  EXPECT_EQ(GetPCRowColor(true), QColor(0x77, 0xFF, 0x6D));
  EXPECT_EQ(GetPCRowColor(false), QColor(0xE3, 0xFF, 0xC1));
  EXPECT_EQ(GetCallSiteRowColor(false), QColor(0xFF, 0xFC, 0xD6));
  EXPECT_EQ(GetPrefColor(COLOR_TABLE_GRID_LINES), QColor(0xC8, 0xC8, 0xC8));
  // 39 is one past the last id, and an id outside the table gives black.
  EXPECT_EQ(GetPrefColor(39), QColor(Qt::black));

  EXPECT_EQ(GetValueStateColor(0, false), QColor(Qt::transparent));
  EXPECT_EQ(GetValueStateColor(4, true), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(GetValueStateColor(2, true), QColor(0xAA, 0x00, 0x00));
  EXPECT_EQ(GetValueStateColor(3, true), QColor(0x77, 0x00, 0x00));
  EXPECT_EQ(GetValueStateColor(1, false), QColor(0xF0, 0xF0, 0xF0));
}

TEST_F(Colors, PaletteHelpers)
{
  EXPECT_EQ(GetBaseColor(), QColor(0xF0, 0xF0, 0xF0));
  EXPECT_EQ(GetWindowColor(), QColor(0xD0, 0xD2, 0xD4));
  EXPECT_EQ(GetTextColor(true), QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(GetTextColor(false), QColor(0x80, 0x80, 0x80));
  // Each channel is the mean of Base and Window: (0xF0 + 0xD0) / 2 = 0xE0, and likewise 0xE1 and
  // 0xE2.
  EXPECT_EQ(GetBaseWindowBlendColor(), QColor(0xE0, 0xE1, 0xE2));
  // Levels 0 and 1 darken Base by 20 and 30: 240 - 20 = 220 = 0xDC and 240 - 30 = 210 = 0xD2.
  EXPECT_EQ(GetShadedBaseColor(0), QColor(0xDC, 0xDC, 0xDC));
  EXPECT_EQ(GetShadedBaseColor(1), QColor(0xD2, 0xD2, 0xD2));
  const QColor tinted = GetShadedBaseColor(2);
  // The brightest channel drops from 240 to about 235; the tolerance of 0.01 allows roughly 2.5
  // steps out of 255.
  EXPECT_NEAR(tinted.valueF(), 0xEB / 255.0, 0.01);
  EXPECT_GT(tinted.red(), tinted.blue()) << "a faint yellow tint";
  EXPECT_EQ(tinted.alpha(), 255);
}

TEST(ShadeColor, MovesAwayFromTheLightnessExtreme)
{
  // Light colours lose the amount on each channel and dark ones gain it, clamped to 0..255: (250,
  // 250, 10) with 20 gives (230, 230, 0). A negative amount reverses the direction, so 10 - 20
  // ends at 0. The result is opaque even when the input has alpha 7.
  const struct {
    QColor in;
    int amount;
    QColor out;
  } cases[] = {
    {Qt::white, 20, QColor(235, 235, 235)},
    {Qt::black, 20, QColor(20, 20, 20)},
    {QColor(250, 250, 10), 20, QColor(230, 230, 0)},
    {QColor(10, 250, 100, 7), 20, QColor(0, 230, 80, 255)},
    {QColor(10, 10, 10), -20, QColor(0, 0, 0)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ShadeColor(c.in, c.amount), c.out) << c.in.name().toStdString();
}

TEST_F(Colors, ModifiedAndSessionChanges)
{
  EXPECT_FALSE(IsColorPrefModified(COLOR_SELECTION_HIGHLIGHT));
  SetColorPref(COLOR_SELECTION_HIGHLIGHT, qRgb(0x30, 0x60, 0x90), true);
  EXPECT_FALSE(IsColorPrefModified(COLOR_SELECTION_HIGHLIGHT)) << "the colour the placeholder resolves to";
  EXPECT_FALSE(IsColorPrefModified(39));

  // A session change ("Edit.Color") shows at once but is not the user's choice.
  SetColorPref(COLOR_PC_ACTIVE, qRgb(1, 2, 3), false);
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(1, 2, 3));
  EXPECT_TRUE(IsColorPrefModified(COLOR_PC_ACTIVE));
  // The user's value still holds the default while the value in effect, checked next, is the
  // session's.
  EXPECT_EQ(GetUserColorPrefValue(COLOR_PC_ACTIVE), 0xFF77FF6Du);
  EXPECT_EQ(GetColorPrefValue(COLOR_PC_ACTIVE), qRgb(1, 2, 3));

  ResetColorPref(COLOR_PC_ACTIVE);
  EXPECT_FALSE(IsColorPrefModified(COLOR_PC_ACTIVE));
  SetColorPref(99, 0, true);  // ignored
  ResetColorPref(-3);
}

}  // namespace

// Contrast ratios by relative luminance, and the text colour chosen for a
// background from them.
TEST(ColorContrast, RatiosAndReadableTextColours)
{
  struct Case {
    QRgb a;
    QRgb b;
    double ratio;
  };
  // The lighter colour is the numerator, so the order of the arguments does not matter: black and
  // white give 1.05 / 0.05 = 21 either way.
  const Case cases[] = {
    {0xFF000000, 0xFFFFFFFF, 21.0},
    {0xFFFFFFFF, 0xFF000000, 21.0},
    {0xFF777777, 0xFF777777, 1.0},
    {0xFF767676, 0xFFFFFFFF, 4.54},  // the darkest grey that reads on white
    {0xFF0000FF, 0xFFFFFFFF, 8.59},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ContrastRatio(QColor::fromRgb(c.a), QColor::fromRgb(c.b)), c.ratio, 0.01)
      << std::hex << c.a << " " << c.b;
  // The preferred colour is kept while it reads well on the background. 0xA0A0A0 is too close to
  // the light green and gives way to black; 0x404040 on dark blue gives way to white.
  EXPECT_EQ(ReadableTextColor(QColor(0x77FF6D), QColor(0x202020)), QColor(0x202020));
  EXPECT_EQ(ReadableTextColor(QColor(0x77FF6D), QColor(0xA0A0A0)), QColor(Qt::black));
  EXPECT_EQ(ReadableTextColor(QColor(0x000080), QColor(0x404040)), QColor(Qt::white));
}
