// The device configuration record: which device, which probe, which target
// interface at which speed, the JTAG scan chain, the byte order, the probe's
// script and log files and the QMX settings; its built-in defaults; and the
// probe settings text ("KestrelSettings") that the record is written out as
// and read back from.
#pragma once

#include "core/Types.h"

#include <QByteArray>

#include <cstddef>

// Identifiers of the configuration fields: 0 to 16 the integer fields, 18 to
// 21 the texts; 17 names none.
enum DEV_CONFIG_PARAMS : U32 {
  DEV_CONFIG_DEVICE_INDEX = 0,      // 0xFFFFFFFF none
  DEV_CONFIG_CORE_INDEX = 1,
  DEV_CONFIG_SERIAL_NO = 2,
  DEV_CONFIG_USE_SERIAL_NO = 3,
  DEV_CONFIG_HOST_IF = 4,           // 1 USB, 2 IP
  DEV_CONFIG_TARGET_IF = 5,         // 0 JTAG, 1 SWD, 3 FINE, 7 cJTAG
  DEV_CONFIG_TIF_SPEED = 6,         // Hz; 0 automatic, 0xFFFF adaptive
  DEV_CONFIG_USE_MAX_SPEED = 7,
  DEV_CONFIG_USE_ADAPTIVE = 8,
  DEV_CONFIG_ENDIAN = 9,            // 0 little, 1 big
  DEV_CONFIG_DR_PRE = 10,           // JTAG scan-chain position
  DEV_CONFIG_IR_PRE = 11,           // JTAG scan-chain length
  DEV_CONFIG_MULTIPLE_TARGETS = 12,
  DEV_CONFIG_RESERVED = 13,         // kept, not interpreted
  DEV_CONFIG_BREAK_AT_SYMBOL_ADDR = 14,  // 0xFFFFFFFF none
  DEV_CONFIG_QMX_ADDR = 15,         // 0xFFFFFFFF none
  DEV_CONFIG_QMX_RANGE_COUNT = 16,  // at most 99
  DEV_CONFIG_HOST_NAME = 18,
  DEV_CONFIG_DEVICE_NAME = 19,
  DEV_CONFIG_SCRIPT_FILE = 20,
  DEV_CONFIG_LOG_FILE = 21,
};

constexpr U32 kDevConfigIntCount = 17;
constexpr U32 kDevConfigNameSize = 256;   // 255 characters and the terminator
constexpr U32 kDevConfigPathSize = 2048;  // 2,047 characters and the terminator
constexpr U32 kMaxQMXSearchRanges = 99;

struct QMX_SEARCH_RANGE {
  U32 Addr;
  U32 Size;
};

struct DEV_CONFIG {
  U32 Params[kDevConfigIntCount];  // by DEV_CONFIG_PARAMS 0 to 16
  char HostName[kDevConfigNameSize];
  char DeviceName[kDevConfigNameSize];
  char ScriptFile[kDevConfigPathSize];
  char LogFile[kDevConfigPathSize];
  QMX_SEARCH_RANGE QMXSearchRanges[kMaxQMXSearchRanges];  // Params[16] of them valid
};

// The built-in defaults, copied at construction and by ResetConfig.
extern const DEV_CONFIG kDefaultDevConfig;

// The device's parameter words are shared with the system variables bound to
// three of them, which the GUI thread loads and stores atomically: every
// access to a word of a shared record goes through these.
inline U32 LoadParam(const DEV_CONFIG& config, U32 id)
{
  return __atomic_load_n(&config.Params[id], __ATOMIC_RELAXED);
}
inline void StoreParam(DEV_CONFIG& config, U32 id, U32 value)
{
  __atomic_store_n(&config.Params[id], value, __ATOMIC_RELAXED);
}
// The whole record, its words one by one as above.
void CopyDevConfig(DEV_CONFIG* to, const DEV_CONFIG& from);

// Room for the longest settings text the field limits allow: both names
// wholly made of the characters the printer expands most ("'" becomes
// "&apos;"), every number at its longest. So the text is never cut and always
// parses again.
constexpr size_t kSettingsTextSize = 4096;

// The record as the settings text: the rapidxml printer's output (one element
// per line, tab indentation, no declaration) with the value forms of the
// format: "0x" hexadecimal numbers, "Speed" in kHz ("auto" for 0 kHz,
// "adaptive" for 65,535 kHz, "0" below 0), a
// device name with a blank in double quotes, "&quot;" turned back into '"'.
QByteArray PrintSettingsText(const DEV_CONFIG& config);

// "SetQMXSearchRanges 0x<A> 0x<S>, 0x<A> 0x<S>..." within 1,023 characters:
// ranges that do not fit whole are left out (their number in leftOut).
QByteArray FormatQMXSearchRanges(const DEV_CONFIG& config, U32* leftOut);
