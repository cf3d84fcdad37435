// The steps of the load that build the store's tables from the open file
// (5 to 17 of LoadSteps.h) with their timing lines: in their order on the
// opening thread, or with the line tables on a helper thread.
#include "symbols/store/LoadSteps.h"

#include "core/Units.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/store/StoreInternal.h"

#include <QElapsedTimer>
#include <QtDebug>

#include <thread>
#include <utility>
#include <vector>

namespace ElfApi {

namespace {

const char kLineTablesText[] = "Parsed source to address mapping table: ";
const char kSrcFileRangesText[] = "parsed file address ranges: ";
const char kCleanUpText[] = "Cleaned up address mapping table: ";
const char kDebugSymListsText[] = "Build debug symbol lists: ";
const char kInlineText[] = "Hashed function inline expansions: ";
const char kSortText[] = "Sorted program address list: ";
const char kElfSymTablesText[] = "Build symbol table: ";
const char kFuncListText[] = "Build functions list: ";
const char kFuncTreeText[] = "build function interval tree: ";
const char kFileTreeText[] = "build file interval tree: ";
const char kSrcFileFuncsText[] = "hashed file functions: ";
const char kCfiText[] = "parsed call frame information: ";
const char kCallSitesText[] = "cached inline call sites: ";

// The order of RunStepsInOrder.
const char* const kStepOrder[] = {kLineTablesText, kSrcFileRangesText, kCleanUpText,      kDebugSymListsText,
                                  kInlineText,     kSortText,          kElfSymTablesText, kFuncListText,
                                  kFuncTreeText,   kFileTreeText,      kSrcFileFuncsText, kCfiText,
                                  kCallSitesText};

void TimingLine(const char* text, const QElapsedTimer& timer)
{
  qDebug().noquote() << text << FormatElapsedTime(timer.nsecsElapsed());
}

// The steps' timing lines in the order of RunStepsInOrder, each with the
// time its step ended: the steps of a parallel load end in another order.
class StepTimes {
public:
  explicit StepTimes(const QElapsedTimer& timer) : timer_(timer) {}
  void Ended(const char* text) { Ended(text, timer_.nsecsElapsed()); }
  void Ended(const char* text, qint64 ns) { times_.push_back({text, ns}); }
  void Print() const
  {
    for (const char* text : kStepOrder)
      for (const auto& t : times_)
        if (t.first == text)
          qDebug().noquote() << text << FormatElapsedTime(t.second);
  }

private:
  const QElapsedTimer& timer_;
  std::vector<std::pair<const char*, qint64>> times_;
};

void RunStepsInOrder(const QElapsedTimer& timer)
{
  BuildLineTables();
  TimingLine(kLineTablesText, timer);
  // The store's tables hold what the load needs of the line records now.
  ELF_ReleaseLines(Store.ProgramFile);
  BuildSrcFileRanges();
  TimingLine(kSrcFileRangesText, timer);
  CleanUpLineTables();
  TimingLine(kCleanUpText, timer);
  BuildDebugSymLists();
  TimingLine(kDebugSymListsText, timer);
  HashInlineExpansions();
  TimingLine(kInlineText, timer);
  SortMappedAddrs();
  TimingLine(kSortText, timer);
  BuildElfSymTables();
  TimingLine(kElfSymTablesText, timer);
  BuildFuncList();
  TimingLine(kFuncListText, timer);
  BuildFuncTree();
  TimingLine(kFuncTreeText, timer);
  BuildFileTree();
  TimingLine(kFileTreeText, timer);
  HashSrcFileFuncs();
  TimingLine(kSrcFileFuncsText, timer);
  BuildCfiRanges();
  TimingLine(kCfiText, timer);
  CacheCallSites();
  TimingLine(kCallSitesText, timer);
}

// The same tables as RunStepsInOrder, and its timing lines in its order.
// The line tables and the source files' code ranges are built on a helper
// thread while this one takes the steps that need none of them (the
// engine's library serves one thread at a time, so they stay here); the
// steps that read both follow in their own order once the helper is done.
// The helper takes no store lock: it works on the opener's behalf, under
// the lock the opener holds.
void RunStepsInParallel(const QElapsedTimer& timer)
{
  StepTimes times(timer);
  // The source files' code ranges need the units' ranges, read here first.
  const std::vector<SrcFileUnitRanges> unitRanges = ReadSrcFileUnitRanges();
  qint64 linesEnded = 0, rangesEnded = 0, cleanUpEnded = 0;
  std::thread lines([&] {
    BuildLineTables();
    linesEnded = timer.nsecsElapsed();
    // The store's tables hold what the load needs of the line records now;
    // no other step reads them.
    ELF_ReleaseLines(Store.ProgramFile);
    BuildSrcFileRanges(unitRanges);
    rangesEnded = timer.nsecsElapsed();
    CleanUpLineTables();
    cleanUpEnded = timer.nsecsElapsed();
  });
  BuildDebugSymLists();
  times.Ended(kDebugSymListsText);
  const std::vector<I64> expansionAddrs = ReadInlineExpansions();
  BuildElfSymTables();
  times.Ended(kElfSymTablesText);
  BuildFuncList();
  times.Ended(kFuncListText);
  BuildFuncTree();
  times.Ended(kFuncTreeText);
  BuildCfiRanges();
  times.Ended(kCfiText);
  ReadCallLines();
  lines.join();
  times.Ended(kLineTablesText, linesEnded);
  times.Ended(kSrcFileRangesText, rangesEnded);
  times.Ended(kCleanUpText, cleanUpEnded);
  MapCallSiteRows(expansionAddrs);
  times.Ended(kInlineText);
  SortMappedAddrs();
  times.Ended(kSortText);
  BuildFileTree();
  times.Ended(kFileTreeText);
  HashSrcFileFuncs();
  times.Ended(kSrcFileFuncsText);
  CacheCallSites();
  times.Ended(kCallSitesText);
  times.Print();
}

}  // namespace

void BuildTables(const QElapsedTimer& timer)
{
  if (ELF_GetLoadThreads() > 1)
    RunStepsInParallel(timer);
  else
    RunStepsInOrder(timer);
}

}  // namespace ElfApi
