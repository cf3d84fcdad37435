#include "core/ui/AppearancePrefs.h"

#include "core/SettingsStore.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"

namespace {

const QStringList kColorGroups{"AppData", "Preferences", "Colors"};
const QStringList kFontGroups{"AppData", "Preferences", "Fonts"};

QString ColorText(U32 value)
{
  return QColor::fromRgba(value).name();
}

}  // namespace

void ResetAppearancePrefs()
{
  for (int id = 0; id < FONT_SLOT_COUNT; ++id)
    ResetFont(id);
  for (int id = 0; id < COLOR_PREF_COUNT; ++id)
    ResetColorPref(id);
  SetBacktraceSelected(false);
}

void LoadAppearancePrefs()
{
  const ColorPrefRecord* defaults = GetDefaultColorPrefs();
  for (int id = 0; id < COLOR_PREF_COUNT; ++id) {
    const QString text = GetSetting(kColorGroups, defaults[id].name, ColorText(defaults[id].value)).toString();
    // A text that names no colour gives opaque black; placeholders come back as themselves.
    const QRgb value = QColor::isValidColor(text) ? QColor(text).rgb() : qRgb(0, 0, 0);
    SetColorPref(id, value, true);
  }
  const FontPrefRecord* fontSlots = GetFontPrefs();
  for (int id = 0; id < FONT_SLOT_COUNT; ++id) {
    // Table values and the console follow their defaults whatever is stored.
    if (id == FONT_ITEM_VALUE || id == FONT_CONSOLE || !HasSetting(kFontGroups, fontSlots[id].name))
      continue;
    bool ok = false;
    const QFont font = ParseFontDescription(GetSetting(kFontGroups, fontSlots[id].name).toString(), &ok);
    if (ok)
      SetGlobalFont(id, font, true);
  }
}

void SaveAppearancePrefs()
{
  // What is saved is what the user chose, not what a session command set:
  // a project script's colour or font change never replaces the user's choice.
  const ColorPrefRecord* defaults = GetDefaultColorPrefs();
  for (int id = 0; id < COLOR_PREF_COUNT; ++id) {
    const U32 chosen = GetUserColorPrefValue(id);
    if (GetSystemColor(int(chosen)) != GetSystemColor(int(defaults[id].value)))
      SetSetting(kColorGroups, defaults[id].name, ColorText(chosen));
    else
      RemoveSetting(MakeSettingsKey(kColorGroups, defaults[id].name));
  }
  const FontPrefRecord* fontSlots = GetFontPrefs();
  for (int id = 0; id < FONT_SLOT_COUNT; ++id) {
    QFont chosen;
    if (GetUserChosenFont(id, &chosen))
      SetSetting(kFontGroups, fontSlots[id].name, DescribeFont(chosen));
    else
      RemoveSetting(MakeSettingsKey(kFontGroups, fontSlots[id].name));
  }
}
