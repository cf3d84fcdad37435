// The line programs of a file's units, and on request their entries, read
// ahead on helper threads while the loading thread builds the tables unit
// by unit. A library instance serves one thread at a time, so each helper
// opens one of its own over the same image. What a helper cannot read
// cleanly the loading thread reads itself, with its own instance and its
// usual reports, so the load's result does not depend on how many threads
// read.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfEntryRecords.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct ELF_FILE;

// One row of a line program, as the load keeps it.
struct ElfLineRow {
  U32 address;
  U32 line;
  U32 column;
  bool endSequence;
  bool isStmt;
  U64 fileNumber;
};

// The line rows of one unit of .debug_info.
struct ElfUnitLines {
  I32 fileBase = 1;
  std::vector<ElfLineRow> rows;
};

// Whether helpers read the entries of a file with this much .debug_info.
bool ElfReadEntriesAhead(U32 infoSize);

// What a helper read of one unit of .debug_info; each part null when it
// could not read it.
struct ElfUnitAhead {
  U32 dieOffset = 0;  // the unit entry, to match the loading thread's unit
  std::unique_ptr<ElfUnitLines> lines;
  std::unique_ptr<ElfUnitEntries> entries;
};

class ElfUnitReaders {
public:
  // threads counts the loading thread: below 2 no helper starts. The
  // helpers read the units' entries too when entries is set.
  ElfUnitReaders(ELF_FILE* file, U32 threads, bool entries);
  ~ElfUnitReaders();
  ElfUnitReaders(const ElfUnitReaders&) = delete;
  ElfUnitReaders& operator=(const ElfUnitReaders&) = delete;

  // What a helper read of the n-th unit of .debug_info (counted from 0 in
  // section order), once it has; empty when none could.
  ElfUnitAhead Take(size_t n);

private:
  void Run(ELF_FILE* file, size_t helper);
  void Put(size_t n, ElfUnitAhead unit);
  bool WaitForRoom(size_t n);

  const size_t helpers_;
  const bool entries_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<size_t, ElfUnitAhead> done_;
  std::vector<size_t> next_;      // per helper: the first unit it has not finished
  std::vector<bool> finished_;    // per helper: read all units it can
  size_t wanted_ = 0;             // the unit the loading thread waits for or took last
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
