/*
 * Holds the value logic of the code breakpoint, data breakpoint and tracepoint records: defaults,
 * conversion from and to text, merging, and the test of a halt condition. The text setters share
 * one range check that falls back to a fixed value and warns. Data breakpoints are built from
 * command arguments or from a symbol expression, and the same argument parser serves to match an
 * existing record. These methods schedule no device jobs; the one state that carries over between
 * calls is the last condition value, kept in the record itself.
 */
#include "values/BreakpointRecord.h"

#include "core/MessageOutput.h"
#include "core/NumberParse.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/ElfApi.h"
#include "values/Expression.h"
#include "values/LocationReader.h"
#include "values/Symbol.h"
#include "values/WatchpointLocation.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// The low 8 bits of the text's enumeration value when they lie in
// [0, last]; else the fallback, the warning and false.
template <class T>
bool ReadEnumField(const QString& text, int last, T fallback, const char* word, T* field)
{
  // A negative parse result is caught by the same upper bound: -1 masked with 0xFF becomes 255,
  // which lies above last, so the fallback is stored.
  const int value = ParseEnumValue(text) & 0xFF;
  if (value <= last) {
    *field = static_cast<T>(value);
    return true;
  }
  *field = fallback;
  LogWarning(QStringLiteral("configuration error. not a valid %1 %2").arg(QLatin1String(word), text));
  return false;
}

// Text longer than the array is cut to its size less one; the zero fill beforehand supplies the
// terminator, as memcpy copies none.
void SetSymbolText(WP& record, const QString& text)
{
  std::memset(record.SymbolText, 0, sizeof record.SymbolText);
  const QByteArray latin1 = text.toLatin1();
  std::memcpy(record.SymbolText, latin1.constData(),
              std::min<size_t>(static_cast<size_t>(latin1.size()), sizeof record.SymbolText - 1));
}

}  // namespace

// ---- Code breakpoints ----

BreakpointRecord::BreakpointRecord() = default;

BreakpointRecord::BreakpointRecord(U32 address, BP_STATES state, BP_TYPES permitted) : BreakpointRecord()
{
  this->address = address;
  this->state = state;
  permittedType = permitted;
}

BreakpointRecord::BreakpointRecord(const CSrcLoc& location) : BreakpointRecord()
{
  this->location = location;
}

// The location is reset so that the copy stands for one address and no longer carries the source
// line; all other settings stay.
BreakpointRecord BreakpointRecord::WithAddress(U64 address) const
{
  BreakpointRecord copy = *this;
  copy.address = address;
  copy.location = CSrcLoc();
  return copy;
}

// A field counts as unset when it equals the value of a default record, so a setting deliberately
// equal to its default is overwritten too. The location, source text, actual type and last
// condition value are not merged and remain this record's own.
void BreakpointRecord::FillUnset(BreakpointRecord other)
{
  const BreakpointRecord d;
  auto fill = [](auto& mine, const auto& theirs, const auto& def) {
    if (mine == def)
      mine = theirs;
  };
  fill(address, other.address, d.address);
  fill(state, other.state, d.state);
  fill(permittedType, other.permittedType, d.permittedType);
  fill(condition, other.condition, d.condition);
  fill(triggerOnChange, other.triggerOnChange, d.triggerOnChange);
  fill(reloadSkip, other.reloadSkip, d.reloadSkip);
  fill(skipCount, other.skipCount, d.skipCount);
  fill(taskName, other.taskName, d.taskName);
  fill(consoleMessage, other.consoleMessage, d.consoleMessage);
  fill(popupMessage, other.popupMessage, d.popupMessage);
  fill(scriptCallback, other.scriptCallback, d.scriptCallback);
}

BreakpointConditionSettings BreakpointRecord::GetConditionSettings() const
{
  // Filled by position: the order here must follow the member order of the returned struct.
  return {condition, taskName, triggerOnChange, reloadSkip, skipCount};
}

BreakpointScriptTexts BreakpointRecord::GetScriptCallbackTexts() const
{
  return {consoleMessage, popupMessage, scriptCallback};
}

// Returns whether the hit should stop. A condition that cannot be parsed or yields no usable value
// stops, while one that parses but fails in evaluation does not. Only a valid value updates
// lastConditionValue, so the caller must keep this record, or copy that field back, for change
// detection to work.
bool BreakpointRecord::TestCondition()
{
  if (condition.isEmpty())
    return true;
  CExpression expression(condition);
  if (expression.GetStatus() < 0)
    return true;
  qDebug().noquote() << "Evaluating BP condition: " + condition;
  const I32 evaluated = expression.Evaluate(CSrcLoc());
  // An operator short of an operand ("1 +") shows only when the tree is built.
  if (evaluated == EXPR_SYNTAX_ERROR)
    return true;
  if (evaluated < 0) {
    qWarning().noquote() << "error: " + expression.GetErrorText();
    return false;
  }
  const CSymbol& result = expression.GetResult();
  // A result with neither name nor type is treated as no result, and the breakpoint stops.
  if (result.GetName().isEmpty() && result.GetTypeName().isEmpty())
    return true;
  bool valid = false;
  const U64 value = result.GetValueU64(&valid, true);
  qDebug().noquote() << "result: " + QString::number(static_cast<U32>(value));
  if (!valid)
    return true;
  const U64 previous = lastConditionValue;
  // Recorded in both modes. Cut to 32 bits, a value cannot equal the 64-bit all-ones mark for no
  // value yet. With trigger on change and that mark at the start, the values 5, 5, 7 give false,
  // false, true.
  lastConditionValue = static_cast<U32>(value);
  if (!triggerOnChange)
    return lastConditionValue != 0;
  // The first value is only recorded: there is nothing to change from.
  return previous != ~0ull && previous != lastConditionValue;
}

bool BreakpointRecord::SetPermittedType(const QString& text)
{
  return ReadEnumField(text, BP_TYPE_MIXED, BP_TYPE_ANY, "breakpoint type", &permittedType);
}

bool BreakpointRecord::SetState(const QString& text)
{
  return ReadEnumField(text, BP_STATE_UNKNOWN, BP_STATE_OFF, "breakpoint state", &state);
}

// ---- Data breakpoints ----

DataBreakpointRecord::DataBreakpointRecord() : WP()
{
  // The cast limits the clearing to the WP part. It must come before the assignments below, which
  // replace the zeros that would not do as defaults.
  std::memset(static_cast<WP*>(this), 0, sizeof(WP));
  ValueMask = ~0ull;
  State = BP_STATE_UNKNOWN;
  AccessType = AT_WRITE_ONLY;
  AccessSize = AW_ANY;
}

// Returns a default record, with InUse still 0, when the expression names a function or has no
// location in memory; callers have to check the result before setting it.
DataBreakpointRecord DataBreakpointRecord::FromSymbol(const QString& expression, BP_STATES state, U32 accessType,
                                                      U32 accessSize, U32 matchValue, U64 valueMask)
{
  const CSymbol symbol = EvaluateExpression(expression, CSrcLoc());
  const ELF_SYM_HANDLE handle = symbol.GetHandle();
  // A function's address is its code, which a data breakpoint cannot watch.
  if (handle && ElfApi::IsFunction(handle))
    return DataBreakpointRecord();
  const ELF_SYM_LOC loc = symbol.GetDataLoc();
  if (loc.count == 0 || !ELF_IsMemoryLoc(&loc))
    return DataBreakpointRecord();
  bool valid = false;
  const U64 address = symbol.GetAddress(&valid);
  DataBreakpointRecord record;
  // The first piece's address is the substitute when the symbol gives none; the count check above
  // ensures that this piece exists.
  record.Addr = valid ? static_cast<U32>(address) : loc.pieces[0].address;
  record.AccessType = accessType;
  record.AccessSize = accessSize;
  record.MatchValue = matchValue;
  record.ValueMask = valueMask;
  record.State = state;
  record.InUse = 1;
  SetSymbolText(record, expression);
  return record;
}

// Returns 1 for a symbol, 0 for a plain address and -1 for neither. Identifiers are tried as
// symbols first because a name such as "face" also consists of hexadecimal digits.
int DataBreakpointRecord::ReadLocationText(const QString& text, U32* address)
{
  bool valid = false;
  // A function's name stays a number: no data breakpoint watches code.
  if (IsIdentifier(text.trimmed()) && !ElfApi::IsFunction(EvaluateExpression(text, CSrcLoc()).GetHandle()) &&
      ResolveLocationText(text, address, &valid) == 1)
    return 1;
  const LocationMatch number = ReadLocation(text, LocationOrder::HexAddress);
  if (number.Found()) {
    *address = static_cast<U32>(number.address);
    return 0;
  }
  const int resolved = ResolveLocationText(text, address, &valid);
  return resolved > 0 ? resolved : -1;
}

// A negative result is the position of the bad argument, counted from 1; a positive one says only
// that the text resolved, as FromSymbol may still yield a default record.
int DataBreakpointRecord::FromCommandArgs(DataBreakpointRecord& out, const QStringList& args)
{
  out = DataBreakpointRecord();
  const QString first = args.value(0).trimmed();
  U32 address = 0;
  const int form = ReadLocationText(first, &address);
  if (form < 0)
    return -1;
  U32 mask = 0;
  if (form == 0 && args.size() >= 2) {
    bool ok = false;
    const I64 n = ParseNumber(args.at(1), 16, &ok);
    if (!ok)
      return -2;
    mask = static_cast<U32>(n);
  }
  // Index of the access type: an address is followed by its mask, a symbol is not. A bad access
  // type thus returns -3 after an address and -2 after a symbol.
  const int n = form == 0 ? 2 : 1;
  U32 accessType = AT_WRITE_ONLY;
  U32 accessSize = AW_ANY;
  U32 matchValue = 0;
  U64 valueMask = ~0ull;
  if (args.size() > n) {
    const int v = ParseEnumValue(args.at(n));
    if (v < 0)
      return -(n + 1);
    accessType = static_cast<U32>(v);
  }
  if (args.size() > n + 1) {
    const int v = ParseEnumValue(args.at(n + 1));
    if (v < 0)
      return -(n + 2);
    accessSize = static_cast<U32>(v);
  }
  if (args.size() > n + 2) {
    bool ok = false;
    matchValue = static_cast<U32>(ParseNumber(args.at(n + 2), 16, &ok));
    if (!ok)
      return -(n + 3);
  }
  if (args.size() > n + 3) {
    bool ok = false;
    valueMask = static_cast<U64>(ParseNumber(args.at(n + 3), 16, &ok));
    if (!ok)
      return -(n + 4);
  }
  if (form == 1) {
    out = FromSymbol(first, BP_STATE_UNKNOWN, accessType, accessSize, matchValue, valueMask);
    return form;
  }
  out.Addr = address;
  out.AddrMask = mask;
  out.AccessType = accessType;
  out.AccessSize = accessSize;
  out.MatchValue = matchValue;
  out.ValueMask = valueMask;
  out.State = BP_STATE_UNKNOWN;
  out.Error = 0;
  out.InUse = 1;
  return form;
}

// Arguments left out match anything: an address, a mask and an access type give a count of 1
// below, so size, match value and value mask are not compared.
bool DataBreakpointRecord::MatchesCommandArgs(const QStringList& args) const
{
  DataBreakpointRecord wanted;
  const int form = FromCommandArgs(wanted, args);
  if (form < 0)
    return false;
  // Both texts went through the same cut to the array's size, so a long symbol still matches
  // itself.
  if (form == 1 ? GetSymbolText() != wanted.GetSymbolText() : Addr != wanted.Addr)
    return false;
  // The fields the arguments give, by their position in the form.
  const int given = args.size() - (form == 0 ? 2 : 1);
  if (form == 0 && args.size() >= 2 && AddrMask != wanted.AddrMask)
    return false;
  if (given >= 1 && AccessType != wanted.AccessType)
    return false;
  if (given >= 2 && AccessSize != wanted.AccessSize)
    return false;
  if (given >= 3 && MatchValue != wanted.MatchValue)
    return false;
  return given < 4 || ValueMask == wanted.ValueMask;
}

QString DataBreakpointRecord::GetSymbolText() const
{
  return QString::fromLatin1(SymbolText, static_cast<int>(strnlen(SymbolText, sizeof SymbolText)));
}

// The order is the one FromCommandArgs reads, with the mask written only after an address.
QStringList DataBreakpointRecord::GetCommandArgs() const
{
  QStringList args;
  const QString symbol = GetSymbolText();
  if (!symbol.isEmpty())
    args << symbol;
  else
    args << FormatHex(Addr, 0, true, false) << FormatHex(AddrMask, 0, true, false);
  args << QString::fromLatin1(AccessTypeToString(static_cast<int>(AccessType)))
       << QString::fromLatin1(AccessWidthToString(static_cast<int>(AccessSize))) << FormatHex(MatchValue, 0, true, false)
       << FormatHex(ValueMask, 0, true, false);
  return args;
}

bool DataBreakpointRecord::SetState(const QString& text)
{
  return ReadEnumField(text, BP_STATE_UNKNOWN, BP_STATE_OFF, "breakpoint state", &State);
}

bool DataBreakpointRecord::SetAccessSize(const QString& text)
{
  // The template type is explicit because the enumerator and the U32 field would deduce different
  // types.
  return ReadEnumField<U32>(text, 4, AW_ANY, "access size", &AccessSize);
}

bool DataBreakpointRecord::SetAccessType(const QString& text)
{
  // Unreadable text gives read and write access, not the constructor's write only.
  return ReadEnumField<U32>(text, AT_NO_ACCESS, AT_READ_WRITE, "access type", &AccessType);
}

// ---- Tracepoints ----

TracepointRecord::TracepointRecord() : TP()
{
  std::memset(static_cast<TP*>(this), 0, sizeof(TP));
  // Zero would be a possible code address; all ones lies outside the 32-bit range.
  Addr = ~0ull;
}

bool TracepointRecord::SetOperation(const QString& text)
{
  return ReadEnumField<U8>(text, TP_OP_STOP, TP_OP_START, "tracepoint operation", &Operation);
}

bool TracepointRecord::SetState(const QString& text)
{
  return ReadEnumField<U8>(text, BP_STATE_UNKNOWN, BP_STATE_OFF, "breakpoint state", &State);
}
