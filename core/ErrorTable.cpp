/*
 * Holds the program's numbered messages and expands them with arguments. Each record carries a
 * printf-style template, from which ERR_Init derives a number, a placeholder count and a decorated
 * text; it has to run before that text is used. Callers with typed arguments go through the
 * ERR_Format functions, which expand into the caller's buffer. Reports of the ELF engine go
 * through ERR_FormatReport, which translates the engine's code to a record and fills the
 * placeholders with plain strings. Both paths reach the table through ValidRecord.
 */
#include "core/ErrorTable.h"

#include "core/Util.h"

#include <cstring>

namespace {

// Each preset joins one severity with its destinations. ERR_BuildText reads the severity to choose
// the wording; W_NONE names no destination at all.
enum : MSG_FLAGS {
  W_ALL = MSG_WARNING | MSG_TO_ALL,                        // 0x42
  E_ALL = MSG_ERROR | MSG_TO_ALL,                          // 0x44
  W_LOG = MSG_WARNING | MSG_TO_STDOUT | MSG_TO_LOGFILE,    // 0x1A
  I_ALL = MSG_INFO | MSG_TO_ALL,                           // 0x41
  I_OUT = MSG_INFO | MSG_TO_STDOUT,                        // 0x09
  W_NONE = MSG_WARNING,                                    // 0x02
};

// A record's position has to equal its id: ValidRecord rejects any other, and RecordOfReportCode
// computes positions directly. New records therefore go at the end. The two zeros and the empty
// string are filled in by ERR_Init. A percent sign may appear only as the start of a placeholder,
// because ERR_Init counts each one as an argument.
ErrorTableRecord table[ERR_RECORD_COUNT] = {
  {0, W_ALL, 1000, 0, 0, "", "insufficient memory"},
  {1, W_ALL, 1000, 0, 0, "", "the external ELF (data section) parser that feeds to libdwarf encountered an internal error"},
  {2, W_ALL, 1000, 0, 0, "", "ELF data section %s is empty."},
  {3, W_ALL, 1000, 0, 0, "", "the ELF parser encountered an invalid debug information entry reference"},
  {4, W_ALL, 1000, 0, 0, "", "the ELF parser encountered an invalid location list reference"},
  {5, W_ALL, 1000, 0, 0, "", "attribute %s of symbol %s has unsupported format %s"},
  {6, W_ALL, 1000, 0, 0, "", "the program file does not contain debug information"},
  {7, W_ALL, 1000, 0, 0, "", "the byte size of a compilation unit is less than expected from the unit's header information"},
  {8, W_ALL, 1000, 0, 0, "", "the debug information for symbol %s is encoded in an unsupported version"},
  {9, W_ALL, 1000, 0, 0, "", "the symbol location decoder encountered an unsupported operand: %s"},
  {10, W_ALL, 1000, 0, 0, "", "ELF data section '.debug_loc' has an unexpected byte size"},
  {11, W_ALL, 1000, 0, 0, "", "ELF data section '.debug_line' has an unexpected byte size"},
  {12, W_ALL, 1000, 0, 0, "", "the address mapping table decoder encountered an invalid file index"},
  {13, W_ALL, 1000, 0, 0, "", "the address mapping table decoder encountered an invalid directory index"},
  {14, W_ALL, 1000, 0, 0, "", "ELF data section 'debug.frame' has an unexpected byte size"},
  {15, W_ALL, 1000, 0, 0, "", "ELF data section 'debug.frame' contains an unsupported address size field"},
  {16, W_ALL, 1000, 0, 0, "", "ELF data section 'debug.frame' contains an unsupported segment size field"},
  {17, W_ALL, 1000, 0, 0, "", "the call frame decoder encountered an inconsistency within data section '.debug_frame'"},
  {18, W_ALL, 1000, 0, 0, "", "ELF data section 'debug.frame' contains an unsupported data augmentation"},
  {19, W_ALL, 1000, 0, 0, "", "the call frame decoder encountered an internal error state"},
  {20, W_ALL, 1000, 0, 0, "", "ELF data section 'debug.frame' is encoded in an unsupported version"},
  {21, W_ALL, 1000, 0, 0, "", "the address range decoder encountered an address range with an invalid debug section offset"},
  {22, W_ALL, 1000, 0, 0, "", "the program macro information decoder encountered an internal error state"},
  {23, E_ALL, 1000, 0, 0, "", "file not tagged with ELF magic number"},
  {24, E_ALL, 1000, 0, 0, "", "not an executable ELF file"},
  {25, E_ALL, 1000, 0, 0, "", "file class is ELF_CLASS_NONE"},
  {26, E_ALL, 1000, 0, 0, "", "data encoding is ELF_DATA_NONE"},
  {27, E_ALL, 1000, 0, 0, "", "header version number is not EV_CURRENT"},
  {28, E_ALL, 1000, 0, 0, "", "unsupported file version number"},
  {29, E_ALL, 1000, 0, 0, "", "a maximum number of ELF files are already open"},
  {30, E_ALL, 1000, 0, 0, "", "file could not be opened for reading"},
  {31, E_ALL, 1000, 0, 0, "", "unexpected file size"},
  {32, E_ALL, 1000, 0, 0, "", "parser is out of memory"},
  {33, E_ALL, 1000, 0, 0, "", "error reading file data"},
  {34, E_ALL, 1000, 0, 0, "", "error parsing debug symbols"},
  {35, E_ALL, 1000, 0, 0, "", "this ELF file cannot be executed on the selected target"},
  {36, E_ALL, 1000, 0, 0, "", "the ELF file's data endianess does not match the target configuration"},
  {37, E_ALL, 1000, 0, 0, "", "the ELF file's instruction endianess does not match the target configuration"},
  {38, W_LOG, 1000, 0, 0, "", "generic DWARF library error"},
  {39, W_LOG, 1000, 0, 0, "", "invalid argument to libdwarf function"},
  {40, W_LOG, 1000, 0, 0, "", "the data section %s was not found"},
  {41, W_LOG, 1000, 0, 0, "", "the program file does not contain macro information"},
  {42, W_LOG, 1000, 0, 0, "", "a requested abbreviation entry was not found"},
  {43, W_LOG, 1000, 0, 0, "", "attribute %s for symbol %s was not found"},
  {44, W_LOG, 1000, 0, 0, "", "a debug information entry at debug section offset %s was not found"},
  {45, W_LOG, 1000, 0, 0, "", "no call frame information for PC 0x%X"},
  {46, W_LOG, 1000, 0, 0, "", "a requested debug information is not available"},
  {47, W_LOG, 1000, 0, 0, "", "the compilation unit was not made current for the input DIE"},
  {48, W_LOG, 1000, 0, 0, "", "error only applicable for DWARF producers"},
  {49, W_LOG, 1000, 0, 0, "", "Invalid ELF file handle"},
  {50, W_LOG, 1000, 0, 0, "", "recursion limit exceeded in ELF parser"},
  {51, W_LOG, 1000, 0, 0, "", "Symbol constant value data exceeds allocation size limit"},
  {52, W_LOG, 1000, 0, 0, "", "DW_OP_implicit_value with data size greater than 8 bytes is not supported"},
  {53, W_LOG, 1000, 0, 0, "", "DW_OP_entry_value opcode encountered that does not specify an entry location"},
  {54, W_LOG, 1000, 0, 0, "", "symbol location description contains more parts than can be stored"},
  {55, W_LOG, 1000, 0, 0, "", "byte-unaligned symbol data pieces not yet supported"},
  {56, W_LOG, 1000, 0, 0, "", "failed to parse location description element"},
  {57, W_LOG, 1000, 0, 0, "", "could not parse debug info for type unit"},
  {58, W_LOG, 1000, 0, 0, "", "could not parse debug info for compilation unit"},
  {59, W_LOG, 1000, 0, 0, "", "could not parse source file info for compilation unit"},
  {60, W_LOG, 1000, 0, 0, "", "could not parse source line info for compilation unit"},
  {61, W_LOG, 1000, 0, 0, "", "could not parse macro information"},
  {62, W_LOG, 1000, 0, 0, "", "could not parse call frame info for compilation unit"},
  {63, W_LOG, 1000, 0, 0, "", "could not initialize symbol name index"},
  {64, W_LOG, 1000, 0, 0, "", "evaluation of opcode 'DW_EXPR_EXPRESSION' not yet implemented"},
  {65, W_LOG, 1000, 0, 0, "", "evaluation of opcode 'DW_EXPR_VAL_EXPRESSION' not yet implemented"},
  {66, W_LOG, 1000, 0, 0, "", "unknown cfi register table value type"},
  {67, W_ALL, 2000, 0, 0, "", "the target has no memory zone named \"%s\""},
  {68, W_ALL, 2000, 0, 0, "", "the core support plugin for the selected target could not be loaded. In order to specify the plugin's file location manually, add command 'Project.SetCorePlugin(filepath)' to the project file. Debug controls are disabled"},
  {69, W_ALL, 2000, 0, 0, "", "CPU register set description file not found (specify with 'Project.AddSvdFile') - debugging w/o core registers"},
  {70, W_ALL, 2000, 0, 0, "", "file not found: %s"},
  {71, W_ALL, 2000, 0, 0, "", "no CPU register set description file specified, loading default: %s"},
  {72, W_ALL, 2000, 0, 0, "", "the target application seems to be using Tovrik, but Tovrik-awareness is not enabled. To enable Tovrik-awareness in Tarsus, add command 'Project.SetOSPlugin(\"TovrikPlugin\")' to the project file"},
  {73, W_ALL, 2000, 0, 0, "", "the target application seems to be using FreeRTOS, but FreeRTOS-awareness is not enabled. To enable FreeRTOS-awareness in Tarsus, add command 'Project.SetOSPlugin(\"FreeRTOSPlugin\")' to the project file"},
  {74, W_ALL, 2000, 0, 0, "", "script interpretation failure: %s"},
  {75, W_NONE, 2000, 0, 0, "", "project command specified twice: %s"},
  {76, W_ALL, 2000, 0, 0, "", "timestamp format \"%s\" is not supported in combination with trace source %s"},
  {77, W_ALL, 2000, 0, 0, "", "timestamp format \"%s\" is not supported when trace timestamps are disabled. Selecting format %s"},
  {78, I_ALL, 2000, 0, 0, "", "timestamp format \"%s\" is not supported when trace timestamps are disabled. Selecting format %s"},
  {79, W_ALL, 3000, 0, 0, "", "the requested power sampling frequency (%s) is not supported. Selecting %s"},
  {80, W_ALL, 3000, 0, 0, "", "power sampling could not be started. Kestrel error code: %d"},
  {81, W_ALL, 4000, 0, 0, "", "terminal output dropped: capture size limit reached"},
  {82, W_ALL, 4000, 0, 0, "", "expression \"%s\" cannot be graphed: the expression does not evaluate to a base type of size <= 8 bytes"},
  {83, W_ALL, 4000, 0, 0, "", "expression \"%s\" cannot be graphed: the expression contains register variables"},
  {84, W_ALL, 4000, 0, 0, "", "expression \"%s\" cannot be graphed: the expression contains at least one operand with an unknown data location"},
  {85, W_ALL, 4000, 0, 0, "", "cannot set source breakpoint: too many derived breakpoints"},
  {86, W_ALL, 4000, 0, 0, "", "cannot edit breakpoint: breakpoint is not set"},
  {87, W_ALL, 4000, 0, 0, "", "cannot edit data breakpoint: breakpoint is not set"},
  {88, W_ALL, 4000, 0, 0, "", "cannot break at symbol \"%s\": symbol address could not be determined"},
  {89, W_ALL, 4000, 0, 0, "", "unsupported root node tag in SVD file %s"},
  {90, W_ALL, 4000, 0, 0, "", "the register window's CPU group contains more registers than expected for the selected core"},
  {91, W_ALL, 4000, 0, 0, "", "invalid trace timestamp detected at cycle %llu, buffer index %u"},
  {92, I_OUT, 4000, 0, 0, "", "logging terminal content to %s"},
  {93, I_ALL, 4000, 0, 0, "", "auto-configuring the hardware for the byte order of the program file"},
  {94, E_ALL, 5000, 0, 0, "", "Could not open file %s: file contains corrupt data record at line %d"},
  {95, W_ALL, 5000, 0, 0, "", "file not found: %s"},
};

const char kHint[] = "Refer to the user guide and application logfile for further information";

ErrorTableRecord* ValidRecord(int id)
{
  // The range test must come before table[id] is read. The id comparison rejects a slot without a
  // record, whose zeroed id matches only position 0.
  if (id < 0 || id >= ERR_RECORD_COUNT || table[id].id != id)
    return nullptr;
  return &table[id];
}

const char* CategoryWord(U32 category)
{
  switch (category) {
  case 1000:
    return "ELF ";
  case 2000:
    return "Project ";
  default:
    return "";
  }
}

// The record that an engine report's code stands for, or -1.
int RecordOfReportCode(U32 code)
{
  // Library errors 1-23 sit at the start of the table, so code 6 is record 5.
  if (code >= 1 && code <= 23)
    return static_cast<int>(code) - 1;
  // The next library errors follow further down: 24 is record 38 and 34 is record 48.
  if (code >= 24 && code <= 34)
    return static_cast<int>(code) + 14;
  // Engine codes 100-117 are records 49-66.
  if (code >= 100 && code <= 117)
    return static_cast<int>(code) - 51;
  // Codes 118-128 go back to the file errors, records 23-33, so 118 gives the missing magic
  // number.
  if (code >= 118 && code <= 128)
    return static_cast<int>(code) - 95;
  if (code == 133)
    return 34;
  // Code 0, which marks information, and gaps such as 129-132 have no record.
  return -1;
}

// Fills each placeholder of the template with the next argument text. The
// arguments are texts whatever the placeholder says, so a numeric placeholder
// shows the text instead of reading a pointer as a number.
void FillWithTexts(char* buf, U32 size, const char* tmpl, const char* const* texts, U32 count)
{
  U32 used = 0;
  U32 next = 0;
  auto put = [&](char c) {
    // Holds back one byte for the terminator, so a full buffer drops further characters and used
    // stays below size. A size of 0 is not allowed, as the terminator is written regardless.
    if (used + 1 < size)
      buf[used++] = c;
  };
  for (const char* p = tmpl; *p;) {
    if (*p != '%') {
      put(*p++);
      continue;
    }
    ++p;
    // A doubled percent sign is one literal character and takes no argument.
    if (*p == '%') {
      put(*p++);
      continue;
    }
    // Skips an optional dot, then digits and length letters, then a single conversion letter. In
    // %llu that passes both l and then the u. For 0x%X the literal 0x is copied and the argument
    // text "8000" follows, giving 0x8000.
    if (*p == '.')
      ++p;
    while ((*p >= '0' && *p <= '9') || *p == 'l')
      ++p;
    // A template that ends inside a placeholder stops here, before the pointer would step past the
    // terminator.
    if (!*p)
      break;
    ++p;
    // A placeholder beyond the last argument disappears from the output.
    if (next < count)
      for (const char* t = texts[next++]; *t; ++t)
        put(*t);
  }
  buf[used] = '\0';
}

}  // namespace

const ErrorTableRecord* ERR_GetRecord(int id)
{
  return ValidRecord(id);
}

// Has to run before ERR_Format, ERR_FormatWithHint and ERR_FormatReport, which read the text built
// here; ERR_FormatPlain reads only the template. Running it again gives the same result, since the
// count restarts at 0.
int ERR_Init()
{
  for (int id = 0; id < ERR_RECORD_COUNT; ++id) {
    ErrorTableRecord& r = table[id];
    // Record 70 of category 2000 becomes message 2070. The number has to be set before
    // ERR_BuildText prints it.
    r.code = r.category + static_cast<U32>(r.id);
    r.argCount = 0;
    for (const char* p = r.format; p && *p; ++p)
      if (*p == '%')
        ++r.argCount;
    ERR_BuildText(id);
  }
  return 0;
}

// Decorates the template without expanding it: the template is passed as the argument of a %s, so
// its own placeholders survive into the text for ERR_Format to fill. Record 70 becomes "Project
// warning (2070): file not found: %s."
int ERR_BuildText(int id)
{
  ErrorTableRecord* r = ValidRecord(id);
  if (!r)
    return -1;
  // Information gets neither category nor number, just a full stop: record 92 reads "logging
  // terminal content to %s."
  if (r->flags & MSG_INFO) {
    UTIL_snprintf(r->text, sizeof r->text, "%s.", r->format);
    return 0;
  }
  const char* level = (r->flags & MSG_WARNING) ? "warning" : (r->flags & MSG_ERROR) ? "error" : "";
  UTIL_snprintf(r->text, sizeof r->text, "%s%s (%u): %s.", CategoryWord(r->category), level, r->code,
                r->format);
  return 0;
}

// The variable arguments must match the record's placeholders in number, order and type; record 91
// takes an unsigned long long and then an unsigned int. For an unknown id or a missing buffer the
// result is an empty literal and the buffer stays unwritten, so use the returned pointer rather
// than buf.
const char* ERR_Format(int id, char* buf, U32 size, ...)
{
  const ErrorTableRecord* r = ValidRecord(id);
  if (!r || !buf || size == 0)
    return "";
  va_list args;
  va_start(args, size);
  UTIL_vsnprintf(buf, size, r->text, args);
  va_end(args);
  return buf;
}

const char* ERR_FormatWithHint(int id, char* buf, U32 size, ...)
{
  const ErrorTableRecord* r = ValidRecord(id);
  if (!r || !buf || size == 0)
    return "";
  va_list args;
  va_start(args, size);
  // UTIL_vsnprintf returns the end of what it wrote, and the hint goes on from there with the
  // space that is left: 40 characters in a buffer of 256 leave 216 for it.
  char* end = UTIL_vsnprintf(buf, size, r->text, args);
  va_end(args);
  const U32 used = static_cast<U32>(end - buf);
  UTIL_snprintf(end, size - used, " %s.", kHint);
  return buf;
}

// Expands the bare template, without category, severity, number or closing full stop.
const char* ERR_FormatPlain(int id, char* buf, U32 size, ...)
{
  const ErrorTableRecord* r = ValidRecord(id);
  if (!r || !buf || size == 0)
    return "";
  va_list args;
  va_start(args, size);
  UTIL_vsnprintf(buf, size, r->format, args);
  va_end(args);
  return buf;
}

// Puts a finished message into a copy of the record and leaves the table's template intact for the
// next report. On -1, which covers null pointers and codes without a record, out is not touched.
int ERR_FormatReport(const ELF_REPORT* report, ErrorTableRecord* out)
{
  if (!report || !out)
    return -1;
  const ErrorTableRecord* r = ValidRecord(RecordOfReportCode(report->code));
  // The array below has four slots, as ELF_REPORT does, so a record with more placeholders is
  // refused.
  if (!r || r->argCount > 4)
    return -1;
  const char* texts[4];
  for (U32 i = 0; i < r->argCount; ++i) {
    // The record decides how many texts are needed, not the report. With record 5 and two
    // arguments the third placeholder shows "?"; arguments the record does not ask for are
    // ignored. A text with a slash or backslash is taken for a path and reduced by
    // UTIL_GetFileName.
    const char* arg = i < report->argCount ? report->args[i] : nullptr;
    if (!arg)
      arg = "?";
    else if (std::strchr(arg, '/') || std::strchr(arg, '\\'))
      arg = UTIL_GetFileName(arg);
    texts[i] = arg;
  }
  char filled[256];
  FillWithTexts(filled, sizeof filled, r->text, texts, r->argCount);
  *out = *r;
  // Argument texts may contain percent signs, so the result is finished text and must not serve as
  // a format again. The zero argCount says that nothing is left to fill.
  UTIL_CopyString(out->text, filled, sizeof out->text);
  out->argCount = 0;
  return 0;
}
