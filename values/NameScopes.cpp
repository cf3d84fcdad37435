// Ranking the symbols of one name by how near their scope is to the
// function being debugged, and qualifying ambiguous names with their file.
#include "values/Expression.h"

#include "core/PathUtils.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "symbols/store/StoreServices.h"
#include "values/StoreQuery.h"

#include <algorithm>
#include <vector>

namespace {

// Lexical block, subprogram, class, namespace, compilation unit.
const int kScopeTags[] = {11, 46, 2, 57, 17};
const int kScopeTagCount = 5;
const U64 kNoPC = ~U64(0);

// The innermost of the scopes among the symbols: the one inside the most
// others, the last in the store's order among equals. The store lists a
// place's symbols before their enclosing scopes, so the last scope alone
// would be the unit, and a function's locals would never rank before its
// file's statics.
ELF_SYM_HANDLE InnermostScope(ELF_SYM_LIST list)
{
  list = AskStore(ElfApi::FilterSymsByTag, list, kScopeTagCount, kScopeTags);
  {
    SymbolStoreLocker lock;
    ElfApi::OrderSymList(list);
  }
  ELF_SYM_HANDLE innermost = 0;
  int depth = -1;
  for (ELF_SYM_HANDLE h : list) {
    const int d = AskStore(ElfApi::GetEnclosingScopes, h).size();
    if (d >= depth) {
      innermost = h;
      depth = d;
    }
  }
  return innermost;
}

ELF_SYM_HANDLE FunctionAtScope(const CSrcLoc& scope)
{
  return scope.IsUsable() ? InnermostScope(AskStore(ElfApi::GetSymsAtSrcLoc, scope)) : 0;
}

ELF_SYM_HANDLE ReferenceFunction(const CSrcLoc& scope)
{
  if (scope.IsUsable())
    return FunctionAtScope(scope);
  const U64 pc = GetCurrFramePC();
  if (pc == kNoPC)
    return 0;
  ELF_SYM_LIST list = AskStore(ElfApi::FindSymsAtAddr, static_cast<U32>(pc), true, true, false);
  const ELF_SYM_HANDLE function = AskStore(ElfApi::GetFuncAtAddr, static_cast<U32>(pc), false);
  if (function)
    list.append(function);
  return InnermostScope(list);
}

// Stable: candidates of equal distance keep the store's order.
ELF_SYM_LIST RankAgainst(const ELF_SYM_LIST& candidates, ELF_SYM_HANDLE function)
{
  std::vector<std::pair<U32, ELF_SYM_HANDLE>> keyed;
  keyed.reserve(static_cast<size_t>(candidates.size()));
  for (ELF_SYM_HANDLE c : candidates) {
    const I32 d = CExpression::ScopeDistance(c, function);
    keyed.emplace_back(d == -1 ? 0xFFFFFFFFu : static_cast<U32>(d), c);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const std::pair<U32, ELF_SYM_HANDLE>& a, const std::pair<U32, ELF_SYM_HANDLE>& b) {
                     return a.first < b.first;
                   });
  ELF_SYM_LIST ordered;
  for (const auto& k : keyed)
    ordered.append(k.second);
  return ordered;
}

}  // namespace

U64 GetCurrFramePC()
{
  return ElfApi::GetFrameServices().GetCurrFramePC();
}

I32 CExpression::ScopeDistance(ELF_SYM_HANDLE candidate, ELF_SYM_HANDLE function)
{
  if (!function)
    return -1;
  const QString fs = AskStore(ElfApi::GetSymTag, function) == ElfApi::kTagCompileUnit
                         ? GetFileName(AskStore(ElfApi::GetSymName, function, 0))
                         : AskStore(ElfApi::GetSymName, function, 1);
  const QString cs = AskStore(ElfApi::GetScopeName, candidate);
  if (cs.isEmpty() || !fs.startsWith(cs))
    return -1;
  const int distance = fs.count(QLatin1String("::")) - cs.count(QLatin1String("::"));
  return distance < 0 ? -1 : distance;
}

ELF_SYM_LIST CExpression::OrderByScope(const ELF_SYM_LIST& candidates, const CSrcLoc& scope)
{
  if (candidates.size() < 2)
    return candidates;
  return RankAgainst(candidates, ReferenceFunction(scope));
}

QString CExpression::QualifyName(const QString& name, const CSrcLoc& scope)
{
  ELF_SYM_LIST data;
  for (ELF_SYM_HANDLE h : AskStore(ElfApi::FindDataSymsByName, name, true))
    if (!AskStore(ElfApi::IsFunction, h) && AskStore(ElfApi::GetSymName, h, 0) == name)
      data.append(h);
  if (data.size() < 2)
    return name;
  const ELF_SYM_LIST ranked = RankAgainst(data, FunctionAtScope(scope));
  QString prefix = AskStore(ElfApi::GetScopeName, ranked.first());
  if (prefix.isEmpty() && scope.IsUsable())
    prefix = GetFileName(CSrcLoc::GetFilePath(scope));
  return prefix + QStringLiteral("::") + name;
}

QString CExpression::QualifySymbolName(const QString& name, ELF_SYM_HANDLE handle)
{
  int count = 0;
  for (ELF_SYM_HANDLE h : AskStore(ElfApi::FindSymsByName, name, true, true, false, false, false))
    if (AskStore(ElfApi::GetSymName, h, 0) == name)
      ++count;
  if (count < 2)
    return name;
  return AskStore(ElfApi::GetScopeName, handle) + QStringLiteral("::") + name;
}
