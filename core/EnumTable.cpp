/*
 * Resolves names and display texts to numeric constants, turns values back into names, and
 * converts interface speeds between hertz and text. Fixed rows and the rows of an installed
 * run-time table share one index space, the fixed ones first, and GetEnumRecord turns such an
 * index into its row. ParseEnumValue and FindEnum both build on FindEnumIndex, which tries fixed
 * rows, then defined ones, then older names. The installed table is held as a bare pointer, so its
 * owner has to uninstall it before destroying it.
 */
#include "core/EnumTable.h"

#include "core/DefinedConstants.h"
#include "core/TextUtils.h"

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

// Order matters, because a search takes the first row whose text or name matches. "Hexadecimal"
// stops at NUMBER_BASE_HEX, row 10, and does not get to DISPLAY_FORMAT_HEX. Values repeat between
// groups, so a value alone does not identify a row.
const EnumRecord kEnumTable[] = {
  {0, "RM_RESET_HALT", "Reset & Halt"},
  {1, "RM_BREAK_AT_SYMBOL", "Reset & Break at Symbol"},
  {2, "RM_RESET_AND_RUN", "Reset & Run"},
  {0, "CM_DOWNLOAD_RESET", "Download & Reset Program"},
  {1, "CM_ATTACH", "Attach to Running Program"},
  {2, "CM_ATTACH_HALT", "Attach & Halt Program"},
  {0, "GO_USER", "User"},
  {1, "GO_RUN_TO", "Run To"},
  {2, "NUMBER_BASE_BINARY", "Binary"},
  {10, "NUMBER_BASE_DEC", "Decimal"},
  {16, "NUMBER_BASE_HEX", "Hexadecimal"},
  {0, "DISPLAY_FORMAT_AUTO", "Automatic"},
  {2, "DISPLAY_FORMAT_BINARY", "Binary"},
  {8, "DISPLAY_FORMAT_CHAR", "Character"},
  {10, "DISPLAY_FORMAT_DEC", "Decimal"},
  {16, "DISPLAY_FORMAT_HEX", "Hexadecimal"},
  {0, "AW_ANY", "Any Size"},
  {1, "AW_BYTE", "1 Byte"},
  {2, "AW_HALF_WORD", "2 Bytes"},
  {4, "AW_WORD", "4 Bytes"},
  {0, "AT_READ_ONLY", "Read"},
  {1, "AT_WRITE_ONLY", "Write"},
  {2, "AT_READ_WRITE", "Read/Write"},
  {3, "AT_NO_ACCESS", "No Access"},
  {0, "BP_STATE_OFF", "Off"},
  {1, "BP_STATE_ON", "On"},
  {3, "BP_STATE_DISABLED", "Disabled"},
  {2, "BP_STATE_ON_HIDDEN", "Hidden"},
  {4, "BP_STATE_MIXED", "Mixed"},
  {5, "BP_STATE_UNKNOWN", "Unknown"},
  {0, "BP_TYPE_ANY", "Any"},
  {1, "BP_TYPE_HARD", "Hardware"},
  {2, "BP_TYPE_SOFT", "Software"},
  {4, "BP_TYPE_RAM", "RAM"},
  {3, "BP_TYPE_FLASH", "Flash"},
  {5, "BP_TYPE_Pending", "Pending"},
  {6, "BP_TYPE_MIXED", "Mixed"},
  {0, "FREQ_AUTO", "Auto"},
  {0xFFFF, "FREQ_ADAPTIVE", "Adaptive"},
  {1, "FREQ_1_HZ", "1 Hz"},
  {2, "FREQ_2_HZ", "2 Hz"},
  {5, "FREQ_5_HZ", "5 Hz"},
  {10, "FREQ_10_HZ", "10 Hz"},
  {20, "FREQ_20_HZ", "20 Hz"},
  {50, "FREQ_50_HZ", "50 Hz"},
  {100, "FREQ_100_HZ", "100 Hz"},
  {200, "FREQ_200_HZ", "200 Hz"},
  {500, "FREQ_500_HZ", "500 Hz"},
  {1000, "FREQ_1_KHZ", "1 kHz"},
  {2000, "FREQ_2_KHZ", "2 kHz"},
  {5000, "FREQ_5_KHZ", "5 kHz"},
  {10000, "FREQ_10_KHZ", "10 kHz"},
  {20000, "FREQ_20_KHZ", "20 kHz"},
  {50000, "FREQ_50_KHZ", "50 kHz"},
  {100000, "FREQ_100_KHZ", "100 kHz"},
  {200000, "FREQ_200_KHZ", "200 kHz"},
  {500000, "FREQ_500_KHZ", "500 kHz"},
  {1000000, "FREQ_1_MHZ", "1 MHz"},
  {2000000, "FREQ_2_MHZ", "2 MHz"},
  {3000000, "FREQ_3_MHZ", "3 MHz"},
  {4000000, "FREQ_4_MHZ", "4 MHz"},
  {5000000, "FREQ_5_MHZ", "5 MHz"},
  {8000000, "FREQ_8_MHZ", "8 MHz"},
  {10000000, "FREQ_10_MHZ", "10 MHz"},
  {12000000, "FREQ_12_MHZ", "12 MHz"},
  {15000000, "FREQ_15_MHZ", "15 MHz"},
  {20000000, "FREQ_20_MHZ", "20 MHz"},
  {25000000, "FREQ_25_MHZ", "25 MHz"},
  {50000000, "FREQ_50_MHZ", "50 MHz"},
  {1, "1", "yes"},
  {1, "YES", "yes"},
  {1, "ON", "yes"},
  {1, "TRUE", "yes"},
  {1, "0x1", "yes"},
  {1, "ACTIVE", "yes"},
  {1, "ENABLED", "yes"},
  {0, "0", "no"},
  {0, "NO", "no"},
  {0, "OFF", "no"},
  {0, "FALSE", "no"},
  {0, "0x0", "no"},
  {0, "INACTIVE", "no"},
  {0, "DISABLED", "no"},
  {1, "USB", "USB"},
  {2, "IP", "IP"},
  {0, "JTAG", "JTAG"},
  {7, "cJTAG", "cJTAG"},
  {3, "FINE", "FINE"},
  {1, "SWD", "SWD"},
  {0, "TRACE_SOURCE_NONE", "None"},
  {1, "TRACE_SOURCE_ETM", "Trace Pins"},
  {2, "TRACE_SOURCE_ETB", "Trace Buffer"},
  {3, "TRACE_SOURCE_SWO", "SWO"},
  {0, "EOL_FORMAT_WIN", "Windows format (CR+LF)"},
  {1, "EOL_FORMAT_UNIX", "Unix format (LF)"},
  {2, "EOL_FORMAT_MAC", "Mac format (CR)"},
  {3, "EOL_FORMAT_NONE", "None"},
  {0, "CSV_FUNCS", "Functions"},
  {1, "CSV_LINES", "Lines"},
  {2, "CSV_INSTS", "Instructions"},
  {0, "TP_OP_START", "Start"},
  {1, "TP_OP_STOP", "Stop"},
  {1, "DISABLE_SAVE_WINDOW_LAYOUT", "Do Not Save Window Layout"},
  {2, "DISABLE_SAVE_TABLE_LAYOUT", "Do Not Save Table Layout"},
  {4, "DISABLE_SAVE_OPEN_FILES", "Do Not Save Open Files"},
  {8, "DISABLE_SAVE_BREAKPOINTS", "Do Not Save Breakpoints"},
  {16, "DISABLE_SAVE_EXPRESSIONS", "Do Not Save Expressions"},
  {32, "DISABLE_SAVE_SELECTED_REGS", "Do Not Save Selected Registers"},
  {0xFFFFFFFF, "DISABLE_SAVE_ANY", "Do Not Save Any Session Information"},
  {1000000, "POWER_UNIT_MICROAMPS", "uA"},
  {1000, "POWER_UNIT_MILLIAMPS", "mA"},
  {0, "LAYOUT_CURR_FRAME_ON_TOP", "Current Frame at Top"},
  {1, "LAYOUT_CURR_FRAME_ON_BOTTOM", "Current Frame at Bottom"},
  {0, "TIMESTAMP_FORMAT_OFF", "Timestamps Off"},
  {1, "TIMESTAMP_FORMAT_INST_CNT", "Instruction Count"},
  {2, "TIMESTAMP_FORMAT_CYCLES", "Cycles"},
  {3, "TIMESTAMP_FORMAT_TIME", "Time"},
};
constexpr int kEnumCount = sizeof(kEnumTable) / sizeof(kEnumTable[0]);
static_assert(kEnumCount == 117, "the named-constant table has 117 rows");

struct EnumAlias {
  const char* olderName;
  const char* currentName;
};
// Each current name has to be a name in the table above: FindEnumIndex searches for it in turn,
// and an unknown one would give -1.
const EnumAlias kEnumAliases[] = {
  {"RM_BREAK_AT_MAIN", "RM_BREAK_AT_SYMBOL"},
  {"AW_AUTO", "AW_ANY"},
};

// Row pointers in table order; built once, read by every lookup.
const std::vector<const EnumRecord*>& EnumIndex()
{
  // The initialisation of a local static runs once even when several threads arrive together;
  // BuildEnumIndex just forces it early.
  static const std::vector<const EnumRecord*> index = [] {
    std::vector<const EnumRecord*> rows;
    rows.reserve(kEnumCount);
    for (const EnumRecord& r : kEnumTable)
      rows.push_back(&r);
    return rows;
  }();
  return index;
}

// The defined constants of the open project; only the pointer lives here.
std::atomic<CDefinedConstants*> g_defined{nullptr};

CDefinedConstants* Defined()
{
  return g_defined.load(std::memory_order_acquire);
}

bool SameText(const QString& text, const char* s)
{
  return text.compare(QLatin1String(s), Qt::CaseInsensitive) == 0;
}

// Takes the first match in the short list of one group and gives an empty string, not null, for an
// unlisted value. The result points to a string literal and so outlives the temporary list.
const char* NameOf(int value, const std::initializer_list<std::pair<int, const char*>>& names)
{
  for (const auto& n : names) {
    if (n.first == value)
      return n.second;
  }
  return "";
}

}  // namespace

const EnumRecord* GetEnumTable()
{
  return kEnumTable;
}

int GetEnumCount()
{
  return kEnumCount;
}

void BuildEnumIndex()
{
  EnumIndex();
}

void InstallDefinedConstants(CDefinedConstants* table)
{
  g_defined.store(table, std::memory_order_release);
}

void UninstallDefinedConstants(CDefinedConstants* table)
{
  // Clears the pointer only while it still equals the argument, so a different table installed
  // since then stays. On a mismatch the exchange overwrites the local parameter, which nothing
  // reads afterwards.
  g_defined.compare_exchange_strong(table, nullptr);
}

int DefineEnumRecord(I64 value, const QString& name, const QString& text)
{
  CDefinedConstants* defined = Defined();
  // With 117 fixed rows the first run-time constant gets index 117, the second 118.
  return defined ? kEnumCount + defined->Define(value, name, text) : -1;
}

// Index 116 is the last fixed row and 117 is row 0 of the installed table. A -1 from a failed
// search falls through to null, so a search result can be passed in unchecked.
const EnumRecord* GetEnumRecord(int index)
{
  if (index >= 0 && index < kEnumCount)
    return EnumIndex()[static_cast<size_t>(index)];
  const CDefinedConstants* defined = Defined();
  return index >= kEnumCount && defined ? defined->Row(index - kEnumCount) : nullptr;
}

int GetEnumRowCount()
{
  const CDefinedConstants* defined = Defined();
  return kEnumCount + (defined ? defined->Count() : 0);
}

int FindEnumIndex(const QString& text)
{
  const QString unquoted = Unquote(text);
  const auto& index = EnumIndex();
  for (int i = 0; i < int(index.size()); ++i) {
    if (SameText(unquoted, index[i]->text) || SameText(unquoted, index[i]->name))
      return i;
  }
  // Reached only when no fixed row matched, and ahead of the older names, so a project that
  // defines AW_AUTO gets its own row.
  if (const CDefinedConstants* defined = Defined()) {
    const int row = defined->Find(unquoted);
    if (row >= 0)
      return kEnumCount + row;
  }
  // The repeated search ends in the fixed rows: RM_BREAK_AT_MAIN becomes RM_BREAK_AT_SYMBOL and
  // gives index 1.
  for (const EnumAlias& alias : kEnumAliases) {
    if (SameText(text, alias.olderName))
      return FindEnumIndex(QLatin1String(alias.currentName));
  }
  return -1;
}

const EnumRecord* FindEnum(const char* text)
{
  return GetEnumRecord(FindEnumIndex(QString::fromLatin1(text ? text : "")));
}

QString DisplayFormatName(int format)
{
  switch (format) {
  case DISPLAY_FORMAT_AUTO:
    return QStringLiteral("DISPLAY_FORMAT_AUTO");
  case DISPLAY_FORMAT_BINARY:
    return QStringLiteral("DISPLAY_FORMAT_BINARY");
  case DISPLAY_FORMAT_CHAR:
    return QStringLiteral("DISPLAY_FORMAT_CHAR");
  case DISPLAY_FORMAT_DEC:
    return QStringLiteral("DISPLAY_FORMAT_DEC");
  case DISPLAY_FORMAT_HEX:
    return QStringLiteral("DISPLAY_FORMAT_HEX");
  default:
    return QString();
  }
}

int ParseEnumValue(const QString& text)
{
  const QString unquoted = Unquote(text);
  // The cast keeps the low 32 bits: DISABLE_SAVE_ANY, stored as 0xFFFFFFFF, comes out as -1, the
  // pattern with each flag set.
  if (const EnumRecord* record = GetEnumRecord(FindEnumIndex(unquoted)))
    return static_cast<int>(static_cast<I32>(record->value));
  bool ok = false;
  // Base 0 takes the base from the prefix: "0x10" gives 16, "010" gives 8 and "10" gives 10.
  const int value = unquoted.toInt(&ok, 0);
  return ok ? value : -1;
}

const char* GetEnumText(const char* text)
{
  const EnumRecord* record = FindEnum(text);
  return record ? record->text : "";
}

// Maps an older name to the current one and back. Unlike the lookups it compares case exactly, and
// a name without a pair gives null.
const char* GetEnumAlias(const char* name)
{
  if (!name)
    return nullptr;
  for (const EnumAlias& alias : kEnumAliases) {
    if (qstrcmp(name, alias.olderName) == 0)
      return alias.currentName;
    if (qstrcmp(name, alias.currentName) == 0)
      return alias.olderName;
  }
  return nullptr;
}

const char* AccessTypeToString(int value)
{
  return NameOf(value, {{0, "AT_READ_ONLY"}, {1, "AT_WRITE_ONLY"}, {2, "AT_READ_WRITE"}, {3, "AT_NO_ACCESS"}});
}

const char* AccessWidthToString(int value)
{
  return NameOf(value, {{0, "AW_ANY"}, {1, "AW_BYTE"}, {2, "AW_HALF_WORD"}, {4, "AW_WORD"}});
}

const char* BPStateToString(int value)
{
  return NameOf(value, {{0, "BP_STATE_OFF"},
                        {1, "BP_STATE_ON"},
                        {2, "BP_STATE_ON_HIDDEN"},
                        {3, "BP_STATE_DISABLED"},
                        {4, "BP_STATE_MIXED"},
                        {5, "BP_STATE_UNKNOWN"}});
}

const char* BPTypeToString(int value)
{
  return NameOf(value, {{0, "BP_TYPE_ANY"},
                        {1, "BP_TYPE_HARD"},
                        {2, "BP_TYPE_SOFT"},
                        {3, "BP_TYPE_FLASH"},
                        {4, "BP_TYPE_RAM"},
                        {5, "BP_TYPE_PENDING"},
                        {6, "BP_TYPE_MIXED"}});
}

const char* TargetIFToString(int value)
{
  return NameOf(value, {{0, "JTAG"}, {1, "SWD"}, {3, "FINE"}, {7, "cJTAG"}});
}

const char* HostIFToString(int value)
{
  return NameOf(value, {{1, "USB"}, {2, "IP"}});
}

const char* GetDataBreakpointErrorText(int code)
{
  const U32 c = static_cast<U32>(code);
  // A match needs the top bit together with the bit that names the cause. Code -2147483646 is
  // 0x80000002 and reports missing address units, while a plain 2 gives an empty text.
  auto all = [c](U32 bits) { return (c & bits) == bits; };
  // Compared for equality, since the top bit alone is part of each code tested below.
  if (c == 0x80000000u)
    return "unknown error";
  // With several causes set the first test wins: 0x80000003 reports events, not address units.
  if (all(0x80000001u))
    return "no more events";
  if (all(0x80000002u))
    return "no more address comparision units";
  if (all(0x80000004u))
    return "no more data comparision units";
  if (all(0x80000020u))
    return "address mask invalid or not supported by target device";
  if (all(0x80000080u))
    return "access mask invalid or not supported by target device";
  if (all(0x80000040u))
    return "value mask invalid or not supported by target device";
  return "";
}

const char* FormatInterfaceSpeed(U32 hz, bool withUnit)
{
  static char buffer[64];
  if (hz == 0)
    return "auto";
  if (hz == 65535)
    return "adaptive";
  // Speeds from 2147483648 up lie outside what ParseInterfaceSpeed can return.
  if (hz >= 0x80000000u)
    return "0";
  // A larger unit is used only when it divides the speed exactly, so nothing is rounded away:
  // 4000000 gives "4 MHz", 100000 "100 kHz", 1500 "1500 Hz" and 1500000 "1500000 Hz".
  if (!withUnit)
    snprintf(buffer, sizeof buffer, "%u", hz);
  else if (hz >= 1000 && hz <= 999999 && hz % 1000 == 0)
    snprintf(buffer, sizeof buffer, "%u kHz", hz / 1000);
  else if (hz < 1000000 || hz % 1000000 != 0)
    snprintf(buffer, sizeof buffer, "%u Hz", hz);
  else
    snprintf(buffer, sizeof buffer, "%u MHz", hz / 1000000);
  return buffer;
}

int ParseInterfaceSpeed(const char* text)
{
  const QString raw = QString::fromLatin1(text ? text : "");
  if (raw.compare("auto", Qt::CaseInsensitive) == 0)
    return 0;
  if (raw.compare("adaptive", Qt::CaseInsensitive) == 0)
    return 65535;
  double multiplier = 1;
  if (raw.contains("kHz", Qt::CaseInsensitive))
    multiplier = 1e3;
  else if (raw.contains("MHz", Qt::CaseInsensitive))
    multiplier = 1e6;
  else if (raw.contains("GHz", Qt::CaseInsensitive))
    multiplier = 1e9;

  QString number = Unquote(raw.simplified().trimmed());
  // Hz has to come last: removed first, it would leave the k of kHz behind and the number would
  // not parse.
  for (const char* unit : {"kHz", "MHz", "GHz", "Hz"})
    number.remove(QLatin1String(unit), Qt::CaseInsensitive);
  number = number.trimmed();

  double hz = 0;
  bool ok = false;
  // Whole numbers are tried first, with base 0, which admits hexadecimal such as "0x10" for 16.
  const qulonglong whole = number.toULongLong(&ok, 0);
  if (ok) {
    hz = double(whole) * multiplier;
  } else {
    const double fraction = QString(number).replace(',', '.').toDouble(&ok);
    if (!ok)
      return -1;
    hz = fraction * multiplier;
  }
  // A speed must fit a signed 32-bit number; anything else is no speed.
  if (!(hz >= 0 && hz < 2147483648.0))
    return -1;
  // Parts of a hertz are cut off: 1.5 gives 1.
  return static_cast<int>(hz);
}
