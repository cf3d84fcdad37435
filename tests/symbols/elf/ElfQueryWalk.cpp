/*
 * Puts the ELF debug-information queries to one opened file and folds the answers into a volatile
 * counter, so that the reads behind them really happen. WalkDebugInfo goes through the index
 * lists, then the entry tree, then line rows, macros, source files, frame entries and function
 * symbols; Entry and Ranges hold questions that several of these walks share. DamageSection works
 * on raw image bytes instead: it appends an altered copy of one section and redirects its header,
 * which gives a caller an image to open and walk.
 */
#include "tests/symbols/elf/ElfQueryWalk.h"

#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfDebugInfo.h"
#include "symbols/elf/ElfRanges.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/elf/ElfTypes.h"

#include <cstdlib>
#include <cstring>

namespace tarsus::test {

namespace {

const U32 kMaxPerList = 150;
// Bounds the tree walk over all units together, while kMaxPerList applies to each list on its own.
const U32 kMaxEntries = 3000;
// DWARF attribute numbers (DW_AT_decl_file, _call_file, _frame_base, _low_pc).
const U16 kAtDeclFile = 0x3a;
const U16 kAtCallFile = 0x58;
const U16 kAtFrameBase = 0x40;
const U16 kAtLowPc = 0x11;

// Volatile, so the compiler has to carry out each update and cannot drop the answers as unused.
// The sum is unsigned and may wrap; its value has no meaning.
volatile U32 sink;

void Touch(const char* text)
{
  // Null counts as "no answer". For other pointers strlen reads up to the terminator, so a string
  // without one runs out of its buffer here.
  if (text)
    sink += static_cast<U32>(std::strlen(text));
}

void Touch(const ELF_SYM_LOC& loc)
{
  sink += loc.count + loc.pieces[0].kind + loc.pieces[1].kind;
  Touch(ELF_GetLocText(&loc));
  sink += ELF_IsMemoryLoc(&loc) + ELF_IsRegisterLoc(&loc) + ELF_IsLocDirect(&loc);
}

void Ranges(ELF_ENTRY* e)
{
  U32 count = 0;
  ELF_ADDR_RANGE* ranges = nullptr;
  if (ELF_GetDieRanges(e, &count, &ranges) == 0) {
    for (U32 i = 0; i < count; ++i)
      sink += ranges[i].start ^ ranges[i].end;
    // A zero return hands the array to the caller, who must release it with free.
    std::free(ranges);
  }
  U32 low = 0, high = 0;
  ELF_GetDieRangeBounds(e, &low, &high);
  sink += low + high;
}

// The questions every entry can be asked.
void Entry(ELF_FILE* file, ELF_ENTRY* e, U32 pc)
{
  // The lists pass lookup results straight in, so an index that leads to no entry ends here.
  if (!e)
    return;
  Touch(ELF_GetDieName(e, 0));
  Touch(ELF_GetTypeNameCached(e));
  Touch(ELF_GetDeclFileName(e, kAtDeclFile));
  sink += ELF_GetDieSize(e) + ELF_GetBitOffset(e) + ELF_IsSignedType(e) + ELF_IsStaticSym(e);
  sink += static_cast<U32>(ELF_GetAccessibility(e) + ELF_GetVirtuality(e) + ELF_GetMemberOffset(e));
  const ELF_ARRAY_INFO array = ELF_GetArrayInfo(ELF_GetTypeDie(e, 1));
  sink += array.totalSize + array.dimensionCount;
  // A location list can answer differently by address, so the question is put at the caller's pc
  // and again at 0.
  Touch(ELF_GetDieLoc(e, pc));
  Touch(ELF_GetDieLoc(e, 0));
  // The query is given no capacity, so this array must hold the longest chain it can write.
  ELF_SYM_HANDLE chain[64];
  sink += static_cast<U32>(ELF_GetScopeChain(e, chain));
  const ELF_SYM_HANDLE h = ELF_MakeDieHandle(file, e);
  sink += ELF_GetSymTag(h) + ELF_GetSymRangeCount(h) + ELF_GetSymSize(h);
  sink += static_cast<U32>(ELF_GetLocalCount(h) + ELF_GetBaseCount(h));
  sink += static_cast<U32>(ELF_NavigateDie(ELF_GetTypeDie, h, 1));
}

void Lists(ELF_FILE* file)
{
  for (U32 i = 0; i < ELF_GetGlobalVarCount(file) && i < kMaxPerList; ++i)
    Entry(file, ELF_GetGlobalVarEntry(file, i), 0);
  for (U32 i = 0; i < ELF_GetTypeCount(file) && i < kMaxPerList; ++i) {
    ELF_ENTRY* t = ELF_GetEntry(file, ELF_GetTypeIndex(file, i));
    Entry(file, t, 0);
    // The count is signed: -1 skips the loop, and a huge count from a damaged file stops at 40.
    const I32 members = ELF_GetMemberCount(t, 0);
    for (I32 m = 0; m < members && m < 40; ++m)
      Entry(file, ELF_GetMember(t, static_cast<U32>(m)), 0);
    Touch(ELF_GetDieName(ELF_GetBaseClass(t, 0), 0));
  }
  for (U32 i = 0; i < ELF_GetFuncCount(file) && i < kMaxPerList; ++i) {
    ELF_ENTRY* f = ELF_GetEntry(file, ELF_GetFuncIndex(file, i));
    U32 found = 0;
    const U32 low = static_cast<U32>(ELF_GetAttrValue(f, kAtLowPc, &found));
    Entry(file, f, low);
    Ranges(f);
    // For a function at 0x100 the frame base and the CFA are asked at 0x102, the locals at 0x104
    // and the register rules at 0x100, so the lookups can meet more than one range or row.
    Touch(ELF_GetAttrLoc(f, low + 2, kAtFrameBase));
    for (U32 k = 0; k < 30; ++k) {
      ELF_ENTRY* local = ELF_GetLocal(f, k);
      if (!local)
        break;
      Entry(file, local, low + 4);
    }
    // The array length and the 24 passed below must stay equal.
    ELF_SYM_LOC rules[24];
    sink += ELF_GetRegRules(file, low, 24, rules);
    ELF_SYM_LOC cfa;
    ELF_GetCfaRule(&cfa, file, low + 2);
    Touch(cfa);
  }
  for (U32 i = 0; i < ELF_GetInlineCount(file) && i < kMaxPerList; ++i) {
    ELF_ENTRY* e = ELF_GetEntry(file, ELF_GetInlineIndex(file, i));
    Touch(ELF_GetDeclFileName(e, kAtCallFile));
    Touch(ELF_GetDieName(ELF_GetAbstractOrigin(e), 0));
    Ranges(e);
  }
  for (U32 i = 0; i < ELF_GetNamespaceCount(file) && i < kMaxPerList; ++i)
    Touch(ELF_GetDieName(ELF_GetEntry(file, ELF_GetNamespaceIndex(file, i)), 0));
}

// Every entry of the units, as a tree, up to a bound.
void Tree(ELF_FILE* file)
{
  U32 seen = 0;
  std::vector<ELF_ENTRY*> pending;
  for (U32 i = 0; i < ELF_GetUnitCount(file); ++i) {
    ELF_ENTRY* unit = ELF_GetEntry(file, ELF_GetUnitIndex(file, i));
    Touch(ELF_GetDieName(unit, 0));
    sink += ELF_GetUnitLanguage(unit);
    Ranges(unit);
    pending.push_back(unit);
  }
  // An explicit stack replaces recursion, so deep nesting in a damaged file cannot exhaust the
  // call stack. The inner loop tests the bound as well, because a sibling chain that loops back
  // would otherwise never end. Units are not counted in seen, and entries still pending at the
  // bound are not expanded.
  while (!pending.empty() && seen < kMaxEntries) {
    ELF_ENTRY* e = pending.back();
    pending.pop_back();
    for (ELF_ENTRY* child = ELF_GetFirstChild(e); child && seen < kMaxEntries; child = ELF_GetNextSibling(child)) {
      ++seen;
      Touch(ELF_GetDieName(child, 0));
      sink += ELF_GetEntryTag(child) + ELF_IsDeclaration(child);
      sink += ELF_GetEntryTag(ELF_GetParent(child));
      pending.push_back(child);
    }
  }
}

}  // namespace

void WalkDebugInfo(ELF_FILE* file)
{
  if (!ELF_IsOpen(file))
    return;
  Touch(ELF_GetProducer(file));
  Lists(file);
  Tree(file);
  sink += ELF_GetSymTag(ELF_GetMainFuncHandle(file));
  for (U32 i = 0; i < ELF_GetLineCountOf(file); ++i) {
    sink += static_cast<U32>(ELF_GetLineAddr(file, i) + ELF_GetLineNumber(file, i) + ELF_GetLineColumn(file, i));
    Touch(ELF_GetLineFile(file, i));
  }
  for (U32 i = 0; i < ELF_GetMacroCount(); ++i)
    Touch(ELF_GetMacro(i));
  for (U32 i = 0; i < ELF_GetSrcFileCount(); ++i) {
    Touch(ELF_GetSrcFileName(i));
    sink += static_cast<U32>(ELF_GetSrcFileUnitCount(file, i));
    Touch(ELF_GetDieName(ELF_GetSrcFileUnit(file, i, 0), 0));
  }
  for (U32 i = 0; i < ELF_GetFdeCount(file) && i < kMaxPerList; ++i)
    sink += ELF_GetFdeStart(i) + ELF_GetFdeEnd(i);
  for (U32 i = 0; i < ELF_GetFuncSymCount(file) && i < kMaxPerList; ++i) {
    // A position in the function list becomes a symbol index, then an entry. The loop relies on
    // both lookups succeeding below the count, as s is used without a null check.
    const ELF_SYMBOL* s = ELF_GetSymEntry(file, static_cast<U32>(ELF_GetFuncSym(file, static_cast<I32>(i))));
    // Clearing bit 0 turns a Thumb value such as 0x08000101 into the code address 0x08000100.
    sink += static_cast<U32>(ELF_FindSymAtAddr(file, s->st_value & ~1u, true, 2));
    sink += static_cast<U32>(ELF_GetRelocSym(s->st_value & ~1u, nullptr, nullptr));
  }
}

const std::vector<std::string>& DebugSectionNames()
{
  static const std::vector<std::string> names = {
    ".debug_info", ".debug_abbrev", ".debug_line", ".debug_str", ".debug_line_str", ".debug_loclists",
    ".debug_rnglists", ".debug_frame", ".debug_macro", ".debug_aranges", ".debug_loc", ".debug_ranges",
    ".debug_types", ".debug_macinfo"};
  return names;
}

std::vector<U8> DamageSection(const std::vector<U8>& elf, const std::string& name, U32 cut, U32 offset,
                              const std::vector<U8>& patch)
{
  // Copies four bytes, so `at` needs no alignment, but the caller must have checked that they lie
  // inside the image. The bytes are taken in host order.
  auto word = [&](size_t at) {
    U32 v = 0;
    std::memcpy(&v, &elf[at], 4);
    return v;
  };
  // An ELF32 header takes 52 bytes; the fields at 32, 48 and 50 are read only past this check.
  if (elf.size() < 52)
    return elf;
  const U32 shoff = word(32);
  U16 shnum = 0, shstrndx = 0;
  std::memcpy(&shnum, &elf[48], 2);
  std::memcpy(&shstrndx, &elf[50], 2);
  // The sum is made in 64 bits: an shoff of 0xFFFFFFF0 with ten 40-byte headers would wrap to
  // 0x180 in 32 bits and pass. The second test also turns away an image with no sections, since 0
  // >= 0.
  if (shoff + static_cast<U64>(shnum) * 40 > elf.size() || shstrndx >= shnum)
    return elf;
  const U32 strtab = word(shoff + shstrndx * 40u + 16);
  for (U32 i = 0; i < shnum; ++i) {
    const size_t header = shoff + i * 40u;
    const U32 nameAt = strtab + word(header);
    // The limit is the number of bytes left in the image. The terminator takes part in the
    // comparison, so ".debug_line" does not match ".debug_line_str".
    if (nameAt >= elf.size() || std::strncmp(reinterpret_cast<const char*>(&elf[nameAt]), name.c_str(),
                                             elf.size() - nameAt) != 0)
      continue;
    const U32 dataAt = word(header + 16);
    U32 size = word(header + 20);
    if (static_cast<U64>(dataAt) + size > elf.size())
      return elf;
    std::vector<U8> bytes(elf.begin() + dataAt, elf.begin() + dataAt + size);
    if (cut < bytes.size())
      bytes.resize(cut);
    // An empty section would make the modulo divide by zero. With 10 bytes, offset 8 and a 4-byte
    // patch, positions 8, 9, 0 and 1 are written.
    if (!bytes.empty())
      for (size_t k = 0; k < patch.size(); ++k)
        bytes[(offset + k) % bytes.size()] = patch[k];
    // Appending moves nothing, so the other sections' offsets and `header` itself stay valid in
    // the copy.
    std::vector<U8> out = elf;
    const U32 newAt = static_cast<U32>(out.size());
    out.insert(out.end(), bytes.begin(), bytes.end());
    size = static_cast<U32>(bytes.size());
    std::memcpy(&out[header + 16], &newAt, 4);
    std::memcpy(&out[header + 20], &size, 4);
    return out;
  }
  return elf;
}

}  // namespace tarsus::test
