// The records of one code breakpoint, data breakpoint and tracepoint each,
// copied freely between the breakpoint list, its views, the dialogs and the
// command handlers; and the data breakpoint records built from a command's
// arguments or a symbol expression. "None" lies inside a record (address all
// ones, an empty location), never in a null pointer.
#pragma once

#include "core/EnumTable.h"
#include "device/BreakpointRecords.h"
#include "symbols/store/SrcLoc.h"

#include <QString>
#include <QStringList>

struct BreakpointRecord {
  U64 address = ~0ull;  // all ones: none
  CSrcLoc location;
  BP_TYPES permittedType = BP_TYPE_ANY;
  BP_TYPES actualType = static_cast<BP_TYPES>(1);
  BP_STATES state = BP_STATE_OFF;
  QString condition;
  bool triggerOnChange = false;
  bool reloadSkip = false;
  U32 skipCount = 0;
  QString taskName;
  QString consoleMessage;
  QString popupMessage;
  QString scriptCallback;
  bool derived = false;  // an instruction breakpoint that a source breakpoint made

  // A source location or an address.
  bool NamesBreakpoint() const { return location.IsUsable() || address != ~0ull; }
};

typedef WP DataBreakpointRecord;

// A tracepoint as the engine lists it.
struct TracepointRecord {
  TP_OPERATIONS operation = TP_OP_START;
  U64 address = ~0ull;  // all ones: none
  U8 state = BP_STATE_OFF;
  bool symbolic = false;  // set from a source location
};

// Argument 1 a hexadecimal address (then argument 2 its mask), else a symbol
// expression with an address, else a source location's first address; then
// optional access type, access size, match value and value mask. 0 or more
// on success, -n when argument n cannot be read.
int ParseDataBreakpointArgs(DataBreakpointRecord& out, const QStringList& args);

// The access type of a record whose symbol has no memory to watch.
constexpr U32 kDataBreakpointUnresolved = 5;

// A data breakpoint on the memory of a symbol expression, evaluated in the
// selected frame: its address, the given access type, access size, match
// value and value mask, on or disabled, and the text (at most 255 bytes).
// Access type kDataBreakpointUnresolved and address 0 when the text names a
// function or its value has no memory location.
DataBreakpointRecord MakeDataBreakpointRecord(const QString& symbol, U32 accessType, U32 accessSize, U32 matchValue,
                                              U64 valueMask, bool enabled);
