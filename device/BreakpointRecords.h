// The records of the device's breakpoint, data breakpoint and tracepoint
// lists. DEVICE_BP is the engine's own entry per code address; WP and TP are
// the breakpoint window's data breakpoint and tracepoint records, plain
// fixed-size records that jobs and the lists copy byte for byte.
#pragma once

#include "core/EnumTable.h"
#include "core/Types.h"

#include <QMetaType>

#include <cstddef>

constexpr U32 kMaxBreakpoints = 256;
constexpr U32 kMaxWatchpoints = 256;
constexpr U32 kMaxTracepoints = 256;

struct DEVICE_BP {
  U32 Addr;
  U64 HitCount;       // halts at the entry while it was BP_STATE_ON
  U8 InUse;           // 1 in every inserted entry
  BP_STATES State;
  BP_TYPES Type;      // the permitted implementation
  BP_TYPES ImplType;  // the implementation the probe chose
};

// A data breakpoint. Two records watch the same thing when address, address
// mask, match value, value mask, access type and access size are equal.
struct WP {
  U32 Addr;
  U32 AddrMask;       // address bits the comparison ignores
  U32 MatchValue;
  U64 ValueMask;      // value bits the comparison ignores; the probe gets the low 32
  I32 Error;          // 0, or the probe's result of the last failed set or clear
  U8 InUse;           // set by the list on insertion
  BP_STATES State;
  U32 AccessType;     // ACCESS_TYPES
  U32 AccessSize;     // ACCESS_WIDTHS
  char SymbolText[256];
};
static_assert(sizeof(WP) == 304, "data breakpoint record is 304 bytes");
static_assert(offsetof(WP, ValueMask) == 16 && offsetof(WP, State) == 32 && offsetof(WP, SymbolText) == 44,
              "data breakpoint record layout");
// Carried by queued signals as "CWatchpoint" (a list as "QWatchpoints").
Q_DECLARE_METATYPE(WP)

// A tracepoint: five 64-bit words, zero where no field lies.
struct TP {
  U8 Operation;       // TP_OP_START 0 starts the trace, any other value stops it
  U8 Reserved0[7];
  U64 Addr;
  U64 Reserved1[2];
  U8 State;           // BP_STATES: non-zero (1) = active in the probe
  U8 InUse;           // set by the list on insertion
  U8 FromSource;
  U8 Reserved2[5];
};
static_assert(sizeof(TP) == 40 && offsetof(TP, Addr) == 8 && offsetof(TP, State) == 32, "tracepoint record layout");
