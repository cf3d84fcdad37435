// The line programs of a file's units read ahead on helper threads while the
// loading thread walks the units' entries. A library instance serves one
// thread at a time, so each helper opens one of its own over the same image.
// What a helper cannot read cleanly the loading thread reads itself, with
// its own instance and its usual reports, so the load's result does not
// depend on how many threads read.
#pragma once

#include "core/Types.h"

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
  U32 dieOffset = 0;  // the unit entry, to match the loading thread's unit
  I32 fileBase = 1;
  std::vector<ElfLineRow> rows;
};

class ElfLineReaders {
public:
  // threads counts the loading thread: below 2 no helper starts.
  ElfLineReaders(ELF_FILE* file, U32 threads);
  ~ElfLineReaders();
  ElfLineReaders(const ElfLineReaders&) = delete;
  ElfLineReaders& operator=(const ElfLineReaders&) = delete;

  // The line program of the n-th unit of .debug_info (counted from 0 in
  // section order), once a helper has read it; null when none could.
  std::unique_ptr<ElfUnitLines> Take(size_t n);

private:
  void Run(ELF_FILE* file, size_t helper);
  void Put(size_t n, std::unique_ptr<ElfUnitLines> lines);
  bool WaitForRoom(size_t n);

  const size_t helpers_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<size_t, std::unique_ptr<ElfUnitLines>> done_;  // null: the helper could not read it
  std::vector<size_t> next_;      // per helper: the first unit it has not finished
  std::vector<bool> finished_;    // per helper: read all units it can
  size_t wanted_ = 0;             // the unit the loading thread waits for or took last
  bool stop_ = false;
  std::vector<std::thread> threads_;
};
