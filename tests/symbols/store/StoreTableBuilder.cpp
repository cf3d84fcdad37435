/*
 * Fills the global ElfApi::Store from an ELF file, so that tests can query a loaded program.
 * BuildStoreTables holds the store's lock, closes the previous content and runs the helpers in a
 * fixed order: image, source paths and line tables, then debug entries and ELF symbols, and last
 * the function list, interval trees and functions per file. The helpers pass data only through
 * Store, so each relies on tables left by earlier ones. InlineList, DwarfFuncList and
 * ElfFuncSymList are working lists, emptied once they have been used.
 */
#include "tests/symbols/store/StoreTableBuilder.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/StoreInternal.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"

#include <QFileInfo>
#include <QMutexLocker>
#include <QSet>

#include <algorithm>

namespace tarsus::test {

namespace {

using namespace ElfApi;

const U32 kLoadSegment = 1;
const U32 kExecutableSection = 0x4;

void AddSrcFilePath(const char* text)
{
  const QString path = QString::fromUtf8(text ? text : "");
  const U32 id = CSrcLoc::FileIdOfPath(path);
  // Ids ignore letter case, so of two spellings such as src/Main.c and SRC/main.C the first one
  // seen is kept.
  if (Store.SrcFilePaths.contains(id))
    return;
  Store.SrcFilePaths.insert(id, path);
  Store.SrcFileNames.insert(id, QFileInfo(path).fileName());
}

void BuildImage(ELF_FILE* file)
{
  for (U32 i = 0; i < ELF_GetSegmentCount(file); ++i) {
    const ELF_PROGRAM_HEADER* p = ELF_GetSegmentHeader(file, i);
    const U8* data = ELF_GetSegmentData(file, i);
    // Segments without bytes in the file are skipped, and only p_filesz bytes are taken, so
    // zero-initialised memory beyond them adds neither data nor range.
    if (!p || p->p_type != kLoadSegment || p->p_filesz == 0 || !data)
      continue;
    CMemBlock block(p->p_paddr, p->p_filesz, QByteArray(reinterpret_cast<const char*>(data), int(p->p_filesz)),
                    QByteArray(int(p->p_filesz), 0));
    block.virtualAddress = p->p_vaddr;
    Store.ProgramDataBlocks.append(block);
    // Blocks are built at the physical address, but the program bounds use virtual ones. The upper
    // bound is one past the last byte: 0x8000 with 0x100 bytes gives 0x8100.
    Store.ProgramLowAddr = std::min(Store.ProgramLowAddr, p->p_vaddr);
    Store.ProgramHighAddr = std::max(Store.ProgramHighAddr, p->p_vaddr + p->p_filesz);
  }
}

void AddLineLoc(U32 address, const CSrcLoc& loc)
{
  // Must be tested before the insert below, which is what makes the address known; this keeps each
  // address in MappedAddrs once.
  if (!Store.AddrToSrcLocs.contains(address))
    Store.MappedAddrs.append(address);
  // CSrcLineKey leaves out the column, so a second location with the same file and line at this
  // address is dropped and the first column stays.
  if (!Store.SrcLocToAddrs.values(CSrcLineKey(loc)).contains(address)) {
    Store.AddrToSrcLocs.insert(address, loc);
    Store.SrcLocToAddrs.insert(CSrcLineKey(loc), address);
  }
}

void BuildLineTables(ELF_FILE* file)
{
  const U32 n = ELF_GetLineCountOf(file);
  const U32 bound = GetLowestFuncAddr();
  U32 previousFile = 0, previousLine = 0;
  for (U32 i = 0; i < n; ++i) {
    const I64 address = ELF_GetLineAddr(file, i);
    // The comparison is signed 64-bit, so a negative address also falls below the bound. Skipped
    // rows do not touch previousFile or previousLine.
    if (ELF_IsLineEndSequence(file, i) || address < I64(bound))
      continue;
    const U32 id = CSrcLoc::FileIdOfPath(QString::fromUtf8(ELF_GetLineFile(file, i)));
    U32 line = static_cast<U32>(ELF_GetLineNumber(file, i));
    if (line == 0 && id == previousFile)
      line = previousLine;
    previousFile = id;
    previousLine = line;
    const U32 a = static_cast<U32>(address);
    AddLineLoc(a, CSrcLoc(id, line, static_cast<U32>(ELF_GetLineColumn(file, i))));
    // A missing id would read as 0 and win every std::min, hence the contains() test. C++17
    // evaluates the right side of an assignment first, so the test runs before operator[] on the
    // left adds the id.
    Store.SrcFileLowAddr[id] = Store.SrcFileLowAddr.contains(id) ? std::min(Store.SrcFileLowAddr[id], a) : a;
    Store.SrcFileHighAddr[id] = std::max(Store.SrcFileHighAddr.value(id, 0), a);
    Store.ProgramLowAddr = std::min(Store.ProgramLowAddr, a);
    Store.ProgramHighAddr = std::max(Store.ProgramHighAddr, a);
  }
}

// Locations outside their file's code span leave the tables.
void CleanUpLineTables()
{
  QSet<U32> emptied;
  for (U32 a : Store.MappedAddrs) {
    // values() returns a copy, so removing entries inside the loop does not disturb it.
    for (const CSrcLoc& loc : Store.AddrToSrcLocs.values(a)) {
      const CAddrRange span = Store.SrcFileAddrRange.value(loc.file, CAddrRange(0, 0));
      // A file without a usable span keeps its locations. Otherwise the span is half-open: start
      // 0x1000 and size 0x20 keep 0x101F and drop 0x1020. Subtracting avoids the overflow that
      // start + size could have near the top of the address space.
      if (span.start == 0 || span.size == 0 || (a >= span.start && a - span.start < span.size))
        continue;
      Store.SrcLocToAddrs.remove(CSrcLineKey(loc), a);
      Store.AddrToSrcLocs.remove(a, loc);
      if (!Store.AddrToSrcLocs.contains(a))
        emptied.insert(a);
    }
  }
  // Done after the loop because erasing from MappedAddrs would invalidate the iteration over it.
  Store.MappedAddrs.erase(std::remove_if(Store.MappedAddrs.begin(), Store.MappedAddrs.end(),
                                         [&](U32 a) { return emptied.contains(a); }),
                          Store.MappedAddrs.end());
}

ELF_SYM_LIST EntryList(ELF_FILE* file, U32 count, U32 (*index)(ELF_FILE*, U32))
{
  ELF_SYM_LIST list;
  for (U32 i = 0; i < count; ++i)
    list.append(ELF_MakeDieHandle(file, ELF_GetEntry(file, index(file, i))));
  return list;
}

void BuildDebugSymLists(ELF_FILE* file)
{
  Store.InlineList = EntryList(file, ELF_GetInlineCount(file), ELF_GetInlineIndex);
  Store.DwarfFuncList = EntryList(file, ELF_GetFuncCount(file), ELF_GetFuncIndex);
  Store.GlobalVarList = EntryList(file, ELF_GetGlobalVarCount(file), ELF_GetGlobalVarIndex);
  Store.NamespaceList = EntryList(file, ELF_GetNamespaceCount(file), ELF_GetNamespaceIndex);
  Store.UnitList = EntryList(file, ELF_GetUnitCount(file), ELF_GetUnitIndex);
  Store.TypeList = EntryList(file, ELF_GetTypeCount(file), ELF_GetTypeIndex);
  // Joined here, while InlineList and DwarfFuncList are still filled; later steps clear both.
  // Types stay in their own list.
  Store.DebugSymList =
      Store.GlobalVarList + Store.InlineList + Store.DwarfFuncList + Store.NamespaceList + Store.UnitList;
}

void HashInlineExpansions()
{
  for (ELF_SYM_HANDLE e : Store.InlineList) {
    // Keyed by the abstract origin, so one inlined function collects all its expansions under a
    // single handle.
    Store.InlineExpansions.insert(ELF_NavigateDieNoArg(ELF_GetAbstractOrigin, e), e);
    const I64 address = GetSymAddr(e);
    // Line table entries take precedence: the call site is only added at an address that has no
    // location yet.
    if (address == -1 || Store.AddrToSrcLocs.contains(static_cast<U32>(address)))
      continue;
    const CSrcLoc call = GetCallSiteSrcLoc(e);
    if (call.IsInvalid() || call.IsEmpty())
      continue;
    Store.AddrToSrcLocs.insert(static_cast<U32>(address), call);
    Store.SrcLocToAddrs.insert(CSrcLineKey(call), static_cast<U32>(address));
    Store.MappedAddrs.append(static_cast<U32>(address));
  }
  Store.InlineList.clear();
}

void BuildElfSymTables(ELF_FILE* file)
{
  QSet<U32> addrs;
  for (U32 i = 0; i < ELF_GetSymCount(file); ++i) {
    const ELF_SYM_HANDLE h = ELF_GetSymHandle(file, static_cast<I32>(i));
    if (!h)
      continue;
    const I32 section = ELF_GetSymSectionIndex(h);
    if (section < 0 || section >= I32(ELF_GetSectionCount(file)) ||
        !(ELF_GetSectionFlags(file, static_cast<U32>(section)) & kExecutableSection))
      continue;
    // Arm sets bit 0 in the value of a Thumb function symbol, so 0x1001 has to be filed under
    // 0x1000 to match code addresses.
    const U32 address = AlignDown(ELF_RelocateAddr(ELF_GetSymValue(h)));
    const U32 type = ELF_GetSymTag(h);
    if (type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC) {
      const QString name = GetSymName(h, 0);
      // The continue skips all the tables, not just the function list. Other symbol types are kept
      // whatever their name.
      if (name.startsWith(QLatin1Char('?')) || name.startsWith(QLatin1Char('$')))
        continue;
      Store.ElfFuncSymList.append(h);
    }
    Store.ElfSymsByAddr.insert(address, h);
    Store.ElfSymList.append(h);
    addrs.insert(address);
  }
  Store.ElfSymAddrs = addrs.values();
  std::sort(Store.ElfSymAddrs.begin(), Store.ElfSymAddrs.end());
  for (U32 a : Store.ElfSymAddrs) {
    // Qt lists the latest insert for a key first. Where that is not a function, inserting the
    // function again moves it to the front; its older entry remains.
    const ELF_SYM_LIST at = Store.ElfSymsByAddr.values(a);
    if (IsFunction(at.first()))
      continue;
    auto function = std::find_if(at.begin(), at.end(), [](ELF_SYM_HANDLE h) { return IsFunction(h); });
    if (function != at.end())
      Store.ElfSymsByAddr.insert(a, *function);
  }
}

// One function per start address: the longest with a range of its own;
// a function known only through inline expansions where nothing else starts.
void BuildFuncList()
{
  QHash<U32, ELF_SYM_HANDLE> chosen, inlineOnly;
  QHash<U32, U32> lengths;
  auto consider = [&](ELF_SYM_HANDLE f) {
    const CAddrRange r = GetSymAddrRange(f);
    // Only a strictly longer range replaces an earlier one. DWARF functions are considered before
    // ELF symbols, so at equal length the DWARF entry stays.
    if (r.start == 0 || r.size == 0 || (lengths.contains(r.start) && r.size <= lengths[r.start]))
      return;
    chosen[r.start] = f;
    lengths[r.start] = r.size;
  };
  for (ELF_SYM_HANDLE f : Store.DwarfFuncList) {
    const ELF_SYM_LIST expansions = Store.InlineExpansions.values(f);
    if (expansions.isEmpty()) {
      consider(f);
      continue;
    }
    // A function with expansions is not considered by its own range. It is held back under the
    // start of its first expansion that has one, unless another function already holds that start.
    for (ELF_SYM_HANDLE e : expansions) {
      const CAddrRange r = GetSymAddrRange(e);
      if (r.start != 0 && r.size != 0) {
        if (!inlineOnly.contains(r.start))
          inlineOnly[r.start] = f;
        break;
      }
    }
  }
  for (ELF_SYM_HANDLE s : Store.ElfFuncSymList)
    consider(s);
  // Added last, so that any function with its own range at this start wins over the inlined one.
  for (auto i = inlineOnly.constBegin(); i != inlineOnly.constEnd(); ++i)
    if (!chosen.contains(i.key()))
      chosen.insert(i.key(), i.value());
  Store.FuncList = chosen.values();
  Store.ElfFuncSymList.clear();
  Store.DwarfFuncList.clear();
}

void BuildTrees()
{
  for (ELF_SYM_HANDLE f : Store.FuncList) {
    const CAddrRange r = GetSymAddrRange(f);
    // FuncList can hold functions known only through expansions, whose own range may be empty;
    // their code enters through the next loop.
    if (IsFunction(f) && r.start != 0 && r.size != 0)
      Store.FuncIntervals.push_back(IntervalOfRange(r, f));
  }
  for (auto e = Store.InlineExpansions.constBegin(); e != Store.InlineExpansions.constEnd(); ++e)
    for (const CAddrRange& r : GetSymAddrRanges(e.value()))
      if (r.start != 0)
        Store.FuncIntervals.push_back(IntervalOfRange(r, e.value()));
  Store.FuncTree = BuildStoreTree(Store.FuncIntervals);
  for (U32 id : GetSrcFileIds()) {
    const CAddrRange span = GetSrcFileAddrRange(id);
    if (span.size != 0)
      Store.FileIntervals.push_back(IntervalOfRange(span, id));
  }
  Store.FileTree = BuildStoreTree(Store.FileIntervals);
}

void HashSrcFileFuncs()
{
  ELF_SYM_LIST all = Store.FuncList;
  for (auto e = Store.InlineExpansions.constBegin(); e != Store.InlineExpansions.constEnd(); ++e)
    all.append(e.value());
  for (ELF_SYM_HANDLE f : all) {
    const U32 start = GetSymAddrRange(f).start;
    // A function without a start address is treated like one without a source file, and neither is
    // entered.
    const I64 file = start ? GetSrcFileIdAtAddr(start) : -1;
    if (file != -1)
      Store.SrcFileFuncs.insert(static_cast<U32>(file), f);
  }
}

}  // namespace

bool BuildStoreTables(const std::string& path)
{
  QMutexLocker lock(SymbolStoreLock());
  // Runs before the open, so a file that fails to open leaves an empty store, not the previous
  // program.
  Close();
  // As the core support module hands its Cortex-M values to the engine.
  ELF_SetInstAlignment(InstAlignment());
  // Register 13 is the stack pointer on Arm.
  ELF_SetSpRegIndex(13);
  ELF_FILE* file = ELF_Open(path.c_str(), true);
  if (!file)
    return false;
  Store.ProgramFile = file;
  Store.ProgramPath = QString::fromStdString(path);
  Store.SrcLanguage = ELF_GetSourceLanguage(file);
  BuildImage(file);
  for (U32 i = 0; i < ELF_GetLineCountOf(file); ++i)
    AddSrcFilePath(ELF_GetLineFile(file, i));
  for (U32 i = 0; i < ELF_GetSrcFileCount(); ++i)
    AddSrcFilePath(ELF_GetSrcFileName(i));
  for (auto i = Store.SrcFilePaths.constBegin(); i != Store.SrcFilePaths.constEnd(); ++i)
    Store.SrcFileExists.insert(i.key(), QFileInfo::exists(i.value()));
  BuildLineTables(file);
  // The clean-up compares locations with the per-file ranges, so these come first; a file without
  // one gets (0, 0) and keeps everything.
  BuildSrcFileRanges();
  CleanUpLineTables();
  BuildDebugSymLists(file);
  HashInlineExpansions();
  // HashInlineExpansions appends addresses out of order, so sorting has to wait until it is done.
  std::sort(Store.MappedAddrs.begin(), Store.MappedAddrs.end());
  BuildElfSymTables(file);
  BuildFuncList();
  BuildTrees();
  HashSrcFileFuncs();
  Store.IsProgramLoaded = true;
  return true;
}

}  // namespace tarsus::test
