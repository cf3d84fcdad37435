#include "values/WatchpointLocation.h"

#include "core/NumberText.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SrcLoc.h"
#include "values/Expression.h"
#include "values/Symbol.h"

QString GetWatchpointLocationText(const QString& symbol, U32 address, U32 addrMask, bool forDisplay)
{
  if (!symbol.isEmpty())
    return symbol;
  if (forDisplay) {
    const QString masked = FormatHexWithMask(address, ~U64(addrMask), false, true);
    if (!masked.isEmpty())
      return masked;
  }
  return FormatHex(address, 8, false, forDisplay);
}

int ResolveLocationText(const QString& text, U32* address, bool* valid)
{
  const CSymbol value = EvaluateExpression(text, CSrcLoc());
  bool inMemory = false;
  const U64 target = value.GetAddress(&inMemory);
  if (inMemory && static_cast<I64>(target) > 0) {
    *valid = true;
    *address = static_cast<U32>(target);
    return 1;
  }
  const I64 code = ElfApi::GetAddrOfSrcLoc(CSrcLoc::FromText(text, true));
  if (code > 0) {
    *valid = true;
    *address = static_cast<U32>(code);
    return 2;
  }
  *valid = false;
  return -1;
}
