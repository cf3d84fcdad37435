/*
 * Builds the code profile's tree of files, functions, source lines and instructions from the
 * symbol store, top down, each builder appending what the next one returns. A range that cannot be
 * used gives an empty item, which is dropped on the way up instead of stopping the build. Lines
 * and instructions pass through ordered maps, which both sort them and join duplicates. Code
 * outside functions or without line data goes to bracketed items. A lazy build stops at functions,
 * and PopulateCodeProfileItem later returns a completed copy of such an item.
 */
#include "ui/trace/CodeProfileBuilder.h"

#include "core/NumberText.h"
#include "core/PathUtils.h"
#include "core/RangeSets.h"
#include "device/CoreCodeItems.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "symbols/store/ElfApi.h"
#include "ui/trace/CodeProfileDataModel.h"

#include <QSet>

#include <algorithm>
#include <map>

namespace {

// Ranges beyond this come only from damaged symbol sizes.
const U32 kMaxItemSize = 1000000;
// The line-level "[NoSource]" sorts after every line.
const U32 kNoSourceLineKey = 0x7FFFFFFF;

// Both 0 and 0xFFFFFFFF are refused as a start, and a size of exactly 1000000 still passes.
// BuildCodeProfileInsts relies on the refusal of 0 to drop its first, artificial interval.
bool IsUsableRange(U32 start, U32 size)
{
  return size != 0 && start != 0 && start != 0xFFFFFFFF && size <= kMaxItemSize;
}

// The builders' answer for "nothing to show"; AppendShown discards it, and AppendLazyChildren uses
// it on purpose as a placeholder.
CodeProfileItem EmptyItem()
{
  return CodeProfileItem();
}

void AppendShown(CodeProfileItem& parent, CodeProfileItem&& child)
{
  if (child.IsShown())
    parent.Append(std::move(child));
}

// Has no test of its own: the line and instruction builders that supply these lists have already
// left out items that are not shown.
void AppendAll(CodeProfileItem& parent, std::vector<CodeProfileItem>&& children)
{
  for (CodeProfileItem& child : children)
    parent.Append(std::move(child));
}

// One function item per symbol, then the file's "[NoFunction]".
void AppendFunctions(CodeProfileItem& parent, const ELF_SYM_LIST& functions, U32 fileId,
                     const CodeProfileBuild& build)
{
  for (ELF_SYM_HANDLE function : functions)
    AppendShown(parent, BuildCodeProfileFunction(function, build));
  AppendShown(parent, BuildCodeProfileNoFunction(fileId, build));
}

// Lazily built items wait with a placeholder when a window shows them.
void AppendLazyChildren(CodeProfileItem& item, const CodeProfileBuild& build)
{
  // Goes through Append directly, since AppendShown would discard the placeholder. It gives the
  // item a child while HasShownFirstChild stays false, which is how NeedsCodeProfilePopulation
  // recognises an item still to be built.
  if (build.placeholders)
    item.Append(EmptyItem());
}

CodeProfileItem BuildInstItem(U32 start, U32 size, const CSrcLoc& loc)
{
  if (!IsUsableRange(start, size))
    return EmptyItem();
  CodeProfileItem item;
  item.kind = CPI_INST;
  item.address = start;
  item.size = size;
  item.srcLoc = loc;
  item.name = QLatin1Char(' ') + FormatHex(start, 8, false, true);
  return item;
}

CodeProfileItem BuildLineItem(const CAddrRange& block)
{
  if (!IsUsableRange(block.start, block.size))
    return EmptyItem();
  CodeProfileItem item;
  item.kind = CPI_LINE;
  // The location of the block's first address stands for the whole block. A line of 0 becomes
  // "[NoLine]".
  item.srcLoc = ElfApi::GetExactSrcLoc(block.start);
  item.ranges = ElfApi::GetCachedInstBlocks(item.srcLoc.line, block);
  item.name = item.srcLoc.line ? FormatDecimalUInt(item.srcLoc.line, true) : QStringLiteral("[NoLine]");
  AppendAll(item, BuildCodeProfileInsts(item.ranges, item.srcLoc));
  return item;
}

// A line number met again (several ranges, or another file's line of that
// number) joins the item already there: its code, and its instructions in
// address order.
void MergeLineItem(CodeProfileItem& into, CodeProfileItem&& other)
{
  into.ranges += other.ranges;
  MergeAddrRanges(into.ranges, 0);
  // Keyed by address, so an instruction both items hold appears once, with the one from other
  // kept. Children at 0x100 and 0x104 joined with 0x104 and 0x108 give three.
  std::map<U32, std::unique_ptr<CodeProfileItem>> byAddress;
  for (auto& inst : into.children)
    byAddress[inst->address] = std::move(inst);
  for (auto& inst : other.children)
    byAddress[inst->address] = std::move(inst);
  // The pointers were moved into the map and are null now, so the list has to be emptied before it
  // is refilled.
  into.children.clear();
  for (auto& entry : byAddress)
    into.children.push_back(std::move(entry.second));
  // Positions have shifted and some children came from another item, so the numbering is redone.
  into.Renumber();
}

// Every function's code, once per program.
const QAddrRanges& ProgramFunctionRanges()
{
  // Kept between calls because the "[NoFunction]" item of each file needs the same list. A new
  // program id refills it in place, so a reference held from before then shows the new program's
  // ranges.
  static U32 programId = ElfApi::kNoProgramId;
  static QAddrRanges ranges;
  if (programId != ElfApi::GetProgramId()) {
    programId = ElfApi::GetProgramId();
    ranges.clear();
    for (ELF_SYM_HANDLE function : CCodeProfileDataModel::GetSymbolStoreList()) {
      const CAddrRange range = ElfApi::GetSymAddrRange(function);
      // A damaged symbol size let in here would cover code far beyond its function and take it
      // away from "[NoFunction]".
      if (IsUsableRange(range.start, range.size))
        ranges.append(range);
    }
    MergeAddrRanges(ranges, 0);
  }
  return ranges;
}

// The copy's parts a lazy build left out, rebuilt completely.
void RebuildLazyParts(CodeProfileItem& item, U32 parentFileId, const CodeProfileBuild& complete)
{
  CodeProfileItem rebuilt;
  if (item.kind == CPI_FUNCTION)
    rebuilt = BuildCodeProfileFunction(item.symbol, complete);
  else if (item.kind == CPI_NO_FUNCTION)
    rebuilt = BuildCodeProfileNoFunction(parentFileId, complete);
  else {
    // Children get this item's file id passed down, because a "[NoFunction]" item carries
    // kNoFileId itself and can be rebuilt only with the id of the file above it.
    for (auto& child : item.children)
      RebuildLazyParts(*child, item.fileId, complete);
    return;
  }
  // If the rebuild yields nothing, the copy stays as it was. Otherwise its place in the tree is
  // carried over first, since the move overwrites the whole item.
  if (rebuilt.IsShown()) {
    rebuilt.parent = item.parent;
    rebuilt.row = item.row;
    item = std::move(rebuilt);
  }
}

}  // namespace

CodeProfileItem BuildCodeProfileRoot(const CodeProfileBuild& build, bool sort)
{
  CodeProfileItem root;
  root.kind = CPI_ROOT;
  if (build.groupByFile) {
    const QList<U32> ids = ElfApi::GetSrcFileIds();
    // Removes repeated file ids. A QSet has no dependable order, so the order of the files is
    // settled only when sort is set.
    const QSet<U32> unique(ids.begin(), ids.end());
    for (U32 id : unique)
      AppendShown(root, BuildCodeProfileFile(id, build));
    CodeProfileItem noSource;
    noSource.kind = CPI_NO_SOURCE;
    noSource.name = QStringLiteral("[NoSource]");
    noSource.fileId = kNoFileId;
    AppendFunctions(noSource, ElfApi::GetFuncsWithoutSrcFile(), kNoFileId, build);
    AppendShown(root, std::move(noSource));
  } else {
    AppendFunctions(root, CCodeProfileDataModel::GetSymbolStoreList(), kNoFileId, build);
  }
  // Added only beside other items, so a program without symbols gives a root with no children.
  if (!root.children.empty()) {
    CodeProfileItem unaccounted;
    unaccounted.kind = CPI_UNACCOUNTED;
    unaccounted.name = QStringLiteral("[Unaccounted]");
    unaccounted.symbol = kUnaccountedSymbol;
    root.Append(std::move(unaccounted));
  }
  if (sort)
    SortCodeProfileTree(root);
  // Comes after the sort, which reorders the children.
  root.Renumber();
  return root;
}

CodeProfileItem BuildCodeProfileFile(U32 fileId, const CodeProfileBuild& build)
{
  const CAddrRange range = ElfApi::GetSrcFileAddrRange(fileId);
  // The size limit applies to the file's overall range as well; a file that fails it gives no
  // item, and its functions are not listed under it.
  if (!IsUsableRange(range.start, range.size))
    return EmptyItem();
  CodeProfileItem item;
  item.kind = CPI_FILE;
  item.address = range.start;
  item.size = range.size;
  item.ranges = ElfApi::GetSrcFileAddrRanges(fileId);
  // The name leaves out the directory, so files of equal name look alike; fileId tells them apart.
  item.name = GetFileName(ElfApi::GetSrcFilePath(fileId));
  item.srcLoc = CSrcLoc(fileId, 0, 0);
  item.fileId = fileId;
  AppendFunctions(item, ElfApi::GetSrcFileFuncs(fileId), fileId, build);
  return item;
}

CodeProfileItem BuildCodeProfileFunction(ELF_SYM_HANDLE function, const CodeProfileBuild& build)
{
  if (!function)
    return EmptyItem();
  CodeProfileItem item;
  const CAddrRange range = ElfApi::GetSymAddrRange(function);
  item.address = range.start;
  item.size = range.size;
  item.dataRanges = ElfApi::GetSymDataRanges(range);
  item.srcLoc = ElfApi::GetSymSrcLoc(function);
  item.symbol = function;
  if (ElfApi::IsElfSymbol(function)) {
    item.kind = CPI_FUNCTION;
  } else {
    const U32 tag = ElfApi::GetSymTag(function);
    // A subprogram at 0 with size 0, or at 0xFFFFFFFF, has no code of its own and counts as
    // inlined. One at 0 with size 16 counts as a function here, but the range test below then
    // drops it.
    const bool hasCode = range.start < 0xFFFFFFFF && !(range.start == 0 && range.size == 0);
    if (tag == ElfApi::kTagSubprogram)
      item.kind = hasCode ? CPI_FUNCTION : CPI_INLINED_FUNCTION;
    else if (tag == ElfApi::kTagCompileUnit)
      item.kind = CPI_FILE;
  }
  item.name = CCodeProfileDataModel::GetItemName(function);
  if (item.kind == CPI_INLINED_FUNCTION)
    item.name += QStringLiteral(" (always inlined)");
  // The kind is still empty when the symbol's tag was neither of the two above.
  if (item.kind == CPI_EMPTY)
    return EmptyItem();
  // Must return before the range test, which would drop an inlined function for having no code
  // range.
  if (item.kind == CPI_INLINED_FUNCTION)
    return item;
  if (!IsUsableRange(range.start, range.size))
    return EmptyItem();
  if (build.lazy)
    AppendLazyChildren(item, build);
  else
    AppendAll(item, BuildCodeProfileLines(QAddrRanges() << range));
  return item;
}

CodeProfileItem BuildCodeProfileNoFunction(U32 fileId, const CodeProfileBuild& build)
{
  CodeProfileItem item;
  item.kind = CPI_NO_FUNCTION;
  item.name = QStringLiteral("[NoFunction]");
  item.srcLoc = CSrcLoc(fileId, 0, 0);
  // The real file is kept in srcLoc only. A later rebuild therefore takes the id from the parent
  // item.
  item.fileId = kNoFileId;
  // A header's code ranges are those of every unit that includes it, and a
  // file's "outside its functions" holds other files' functions: only code
  // in no function at all, and only the lines of this file, belong here, or
  // the same fetches would count twice.
  const QAddrRanges outside = SubtractAddrRanges(ElfApi::GetSrcFileCodeOutsideFuncs(fileId), ProgramFunctionRanges());
  if (outside.isEmpty())
    return EmptyItem();
  // Built whole even lazily: a file's few bytes outside its functions, and
  // so the window's tree and the export list the same items.
  (void)build;
  // The lines are built for all the code outside, then picked by file: lines of other files and
  // the "[NoSource]" item are left out. The loop keeps the returned vector alive, so moving items
  // out of it is valid.
  for (CodeProfileItem& line : BuildCodeProfileLines(outside)) {
    if (line.kind != CPI_LINE || line.srcLoc.file != fileId)
      continue;
    item.ranges += line.ranges;
    item.Append(std::move(line));
  }
  if (item.children.empty())
    return EmptyItem();
  MergeAddrRanges(item.ranges, 0);
  return item;
}

std::vector<CodeProfileItem> BuildCodeProfileLines(const QAddrRanges& ranges)
{
  const QAddrRanges blocks = ElfApi::GetCachedLineBlocksOfRanges(ranges);
  // The key is the line number alone, and the map keeps the lines ascending: "[NoLine]" with key 0
  // comes first, and kNoSourceLineKey puts "[NoSource]" last.
  std::map<U32, CodeProfileItem> byLine;
  for (const CAddrRange& block : blocks) {
    CodeProfileItem line = BuildLineItem(block);
    if (!line.IsShown())
      continue;
    auto found = byLine.find(line.srcLoc.line);
    if (found == byLine.end())
      byLine.emplace(line.srcLoc.line, std::move(line));
    else
      MergeLineItem(found->second, std::move(line));
  }
  // What the line blocks do not cover still needs an item. With 32 bytes in ranges and one block
  // over the first 16, the last 16 go to "[NoSource]"; with no blocks at all, everything does.
  const QAddrRanges remainder = blocks.isEmpty() ? ranges : SubtractAddrRanges(ranges, blocks);
  if (!remainder.isEmpty()) {
    CodeProfileItem noSource;
    noSource.kind = CPI_LINE_NO_SOURCE;
    noSource.name = QStringLiteral("[NoSource]");
    noSource.ranges = remainder;
    noSource.srcLoc = CSrcLoc(CSrcLoc::kInvalidFile, 0, 0);
    AppendAll(noSource, BuildCodeProfileInsts(remainder, noSource.srcLoc));
    if (noSource.IsShown())
      byLine.emplace(kNoSourceLineKey, std::move(noSource));
  }
  std::vector<CodeProfileItem> lines;
  lines.reserve(byLine.size());
  for (auto& entry : byLine)
    lines.push_back(std::move(entry.second));
  return lines;
}

std::vector<CodeProfileItem> BuildCodeProfileInsts(const QAddrRanges& ranges, const CSrcLoc& loc)
{
  std::vector<CodeProfileItem> insts;
  // Without the core plug-in no instruction boundaries are known, so lines keep their ranges but
  // have no instructions below them.
  if (!IsCorePluginLoaded())
    return insts;
  // At least 1, as an alignment of 0 would divide by zero below and never advance the loop.
  const U32 alignment = std::max<U32>(Core::GetStaticInfo().instAlignment, 1);
  std::map<U32, CodeProfileItem> byAddress;
  for (const CAddrRange& range : ranges) {
    // Held in 64 bits so that a range reaching the top of the 32-bit address space does not wrap
    // around and loop forever.
    const U64 end = range.GetEnd();
    U64 prev = 0;
    // Each boundary closes the instruction before it. For 8 bytes at 0x100, alignment 2, with
    // instructions at 0x100 and 0x104: 0x104 closes 0x100 with size 4, and the end 0x108 closes
    // 0x104 with size 4. The end counts as a boundary even if no instruction starts there.
    for (U64 a = range.start - range.start % alignment; a <= end; a += alignment) {
      if ((a == end || Core::IsInstAddr(a)) && a > prev) {
        // The first boundary closes [0, a), which starts at 0 and is dropped.
        CodeProfileItem inst = BuildInstItem(U32(prev), U32(a - prev), loc);
        if (inst.IsShown())
          byAddress[inst.address] = std::move(inst);
        prev = a;
      }
    }
  }
  insts.reserve(byAddress.size());
  for (auto& entry : byAddress)
    insts.push_back(std::move(entry.second));
  return insts;
}

bool NeedsCodeProfilePopulation(const CodeProfileItem& item)
{
  if (!item.IsShown())
    return false;
  if (item.kind == CPI_FUNCTION)
    return !item.HasShownFirstChild();
  // The first child stands for the rest.
  if (item.kind == CPI_FILE || item.kind == CPI_NO_SOURCE)
    return item.children.empty() || !item.children.front()->HasShownFirstChild();
  return false;
}

CodeProfileItem PopulateCodeProfileItem(const CodeProfileItem& item)
{
  // Works on a copy, so the item in the caller's tree stays unchanged and can be swapped by the
  // caller.
  CodeProfileItem copy(item);
  CodeProfileBuild complete;
  const U32 parentFileId = item.parent ? item.parent->fileId : item.fileId;
  RebuildLazyParts(copy, parentFileId, complete);
  copy.Renumber();
  return copy;
}

void SortCodeProfileTree(CodeProfileItem& item)
{
  // Line items are absent from this list, so their instructions stay in address order.
  const bool sortsChildren = item.kind == CPI_FUNCTION || item.kind == CPI_FILE || item.kind == CPI_UNACCOUNTED ||
                             item.kind == CPI_NO_SOURCE || item.kind == CPI_NO_FUNCTION || item.kind == CPI_ROOT;
  auto& children = item.children;
  if (sortsChildren && children.size() > 1) {
    // Equal texts end up in the reverse of their previous order.
    std::reverse(children.begin(), children.end());
    std::vector<std::pair<QString, std::unique_ptr<CodeProfileItem>>> keyed;
    keyed.reserve(children.size());
    // The lower-case key is made once per child instead of in every comparison. std::move is only
    // a cast here; the pointer is taken inside emplace_back, after the text was read through it.
    for (auto& child : children)
      keyed.emplace_back(child->GetMatchText().toLower(), std::move(child));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    children.clear();
    for (auto& entry : keyed)
      children.push_back(std::move(entry.second));
    // Each is moved to the end in turn, so the final order is the named items, then "[NoSource]",
    // then "[Unaccounted]", whatever their texts.
    for (U32 kind : {U32(CPI_NO_SOURCE), U32(CPI_UNACCOUNTED)}) {
      auto found = std::find_if(children.begin(), children.end(), [kind](const auto& c) { return c->kind == kind; });
      if (found != children.end()) {
        // Taken out before the erase, which would otherwise destroy the item along with its slot.
        std::unique_ptr<CodeProfileItem> moved = std::move(*found);
        children.erase(found);
        children.push_back(std::move(moved));
      }
    }
  }
  for (auto& child : children)
    SortCodeProfileTree(*child);
}
