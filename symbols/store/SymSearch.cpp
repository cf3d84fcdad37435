// Symbol lists and searches: by name, by address, by the function holding
// an address, the filters they use, and the current scope whose locals take
// part in the lookups.
#include "symbols/store/StoreInternal.h"

#include "symbols/elf/ElfEntry.h"
#include "symbols/store/StoreLock.h"

#include <QSet>

#include <algorithm>

namespace ElfApi {

namespace {

// Finds symbols by name, address or scope from lists and indexes in the shared store, under the
// store lock. SetScopeAddr picks the function at a program counter through GetFuncAtAddr and
// replaces the list of scope symbols, which GetScopeLocals then reads, so it has to run when the
// counter moves to another function. GetParentScopes supplies the chain of scopes that both
// GetEnclosingScopes and FilterSymsByScope work on. The constant here bounds the chain buffers and
// the walks along entry links.
const int kMaxScopeChain = 64;
// FilterSymsByTag goes through the tags in this order, so GetEnclosingScopes lists blocks first
// and compile units last. The count it passes must match this array.
const int kEnclosingScopeTags[5] = {kTagLexicalBlock, kTagSubprogram, kTagClass, kTagNamespace,
                                     kTagCompileUnit};

// The symbol and the entries its DW_AT_specification and abstract-origin links
// lead to, directly or through one another.
QSet<ELF_SYM_HANDLE> OwnDeclarations(ELF_SYM_HANDLE handle)
{
  // The set doubles as the record of visited entries, so links that lead back to an earlier entry
  // end the walk instead of repeating it.
  QSet<ELF_SYM_HANDLE> self{handle};
  ELF_SYM_LIST pending{handle};
  // The bound is tested once per entry taken, and each can add two more, so the set can end at 65.
  while (!pending.isEmpty() && self.size() < kMaxScopeChain) {
    const ELF_SYM_HANDLE h = pending.takeLast();
    for (ELF_SYM_HANDLE next : {ELF_NavigateDieNoArg(ELF_GetSpecification, h),
                                ELF_NavigateDieNoArg(ELF_GetAbstractOrigin, h)})
      if (next && !self.contains(next)) {
        self.insert(next);
        pending.append(next);
      }
  }
  return self;
}

// Lets ELF symbols pass DWARF tag filters: function types count as the three function tags that
// IsFunction accepts, and data objects count as variables. Other ELF types match nothing.
bool MatchesTag(ELF_SYM_HANDLE symbol, int tag)
{
  if (IsElfSymbol(symbol)) {
    const U32 type = GetSymTag(symbol);
    if (type == ELF_STT_FUNC || type == ELF_STT_ARM_TFUNC)
      return tag == kTagSubprogram || tag == kTagInlinedSubroutine || tag == kTagSubroutineType;
    return type == ELF_STT_OBJECT && tag == kTagVariable;
  }
  return GetSymTag(symbol) == static_cast<U32>(tag);
}

}  // namespace

ELF_SYM_LIST GetFunctions()
{
  SymbolStoreLocker lock;
  return Store.FuncList;
}

ELF_SYM_LIST GetGlobalVars()
{
  SymbolStoreLocker lock;
  return Store.GlobalVarList;
}

ELF_SYM_LIST GetInlineExpansions(ELF_SYM_HANDLE function)
{
  if (!function)
    return ELF_SYM_LIST();
  SymbolStoreLocker lock;
  // Qt's multi-valued containers return the values of one key with the most recently inserted
  // first.
  return Store.InlineExpansions.values(function);
}

ELF_SYM_LIST GetFuncsWithoutSrcFile()
{
  SymbolStoreLocker lock;
  if (Store.FuncsWithoutSrcFile.isEmpty()) {
    for (ELF_SYM_HANDLE f : Store.FuncList)
      if (GetSrcFileIdAtAddr(GetSymAddrRange(f).start) == -1)
        Store.FuncsWithoutSrcFile.append(f);
  }
  return Store.FuncsWithoutSrcFile;
}

ELF_SYM_LIST GetScopeLocals(bool all)
{
  SymbolStoreLocker lock;
  if (all)
    return Store.ScopeSymList;
  ELF_SYM_LIST inMemory;
  // A symbol without a memory address, for instance one held in a register, is left out.
  // GetSymAddr evaluates locals in the selected frame, so the result can change with that frame.
  for (ELF_SYM_HANDLE s : Store.ScopeSymList)
    if (GetSymAddr(s) != -1)
      inMemory.append(s);
  return inMemory;
}

ELF_SYM_LIST GetParentScopes(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  ELF_SYM_HANDLE chain[kMaxScopeChain];
  const I32 n = ELF_GetScopeChain(ELF_GetSymDie(handle), chain);
  // The engine's chain also holds the entries that the symbol's
  // DW_AT_specification and abstract-origin links lead to: its own declaration
  // and abstract instance, which do not enclose it.
  const QSet<ELF_SYM_HANDLE> self = OwnDeclarations(handle);
  ELF_SYM_LIST list;
  for (I32 i = 0; i < n; ++i)
    if (!self.contains(chain[i]))
      list.append(chain[i]);
  return list;
}

// Each lexical block between the local and its function must cover the address. A local declared
// directly in the function meets no block and is in scope throughout.
bool IsLocalInScopeAt(ELF_SYM_HANDLE local, U32 address)
{
  SymbolStoreLocker lock;
  ELF_SYM_HANDLE chain[kMaxScopeChain];
  const I32 n = ELF_GetScopeChain(ELF_GetSymDie(local), chain);
  for (I32 i = 0; i < n; ++i) {
    const U32 tag = GetSymTag(chain[i]);
    // Blocks further out belong to whatever surrounds this function or expansion and say nothing
    // about the local, so the walk ends here.
    if (tag == kTagSubprogram || tag == kTagInlinedSubroutine)
      break;
    if (tag != kTagLexicalBlock)
      continue;
    const QAddrRanges ranges = GetSymAddrRanges(chain[i]);
    const bool holds = std::any_of(ranges.cbegin(), ranges.cend(), [address](const CAddrRange& r) {
      // The end is exclusive: a block from 0x100 to 0x140 holds 0x13F but not 0x140. A block
      // without ranges holds no address, which makes the local out of scope.
      return address >= r.start && U64(address) < r.GetEnd();
    });
    if (!holds)
      return false;
  }
  return true;
}

ELF_SYM_LIST GetEnclosingScopes(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  return FilterSymsByTag(GetParentScopes(handle), 5, kEnclosingScopeTags);
}

ELF_SYM_LIST FilterSymsByTag(const ELF_SYM_LIST& list, int count, const int* tags)
{
  // A count of 0 means no filter and returns the list unchanged, even with null tags. A negative
  // count, or null tags with a positive one, keeps nothing.
  if (count == 0)
    return list;
  ELF_SYM_LIST kept;
  if (count < 0 || !tags)
    return kept;
  SymbolStoreLocker lock;
  // With the tags in the outer loop the result is grouped by tag, in list order within each group.
  // A symbol that matches two of the tags is listed for both.
  for (int t = 0; t < count; ++t)
    for (ELF_SYM_HANDLE s : list)
      if (MatchesTag(s, tags[t]))
        kept.append(s);
  return kept;
}

ELF_SYM_LIST FilterSymsByScope(const ELF_SYM_LIST& list, ELF_SYM_HANDLE scope)
{
  if (!scope)
    return list;
  SymbolStoreLocker lock;
  // Scopes are compared by name, not by handle, so a namespace opened again in another unit counts
  // as the same scope. Both sides must use the same name mode.
  const QString name = GetSymName(scope, 0);
  ELF_SYM_LIST kept;
  for (ELF_SYM_HANDLE s : list) {
    const ELF_SYM_LIST parents = GetParentScopes(s);
    if (std::any_of(parents.begin(), parents.end(), [&](ELF_SYM_HANDLE p) { return GetSymName(p, 0) == name; }))
      kept.append(s);
  }
  return kept;
}

ELF_SYM_LIST FindSymsByName(const QString& name, bool globals, bool locals, bool types, bool symbolTable,
                            bool order)
{
  if (name.isEmpty())
    return ELF_SYM_LIST();
  SymbolStoreLocker lock;
  ELF_SYM_LIST found;
  // The sources are appended in a fixed order: locals, debug symbols, types, symbol table. Without
  // ordering, callers see locals first.
  if (locals)
    found += FindLocalSymsByName(name);
  if (globals)
    found += FindDebugSymsByName(name);
  if (types)
    found += FindTypesByName(name);
  if (symbolTable)
    found += FindElfSymsByName(name);
  if (order)
    OrderSymList(found);
  return found;
}

ELF_SYM_LIST FindDataSymsByName(const QString& name, bool locals)
{
  if (name.isEmpty())
    return ELF_SYM_LIST();
  SymbolStoreLocker lock;
  ELF_SYM_LIST found;
  if (locals)
    found += FindLocalSymsByName(name);
  return found + FindDebugDataSymsByName(name);
}

ELF_SYM_LIST FindSymsAtAddr(U32 address, bool globals, bool locals, bool symbolTable)
{
  SymbolStoreLocker lock;
  ELF_SYM_LIST found;
  if (locals) {
    if (ELF_SYM_HANDLE local = FindLocalSymAtAddr(address))
      found.append(local);
  }
  if (globals)
    found += FindDebugSymsAtAddr(address);
  if (symbolTable)
    found += FindElfSymsAtAddr(address);
  OrderSymList(found);
  return found;
}

ELF_SYM_LIST GetSymsAtSrcLoc(const CSrcLoc& loc)
{
  SymbolStoreLocker lock;
  return FindSymsAtSrcLoc(loc);
}

// Prefers the innermost inlined expansion unless told to skip them, then the first subprogram,
// then whatever scope comes first, and 0 when nothing covers the address.
ELF_SYM_HANDLE GetFuncAtAddr(U32 address, bool skipInline)
{
  SymbolStoreLocker lock;
  const ELF_SYM_LIST scopes = GetScopesAtAddr(address);
  if (!skipInline) {
    ELF_SYM_LIST inlined;
    for (ELF_SYM_HANDLE s : scopes)
      if (GetSymTag(s) == kTagInlinedSubroutine)
        inlined.append(s);
    // The list follows the tree's order, not the nesting: the innermost is
    // the expansion that encloses none of the others.
    QSet<const ELF_ENTRY*> enclosing;
    if (inlined.size() > 1) {
      for (ELF_SYM_HANDLE s : inlined) {
        int depth = 0;
        // Collects the ancestors of each expansion. If h is expanded inside g, which is expanded
        // inside f, then g and f land in the set and only h is left to be returned.
        for (const ELF_ENTRY* e = ELF_GetParent(ELF_GetSymDie(s)); e && depth < kMaxScopeChain; ++depth) {
          enclosing.insert(e);
          e = ELF_GetParent(const_cast<ELF_ENTRY*>(e));
        }
      }
    }
    for (auto s = inlined.crbegin(); s != inlined.crend(); ++s)
      if (!enclosing.contains(ELF_GetSymDie(*s)))
        return *s;
  }
  for (ELF_SYM_HANDLE s : scopes)
    if (GetSymTag(s) == kTagSubprogram)
      return s;
  return scopes.isEmpty() ? 0 : scopes.first();
}

ELF_SYM_HANDLE GetElfSymAtAddr(U32 address)
{
  SymbolStoreLocker lock;
  if (Store.ElfSymsByAddr.isEmpty())
    BuildAddrIndex(Store.ElfSymList, Store.ElfSymsByAddr);
  return Store.ElfSymsByAddr.value(address, 0);
}

void SetScopeAddr(U32 pc)
{
  SymbolStoreLocker lock;
  const ELF_SYM_HANDLE function = GetFuncAtAddr(pc, false);
  // Stepping within one function keeps the list and its indexes. Inlined expansions count as
  // functions here, so entering one does change the scope.
  if (!Store.IsProgramLoaded || function == Store.ScopeFunc)
    return;
  GetLocalSyms(Store.ScopeSymList, function);
  // Both indexes are derived from the scope list just replaced, so they are emptied to keep
  // lookups from returning the former function's locals.
  Store.LocalSymsByName.clear();
  Store.LocalSymsByAddr.clear();
  Store.ScopeFunc = function;
}

// The pointer leads into the store's own block data, so it holds only as long as those blocks stay
// unchanged; the lock is already released when the caller reads.
const U8* ReadProgramData(const CAddrRange& range)
{
  if (range.size == 0)
    return nullptr;
  SymbolStoreLocker lock;
  const U64 last = range.GetEnd() - 1;
  for (const CMemBlock& block : Store.ProgramDataBlocks) {
    const U64 blockEnd = U64(block.virtualAddress) + block.size;
    // The whole range must lie in one block. With a block at 0x1000 of size 0x100, 0x10 bytes at
    // 0x10F0 end at 0x10FF and fit, while 0x11 bytes reach 0x1100 and do not.
    if (range.start < block.virtualAddress || range.start >= blockEnd || last >= blockEnd)
      continue;
    const U64 offset = range.start - block.virtualAddress;
    // A block can span more addresses than it has bytes stored, so the bytes actually held are
    // checked as well before a pointer is given out.
    if (U64(block.data.size()) >= offset + range.size)
      return reinterpret_cast<const U8*>(block.data.constData()) + offset;
  }
  return nullptr;
}

}  // namespace ElfApi
