// Loading, saving and resetting the colours and fonts the user chose, in the
// settings map under AppData/Preferences/Colors and .../Fonts.
#pragma once

void ResetAppearancePrefs();
void LoadAppearancePrefs();
void SaveAppearancePrefs();
