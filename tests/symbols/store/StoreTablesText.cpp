/*
 * Renders the shared Store as a flat list of labelled strings. An overload of Text formats one
 * element, the Add helpers put a label in front of each one, and StoreTablesText runs them over
 * the tables in a fixed sequence, so the same table lands in the same section of two results.
 * Nothing here takes the lock: the tables are read directly, and the caller's hold must last for
 * the whole call.
 */
#include "tests/symbols/store/StoreTablesText.h"

#include "symbols/store/StoreTables.h"

#include <algorithm>
#include <sstream>

namespace tarsus::test {
namespace {

using ElfApi::Store;

// Hexadecimal without a prefix: 4096 becomes "1000".
std::string Text(U64 value)
{
  std::ostringstream text;
  text << std::hex << value;
  return text.str();
}

std::string Text(U32 value)
{
  return Text(U64(value));
}

// Signed values stay decimal, so -1 reads "-1" and not as a long run of hex digits.
std::string Text(I64 value)
{
  return std::to_string(value);
}

std::string Text(bool value)
{
  return value ? "1" : "0";
}

std::string Text(const QString& value)
{
  return value.toStdString();
}

std::string Text(const CSrcLoc& loc)
{
  return Text(U64(loc.file)) + ':' + std::to_string(loc.line) + ':' + std::to_string(loc.column);
}

std::string Text(const CSrcLineKey& key)
{
  return Text(key.loc);
}

// Start and size, both in hex: 32 bytes from 0x100 give "100+20".
std::string Text(const CAddrRange& range)
{
  return Text(U64(range.start)) + '+' + Text(U64(range.size));
}

// Each range brings its own leading space, so an empty list gives an empty text.
std::string Text(const QAddrRanges& ranges)
{
  std::string text;
  for (const CAddrRange& r : ranges)
    text += ' ' + Text(r);
  return text;
}

std::string Text(const AddrInterval& interval)
{
  return Text(interval.start) + '-' + Text(interval.last) + '=' + Text(interval.value);
}

// Lines of a container in its own order.
template <typename List>
void AddList(std::vector<std::string>& out, const std::string& name, const List& list)
{
  // The count comes first, so an empty table still leaves a line.
  out.push_back(name + ' ' + std::to_string(list.size()));
  for (const auto& item : list)
    out.push_back(name + ' ' + Text(item));
}

template <typename Hash>
void AddHash(std::vector<std::string>& out, const std::string& name, const Hash& hash)
{
  out.push_back(name + ' ' + std::to_string(hash.size()));
  // Entries are not sorted here, so a changed iteration order shows as a difference even when the
  // pairs are the same.
  for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
    out.push_back(name + ' ' + Text(it.key()) + ' ' + Text(it.value()));
}

template <typename Key, typename T>
void AddMultiHash(std::vector<std::string>& out, const std::string& name, const CompactMultiHash<Key, T>& hash)
{
  out.push_back(name + ' ' + std::to_string(hash.size()));
  // An entry's mark is part of the comparison: a marked pair ends in " s".
  for (auto it = hash.constBegin(); it != hash.constEnd(); ++it)
    out.push_back(name + ' ' + Text(it.key()) + ' ' + Text(it.value()) + (it.marked() ? " s" : ""));
}

// An answer cache's lines sorted.
template <typename Hash>
void AddCache(std::vector<std::string>& out, const std::string& name, const Hash& hash)
{
  // A separate list keeps the sort away from the lines already in out. AddHash always writes the
  // count line, so begin() + 1 is valid for an empty cache too, and the count stays on top.
  std::vector<std::string> lines;
  AddHash(lines, name, hash);
  std::sort(lines.begin() + 1, lines.end());
  out.insert(out.end(), lines.begin(), lines.end());
}

// Writes a node before its left and right subtrees and adds one letter to the name per step down:
// "functree", its left child "functreel", that child's right child "functreelr". The shape of the
// tree is therefore compared along with its intervals. A missing child ends the recursion without
// a line.
void AddTree(std::vector<std::string>& out, const std::string& name, const AddrIntervalTree* tree)
{
  if (!tree)
    return;
  out.push_back(name + " centre " + Text(tree->Centre()));
  for (const AddrInterval& interval : tree->NodeIntervals())
    out.push_back(name + ' ' + Text(interval));
  AddTree(out, name + 'l', tree->Left());
  AddTree(out, name + 'r', tree->Right());
}

}  // namespace

std::vector<std::string> StoreTablesText()
{
  std::vector<std::string> out = {
    "loaded " + Text(Store.IsProgramLoaded), "language " + Text(U64(Store.SrcLanguage)),
    "low " + Text(U64(Store.ProgramLowAddr)), "high " + Text(U64(Store.ProgramHighAddr)),
    "statements " + Text(Store.HasStmtRows)};
  for (const CMemBlock& b : Store.ProgramDataBlocks)
    out.push_back("block " + Text(U64(b.address)) + ' ' + Text(U64(b.virtualAddress)) + ' ' + Text(U64(b.size)));
  AddHash(out, "path", Store.SrcFilePaths);
  AddHash(out, "name", Store.SrcFileNames);
  AddHash(out, "exists", Store.SrcFileExists);
  AddMultiHash(out, "addr", Store.AddrToSrcLocs);
  AddMultiHash(out, "loc", Store.SrcLocToAddrs);
  AddHash(out, "laststmt", Store.LastStmtLocs);
  AddList(out, "callrow", Store.CallSiteRowAddrs);
  AddList(out, "mapped", Store.MappedAddrs);
  out.push_back("spans " + std::to_string(Store.LineRowSpans.size()));
  // Spans are written out field by field, both ends in hex.
  for (const ElfApi::LineRowSpan& s : Store.LineRowSpans)
    out.push_back("span " + Text(U64(s.start)) + ' ' + Text(U64(s.end)));
  AddHash(out, "filelow", Store.SrcFileLowAddr);
  AddHash(out, "filehigh", Store.SrcFileHighAddr);
  AddHash(out, "fileranges", Store.SrcFileAddrRanges);
  AddHash(out, "filerange", Store.SrcFileAddrRange);
  AddList(out, "inline", Store.InlineList);
  AddList(out, "dwarffunc", Store.DwarfFuncList);
  AddList(out, "global", Store.GlobalVarList);
  AddList(out, "namespace", Store.NamespaceList);
  AddList(out, "unit", Store.UnitList);
  AddList(out, "type", Store.TypeList);
  AddList(out, "debugsym", Store.DebugSymList);
  AddHash(out, "expansion", Store.InlineExpansions);
  AddList(out, "elfsym", Store.ElfSymList);
  AddList(out, "elffunc", Store.ElfFuncSymList);
  AddList(out, "elfaddr", Store.ElfSymAddrs);
  AddHash(out, "elfat", Store.ElfSymsByAddr);
  AddList(out, "func", Store.FuncList);
  AddList(out, "funcinterval", Store.FuncIntervals);
  out.push_back("expansionranges " + std::to_string(Store.ExpansionRanges.size()));
  // The root is a member of the store, never null, so its centre line is always written.
  AddTree(out, "functree", &Store.FuncTree);
  AddList(out, "fileinterval", Store.FileIntervals);
  AddTree(out, "filetree", &Store.FileTree);
  AddHash(out, "filefunc", Store.SrcFileFuncs);
  AddList(out, "cfistart", Store.CfiRangeStarts);
  AddList(out, "cfiend", Store.CfiRangeEnds);
  out.push_back("calllinereads " + std::to_string(Store.CallLineReads.size()));
  AddList(out, "nosrcfile", Store.FuncsWithoutSrcFile);
  AddCache(out, "rangescache", Store.SymAddrRangesCache);
  AddCache(out, "rangecache", Store.SymAddrRangeCache);
  AddCache(out, "entrycache", Store.EntryAddrCache);
  AddCache(out, "callsitecache", Store.CallSiteSrcLocCache);
  AddCache(out, "declcache", Store.DeclSrcLocCache);
  AddCache(out, "namecache", Store.SymNameCache);
  AddCache(out, "tagcache", Store.SymTagCache);
  AddCache(out, "enclosingcache", Store.EnclosingFuncCache);
  return out;
}

}  // namespace tarsus::test
