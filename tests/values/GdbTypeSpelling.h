// gdb's type names in the system's spelling, for the tests that compare the
// value layer's TYPE with gdb's `whatis` and `ptype`.
#pragma once

#include "core/TypeNames.h"
#include "tests/support/TestRegex.h"

#include <string>

namespace tarsus::test {

// Short integer names ("uint", "long ulong"), no blank before "*" or "[",
// and a pointer or reference to an array after the bounds, as the system
// builds names from the inside out: gdb's "T(&)[2]" is "T[2]&".
inline std::string SystemSpelling(const std::string& gdbType)
{
  std::string text = NormalizeTypeName(QString::fromStdString(gdbType)).toStdString();
  for (const char* mark : {" *", " ["})
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
      text.erase(at, 1);
  static const Regex toArray(R"(\(([*&]+)\)((?:\[\d+\])+))");
  return toArray.Replace(text, "$2$1");
}

}  // namespace tarsus::test
