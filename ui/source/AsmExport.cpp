/*
 * Writes an open ELF program as assembler source, gathering the text in a context that the caller
 * creates, writes once and frees. ASMEXPORT_Create reads the program-wide facts and has the
 * symbols and labels built; ASMEXPORT_Write then adds the header comment and walks the sections in
 * index order, sending each exportable one to the vector, code or data writer. The section in
 * progress is kept in ctx->section, which the writers share, and the first section that fails ends
 * the walk. Helpers such as AsmExportFormat and AsmExportLog also serve the code writer.
 */
#include "ui/source/AsmExport.h"

#include "device/CoreCodeItems.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfEntry.h"
#include "ui/source/AsmExportInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

ASMEXPORT_LOG_FUNC ASMEXPORT_pfLog = nullptr;
ASMEXPORT_PROGRESS_FUNC ASMEXPORT_pfProgress = nullptr;

namespace {

constexpr U32 kPtLoad = 1;
constexpr size_t kMaxProducer = 2047;
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Blanks up to the column, none when the text already reaches it.
void PadTo(std::string* line, size_t column)
{
  if (line->size() < column)
    line->append(column - line->size(), ' ');
}

// The same flags in two spellings: an allocated, executable section gives "AX" for the header
// table and "ax" for the .section directive. The letters M, S, G and T are the same in both.
std::string FlagLetters(U32 flags, bool directive)
{
  std::string letters;
  if (flags & kShfAlloc)
    letters += directive ? 'a' : 'A';
  if (flags & kShfWrite)
    letters += directive ? 'w' : 'W';
  if (flags & kShfExec)
    letters += directive ? 'x' : 'X';
  if (flags & 0x10)
    letters += 'M';
  if (flags & 0x20)
    letters += 'S';
  if (flags & 0x200)
    letters += 'G';
  if (flags & 0x400)
    letters += 'T';
  return letters;
}

// Null for a type without a word here, in which case WriteSectionHeading leaves the type out of
// the directive.
const char* TypeWord(U32 type)
{
  switch (type) {
    case 1: return "progbits";
    case 7: return "note";
    case 8: return "nobits";
    case 14: return "init_array";
    case 15: return "fini_array";
    case 16: return "preinit_array";
    default: return nullptr;
  }
}

const char* AlignmentText(U32 alignment)
{
  switch (alignment) {
    case 0: return "None";
    case 1: return "1";
    case 2: return "2";
    case 4: return "4";
    case 8: return "8";
    case 16: return "16";
    case ASMEXPORT_ALIGN_DEFAULT: return "Default";
    default: return "None";
  }
}

std::string Producer(ELF_FILE* elf)
{
  const char* producer = ELF_GetProducer(elf);
  std::string text = producer ? std::string(producer).substr(0, kMaxProducer) : std::string();
  size_t keep = 0;
  while (keep < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[keep]);
    if (!std::isalnum(c) && c != '_' && c != '.' && c != ',' && c != ' ')
      break;
    ++keep;
  }
  return text.substr(0, keep);
}

bool RelocationSymbolsAvailable(ELF_FILE* elf)
{
  U64 entries = 0;
  for (U32 i = 0; i < ELF_GetSectionCount(elf); ++i)
    if (ELF_GetSectionEntSize(elf, i) != 0)
      entries += ELF_GetSectionSize(elf, i) / ELF_GetSectionEntSize(elf, i);
  return entries >= 1;
}

size_t LongestSectionName(ELF_FILE* elf)
{
  size_t longest = 0;
  for (U32 i = 0; i < ELF_GetSectionCount(elf); ++i) {
    const char* name = ELF_GetSectionName(elf, i);
    if (name)
      longest = std::max(longest, std::strlen(name));
  }
  return longest;
}

// On failure the two byte order fields keep the values they had and a message is logged; the
// export goes on.
void ReadByteOrders(ASMEXPORT_CONTEXT* ctx)
{
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  const ELF_HEADER* header = ELF_GetHeader(ctx->elf);
  const U8* file = ELF_GetFileData(ctx->elf);
  U32 data = 0, inst = 0;
  if (api && api->GetElfEndianess && header && file && ELF_GetFileSize(ctx->elf) >= sizeof(ELF_HEADER) &&
      api->GetElfEndianess(sizeof(ELF_HEADER), file, &data, &inst) == 0) {
    ctx->dataByteOrder = data == 1 ? 1 : 0;
    ctx->instByteOrder = inst == 1 ? 1 : 0;
    return;
  }
  AsmExportLog("failed to obtain ELF file byte order information");
}

void ReadProgramFacts(ASMEXPORT_CONTEXT* ctx)
{
  ELF_FILE* elf = ctx->elf;
  ReadByteOrders(ctx);
  bool found = false;
  for (U32 i = 0; i < ELF_GetSegmentCount(elf); ++i) {
    if (ELF_GetSegmentType(elf, i) != kPtLoad || ELF_GetSegmentFileSize(elf, i) == 0)
      continue;
    const U64 paddr = ELF_GetSegmentPAddr(elf, i);
    // The first segment with file bytes is taken whatever loadAddress held before; later ones
    // replace it only with a lower physical address.
    if (!found || paddr < ctx->loadAddress)
      ctx->loadAddress = paddr;
    found = true;
  }
  if (!found)
    AsmExportLog("program load address indeterminable");
  ctx->sectionCount = static_cast<I32>(ELF_GetSectionCount(elf));
  ctx->vectorSection = ELF_FindSectionByName(elf, ".vectors");
  // Without a section named .vectors, the first progbits section that contains the load address is
  // taken. The search is skipped when no load address was found, and vectorSection then stays
  // negative, so that no section is treated as the vector table.
  for (U32 i = 1; found && ctx->vectorSection < 0 && i < ELF_GetSectionCount(elf); ++i) {
    const U64 start = ELF_GetSectionAddr(elf, i);
    if (ELF_GetSectionType(elf, i) == kShtProgbits && start <= ctx->loadAddress &&
        ctx->loadAddress < start + ELF_GetSectionSize(elf, i))
      ctx->vectorSection = static_cast<I32>(i);
  }
  // The same filter as in the write loop, so that these totals cover the sections that are really
  // written. AsmExportProgress divides by them.
  for (U32 i = 1; i < ELF_GetSectionCount(elf); ++i) {
    if (!AsmExportIsExportable(elf, i))
      continue;
    if (ELF_GetSectionFlags(elf, i) & kShfExec)
      ctx->totalCodeBytes += ELF_GetSectionSize(elf, i);
    else
      ctx->totalDataBytes += ELF_GetSectionSize(elf, i);
  }
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  // The fallback also keeps the alignment from being zero, which matters because the code writer
  // takes addresses modulo this value.
  ctx->instAlignment = info.instAlignment ? info.instAlignment : 2;
  ctx->minInstLength = info.minInstLength ? info.minInstLength : ctx->instAlignment;
  ctx->addressSize = info.pcSize ? info.pcSize : 4;
  ctx->mnemonicWidth = info.maxMnemonicLength ? info.maxMnemonicLength : 8;
}

// Opens a block comment that stays open: WriteHeader closes it after the sections table, so
// everything added in between is comment text.
std::string HeaderBox(U32 version)
{
  std::string box = "/" + std::string(69, '*') + "\n";
  box += AsmExportFormat("*            Disassembly export, generated by Tarsus %s           *\n",
                ASMEXPORT_GetVersionText(version));
  box += std::string(70, '*') + "\n\n";
  box += "-------------------------- END-OF-HEADER -----------------------------\n\n";
  return box;
}

std::string DateLine()
{
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return AsmExportFormat("Date    : %d. %s %d %.02d:%.02d\n", local.tm_mday, kMonths[local.tm_mon % 12],
                local.tm_year + 1900, local.tm_hour, local.tm_min);
}

// Values start at column w + 27, where SectionsTable puts its Flags column, so both parts of the
// header line up.
std::string ValueLine(const char* label, const std::string& value, size_t w)
{
  std::string line = label;
  PadTo(&line, w + 27);
  return line + value + "\n";
}

std::string SectionsTable(ELF_FILE* elf, size_t w)
{
  // Columns follow from the longest section name w. With w = 9 the indented name ends by column
  // 13, the start address stands at 14, the size at 25 and the flags at 36; each ten-character
  // number leaves one blank before the next column. A single gap is never wider than 32 blanks.
  auto row = [w](const std::string& name, const std::string& start, const std::string& size,
                 const std::string& flags) {
    std::string line = "    " + name;
    PadTo(&line, std::min(w + 5, line.size() + 32));
    line += start;
    PadTo(&line, std::min(w + 16, line.size() + 32));
    line += size;
    PadTo(&line, std::min(w + 27, line.size() + 32));
    line += flags;
    return line.substr(0, 254) + "\n";
  };
  std::string table = "  Exported Sections:\n" + row("Name", "Start", "Size", "Flags");
  for (U32 i = 1; i < ELF_GetSectionCount(elf); ++i) {
    if (!AsmExportIsExportable(elf, i))
      continue;
    const char* name = ELF_GetSectionName(elf, i);
    table += row(name ? name : "", AsmExportFormat("0x%.08X", ELF_GetSectionAddr(elf, i)),
                 AsmExportFormat("0x%.08X", ELF_GetSectionSize(elf, i)), FlagLetters(ELF_GetSectionFlags(elf, i), false));
  }
  return table;
}

void WriteHeader(ASMEXPORT_CONTEXT* ctx)
{
  const size_t w = LongestSectionName(ctx->elf);
  std::string& out = ctx->text;
  out += HeaderBox(ctx->options.version);
  out += "File    : " + ctx->outputFile + "\n";
  out += DateLine();
  out += "Source  : " + ctx->programFile + "\n\n";
  out += "Additional Information:\n\n";
  out += "  Export Options:\n";
  out += ValueLine("    Export whole file:", "Yes", w);
  out += ValueLine("    Remove NOPs at end of function:",
                   ctx->options.flags & ASMEXPORT_REMOVE_TRAILING_NOPS ? "Yes" : "No", w);
  out += ValueLine("    Maximum Function Alignment:", AlignmentText(ctx->options.maxFunctionAlignment), w);
  out += "\n  Application Information:\n";
  out += ValueLine("    Producer:", Producer(ctx->elf), w);
  out += ValueLine("    Relocation symbols available:", RelocationSymbolsAvailable(ctx->elf) ? "Yes" : "No", w);
  out += "\n" + SectionsTable(ctx->elf, w);
  out += "*/\n";
  // Must stand outside the comment and before any instruction, since it sets the syntax in which
  // the assembler reads them all.
  out += "    .syntax unified\n\n";
}

// Fills ctx->section anew for section i. Both the bytes and the name are checked before returning,
// so one call can log two messages, and the name stays available for the failure message in
// ASMEXPORT_Write.
bool SelectSection(ASMEXPORT_CONTEXT* ctx, U32 i)
{
  ASMEXPORT_SECTION& s = ctx->section;
  s = ASMEXPORT_SECTION{};
  s.index = i;
  s.start = ELF_GetSectionAddr(ctx->elf, i);
  s.size = ELF_GetSectionSize(ctx->elf, i);
  s.end = s.start + s.size;
  s.flags = ELF_GetSectionFlags(ctx->elf, i);
  s.data = ELF_GetSectionData(ctx->elf, i);
  s.name = ELF_GetSectionName(ctx->elf, i);
  // The engine hands out bytes only for sections that lie whole in the file.
  if (!s.data)
    AsmExportLog("the data pointer of ELF data section %d is invalid", static_cast<int>(i));
  if (!s.name)
    AsmExportLog("failed to obtain the name of ELF data section %d", static_cast<int>(i));
  return s.data && s.name;
}

// Writes the comment box and the directive, for example .section ".text", "ax", %progbits. The
// vector section gets its extra heading here, and a failure there fails the section.
int WriteSectionHeading(ASMEXPORT_CONTEXT* ctx)
{
  const ASMEXPORT_SECTION& s = ctx->section;
  if (!s.name || !*s.name) {
    AsmExportLog("invalid section name");
    return -1;
  }
  ctx->text += AsmExportBox("Section", s.name, s.start, s.size, true);
  std::string directive = std::string("    .section \"") + s.name + "\"";
  const std::string letters = FlagLetters(s.flags, true);
  if (!letters.empty())
    directive += ", \"" + letters + "\"";
  if (const char* word = TypeWord(ELF_GetSectionType(ctx->elf, s.index)))
    directive += std::string(", %") + word;
  // The assembler wants the entry size of a section whose entries it may merge.
  if ((s.flags & 0x10) && ELF_GetSectionEntSize(ctx->elf, s.index) != 0)
    directive += AsmExportFormat(", %u", ELF_GetSectionEntSize(ctx->elf, s.index));
  ctx->text += directive + "\n";
  return static_cast<I32>(s.index) == ctx->vectorSection ? AsmExportVectorHeading(ctx) : 0;
}

int WriteSection(ASMEXPORT_CONTEXT* ctx, U32 i)
{
  if (!SelectSection(ctx, i))
    return -1;
  if (WriteSectionHeading(ctx) != 0)
    return -1;
  ctx->text += "\n";
  int result;
  // Tested before the executable flag, because a vector table may lie in an executable section and
  // would otherwise be disassembled as code.
  if (static_cast<I32>(i) == ctx->vectorSection)
    result = AsmExportVectorBody(ctx);
  else if (ctx->section.flags & kShfExec)
    result = AsmExportCodeSection(ctx);
  else
    result = AsmExportDataSection(ctx);
  ctx->text += "\n";
  return result;
}

}  // namespace

// The result is cut at 1023 characters, so long names should be joined as strings instead of
// passed through here.
std::string AsmExportFormat(const char* format, ...)
{
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

void AsmExportLog(const char* format, ...)
{
  ASMEXPORT_LOG_FUNC log = ASMEXPORT_pfLog;
  if (!log)
    return;
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  log(text, 1);
}

// Adds a step to the running percentage and calls back only when the whole number changes. With
// 4000 code bytes, a block of 50 adds 1.25 and reports 1; another 10 bytes make it 1.5 and report
// nothing. lastProgress starts at -1, so that a first value of 0 is reported too.
void AsmExportProgress(ASMEXPORT_CONTEXT* ctx, U64 bytes, bool code)
{
  const U64 total = code ? ctx->totalCodeBytes : ctx->totalDataBytes;
  if (total == 0)
    return;
  ctx->progress += static_cast<float>(bytes) / static_cast<float>(total) * 100.0f;
  const int percent = static_cast<int>(ctx->progress);
  if (percent != ctx->lastProgress) {
    ctx->lastProgress = percent;
    if (ASMEXPORT_PROGRESS_FUNC progress = ASMEXPORT_pfProgress)
      progress(percent);
  }
}

std::string AsmExportBox(const char* kind, const char* name, U64 start, U64 size, bool closed)
{
  // Widens the gap after "Start:" and "Size:" so that the numbers stand under the name. "Section"
  // has seven letters and gets two extra blanks: "Start:" plus two is as wide as "Section" plus
  // its blank.
  const std::string blanks(std::strlen(kind) > 5 ? std::strlen(kind) - 5 : 0, ' ');
  std::string box = "/" + std::string(69, '*') + "\n*\n";
  box += AsmExportFormat("*       %s %s\n", kind, name ? name : "");
  // Size 0 leaves out both the start and the size line.
  if (size != 0) {
    box += AsmExportFormat("*       Start:%s0x%.08X\n", blanks.c_str(), static_cast<U32>(start));
    box += AsmExportFormat("*       Size: %s%d\n", blanks.c_str(), static_cast<int>(size));
  }
  if (closed)
    box += "*\n" + std::string(70, '*') + "\n";
  return box + "*/\n";
}

// Decides what is exported at all: allocated, non-empty progbits sections whose start address
// falls within the file bytes of a load segment. The totals, the sections table and the write loop
// all ask here, so they agree on the set.
bool AsmExportIsExportable(ELF_FILE* elf, U32 section)
{
  if (ELF_GetSectionType(elf, section) != kShtProgbits || !(ELF_GetSectionFlags(elf, section) & kShfAlloc) ||
      ELF_GetSectionSize(elf, section) == 0)
    return false;
  const U64 address = ELF_GetSectionAddr(elf, section);
  for (U32 i = 0; i < ELF_GetSegmentCount(elf); ++i) {
    const U64 vaddr = ELF_GetSegmentVAddr(elf, i);
    const U64 filesz = ELF_GetSegmentFileSize(elf, i);
    if (ELF_GetSegmentType(elf, i) == kPtLoad && filesz > 0 && vaddr <= address && address < vaddr + filesz)
      return true;
  }
  return false;
}

bool AsmExportInPhysicalRange(ELF_FILE* elf, U64 value)
{
  for (U32 i = 0; i < ELF_GetSegmentCount(elf); ++i) {
    const U64 paddr = ELF_GetSegmentPAddr(elf, i);
    const U64 filesz = ELF_GetSegmentFileSize(elf, i);
    // The end is inclusive here: a value just past the last file byte still counts, unlike in
    // AsmExportInVirtualRange.
    if (ELF_GetSegmentType(elf, i) == kPtLoad && filesz > 0 && paddr <= value && value <= paddr + filesz)
      return true;
  }
  return false;
}

bool AsmExportInVirtualRange(ELF_FILE* elf, U64 value)
{
  for (U32 i = 0; i < ELF_GetSegmentCount(elf); ++i) {
    const U64 vaddr = ELF_GetSegmentVAddr(elf, i);
    const U64 filesz = ELF_GetSegmentFileSize(elf, i);
    if (ELF_GetSegmentType(elf, i) == kPtLoad && filesz > 0 && vaddr <= value && value < vaddr + filesz)
      return true;
  }
  return false;
}

const char* ASMEXPORT_GetVersionText(U32 version)
{
  // Shared by all calls, so a returned text lasts until the next one. The longest result, such as
  // "V99.99z", fills the eight bytes exactly with its terminator; the modulo steps below keep each
  // number to two digits.
  static char text[8];
  const U32 r = version % 100;
  // Revision 0 gives a blank and 1 to 26 give a to z, so 10203 becomes "V1.2c"; higher revisions
  // show a question mark.
  const char letter = r == 0 ? ' ' : r <= 26 ? static_cast<char>('a' + r - 1) : '?';
  std::snprintf(text, sizeof text, "V%u.%u%c", version / 10000 % 100, version % 10000 / 100, letter);
  return text;
}

int ASMEXPORT_Create(ELF_FILE* elf, const char* programFile, const ASMEXPORT_OPTIONS* options,
                     ASMEXPORT_CONTEXT** context)
{
  if (!context)
    return -1;
  *context = nullptr;
  if (!elf || !ELF_IsOpen(elf))
    return -1;
  auto* ctx = new (std::nothrow) ASMEXPORT_CONTEXT;
  if (!ctx)
    return -1;
  if (options)
    ctx->options = *options;
  // The handle is kept, not owned: the ELF file has to stay open until writing is done.
  ctx->elf = elf;
  ctx->programFile = std::string(programFile ? programFile : "").substr(0, 255);
  ReadProgramFacts(ctx);
  AsmExportMakeSymbols(ctx);
  AsmExportMakeLabels(ctx);
  *context = ctx;
  return 0;
}

int ASMEXPORT_Write(ASMEXPORT_CONTEXT* ctx, const char* outputPath, const char** text)
{
  if (!ctx)
    return -1;
  // Clears what a walk leaves behind, but not ctx->text, to which everything is appended.
  ctx->section = ASMEXPORT_SECTION{};
  ctx->function = ASMEXPORT_FUNCTION{};
  ctx->block = ASMEXPORT_BLOCK{};
  ctx->lookup = ASMEXPORT_SYMBOL{};
  ctx->lookup.index = -1;
  ctx->progress = 0;
  ctx->lastProgress = -1;
  std::string path = outputPath ? outputPath : "";
  // Accepts both kinds of slash; a path without any is taken whole as the file name.
  const size_t slash = path.find_last_of("/\\");
  ctx->outputFile = (slash == std::string::npos ? path : path.substr(slash + 1)).substr(0, 255);
  // The export must not depend on where the disassembly view stands.
  const U64 shown = Core::GetShownAddress();
  Core::SetShownAddress(~U64(0));
  WriteHeader(ctx);
  int result = 0;
  // Starts at 1 because entry 0 of an ELF section table is the reserved null section.
  for (U32 i = 1; i < ELF_GetSectionCount(ctx->elf); ++i) {
    if (!AsmExportIsExportable(ctx->elf, i))
      continue;
    if (WriteSection(ctx, i) != 0) {
      AsmExportLog("failed to print section %s", ctx->section.name ? ctx->section.name : "");
      result = -1;
      // Leaves the loop instead of returning, so that the shown address is restored and the
      // partial text is handed out.
      break;
    }
  }
  Core::SetShownAddress(shown);
  if (text)
    *text = ctx->text.c_str();
  return result;
}

U64 ASMEXPORT_GetTextSize(const ASMEXPORT_CONTEXT* ctx)
{
  return ctx ? ctx->text.size() : 0;
}

// Also ends the life of the text pointer that ASMEXPORT_Write gave out. A null context is fine, as
// delete ignores it.
int ASMEXPORT_Free(ASMEXPORT_CONTEXT* ctx)
{
  delete ctx;
  return 0;
}
