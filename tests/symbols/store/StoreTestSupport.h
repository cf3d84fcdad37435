// Helpers of the store's tests: the store filled from a firmware variant with
// the Cortex-M core answering, and plain texts of store answers.
#pragma once

#include "symbols/store/ElfApi.h"
#include "tests/support/Firmware.h"
#include "tests/symbols/support/CoreStandIn.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tarsus::test {

// Loads the variant into the store with the variant's core services
// installed; empties the store and removes them again when it ends.
class LoadedVariant {
public:
  explicit LoadedVariant(const FirmwareVariant& variant);
  ~LoadedVariant();
  LoadedVariant(const LoadedVariant&) = delete;
  LoadedVariant& operator=(const LoadedVariant&) = delete;

  bool Ok() const { return ok_; }
  const CoreStandIn& Core() const { return *core_; }

private:
  std::unique_ptr<CoreStandIn> core_;
  bool ok_ = false;
};

// Every variant of the firmware, for loops with SCOPED_TRACE.
const std::vector<FirmwareVariant>& Variants();

// The first symbol of that plain name among the globals, functions, types
// and symbol-table entries; 0 when none.
ELF_SYM_HANDLE FindNamed(const QString& name, bool symbolTable = false);
// The function of that name (a subprogram with an address range).
ELF_SYM_HANDLE FindFunction(const QString& name);
// The plain name's last component of a demangled name: "geo::Rect::area() const" gives "area".
std::string ShortFunctionName(const std::string& demangled);
// The folder of the firmware's sources, with a trailing slash.
std::string SourceDir();
// Template arguments are spelt differently by the compiler's names and the
// demangler ("long long int", "long long"): names compare without them.
std::string WithoutTemplateArgs(const std::string& name);
// Short names (ShortFunctionName) of the mangled names among these, by mangled name.
std::map<std::string, std::string> Demangled(const std::set<std::string>& names);
// The path of a location's file and its line, "path:line".
std::string PlaceText(const CSrcLoc& loc);

}  // namespace tarsus::test
