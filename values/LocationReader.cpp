/*
 * Turns a text typed for a location into a match holding an address, size, symbol, source location
 * or expression value. The same text can mean several things, so each LocationOrder has a row in a
 * table that lists the readings to try, in order of preference. ReadLocation finds the row and
 * hands each reading to Read, which dispatches to one small parser that fills the match and
 * reports success. The caller's accept function can turn a match down, and the next reading is
 * then tried. The first match that passes is returned with the reading that gave it.
 */
#include "values/LocationReader.h"

#include "core/AddrRange.h"
#include "core/NumberParse.h"
#include "symbols/store/ElfApi.h"
#include "values/Expression.h"

namespace {

constexpr U64 kMaxAddress = 0xFFFFFFFFull;

using Reading = LocationReading;

// Each order's readings, None after the last.
struct OrderReadings {
  LocationOrder order;
  // Slots a row leaves out are zero-initialized and have to equal Reading::None, which ends the
  // loop in ReadLocation. A row may fill all four, as Tracepoint does; the end of the array then
  // stops the loop.
  Reading readings[4];
};

// The position in a row decides between readings that both fit: for a BreakpointRecord "10" is the
// address 16, and only a text that is no hexadecimal number, or whose number is not accepted, is
// tried as a file and line.
const OrderReadings kOrders[] = {
  {LocationOrder::CodeAddress, {Reading::ExpressionAddress, Reading::StoreLocation}},
  {LocationOrder::StoreLocation, {Reading::StoreLocation}},
  {LocationOrder::SourceLine, {Reading::SourceLine}},
  {LocationOrder::HexAddress, {Reading::HexNumber}},
  {LocationOrder::BreakpointRecord, {Reading::HexNumber, Reading::FileLine}},
  {LocationOrder::Tracepoint,
   {Reading::HexNumber, Reading::ExpressionAddress, Reading::StoreLocation, Reading::SourceLine}},
  {LocationOrder::Function, {Reading::ExpressionSymbol, Reading::SourceFunction, Reading::StoreFunction}},
  // A range's start reads as a number too: the range goes first.
  {LocationOrder::DataLocation, {Reading::AddressRange, Reading::AddressText, Reading::ExpressionData}},
  {LocationOrder::AddressText, {Reading::AddressText}},
  {LocationOrder::DataBreakpoint, {Reading::ExpressionAddress, Reading::SourceLine}},
};

// The digits are hexadecimal with or without "0x", so "100" gives 256. "1FFFFFFFF" parses but lies
// above kMaxAddress and is refused.
bool ReadHexNumber(const QString& text, LocationMatch* match)
{
  bool ok = false;
  const U64 value = text.toULongLong(&ok, 16);
  if (!ok || value > kMaxAddress)
    return false;
  match->address = value;
  return true;
}

bool ReadAddressText(const QString& text, LocationMatch* match)
{
  bool ok = false;
  const I64 value = ParseNumber(text, 16, &ok);
  if (!ok)
    return false;
  match->address = static_cast<U64>(value);
  return true;
}

bool ReadAddressRange(const QString& text, LocationMatch* match)
{
  U64 start = 0;
  U64 end = 0;
  if (!ParseAddrRangeText(text, &start, &end))
    return false;
  match->address = start;
  // The size is the distance between the two ends: 0x100 and 0x120 give 0x20.
  match->size = static_cast<U32>(end - start);
  return true;
}

// One evaluation serves three readings, which differ only in what they demand of the value: an
// address, a symbol, or a data location. The value, symbol and any usable address are stored
// before that test, so a false return can leave the match partly filled.
bool ReadExpression(const QString& text, Reading reading, LocationMatch* match)
{
  match->value = EvaluateExpression(text, CSrcLoc());
  const CSymbol& value = match->value;
  bool valid = false;
  const U64 address = value.GetAddress(&valid);
  // An address that is invalid or beyond 32 bits is not stored, which leaves the match's address
  // as it was.
  if (valid && address <= kMaxAddress)
    match->address = address;
  match->symbol = value.GetHandle();
  switch (reading) {
  case Reading::ExpressionAddress:
    return match->HasAddress();
  case Reading::ExpressionSymbol:
    return match->symbol != 0;
  default:
    // ExpressionData asks for no address, only for a data location with at least one piece.
    if (value.GetDataLoc().count == 0)
      return false;
    match->size = value.GetSize();
    return true;
  }
}

bool ReadStoreLocation(const QString& text, LocationMatch* match)
{
  int kind = ElfApi::kLocationNone;
  const CAddrRange range = ElfApi::ParseLocation(text, &kind);
  // The parser reports failure through a negative kind, not through the range it returns.
  if (kind < 0)
    return false;
  match->address = range.start;
  match->size = range.size;
  return true;
}

bool ReadFileLine(const QString& text, LocationMatch* match)
{
  match->location = CSrcLoc::FromFileLineText(text);
  return match->location.IsUsable();
}

bool ReadSourceLine(const QString& text, LocationMatch* match)
{
  match->location = CSrcLoc::FromText(text, true);
  return match->location.IsUsable();
}

// A line with code of its own names the function (or inline expansion) its
// first address lies in: the store's search starts on the line above, which
// names the function before when a declaration shares its line with code
// ("int f(int x) { return -x; }"). Other lines take that search; the filter
// keeps tag order, the inline expansion before the function it lies in.
bool ReadSourceFunction(const QString& text, LocationMatch* match)
{
  if (!ReadSourceLine(text, match))
    return false;
  const I64 first = ElfApi::GetAddrOfSrcLoc(match->location);
  // A negative result means the line has no address. Testing this before the cast matters, because
  // as a U32 it would look like a real address.
  if (first >= 0) {
    match->symbol = ElfApi::GetFuncAtAddr(static_cast<U32>(first), false);
    if (match->symbol != 0)
      return true;
  }
  static const int kTags[] = {ElfApi::kTagInlinedSubroutine, ElfApi::kTagSubprogram};
  const ELF_SYM_LIST code = ElfApi::FilterSymsByTag(ElfApi::GetSymsAtSrcLoc(match->location), 2, kTags);
  // The first symbol left by the filter wins. An empty list has to give 0 here, since the return
  // tests nothing else.
  match->symbol = code.value(0);
  return match->symbol != 0;
}

bool ReadStoreFunction(const QString& text, LocationMatch* match)
{
  // Address 0 counts as no location, so no function is looked up there.
  if (!ReadStoreLocation(text, match) || match->address == 0)
    return false;
  match->symbol = ElfApi::GetFuncAtAddr(static_cast<U32>(match->address), false);
  return match->symbol != 0;
}

bool Read(const QString& text, Reading reading, LocationMatch* match)
{
  switch (reading) {
  case Reading::HexNumber:
    return ReadHexNumber(text, match);
  case Reading::AddressText:
    return ReadAddressText(text, match);
  case Reading::AddressRange:
    return ReadAddressRange(text, match);
  case Reading::ExpressionAddress:
  case Reading::ExpressionSymbol:
  case Reading::ExpressionData:
    return ReadExpression(text, reading, match);
  case Reading::StoreLocation:
    return ReadStoreLocation(text, match);
  case Reading::FileLine:
    return ReadFileLine(text, match);
  case Reading::SourceLine:
    return ReadSourceLine(text, match);
  case Reading::SourceFunction:
    return ReadSourceFunction(text, match);
  case Reading::StoreFunction:
    return ReadStoreFunction(text, match);
  // There is no default label, so None and any value not listed end in the false below.
  case Reading::None:
    break;
  }
  return false;
}

}  // namespace

// Gives a default match when the order has no row or no reading is both successful and accepted.
// An empty accept function takes the first reading that succeeds.
LocationMatch ReadLocation(const QString& untrimmed, LocationOrder order, const LocationAccept& accept)
{
  const QString text = untrimmed.trimmed();
  const OrderReadings* entry = nullptr;
  for (const OrderReadings& o : kOrders)
    if (o.order == order)
      entry = &o;
  if (!entry)
    return LocationMatch();
  for (Reading reading : entry->readings) {
    if (reading == Reading::None)
      break;
    // Each reading starts from a fresh match, because a failed one may leave fields behind:
    // ReadSourceFunction sets the location before it knows whether a function is found.
    LocationMatch match;
    if (!Read(text, reading, &match))
      continue;
    // Set before accept is called, so that the caller can judge a match by its reading as well.
    match.reading = reading;
    if (!accept || accept(match))
      return match;
  }
  return LocationMatch();
}
