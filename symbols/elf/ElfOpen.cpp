// File slots, open and close.
#include "core/PrefaultMemory.h"
#include "symbols/elf/ElfDwarf.h"
#include "symbols/elf/ElfFile.h"
#include "symbols/elf/ElfReloc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

std::atomic<ELF_FILE*> ELF_CurrentFile{nullptr};

namespace {

// A file counts as valid exactly while its pointer stands here.
std::atomic<ELF_FILE*> slots[ELF_MAX_FILES];
// While either flag is set, ElfValidOpen answers null for every file, not just the one being
// opened or closed.
std::atomic<U32> openingFlag{0};
std::atomic<U32> closingFlag{0};

void FreeTables(ELF_FILE* file)
{
  // Must precede the freeing of the image, because the debug library reads its sections in place
  // there.
  ELF_EndDwarf(file);
  ElfFreeSymbols(file);
  file->sectionCount = 0;
  file->segmentCount = 0;
  std::free(file->sections);
  std::free(file->segments);
  std::free(file->image);
  file->sections = nullptr;
  file->segments = nullptr;
  file->image = nullptr;
  file->hasHeader = false;
  delete file;
}

void RemoveFromSlot(ELF_FILE* file)
{
  for (auto& slot : slots)
    if (slot.load() == file)
      slot.store(nullptr);
}

// Reads the whole file into a new record; 0 after reporting the failure.
ELF_FILE* ReadFile(const char* path)
{
  // Non-blocking, so that a FIFO given as program file cannot hang the caller.
  const int fd = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0)
      ::close(fd);
    ELF_ReportError(ELF_ERR_CANNOT_OPEN);
    return nullptr;
  }
  // File sizes are held in 32 bits, so 0xFFFFFFFF bytes is the largest file accepted; an empty one
  // is refused.
  if (st.st_size <= 0 || static_cast<U64>(st.st_size) > 0xFFFFFFFFull) {
    ::close(fd);
    ELF_ReportError(ELF_ERR_FILE_SIZE);
    return nullptr;
  }
  const U32 size = static_cast<U32>(st.st_size);
  ELF_FILE* file = new (std::nothrow) ELF_FILE{};
  U8* image = file ? static_cast<U8*>(std::malloc(size)) : nullptr;
  // One test covers both allocations: when the record itself failed, image is null as well and
  // delete on null does nothing.
  if (!image) {
    delete file;
    ::close(fd);
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  PrefaultMemory(image, size);
  U32 got = 0;
  // A read may deliver less than asked, so it is repeated until the size is reached. An
  // interrupted read is retried; an early end of file leaves got short and is reported as a read
  // error.
  while (got < size) {
    const ssize_t n = ::read(fd, image + got, size - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    got += static_cast<U32>(n);
  }
  ::close(fd);
  if (got != size) {
    std::free(image);
    delete file;
    ELF_ReportError(ELF_ERR_READ);
    return nullptr;
  }
  file->image = image;
  file->fileSize = size;
  // Index 0 is a possible section index, so -1 stands for no table found yet.
  file->strtabIndex = -1;
  file->symtabIndex = -1;
  return file;
}

}  // namespace

int ELF_GetSlot(const ELF_FILE* file)
{
  if (!file)
    return -1;
  for (int i = 0; i < ELF_MAX_FILES; ++i)
    if (slots[i].load() == file)
      return i;
  return -1;
}

ELF_FILE* ELF_GetFileInSlot(int slot)
{
  return slot >= 0 && slot < ELF_MAX_FILES ? slots[slot].load() : nullptr;
}

// Compares the pointer without following it, so the pointer of a closed file may be passed in and
// gives null.
ELF_FILE* ElfValid(ELF_FILE* file)
{
  return ELF_GetSlot(file) >= 0 ? file : nullptr;
}

ELF_FILE* ElfValidOpen(ELF_FILE* file)
{
  if (openingFlag.load() || closingFlag.load())
    return nullptr;
  ELF_FILE* f = ElfValid(file);
  return f && f->openComplete ? f : nullptr;
}

bool ELF_IsOpening()
{
  return openingFlag.load() != 0;
}

bool ELF_IsClosing()
{
  return closingFlag.load() != 0;
}

U32 ELF_IsOpen(ELF_FILE* file)
{
  return ElfValidOpen(file) ? 1 : 0;
}

// Reads the image, enters it in a slot, makes it the current file and then parses it. On success
// the new file stays current; on failure the previous one is restored.
ELF_FILE* ELF_Open(const char* path, bool withDebugInfo)
{
  openingFlag.store(1);
  if (slots[ELF_MAX_FILES - 1].load()) {  // slots fill lowest first: this refuses a fourth file
    ELF_ReportError(ELF_ERR_TOO_MANY_FILES);
    openingFlag.store(0);
    return nullptr;
  }
  ELF_FILE* file = ReadFile(path);
  if (!file) {
    openingFlag.store(0);
    return nullptr;
  }
  for (auto& slot : slots) {
    if (!slot.load()) {
      slot.store(file);
      break;
    }
  }
  file->openComplete = 0;
  file->openClock = static_cast<I64>(std::clock());
  // A failed open must not leave the current file pointing at a freed record.
  ELF_FILE* previous = ELF_CurrentFile.exchange(file);

  // The slot must be filled before this point, because getters that go through ElfValid would
  // treat the file as missing. The first failing step ends the chain.
  if (ELF_ReadHeader(file) < 0 || ELF_ReadSegments(file) < 0 || ELF_ReadSections(file) < 0 ||
      ELF_ReadSymbols(file) < 0) {
    // The record leaves the slot and the current pointer before it is freed, so neither names
    // released memory.
    RemoveFromSlot(file);
    ELF_CurrentFile.store(previous);
    FreeTables(file);
    openingFlag.store(0);
    return nullptr;
  }
  file->withDebugInfo = withDebugInfo;
  // Unusable debug information is reported, but the file still opens with its sections and
  // symbols.
  if (withDebugInfo && ELF_InitDwarf(file) < 0)
    ELF_ReportError(ELF_ERR_DEBUG_INFO);
  file->openComplete = 1;
  // Cleared before the tables below are built: ELF_BuildSegmentTable asks ELF_IsOpen, which is
  // false while the flag is set and would leave the table empty.
  openingFlag.store(0);
  if (withDebugInfo) {
    ELF_ResolveRelocRegions();
    ELF_BuildSegmentTable();
    ELF_CalcSymbolSpan();
  }
  return file;
}

void ELF_Close(ELF_FILE* file)
{
  if (!ElfValid(file))
    return;
  // A data file opened for a moment leaves the program's regions and
  // segment table alone.
  if (file->withDebugInfo)
    ELF_ClearRelocAndSegments();
  // The current file becomes null even when a different file is being closed; a caller who needs
  // it must save and restore it, as ELF_CheckFile does.
  ELF_CurrentFile.store(nullptr);
  closingFlag.store(1);
  file->openComplete = 0;
  // Empties the slot before the memory goes, so ElfValid already refuses the file while its tables
  // are being freed.
  RemoveFromSlot(file);
  file->fileSize = 0;
  FreeTables(file);
  closingFlag.store(0);
}

void ELF_CloseChecked(ELF_FILE* file)
{
  if (ElfValidOpen(file))
    ELF_Close(file);
}

// Opens the file without debug information and closes it again: 0 when that works, else the first
// error reported meanwhile. It needs a free slot like any other open.
U32 ELF_CheckFile(const char* path)
{
  if (ELF_IsOpening() || ELF_IsClosing())
    return ELF_ERR_CANNOT_OPEN;
  ElfQuietReports quiet;
  ELF_FILE* const current = ELF_CurrentFile.load();
  ELF_FILE* const file = ELF_Open(path, false);
  ELF_CloseChecked(file);
  ELF_CurrentFile.store(current);
  if (file)
    return 0;
  return quiet.FirstError() != 0 ? quiet.FirstError() : ELF_ERR_CANNOT_OPEN;
}
