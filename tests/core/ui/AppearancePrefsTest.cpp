/*
 * Checks how colour and font choices travel between the values in effect and the settings store.
 * Each case starts from an emptied store, reset preferences and a fresh load, then changes values
 * through the setters or the store, and looks at the stored strings or at what a load makes of
 * them. The last argument of the setters decides whether a change counts as the user's choice,
 * which is saved, or lasts for the session.
 */
#include "core/ui/AppearancePrefs.h"

#include "core/SettingsStore.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "tests/core/ui/TestPalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>

namespace {

const QStringList kColors{"AppData", "Preferences", "Colors"};
const QStringList kFonts{"AppData", "Preferences", "Fonts"};

QString Stored(const QStringList& groups, const char* name)
{
  return GetSetting(groups, name, "<none>").toString();
}

class AppearancePrefs : public testing::Test {
protected:
  void SetUp() override
  {
    UseTestPalette();
    // keys() builds a separate list, so removing entries does not disturb the loop.
    for (const QString& key : GetSettingsMap().keys())
      RemoveSetting(key);
    // Drops what an earlier case left in memory; the load after it then finds an empty store.
    ResetAppearancePrefs();
    LoadAppearancePrefs();
  }
  // The application's font outlives the case; the next case, in any order,
  // starts from the one the process started with.
  void TearDown() override { QApplication::setFont(m_appFont); }

private:
  // Taken when the fixture object is constructed, which googletest does before SetUp, so it
  // predates every change the case makes.
  const QFont m_appFont = QApplication::font();
};

TEST_F(AppearancePrefs, NothingStoredGivesTheDefaults)
{
  // The default is a placeholder, and this getter returns it raw; GetPrefColor would resolve it to
  // a palette colour.
  EXPECT_EQ(GetColorPrefValue(COLOR_SELECTION_HIGHLIGHT), 0xFF000003u);
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(0x77, 0xFF, 0x6D));
  SaveAppearancePrefs();
  // Defaults are not written, so a save without choices leaves the store empty.
  EXPECT_TRUE(GetSettingsMap().isEmpty());
}

TEST_F(AppearancePrefs, ChoicesSurviveSaveAndLoad)
{
  SetColorPref(COLOR_PC_ACTIVE, qRgb(0x12, 0x34, 0x56), true);
  SetColorPref(COLOR_LOGGING_USER, qRgb(0xAB, 0xCD, 0xEF), true);
  SetGlobalFont(FONT_SRC_CODE, QFont("DejaVu Sans Mono", 12, QFont::Bold), true);
  SetGlobalFont(FONT_APP, QFont("DejaVu Serif", 9, QFont::Normal, true), true);
  SaveAppearancePrefs();
  EXPECT_EQ(Stored(kColors, "COLOR_PC_ACTIVE"), "#123456");
  EXPECT_EQ(Stored(kColors, "COLOR_LOGGING_USER"), "#abcdef");
  EXPECT_EQ(Stored(kColors, "COLOR_PC_INACTIVE"), "<none>");
  EXPECT_EQ(Stored(kFonts, "FONT_SRC_CODE"), "DejaVu Sans Mono,  12pt,  Bold");
  EXPECT_EQ(Stored(kFonts, "FONT_APP"), "DejaVu Serif,  9pt,  Italic");
  EXPECT_EQ(Stored(kFonts, "FONT_ITEM_NAME"), "<none>") << "follows slot 0; not chosen";

  // The reset clears the values in memory but not the store, so what the load brings back must
  // come from the stored strings.
  ResetAppearancePrefs();
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(0x77, 0xFF, 0x6D));
  LoadAppearancePrefs();
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(GetUserColorPrefValue(COLOR_LOGGING_USER), qRgb(0xAB, 0xCD, 0xEF));
  EXPECT_EQ(GetFontDescription(FONT_SRC_CODE), "DejaVu Sans Mono,  12pt,  Bold");
  EXPECT_EQ(GetFontDescription(FONT_APP), "DejaVu Serif,  9pt,  Italic");
  // FONT_CONSOLE has no choice of its own and takes its family from FONT_APP.
  EXPECT_EQ(QFontInfo(GetFont(FONT_CONSOLE)).family(), "DejaVu Serif");

  // Choosing the default again removes the stored key.
  SetColorPref(COLOR_PC_ACTIVE, 0xFF77FF6D, true);
  SetGlobalFont(FONT_SRC_CODE, GetDefaultFont(FONT_SRC_CODE), true);
  SaveAppearancePrefs();
  EXPECT_EQ(Stored(kColors, "COLOR_PC_ACTIVE"), "<none>");
  EXPECT_EQ(Stored(kFonts, "FONT_SRC_CODE"), "<none>");
}

// "Edit.Color" and "Edit.Font" change the session only: what the user saved stays,
// also when the command sets the default back.
TEST_F(AppearancePrefs, SessionChangesKeepTheSavedChoice)
{
  SetColorPref(COLOR_PC_ACTIVE, qRgb(0x12, 0x34, 0x56), true);
  SetGlobalFont(FONT_SRC_CODE, QFont("DejaVu Sans Mono", 12, QFont::Bold), true);
  SaveAppearancePrefs();

  // As a user choice this value would remove the stored key, as the case above shows; as a session
  // change it must leave "#123456" in place.
  SetColorPref(COLOR_PC_ACTIVE, 0xFF77FF6D, false);
  SetColorPref(COLOR_PC_INACTIVE, qRgb(1, 2, 3), false);
  SetGlobalFont(FONT_SRC_CODE, GetDefaultFont(FONT_SRC_CODE), false);
  SetGlobalFont(FONT_ASM_CODE, QFont("DejaVu Serif", 20), false);
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(0x77, 0xFF, 0x6D));
  SaveAppearancePrefs();

  EXPECT_EQ(Stored(kColors, "COLOR_PC_ACTIVE"), "#123456");
  EXPECT_EQ(Stored(kColors, "COLOR_PC_INACTIVE"), "<none>");
  EXPECT_EQ(Stored(kFonts, "FONT_SRC_CODE"), "DejaVu Sans Mono,  12pt,  Bold");
  EXPECT_EQ(Stored(kFonts, "FONT_ASM_CODE"), "<none>");
}

TEST_F(AppearancePrefs, StoredValuesThatAreNotApplied)
{
  SetSetting(kColors, "COLOR_PC_ACTIVE", "no colour");
  SetSetting(kColors, "COLOR_PC_INACTIVE", "#000003");
  SetSetting(kFonts, "FONT_ITEM_VALUE", "DejaVu Serif,  20pt,  Bold");
  SetSetting(kFonts, "FONT_CONSOLE", "DejaVu Serif,  20pt,  Bold");
  // A size of 60 points is above the accepted maximum of 59, and the next entry lacks the commas
  // that separate family, size and style.
  SetSetting(kFonts, "FONT_SRC_CODE", "DejaVu Serif,  60pt,  Bold");
  SetSetting(kFonts, "FONT_ASM_CODE", "DejaVu Serif 20pt");
  ResetAppearancePrefs();
  LoadAppearancePrefs();
  // Text that is no colour reads as black, not as the default 0x77FF6D.
  EXPECT_EQ(GetPrefColor(COLOR_PC_ACTIVE), QColor(Qt::black));
  EXPECT_EQ(GetColorPrefValue(COLOR_PC_INACTIVE), 0xFF000003u) << "a stored placeholder stays one";
  // The stored "#000003" gains full alpha and becomes 0xFF000003, the placeholder that the test
  // palette resolves to this colour.
  EXPECT_EQ(GetPrefColor(COLOR_PC_INACTIVE), QColor(0x30, 0x60, 0x90));
  for (int slot : {FONT_ITEM_VALUE, FONT_CONSOLE, FONT_SRC_CODE, FONT_ASM_CODE})
    EXPECT_FALSE(GetUserChosenFont(slot, nullptr)) << slot;
}

}  // namespace
