/*
 * Formats a watched address for display or storage, and resolves location text back to an address
 * by trying it as an expression or a source location.
 */
#include "values/WatchpointLocation.h"

#include "core/NumberText.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/SrcLoc.h"
#include "values/LocationReader.h"

#include <algorithm>

QString GetWatchpointLocationText(const QString& symbol, U32 address, U32 addrMask, bool forDisplay)
{
  if (!symbol.isEmpty())
    return symbol;
  if (forDisplay) {
    // An empty result falls through to the plain hexadecimal form below.
    const QString masked = FormatHexWithMask(address, ~U64(addrMask), false, true);
    if (!masked.isEmpty())
      return masked;
  }
  return FormatHex(address, 8, false, forDisplay);
}

int ResolveLocationText(const QString& text, U32* address, bool* valid)
{
  // An expression counts where its value lies in memory; a source location
  // by its first code address.
  U64 found = 0;
  const LocationMatch match = ReadLocation(text, LocationOrder::DataBreakpoint, [&found](const LocationMatch& m) {
    if (m.reading == LocationReading::ExpressionAddress)
      found = m.address;
    else
      found = static_cast<U64>(std::max<I64>(ElfApi::GetAddrOfSrcLoc(m.location), 0));
    // A negative source lookup was clamped to 0 above; cast unclamped, it would become a huge U64
    // and pass this test.
    return found > 0;
  });
  *valid = match.Found();
  if (!match.Found())
    return -1;
  *address = static_cast<U32>(found);
  return match.reading == LocationReading::ExpressionAddress ? 1 : 2;
}
