// The line tables of the load: every line record becomes an entry of the
// address-to-location and location-to-address maps, and the locations that
// lie outside their file's code span leave them again.
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/LoadSteps.h"
#include "symbols/store/StoreInternal.h"

#include <QSet>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ElfApi {

namespace {

void Lower(QHash<U32, U32>& table, U32 id, U32 address)
{
  auto it = table.find(id);
  if (it == table.end())
    table.insert(id, address);
  else if (address < it.value())
    it.value() = address;
}

void Raise(QHash<U32, U32>& table, U32 id, U32 address)
{
  auto it = table.find(id);
  if (it == table.end())
    table.insert(id, address);
  else if (address > it.value())
    it.value() = address;
}

enum class Listing { No, Yes, AsStatement };

// Whether the line lists the address already, and as a statement. The
// address's few locations tell (the two tables hold the same pairs).
Listing FindListing(U32 address, const CSrcLoc& loc, bool addressKnown)
{
  Listing listing = Listing::No;
  if (addressKnown)
    Store.AddrToSrcLocs.ForEachMarkedValue(address, [&](const CSrcLoc& l, bool statement) {
      if (l.SameLine(loc))
        listing = statement ? Listing::AsStatement : Listing::Yes;
      return listing == Listing::No;
    });
  return listing;
}

// The location-to-address table, filled on a thread of its own from what
// the rows did to the address table, in row order: it comes out as if one
// thread had filled both.
class LocToAddrFiller {
public:
  explicit LocToAddrFiller(U32 rows) : thread_([this, rows] { Run(rows); }) { pending_.reserve(kBatch); }
  ~LocToAddrFiller() { Finish(); }
  LocToAddrFiller(const LocToAddrFiller&) = delete;
  LocToAddrFiller& operator=(const LocToAddrFiller&) = delete;

  void Insert(U32 address, const CSrcLoc& loc, bool statement)
  {
    Push({address, loc, statement ? Kind::InsertStatement : Kind::Insert});
  }
  // A statement row of a pair listed from other rows so far.
  void Mark(U32 address, const CSrcLoc& loc) { Push({address, loc, Kind::Mark}); }
  void Finish()
  {
    if (!thread_.joinable())
      return;
    Hand(true);
    thread_.join();
  }

private:
  enum class Kind : U8 { Insert, InsertStatement, Mark };
  struct Op {
    U32 address;
    CSrcLoc loc;
    Kind kind;
  };
  static constexpr size_t kBatch = 4096;
  static constexpr size_t kAhead = 16;  // ops whose slots are fetched ahead
  static constexpr size_t kMaxWaiting = 4;

  void Push(const Op& op)
  {
    pending_.push_back(op);
    if (pending_.size() == kBatch)
      Hand(false);
  }
  // Waits while the thread is far behind: the batches it has not taken
  // would add to the load's peak of memory.
  void Hand(bool last)
  {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return batches_.size() < kMaxWaiting; });
      batches_.push_back(std::move(pending_));
      last_ = last;
    }
    changed_.notify_all();
    pending_ = {};
    if (!last)
      pending_.reserve(kBatch);
  }
  static void Apply(const Op& op)
  {
    const CSrcLineKey key(op.loc);
    if (op.kind == Kind::Mark)
      Store.SrcLocToAddrs.mark(key, [&](U32 a) { return a == op.address; });
    else
      Store.SrcLocToAddrs.insert(key, op.address, op.kind == Kind::InsertStatement);
  }
  void Run(U32 rows)
  {
    Store.SrcLocToAddrs.reserve(static_cast<int>(rows));
    for (;;) {
      std::vector<std::vector<Op>> taken;
      bool last = false;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return !batches_.empty(); });
        taken.swap(batches_);
        last = last_;
      }
      changed_.notify_all();
      for (const std::vector<Op>& batch : taken) {
        for (size_t i = 0; i < batch.size(); ++i) {
          if (i + kAhead < batch.size())
            Store.SrcLocToAddrs.prefetch(CSrcLineKey(batch[i + kAhead].loc));
          Apply(batch[i]);
        }
      }
      if (last)
        return;
    }
  }

  std::vector<Op> pending_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<Op>> batches_;
  bool last_ = false;
  std::thread thread_;
};

// A statement row of a pair listed from other rows so far. The line's
// addresses come newest first, and the pair was listed a few rows back.
void MarkAsStatement(U32 address, const CSrcLoc& loc, LocToAddrFiller* locToAddr)
{
  Store.AddrToSrcLocs.mark(address, [&](const CSrcLoc& l) { return l.SameLine(loc); });
  locToAddr->Mark(address, loc);
}

// LineRowSpans from the rows in table order: a row's span ends where the
// next row of its sequence starts. Rows the load leaves out (below the
// lowest function) open no span; a sequence that goes backwards (damaged
// data) closes the open one without a span.
class RowSpanner {
public:
  explicit RowSpanner(U32 rows) { Store.LineRowSpans.reserve(rows); }

  void Row(I64 address, bool kept)
  {
    if (open_ >= 0 && address != open_)
      Close(address);
    if (kept && open_ < 0)
      open_ = address;
  }
  void EndSequence(I64 rawAddress)
  {
    if (open_ >= 0 && rawAddress >= 0)
      Close(ELF_RelocateEndAddr(static_cast<U32>(rawAddress)));
    open_ = -1;
  }
  void Finish()
  {
    std::vector<LineRowSpan>& spans = Store.LineRowSpans;
    if (!std::is_sorted(spans.begin(), spans.end(), StartsBefore))
      std::sort(spans.begin(), spans.end(), StartsBefore);
    // A copy costs the peak what it saves: only worth it for much room.
    if (spans.capacity() - spans.size() > spans.size() / 8)
      spans.shrink_to_fit();
  }

private:
  static bool StartsBefore(const LineRowSpan& a, const LineRowSpan& b) { return a.start < b.start; }
  void Close(I64 end)
  {
    if (end > open_ && end <= I64(0xFFFFFFFF))
      Store.LineRowSpans.push_back({static_cast<U32>(open_), static_cast<U32>(end)});
    open_ = -1;
  }

  I64 open_ = -1;
};

// The records whose address differs from the one before them in their
// sequence: no more addresses and no more row spans than these.
U32 CountAddrChanges(ELF_FILE* file, U32 n)
{
  U32 changes = 0;
  I64 previous = -1;
  for (U32 i = 0; i < n; ++i) {
    if (ELF_IsLineEndSequence(file, i)) {
      previous = -1;
      continue;
    }
    const I64 address = ELF_GetLineAddr(file, i);
    changes += address != previous ? 1 : 0;
    previous = address;
  }
  return changes;
}

}  // namespace

void BuildLineTables()
{
  ELF_FILE* const file = Store.ProgramFile;
  const U32 n = ELF_GetLineCountOf(file);
  // Many records share the address of the one before them: room for the
  // addresses alone keeps the load's peak of memory down. The inline call
  // sites add at most one address per expansion.
  const U32 changes = CountAddrChanges(file, n);
  const U32 addresses = static_cast<U32>(std::min<U64>(n, U64(changes) + ELF_GetInlineCount(file)));
  Store.MappedAddrs.reserve(static_cast<int>(addresses));
  Store.AddrToSrcLocs.reserve(static_cast<int>(n));
  // Sized once, not by doubling (each growth writes the whole key array again).
  Store.AddrToSrcLocs.reserveKeys(static_cast<int>(addresses));
  LocToAddrFiller locToAddr(n);
  // A program without function symbols gets no line tables.
  const I64 bound = static_cast<I64>(GetLowestFuncAddr());
  QHash<const char*, U32> ids;  // the engine keeps each path text once
  U32 previousFile = 0, previousLine = 0;
  RowSpanner spans(changes);
  // Records are read a batch ahead of their entries, so that the slots of
  // the two tables they go into are on their way to the cache meanwhile.
  constexpr U32 kBatch = 32;
  struct Row {
    U32 address;
    CSrcLoc loc;
    bool statement;
  };
  Row batch[kBatch];
  for (U32 first = 0; first < n; first += kBatch) {
    const U32 last = std::min(n, first + kBatch);
    U32 count = 0;
    for (U32 i = first; i < last; ++i) {
      // The end of a sequence is the first address after its code: mapped to
      // the sequence's last line it would put that line into the next function.
      if (ELF_IsLineEndSequence(file, i)) {
        spans.EndSequence(ELF_GetLineAddr(file, i));
        continue;
      }
      const I64 address = ELF_GetLineAddrRelocated(i);
      spans.Row(address, address >= bound);
      if (address < bound)
        continue;
      const char* path = ELF_GetLineFile(file, i);
      auto pathId = ids.constFind(path);
      if (pathId == ids.constEnd())
        pathId = ids.insert(path, CSrcLoc::FileIdOfPath(QString::fromUtf8(path ? path : "")));
      const U32 id = pathId.value();
      const I64 number = ELF_GetLineNumber(file, i);
      const I64 column = ELF_GetLineColumn(file, i);
      U32 line = number > 0 ? static_cast<U32>(number) : 0;
      if (line == 0 && id == previousFile)
        line = previousLine;
      previousFile = id;
      previousLine = line;
      Row& row = batch[count++];
      row.address = static_cast<U32>(address);
      row.loc = CSrcLoc(id, line, column > 0 ? static_cast<U32>(column) : 0);
      row.statement = ELF_IsLineStmt(file, i);
      Store.AddrToSrcLocs.prefetch(row.address);
    }
    for (U32 k = 0; k < count; ++k) {
      const U32 a = batch[k].address;
      const CSrcLoc& loc = batch[k].loc;
      const bool statement = batch[k].statement;
      Store.HasStmtRows |= statement;
      const bool known = Store.AddrToSrcLocs.contains(a);
      if (!known)
        Store.MappedAddrs.append(a);
      const Listing listing = FindListing(a, loc, known);
      if (listing == Listing::No) {
        Store.AddrToSrcLocs.insert(a, loc, statement);
        locToAddr.Insert(a, loc, statement);
        if (statement)
          Store.LastStmtLocs.remove(a);
      } else if (statement) {
        if (listing == Listing::Yes)
          MarkAsStatement(a, loc, &locToAddr);
        // Listed where it came first, the line is not the newest any more.
        Store.LastStmtLocs.insert(a, loc);
      }
      Lower(Store.SrcFileLowAddr, loc.file, a);
      Raise(Store.SrcFileHighAddr, loc.file, a);
      if (a < Store.ProgramLowAddr)
        Store.ProgramLowAddr = a;
      if (a > Store.ProgramHighAddr)
        Store.ProgramHighAddr = a;
    }
  }
  locToAddr.Finish();
  spans.Finish();
}

void UnmapAddrFromFile(U32 address, const CSrcLoc& loc)
{
  const CSrcLineKey key(loc);
  // Values with their marks, newest first.
  QList<QPair<U32, bool>> addresses;
  Store.SrcLocToAddrs.ForEachMarkedValue(key, [&](U32 a, bool statement) {
    if (a != address)
      addresses.append({a, statement});
    return true;
  });
  QList<QPair<CSrcLoc, bool>> others;
  Store.AddrToSrcLocs.ForEachMarkedValue(address, [&](const CSrcLoc& l, bool statement) {
    if (l.file != loc.file)
      others.append({l, statement});
    return true;
  });
  // The key keeps the column of the location it is entered with.
  Store.SrcLocToAddrs.remove(key);
  for (auto it = addresses.crbegin(); it != addresses.crend(); ++it)
    Store.SrcLocToAddrs.insert(CSrcLineKey(loc), it->first, it->second);
  Store.AddrToSrcLocs.remove(address);
  for (auto it = others.crbegin(); it != others.crend(); ++it)
    Store.AddrToSrcLocs.insert(address, it->first, it->second);
  auto last = Store.LastStmtLocs.find(address);
  if (last != Store.LastStmtLocs.end() && last.value().file == loc.file)
    Store.LastStmtLocs.erase(last);
}

void CleanUpLineTables()
{
  // The locations outside their file's code span, found in one pass over
  // the table, then taken out.
  QList<QPair<U32, CSrcLoc>> outside;
  for (auto it = Store.AddrToSrcLocs.constBegin(); it != Store.AddrToSrcLocs.constEnd(); ++it) {
    const CAddrRange span = Store.SrcFileAddrRange.value(it.value().file);
    if (span.start == 0 || span.size == 0)
      continue;
    if (it.key() >= span.start && it.key() - span.start < span.size)
      continue;
    outside.append({it.key(), it.value()});
  }
  if (outside.isEmpty())
    return;
  // Taken out in address order: the key of a line keeps the column of the
  // last location taken out with it, and the table's own order depends on
  // how it was sized.
  std::stable_sort(outside.begin(), outside.end(),
                   [](const QPair<U32, CSrcLoc>& a, const QPair<U32, CSrcLoc>& b) { return a.first < b.first; });
  for (const auto& o : outside)
    UnmapAddrFromFile(o.first, o.second);
  QSet<U32> gone;
  for (const auto& o : outside)
    if (!Store.AddrToSrcLocs.contains(o.first))
      gone.insert(o.first);
  Store.MappedAddrs.erase(std::remove_if(Store.MappedAddrs.begin(), Store.MappedAddrs.end(),
                                         [&](U32 a) { return gone.contains(a); }),
                          Store.MappedAddrs.end());
}

}  // namespace ElfApi
