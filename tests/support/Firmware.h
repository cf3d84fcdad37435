// The test firmware built by firmware/CMakeLists.txt, as the tests see it.
#pragma once

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/Missing.h"

namespace tarsus::test {

struct FirmwareVariant {
  std::string name;     // e.g. "demo_O0_d5"
  std::string opt;      // "O0", "O1", "O2" or "Os"
  int dwarf = 0;        // 4 or 5
  bool bigEndian = false;
  std::string cpu;      // the firmware build's CPU flag set
  std::set<std::string> features;  // "cxx", "nostdlib", "relocs", "big-endian", ...

  bool Has(const std::string& feature) const { return features.count(feature) != 0; }
  std::string Elf() const;                         // <dir>/<name>.elf
  std::string Copy(const std::string& ext) const;  // <dir>/<name>.<ext>: "hex", "srec", "bin"
  std::string Object(const std::string& unit) const;  // <dir>/<name>/<unit>.o
};

// Names a variant in a parameterised test's output.
inline void PrintTo(const FirmwareVariant& v, std::ostream* os)
{
  *os << v.name;
}

// The bytes of a file (empty when it cannot be read).
std::vector<unsigned char> ReadBytes(const std::string& path);

// Folder of the built firmware.
std::string FirmwareDir();

// Every variant listed in the firmware manifest (empty without the cross toolchain).
const std::vector<FirmwareVariant>& FirmwareVariants();

// The variant of that name, or nullptr.
const FirmwareVariant* FindFirmware(const std::string& name);

// True when the firmware was built and the cross tools are in PATH.
bool HaveFirmware();

// Why firmware tests are skipped, for GTEST_SKIP().
std::string NoFirmwareReason();

}  // namespace tarsus::test

// Skips the current test (or fails it, see Missing.h) when the cross
// toolchain or the firmware is missing.
#define TARSUS_REQUIRE_FIRMWARE() \
  TARSUS_REQUIRE(::tarsus::test::HaveFirmware() ? std::string() : ::tarsus::test::NoFirmwareReason())
