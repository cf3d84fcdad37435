// The user-file lines of code breakpoints, data breakpoints and tracepoints:
// "key=value" parts joined by ", ", a key only when its value differs from
// a default record's, so a default record writes an empty line. Values that
// hold a comma are enclosed in double quotes, and the readers cut parts only
// at commas outside double quotes, so such a value comes back whole.
#include "values/BreakpointRecord.h"

#include "core/EnumTable.h"
#include "core/MessageOutput.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "symbols/store/ElfApi.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

const char* const kCodeKeys[BreakpointRecord::kUserFileKeyCount] = {
  "Breakpoint", "Permitted Impl.", "Actual Impl.", "State",      "Condition",      "TriggerOnChange", "TaskName",
  "SkipCount",  "ReloadSkip",      "ConsoleMsg",   "PopupMsg",   "ScriptCallback", "Source"};
const char* const kDataKeys[DataBreakpointRecord::kUserFileKeyCount] = {
  "DataBreakpoint", "AddrMask", "AccessType", "AccessSize", "MatchValue", "ValueMask", "State"};
const char* const kTraceKeys[TracepointRecord::kUserFileKeyCount] = {"Tracepoint", "Type", "State"};

int FindUserFileKey(const char* const* keys, int count, const QString& key)
{
  for (int i = 0; i < count; ++i) {
    if (key == QLatin1String(keys[i]))
      return i;
  }
  return -1;
}

// Cuts at every separator outside double quotes; empty pieces are kept.
QStringList SplitOutsideQuotes(const QString& text, QChar separator)
{
  QStringList pieces(QString{});
  bool quoted = false;
  for (const QChar c : text) {
    if (c == QLatin1Char('"'))
      quoted = !quoted;
    if (c == separator && !quoted)
      pieces.append(QString());
    else
      pieces.last().append(c);
  }
  return pieces;
}

bool IsEnclosed(const QString& text)
{
  return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

// A comma outside quotes would cut the value when it is read back.
QString QuoteComma(const QString& text)
{
  return text.contains(QLatin1Char(',')) && !IsEnclosed(text) ? QLatin1Char('"') + text + QLatin1Char('"') : text;
}

// The reverse of QuoteComma for values that are not unquoted anyway.
QString UnquoteComma(const QString& text)
{
  return IsEnclosed(text) && text.contains(QLatin1Char(',')) ? text.mid(1, text.size() - 2) : text;
}

QString QuoteText(const QString& text)
{
  return QuoteComma(QuoteIfNeeded(text));
}

QString EnumDisplayText(const char* name)
{
  return QString::fromLatin1(GetEnumText(name));
}

// Qt's unsigned base-16 reading, which takes a "0x" prefix.
bool ReadHexText(const QString& text, U64* value)
{
  bool ok = false;
  *value = text.toULongLong(&ok, 16);
  return ok;
}

// A decimal number other than 0.
bool ReadFlagText(const QString& text)
{
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok, 10);
  return ok && value != 0;
}

template <class Record>
QString WriteUserFileLine(const Record& record, const char* const* keys, std::initializer_list<int> written)
{
  const Record defaults;
  QString line;
  for (const int key : written) {
    const QString value = record.GetUserFileValue(key);
    if (value.isEmpty() || value == defaults.GetUserFileValue(key))
      continue;
    if (!line.isEmpty())
      line += QStringLiteral(", ");
    line += QLatin1String(keys[key]);
    line += QLatin1Char('=');
    line += value;
  }
  return line;
}

void StoreSymbolText(WP& record, const QString& text)
{
  std::memset(record.SymbolText, 0, sizeof record.SymbolText);
  const QByteArray latin1 = text.toLatin1();
  std::memcpy(record.SymbolText, latin1.constData(),
              std::min<size_t>(static_cast<size_t>(latin1.size()), sizeof record.SymbolText - 1));
}

// A variable's name, else a hexadecimal address, else an expression (its
// text kept, so commands by symbol and a program reload find the record),
// else a location text. A text that names nothing leaves no data
// breakpoint: a record on its old address would watch memory the user
// never chose.
bool ReadDataLocation(DataBreakpointRecord& record, const QString& text)
{
  U32 address = 0;
  const int form = DataBreakpointRecord::ReadLocationText(text, &address);
  if (form >= 0) {
    record.Addr = address;
    StoreSymbolText(record, form == 1 ? text : QString());
    return true;
  }
  record.State = BP_STATE_UNKNOWN;
  LogWarning(QStringLiteral("Data breakpoint location not found: ") + text);
  return false;
}

// A hexadecimal address, else a file and line text, else a symbol's line.
void ReadTracepointLocation(TracepointRecord& record, const QString& text)
{
  U64 number = 0;
  if (ReadHexText(text, &number)) {
    record.Addr = number;
    record.FromSource = 0;
    return;
  }
  CSrcLoc loc = CSrcLoc::FromFileLineText(text);
  if (!loc.IsUsable())
    loc = CSrcLoc::FromSymbol(text);
  const I64 code = loc.IsUsable() ? ElfApi::GetAddrOfSrcLoc(loc) : -1;
  record.Addr = code < 0 ? ~0ull : static_cast<U64>(code);
  record.FromSource = 1;
  if (code < 0)
    LogWarning(QStringLiteral("Tracepoint location not found: ") + text);
}

// Key and value of a data breakpoint or tracepoint part: the first and the
// second piece between "=" signs; a part without "=" has an empty value.
void SplitDataPart(const QString& part, QString* key, QString* value)
{
  const QStringList pieces = SplitOutsideQuotes(part, QLatin1Char('='));
  *key = pieces.at(0).trimmed();
  *value = pieces.value(1).trimmed();
}

}  // namespace

// ---- Code breakpoints ----

BreakpointRecord::BreakpointRecord(const QString& line) : BreakpointRecord(FromUserFileLine(line)) {}

QString BreakpointRecord::ToUserFileLine() const
{
  return WriteUserFileLine(*this, kCodeKeys,
                           {kUserFileLocation, kUserFilePermittedType, kUserFileState, kUserFileCondition,
                            kUserFileTriggerOnChange, kUserFileTaskName, kUserFileSkipCount, kUserFileReloadSkip,
                            kUserFileConsoleMsg, kUserFilePopupMsg, kUserFileScriptCallback});
}

BreakpointRecord BreakpointRecord::FromUserFileLine(const QString& line)
{
  BreakpointRecord record;
  for (const QString& part : SplitOutsideQuotes(line, QLatin1Char(','))) {
    // Only the first "=" separates: a condition may hold "==".
    const int eq = part.indexOf(QLatin1Char('='));
    if (eq < 0) {
      LogInfo(QStringLiteral("Syntax error in user preference file (.tdebug.user): ") + part);
      continue;
    }
    const int key = FindUserFileKey(kCodeKeys, kUserFileKeyCount, part.left(eq).trimmed());
    if (key >= 0)
      record.SetUserFileValue(key, part.mid(eq + 1).trimmed());
  }
  return record;
}

QString BreakpointRecord::GetUserFileValue(int key) const
{
  switch (key) {
  case kUserFileLocation:
    return QuoteComma(GetLocationText());
  case kUserFilePermittedType:
    return QString::fromLatin1(BPTypeToString(permittedType));
  case kUserFileActualType:
    return QString::fromLatin1(BPTypeToString(actualType));
  case kUserFileState:
    return QString::fromLatin1(BPStateToString(state));
  case kUserFileCondition:
    return Quote(condition);
  case kUserFileTriggerOnChange:
    return QString::number(triggerOnChange ? 1 : 0);
  case kUserFileTaskName:
    return QuoteText(taskName);
  case kUserFileSkipCount:
    return QString::number(skipCount);
  case kUserFileReloadSkip:
    return QString::number(reloadSkip ? 1 : 0);
  case kUserFileConsoleMsg:
    return QuoteText(consoleMessage);
  case kUserFilePopupMsg:
    return QuoteText(popupMessage);
  case kUserFileScriptCallback:
    return QuoteText(scriptCallback);
  case kUserFileSource:
    return QuoteText(sourceText.simplified());
  default:
    return QString();
  }
}

void BreakpointRecord::SetUserFileValue(int key, const QString& value)
{
  switch (key) {
  case kUserFileLocation: {
    const QString text = UnquoteComma(value);
    U64 number = 0;
    if (ReadHexText(text, &number)) {
      address = number;
      location = CSrcLoc();
    } else {
      location = CSrcLoc::FromText(text, true);
      address = ~0ull;
      if (!location.IsUsable())
        LogWarning(QStringLiteral("Breakpoint location not found: ") + text);
    }
    break;
  }
  // A line that names the actual implementation means it as the permitted one.
  case kUserFilePermittedType:
  case kUserFileActualType:
    SetPermittedType(value);
    break;
  case kUserFileState:
    SetState(value);
    break;
  case kUserFileCondition:
    condition = Unquote(value);
    break;
  case kUserFileTriggerOnChange:
    triggerOnChange = ReadFlagText(value);
    break;
  case kUserFileTaskName:
    taskName = Unquote(value);
    break;
  case kUserFileSkipCount: {
    bool ok = false;
    const U32 count = value.toUInt(&ok, 10);
    skipCount = ok ? count : 0;
    break;
  }
  case kUserFileReloadSkip:
    reloadSkip = ReadFlagText(value);
    break;
  case kUserFileConsoleMsg:
    consoleMessage = Unquote(value);
    break;
  case kUserFilePopupMsg:
    popupMessage = Unquote(value);
    break;
  case kUserFileScriptCallback:
    scriptCallback = Unquote(value);
    break;
  default:  // the source text comes from the program, not from the file
    break;
  }
}

// ---- Data breakpoints ----

QString DataBreakpointRecord::ToUserFileLine() const
{
  return WriteUserFileLine(*this, kDataKeys,
                           {kUserFileLocation, kUserFileAddrMask, kUserFileAccessType, kUserFileAccessSize,
                            kUserFileMatchValue, kUserFileValueMask, kUserFileState});
}

DataBreakpointRecord DataBreakpointRecord::FromUserFileLine(const QString& line)
{
  DataBreakpointRecord record;
  bool located = true;
  for (const QString& part : SplitOutsideQuotes(line, QLatin1Char(','))) {
    QString keyText;
    QString value;
    SplitDataPart(part, &keyText, &value);
    const int key = FindUserFileKey(kDataKeys, kUserFileKeyCount, keyText);
    if (key == kUserFileLocation)
      located = ReadDataLocation(record, UnquoteComma(value));
    else if (key >= 0)
      record.SetUserFileValue(key, value);
  }
  // The state part comes after the location part.
  if (!located)
    record.State = BP_STATE_UNKNOWN;
  return record;
}

QString DataBreakpointRecord::GetUserFileValue(int key) const
{
  switch (key) {
  case kUserFileLocation:
    return QuoteComma(GetLocationText());
  case kUserFileAddrMask:
    return FormatHex(AddrMask, 8, false, false);
  case kUserFileAccessType:
    return EnumDisplayText(AccessTypeToString(static_cast<int>(AccessType)));
  case kUserFileAccessSize:
    return EnumDisplayText(AccessWidthToString(static_cast<int>(AccessSize)));
  case kUserFileMatchValue:
    return FormatHex(MatchValue, 0, true, false);
  case kUserFileValueMask:
    return FormatHex(ValueMask, 0, false, false);
  case kUserFileState:
    return EnumDisplayText(BPStateToString(State));
  default:
    return QString();
  }
}

void DataBreakpointRecord::SetUserFileValue(int key, const QString& value)
{
  U64 number = 0;
  switch (key) {
  case kUserFileLocation:
    ReadDataLocation(*this, UnquoteComma(value));
    break;
  case kUserFileAddrMask:
    if (ReadHexText(value, &number))
      AddrMask = static_cast<U32>(number);
    break;
  case kUserFileAccessType:
    SetAccessType(value);
    break;
  case kUserFileAccessSize:
    SetAccessSize(value);
    break;
  case kUserFileMatchValue:
    if (ReadHexText(value, &number))
      MatchValue = static_cast<U32>(number);
    break;
  case kUserFileValueMask:
    if (ReadHexText(value, &number))
      ValueMask = number;
    break;
  case kUserFileState:
    SetState(value);
    break;
  default:
    break;
  }
}

// ---- Tracepoints ----

QString TracepointRecord::ToUserFileLine() const
{
  return WriteUserFileLine(*this, kTraceKeys, {kUserFileLocation, kUserFileOperation, kUserFileState});
}

TracepointRecord TracepointRecord::FromUserFileLine(const QString& line)
{
  TracepointRecord record;
  for (const QString& part : SplitOutsideQuotes(line, QLatin1Char(','))) {
    QString keyText;
    QString value;
    SplitDataPart(part, &keyText, &value);
    switch (FindUserFileKey(kTraceKeys, kUserFileKeyCount, keyText)) {
    case kUserFileLocation:
      ReadTracepointLocation(record, UnquoteComma(value));
      break;
    case kUserFileOperation:
      record.SetOperation(value);
      break;
    case kUserFileState:
      record.SetState(value);
      break;
    default:
      break;
    }
  }
  return record;
}

QString TracepointRecord::GetUserFileValue(int key) const
{
  switch (key) {
  case kUserFileLocation:
    return QuoteComma(GetLocationText());
  case kUserFileOperation:
    return EnumDisplayText(Operation == TP_OP_START ? "TP_OP_START" : "TP_OP_STOP");
  case kUserFileState:
    return EnumDisplayText(BPStateToString(State));
  default:
    return QString();
  }
}
