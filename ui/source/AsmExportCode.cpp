// Code sections of the export: functions of blocks (code, literal pools,
// switch and address tables), each function with its comment box and the
// directives the assembler needs, instruction texts rewritten into
// assembler syntax with labels, and movw/movt pairs made symbol references.
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreMapTable.h"
#include "symbols/elf/Elf.h"
#include "ui/source/AsmExportInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kInstTextSize = 256;
constexpr int kCommentColumn = 35;
const char* const kRegNames[16] = {"R0", "R1", "R2", "R3", "R4",  "R5", "R6", "R7",
                                   "R8", "R9", "R10", "R11", "R12", "SP", "LR", "PC"};

// "tab+0x10" refers to a place; only a plain name can define one.
bool IsLabelName(const std::string& label)
{
  return label.find('+') == std::string::npos;
}

// The register named at the start of the text, tried from PC down so that
// "r12" is not R1; -1 when none.
int RegisterAt(const char* text)
{
  for (int r = 15; r >= 0; --r)
    if (strncasecmp(text, kRegNames[r], std::strlen(kRegNames[r])) == 0)
      return r;
  return -1;
}

// Reads two bytes of the program file, low byte first. False for an address above 32 bits or when
// the bytes cannot be read.
bool ReadHalfword(U64 address, U32* value)
{
  U8 bytes[2];
  if (address > 0xFFFFFFFF || !Core::ReadProgramFileBytes(address, 2, bytes))
    return false;
  *value = U32(bytes[0]) | U32(bytes[1]) << 8;
  return true;
}

// The kind of a data region from the instruction before it (filler skipped).
U32 DataBlockKind(U64 start)
{
  U64 p = start;
  for (;;) {
    CORE_INST_INFO info{};
    // The p < 2 test comes first so that the unsigned address cannot wrap below zero.
    if (p < 2 || !AsmExportInstInfo(p - 2, &info) || !(info.flags & CORE_INST_NOP))
      break;
    p -= 2;
  }
  U32 high = 0, low = 0;
  if (p < 4 || !ReadHalfword(p - 4, &high) || !ReadHalfword(p - 2, &low))
    return ASMEXPORT_BLOCK_LITERAL;
  // The halfword at the lower address becomes the upper half, so the bytes of one instruction are
  // compared as two halfwords in memory order.
  const U32 w = high << 16 | low;
  // The masks drop the fields that vary: 0xE8DFF003 becomes 0xE8D0F000 and selects byte offsets,
  // while 0xE8DFF013 becomes 0xE8D0F010 and selects halfword offsets.
  if ((w & 0xFFF0FFF0) == 0xE8D0F000)
    return ASMEXPORT_BLOCK_BYTE_OFFSETS;
  if ((w & 0xFFF0FFF0) == 0xE8D0F010)
    return ASMEXPORT_BLOCK_HALF_OFFSETS;
  // A word whose bits 12 to 15 are not all ones cannot be followed by an address table here.
  // 0xF852F023 passes, and masked with 0xFFF00FC0 it gives 0xF8500000, so its data is taken as
  // addresses.
  if ((w & 0xF000) != 0xF000)
    return ASMEXPORT_BLOCK_LITERAL;
  if ((w & 0xFFF00FC0) == 0xF8500000 || (w & 0x0E500010) == 0x06100000)
    return ASMEXPORT_BLOCK_ADDRESSES;
  return ASMEXPORT_BLOCK_LITERAL;
}

// Where the block at the address ends: the next mapping region, the section
// end, or the next start of a function other than the selected one.
U64 BlockEnd(ASMEXPORT_CONTEXT* ctx, U64 address, I32 row)
{
  U64 end = std::min<U64>(Core::GetMapRowEnd(row), ctx->section.end);
  // Relies on ctx->lookup still holding the function chosen for this address, so the lookup has to
  // come right before AsmExportSetBlock.
  const I32 selected = ctx->lookup.index;
  const auto& starts = ctx->functionStarts;
  // INT32_MAX puts the search behind every entry at the address itself; otherwise a block could
  // end where it starts and have no bytes.
  auto it = std::upper_bound(starts.begin(), starts.end(), std::make_pair(address, INT32_MAX));
  for (; it != starts.end() && it->first < end; ++it) {
    if (it->second == selected)
      continue;
    // A recorded start ends the block only if the core also finds a function there that is not the
    // selected one; otherwise the search goes on to the next start.
    const I32 found = Core::LookupSymbol(it->first, true, Core::kSymKindFunction, nullptr, nullptr, nullptr);
    if (found > 0 && found != selected)
      return it->first;
  }
  return end;
}

// Turns one disassembled item into assembler syntax by editing the text in place. The steps depend
// on each other's result, so their order matters. On failure the text is empty and *length is
// below 1, which CodeBlock handles.
std::string InstructionText(ASMEXPORT_CONTEXT* ctx, U64 address, int* length)
{
  char buffer[kInstTextSize] = {};
  *length = Core::DisassembleItem(address, buffer, sizeof buffer);
  if (*length < 1) {
    AsmExportLog("disassembly of memory location %.08X failed.", static_cast<U32>(address));
    return {};
  }
  std::string line = buffer;
  // The steps below find the comment by its "//". The loop ends because the replacement holds no
  // semicolon.
  for (size_t pos; (pos = line.find(';')) != std::string::npos;)
    line.replace(pos, 1, "//");
  // Looks for the upper-case suffix, so it must run before the mnemonic is lowered.
  const size_t wide = line.find(".W");
  if (wide != std::string::npos)
    line.erase(wide, 2);
  AsmExportAlignOperands(ctx, &line);
  // Covers just the mnemonic column. With a width of 8, AsmExportAlignOperands puts the operands
  // of a short mnemonic at index 7 and this loop stops at index 6, so register names stay in upper
  // case.
  for (size_t i = 0; i < line.size() && i + 1 < ctx->mnemonicWidth; ++i)
    line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
  size_t comment = line.find("//");
  if (comment != std::string::npos) {
    const size_t open = line.find('[', comment);
    // Matches a bracketed address of ten characters, and drops a following " =" as well: "//
    // [0x08000120] =0x20000000" becomes "// 0x20000000".
    if (open != std::string::npos && open + 11 < line.size() && line[open + 11] == ']') {
      size_t count = 12;
      if (open + 13 < line.size() && line[open + 13] == '=')
        count += 2;
      line.erase(open, count);
    }
  }
  CORE_INST_INFO info{};
  AsmExportInstInfo(address, &info);
  // A literal load names its pool slot, which the literal block defines:
  // the assembler then keeps every word where the compiler put it.
  const bool literal = line.find('=') != std::string::npos && line.find("[PC") == std::string::npos;
  if (((info.flags & (CORE_INST_INDIRECT | CORE_INST_TARGET_IN_MEMORY)) || literal) && info.target != 0)
    AsmExportTargetOperand(ctx, info.target, &line);
  // Searched again, because the edits above may have moved or removed the comment.
  comment = line.find("//");
  if (comment != std::string::npos) {
    size_t code = comment;
    while (code > 0 && line[code - 1] == ' ')
      --code;
    std::string rest = line.substr(comment);
    line.resize(code);
    // A comment of at most one character says nothing.
    if (rest.size() <= 3 && (rest.size() < 3 || rest[2] == ' '))
      return line;
    // Comments start at column 35 of the line: code of 20 characters gets 15 blanks, and code that
    // reaches the column gets one.
    line.append(std::max<size_t>(1, line.size() < kCommentColumn ? kCommentColumn - line.size() : 1), ' ');
    line += rest;
  }
  return line;
}

// One line of a block's text, cut into mnemonic and operands. The offsets belong to the exact text
// that was split and are stale after any edit to it.
struct AsmExportLineTokens {
  std::string mnemonic;
  std::string first;
  std::string second;
  // Register named by the first operand, -1 when it names none.
  int reg = -1;
  size_t begin = 0;  // offset of the line in the block text
  size_t end = 0;    // offset after its line feed
};

// Gives one entry per line, blank and label lines included, so entry numbers match line numbers.
// second takes everything after the first comma, with any further operands and the trailing
// comment.
std::vector<AsmExportLineTokens> SplitLines(const std::string& text)
{
  std::vector<AsmExportLineTokens> lines;
  for (size_t pos = 0; pos < text.size();) {
    size_t eol = text.find('\n', pos);
    if (eol == std::string::npos)
      eol = text.size();
    AsmExportLineTokens t;
    t.begin = pos;
    t.end = eol < text.size() ? eol + 1 : eol;
    const std::string line = text.substr(pos, eol - pos);
    size_t p = line.find_first_not_of(' ');
    if (p != std::string::npos) {
      const size_t m = line.find_first_of(" \t", p);
      t.mnemonic = line.substr(p, m == std::string::npos ? std::string::npos : m - p);
      if (m != std::string::npos) {
        const size_t f = line.find_first_not_of(" \t", m);
        if (f != std::string::npos) {
          const size_t comma = line.find(',', f);
          t.first = line.substr(f, comma == std::string::npos ? std::string::npos : comma - f);
          t.reg = RegisterAt(t.first.c_str());
          if (comma != std::string::npos) {
            const size_t s = line.find_first_not_of(' ', comma + 1);
            if (s != std::string::npos)
              t.second = line.substr(s);
          }
        }
      }
    }
    lines.push_back(t);
    pos = t.end;
  }
  return lines;
}

// Reads the first "0x" number in the text, so "#0x2000" gives 0x2000. At most 14 digits are taken,
// which always fit in 64 bits. False without a digit after the prefix.
bool HexNumber(const std::string& text, U64* value)
{
  const size_t at = text.find("0x");
  if (at == std::string::npos)
    return false;
  size_t end = at + 2;
  while (end < text.size() && end - at < 16 && std::isxdigit(static_cast<unsigned char>(text[end])))
    ++end;
  if (end == at + 2)
    return false;
  *value = std::strtoull(text.substr(at + 2, end - at - 2).c_str(), nullptr, 16);
  return true;
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// movw/movt pairs that build an address of the program become references.
void RewriteMovPairs(ASMEXPORT_CONTEXT* ctx, std::string* text)
{
  // Mnemonics are lower case by now.
  if (text->find("movt") == std::string::npos)
    return;
  std::vector<AsmExportLineTokens> lines = SplitLines(*text);
  for (int r = 0; r < 16; ++r) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].reg != r || !StartsWithNoCase(lines[i].mnemonic, "movt"))
        continue;
      size_t w = i;
      bool found = false;
      // Walks back from the movt to the nearest earlier low-half move into the same register;
      // other instructions may stand between the two.
      while (w > 0 && !found) {
        --w;
        found = lines[w].reg == r &&
                (StartsWithNoCase(lines[w].mnemonic, "movw") || StartsWithNoCase(lines[w].mnemonic, "mov.w"));
      }
      U64 high = 0, low = 0;
      // Without two readable numbers the pair keeps its text.
      if (!found || !HexNumber(lines[i].second, &high) || !HexNumber(lines[w].second, &low))
        continue;
      // The movt supplies the upper half: 0x2000 and 0x0150 give 0x20000150.
      const U64 value = ((high << 16) + (low & 0xFFFF)) & 0xFFFFFFFF;
      // A value outside the loaded ranges is taken as a plain constant and stays a number.
      if (!AsmExportInPhysicalRange(ctx->elf, value))
        continue;
      std::string label;
      // Prefers a symbol exactly at the value, then an offset into the object that covers it, and
      // last an offset into a section.
      if (AsmExportLookup(ctx, value, true, ASMEXPORT_MODE_TRY_ALL)) {
        label = ctx->lookup.label;
      } else if (!AsmExportLookup(ctx, value, false, ASMEXPORT_MODE_OBJECT) ||
                 !AsmExportSymbolRelative(ctx, value, &label)) {
        AsmExportSectionRelative(ctx, value, &label);
      }
      if (label.empty())
        continue;
      // Both halves must name the same label, since the assembler and linker fill in each half
      // from that one address.
      std::string movt = AsmExportFormat("movt\t%s, #:upper16:%s", kRegNames[r], label.c_str());
      std::string movw = AsmExportFormat("movw\t%s, #:lower16:%s", kRegNames[r], label.c_str());
      AsmExportAlignOperands(ctx, &movt);
      AsmExportAlignOperands(ctx, &movw);
      // Both tails are copied before the text is rebuilt, because the offsets refer to the old
      // text.
      const std::string after = text->substr(lines[i].end);
      const std::string between = text->substr(lines[w].end, lines[i].begin - lines[w].end);
      *text = text->substr(0, lines[w].begin) + "    " + movw + "\n" + between + "    " + movt + "\n" + after;
      // The offsets have moved, so the lines are split again. Each line was replaced by exactly
      // one line, so i still points at the same movt.
      lines = SplitLines(*text);
    }
  }
}

// Writes the instructions of the block and returns the bytes covered, 0 for an empty block. The
// last instruction can reach past b.end, so the caller must advance by the result and not by the
// block size.
U64 CodeBlock(ASMEXPORT_CONTEXT* ctx, std::string* out)
{
  const ASMEXPORT_BLOCK& b = ctx->block;
  if (b.start >= b.end)
    return 0;
  const U64 start = b.start - b.start % ctx->instAlignment;
  U64 a = start;
  while (a < b.end) {
    std::string label;
    // The function's own start gets no label here, as FunctionDirectives writes it; a second
    // definition would be an error in the assembler.
    if (a != ctx->function.sym.start || ctx->function.sym.index <= 0) {
      if (AsmExportIsLabel(ctx, a) && AsmExportLabelText(ctx, a, &label) && IsLabelName(label))
        *out += label + ":\n";
      else if (AsmExportLookup(ctx, a, true, ASMEXPORT_MODE_ANY) && !ctx->lookup.label.empty())
        *out += ctx->lookup.label + ":\n";
    }
    int length = 0;
    *out += "    " + InstructionText(ctx, a, &length) + "\n";
    // An item that cannot be disassembled still has to move the address on, or the loop would
    // never end.
    if (length < 1) {
      CORE_INST_INFO info{};
      AsmExportInstInfo(a, &info);
      length = info.length > 0 ? info.length : static_cast<int>(ctx->instAlignment);
    }
    a += static_cast<U64>(length);
    if (Core::IsInDataRow(a))
      break;
  }
  // Sees the text of this block alone, so a movw and movt separated by a data block are not
  // joined.
  RewriteMovPairs(ctx, out);
  return a - start;
}

// A literal pool as labelled words, so that loads and address-generating
// instructions reach each slot by name; the pool directive that follows
// finds nothing left to place.
U64 LiteralBlock(ASMEXPORT_CONTEXT* ctx, std::string* out)
{
  const ASMEXPORT_BLOCK& b = ctx->block;
  // Tells the assembler the slots are word aligned while it still sizes
  // the loads before them, so that it keeps their narrow forms.
  if (b.start % 4 == 0)
    *out += "    .balign 4\n";
  U64 a = b.start;
  while (a < b.end) {
    std::string label;
    if ((a != ctx->function.sym.start || ctx->function.sym.index <= 0) && AsmExportIsLabel(ctx, a) &&
        AsmExportLabelText(ctx, a, &label) && IsLabelName(label))
      *out += label + ":\n";
    U32 size = 4;
    // Halves the item until it is aligned, fits in the block and has no label inside, since a
    // label can only stand before an item. At 0x102 a halfword is written, and a word may follow
    // at 0x104; a label at 0x106 would split that word into halfwords.
    while (size > 1 && (a % size != 0 || a + size > b.end ||
                        (size == 4 && AsmExportIsLabel(ctx, a + 2)) || AsmExportIsLabel(ctx, a + 1) ||
                        (size == 4 && AsmExportIsLabel(ctx, a + 3))))
      size /= 2;
    // An item that yields no bytes ends the pool early. If it was the first one, the result is 0
    // and AsmExportCodeSection gives up.
    const U32 bytes = AsmExportItemLine(ctx, a, size, out);
    if (bytes == 0)
      break;
    a += bytes;
  }
  *out += "    .pool\n";
  return a - b.start;
}

void AppendBlock(ASMEXPORT_CONTEXT* ctx, std::string* functionText, const std::string& blockText)
{
  const U32 kind = ctx->block.kind;
  // Literal pools write their own alignment, and byte offset tables need none.
  if (kind == ASMEXPORT_BLOCK_HALF_OFFSETS || kind == ASMEXPORT_BLOCK_ADDRESSES)
    *functionText += AsmExportFormat("    .balign %u\n", ctx->block.itemSize);
  *functionText += blockText;
  if (kind == ASMEXPORT_BLOCK_LITERAL)
    ++ctx->function.poolNumber;
}

std::string FunctionBox(const ASMEXPORT_CONTEXT* ctx)
{
  const ASMEXPORT_FUNCTION& f = ctx->function;
  std::string box = "/" + std::string(69, '*') + "\n*\n";
  box += AsmExportFormat("*       Function %s\n*\n", f.sym.label.empty() ? "?" : f.sym.label.c_str());
  box += AsmExportFormat("*       Start:   0x%.08X\n", static_cast<U32>(f.sym.index > 0 ? f.sym.start : 0));
  box += AsmExportFormat("*       Size:    %d%s\n", static_cast<int>(f.codeBytes),
                f.dataBytes ? AsmExportFormat(" + %d Pool", static_cast<int>(f.dataBytes)).c_str() : "");
  if (f.tail)
    box += "*       Note:    Tail optimized - Keep with code following\n";
  // Index 0 and below stand for no symbol, and the size test keeps the lookup within the caller
  // table.
  if (f.sym.index > 0 && static_cast<size_t>(f.sym.index) < ctx->callers.size()) {
    std::vector<std::string> names;
    for (U32 caller : ctx->callers[static_cast<size_t>(f.sym.index)])
      names.push_back(ctx->symbols[caller].label.substr(0, 255));
    // Sorting makes the list independent of the order in which the callers were collected.
    std::sort(names.begin(), names.end());
    for (size_t k = 0; k < names.size(); ++k)
      box += (k == 0 ? "*       Callers: " : "*                ") + names[k] + "\n";
  }
  return box + "*/\n";
}

std::string FunctionDirectives(ASMEXPORT_CONTEXT* ctx)
{
  ASMEXPORT_FUNCTION& f = ctx->function;
  // The function body is still written, but without a label or directives.
  if (f.sym.index <= 0 || f.sym.label.empty()) {
    AsmExportLog("function with empty name encountered");
    return {};
  }
  std::string d;
  const char* label = f.sym.label.c_str();
  // The low bit of an ARM entry point marks Thumb state and is no part of the address: entry
  // 0x08000121 matches a function at 0x08000120.
  if ((ELF_GetEntryPoint(ctx->elf) & ~U32(1)) == f.sym.start)
    d += AsmExportFormat("    .global %s\n", label);
  // Data that a symbol of another type names inside the code keeps only its label.
  if (f.sym.kind != ASMEXPORT_KIND_FUNCTION)
    return d + label + ":\n";
  const U32 set = f.lastInstSet == 1 ? 1 : 2;
  // Written only on a change. The code section writer resets the remembered value to 0, so the
  // first function of each section states its instruction set.
  if (set != ctx->announcedInstSet) {
    d += set == 2 ? "    .thumb\n" : "    .arm\n";
    ctx->announcedInstSet = set;
  }
  if (set == 2)
    d += "    .thumb_func\n";
  // Unset after a function with a tail, because padding would separate it from the code it runs
  // into.
  if (f.align) {
    U64 alignment = 1;
    // Finds the alignment the start address already has, up to 16: 0x08000124 gives 4 and
    // 0x08000100 gives 16. With a maximum of 2 both become 2.
    while (alignment < 16 && (f.sym.start & alignment) == 0)
      alignment <<= 1;
    const U32 limit = ctx->options.maxFunctionAlignment;
    if (limit != 0 && limit != ASMEXPORT_ALIGN_DEFAULT && alignment > limit)
      alignment = limit;
    d += AsmExportFormat("    .balign %u\n", static_cast<U32>(alignment));
  }
  d += AsmExportFormat("    .type %s, %%function\n", label);
  return d + label + ":\n";
}

// Strips plain nop lines from the end of the text and takes two bytes off the code size for each.
// A label line stops it, as does a last block that is data, where nothing may be removed.
void RemoveTrailingNops(ASMEXPORT_CONTEXT* ctx, std::string* text)
{
  ASMEXPORT_FUNCTION& f = ctx->function;
  if (!(ctx->options.flags & ASMEXPORT_REMOVE_TRAILING_NOPS) || !f.lastBlockCode)
    return;
  for (;;) {
    if (text->empty() || text->back() != '\n')
      return;
    const size_t lineStart = text->rfind('\n', text->size() - 2);
    if (lineStart == std::string::npos)
      return;  // the first line stays
    const std::string last = text->substr(lineStart + 1);
    // Lets a bare nop pass: "    nop\n" has 8 characters against a limit of 13. A longer line,
    // such as one with a comment, stays.
    if (last.find("nop") == std::string::npos || last.size() > 5 + last.find_first_not_of(' ') + 4)
      return;
    if (last.find_first_not_of(' ') == std::string::npos || last.compare(last.find_first_not_of(' '), 3, "nop") != 0)
      return;
    text->resize(lineStart + 1);
    f.codeBytes = f.codeBytes >= 2 ? f.codeBytes - 2 : 0;
  }
}

// Writes the gathered function out. NOPs go first because the box prints the code size, and empty
// text writes nothing, which covers the first call of a section.
void FlushFunction(ASMEXPORT_CONTEXT* ctx, std::string* functionText)
{
  RemoveTrailingNops(ctx, functionText);
  if (functionText->empty())
    return;
  ctx->text += FunctionBox(ctx);
  ctx->text += FunctionDirectives(ctx);
  ctx->text += *functionText;
  ctx->text += "\n";
  functionText->clear();
}

// Expects the previous function to be flushed already, since its record is overwritten here. The
// symbol is copied from ctx->lookup because later label lookups change that one.
void StartFunction(ASMEXPORT_CONTEXT* ctx)
{
  const bool previousTail = ctx->function.tail;
  ctx->function = ASMEXPORT_FUNCTION{};
  ctx->function.sym = ctx->lookup;
  if (ctx->lookup.index <= 0) {
    ctx->function.sym = ASMEXPORT_SYMBOL{};
    ctx->function.sym.index = -1;
  }
  ctx->function.tail =
    ctx->function.sym.index > 0 && AsmExportHasTail(ctx, ctx->function.sym.start, ctx->function.sym.end);
  ctx->function.align = !previousTail;
}

}  // namespace

// Replaces the tab after the mnemonic with blanks up to the operand column: with a width of 8,
// "MOV\tR0" gets four blanks and "movw\tR0" three, so both operands start at index 7. A mnemonic
// that is too long gets one blank. A line without a tab is left alone, so a second call changes
// nothing.
void AsmExportAlignOperands(const ASMEXPORT_CONTEXT* ctx, std::string* line)
{
  const size_t tab = line->find('\t');
  if (tab == std::string::npos)
    return;
  const size_t blank = line->rfind(' ', tab);
  const size_t p = tab - (blank == std::string::npos ? 0 : blank + 1) + 1;
  const size_t w = ctx->mnemonicWidth;
  line->replace(tab, 1, std::string(w > p ? w - p : 1, ' '));
  std::replace(line->begin(), line->end(), '\t', ' ');
}

bool AsmExportSetBlock(ASMEXPORT_CONTEXT* ctx, U64 address)
{
  ASMEXPORT_BLOCK& b = ctx->block;
  const I32 row = Core::FindMapIndex(address);
  if (row < 0) {
    AsmExportLog("failed to update information for the memory block starting at %.8X", static_cast<U32>(address));
    b = ASMEXPORT_BLOCK{};
    return false;
  }
  b.start = address;
  b.end = BlockEnd(ctx, address, row);
  b.kind = Core::GetMapRow(row)->kind == 1 ? DataBlockKind(address) : ASMEXPORT_BLOCK_CODE;
  // An offset table takes in a following block of exactly two bytes when that lies in another map
  // row: a table ending at 0x10A with a block up to 0x10C behind it then ends at 0x10C.
  if ((b.kind == ASMEXPORT_BLOCK_BYTE_OFFSETS || b.kind == ASMEXPORT_BLOCK_HALF_OFFSETS) && b.end < ctx->section.end) {
    const I32 next = Core::FindMapIndex(b.end);
    if (next >= 0 && next != row && BlockEnd(ctx, b.end, next) == b.end + 2)
      b.end += 2;
  }
  b.size = b.end > b.start ? b.end - b.start : 0;
  // Also the alignment that AppendBlock writes before a halfword or address table.
  b.itemSize = b.kind == ASMEXPORT_BLOCK_BYTE_OFFSETS   ? 1
             : b.kind == ASMEXPORT_BLOCK_HALF_OFFSETS ? 2
                                                      : static_cast<U32>(std::min<U64>(b.size, 4));
  return true;
}

// Each round selects the symbol for the address, then the block, then writes the block and moves
// on by the bytes it covered. Text collects in functionText and reaches ctx->text only when the
// symbol changes or the section ends, since the box above a function needs its final sizes.
int AsmExportCodeSection(ASMEXPORT_CONTEXT* ctx)
{
  ctx->function = ASMEXPORT_FUNCTION{};
  ctx->function.sym.index = -1;
  ctx->lookup = ASMEXPORT_SYMBOL{};
  ctx->lookup.index = -1;
  ctx->block = ASMEXPORT_BLOCK{};
  ctx->announcedInstSet = 0;
  std::string functionText;
  for (U64 a = ctx->section.start; a < ctx->section.end;) {
    // A function that covers the address wins; otherwise a symbol of any type exactly at the
    // address can start a new part.
    if (!AsmExportLookup(ctx, a, false, ASMEXPORT_MODE_FUNCTION))
      AsmExportLookup(ctx, a, true, ASMEXPORT_MODE_ANY);
    if (ctx->lookup.index != ctx->function.sym.index) {
      FlushFunction(ctx, &functionText);
      StartFunction(ctx);
    }
    if (!AsmExportSetBlock(ctx, a))
      return -1;
    std::string blockText;
    const U32 kind = ctx->block.kind;
    const U64 bytes = kind == ASMEXPORT_BLOCK_CODE      ? CodeBlock(ctx, &blockText)
                    : kind == ASMEXPORT_BLOCK_LITERAL ? LiteralBlock(ctx, &blockText)
                                                      : AsmExportDataBlock(ctx, &blockText);
    if (bytes == 0) {
      // Whatever follows cannot be placed at its address any more.
      AsmExportLog("no code or data item at %.08X", static_cast<U32>(a));
      return -1;
    }
    AppendBlock(ctx, &functionText, blockText);
    // RemoveTrailingNops reads this at the flush, so it has to describe the last block appended.
    ctx->function.lastBlockCode = ctx->block.kind == ASMEXPORT_BLOCK_CODE;
    (ctx->block.kind == ASMEXPORT_BLOCK_CODE ? ctx->function.codeBytes : ctx->function.dataBytes) += bytes;
    a += bytes;
    AsmExportProgress(ctx, bytes, true);
  }
  // The loop flushes on a change of symbol, so the last function is still waiting here.
  FlushFunction(ctx, &functionText);
  return 0;
}
