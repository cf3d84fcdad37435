// Data item lines of the export (".byte", ".hword", ".word" with a value,
// a label or a label expression), the data sections as named objects and
// runs of unnamed data, and the vector table.
#include "device/CoreCodeItems.h"
#include "symbols/elf/Elf.h"
#include "ui/source/AsmExportInternal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {


// Turns the bytes of ctx->section into assembler data directives, with a label in place of a value
// where one is found and the plain number otherwise. AsmExportItemLine writes one item and picks
// its wording by ctx->block.kind, so the block has to be set before the call. AsmExportDataSection
// splits a section into objects, whose contents go through AsmExportDataBlock, and single unnamed
// items. ctx->lookup holds one shared result that the next lookup overwrites, so a symbol needed
// for longer has to be copied.
void ReplaceOperands(const ASMEXPORT_CONTEXT* ctx, std::string* line, const std::string& text)
{
  // With a mnemonicWidth of 8 the first 7 characters are kept, so ".word  0x00000010" becomes
  // ".word  " plus the text.
  const size_t column = ctx->mnemonicWidth - 1;
  if (line->size() < column)
    line->append(column - line->size(), ' ');
  *line = line->substr(0, column) + text;
}

// The distance to the object that starts at or within three bytes after
// the address; false when none does.
bool DistanceToObject(ASMEXPORT_CONTEXT* ctx, U64 address, U64* distance)
{
  // A hit leaves the object in ctx->lookup, where WriteObject picks it up when the distance is 0.
  if (AsmExportLookup(ctx, address, true, ASMEXPORT_MODE_OBJECT) && ctx->lookup.start == address) {
    *distance = 0;
    return true;
  }
  // Three bytes are enough because an unnamed item takes at most four. With an object at 0x102,
  // address 0x100 gives distance 2, and the item there must stop after two bytes.
  for (U64 offset = 1; offset <= 3; ++offset) {
    if (AsmExportLookup(ctx, address + offset, false, ASMEXPORT_MODE_OBJECT) && ctx->lookup.start > address &&
        ctx->lookup.start <= address + offset) {
      *distance = ctx->lookup.start - address;
      return true;
    }
  }
  return false;
}

U64 WriteObject(ASMEXPORT_CONTEXT* ctx, U64 address, std::string* out)
{
  // Copied because printing the contents looks up other symbols and overwrites ctx->lookup.
  const ASMEXPORT_SYMBOL object = ctx->lookup;
  if (object.label.empty()) {
    AsmExportLog("object with empty name @ %.08X", static_cast<U32>(address));
    return 0;
  }
  *out += AsmExportBox("Object", object.label.c_str(), object.start, object.size, false);
  *out += AsmExportFormat("    .type %s, %%object\n", object.label.c_str());
  *out += AsmExportFormat("    .size %s, %d\n", object.label.c_str(), static_cast<int>(object.size));
  *out += object.label + ":\n";
  // The label is already in out. Returning 0 says that no bytes were consumed, so
  // AsmExportDataSection keeps the label and prints an item at the same address.
  if (object.size == 0)
    return 0;
  const ASMEXPORT_BLOCK saved = ctx->block;
  ctx->block.kind = ASMEXPORT_BLOCK_OBJECT;
  ctx->block.start = object.start;
  ctx->block.end = object.start + object.size;
  ctx->block.size = object.size;
  ctx->block.itemSize = ctx->addressSize;
  const U64 covered = AsmExportDataBlock(ctx, out);
  ctx->block = saved;
  if (covered < object.size) {
    AsmExportLog("failed to print the assembly code of data symbol %s", object.label.c_str());
    return 0;
  }
  return object.size;
}

// Byte order 1 puts the most significant byte first: 12 34 56 78 reads as 0x12345678, and as
// 0x78563412 otherwise. The caller must make sure that four bytes are there.
U32 ReadWord(const ASMEXPORT_CONTEXT* ctx, const U8* p)
{
  return ctx->dataByteOrder == 1 ? U32(p[0]) << 24 | U32(p[1]) << 16 | U32(p[2]) << 8 | p[3]
                                 : U32(p[3]) << 24 | U32(p[2]) << 16 | U32(p[1]) << 8 | p[0];
}

}  // namespace

bool AsmExportReadItem(ASMEXPORT_CONTEXT* ctx, U64 address, U32 size, U32* value)
{
  if (size != 1 && size != 2 && size != 4) {
    AsmExportLog("invalid data item size");
    return false;
  }
  const ASMEXPORT_SECTION& s = ctx->section;
  // The whole item has to lie in the current section; on failure value is not written.
  if (!s.data || address < s.start || address + size > s.end) {
    AsmExportLog("data item address range out of bounds");
    return false;
  }
  const U8* p = s.data + (address - s.start);
  if (size == 1)
    *value = p[0];
  else if (size == 2)
    *value = ctx->dataByteOrder == 1 ? U32(p[0]) << 8 | p[1] : U32(p[1]) << 8 | p[0];
  else
    *value = ReadWord(ctx, p);
  return true;
}

U32 AsmExportItemLine(ASMEXPORT_CONTEXT* ctx, U64 address, U32 size, std::string* out)
{
  U32 value = 0;
  if (!AsmExportReadItem(ctx, address, size, &value))
    return 0;
  std::string line = size == 1 ? AsmExportFormat(".byte\t0x%.02X", value)
                   : size == 2 ? AsmExportFormat(".hword\t0x%.04X", value)
                               : AsmExportFormat(".word\t0x%.08X", value);
  AsmExportAlignOperands(ctx, &line);
  const ASMEXPORT_BLOCK block = ctx->block;
  std::string target, branch;
  switch (block.kind) {
    case ASMEXPORT_BLOCK_BYTE_OFFSETS:
    case ASMEXPORT_BLOCK_HALF_OFFSETS: {
      // Entries count halfwords from the table's start, which is 4 bytes after the branch that
      // uses it. For a table at 0x104, entry 6 leads to 0x110, and (0x110 - 0x100 - 4) / 2 gives 6
      // again. Entry 0 points at the table itself and stays a number.
      const U64 to = block.start + 2 * U64(value);
      if (to != 0 && to != 0xFFFFFFFF && to != block.start && AsmExportLabelText(ctx, to, &target) &&
          AsmExportLabelText(ctx, block.start - 4, &branch))
        ReplaceOperands(ctx, &line, "(" + target + " - " + branch + " - 4) / 2");
      break;
    }
    case ASMEXPORT_BLOCK_ADDRESSES: {
      const U64 to = value & ~U64(1);
      if (to != 0 && AsmExportLabelText(ctx, to, &target)) {
        // An odd address is Thumb code; the label's own value is even.
        ReplaceOperands(ctx, &line, target + ((value & 1) ? " + 1" : ""));
      }
      break;
    }
    default:
      // Only an item as wide as an address can hold a pointer; narrower ones stay numbers.
      if (size == ctx->addressSize)
        AsmExportSymbolicValue(ctx, address, &line);
      break;
  }
  ctx->block = block;
  *out += "    " + line + "\n";
  return size;
}

U64 AsmExportDataBlock(ASMEXPORT_CONTEXT* ctx, std::string* out)
{
  const ASMEXPORT_BLOCK block = ctx->block;
  U64 covered = 0;
  U64 offset = 0;
  // The item size is halved for what is left over: 7 bytes with itemSize 4 give one .word, one
  // .hword and one .byte.
  for (U32 s = block.itemSize; s >= 1; s /= 2) {
    while (block.start + offset + s <= block.end) {
      covered += AsmExportItemLine(ctx, block.start + offset, s, out);
      // The offset moves on even when the item failed, so a covered count below the block size is
      // the sign of failure.
      offset += s;
    }
  }
  return covered;
}

int AsmExportDataSection(ASMEXPORT_CONTEXT* ctx)
{
  const ASMEXPORT_SECTION& s = ctx->section;
  if (!s.data) {
    AsmExportLog("data section pointer invalid");
    return -1;
  }
  // Block kind 0 takes the default case of AsmExportItemLine, so no table rule left from an
  // earlier block applies here.
  ctx->block = ASMEXPORT_BLOCK{};
  const char* kind = (s.flags & kShfWrite) ? "RW Data" : "RO Data";
  bool previousObject = false;
  for (U64 a = s.start; a < s.end;) {
    // Held back because the blank line and the box in front of it depend on whether it turns out
    // to be an object.
    std::string piece;
    U64 distance = 0;
    const bool near = DistanceToObject(ctx, a, &distance);
    U64 bytes = 0;
    if (near && distance == 0)
      bytes = WriteObject(ctx, a, &piece);
    const bool object = bytes > 0;
    if (!object) {
      // A label of an object without size stays in front of the item.
      if (!(near && distance == 0 && ctx->lookup.size == 0))
        piece.clear();
      U64 room = s.end - a;
      if (near && distance > 0)
        room = std::min(room, distance);
      // The widest item that is aligned and ends before the next object or the section's end: at
      // 0x102 a .hword, then at 0x104 a .word if four bytes are free.
      const U32 size = (a % 4 == 0 && room >= 4) ? 4 : (a % 2 == 0 && room >= 2) ? 2 : 1;
      bytes = AsmExportItemLine(ctx, a, size, &piece);
      if (bytes == 0) {
        AsmExportLog("failed to print the data item @ %X", static_cast<U32>(a));
        return -1;
      }
    }
    if (a > s.start && (object || previousObject))
      ctx->text += "\n";
    // One box opens a whole run of unnamed items, at the section's start or after an object.
    if (!object && (previousObject || a == s.start))
      ctx->text += AsmExportBox(kind, "", 0, 0, false);
    ctx->text += piece;
    previousObject = object;
    a += bytes;
    AsmExportProgress(ctx, bytes, false);
  }
  return 0;
}

int AsmExportVectorHeading(ASMEXPORT_CONTEXT* ctx)
{
  const ASMEXPORT_SECTION& s = ctx->section;
  std::string name;
  // A symbol named "_vectors" wins wherever it lies; otherwise a symbol that starts exactly at the
  // section names the table. Without a name no heading is written, which is not an error.
  for (const ASMEXPORT_SYMBOL& sym : ctx->symbols)
    if (sym.name && std::strcmp(sym.name, "_vectors") == 0) {
      name = sym.label;
      break;
    }
  if (name.empty() && AsmExportLookup(ctx, s.start, true, ASMEXPORT_MODE_ANY) && ctx->lookup.start == s.start)
    name = ctx->lookup.label;
  if (name.empty())
    return 0;
  ctx->text += "\n" + AsmExportBox("Object", name.c_str(), s.start, s.size, false);
  ctx->text += "    .global " + name + "\n" + name + ":";
  return 0;
}

int AsmExportVectorBody(ASMEXPORT_CONTEXT* ctx)
{
  const ASMEXPORT_SECTION& s = ctx->section;
  if (!s.data || s.size < 4) {
    AsmExportLog("invalid vector table size");
    return -1;
  }
  for (U64 k = 0; k < s.size / 4; ++k) {
    const U32 v = ReadWord(ctx, s.data + 4 * k);
    // On Cortex-M the first word is the initial stack pointer, so a symbol of any type may name
    // it. Later words must be functions, where 0x8401 matches a start of 0x8400.
    const int mode = k == 0 ? ASMEXPORT_MODE_ANY : ASMEXPORT_MODE_FUNCTION;
    if (v != 0 && AsmExportLookup(ctx, v, true, mode) && !ctx->lookup.label.empty() &&
        (ctx->lookup.start == v || (mode == ASMEXPORT_MODE_FUNCTION && ctx->lookup.start == (v & ~U32(1)))))
      ctx->text += "    .word " + ctx->lookup.label + "\n";
    else
      ctx->text += AsmExportFormat("    .word 0x%X\n", v);
    AsmExportProgress(ctx, 4, false);
  }
  // Bytes after the last whole word.
  ctx->block = ASMEXPORT_BLOCK{};
  // A size of 10 gives two words and then two .byte lines from offset 8.
  for (U64 a = s.start + s.size / 4 * 4; a < s.end; ++a)
    AsmExportItemLine(ctx, a, 1, &ctx->text);
  return 0;
}
