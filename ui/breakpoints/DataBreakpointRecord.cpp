// The data breakpoint a symbol command asks for: the memory of a symbol
// expression, or the unresolved record that tells the caller there is none.
#include "ui/breakpoints/BreakpointWindow.h"

#include "symbols/store/ElfApi.h"
#include "values/Expression.h"
#include "values/Symbol.h"

#include <algorithm>
#include <cstring>

DataBreakpointRecord MakeDataBreakpointRecord(const QString& symbol, U32 accessType, U32 accessSize, U32 matchValue,
                                              U64 valueMask, bool enabled)
{
  DataBreakpointRecord record;
  std::memset(&record, 0, sizeof record);
  record.AccessType = accessType;
  record.AccessSize = accessSize;
  record.MatchValue = matchValue;
  record.ValueMask = valueMask;
  record.State = enabled ? BP_STATE_ON : BP_STATE_DISABLED;
  const QByteArray text = symbol.toUtf8();
  std::memcpy(record.SymbolText, text.constData(),
              std::min<size_t>(static_cast<size_t>(text.size()), sizeof record.SymbolText - 1));

  const CSymbol value = EvaluateExpression(symbol, CSrcLoc());
  const ELF_SYM_HANDLE handle = value.GetHandle();
  // A function's address is its code, which a data breakpoint cannot watch.
  bool inMemory = false;
  const U64 address = value.GetAddress(&inMemory);
  if (!inMemory || (handle && ElfApi::IsFunction(handle)) || address > 0xFFFFFFFFull) {
    record.AccessType = kDataBreakpointUnresolved;
    return record;
  }
  record.Addr = static_cast<U32>(address);
  return record;
}
