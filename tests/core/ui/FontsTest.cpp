/*
 * Checks the font slots: their table, the text form of a font, the defaults that slots follow, the
 * search for a fixed-pitch variant and the cached metrics. A slot without a font of its own
 * follows FONT_APP or the monospace variant of it, and a user's choice is kept apart from a
 * session font. The fixture resets every slot and clears the caches before a case, and restores
 * the application font after it, because setting FONT_APP changes that font too. Families are
 * often compared through QFontInfo, since a machine may substitute the one asked for.
 */
#include "core/ui/Fonts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

namespace {

// Every character of a sample advances as far as the others. Measured:
// QFontInfo::fixedPitch() is false for some monospace fonts.
bool FixedPitch(const QFont& font)
{
  const QFontMetrics metrics(font);
  for (QChar c : QString("iW0m.|_ "))
    if (metrics.horizontalAdvance(c) != metrics.horizontalAdvance(QChar('x')))
      return false;
  return true;
}

// The test run under the font configuration MonospaceIsSans.conf, where the
// family "monospace" resolves to the proportional DejaVu Sans.
bool UnderMonospaceIsSans()
{
  // An unset variable reads as an empty string, so an ordinary run gives false.
  return qEnvironmentVariable("FONTCONFIG_FILE").endsWith("/MonospaceIsSans.conf");
}

class Fonts : public testing::Test {
protected:
  void SetUp() override
  {
    for (int id = 0; id < FONT_SLOT_COUNT; ++id)
      ResetFont(id);
    // Done after the resets, so no measurement of an earlier case's fonts is left.
    ClearFontCaches();
  }
  // The default application font is taken once from the application's font,
  // so every case leaves that font as the process started with it.
  void TearDown() override { QApplication::setFont(m_appFont); }

private:
  const QFont m_appFont = QApplication::font();
};

TEST(FontTable, Slots)
{
  const FontPrefRecord* t = GetFontPrefs();
  for (int id = 0; id < FONT_SLOT_COUNT; ++id) {
    // The table is indexed by slot id, so position and id must agree.
    EXPECT_EQ(t[id].id, id);
    EXPECT_EQ(FindFontId(t[id].name), id);
  }
  EXPECT_STREQ(t[FONT_SRC_ASM_CODE].label, "Assembly Code");
  // The highest id is 10: "0x0a" finds it and "11" gives -1. Names and labels are both searched,
  // without regard to case.
  const struct {
    const char* text;
    int id;
  } cases[] = {{"Value", 1},   {"text", 0}, {"11", -1}, {"0x0a", 10}, {"font_console", 8},
               {"Line Numbers", 9}, {"-1", -1}, {"", -1},  {"nothing", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(FindFontId(c.text), c.id) << c.text;
}

TEST(FontText, Styles)
{
  // The code is four times the weight plus one for italic, so 75 * 4 + 1 is bold italic. Any
  // weight above 50 is written as bold, as 51 shows.
  EXPECT_EQ(FormatFontStyle(50 * 4), "Normal");
  EXPECT_EQ(FormatFontStyle(63 * 4), "Bold");
  EXPECT_EQ(FormatFontStyle(51 * 4), "Bold");
  EXPECT_EQ(FormatFontStyle(25 * 4 + 1), "Italic");
  EXPECT_EQ(FormatFontStyle(75 * 4 + 1), "Bold Italic");

  // Style names map to the weights 25, 50, 63 and 75, and "Oblique" counts as italic. This is no
  // exact inverse of the formatting: "Medium" gives 63, which is written back as "Bold".
  const struct {
    const char* style;
    int code;
  } cases[] = {{"Semibold", 75 * 4}, {"Oblique", 50 * 4 + 1}, {"Medium Italic", 63 * 4 + 1},
               {"Light", 25 * 4},    {"Black", 75 * 4},       {"Regular", 50 * 4},
               {"bold italic", 75 * 4 + 1}};
  for (const auto& c : cases)
    EXPECT_EQ(ParseFontStyle(c.style), c.code) << c.style;
}

TEST(FontText, ParseDescriptions)
{
  bool ok = false;
  // The three fields are separated by commas, and quotes around the family are removed.
  QFont f = ParseFontDescription("\"Courier New\", 10pt, Bold Italic", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(f.family(), "Courier New");
  EXPECT_EQ(f.pointSize(), 10);
  EXPECT_EQ(f.weight(), 75);
  EXPECT_TRUE(f.italic());

  // Sizes from 1 to 59 pass, with or without "pt". A missing or extra field, or a size that is no
  // number, fails.
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"X, 60pt, Normal", false}, {"X, 0pt, Normal", false}, {"X, 10pt", false},
               {"X, 1pt, Normal", true},   {"X, 59pt, Normal", true}, {"X, 10, Normal", true},
               {"X, abc, Normal", false},  {"X, 10pt, Bold, y", false}, {"", false}};
  for (const auto& c : cases) {
    // `ok` still holds the previous row's result, so the parser has to write it on success and on
    // failure alike.
    ParseFontDescription(c.text, &ok);
    EXPECT_EQ(ok, c.ok) << c.text;
  }
}

// Combines the slot reset of Fonts with a style name as parameter. Fonts already derives from
// testing::Test, so the parameter comes from WithParamInterface; TestWithParam would add a second
// testing::Test base.
class FontRoundTrip : public Fonts, public testing::WithParamInterface<const char*> {};

TEST_P(FontRoundTrip, DescriptionsOfEveryStyleAndSize)
{
  // The family the font matcher gives for the request, whatever fonts the machine has.
  const QString family = QFontInfo(QFont("DejaVu Serif")).family();
  // 1 and 59 are the limits the parser accepts.
  for (int size : {1, 8, 10, 33, 59}) {
    const QString text = QString("%1,  %2pt,  %3").arg(family).arg(size).arg(GetParam());
    bool ok = false;
    const QFont font = ParseFontDescription(text, &ok);
    ASSERT_TRUE(ok) << text.toStdString();
    // The text must come back the same by both routes: through the slot and directly from the
    // parsed font.
    SetGlobalFont(FONT_SRC_CODE, font, true);
    EXPECT_EQ(GetFontDescription(FONT_SRC_CODE), text);
    EXPECT_EQ(DescribeFont(font), text);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, FontRoundTrip, testing::Values("Normal", "Bold", "Italic", "Bold Italic"));

TEST_F(Fonts, DemiBoldReadsBackAsBold)
{
  bool ok = false;
  // DemiBold has weight 63 and is described as "Bold", which parses as 75, so one trip through the
  // text makes the font heavier.
  const QFont font = ParseFontDescription(DescribeFont(QFont("DejaVu Sans", 10, QFont::DemiBold)), &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(font.weight(), 75);
}

TEST_F(Fonts, DefaultApplicationFont)
{
  QFont* f = CreateDefaultAppFont();
  // Both calls return the same pointer: the font is shared and does not belong to the caller.
  EXPECT_EQ(f, CreateDefaultAppFont());
  EXPECT_EQ(f->pointSize(), 8);
  EXPECT_EQ(f->styleName(), "Normal");
  // The family comes from the application's font, while the size of 8 and the style are fixed.
  EXPECT_EQ(f->family(), QFontInfo(QApplication::font()).family());
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_APP), *f));
}

TEST_F(Fonts, SlotsFollowTheirDefaults)
{
  const QFont f("DejaVu Serif", 13);
  SetGlobalFont(FONT_APP, f, false);
  // Setting FONT_APP also replaces the application's own font, not just the slot.
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), QFontInfo(f).family());
  // These slots take FONT_APP as it is, while the code slots further down take its fixed-pitch
  // variant, so one change of FONT_APP reaches both groups.
  for (int slot : {FONT_APP, FONT_ITEM_NAME, FONT_TABLE_HEADER, FONT_CONSOLE})
    EXPECT_FALSE(FontsDiffer(GetFont(slot), f)) << slot;
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_APP_MONO), GetMonospaceFont(f)));
  for (int slot : {FONT_APP_MONO, FONT_ITEM_VALUE, FONT_SRC_CODE, FONT_SRC_ASM_CODE, FONT_ASM_CODE}) {
    EXPECT_TRUE(FixedPitch(GetFont(slot))) << slot;
    EXPECT_FALSE(FontsDiffer(GetFont(slot), GetFont(FONT_APP_MONO))) << slot;
  }
  // A default-constructed QFont is the application's font, so this slot follows it as well.
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_LINE_NUMBERS), QFont()));

  // A slot of its own is not moved by its default's slot.
  const QFont own("DejaVu Sans Mono", 7);
  SetGlobalFont(FONT_CONSOLE, own, true);
  SetGlobalFont(FONT_APP, QFont("DejaVu Sans", 15), false);
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_CONSOLE), own));
  EXPECT_EQ(QFontInfo(GetFont(FONT_ITEM_NAME)).pointSize(), 15);
  SetGlobalFont(FONT_APP, *CreateDefaultAppFont(), false);
}

TEST_F(Fonts, MonospaceVariant)
{
  const QFont mono("DejaVu Sans Mono", 9);
  EXPECT_TRUE(IsMonospaceFamily(mono));
  EXPECT_TRUE(IsMonospaceFamily(QFont("courier new")));
  // Where DejaVu Sans Mono is not installed, the name can resolve to a proportional font; the font
  // has to come back unchanged just when it really is fixed-pitch.
  if (FixedPitch(mono)) {
    EXPECT_EQ(GetMonospaceFont(mono), mono);
  }
  struct Case {
    const char* family;
    int size;
    int weight;
    bool italic;
  };
  for (const Case& c : {Case{"DejaVu Sans", 11, QFont::Bold, false}, Case{"DejaVu Serif", 9, QFont::Normal, true},
                        Case{"Courier New", 10, QFont::Normal, false}}) {
    const QFont variant = GetMonospaceFont(QFont(c.family, c.size, c.weight, c.italic));
    EXPECT_TRUE(FixedPitch(variant)) << c.family;
    EXPECT_TRUE(MeasuresFixedPitch(variant)) << c.family;
    EXPECT_EQ(variant.pointSize(), c.size) << c.family;
    EXPECT_EQ(variant.weight(), c.weight) << c.family;
    EXPECT_EQ(variant.italic(), c.italic) << c.family;
  }
  // One proportional family is enough, so the loop stops at the first; on a machine without any,
  // nothing is checked.
  for (const QString& family : QFontDatabase().families()) {
    if (!FixedPitch(QFont(family, 10))) {
      EXPECT_FALSE(MeasuresFixedPitch(QFont(family, 10))) << family.toStdString();
      break;
    }
  }
}

// Where the font matcher answers the typewriter request with a proportional
// font, the variant is the first installed family of the monospace names
// that measures fixed-pitch.
TEST_F(Fonts, AProportionalTypewriterFontIsNotTaken)
{
  // No font of this name is expected, so the style hint decides and the probe shows what the font
  // matcher offers as a typewriter font.
  QFont probe("unknown", 10);
  probe.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
  const QString typewriter = QFontInfo(probe).family();
  // The case needs a proportional typewriter font and is skipped elsewhere. Under
  // MonospaceIsSans.conf it is not skipped, so a fixed-pitch answer there fails at the next check
  // instead of passing unnoticed.
  if (!UnderMonospaceIsSans() && FixedPitch(probe))
    GTEST_SKIP() << "the typewriter font here, " << typewriter.toStdString() << ", is fixed-pitch";
  EXPECT_FALSE(FixedPitch(probe)) << typewriter.toStdString();
  const QFont variant = GetMonospaceFont(QFont("DejaVu Sans", 10, QFont::Bold, true));
  EXPECT_TRUE(FixedPitch(variant));
  EXPECT_NE(QFontInfo(variant).family(), typewriter);
  // Size, weight and slant of the request must survive the change of family.
  EXPECT_EQ(QFontInfo(variant).pointSize(), 10);
  EXPECT_EQ(QFontInfo(variant).weight(), QFont::Bold);
  EXPECT_TRUE(QFontInfo(variant).italic());
  if (UnderMonospaceIsSans()) {
    EXPECT_EQ(typewriter, "DejaVu Sans");
    EXPECT_EQ(QFontInfo(variant).family(), "DejaVu Sans Mono");
  }
}

TEST_F(Fonts, SetToTheDefaultLeavesNothingToSave)
{
  SetGlobalFont(FONT_ITEM_NAME, QFont("DejaVu Serif", 12), true);
  EXPECT_TRUE(GetUserChosenFont(FONT_ITEM_NAME, nullptr));
  const QFont copy = GetDefaultFont(FONT_ITEM_NAME);
  // Choosing the default as the user's font removes the choice, after which the slot follows
  // FONT_APP again.
  SetGlobalFont(FONT_ITEM_NAME, copy, true);
  EXPECT_FALSE(GetUserChosenFont(FONT_ITEM_NAME, nullptr));
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_ITEM_NAME), GetFont(FONT_APP)));
  SetGlobalFont(FONT_SLOT_COUNT, QFont("DejaVu Serif", 12), true);  // ignored
  SetGlobalFont(-1, QFont("DejaVu Serif", 12), true);
}

TEST_F(Fonts, SessionFontLeavesTheUsersChoice)
{
  const QFont chosen("DejaVu Sans Mono", 12);
  SetGlobalFont(FONT_SRC_CODE, chosen, true);
  const QFont session("DejaVu Serif", 14);
  SetGlobalFont(FONT_SRC_CODE, session, false);
  EXPECT_EQ(QFontInfo(GetFont(FONT_SRC_CODE)).family(), QFontInfo(session).family());
  QFont saved;
  // The user's choice is read separately from the font in effect, which is the session's at this
  // point.
  ASSERT_TRUE(GetUserChosenFont(FONT_SRC_CODE, &saved));
  EXPECT_FALSE(FontsDiffer(saved, chosen));

  // Going back to the default for the session changes what the slot shows, but the 12-point choice
  // stays available for saving.
  SetGlobalFont(FONT_SRC_CODE, GetDefaultFont(FONT_SRC_CODE), false);
  EXPECT_FALSE(FontsDiffer(GetFont(FONT_SRC_CODE), GetDefaultFont(FONT_SRC_CODE)));
  ASSERT_TRUE(GetUserChosenFont(FONT_SRC_CODE, &saved));
  EXPECT_FALSE(FontsDiffer(saved, chosen));
}

TEST_F(Fonts, Metrics)
{
  // 11 is the first id past the table: sizes are then 0 and the metrics pointer is null.
  EXPECT_EQ(GetTextWidth(11, "x"), 0);
  EXPECT_EQ(GetLineHeight(11), 0);
  EXPECT_EQ(GetFontMetrics(11), nullptr);
  EXPECT_EQ(GetFontMetrics(-1), nullptr);

  QFontMetrics* m = GetFontMetrics(FONT_ITEM_NAME);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetFontMetrics(FONT_ITEM_NAME), m) << "cached";
  EXPECT_EQ(GetTextWidth(FONT_ITEM_NAME, "Hello"), QFontMetrics(GetFont(FONT_ITEM_NAME)).horizontalAdvance("Hello"));
  EXPECT_GE(GetLineHeight(FONT_ITEM_NAME), m->height());
  EXPECT_GE(GetLineHeight(FONT_ITEM_NAME), m->lineSpacing());

  const int average = GetAverageCharWidth();
  // The average has to lie between a narrow and a wide letter of FONT_ITEM_NAME, the slot it is
  // measured in.
  EXPECT_GT(average, m->horizontalAdvance('i'));
  EXPECT_LT(average, m->horizontalAdvance('W'));
  SetGlobalFont(FONT_ITEM_NAME, QFont("DejaVu Sans", 30), true);
  // Going from the default 8 points to 30 is a factor of 3.75, so a result above twice the old one
  // cannot be the cached average.
  EXPECT_GT(GetAverageCharWidth(), 2 * average) << "recomputed for the new font";
  EXPECT_GT(GetLineHeight(FONT_ITEM_NAME), 30);
}

TEST_F(Fonts, StrokeWidth)
{
  QFont normal("DejaVu Sans Mono", 20);
  QFont bold = normal;
  bold.setWeight(QFont::Bold);
  const int thin = GetStrokeWidth(normal);
  EXPECT_GE(thin, 1);
  // At 20 points the bold stroke is wide enough to differ from the normal one by at least a whole
  // pixel.
  EXPECT_GT(GetStrokeWidth(bold), thin);
  QFont tiny("DejaVu Sans", 1);
  // At 1 point a stroke is thinner than a pixel, so the result has to be raised to 1.
  EXPECT_GE(GetStrokeWidth(tiny), 1);
}

TEST_F(Fonts, DescriptionOfAnIdOutsideTheTableIsNormal)
{
  // Just the ending is compared, since an id without a slot still gives a description, whose
  // family and size are left open here.
  EXPECT_TRUE(GetFontDescription(11).endsWith("pt,  Normal"));
}

}  // namespace
