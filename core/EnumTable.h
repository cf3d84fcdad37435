// The named constants shared by commands, scripts, project files and dialogs,
// looked up by name or display text without regard to case.
#pragma once

#include "core/Types.h"

#include <QString>

class CDefinedConstants;

struct EnumRecord {
  I64 value;
  const char* name;
  const char* text;  // display text
};

enum RESET_MODES {
  RM_RESET_HALT = 0,
  RM_BREAK_AT_SYMBOL = 1,
  RM_RESET_AND_RUN = 2,
  RM_FINISHED_BY_GUI = 3,  // a reset that the main window finishes itself
  RM_HARDWARE_ONLY = 4,    // a plain hardware reset without any state update
  RM_EXEC_STATE_SET = 5,   // only reported, after the execution state was set
};
enum CONNECT_MODES {
  CM_DOWNLOAD_RESET = 0,
  CM_ATTACH = 1,
  CM_ATTACH_HALT = 2,
  CM_OPEN_ONLY = 3,  // opens the probe connection only
  CM_UNREPORTED = 4, // like CM_OPEN_ONLY, its completion is never reported
};
enum BP_STATES {
  BP_STATE_OFF = 0,
  BP_STATE_ON = 1,
  BP_STATE_ON_HIDDEN = 2,
  BP_STATE_DISABLED = 3,
  BP_STATE_MIXED = 4,
  BP_STATE_UNKNOWN = 5
};
enum BP_TYPES {
  BP_TYPE_ANY = 0,
  BP_TYPE_HARD = 1,
  BP_TYPE_SOFT = 2,
  BP_TYPE_FLASH = 3,
  BP_TYPE_RAM = 4,
  BP_TYPE_PENDING = 5,
  BP_TYPE_MIXED = 6
};
enum ACCESS_TYPES { AT_READ_ONLY = 0, AT_WRITE_ONLY = 1, AT_READ_WRITE = 2, AT_NO_ACCESS = 3 };
enum ACCESS_WIDTHS { AW_ANY = 0, AW_BYTE = 1, AW_HALF_WORD = 2, AW_WORD = 4 };
enum TP_OPERATIONS { TP_OP_START = 0, TP_OP_STOP = 1 };
enum EOL_FORMATS { EOL_FORMAT_WIN = 0, EOL_FORMAT_UNIX = 1, EOL_FORMAT_MAC = 2, EOL_FORMAT_NONE = 3 };
enum DISPLAY_FORMATS {
  DISPLAY_FORMAT_AUTO = 0,
  DISPLAY_FORMAT_BINARY = 2,
  DISPLAY_FORMAT_CHAR = 8,
  DISPLAY_FORMAT_DEC = 10,
  DISPLAY_FORMAT_HEX = 16
};
// Parts of the session that the preference PREF_SESSION_SAVE_FLAGS keeps from being saved.
enum DISABLE_SAVE_FLAGS : U32 {
  DISABLE_SAVE_WINDOW_LAYOUT = 1,
  DISABLE_SAVE_TABLE_LAYOUT = 2,
  DISABLE_SAVE_OPEN_FILES = 4,
  DISABLE_SAVE_BREAKPOINTS = 8,
  DISABLE_SAVE_EXPRESSIONS = 16,
  DISABLE_SAVE_SELECTED_REGS = 32,
  DISABLE_SAVE_ANY = 0xFFFFFFFF
};
enum TIMESTAMP_FORMATS {
  TIMESTAMP_FORMAT_OFF = 0,
  TIMESTAMP_FORMAT_INST_CNT = 1,
  TIMESTAMP_FORMAT_CYCLES = 2,
  TIMESTAMP_FORMAT_TIME = 3
};

// The fixed table, in lookup order.
const EnumRecord* GetEnumTable();
int GetEnumCount();

// Rows defined at run time (core/DefinedConstants.h) follow the fixed ones:
// lookups reach them after the fixed rows, so a fixed name stays what the
// program means by it. Their table is the one installed, the open project's;
// none is installed without a project. GUI thread only.
void InstallDefinedConstants(CDefinedConstants* table);
// Uninstalls the table if it is the installed one.
void UninstallDefinedConstants(CDefinedConstants* table);
// Defines the name in the installed table (a name defined before takes the
// new value); its row's index, or -1 without a table.
int DefineEnumRecord(I64 value, const QString& name, const QString& text);
// The row of an index that the lookups gave (fixed or defined); null out of range.
const EnumRecord* GetEnumRecord(int index);
// The fixed rows and the defined ones.
int GetEnumRowCount();

void BuildEnumIndex();
int FindEnumIndex(const QString& text);
const EnumRecord* FindEnum(const char* text);
int ParseEnumValue(const QString& text);
// The named constant of a display format ("DISPLAY_FORMAT_HEX"); empty for any other value.
QString DisplayFormatName(int format);
const char* GetEnumText(const char* text);
const char* GetEnumAlias(const char* name);

const char* AccessTypeToString(int value);
const char* AccessWidthToString(int value);
const char* BPStateToString(int value);
const char* BPTypeToString(int value);
const char* TargetIFToString(int value);
const char* HostIFToString(int value);

const char* GetDataBreakpointErrorText(int code);

// Interface speed in Hz as text; the buffer is overwritten by the next call.
const char* FormatInterfaceSpeed(U32 hz, bool withUnit);
// Hz from text: 0 "auto", 65535 "adaptive", -1 when the text is no speed.
int ParseInterfaceSpeed(const char* text);
