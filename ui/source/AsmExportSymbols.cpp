// The export's own symbol table: one record per ELF symbol with a label that
// is unique in the text, the sorted list of addresses that carry a label,
// the callers of every function, and the rules that turn an address into
// label text.
#include "device/CoreCodeItems.h"
#include "device/CoreInstCache.h"
#include "device/CoreMapTable.h"
#include "device/CoreModule.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/elf/ElfSymbols.h"
#include "ui/source/AsmExportInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Builds the export's symbol records and label list once, then answers how an address or value is
// written as text. AsmExportMakeSymbols has to run first, because AsmExportMakeLabels reads its
// records, walks functions and tables for targets, and sorts the result. The text functions rely
// on that sorted list, and on ctx->lookup, which AsmExportSelect fills with a copy of one record.
// Nearly every query replaces ctx->lookup, so its content holds only until the next one.
constexpr U32 kSttNoType = 0;
constexpr U32 kSttObject = 1;
constexpr U32 kSttFunc = 2;
// Lies in ELF's processor-specific type range; AsmExportMakeSymbols treats it like an ordinary
// function.
constexpr U32 kSttThumbFunc = 13;
constexpr U32 kSttFile = 4;

// Multiplies by 33 and adds each character, wrapping at 32 bits. Only hashes are compared later,
// so two different names that collide count as duplicates, which merely gives them the longer
// label with the file part.
U32 NameHash(const char* name)
{
  if (!name)
    return 0;
  U32 h = 5381;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(name); *c; ++c)
    h = h * 33 + *c;
  return h;
}

// The file symbol's name cut before its first "." with every character a
// label cannot hold made "_".
std::string FilePart(ELF_FILE* elf, U32 index)
{
  // A local symbol belongs to the file symbol before it; the last file's
  // locals have no file symbol after them, which the engine's search wants.
  I32 fileSym = ELF_FindFileSym(elf, index);
  const ELF_SYMBOL* entry = ELF_GetSymEntry(elf, index);
  // Walks back to the nearest file symbol, but only for local symbols (binding 0) and only when
  // the search above found none.
  for (U32 i = index; fileSym < 0 && entry && (entry->st_info >> 4) == 0 && i >= 1; --i) {
    const ELF_SYMBOL* before = ELF_GetSymEntry(elf, i);
    if (before && (before->st_info & 15) == kSttFile)
      fileSym = static_cast<I32>(i);
  }
  const char* name = fileSym > 0 ? ELF_GetSymName(ELF_MakeSymHandle(elf, fileSym)) : nullptr;
  if (!name || !*name)
    return {};
  // "my-file.c" becomes "my_file". An empty result tells AsmExportMakeSymbols to leave the label
  // without a prefix.
  std::string part(name, std::strcspn(name, "."));
  for (char& c : part)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '$')
      c = '_';
  return part;
}

U32 CoreKind(int mode)
{
  switch (mode) {
    case ASMEXPORT_MODE_FUNCTION: return Core::kSymKindFunction;
    case ASMEXPORT_MODE_OBJECT: return Core::kSymKindObject;
    default: return Core::kSymKindAny;  // "any symbol" and "functions, objects, then any"
  }
}

// The format must take exactly one unsigned long long. The longest result of "+0x%llX" has 19
// characters, so it fits the buffer.
std::string Hex(const char* format, U64 value)
{
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(value));
  return text;
}

void AddCaller(ASMEXPORT_CONTEXT* ctx, I32 callee, I32 caller)
{
  if (callee <= 0 || static_cast<size_t>(callee) >= ctx->callers.size())
    return;
  std::vector<U32>& list = ctx->callers[static_cast<size_t>(callee)];
  // A caller is listed once however often it calls, in the order of first discovery.
  if (std::find(list.begin(), list.end(), static_cast<U32>(caller)) == list.end())
    list.push_back(static_cast<U32>(caller));
}

// A label can stand at an instruction's start or in data.
bool IsLabelPlace(U64 address, U32 alignment)
{
  CORE_INST_INFO info{};
  // Accepts data, an aligned address where an instruction is cached, and an address no map row
  // covers. What fails is an address in a code row that is not a known instruction start, such as
  // the second halfword of a 32-bit instruction.
  return Core::IsInDataRow(address) ||
         (address <= 0xFFFFFFFF && address % alignment == 0 &&
          Core::GetCachedInstInfo(&info, static_cast<U32>(address)) == 0) ||
         Core::FindMapIndex(address) < 0;
}

// Targets of the instructions of one function range.
void WalkFunctionTargets(ASMEXPORT_CONTEXT* ctx, const ASMEXPORT_SYMBOL& function)
{
  for (U64 a = function.start; a < function.end;) {
    if (Core::IsInDataRow(a)) {
      const I32 row = Core::FindMapIndex(a);
      const U64 rowEnd = row >= 0 ? Core::GetMapRowEnd(row) : a + ctx->instAlignment;
      // The maximum guarantees progress even if the row's end does not lie beyond the current
      // address.
      a = std::max(rowEnd, a + ctx->instAlignment);
      continue;
    }
    CORE_INST_INFO info{};
    if (!AsmExportInstInfo(a, &info)) {
      a += ctx->instAlignment;
      continue;
    }
    // Literal loads name their pool slot too, so that pools keep their
    // layout; an address inside an instruction cannot carry a label.
    if (info.target != 0 && IsLabelPlace(info.target, ctx->instAlignment))
      ctx->labels.push_back(info.target);
    // The target must be the exact start of another function; a function that reaches itself is
    // not its own caller. The lookup overwrites ctx->lookup.
    if ((info.flags & CORE_INST_INDIRECT) && info.target != 0 &&
        AsmExportLookup(ctx, info.target, true, ASMEXPORT_MODE_FUNCTION) && ctx->lookup.index != function.index)
      AddCaller(ctx, ctx->lookup.index, function.index);
    a += static_cast<U64>(info.length);
  }
}

// Table entries of the code sections' offset and address tables.
void WalkTables(ASMEXPORT_CONTEXT* ctx)
{
  // AsmExportReadItem reads from ctx->section, so the section is switched for the walk and put
  // back at the end.
  const ASMEXPORT_SECTION saved = ctx->section;
  for (U32 i = 1; i < ELF_GetSectionCount(ctx->elf); ++i) {
    // Flag 4 is the executable flag, kShfExec.
    if (!(ELF_GetSectionFlags(ctx->elf, i) & 4) || !AsmExportIsExportable(ctx->elf, i))
      continue;
    ASMEXPORT_SECTION& s = ctx->section;
    s.index = i;
    s.start = ELF_GetSectionAddr(ctx->elf, i);
    s.size = ELF_GetSectionSize(ctx->elf, i);
    s.end = s.start + s.size;
    s.data = ELF_GetSectionData(ctx->elf, i);
    s.name = ELF_GetSectionName(ctx->elf, i);
    if (!s.data)
      continue;
    for (U64 a = s.start; a < s.end;) {
      AsmExportLookup(ctx, a, false, ASMEXPORT_MODE_FUNCTION);
      if (!AsmExportSetBlock(ctx, a) || ctx->block.size == 0) {
        a += ctx->instAlignment;
        continue;
      }
      // A reference into ctx->block, valid for the loops below because AsmExportReadItem does not
      // change the block.
      const ASMEXPORT_BLOCK& b = ctx->block;
      if (b.kind == ASMEXPORT_BLOCK_BYTE_OFFSETS || b.kind == ASMEXPORT_BLOCK_HALF_OFFSETS) {
        // The address 4 bytes before the table stands for the branch in the "(target - branch - 4)
        // / 2" text of AsmExportItemLine, so it needs a label as well.
        ctx->labels.push_back(b.start - 4);
        for (U64 e = b.start; e + b.itemSize <= b.end; e += b.itemSize) {
          U32 value = 0;
          // Entry 0 would name the table's own start, and AsmExportItemLine prints it as a number,
          // so it gets no label.
          if (AsmExportReadItem(ctx, e, b.itemSize, &value) && value != 0)
            ctx->labels.push_back(b.start + 2 * U64(value));
        }
      } else if (b.kind == ASMEXPORT_BLOCK_ADDRESSES) {
        for (U64 e = b.start; e + 4 <= b.end; e += 4) {
          U32 value = 0;
          // Bit 0 marks Thumb code and is not part of the address: entry 0x8001 labels 0x8000.
          if (AsmExportReadItem(ctx, e, 4, &value))
            ctx->labels.push_back(value & ~U64(1));
        }
      }
      a = b.end;
    }
  }
  ctx->section = saved;
}

}  // namespace

// Rejects ".L" local labels and names beginning with "$", as ARM mapping symbols do, or "?". Other
// names with a leading dot are accepted.
bool AsmExportIsUsableName(const char* name)
{
  return name && *name && std::strncmp(name, ".L", 2) != 0 && name[0] != '$' && name[0] != '?';
}

// Tries the instruction cache first and analyzes the address only if that fails. The record is
// cleared before each attempt and after the last failure, so a false result leaves no partial
// data.
bool AsmExportInstInfo(U64 address, CORE_INST_INFO* info)
{
  *info = CORE_INST_INFO{};
  if (address <= 0xFFFFFFFF && Core::GetCachedInstInfo(info, static_cast<U32>(address)) == 0)
    return true;
  *info = CORE_INST_INFO{};
  if (Core::AnalyzeInstAt(address, info) >= 0 && info->length > 0)
    return true;
  *info = CORE_INST_INFO{};
  return false;
}

void AsmExportMakeSymbols(ASMEXPORT_CONTEXT* ctx)
{
  ELF_FILE* elf = ctx->elf;
  const U32 count = ELF_GetSymCount(elf);
  // Records are indexed by ELF symbol number. Entry 0 and entries that cannot be read keep index
  // 0, which later tests take as "no symbol".
  ctx->symbols.assign(count, ASMEXPORT_SYMBOL{});
  ctx->callers.assign(count, {});
  std::vector<std::pair<U32, U32>> hashes;
  hashes.reserve(count);
  for (U32 i = 1; i < count; ++i) {
    const ELF_SYMBOL* entry = ELF_GetSymEntry(elf, i);
    if (!entry)
      continue;
    ASMEXPORT_SYMBOL& s = ctx->symbols[i];
    const U32 type = entry->st_info & 15;
    s.kind = type == kSttNoType ? ASMEXPORT_KIND_NOTYPE
           : type == kSttObject ? ASMEXPORT_KIND_OBJECT
           : type == kSttFunc || type == kSttThumbFunc ? ASMEXPORT_KIND_FUNCTION
           : ASMEXPORT_KIND_OTHER;
    // Function values can carry the Thumb bit, so 0x8001 is stored as start 0x8000. Data addresses
    // may really be odd and are kept.
    s.start = s.kind == ASMEXPORT_KIND_FUNCTION ? entry->st_value & ~U32(1) : entry->st_value;
    s.size = entry->st_size;
    s.end = s.start + s.size;
    s.index = static_cast<I32>(i);
    s.name = ELF_GetSymName(ELF_MakeSymHandle(elf, static_cast<I32>(i)));
    hashes.emplace_back(NameHash(s.name), i);
    if (s.kind == ASMEXPORT_KIND_FUNCTION)
      ctx->maxFunctionSize = std::max(ctx->maxFunctionSize, s.size);
    else if (s.kind == ASMEXPORT_KIND_OBJECT)
      ctx->maxObjectSize = std::max(ctx->maxObjectSize, s.size);
  }
  // Sorting brings equal hashes together, so comparing with the two neighbours below finds
  // duplicates without testing all pairs.
  std::sort(hashes.begin(), hashes.end());
  std::vector<bool> duplicate(count, false);
  for (size_t k = 0; k < hashes.size(); ++k) {
    const bool same = (k > 0 && hashes[k - 1].first == hashes[k].first) ||
                      (k + 1 < hashes.size() && hashes[k + 1].first == hashes[k].first);
    duplicate[hashes[k].second] = same;
  }
  for (U32 i = 1; i < count; ++i) {
    ASMEXPORT_SYMBOL& s = ctx->symbols[i];
    s.label = s.name ? s.name : "";
    // A unique name stays as it is, and an unusable one is not worth a prefix because label text
    // avoids it.
    if (!duplicate[i] || !AsmExportIsUsableName(s.name))
      continue;
    const std::string part = FilePart(elf, i);
    // A duplicate "init" from main.c becomes "main.init"; a name that brings its own dot, such as
    // ".str", becomes "main.str".
    if (!part.empty())
      s.label = part + (s.name[0] == '.' ? "" : ".") + s.name;
  }
}

void AsmExportMakeLabels(ASMEXPORT_CONTEXT* ctx)
{
  ctx->labels.clear();
  ctx->labels.reserve(1024);
  // These pointers go into ctx->symbols, so the vector must not be resized while the walks run.
  std::vector<const ASMEXPORT_SYMBOL*> byAddress;
  for (const ASMEXPORT_SYMBOL& s : ctx->symbols)
    if (s.index > 0 && AsmExportIsUsableName(s.name) && s.kind != ASMEXPORT_KIND_OTHER)
      byAddress.push_back(&s);
  // Stable, so symbols with the same start stay in ELF order.
  std::stable_sort(byAddress.begin(), byAddress.end(),
                   [](const ASMEXPORT_SYMBOL* a, const ASMEXPORT_SYMBOL* b) { return a->start < b->start; });
  ctx->functionStarts.clear();
  for (const ASMEXPORT_SYMBOL* s : byAddress)
    if (s->kind == ASMEXPORT_KIND_FUNCTION)
      ctx->functionStarts.emplace_back(s->start, s->index);
  for (const ASMEXPORT_SYMBOL* s : byAddress) {
    ctx->labels.push_back(s->start);
    // Sizes beyond the program's own code come only from damaged files.
    if (s->kind == ASMEXPORT_KIND_FUNCTION && s->size < 100000000)
      WalkFunctionTargets(ctx, *s);
  }
  WalkTables(ctx);
  // AsmExportIsLabel and AsmExportLabelText search this list by bisection and count its entries.
  // Until it is sorted and free of repeats, neither may be used.
  std::sort(ctx->labels.begin(), ctx->labels.end());
  ctx->labels.erase(std::unique(ctx->labels.begin(), ctx->labels.end()), ctx->labels.end());
  // Drops the symbol the walks left behind; index -1 is the sign for "nothing found".
  ctx->lookup = ASMEXPORT_SYMBOL{};
  ctx->lookup.index = -1;
}

bool AsmExportSelect(ASMEXPORT_CONTEXT* ctx, I32 index)
{
  if (index <= 0 || static_cast<size_t>(index) >= ctx->symbols.size()) {
    ctx->lookup = ASMEXPORT_SYMBOL{};
    ctx->lookup.index = -1;
    return false;
  }
  // The copy, with its string, is skipped when the symbol is already selected. Code must therefore
  // not modify ctx->lookup in place, or the change would survive the next selection.
  if (ctx->lookup.index != index)
    ctx->lookup = ctx->symbols[static_cast<size_t>(index)];
  return true;
}

bool AsmExportLookup(ASMEXPORT_CONTEXT* ctx, U64 address, bool exact, int mode)
{
  I32 index = Core::LookupSymbol(address, exact, CoreKind(mode), nullptr, nullptr, nullptr);
  // The module's function lookup may answer a symbol of another type.
  if (index > 0 && static_cast<size_t>(index) < ctx->symbols.size()) {
    const U32 kind = ctx->symbols[static_cast<size_t>(index)].kind;
    // A symbol of the wrong kind counts as not found. Modes ANY and TRY_ALL accept whatever was
    // returned.
    if ((mode == ASMEXPORT_MODE_FUNCTION && kind != ASMEXPORT_KIND_FUNCTION) ||
        (mode == ASMEXPORT_MODE_OBJECT && kind != ASMEXPORT_KIND_OBJECT))
      index = -1;
  }
  return AsmExportSelect(ctx, index);
}

bool AsmExportIsLabel(const ASMEXPORT_CONTEXT* ctx, U64 address)
{
  return std::binary_search(ctx->labels.begin(), ctx->labels.end(), address);
}

// Writes the symbol's own label at its start, a numbered label at a listed address inside a
// function, and label plus offset elsewhere. With f at 0x100 and further labels at 0x108 and
// 0x110, the last is "_f_2", while the unlisted 0x104 is "f+0x4". On success ctx->lookup holds the
// symbol used; on failure out is unchanged.
bool AsmExportLabelText(ASMEXPORT_CONTEXT* ctx, U64 address, std::string* out)
{
  U32 count = 0;
  const auto it = std::lower_bound(ctx->labels.begin(), ctx->labels.end(), address);
  if (it != ctx->labels.end() && *it == address) {
    I32 function = AsmExportLookup(ctx, address, false, ASMEXPORT_MODE_FUNCTION) ? ctx->lookup.index : -1;
    // Counts the labels before this one until one belongs to another function. The number follows
    // from the list alone, so definition and uses agree as long as the list does not change during
    // the export.
    for (auto back = it; function > 0 && back != ctx->labels.begin();) {
      --back;
      if (!AsmExportLookup(ctx, *back, false, ASMEXPORT_MODE_FUNCTION) || ctx->lookup.index != function)
        break;
      ++count;
    }
  }
  // Looked up again because the counting loop may have left ctx->lookup on the neighbouring
  // function.
  if (!AsmExportLookup(ctx, address, false, ASMEXPORT_MODE_FUNCTION) &&
      !AsmExportLookup(ctx, address, false, ASMEXPORT_MODE_ANY))
    return false;
  const ASMEXPORT_SYMBOL& s = ctx->lookup;
  if (s.label.empty())
    return false;
  char text[300];
  if (s.start == address && AsmExportIsUsableName(s.name))
    *out = s.label;
  else if (count >= 1)
    *out = (std::snprintf(text, sizeof text, "_%s_%u", s.label.c_str(), count), text);
  else if (address >= s.start)
    *out = s.label + Hex("+0x%llX", address - s.start);
  else
    return false;
  return true;
}

// Works relative to the symbol in ctx->lookup, so the caller has to select it first. There is no
// upper limit: a value past the symbol's end still becomes label plus offset.
bool AsmExportSymbolRelative(ASMEXPORT_CONTEXT* ctx, U64 value, std::string* out)
{
  const ASMEXPORT_SYMBOL& s = ctx->lookup;
  if (s.index <= 0)
    return false;
  // A pointer to Thumb code is odd; with bit 0 cleared, 0x8001 gives the bare label of a function
  // at 0x8000.
  if (s.kind == ASMEXPORT_KIND_FUNCTION)
    value &= ~U64(1);
  if (value < s.start) {
    AsmExportLog("cannot print symbol label: label value out of bounds");
    return false;
  }
  if (s.label.empty() || !AsmExportIsUsableName(s.name))
    return false;
  *out = value == s.start ? s.label : s.label + Hex("+0x%llX", value - s.start);
  return true;
}

bool AsmExportSectionRelative(ASMEXPORT_CONTEXT* ctx, U64 value, std::string* out)
{
  // The section search takes a 32-bit address, and a larger value would be cut to a wrong one.
  if (value > 0xFFFFFFFF)
    return false;
  const I32 section = ELF_FindSectionByAddr(static_cast<U32>(value), static_cast<I32>(kShtProgbits));
  const char* name = section > 0 ? ELF_GetSectionName(ctx->elf, static_cast<U32>(section)) : nullptr;
  if (!name || !*name)
    return false;
  const U64 start = ELF_GetSectionAddr(ctx->elf, static_cast<U32>(section));
  *out = value == start ? std::string(name) : name + Hex("+0x%llX", value - start);
  return true;
}

void AsmExportTargetOperand(ASMEXPORT_CONTEXT* ctx, U64 target, std::string* line)
{
  std::string label;
  if (target == 0 || target == 0xFFFFFFFF || !AsmExportLabelText(ctx, target, &label))
    return;
  const size_t column = ctx->mnemonicWidth - 1;
  if (line->size() < column)
    return;
  // Only the text after the first comma is replaced, which keeps a register operand: "CBZ    R0,
  // 0x120" keeps "CBZ    R0, ". Without a comma the whole operand field gives way to the label.
  const size_t comma = line->find(", ", column);
  const size_t at = comma == std::string::npos ? column : comma + 2;
  *line = line->substr(0, at) + label;
}

void AsmExportSymbolicValue(ASMEXPORT_CONTEXT* ctx, U64 address, std::string* line)
{
  // A line with a PC-relative memory operand is left as it is.
  if (line->find("[PC") != std::string::npos || line->find("[pc") != std::string::npos)
    return;
  // Pointer test: a relocation at the address names the symbol, else the
  // symbol starting exactly at the word.
  I32 symbol = -1;
  U8 bytes[4];
  if (address <= 0xFFFFFFFF && Core::ReadProgramFileBytes(address, 4, bytes)) {
    const U32 number = ctx->dataByteOrder == 1
                         ? U32(bytes[0]) << 24 | U32(bytes[1]) << 16 | U32(bytes[2]) << 8 | bytes[3]
                         : U32(bytes[3]) << 24 | U32(bytes[2]) << 16 | U32(bytes[1]) << 8 | bytes[0];
    const char* relocName = nullptr;
    U32 relocValue = 0;
    const U32 reloc = ELF_GetRelocSym(static_cast<U32>(address), &relocName, &relocValue);
    // 0xFFFFFFFF means that no relocation applies. A relocation is trusted even when the stored
    // word is 0, while the search by value below needs a nonzero word.
    if (reloc != 0xFFFFFFFF) {
      symbol = static_cast<I32>(reloc);
    } else if (number != 0) {
      U64 start = 0;
      const I32 found = Core::LookupSymbol(number, true, Core::kSymKindAny, nullptr, &start, nullptr);
      // A Thumb function's label stands for its odd address: an even word
      // equal to its start is a number, not a pointer to it.
      if (found > 0 && start == number && static_cast<size_t>(found) < ctx->symbols.size() &&
          ctx->symbols[static_cast<size_t>(found)].kind != ASMEXPORT_KIND_FUNCTION)
        symbol = found;
    }
  }
  // With no symbol found this clears ctx->lookup, so the test below cannot use one from an earlier
  // call.
  AsmExportSelect(ctx, symbol);
  U32 value = 0;
  const bool haveValue = AsmExportReadItem(ctx, address, ctx->addressSize, &value);
  std::string text;
  // The value must also point into the program: any symbol will do in a physical load range, but
  // only a data object in a virtual one. This keeps plain constants from being printed as labels.
  if (haveValue && ctx->lookup.index > 0 &&
      (AsmExportInPhysicalRange(ctx->elf, value) ||
       (AsmExportInVirtualRange(ctx->elf, value) && ctx->lookup.kind == ASMEXPORT_KIND_OBJECT))) {
    if (!AsmExportSymbolRelative(ctx, value, &text))
      AsmExportSectionRelative(ctx, value, &text);
  }
  // Without a symbolic form the number is written, and if the value could not be read either, the
  // line stays unchanged.
  if (text.empty()) {
    if (!haveValue)
      return;
    text = Hex("0x%.08llX", value);
  }
  const size_t column = ctx->mnemonicWidth - 1;
  // An operand such as "=0x20000000" keeps its "=" and everything before it; otherwise the text
  // starts at the operand column.
  const size_t equals = line->find('=', std::min(column, line->size()));
  size_t at = equals != std::string::npos ? equals + 1 : column;
  if (line->size() < at)
    line->append(at - line->size(), ' ');
  *line = line->substr(0, at) + text;
}

bool AsmExportHasTail(ASMEXPORT_CONTEXT* ctx, U64 start, U64 end)
{
  const U64 align = ctx->instAlignment;
  start -= start % align;
  end -= end % align;
  // An empty range, or one of 100,000,000 bytes or more, is not walked and reports no tail.
  if (end <= start || end - start >= 100000000)
    return false;
  // Walked forwards so that the second halfword of a 32-bit instruction is
  // never taken for an instruction of its own.
  bool known = false;
  U32 lastFlags = 0;
  for (U64 a = start; a < end;) {
    CORE_INST_INFO info{};
    if (Core::IsInDataRow(a) || !AsmExportInstInfo(a, &info)) {
      a += ctx->minInstLength;
      continue;
    }
    // Padding after the last real instruction must not hide it, so NOPs do not update the flags. A
    // range with only NOPs or data leaves known false and has no tail.
    if (!(info.flags & CORE_INST_NOP)) {
      known = true;
      lastFlags = info.flags;
    }
    a += static_cast<U64>(info.length);
  }
  // Calls and conditional branches come back to the next instruction.
  const bool endsFlow = (lastFlags & CORE_INST_BRANCH) && !(lastFlags & (CORE_INST_CALL | CORE_INST_COND_BRANCH));
  return known && !endsFlow;
}
