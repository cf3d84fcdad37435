/*
 * Pins the string hash to fixed values and a 28-bit limit, then checks that preference lookups use
 * built-in defaults unless an installed reader supplies a value.
 */
#include "core/PrefValues.h"
#include "core/StringHash.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Values of the classic hash over UTF-16 code units, as stored in settings
// written by earlier versions; the emoji takes two code units.
TEST(StringHash, StableValues)
{
  // Each step multiplies by 16 and adds the code unit: "ab" is 97 * 16 + 98 = 1650. Changed
  // results would no longer match stored hashes.
  const struct {
    QString text;
    U32 hash;
  } cases[] = {{"", 0},
               {"a", 97},
               {"ab", 1650},
               {"abcdefgh", 144355384},
               {"Do not show again", 75805822},
               {"Close this Session?", 26423967},
               {QString::fromUtf8("\xF0\x9F\x98\x80"), 942544}};
  for (const auto& c : cases)
    EXPECT_EQ(StringHash(c.text), c.hash) << c.text.toStdString();
}

TEST(StringHash, StaysBelowTheReservedValue)
{
  QString text;
  for (int i = 0; i < 5000; ++i) {
    // Large code units fill the upper bits quickly, so the limit is tested at every length.
    text.append(QChar(ushort(0xFFFF - i * 7)));
    ASSERT_LE(StringHash(text), 0x0FFFFFFFu);
  }
}

I64 g_symbolIcons = 1;
bool ReadSymbolIconsOnly(int id, I64* value)
{
  // Returning false makes GetPrefValue fall back to its default.
  if (id != PREF_SHOW_SYMBOL_ICONS)
    return false;
  *value = g_symbolIcons;
  return true;
}

TEST(PrefValues, DefaultsUntilTheTableAnswers)
{
  SetPrefValueReader(nullptr);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_SYMBOL_ICONS), 0);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_PROJECT_WARNINGS_DIALOG), 1);
  EXPECT_EQ(GetPrefValue(PREF_DIALOG_SHOW_DNSA), 1);
  EXPECT_EQ(GetPrefValue(PREF_SESSION_SAVE_FLAGS), 0);
  EXPECT_EQ(GetPrefValue(PREF_MAX_SYMBOL_MEMBERS), 512);
  SetPrefValueReader(ReadSymbolIconsOnly);
  EXPECT_EQ(GetPrefValue(PREF_SHOW_SYMBOL_ICONS), 1);
  EXPECT_EQ(GetPrefValue(PREF_DIALOG_SHOW_DNSA), 1);
  // The reader is global and would otherwise affect later tests.
  SetPrefValueReader(nullptr);
}

}  // namespace
