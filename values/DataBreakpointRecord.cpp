// The data breakpoint records that commands ask for: from a command's
// arguments, and on the memory of a symbol expression (or the unresolved
// record that tells the caller there is none).
#include "values/BreakpointRecord.h"

#include "symbols/store/ElfApi.h"
#include "values/Expression.h"
#include "values/LocationReader.h"
#include "values/Symbol.h"
#include "values/WatchpointLocation.h"

#include <algorithm>
#include <cstring>

namespace {

// A whole-text hexadecimal number, with or without "0x".
bool ReadHex(const QString& text, U64* value)
{
  QString digits = text.trimmed();
  if (digits.startsWith("0x", Qt::CaseInsensitive))
    digits = digits.mid(2);
  if (digits.isEmpty())
    return false;
  bool ok = false;
  *value = digits.toULongLong(&ok, 16);
  return ok;
}

bool ReadCNumber(const QString& text, U64* value)
{
  bool ok = false;
  *value = text.trimmed().toULongLong(&ok, 0);
  return ok;
}

}  // namespace

int ParseDataBreakpointArgs(DataBreakpointRecord& out, const QStringList& args)
{
  std::memset(&out, 0, sizeof out);
  out.AccessType = AT_WRITE_ONLY;
  out.AccessSize = AW_ANY;
  out.ValueMask = ~0ull;
  if (args.isEmpty())
    return -1;
  const QString first = args.at(0).trimmed();
  // A hexadecimal number is an address (with a mask after it); any other
  // text is a location, resolved once as the breakpoint texts are.
  const LocationMatch hex = ReadLocation(first, LocationOrder::HexAddress);
  if (hex.Found()) {
    out.Addr = static_cast<U32>(hex.address);
  } else {
    bool valid = false;
    if (ResolveLocationText(first, &out.Addr, &valid) < 0)
      return -1;
  }
  int next = 1;
  if (hex.Found()) {
    if (args.size() > 1) {
      U64 mask = 0;
      if (!ReadCNumber(args.at(1), &mask) && !ReadHex(args.at(1), &mask))
        return -2;
      out.AddrMask = static_cast<U32>(mask);
    }
    next = 2;
  } else {
    const QByteArray text = first.toUtf8();
    std::strncpy(out.SymbolText, text.constData(), sizeof out.SymbolText - 1);
  }
  // Access type, access size, match value, value mask.
  for (int i = next; i < args.size() && i < next + 4; ++i) {
    const QString arg = args.at(i).trimmed();
    const int field = i - next;
    if (field < 2) {
      const int n = ParseEnumValue(arg);
      if (n < 0)
        return -(i + 1);
      (field == 0 ? out.AccessType : out.AccessSize) = static_cast<U32>(n);
    } else {
      U64 n = 0;
      if (!ReadCNumber(arg, &n))
        return -(i + 1);
      if (field == 2)
        out.MatchValue = static_cast<U32>(n);
      else
        out.ValueMask = n;
    }
  }
  return 0;
}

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
