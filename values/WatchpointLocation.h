// Where a data breakpoint watches, as text and back: the text the records,
// the breakpoint window and the data breakpoint commands show and store,
// and the address a location text given by a user or a script resolves to.
// GUI thread only (expressions are evaluated).
#pragma once

#include "core/Types.h"

#include <QString>

// The symbol text when there is one; else for display the address with the
// ignored nibbles as "X" ("800000XX"), or "0x…" without a mask; else, and
// where a mask ignores part of a nibble, the address as 8 hexadecimal digits.
QString GetWatchpointLocationText(const QString& symbol, U32 address, U32 addrMask, bool forDisplay);

// 1: resolved as an expression whose value lies in memory; 2: as a source
// location, a hexadecimal address or a symbol (its first code address);
// -1: neither, and the address is left as it was. An address of 0 never
// counts as resolved.
int ResolveLocationText(const QString& text, U32* address, bool* valid);
