// The line tables of the load: every line record becomes an entry of the
// address-to-location and location-to-address maps, and the locations that
// lie outside their file's code span leave them again.
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/LoadSteps.h"
#include "symbols/store/StoreInternal.h"

#include <QSet>

#include <algorithm>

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

// The line lists the address already. The address's few locations tell (the
// two tables hold the same pairs).
bool IsListed(U32 address, const CSrcLoc& loc, bool addressKnown)
{
  bool listed = false;
  if (addressKnown)
    Store.AddrToSrcLocs.ForEachValue(address, [&](const CSrcLoc& l) {
      listed = l.SameLine(loc);
      return !listed;
    });
  return listed;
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

}  // namespace

void BuildLineTables()
{
  ELF_FILE* const file = Store.ProgramFile;
  const U32 n = ELF_GetLineCountOf(file);
  Store.MappedAddrs.reserve(static_cast<int>(n));
  Store.AddrToSrcLocs.reserve(static_cast<int>(n));
  // Nearly every record has an address of its own: sized once, not by
  // doubling (each growth writes the whole key array again).
  Store.AddrToSrcLocs.reserveKeys(static_cast<int>(n));
  Store.SrcLocToAddrs.reserve(static_cast<int>(n));
  // A program without function symbols gets no line tables.
  const I64 bound = static_cast<I64>(GetLowestFuncAddr());
  QHash<const char*, U32> ids;  // the engine keeps each path text once
  U32 previousFile = 0, previousLine = 0;
  RowSpanner spans(n);
  // Records are read a batch ahead of their entries, so that the slots of
  // the two tables they go into are on their way to the cache meanwhile.
  constexpr U32 kBatch = 32;
  struct Row {
    U32 address;
    CSrcLoc loc;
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
      Store.AddrToSrcLocs.prefetch(row.address);
      Store.SrcLocToAddrs.prefetch(CSrcLineKey(row.loc));
    }
    for (U32 k = 0; k < count; ++k) {
      const U32 a = batch[k].address;
      const CSrcLoc& loc = batch[k].loc;
      const bool known = Store.AddrToSrcLocs.contains(a);
      if (!known)
        Store.MappedAddrs.append(a);
      if (!IsListed(a, loc, known)) {
        Store.AddrToSrcLocs.insert(a, loc);
        Store.SrcLocToAddrs.insert(CSrcLineKey(loc), a);
      }
      Lower(Store.SrcFileLowAddr, loc.file, a);
      Raise(Store.SrcFileHighAddr, loc.file, a);
      if (a < Store.ProgramLowAddr)
        Store.ProgramLowAddr = a;
      if (a > Store.ProgramHighAddr)
        Store.ProgramHighAddr = a;
    }
  }
  spans.Finish();
}

QSrcLocs KeepOtherFileLocs(const QSrcLocs& locs, U32 file)
{
  QSrcLocs kept;
  for (const CSrcLoc& loc : locs)
    if (loc.file != file)
      kept.append(loc);
  return kept;
}

void UnmapAddrFromFile(U32 address, const CSrcLoc& loc)
{
  const CSrcLineKey key(loc);
  QList<U32> addresses = Store.SrcLocToAddrs.values(key);
  addresses.removeAll(address);
  const QSrcLocs others = KeepOtherFileLocs(Store.AddrToSrcLocs.values(address), loc.file);
  // The key keeps the column of the location it is entered with.
  Store.SrcLocToAddrs.remove(key);
  for (auto it = addresses.crbegin(); it != addresses.crend(); ++it)
    Store.SrcLocToAddrs.insert(CSrcLineKey(loc), *it);
  Store.AddrToSrcLocs.remove(address);
  for (auto it = others.crbegin(); it != others.crend(); ++it)
    Store.AddrToSrcLocs.insert(address, *it);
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
