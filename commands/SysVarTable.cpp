// The 84 system variables and preferences in index order, with their value
// storage. Fields per entry: name, description; value kind, the current,
// default and backup slots, project-setting flag, short name; value list or
// range.
#include "commands/SysVarStorage.h"

#include "commands/ValueKinds.h"

#include <cstring>

namespace {

// One default per variable, matched to it by position alone: the entry at index 2 is that of
// VAR_SEMIHOSTING_ENABLED, and the names beside the rows are comments the compiler does not check.
// A new variable needs its row at the same index here and in g_SysVars. A row left out in the
// middle would shift each later default to the wrong variable, and the last entry would become
// zero without a compile error, because the array size is fixed by SYSVAR_COUNT.
struct DefaultValue {
  // Kept in 64 bits so that one list serves both number widths. The largest value here, 4000000000
  // for VAR_TRACE_FILE_MAX_SIZE, fits an unsigned 32-bit number but not a signed one. String
  // variables carry 0, which their table rows do not point to.
  U64 number;
  // Null marks a number and makes MakeDefaults skip the copy. The rows with a text are those at
  // indices 12, 16 and 28, the same three that use TEXT and SYSVAR_KIND_STRING in g_SysVars; a
  // variable that changes its kind has to change in both tables.
  const char* text;  // string variables only
};
// The defaults in table order.
const DefaultValue kDefaultValues[SYSVAR_COUNT] = {
  {1, nullptr},  // VAR_RESET_MODE
  {0, nullptr},  // VAR_CONNECT_MODE
  {0, nullptr},  // VAR_SEMIHOSTING_ENABLED
  {0, nullptr},  // VAR_QMX_ENABLED
  {0, nullptr},  // VAR_TIF_SPEED
  {0, nullptr},  // VAR_TIF_SCAN_CHAIN_POS
  {0, nullptr},  // VAR_TIF_SCAN_CHAIN_LEN
  {0, nullptr},  // VAR_SWO_CPU_SPEED
  {0, nullptr},  // VAR_SWO_SPEED
  {0, nullptr},  // VAR_ACCESS_WIDTH
  {0, nullptr},  // VAR_BREAKPOINT_TYPE
  {1, nullptr},  // VAR_VERIFY_DOWNLOAD
  {0, "main"},  // VAR_BREAK_AT_THIS_SYMBOL
  {1000, nullptr},  // VAR_HSS_SPEED
  {10000, nullptr},  // VAR_POWER_SAMPLING_SPEED
  {0, nullptr},  // VAR_ALLOW_BMA_EMULATION
  {0, "Default"},  // VAR_MEM_ZONE_RUNNING
  {0, nullptr},  // VAR_TARGET_POWER_ON
  {0, nullptr},  // VAR_TRACE_SOURCE
  {4, nullptr},  // VAR_TRACE_PORT_WIDTH
  {0, nullptr},  // VAR_TRACE_OVERRIDE_TIMINGS
  {2000, nullptr},  // VAR_TRACE_PORT_DELAY_0
  {2000, nullptr},  // VAR_TRACE_PORT_DELAY_1
  {2000, nullptr},  // VAR_TRACE_PORT_DELAY_2
  {2000, nullptr},  // VAR_TRACE_PORT_DELAY_3
  {1, nullptr},  // VAR_TRACE_INIT_ON_ATTACH
  {10000000, nullptr},  // VAR_TRACE_MAX_INST_CNT
  {0, nullptr},  // VAR_TRACE_FILE_ENABLED
  {0, ""},  // VAR_TRACE_FILE_PATH
  {4000000000, nullptr},  // VAR_TRACE_FILE_MAX_SIZE
  {1, nullptr},  // VAR_TRACE_FILE_KEEP_START
  {1, nullptr},  // VAR_TRACE_TIMESTAMPS_ENABLED
  {100000000, nullptr},  // VAR_TRACE_CORE_CLOCK
  {1, nullptr},  // PREF_SHOW_EXPANSION_BAR
  {1, nullptr},  // PREF_SHOW_SIDEBAR_SRC
  {1, nullptr},  // PREF_SHOW_SIDEBAR_ASM
  {0, nullptr},  // PREF_SHOW_SRC_CODE_PROFILE
  {0, nullptr},  // PREF_SHOW_ASM_CODE_PROFILE
  {0, nullptr},  // PREF_SHOW_SYMBOL_ICONS
  {1, nullptr},  // PREF_SHOW_PROJECT_WARNINGS_DIALOG
  {1, nullptr},  // PREF_INDENT_INLINE_ASSEMBLY
  {2, nullptr},  // PREF_LINE_NUMBER_FREQ
  {1, nullptr},  // PREF_LOCK_HEADER_BAR
  {1, nullptr},  // PREF_SHOW_ASM_SOURCE
  {1, nullptr},  // PREF_SHOW_ASM_LABELS
  {2, nullptr},  // PREF_TAB_SPACING
  {0, nullptr},  // PREF_START_WITH_MOST_RECENT_PROJ
  {1, nullptr},  // PREF_PREPEND_FUNC_CLASS_NAMES
  {0, nullptr},  // PREF_SHOW_PROGBAR_WHILE_RUNNING
  {1, nullptr},  // PREF_SHOW_CHAR_TEXT
  {0, nullptr},  // PREF_SHOW_SHORT_TEXT
  {0, nullptr},  // PREF_SHOW_INT_TEXT
  {1, nullptr},  // PREF_SHOW_CHAR_PTR_TEXT
  {0, nullptr},  // PREF_SHOW_SHORT_PTR_TEXT
  {0, nullptr},  // PREF_SHOW_INT_PTR_TEXT
  {1, nullptr},  // PREF_DIALOG_SHOW_DNSA
  {1, nullptr},  // PREF_SHOW_HEX_BLOCKS
  {1, nullptr},  // PREF_SHOW_TOOLTIPS
  {0, nullptr},  // PREF_RESIZE_COL_ON_EXPAND
  {0, nullptr},  // PREF_RESIZE_COL_ON_COLLAPSE
  {0, nullptr},  // PREF_FILTER_BARS_DISABLED
  {512, nullptr},  // PREF_MAX_SYMBOL_MEMBERS
  {0, nullptr},  // PREF_SHOW_ENCODINGS_SRC
  {0, nullptr},  // PREF_SHOW_ENCODINGS_ASM
  {0, nullptr},  // PREF_SHOW_ENCODINGS_ITRACE
  {3, nullptr},  // PREF_TIMESTAMP_FORMAT
  {0, nullptr},  // PREF_RESTRICT_SRC_EDIT
  {1, nullptr},  // PREF_TERMINAL_EOL_FORMAT
  {0, nullptr},  // PREF_TERMINAL_ECHO_INPUT
  {0, nullptr},  // PREF_TERMINAL_ZERO_TERM_INPUT
  {1, nullptr},  // PREF_TERMINAL_NO_CONTROL_CHARS
  {0, nullptr},  // PREF_TERMINAL_CLEAR_ON_RESET
  {10000, nullptr},  // PREF_TERMINAL_CAPTURE_SIZE_LIMIT
  {0, nullptr},  // PREF_SHOW_TIMESTAMPS_CONSOLE
  {0, nullptr},  // PREF_RESET_DIALOG_DNSA
  {0, nullptr},  // PREF_SESSION_SAVE_FLAGS
  {7, nullptr},  // PREF_TIMELINE_TOOLTIPS
  {0, nullptr},  // PREF_CALLSTACK_LAYOUT
  {50, nullptr},  // PREF_CALLSTACK_DEPTH_LIMIT
  {1, nullptr},  // PREF_CG_GROUP_BY_ROOT_FUNCS
  {1000000, nullptr},  // PREF_MAX_POWER_SAMPLES
  {0, nullptr},  // PREF_HEX_BLOCK_SEPARATOR
  {0, nullptr},  // PREF_DEC_BLOCK_SEPARATOR
  {0, nullptr},  // PREF_BIN_BLOCK_SEPARATOR
};

// Spreads the compact list into the layout that the table's default pointers need. Each index is
// filled in both number arrays whatever the variable's kind, so the table row alone decides which
// slot counts. Index 19 gives 4 in number32 and in number64 and leaves its text zeroed; index 12
// gives 0 in both and the text "main". It reads nothing but constant data of this file, so it does
// not depend on the order in which other files initialize their globals.
SysVarBlock MakeDefaults()
{
  // The zeroing matters for the texts: number variables keep an empty text slot, and the copy
  // below relies on the last byte of each slot being zero already.
  SysVarBlock block{};
  for (int i = 0; i < SYSVAR_COUNT; ++i) {
    // Keeps the low 32 bits. No present default loses anything, as all are below 4294967296. A
    // larger default is right only for a variable whose row uses the 64-bit slots. A negative
    // default for a SYSVAR_KIND_INT row would survive too: -5 held in 64 bits becomes 0xFFFFFFFB
    // here, which is -5 again when taken as a signed 32-bit number.
    block.number32[i] = U32(kDefaultValues[i].number);
    // The slot that matters for the rows with SYSVAR_KIND_U64, at indices 26, 29, 32 and 80. For
    // index 32 it is also the value SysVarsBindDeviceValues puts back into
    // g_TraceCoreClockDefault.
    block.number64[i] = kDefaultValues[i].number;
    // strncpy writes no terminator when the source fills the given length. Copying at most
    // SYSVAR_TEXT_SIZE - 1 characters leaves the final zero of the block in place, so a default
    // that is too long is cut but still ends.
    if (kDefaultValues[i].text)
      strncpy(block.text[i], kDefaultValues[i].text, SYSVAR_TEXT_SIZE - 1);
  }
  // Returned by value into the constant g_Defaults, so the block is complete before it becomes
  // constant and nothing has to write to it later.
  return block;
}

}  // namespace

// All zero until SysVarsBindDeviceValues copies the defaults in. A value read earlier is 0 and not
// the default: VAR_RESET_MODE would read 0, "Reset & Halt", instead of 1, "Reset & Break At
// Symbol". That function fills the slots before it registers the preference readers, so the
// libraries using those readers do not meet the zeros.
SysVarBlock g_Current{};
// The header's extern declaration gives this constant external linkage; without it a const object
// at namespace scope would be private to this file and the other users would not link. The block
// is filled during start-up, while the table below takes just addresses inside it, and those are
// fixed beforehand.
const SysVarBlock g_Defaults = MakeDefaults();
// A variable of its own because g_Defaults is constant and this default has to change with the
// target device. It starts at 100000000, and each binding sets it back to that number, so a
// device's default has to be applied after SysVarsBindDeviceValues and not before.
U64 g_TraceCoreClockDefault = kDefaultValues[VAR_TRACE_CORE_CLOCK].number;
// The values that SysVarsSavePreferences writes to the settings; it takes the backup slot and not
// the current one. Zero until SysVarsBindDeviceValues copies the defaults here, so saving before
// the first binding would store zeros for the preferences.
SysVarBlock g_Backup{};

// Gives the three slot pointers in the order of the entry's fields: current, default, backup. The
// argument has to be the row's own index. NUMBER32(34) in row 35 would still compile, but the two
// sidebar preferences would then share one value and one backup. It fits kinds of 32 bits, which
// here are the selections, the speeds and the signed and unsigned integers.
#define NUMBER32(i) &g_Current.number32[i], &g_Defaults.number32[i], &g_Backup.number32[i]
// Must go together with a 64-bit kind, since SysVarLoadNumber and SysVarStoreNumber choose the
// width from the entry and not from the pointer. A 64-bit kind over a 32-bit slot would read and
// write the neighbouring variable's slot as well; a 32-bit kind over this slot would leave its
// other half untouched.
#define NUMBER64(i) &g_Current.number64[i], &g_Defaults.number64[i], &g_Backup.number64[i]
// Each name is an array inside the block, so it turns into a pointer to its first character. Each
// text has SYSVAR_TEXT_SIZE bytes with the end included, and the current ones are copied under
// SysVarTextLock, unlike the numbers, which are loaded and stored atomically.
#define TEXT(i) g_Current.text[i], g_Defaults.text[i], g_Backup.text[i]
// Bound to the device object's configuration by SysVarsBindDeviceValues.
#define DEVICE32(i) nullptr, &g_Defaults.number32[i], &g_Backup.number32[i]

// Row order is the variable's id. Ids from PREF_SHOW_EXPANSION_BAR (33) to the end are loaded and
// saved as preferences, and the three separators must stay adjacent because binding loops over
// them. The first string is the settings key of a preference: renaming it loses the stored value.
// The short name is no key, as "Show sidebar" stands in two rows. A list holds label=number items,
// and a default should be among them: 1000 for VAR_HSS_SPEED is "1 kHz". The table is not
// constant, since binding sets the value pointers of rows 4 to 6.
SYSVAR g_SysVars[SYSVAR_COUNT] = {
  {"VAR_RESET_MODE", "Reset mode",
   &SYSVAR_KIND_SELECTION, NUMBER32(0), 0, "ResetMode",
   "Reset & Halt=0,Reset & Break At Symbol=1,Reset & Run=2"},
  {"VAR_CONNECT_MODE", "Connection mode",
   &SYSVAR_KIND_SELECTION, NUMBER32(1), 0, "ConnectMode",
   "Download & Reset Program=0,Attach to Running Program=1,Attach & Halt Program=2"},
  {"VAR_SEMIHOSTING_ENABLED", "Enable / Disable semihosting io",
   &SYSVAR_KIND_SELECTION, NUMBER32(2), 0, "SemihostingEnabled",
   "no=0,yes=1"},
  {"VAR_QMX_ENABLED", "Enable / Disable QMX",
   &SYSVAR_KIND_SELECTION, NUMBER32(3), 0, "QMXEnabled",
   "no=0,yes=1"},
  {"VAR_TIF_SPEED", "Target interface speed",
   &SYSVAR_KIND_SELECTION, DEVICE32(4), 0, "TIFSpeedHZ",
   "Auto Speed=0,Adaptive Speed=0xFFFF,1 kHz=1000,2 kHz=2000,5 kHz=5000,10 kHz=10000,20 kHz=20000,"
   "50 kHz=50000,100 kHz=100000,200 kHz=200000,500 kHz=500000,1 MHz=1000000,2 MHz=2000000,"
   "3 MHz=3000000,4 MHz=4000000,5 MHz=5000000,8 MHz=8000000,10 MHz=10000000,12 MHz=12000000,"
   "15 MHz=15000000,20 MHz=20000000,25 MHz=25000000,50 MHz=50000000"},
  {"VAR_TIF_SCAN_CHAIN_POS", "JTAG scan-chain position",
   &SYSVAR_KIND_SELECTION, DEVICE32(5), 0, "ScanChainPosition",
   "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7"},
  {"VAR_TIF_SCAN_CHAIN_LEN", "JTAG scan-chain length",
   &SYSVAR_KIND_UINT, DEVICE32(6), 0, "ScanChainLength",
   "SysVarMin=0,SysVarMax=1000000000"},
  {"VAR_SWO_CPU_SPEED", "SWO cpu frequency parameter",
   &SYSVAR_KIND_SPEED, NUMBER32(7), 0, "SWOCpuSpeed",
   "SysVarMin=0,SysVarMax=2000000000"},
  {"VAR_SWO_SPEED", "SWO data transmission speed",
   &SYSVAR_KIND_SPEED, NUMBER32(8), 0, "SWOSpeed",
   "SysVarMin=0,SysVarMax=2000000000"},
  {"VAR_ACCESS_WIDTH", "Default memory access width",
   &SYSVAR_KIND_SELECTION, NUMBER32(9), 1, "MemoryAccessWidth",
   "Auto Access=0,Byte=1,HalfWord=2,Word=4"},
  {"VAR_BREAKPOINT_TYPE", "Permitted breakpoint implementation type",
   &SYSVAR_KIND_SELECTION, NUMBER32(10), 1, "BreakpointType",
   "Any=0,Hardware=1,Software=2"},
  {"VAR_VERIFY_DOWNLOAD", "Verify download of program images",
   &SYSVAR_KIND_SELECTION, NUMBER32(11), 1, "VerifyDownload",
   "no=0,yes=1"},
  {"VAR_BREAK_AT_THIS_SYMBOL", "Break at this symbol on debug session start",
   &SYSVAR_KIND_STRING, TEXT(12), 1, "BreakAtThisSymbol",
   "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
  {"VAR_HSS_SPEED", "Data graph sampling speed",
   &SYSVAR_KIND_SELECTION, NUMBER32(13), 0, "HSSSpeed",
   "1 Hz=1,2 Hz=2,5 Hz=5,10 Hz=10,20 Hz=20,50 Hz=50,100 Hz=100,200 Hz=200,500 Hz=500,1 kHz=1000,"
   "2 kHz=2000,5 kHz=5000,10 kHz=10000,max=0"},
  {"VAR_POWER_SAMPLING_SPEED", "Power sampling speed",
   &SYSVAR_KIND_SELECTION, NUMBER32(14), 0, "Power sampling speed",
   "1 kHz=1000,2 kHz=2000,4 kHz=4000,5 kHz=5000,10 kHz=10000,12.5 kHz=12500,20 kHz=20000,"
   "25 kHz=25000,33.3 kHz=33333,50 kHz=50000,100 kHz=100000"},
  {"VAR_ALLOW_BMA_EMULATION", "Allow background memory access emulation",
   &SYSVAR_KIND_SELECTION, NUMBER32(15), 1, "AllowEmulationOfBMA",
   "no=0,yes=1"},
  {"VAR_MEM_ZONE_RUNNING", "Default memory zone accessed when the program is running",
   &SYSVAR_KIND_STRING, TEXT(16), 1, "MemZoneRunning",
   "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
  {"VAR_TARGET_POWER_ON", "Kestrel supplies power to the target",
   &SYSVAR_KIND_SELECTION, NUMBER32(17), 1, "TargetPowerOn",
   "no=0,yes=1"},
  {"VAR_TRACE_SOURCE", "Trace source",
   &SYSVAR_KIND_SELECTION, NUMBER32(18), 0, "TraceSource",
   "None=0,Trace Pins=1,Trace Buffer=2,SWO=3"},
  {"VAR_TRACE_PORT_WIDTH", "Trace port width",
   &SYSVAR_KIND_SELECTION, NUMBER32(19), 0, "TracePortWidth",
   "1 bit=1,2 bit=2,4 bit=4"},
  {"VAR_TRACE_OVERRIDE_TIMINGS", "Override trace timings",
   &SYSVAR_KIND_SELECTION, NUMBER32(20), 0, "TraceOverrideTimings",
   "no=0,yes=1"},
  {"VAR_TRACE_PORT_DELAY_0", "Trace port data line 0 delay [ps]",
   &SYSVAR_KIND_INT, NUMBER32(21), 0, "TracePortDelay0",
   "SysVarMin=-100000,SysVarMax=100000"},
  {"VAR_TRACE_PORT_DELAY_1", "Trace port data line 1 delay [ps]",
   &SYSVAR_KIND_INT, NUMBER32(22), 0, "TracePortDelay1",
   "SysVarMin=-100000,SysVarMax=100000"},
  {"VAR_TRACE_PORT_DELAY_2", "Trace port data line 2 delay [ps]",
   &SYSVAR_KIND_INT, NUMBER32(23), 0, "TracePortDelay2",
   "SysVarMin=-100000,SysVarMax=100000"},
  {"VAR_TRACE_PORT_DELAY_3", "Trace port data line 3 delay [ps]",
   &SYSVAR_KIND_INT, NUMBER32(24), 0, "TracePortDelay3",
   "SysVarMin=-100000,SysVarMax=100000"},
  {"VAR_TRACE_INIT_ON_ATTACH", "Explicitly initialize trace cache on program attach",
   &SYSVAR_KIND_SELECTION, NUMBER32(25), 0, "TraceInitOnAttach",
   "no=0,yes=1"},
  {"VAR_TRACE_MAX_INST_CNT", "Maximum number of traced instructions",
   &SYSVAR_KIND_U64, NUMBER64(26), 0, "TraceMaxInstCnt",
   "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
  {"VAR_TRACE_FILE_ENABLED", "Enable / Disable trace file",
   &SYSVAR_KIND_SELECTION, NUMBER32(27), 0, "TraceFileEnabled",
   "no=0,yes=1"},
  {"VAR_TRACE_FILE_PATH", "Trace file path",
   &SYSVAR_KIND_STRING, TEXT(28), 0, "TraceFilePath",
   "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
  {"VAR_TRACE_FILE_MAX_SIZE", "Maximum trace file size (bytes)",
   &SYSVAR_KIND_U64, NUMBER64(29), 0, "TraceFileMaxSize",
   "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
  {"VAR_TRACE_FILE_KEEP_START", "Stop recording when file size reached",
   &SYSVAR_KIND_SELECTION, NUMBER32(30), 0, "TraceFileKeepStart",
   "no=0,yes=1"},
  {"VAR_TRACE_TIMESTAMPS_ENABLED", "Enable / Disable ITM timestamps",
   &SYSVAR_KIND_SELECTION, NUMBER32(31), 0, "TraceTimeStampsEnabled",
   "no=0,yes=1"},
  // Its default follows the target device (SysVarTargetDefaults.cpp).
  {"VAR_TRACE_CORE_CLOCK", "CPU Clock [Hz]",
   &SYSVAR_KIND_U64, &g_Current.number64[32], &g_TraceCoreClockDefault, &g_Backup.number64[32], 0, "TraceCoreClock",
   "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
  {"PREF_SHOW_EXPANSION_BAR", "Show line expansion indicators",
   &SYSVAR_KIND_SELECTION, NUMBER32(33), 0, "Show line expansion bar",
   "no=0,yes=1"},
  {"PREF_SHOW_SIDEBAR_SRC", "Show sidebar in source viewer",
   &SYSVAR_KIND_SELECTION, NUMBER32(34), 0, "Show sidebar",
   "no=0,yes=1"},
  {"PREF_SHOW_SIDEBAR_ASM", "Show sidebar in disassembly window",
   &SYSVAR_KIND_SELECTION, NUMBER32(35), 0, "Show sidebar",
   "no=0,yes=1"},
  {"PREF_SHOW_SRC_CODE_PROFILE", "Show code profile in source viewer",
   &SYSVAR_KIND_SELECTION, NUMBER32(36), 0, "Show code profile",
   "no=0,yes=1"},
  {"PREF_SHOW_ASM_CODE_PROFILE", "Show code profile in disassembly window",
   &SYSVAR_KIND_SELECTION, NUMBER32(37), 0, "Show code profile",
   "no=0,yes=1"},
  {"PREF_SHOW_SYMBOL_ICONS", "Show symbol icons",
   &SYSVAR_KIND_SELECTION, NUMBER32(38), 0, "Show symbol icons",
   "no=0,yes=1"},
  {"PREF_SHOW_PROJECT_WARNINGS_DIALOG", "Show a popup dialog when project settings are erroneous",
   &SYSVAR_KIND_SELECTION, NUMBER32(39), 0, "Show a popup dialog when project settings are erroneous",
   "no=0,yes=1"},
  {"PREF_INDENT_INLINE_ASSEMBLY", "Indent inline assembly code",
   &SYSVAR_KIND_SELECTION, NUMBER32(40), 0, "Indent inline assembly code",
   "no=0,yes=1"},
  {"PREF_LINE_NUMBER_FREQ", "Line number frequency",
   &SYSVAR_KIND_SELECTION, NUMBER32(41), 0, "Line number frequency",
   "Off=0,Current Line=1,All Lines=2,Every 5 Lines=3,Every 10 Lines=4"},
  {"PREF_LOCK_HEADER_BAR", "Lock header bar",
   &SYSVAR_KIND_SELECTION, NUMBER32(42), 0, "Lock header bar",
   "no=0,yes=1"},
  {"PREF_SHOW_ASM_SOURCE", "Show source code in disassembly",
   &SYSVAR_KIND_SELECTION, NUMBER32(43), 0, "Show source",
   "no=0,yes=1"},
  {"PREF_SHOW_ASM_LABELS", "Show labels in disassembly",
   &SYSVAR_KIND_SELECTION, NUMBER32(44), 0, "Show labels",
   "no=0,yes=1"},
  {"PREF_TAB_SPACING", "Source viewer tab spacing",
   &SYSVAR_KIND_SELECTION, NUMBER32(45), 0, "Tab spacing",
   "0=0,1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8"},
  {"PREF_START_WITH_MOST_RECENT_PROJ", "Open the most recent poject on startup",
   &SYSVAR_KIND_SELECTION, NUMBER32(46), 0, "Open the most recent project on startup",
   "no=0,yes=1"},
  {"PREF_PREPEND_FUNC_CLASS_NAMES", "Prepend class names to function names",
   &SYSVAR_KIND_SELECTION, NUMBER32(47), 0, "Prepend class names to function names",
   "no=0,yes=1"},
  {"PREF_SHOW_PROGBAR_WHILE_RUNNING", "Show progress bar while running",
   &SYSVAR_KIND_SELECTION, NUMBER32(48), 0, "Show progress bar while running",
   "no=0,yes=1"},
  {"PREF_SHOW_CHAR_TEXT", "Show text value for (u)char",
   &SYSVAR_KIND_SELECTION, NUMBER32(49), 0, "(unsigned) char",
   "no=0,yes=1"},
  {"PREF_SHOW_SHORT_TEXT", "Show text value for (u)short",
   &SYSVAR_KIND_SELECTION, NUMBER32(50), 0, "(unsigned) short",
   "no=0,yes=1"},
  {"PREF_SHOW_INT_TEXT", "Show text value for (u)int",
   &SYSVAR_KIND_SELECTION, NUMBER32(51), 0, "(unsigned) int",
   "no=0,yes=1"},
  {"PREF_SHOW_CHAR_PTR_TEXT", "Show text value for (u)char*",
   &SYSVAR_KIND_SELECTION, NUMBER32(52), 0, "(unsigned) char*",
   "no=0,yes=1"},
  {"PREF_SHOW_SHORT_PTR_TEXT", "Show text value for (u)short*",
   &SYSVAR_KIND_SELECTION, NUMBER32(53), 0, "(unsigned) short*",
   "no=0,yes=1"},
  {"PREF_SHOW_INT_PTR_TEXT", "Show text value for (u)int*",
   &SYSVAR_KIND_SELECTION, NUMBER32(54), 0, "(unsigned) int*",
   "no=0,yes=1"},
  {"PREF_DIALOG_SHOW_DNSA", "Show dialog option \"do not show again\"",
   &SYSVAR_KIND_SELECTION, NUMBER32(55), 0, "Show dialog option \"do not show again\"",
   "no=0,yes=1"},
  {"PREF_SHOW_HEX_BLOCKS", "Divide big hexadecimal numbers into blocks",
   &SYSVAR_KIND_SELECTION, NUMBER32(56), 0, "Divide big hexadecimal numbers into blocks",
   "no=0,yes=1"},
  {"PREF_SHOW_TOOLTIPS", "Show symbol tooltips",
   &SYSVAR_KIND_SELECTION, NUMBER32(57), 0, "Show symbol tooltips",
   "no=0,yes=1"},
  {"PREF_RESIZE_COL_ON_EXPAND", "Resize column when item is expanded",
   &SYSVAR_KIND_SELECTION, NUMBER32(58), 0, "Resize column when item is expanded",
   "no=0,yes=1"},
  {"PREF_RESIZE_COL_ON_COLLAPSE", "Resize column when item is collapsed",
   &SYSVAR_KIND_SELECTION, NUMBER32(59), 0, "Resize column when item is collapsed",
   "no=0,yes=1"},
  {"PREF_FILTER_BARS_DISABLED", "Globally hide filter bars",
   &SYSVAR_KIND_SELECTION, NUMBER32(60), 0, "Globally hide filter bars",
   "no=0,yes=1"},
  {"PREF_MAX_SYMBOL_MEMBERS", "Symbol member count display limit",
   &SYSVAR_KIND_UINT, NUMBER32(61), 0, "Symbol member count display limit",
   "SysVarMin=0,SysVarMax=100000"},
  {"PREF_SHOW_ENCODINGS_SRC", "Show instruction encodings in source viewer",
   &SYSVAR_KIND_SELECTION, NUMBER32(62), 0, "Show instruction encodings",
   "no=0,yes=1"},
  {"PREF_SHOW_ENCODINGS_ASM", "Show instruction encodings in disassembly window",
   &SYSVAR_KIND_SELECTION, NUMBER32(63), 0, "Show instruction encodings",
   "no=0,yes=1"},
  {"PREF_SHOW_ENCODINGS_ITRACE", "Show instruction encodings in instruction trace window",
   &SYSVAR_KIND_SELECTION, NUMBER32(64), 0, "Show instruction encodings",
   "no=0,yes=1"},
  {"PREF_TIMESTAMP_FORMAT", "Timestamps/Timescale",
   &SYSVAR_KIND_SELECTION, NUMBER32(65), 0, "Timestamps/Timescale",
   "Off=0,Instruction Count=1,Cycles=2,Time=3"},
  {"PREF_RESTRICT_SRC_EDIT", "Document editing restriction",
   &SYSVAR_KIND_SELECTION, NUMBER32(66), 0, "Document editing restriction",
   "no restriction=0,not while debugging=1,never allow editing=2"},
  {"PREF_TERMINAL_EOL_FORMAT", "Terminal window newline input termination format",
   &SYSVAR_KIND_SELECTION, NUMBER32(67), 0, "Newline input termination format",
   "Windows format (CR+LF)=0,Unix format (LF)=1,Mac format (CR)=2,None=3"},
  {"PREF_TERMINAL_ECHO_INPUT", "Terminal window echo input",
   &SYSVAR_KIND_SELECTION, NUMBER32(68), 0, "Echo input",
   "no=0,yes=1"},
  {"PREF_TERMINAL_ZERO_TERM_INPUT", "Terminal zero terminate input",
   &SYSVAR_KIND_SELECTION, NUMBER32(69), 0, "Zero-terminate input",
   "no=0,yes=1"},
  {"PREF_TERMINAL_NO_CONTROL_CHARS", "Suppress control characters in terminal window",
   &SYSVAR_KIND_SELECTION, NUMBER32(70), 0, "Supress control characters",
   "no=0,yes=1"},
  {"PREF_TERMINAL_CLEAR_ON_RESET", "Clear window when program is reset",
   &SYSVAR_KIND_SELECTION, NUMBER32(71), 0, "Clear on reset",
   "no=0,yes=1"},
  {"PREF_TERMINAL_CAPTURE_SIZE_LIMIT", "Terminal window capture size limit",
   &SYSVAR_KIND_UINT, NUMBER32(72), 0, "Data limit (KB)",
   "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
  {"PREF_SHOW_TIMESTAMPS_CONSOLE", "Show timestamps in console window",
   &SYSVAR_KIND_SELECTION, NUMBER32(73), 0, "Show timestamps",
   "no=0,yes=1"},
  {"PREF_RESET_DIALOG_DNSA", "Reset all dialog options \"do not show again\"",
   &SYSVAR_KIND_SELECTION, NUMBER32(74), 0, "Reset all dialog options \"do not show again\"",
   "no=0,yes=1"},
  {"PREF_SESSION_SAVE_FLAGS", "Session information not to be saved",
   &SYSVAR_KIND_UINT, NUMBER32(75), 0, "Session information not to be safed",
   "SysVarMin=0,SysVarMax=0xFFFFFFFF"},
  {"PREF_TIMELINE_TOOLTIPS", "Tooltips",
   &SYSVAR_KIND_SELECTION, NUMBER32(76), 0, "Tooltips",
   "None=0,Only Sample Cursor=1,Only Hover Cursor=2,Sample + Hover Cursor=3,Only Reference Cursor=4,"
   "Sample + Reference Cursor=5,Hover + Reference Cursor=6,All=7"},
  {"PREF_CALLSTACK_LAYOUT", "Callstack Layout",
   &SYSVAR_KIND_SELECTION, NUMBER32(77), 0, "Callstack Layout",
   "Current Frame at Top=0,Current Frame at Bottom=1"},
  {"PREF_CALLSTACK_DEPTH_LIMIT", "Callstack Depth Limit",
   &SYSVAR_KIND_UINT, NUMBER32(78), 0, "Callstack Depth Limit",
   "SysVarMin=0,SysVarMax=100000"},
  {"PREF_CG_GROUP_BY_ROOT_FUNCS", "Group by root functions",
   &SYSVAR_KIND_SELECTION, NUMBER32(79), 0, "Group by root functions",
   "no=0,yes=1"},
  {"PREF_MAX_POWER_SAMPLES", "Maximum sample count",
   &SYSVAR_KIND_U64, NUMBER64(80), 0, "Maximum sample count",
   "SysVarMin=0,SysVarMax=0xFFFFFFFFFFFFFFFF"},
  {"PREF_HEX_BLOCK_SEPARATOR", "Hexadecimal block separator",
   &SYSVAR_KIND_SELECTION, NUMBER32(81), 0, "Hexadecimal block separator",
   "Half Space=0,Space=1,Comma=2,Colon=3"},
  {"PREF_DEC_BLOCK_SEPARATOR", "Decimal block separator",
   &SYSVAR_KIND_SELECTION, NUMBER32(82), 0, "Decimal block separator",
   "Half Space=0,Space=1,Comma=2,Colon=3"},
  {"PREF_BIN_BLOCK_SEPARATOR", "Binary block separator",
   &SYSVAR_KIND_SELECTION, NUMBER32(83), 0, "Binary block separator",
   "Half Space=0,Space=1,Comma=2,Colon=3"},
};
