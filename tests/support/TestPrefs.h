// Preference values for tests, in place of the system-variable table.
#pragma once

#include "core/PrefValues.h"

#include <map>

// All instances share one table and one reader, so only one should live at a time: destroying it
// removes the reader and empties the table.
class TestPrefs {
public:
  TestPrefs() { SetPrefValueReader(Read); }
  ~TestPrefs()
  {
    SetPrefValueReader(nullptr);
    Values().clear();
  }
  TestPrefs(const TestPrefs&) = delete;
  TestPrefs& operator=(const TestPrefs&) = delete;

  void Set(int id, I64 value) { Values()[id] = value; }

private:
  static std::map<int, I64>& Values()
  {
    static std::map<int, I64> values;
    return values;
  }
  static bool Read(int id, I64* value)
  {
    // An id that was not set returns false and leaves *value untouched.
    const auto it = Values().find(id);
    if (it == Values().end())
      return false;
    *value = it->second;
    return true;
  }
};
