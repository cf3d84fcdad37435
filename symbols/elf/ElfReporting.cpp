// Reports of the engine: every failure and information text goes to the
// installed callback; without one it is dropped.
#include "symbols/elf/ElfFile.h"

#include "core/Util.h"

// Wraps error codes and information texts in ELF_REPORT records and hands them to one callback
// shared by all threads. The report functions go through Send to ElfSendReport, which either calls
// the callback or, while an ElfQuietReports object lives on the same thread, swallows the report
// and notes the first error in that object. Information text travels in a per-thread buffer, so it
// must be written on the thread that then calls ELF_ReportInfo.
std::atomic<ELF_REPORT_CALLBACK> ELF_ReportCallback{nullptr};

namespace {

struct ErrorText {
  U32 code;
  const char* text;
};

// Searched by code from the top, so order and gaps such as 129 to 132 do not matter.
const ErrorText kErrorTexts[] = {
  {100, "Invalid ELF file handle"},
  {101, "Recursion limit exceeded in ELF parser"},
  {102, "Symbol constant value data exceeds allocation size limit"},
  {103, "DW_OP_implicit_value with data size greater than 8 bytes is not supported"},
  {104, "DW_OP_entry_value opcode encountered that does not specify an entry location"},
  {105, "symbol location description contains more parts than can be stored"},
  {106, "byte-unaligned symbol data pieces not yet supported"},
  {107, "failed to parse location description element"},
  {108, "could not parse debug info for type unit"},
  {109, "could not parse debug info for compilation unit"},
  {110, "could not parse source file info for compilation unit"},
  {111, "could not parse source line info for compilation unit"},
  {112, "could not parse macro information"},
  {113, "could not parse call frame info for compilation unit"},
  {114, "could not initialize symbol name index"},
  {115, "evaluation of opcode 'DW_EXPR_EXPRESSION' not yet implemented"},
  {116, "evaluation of opcode 'DW_EXPR_VAL_EXPRESSION' not yet implemented"},
  {117, "unknown cfi register table value type"},
  {118, "file not tagged with ELF magic number"},
  {119, "not an executable ELF file"},
  {120, "file class is ELF_CLASS_NONE"},
  {121, "data encoding is ELF_DATA_NONE"},
  {122, "header version number is not EV_CURRENT"},
  {123, "unsupported file version number"},
  {124, "a maximum number of ELF files are already open"},
  {125, "file could not be opened for reading"},
  {126, "unexpected file size"},
  {127, "parser is out of memory"},
  {128, "error reading file data"},
  {133, "error parsing debug symbols"},
};

void Send(U32 code, MSG_FLAGS flags, const char* text)
{
  // The record lives only for this call, so a callback must copy what it wants to keep.
  ELF_REPORT report{};
  report.code = code;
  report.flags = flags;
  report.text = text;
  ElfSendReport(report);
}

}  // namespace

namespace {
thread_local ElfQuietReports* innermostQuiet = nullptr;
}  // namespace

ElfQuietReports::ElfQuietReports() : outer_(innermostQuiet)
{
  // Objects form a stack per thread through outer_, and must be destroyed in reverse order of
  // creation, as locals are.
  innermostQuiet = this;
}

ElfQuietReports::~ElfQuietReports()
{
  innermostQuiet = outer_;
}

void ElfSendReport(const ELF_REPORT& report)
{
  if (ElfQuietReports* quiet = innermostQuiet) {
    // Only the innermost object learns of an error, and only of the first: errors 109 and then 111
    // leave 109. Information and code 0 leave no trace.
    if (quiet->firstError_ == 0 && (report.flags & MSG_ERROR) && report.code != 0)
      quiet->firstError_ = report.code;
    return;
  }
  // Loaded once, so that removing the callback between test and call cannot lead to a call through
  // null.
  if (ELF_REPORT_CALLBACK callback = ELF_ReportCallback.load())
    callback(&report);
}

char* ELF_GetMessageBuffer()
{
  // One per thread: the device thread may report while the GUI thread loads.
  static thread_local char buffer[ELF_MESSAGE_BUFFER_SIZE];
  return buffer;
}

const char* ELF_GetErrorText(U32 code)
{
  for (const ErrorText& e : kErrorTexts)
    if (e.code == code)
      return e.text;
  // An unknown code gives an empty text, not null.
  return "";
}

void ELF_ReportError(U32 code)
{
  Send(code, MSG_ERROR | MSG_TO_ALL, ELF_GetErrorText(code));
}

void ELF_LogError(U32 code)
{
  Send(code, MSG_ERROR | MSG_TO_STDOUT | MSG_TO_LOGFILE, ELF_GetErrorText(code));
}

void ELF_ReportInfo()
{
  Send(0, MSG_INFO | MSG_TO_STDOUT, ELF_GetMessageBuffer());
}

void ELF_RejectSymbolSize(U32* size, U32 address)
{
  // Overwrites whatever message this thread had in the buffer.
  UTIL_snprintf(ELF_GetMessageBuffer(), ELF_MESSAGE_BUFFER_SIZE,
                "Symbol at %X: did not pass allocation size sanity check", address);
  ELF_ReportInfo();
  if (size)
    *size = 0;
}
