// Queries on one symbol: name, tag, size, type, access, members, where its
// data lives, where it is declared and which addresses it covers. Most
// forward to the engine and keep the answer per handle until the close.
#include "symbols/store/StoreInternal.h"

#include "core/PathUtils.h"
#include "core/TextUtils.h"
#include "symbols/elf/ElfCallSites.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"


namespace ElfApi {

namespace {

// Each query works on one handle: it usually turns a null handle away with a fixed default, takes
// the store lock, looks in a per-handle cache, and only then asks the engine. The queries call one
// another with the lock already held (GetSymSrcLoc reaches GetSymTag, GetDeclSrcLoc and
// GetSymAddr, which lock again), so the lock has to be re-enterable by its thread. Addresses come
// from the cached range first and from the evaluated location second. Source places fall back
// through several queries until one gives a usable answer.
ELF_ENTRY* Entry(ELF_SYM_HANDLE handle)
{
  return ELF_GetSymDie(handle);
}

}  // namespace

// The cache holds the name as GetEngineSymName gives it, independent of the mode. QualifySymName
// then changes only the local copy, so one entry serves calls with different modes.
QString GetSymName(ELF_SYM_HANDLE handle, int mode)
{
  if (!handle)
    return QString();
  SymbolStoreLocker lock;
  QString name = CachedAnswer(Store.SymNameCache, handle, [&] { return GetEngineSymName(handle); });
  QualifySymName(name, handle, static_cast<U32>(mode));
  return name;
}

QString GetScopeName(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  return GetCachedScopeName(handle);
}

// Unnamed bases are skipped, so a position in the text is not a base index: bases A, unnamed and B
// give "A, B".
QString GetBaseClassNames(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  QString names;
  const I32 n = ELF_GetBaseCount(handle);
  for (I32 i = 0; i < n; ++i) {
    const ELF_SYM_HANDLE base = ELF_NavigateDie(ELF_GetBaseClass, handle, static_cast<U32>(i));
    const QString text = QString::fromUtf8(ELF_GetTypeNameCached(Entry(base)));
    if (text.isEmpty())
      continue;
    if (!names.isEmpty())
      names += QLatin1String(", ");
    names += text;
  }
  return names;
}

U32 GetSymAccess(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return 0;
  SymbolStoreLocker lock;
  return CachedAnswer(Store.SymAccessCache, handle, [&] {
    ELF_ENTRY* entry = Entry(handle);
    return entry ? static_cast<U32>(ELF_GetAccessibility(entry)) : 0u;
  });
}

// GetSrcLocInEnclosingFunc shares EnclosingFuncCache and passes the same tags. Both must keep
// using one tag set, or one would be handed answers worked out for the other.
ELF_SYM_HANDLE GetEnclosingFunc(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return 0;
  SymbolStoreLocker lock;
  return GetEnclosingScope(handle, 2, kFuncScopeTags, Store.EnclosingFuncCache);
}

// Being anywhere below a function scope makes a symbol local, however many blocks lie between. A
// null handle is not local, since GetEnclosingFunc answers 0 for it.
bool IsLocal(ELF_SYM_HANDLE handle)
{
  return GetEnclosingFunc(handle) != 0;
}

QString GetMacroValue(const QString& name)
{
  SymbolStoreLocker lock;
  // The table is built on the first query. Emptiness is the only sign of "not built yet", so a
  // program without macros goes through the build on each call.
  if (Store.MacroTable.isEmpty())
    BuildMacroTable();
  return Store.MacroTable.value(name);
}

I32 GetMemberIndex(ELF_SYM_HANDLE type, const QString& member)
{
  if (!type)
    return -1;
  SymbolStoreLocker lock;
  const QPair<ELF_SYM_HANDLE, QString> key(type, member);
  auto cached = Store.MemberIndexCache.constFind(key);
  if (cached != Store.MemberIndexCache.constEnd())
    return cached.value();
  ELF_ENTRY* entry = Entry(type);
  if (!entry)
    return -1;
  const I32 index = ELF_FindMemberIndex(entry, ToCString(member));
  // Only hits are kept. A member that was not found is searched for again next time, and -1 never
  // enters the cache.
  if (index != -1)
    Store.MemberIndexCache.insert(key, index);
  return index;
}

// Tries the direct bases in declaration index order and stops at the first that has the member. If
// the first base lacks it and the second has it at index 3, the answer is {1, 3}; {-1, -1} means
// no base has it.
BaseMemberIndex GetBaseMemberIndex(ELF_SYM_HANDLE type, const QString& member)
{
  I32 n = 0;
  {
    SymbolStoreLocker lock;
    n = ELF_GetBaseCount(type);
  }
  for (I32 i = 0; i < n; ++i) {
    // Locking per base instead of around the loop lets another thread reach the store between two
    // bases, unless the caller already holds the lock.
    SymbolStoreLocker lock;
    const ELF_SYM_HANDLE base = ELF_NavigateDie(ELF_GetBaseClass, type, static_cast<U32>(i));
    // The base entry only refers to the class, so its type link must be followed before members
    // can be looked up. The 0 is what GetTypeSym passes when it is not to resolve.
    const ELF_SYM_HANDLE baseType = ELF_NavigateDie(ELF_GetTypeDie, base, 0);
    const I32 index = GetMemberIndex(baseType, member);
    if (index != -1)
      return BaseMemberIndex{i, index};
  }
  return BaseMemberIndex{-1, -1};
}

ELF_SYM_HANDLE GetMember(ELF_SYM_HANDLE handle, U32 index)
{
  SymbolStoreLocker lock;
  return ELF_NavigateDie(ELF_GetMember, handle, index);
}

ELF_SYM_HANDLE GetTypeSym(ELF_SYM_HANDLE handle, bool resolve)
{
  SymbolStoreLocker lock;
  return ELF_NavigateDie(ELF_GetTypeDie, handle, resolve ? 1 : 0);
}

ELF_SYM_LOC GetSymLoc(ELF_SYM_HANDLE handle, I64 pc)
{
  if (!handle)
    return ELF_SYM_LOC{};
  SymbolStoreLocker lock;
  // A pc of -1 stands for the current frame's counter, so the result then depends on where the
  // program is stopped.
  const U64 at = pc == -1 ? GetFrameServices().GetCurrFramePC() : static_cast<U64>(pc);
  // Only a global's location is the same at every program counter.
  auto cached = Store.SymLocCache.constFind(handle);
  // The hash lookup comes first, so the tag and scope queries run only when there is an entry to
  // judge.
  if (cached != Store.SymLocCache.constEnd() && !IsFunction(handle) && !IsLocal(handle))
    return cached.value();
  ELF_SYM_LOC loc{};
  if (ELF_GetRelocRegionCount() > 0)
    ELF_GetSymLocAtPc(&loc, handle, static_cast<U32>(at));
  else
    ELF_GetSymLocChecked(&loc, handle, static_cast<U32>(at));
  // Functions and locals are stored too. The test on reading, not this insert, keeps their entries
  // from being returned for another counter.
  Store.SymLocCache.insert(handle, loc);
  return loc;
}

std::vector<U8> GetLocExpr(const ELF_LOC_PIECE& piece)
{
  SymbolStoreLocker lock;
  std::vector<U8> bytes;
  ELF_GetLocExpr(&piece, &bytes);
  return bytes;
}

std::vector<U8> GetCallSiteValue(ELF_SYM_HANDLE caller, U32 returnAddr, U32 reg, ELF_SYM_HANDLE callee)
{
  SymbolStoreLocker lock;
  std::vector<U8> bytes;
  ELF_GetCallSiteValue(caller, returnAddr, reg, callee, &bytes);
  return bytes;
}

CSrcLoc GetDeclSrcLoc(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return CSrcLoc();
  SymbolStoreLocker lock;
  return CachedAnswer(Store.DeclSrcLocCache, handle, [&] { return GetAttrSrcLoc(handle, kAttrDeclLine); });
}

CSrcLoc GetCallSiteSrcLoc(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return CSrcLoc();
  SymbolStoreLocker lock;
  return CachedAnswer(Store.CallSiteSrcLocCache, handle, [&] {
    // A line attribute that was already read only needs its file and fallbacks settled; otherwise
    // the attribute is read here first.
    const AttrLine* read = FindCallLineRead(handle);
    return read ? FinishAttrSrcLoc(handle, kAttrCallLine, *read) : GetAttrSrcLoc(handle, kAttrCallLine);
  });
}

// Places are tried in order: the call site for an inlined expansion, the declaration, the line
// table at the symbol's address, and last the declaration of the enclosing function.
CSrcLoc GetSymSrcLoc(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return CSrcLoc();
  SymbolStoreLocker lock;
  if (GetSymTag(handle) == kTagInlinedSubroutine) {
    const CSrcLoc call = GetCallSiteSrcLoc(handle);
    if (call.IsUsable())
      return call;
  }
  const CSrcLoc decl = GetDeclSrcLoc(handle);
  if (decl.IsUsable())
    return decl;
  const I64 address = GetSymAddr(handle);
  // The sign test must precede the cast, which would turn the "no address" value -1 into
  // 0xFFFFFFFF.
  if (address >= 0 && HasSrcLoc(static_cast<U32>(address))) {
    const CSrcLoc loc = GetSrcLoc(static_cast<U32>(address));
    if (loc.IsUsable())
      return loc;
  }
  // With no enclosing function the handle is 0, for which GetDeclSrcLoc returns an empty place, so
  // no separate test is needed.
  const CSrcLoc enclosing = GetDeclSrcLoc(GetEnclosingFunc(handle));
  return enclosing.IsUsable() ? enclosing : CSrcLoc();
}

QString GetSymFileName(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return QString();
  SymbolStoreLocker lock;
  const CSrcLoc loc = GetSymSrcLoc(handle);
  if (loc.IsUsable())
    return GetFileName(CSrcLoc::GetFilePath(loc));
  return GetFileName(QString::fromUtf8(ELF_GetSymName(ELF_GetSymUnit(handle))));
}

bool IsSignedType(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  ELF_ENTRY* entry = Entry(handle);
  return entry && ELF_IsSignedType(entry);
}

U32 GetSymTag(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return 65535;
  SymbolStoreLocker lock;
  return CachedAnswer(Store.SymTagCache, handle, [&] { return ELF_GetSymTag(handle); });
}

ELF_ARRAY_INFO GetArrayInfo(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  ELF_ENTRY* entry = Entry(handle);
  return entry ? ELF_GetArrayInfo(entry) : ELF_ARRAY_INFO{};
}

U32 GetSymSize(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return 0;
  SymbolStoreLocker lock;
  return CachedAnswer(Store.SymSizeCache, handle, [&] { return ELF_GetSymSize(handle); });
}

QString GetTypeName(ELF_SYM_HANDLE handle)
{
  SymbolStoreLocker lock;
  ELF_ENTRY* entry = Entry(handle);
  return entry ? QString::fromUtf8(ELF_GetTypeNameCached(entry)) : QString();
}

bool IsElfSymbol(ELF_SYM_HANDLE handle)
{
  // The top 24 bits must equal the marker, and bits 32 to 34 give the kind, since the shift binds
  // tighter than the mask. The low 32 bits play no part.
  return handle && (handle & 0xFFFFFF0000000000ull) == ELF_SYM_HANDLE_MARKER &&
         (handle >> 32 & 7) == ELF_SYM_KIND_SYMBOL;
}

// GetSymTag answers in two numberings, ELF symbol types and DWARF tags, and their values overlap:
// 2 is a function in ELF but a class type in DWARF. The kind of handle must therefore be settled
// before comparing.
bool IsFunction(ELF_SYM_HANDLE handle)
{
  const U32 tag = GetSymTag(handle);
  if (IsElfSymbol(handle))
    return tag == ELF_STT_FUNC || tag == ELF_STT_ARM_TFUNC;
  return tag == kTagSubprogram || tag == kTagInlinedSubroutine || tag == kTagSubroutineType;
}

I64 GetSymAddr(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return -1;
  SymbolStoreLocker lock;
  const CAddrRange range = GetSymAddrRange(handle);
  // A start of 0xFFFFFFFF or the range (0, 0) means no address. A symbol that really starts at 0
  // with a nonzero size still passes and returns 0.
  if (range.start != 0xFFFFFFFF && range != CAddrRange(0, 0))
    return range.start;
  // A local lives where the selected frame puts it.
  const ELF_SYM_LOC loc = IsLocal(handle) ? GetFrameServices().EvalSelectedFrameDataLoc(GetSymLoc(handle, -1))
                                          : GetSymLoc(handle, 0);
  // A value in several pieces answers with its first piece's address. A location that is not in
  // memory, such as a register, ends in -1.
  if (loc.count >= 1 && ELF_IsMemoryLoc(&loc))
    return loc.pieces[0].address;
  return -1;
}

CAddrRange GetSymAddrRange(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return CAddrRange(0, 0);
  SymbolStoreLocker lock;
  auto found = Store.SymAddrRangeCache.constFind(handle);
  // Presence in the cache decides, not the value, so a stored empty range is returned without
  // being worked out again.
  if (found != Store.SymAddrRangeCache.constEnd())
    return found.value();
  return CacheSymAddrRange(handle, nullptr);
}

}  // namespace ElfApi
