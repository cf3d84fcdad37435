// Opens arbitrary bytes as a program file with debug information and walks
// every table the engine hands out, touching the first and last byte of each
// piece of data, so that a read past the image shows up.
#include "core/ErrorTable.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfSymbols.h"
#include "tests/symbols/elf/ElfQueryWalk.h"
#include "tests/support/SanitizerDefaults.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// libFuzzer calls the initializer once before the first input, so the error table and report
// callback are ready when a file is opened. Each input then goes into an in-memory file that is
// opened by path, walked and closed. Whatever the walk reads is added to this variable, and
// because it is volatile the compiler can't drop those reads.
volatile U32 sink;

void Touch(const U8* data, U32 size)
{
  if (data && size) {
    sink += data[0];
    sink += data[size - 1];
  }
}

void Touch(const char* text)
{
  // strlen reads up to the terminator, so a string without one runs on past its data.
  if (text)
    sink += static_cast<U32>(std::strlen(text));
}

void FormatReport(const ELF_REPORT* report)
{
  ErrorTableRecord record;
  if (ERR_FormatReport(report, &record) == 0)
    Touch(record.text);
  Touch(report->text);
}

void Walk(ELF_FILE* file)
{
  sink += ELF_GetEntryPoint(file) + ELF_GetFileClass(file) + ELF_GetByteOrder(file);
  U64 lowest;
  sink += static_cast<U32>(ELF_GetLowestLoadAddr(file, &lowest));
  for (U32 i = 0; i < ELF_GetSegmentCount(file); ++i) {
    Touch(ELF_GetSegmentData(file, i), ELF_GetSegmentFileSize(file, i));
    sink += ELF_GetSegmentSectionOffset(file, i);
  }
  for (U32 i = 0; i < ELF_GetSectionCount(file); ++i) {
    Touch(ELF_GetSectionName(file, i));
    Touch(ELF_GetSectionData(file, i), ELF_GetSectionSize(file, i));
    // The length is fixed at 1, so for an empty section only a null pointer stops the read.
    Touch(ELF_GetSectionDataAt(file, i, ELF_GetSectionSize(file, i) / 2), 1);
    const U32 entsize = ELF_GetSectionEntSize(file, i);
    if (entsize) {
      ELF_RELOC_ENTRY e;
      const U32 count = ELF_GetSectionSize(file, i) / entsize;
      // First, middle, last and one past the end: 10 entries give 0, 5, 9 and 10. A section
      // smaller than one entry has count 0, and count - 1 wraps to 0xFFFFFFFF.
      for (U32 k : {0u, count / 2, count - 1, count})
        if (ELF_GetRelocEntry(file, i, k, &e) == 0)
          sink += e.offset + e.symbolIndex;
    }
  }
  for (U32 i = 0; i < ELF_GetSymCount(file); ++i) {
    const ELF_SYM_HANDLE h = ELF_GetSymHandle(file, static_cast<I32>(i));
    Touch(ELF_GetSymName(h));
    const U32 value = ELF_GetSymValue(h);
    sink += static_cast<U32>(ELF_FindSymByAddr(file, value, true));
    // Looks up the first address after the symbol: value 0x100 with size 0x20 asks for 0x120.
    sink += static_cast<U32>(ELF_FindSymByAddr(file, value + ELF_GetSymEntry(file, i)->st_size, false));
  }
  sink += ELF_GetUnitCount(file);
  tarsus::test::WalkDebugInfo(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
  ERR_Init();
  ELF_ReportCallback = FormatReport;
  ELF_SetInstAlignment(2);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  // The engine opens a path: give it a file in memory.
  static const int fd = memfd_create("elf", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  // The descriptor is reused, so without the truncation a 100-byte input after a 400-byte one
  // would keep 300 old bytes.
  if (fd < 0 || ftruncate(fd, 0) != 0)
    return 0;
  if (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
    return 0;
  if (ELF_FILE* file = ELF_Open(path.c_str(), true)) {
    Walk(file);
    ELF_Close(file);
  }
  return 0;
}
