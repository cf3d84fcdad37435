// Replaces one debug section of a real program file with damaged bytes and
// asks the loaded file every debug-information question. The input: byte 0
// chooses the section, byte 1 whether the section is cut short first (bit 0)
// and the program (bit 1: DWARF 5, else DWARF 4 with type units), bytes 2-5
// the cut length or the offset of the patch, the rest the bytes written over
// the section. An empty patch leaves the section as it is.
#include "core/ErrorTable.h"
#include "symbols/elf/Elf.h"
#include "tests/symbols/elf/ElfQueryWalk.h"
#include "tests/support/SanitizerDefaults.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::vector<U8> templates[2];

void DropReport(const ELF_REPORT* report)
{
  ErrorTableRecord record;
  ERR_FormatReport(report, &record);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  ERR_Init();
  ELF_ReportCallback = DropReport;
  ELF_SetInstAlignment(2);
  ELF_SetSpRegIndex(13);
  std::ifstream dwarf4(TARSUS_FUZZ_TEMPLATES, std::ios::binary);
  templates[0].assign(std::istreambuf_iterator<char>(dwarf4), {});
  std::ifstream dwarf5(TARSUS_FUZZ_TEMPLATES_D5, std::ios::binary);
  templates[1].assign(std::istreambuf_iterator<char>(dwarf5), {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 6)
    return 0;
  const std::vector<U8>& original = templates[(data[1] >> 1) & 1];
  if (original.empty())
    return 0;
  const auto& names = tarsus::test::DebugSectionNames();
  const std::string& section = names[data[0] % names.size()];
  U32 value = 0;
  std::memcpy(&value, data + 2, 4);
  const bool cut = data[1] & 1;
  const std::vector<U8> patch(data + 6, data + size);
  const std::vector<U8> image =
      tarsus::test::DamageSection(original, section, cut ? value : 0xFFFFFFFF, cut ? 0 : value, patch);

  static const int fd = memfd_create("dwarf", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0 ||
      pwrite(fd, image.data(), image.size(), 0) != static_cast<ssize_t>(image.size()))
    return 0;
  if (ELF_FILE* file = ELF_Open(path.c_str(), true)) {
    tarsus::test::WalkDebugInfo(file);
    ELF_Close(file);
  }
  return 0;
}
