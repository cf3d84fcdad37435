// Scopes: the functions around an address, the enclosing scope of a symbol,
// the locals of a function and the scope prefix of a name.
#include "symbols/store/StoreInternal.h"

#include "core/PathUtils.h"
#include "core/StringHash.h"
#include "symbols/elf/ElfEntry.h"

#include <QDebug>

#include <algorithm>
#include <vector>

namespace ElfApi {

const U32 kFuncScopeTags[2] = {kTagSubprogram, kTagInlinedSubroutine};
const U32 kTypeScopeTags[4] = {kTagStructure, kTagClass, kTagEnumeration, kTagUnion};

namespace {

// Guards the walk up the parent links against a corrupt file's cycle.
const int kMaxParentDepth = 256;

void WarnNullHandles(const ELF_SYM_LIST& list)
{
  const int nulls = static_cast<int>(list.count(ELF_SYM_HANDLE(0)));
  if (nulls > 0)
    qWarning() << "Warning: found" << nulls << "null pointers in symbol list";
}

}  // namespace

ELF_SYM_LIST GetScopesAtAddr(U32 address)
{
  if (Store.ScopesAtAddr.contains(address))
    return Store.ScopesAtAddr.values(address);
  AddrIntervals found;
  Store.FuncTree.FindOverlaps(address, address, found);
  // The newest entry of a multi-hash comes first: inserting backwards reads
  // back in the tree's visiting order.
  for (auto i = found.rbegin(); i != found.rend(); ++i)
    if (IsFunction(i->value))
      Store.ScopesAtAddr.insert(address, i->value);
  if (found.empty())
    Store.ScopesAtAddr.insert(address, 0);
  return Store.ScopesAtAddr.values(address);
}

ELF_SYM_HANDLE GetEnclosingScope(ELF_SYM_HANDLE symbol, U32 count, const U32* tags,
                                 QHash<ELF_SYM_HANDLE, ELF_SYM_HANDLE>& cache)
{
  auto cached = cache.constFind(symbol);
  if (cached != cache.constEnd())
    return cached.value();
  // The parent links answer for nearly every symbol and cost no attribute
  // reads; the links through declarations and abstract instances are for
  // the rest (an out-of-line member definition, a global).
  int depth = 0;
  for (ELF_SYM_HANDLE parent = ELF_NavigateDieNoArg(ELF_GetParent, symbol); parent && depth < kMaxParentDepth;
       parent = ELF_NavigateDieNoArg(ELF_GetParent, parent), ++depth)
    if (std::find(tags, tags + count, ELF_GetSymTag(parent)) != tags + count) {
      cache.insert(symbol, parent);
      return parent;
    }
  const std::vector<int> tagList(tags, tags + count);
  const ELF_SYM_LIST kept =
      FilterSymsByTag(GetParentScopes(symbol), static_cast<int>(count), tagList.data());
  const ELF_SYM_HANDLE scope = kept.isEmpty() ? 0 : kept.first();
  cache.insert(symbol, scope);
  return scope;
}

void GetLocalSyms(ELF_SYM_LIST& list, ELF_SYM_HANDLE function)
{
  const I32 n = std::max<I32>(ELF_GetLocalCount(function), 0);
  list = ELF_SYM_LIST();
  list.reserve(n);
  for (I32 i = 0; i < n; ++i)
    list.append(ELF_NavigateDie(ELF_GetLocal, function, static_cast<U32>(i)));
  WarnNullHandles(list);
}

ELF_SYM_LIST FindLocalSymsByName(const QString& name)
{
  if (name == QLatin1String("this")) {
    if (ELF_SYM_HANDLE object = ELF_NavigateDieNoArg(ELF_GetObjectPointer, Store.ScopeFunc))
      return ELF_SYM_LIST{object};
  }
  if (Store.LocalSymsByName.isEmpty() && !Store.ScopeSymList.isEmpty())
    BuildNameIndex(Store.ScopeSymList, Store.LocalSymsByName);
  return Store.LocalSymsByName.values(StringHash(name));
}

ELF_SYM_HANDLE GetThisSym(ELF_SYM_HANDLE function)
{
  if (ELF_SYM_HANDLE object =
          ELF_NavigateDieNoArg(ELF_GetObjectPointer, function ? function : Store.ScopeFunc))
    return object;
  const ELF_SYM_LIST found = FindLocalSymsByName(QStringLiteral("this"));
  return found.isEmpty() ? 0 : found.first();
}

QString BuildScopeName(ELF_SYM_HANDLE handle)
{
  QString prefix;
  const U32 tag = GetSymTag(handle);
  bool seenType = tag == kTagCompileUnit || tag == kTagNamespace || tag == kTagClass;
  for (ELF_SYM_HANDLE scope : GetEnclosingScopes(handle)) {
    QString name = GetSymName(scope, 0);
    const U32 scopeTag = GetSymTag(scope);
    if (scopeTag == kTagCompileUnit) {
      // A unit names the file only where no namespace or class does.
      if (seenType)
        continue;
      name = GetFileName(name);
      seenType = true;
    } else if (scopeTag == kTagNamespace || scopeTag == kTagClass) {
      seenType = true;
    }
    prefix = prefix.isEmpty() ? name : name + QLatin1String("::") + prefix;
  }
  return prefix;
}

QString GetCachedScopeName(ELF_SYM_HANDLE handle)
{
  if (!handle)
    return QString();
  return CachedAnswer(Store.ScopeNames, handle, [handle] { return BuildScopeName(handle); });
}

bool QualifySymName(QString& name, ELF_SYM_HANDLE handle, U32 mode)
{
  if (name.isEmpty())
    return false;
  if (mode == 2) {
    if (FindSymsByName(name, true, true, false, false, false).size() < 2)
      return false;
  } else if (mode != 1) {
    return false;
  }
  const QString scope = GetCachedScopeName(handle);
  if (scope.isEmpty())
    return false;
  name = scope + QLatin1String("::") + name;
  return true;
}

void OrderSymList(ELF_SYM_LIST& list)
{
  if (list.size() < 2)
    return;
  ELF_SYM_LIST inlines, entries, symbols;
  for (ELF_SYM_HANDLE h : list) {
    if (IsElfSymbol(h))
      symbols.append(h);
    else if (GetSymTag(h) == kTagInlinedSubroutine)
      inlines.prepend(h);
    else
      entries.append(h);
  }
  list = inlines + entries + symbols;
}

}  // namespace ElfApi
