/*
 * Answers a preference id in two steps: the installed reader is asked first, and when there is
 * none or it declines, a small built-in table gives the default. Numbers and texts have separate
 * readers and tables but take the same path. Each lookup loads its reader pointer once, so the
 * pointer it tests is the one it calls, even if another is installed in between.
 */
#include "core/PrefValues.h"

#include <atomic>

namespace {
std::atomic<PREF_VALUE_READER> g_reader{nullptr};
std::atomic<PREF_TEXT_READER> g_textReader{nullptr};

struct PrefDefault {
  int id;
  I64 value;
};
// The values that hold until the system-variable table answers; they equal its defaults.
const PrefDefault kDefaults[] = {
  {VAR_ACCESS_WIDTH, 0},
  {VAR_BREAKPOINT_TYPE, 0},
  {VAR_ALLOW_BMA_EMULATION, 0},
  {VAR_TARGET_POWER_ON, 0},
  {PREF_SHOW_SYMBOL_ICONS, 0},
  {PREF_SHOW_PROJECT_WARNINGS_DIALOG, 1},
  {PREF_SHOW_CHAR_TEXT, 1},
  {PREF_SHOW_SHORT_TEXT, 0},
  {PREF_SHOW_INT_TEXT, 0},
  {PREF_SHOW_CHAR_PTR_TEXT, 1},
  {PREF_SHOW_SHORT_PTR_TEXT, 0},
  {PREF_SHOW_INT_PTR_TEXT, 0},
  {PREF_DIALOG_SHOW_DNSA, 1},
  {PREF_MAX_SYMBOL_MEMBERS, 512},
  {PREF_SHOW_TOOLTIPS, 1},
  {PREF_SESSION_SAVE_FLAGS, 0},
  {PREF_CALLSTACK_DEPTH_LIMIT, 50},
  {PREF_LOCK_HEADER_BAR, 1},
};

struct PrefTextDefault {
  int id;
  const char* text;
};
const PrefTextDefault kTextDefaults[] = {
  {VAR_MEM_ZONE_RUNNING, "Default"},
};
}  // namespace

void SetPrefValueReader(PREF_VALUE_READER reader)
{
  g_reader.store(reader);
}

// Writes value only on a match, so a caller can preset it to what an unlisted id should give.
bool GetPrefDefault(int id, I64* value)
{
  for (const PrefDefault& d : kDefaults) {
    if (d.id == id) {
      *value = d.value;
      return true;
    }
  }
  return false;
}

// An id that has neither an answer from the reader nor a table entry gives 0, the preset that
// GetPrefDefault leaves alone.
I64 GetPrefValue(int id)
{
  I64 value = 0;
  const PREF_VALUE_READER reader = g_reader.load();
  if (reader && reader(id, &value))
    return value;
  GetPrefDefault(id, &value);
  return value;
}

void SetPrefTextReader(PREF_TEXT_READER reader)
{
  g_textReader.store(reader);
}

bool GetPrefTextDefault(int id, QString* text)
{
  for (const PrefTextDefault& d : kTextDefaults) {
    if (d.id == id) {
      *text = QString::fromLatin1(d.text);
      return true;
    }
  }
  return false;
}

// As for numbers, with the empty string for an id found nowhere.
QString GetPrefText(int id)
{
  QString text;
  const PREF_TEXT_READER reader = g_textReader.load();
  if (reader && reader(id, &text))
    return text;
  GetPrefTextDefault(id, &text);
  return text;
}
