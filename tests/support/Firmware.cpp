/*
 * Serves the test firmware's file paths and its list of variants, read from variants.txt in the
 * folder the build defines. The list is loaded on first use and kept, and both the lookup by name
 * and the presence check go through it, so a manifest written later in the process goes unnoticed.
 */
#include "tests/support/Firmware.h"

#include "tests/support/ToolRunner.h"

#include <fstream>
#include <iterator>
#include <sstream>

#ifndef TARSUS_FIRMWARE_DIR
#error "TARSUS_FIRMWARE_DIR must be defined by the build"
#endif

namespace tarsus::test {

std::string FirmwareVariant::Elf() const
{
  return FirmwareDir() + "/" + name + ".elf";
}

std::string FirmwareVariant::Copy(const std::string& ext) const
{
  return FirmwareDir() + "/" + name + "." + ext;
}

std::string FirmwareVariant::Object(const std::string& unit) const
{
  return FirmwareDir() + "/" + name + "/" + unit + ".o";
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator takes the raw bytes; istream_iterator would skip those that look like
  // whitespace.
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::string FirmwareDir()
{
  return TARSUS_FIRMWARE_DIR;
}

namespace {

// One variant per line, as blank-separated key=value fields in any order; unknown keys are
// ignored. A dwarf value must start with a number, or std::stoi throws.
std::vector<FirmwareVariant> LoadManifest()
{
  std::vector<FirmwareVariant> variants;
  std::ifstream in(FirmwareDir() + "/variants.txt");
  std::string line;
  while (std::getline(in, line)) {
    FirmwareVariant v;
    std::istringstream fields(line);
    std::string field;
    while (fields >> field) {
      size_t eq = field.find('=');
      if (eq == std::string::npos)
        continue;
      // Only the first '=' splits, so "cpu=a=b" gives the value "a=b".
      std::string key = field.substr(0, eq);
      std::string value = field.substr(eq + 1);
      if (key == "name")
        v.name = value;
      else if (key == "opt")
        v.opt = value;
      else if (key == "dwarf")
        v.dwarf = std::stoi(value);
      else if (key == "endian")
        v.bigEndian = value == "big";
      else if (key == "cpu")
        v.cpu = value;
      else if (key == "features" && value != "-") {
        // "cxx,relocs" becomes two features; a lone "-" adds none.
        std::istringstream list(value);
        std::string item;
        while (std::getline(list, item, ','))
          v.features.insert(item);
      }
    }
    // Drops blank lines too.
    if (!v.name.empty())
      variants.push_back(v);
  }
  return variants;
}

}  // namespace

const std::vector<FirmwareVariant>& FirmwareVariants()
{
  static const std::vector<FirmwareVariant> variants = LoadManifest();
  return variants;
}

const FirmwareVariant* FindFirmware(const std::string& name)
{
  // The returned pointer stays valid because the static list never changes.
  for (const FirmwareVariant& v : FirmwareVariants())
    if (v.name == name)
      return &v;
  return nullptr;
}

bool HaveFirmware()
{
  static const bool have = !FirmwareVariants().empty() && HaveProgram("arm-none-eabi-readelf");
  return have;
}

std::string NoFirmwareReason()
{
  return "cross toolchain (arm-none-eabi-*) or the test firmware is missing; "
         "the README's test command installs and builds them";
}

}  // namespace tarsus::test
