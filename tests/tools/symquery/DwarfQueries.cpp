// The debug-information queries of symquery. Entries are named by
//   NAME              a global variable, function or type (typedef name, or
//                     "struct S", "union U", "enum E", "class C"; base types too)
//   FUNCTION/NAME     a local of a function (its out-of-line copy)
//   @0xOFFSET         any entry, by its .debug_info offset
#include "tests/tools/symquery/DwarfQueries.h"

#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/elf/ElfTypes.h"

#include <dwarf.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace {

// Rule tables are indexed by DWARF register number, not by a count of registers: ARM numbers
// d0-d31 as 256 to 287, so the table needs 288 slots although most numbers in between name no
// register listed here.
const U32 kFrameRegisters = 288;  // r0-r15, s0-s31, d0-d31

std::string NameOf(ELF_ENTRY* e)
{
  const char* name = ELF_GetDieName(e, 0);
  return name ? name : "";
}

// Base 0 lets the prefix choose the radix, so "16", "0x10" and "020" all give 16. The value is
// written only on success, which leaves a caller's default in place otherwise.
bool ParseNumber(const std::string& text, U32* value)
{
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // Empty text needs its own test because strtoull then stops at the terminator, just as it does
  // after a complete number. "12z" fails on the leftover "z", and 0x100000000 fails on the range.
  if (text.empty() || *end || v > 0xFFFFFFFFull)
    return false;
  *value = static_cast<U32>(v);
  return true;
}

// Looks at whether the attribute is present, not at its value, so a function starting at address 0
// still counts. Code split over several ranges has DW_AT_ranges instead of a single low_pc.
bool HasCode(ELF_ENTRY* e)
{
  U32 found = 0;
  ELF_GetAttrValue(e, DW_AT_low_pc, &found);
  if (found)
    return true;
  ELF_GetAttrValue(e, DW_AT_ranges, &found);
  return found != 0;
}

// Visits every entry of every unit, depth first.
void Walk(ELF_FILE* file, const std::function<bool(ELF_ENTRY*)>& visit)
{
  // A std::function, since the lambda has to call itself by name. True means "stop" and is handed
  // up through every level, so one hit ends the whole walk.
  std::function<bool(ELF_ENTRY*)> down = [&](ELF_ENTRY* e) {
    for (; e; e = ELF_GetNextSibling(e)) {
      if (visit(e))
        return true;
      if (down(ELF_GetFirstChild(e)))
        return true;
    }
    return false;
  };
  for (U32 i = 0; i < ELF_GetUnitCount(file); ++i) {
    ELF_ENTRY* unit = ELF_GetEntry(file, ELF_GetUnitIndex(file, i));
    if (unit && (visit(unit) || down(ELF_GetFirstChild(unit))))
      return;
  }
}

// Returns the first entry of that name which the test accepts, or else the first of that name at
// all. A declaration listed before its definition therefore loses to the definition, but is still
// found when it stands alone. A caller that insists on the test must repeat it on the result.
ELF_ENTRY* FindInList(ELF_FILE* file, U32 count, U32 (*item)(ELF_FILE*, U32), const std::string& name,
                      const std::function<bool(ELF_ENTRY*)>& accept)
{
  ELF_ENTRY* fallback = nullptr;
  for (U32 i = 0; i < count; ++i) {
    ELF_ENTRY* e = ELF_GetEntry(file, item(file, i));
    if (!e || NameOf(e) != name)
      continue;
    if (accept(e))
      return e;
    if (!fallback)
      fallback = e;
  }
  return fallback;
}

U32 TagOfKeyword(const std::string& keyword)
{
  if (keyword == "struct")
    return DW_TAG_structure_type;
  if (keyword == "union")
    return DW_TAG_union_type;
  if (keyword == "enum")
    return DW_TAG_enumeration_type;
  if (keyword == "class")
    return DW_TAG_class_type;
  // No DWARF tag is 0, so an unknown keyword matches no entry.
  return 0;
}

// Copies with code are preferred, because a bare declaration or the abstract entry of an inlined
// function shares the name but has no address.
ELF_ENTRY* FindFunction(ELF_FILE* file, const std::string& name)
{
  return FindInList(file, ELF_GetFuncCount(file), ELF_GetFuncIndex, name, HasCode);
}

// A local of the function, or of a function inlined into it.
ELF_ENTRY* FindLocal(ELF_ENTRY* function, const std::string& name)
{
  for (U32 i = 0; ELF_ENTRY* local = ELF_GetLocal(function, i); ++i)
    if (NameOf(local) == name)
      return local;
  // The function's own list has been tried by now, so a nested variable is reached only when no
  // outer one has its name. Only blocks and inlined calls are opened, at any depth; other children
  // are passed over.
  for (ELF_ENTRY* child = ELF_GetFirstChild(function); child; child = ELF_GetNextSibling(child)) {
    const U32 tag = ELF_GetEntryTag(child);
    if (tag != DW_TAG_inlined_subroutine && tag != DW_TAG_lexical_block)
      continue;
    if (ELF_ENTRY* local = FindLocal(child, name))
      return local;
  }
  return nullptr;
}

void PrintLoc(const ELF_SYM_LOC& loc)
{
  std::printf("%s\n", ELF_GetLocText(&loc));
  // At most two pieces are printed, even if the count is higher; a location without pieces gives
  // the text line alone.
  for (U32 i = 0; i < loc.count && i < 2; ++i) {
    const ELF_LOC_PIECE& p = loc.pieces[i];
    std::printf("%u 0x%x %u %d 0x%llx %u %u 0x%x %u %d\n", p.kind, p.address, p.reg, p.offset,
                static_cast<unsigned long long>(p.value), p.size, p.base.kind, p.base.address, p.base.reg,
                p.base.offset);
  }
}

}  // namespace

// The form of the name picks the search: "@" first, then a slash, then a blank. A plain name is
// tried as variable, function, type and base type in that order, so a variable hides a function of
// the same name.
ELF_ENTRY* FindNamedEntry(ELF_FILE* file, const std::string& name)
{
  if (name.size() > 1 && name[0] == '@') {
    U32 offset = 0;
    return ParseNumber(name.substr(1), &offset) ? ELF_LookupEntry(file, offset, true) : nullptr;
  }
  const size_t slash = name.find('/');
  if (slash != std::string::npos) {
    ELF_ENTRY* function = FindFunction(file, name.substr(0, slash));
    return function ? FindLocal(function, name.substr(slash + 1)) : nullptr;
  }
  const size_t blank = name.find(' ');
  if (blank != std::string::npos) {
    const U32 tag = TagOfKeyword(name.substr(0, blank));
    const std::string bare = name.substr(blank + 1);
    ELF_ENTRY* found = FindInList(file, ELF_GetTypeCount(file), ELF_GetTypeIndex, bare,
                                  [tag](ELF_ENTRY* e) { return ELF_GetEntryTag(e) == tag; });
    // The list search may fall back to an entry of another kind, such as "union S" when "struct S"
    // was asked for, so the tag is checked again.
    return found && ELF_GetEntryTag(found) == tag ? found : nullptr;
  }
  auto withLocation = [](ELF_ENTRY* e) { return ELF_HasStaticAddr(e); };
  if (ELF_ENTRY* e = FindInList(file, ELF_GetGlobalVarCount(file), ELF_GetGlobalVarIndex, name, withLocation))
    return e;
  if (ELF_ENTRY* e = FindFunction(file, name))
    return e;
  // A typedef wins over other types of that name, but the fallback lets a plain "S" find "struct
  // S" when there is no typedef S.
  if (ELF_ENTRY* e = FindInList(file, ELF_GetTypeCount(file), ELF_GetTypeIndex, name,
                                [](ELF_ENTRY* e) { return ELF_GetEntryTag(e) == DW_TAG_typedef; }))
    return e;
  ELF_ENTRY* found = nullptr;
  // Base types come last, as this search goes through the entries of all units until it has a
  // match.
  Walk(file, [&](ELF_ENTRY* e) {
    if (ELF_GetEntryTag(e) == DW_TAG_base_type && NameOf(e) == name) {
      found = ELF_LookupEntry(file, ELF_GetEntryIndex(e), true);
      return true;
    }
    return false;
  });
  return found;
}

int QuerySizeof(ELF_FILE*, ELF_ENTRY* e, const std::vector<std::string>&)
{
  std::printf("%u\n", ELF_GetDieSize(e));
  return 0;
}

int QueryLocation(ELF_FILE* file, ELF_ENTRY* e, const std::vector<std::string>& args)
{
  // Without an argument the location is asked for at PC 0.
  U32 pc = 0;
  if (!args.empty() && !ParseNumber(args[0], &pc))
    return 2;
  ELF_SYM_LOC loc;
  ELF_GetSymLocChecked(&loc, ELF_MakeDieHandle(file, e), pc);
  PrintLoc(loc);
  return 0;
}

int QueryRanges(ELF_FILE*, ELF_ENTRY* e, const std::vector<std::string>&)
{
  U32 count = 0;
  ELF_ADDR_RANGE* ranges = nullptr;
  // An entry whose ranges cannot be had prints nothing and still counts as answered.
  if (ELF_GetDieRanges(e, &count, &ranges) != 0)
    return 0;
  for (U32 i = 0; i < count; ++i)
    std::printf("0x%x 0x%x\n", ranges[i].start, ranges[i].end);
  // The array passes to the caller, which has to release it with free.
  std::free(ranges);
  return 0;
}

int QueryDecl(ELF_FILE*, ELF_ENTRY* e, const std::vector<std::string>&)
{
  U32 found = 0;
  const std::string file = ELF_GetDeclFileName(e, DW_AT_decl_file);
  const U64 line = ELF_GetAttrValue(e, DW_AT_decl_line, &found);
  std::printf("%s:%llu\n", file.c_str(), static_cast<unsigned long long>(line));
  return 0;
}

int QueryTypeName(ELF_FILE*, ELF_ENTRY* e, const std::vector<std::string>&)
{
  std::printf("%s\n", ELF_GetTypeNameCached(e));
  return 0;
}

int QueryMembers(ELF_FILE*, ELF_ENTRY* e, const std::vector<std::string>&)
{
  ELF_ENTRY* type = ELF_GetTypeDie(e, 1);
  const I32 count = ELF_GetMemberCount(type, 0);
  // The count is signed, so a zero or negative one prints no lines.
  for (I32 i = 0; i < count; ++i) {
    ELF_ENTRY* m = ELF_GetMember(type, static_cast<U32>(i));
    U32 found = 0;
    const U64 bits = ELF_GetAttrValue(m, DW_AT_bit_size, &found);
    const std::string name = NameOf(m);
    // An unnamed member, such as an anonymous union, prints as "-" so that each line keeps its
    // five fields.
    std::printf("%s %d %u %u %llu\n", name.empty() ? "-" : name.c_str(), ELF_GetMemberOffset(m),
                ELF_GetDieSize(m), ELF_GetBitOffset(m), static_cast<unsigned long long>(bits));
  }
  return 0;
}

int QueryArray(ELF_FILE*, ELF_ENTRY* e, const std::vector<std::string>&)
{
  const ELF_ARRAY_INFO info = ELF_GetArrayInfo(ELF_GetTypeDie(e, 1));
  std::printf("%u %u %u", info.totalSize, info.elementSize, info.elementCount);
  for (U32 i = 0; i < info.dimensionCount; ++i)
    std::printf(" %u", info.dimensions[i]);
  std::printf("\n");
  return 0;
}

int QueryFrame(ELF_FILE* file, const std::vector<std::string>& args)
{
  U32 pc = 0;
  if (args.size() != 1 || !ParseNumber(args[0], &pc))
    return 2;
  ELF_SYM_LOC cfa;
  ELF_GetCfaRule(&cfa, file, pc);
  // No CFA rule means no frame information for this PC, so the register rules are not asked for.
  if (cfa.count == 0) {
    std::printf("none\n");
    return 0;
  }
  std::printf("cfa %s\n", ELF_GetLocText(&cfa));
  std::vector<ELF_SYM_LOC> rules(kFrameRegisters);
  // The limit passed must not exceed the size of the vector, which the engine fills; the index in
  // it is the register number.
  const U32 n = ELF_GetRegRules(file, pc, kFrameRegisters, rules.data());
  for (U32 r = 0; r < n; ++r) {
    const ELF_LOC_PIECE& p = rules[r].pieces[0];
    // Only a single piece naming the register itself is left out: r5 held in r5 is skipped, while
    // r14 held in r3 or saved in memory is printed.
    if (rules[r].count == 1 && p.kind == ELF_LOC_REG && p.reg == r)
      continue;  // keeps its caller's value
    std::printf("r%u %s\n", r, ELF_GetLocText(&rules[r]));
  }
  return 0;
}

// The macro calls take no file, so the answer comes from the engine's shared state and not from
// the parameter.
int QueryMacros(ELF_FILE*, const std::vector<std::string>&)
{
  for (U32 i = 0; i < ELF_GetMacroCount(); ++i)
    std::printf("%lld %lld %s\n", static_cast<long long>(ELF_GetMacroFile(i)),
                static_cast<long long>(ELF_GetMacroLine(i)), ELF_GetMacro(i));
  return 0;
}

int QueryLines(ELF_FILE* file, const std::vector<std::string>&)
{
  for (U32 i = 0; i < ELF_GetLineCountOf(file); ++i) {
    const char* path = ELF_GetLineFile(file, i);
    std::printf("0x%llx %lld %lld %s\n", static_cast<unsigned long long>(ELF_GetLineAddr(file, i)),
                static_cast<long long>(ELF_GetLineNumber(file, i)),
                static_cast<long long>(ELF_GetLineColumn(file, i)), path ? path : "-");
  }
  return 0;
}

// Takes the relocation text, the offset and then any number of addresses. Nothing here removes the
// region again, so later queries of a batch run with it still added.
int QueryReloc(ELF_FILE*, const std::vector<std::string>& args)
{
  U32 offset = 0;
  if (args.size() < 2 || !ParseNumber(args[1], &offset))
    return 2;
  ELF_AddRelocation(args[0].c_str(), offset);
  ELF_RELOC_REGION region;
  // The new region is read back as the last one in the list.
  ELF_GetRelocRegion(ELF_GetRelocRegionCount() - 1, &region);
  std::printf("region 0x%x 0x%x\n", region.start, region.end);
  for (size_t i = 2; i < args.size(); ++i) {
    U32 address = 0;
    if (!ParseNumber(args[i], &address))
      return 2;
    const U32 relocated = ELF_RelocateAddr(address);
    // The third column maps the relocated address back, not the one given, so it equals the first
    // column when the two mappings undo each other.
    std::printf("0x%x 0x%x 0x%x\n", address, relocated, ELF_UnrelocateAddr(relocated));
  }
  return 0;
}

int QueryRelocSym(ELF_FILE*, const std::vector<std::string>& args)
{
  for (const std::string& a : args) {
    U32 address = 0, value = 0;
    const char* name = nullptr;
    if (!ParseNumber(a, &address))
      return 2;
    // 0xFFFFFFFF is the result for no relocation and prints a lone "-"; a relocation without a
    // name prints "-" followed by its value.
    if (ELF_GetRelocSym(address, &name, &value) == 0xFFFFFFFF)
      std::printf("-\n");
    else
      std::printf("%s 0x%x\n", name && *name ? name : "-", value);
  }
  return 0;
}

int QuerySegBytes(ELF_FILE*, const std::vector<std::string>& args)
{
  U32 start = 0, end = 0;
  if (args.size() != 2 || !ParseNumber(args[0], &start) || !ParseNumber(args[1], &end))
    return 2;
  const U8* bytes = ELF_GetSegmentBytes(start, end);
  if (!bytes) {
    std::printf("-\n");
    return 0;
  }
  // The end is exclusive: 0x100 to 0x104 gives four bytes, printed as eight digits without
  // separators.
  for (U32 i = 0; i < end - start; ++i)
    std::printf("%02x", bytes[i]);
  std::printf("\n");
  return 0;
}
