#include "core/PrefValues.h"

#include <atomic>

namespace {
std::atomic<PREF_VALUE_READER> g_reader{nullptr};

I64 DefaultPrefValue(int id)
{
  switch (id) {
  case PREF_SHOW_PROJECT_WARNINGS_DIALOG:
  case PREF_DIALOG_SHOW_DNSA:
    return 1;
  default:
    return 0;
  }
}
}  // namespace

void SetPrefValueReader(PREF_VALUE_READER reader)
{
  g_reader.store(reader);
}

I64 GetPrefValue(int id)
{
  I64 value = 0;
  const PREF_VALUE_READER reader = g_reader.load();
  if (reader && reader(id, &value))
    return value;
  return DefaultPrefValue(id);
}
