// The symbol copy made at open: symbols of every symbol-table section in one
// array, sorted by address, sizeless data objects and functions given a size,
// and the function list with one function per start address.
#include "symbols/elf/ElfFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Builds a file's symbol arrays at open and answers lookups from them. ELF_ReadSymbols copies the
// symbols, sorts pointers to them by address, infers missing sizes and then picks one function per
// start value, each step relying on the ones before. sortedSyms and funcList point into the
// symbols array, so that array must not move while they are in use, and subtracting its start from
// an entry gives the symbol index.
const U32 kMaxInferredSize = 10000000;
// Bounds the scan past symbols that share one address; if none of the next nine lies higher, the
// size stays 0.
const int kObjectLookAhead = 9;

bool IsFunction(const ELF_SYMBOL& s)
{
  return ElfSymbolType(s) == ELF_STT_FUNC || ElfSymbolType(s) == ELF_STT_ARM_TFUNC;
}

bool IsSymbolTable(const ELF_SECTION_HEADER& s)
{
  // The entry size divides the section size in CopySymbols, so a table with entry size 0 is passed
  // over here.
  return (s.sh_type == SHT_SYMTAB || s.sh_type == SHT_DYNSYM) && s.sh_entsize != 0;
}

U32 AlignDown(U32 value, U32 alignment)
{
  // 0xFFFFFFFF is the limit SectionEnd clamps to and stays as it is; an alignment of 0 must not
  // reach the modulo.
  if (value == 0xFFFFFFFF || alignment <= 1)
    return value;
  return value - value % alignment;
}

// End of the section a symbol belongs to, kept within 32 bits; false when the
// symbol names no section of the file.
bool SectionEnd(const ELF_FILE* file, const ELF_SYMBOL& s, U32* end)
{
  const ELF_SECTION_HEADER* section = ElfSection(file, s.st_shndx);
  if (!section)
    return false;
  // Summed in 64 bits so the end cannot wrap: address 0xFFFFF000 with size 0x2000 is clamped to
  // 0xFFFFFFFF.
  const U64 e = static_cast<U64>(section->sh_addr) + section->sh_size;
  *end = e > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<U32>(e);
  return true;
}

int CopySymbols(ELF_FILE* file)
{
  U64 count = 0;
  U64 bytes = 0;
  for (U32 i = 0; i < file->sectionCount; ++i) {
    const ELF_SECTION_HEADER& s = file->sections[i];
    if (!IsSymbolTable(s))
      continue;
    // The copying pass below uses the section's bytes without a null test because this pass has
    // already refused such a file.
    if (!ElfSectionBytes(file, i)) {
      ELF_ReportError(ELF_ERR_FILE_SIZE);
      return -1;
    }
    count += s.sh_size / s.sh_entsize;
    bytes += s.sh_size;
  }
  // Symbol tables that share bytes could otherwise ask for any amount of memory.
  if (bytes > file->fileSize) {
    ELF_ReportError(ELF_ERR_FILE_SIZE);
    return -1;
  }
  if (count == 0)
    return 0;
  auto* symbols = static_cast<ELF_SYMBOL*>(std::calloc(count, sizeof(ELF_SYMBOL)));
  if (!symbols) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  U32 n = 0;
  for (U32 i = 0; i < file->sectionCount; ++i) {
    const ELF_SECTION_HEADER& s = file->sections[i];
    if (!IsSymbolTable(s))
      continue;
    const U8* data = ElfSectionBytes(file, i);
    // An entry size of 8 copies only name and value and leaves the rest zero from calloc; one of
    // 24 copies the first 16 bytes and still steps by 24.
    const U32 take = s.sh_entsize < sizeof(ELF_SYMBOL) ? s.sh_entsize : sizeof(ELF_SYMBOL);
    for (U32 k = 0; k < s.sh_size / s.sh_entsize; ++k)
      std::memcpy(&symbols[n++], data + static_cast<U64>(k) * s.sh_entsize, take);
  }
  if (file->bigEndian) {
    for (U32 i = 0; i < n; ++i) {
      symbols[i].st_name = ElfSwap32(symbols[i].st_name);
      symbols[i].st_value = ElfSwap32(symbols[i].st_value);
      symbols[i].st_size = ElfSwap32(symbols[i].st_size);
      symbols[i].st_shndx = ElfSwap16(symbols[i].st_shndx);
    }
  }
  file->symbols = symbols;
  file->symCount = n;
  return 0;
}

int SortSymsByAddr(ELF_FILE* file)
{
  if (file->symCount == 0)
    return 0;
  auto** sorted = static_cast<ELF_SYMBOL**>(std::malloc(file->symCount * sizeof(ELF_SYMBOL*)));
  if (!sorted) {
    ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
    return -1;
  }
  for (U32 i = 0; i < file->symCount; ++i)
    sorted[i] = &file->symbols[i];
  // Stable, so symbols with equal values keep their order in the symbols array.
  std::stable_sort(sorted, sorted + file->symCount,
                   [](const ELF_SYMBOL* a, const ELF_SYMBOL* b) { return a->st_value < b->st_value; });
  file->sortedSyms = sorted;
  return 0;
}

void InferObjectSizes(ELF_FILE* file)
{
  ELF_SYMBOL** sorted = file->sortedSyms;
  const U32 n = file->symCount;
  for (U32 pos = 0; pos < n; ++pos) {
    ELF_SYMBOL& s = *sorted[pos];
    if (s.st_size != 0 || ElfSymbolType(s) != ELF_STT_OBJECT)
      continue;
    for (U32 k = pos + 1; k < n && k <= pos + kObjectLookAhead; ++k) {
      const ELF_SYMBOL& next = *sorted[k];
      // Symbols at the same address would give size 0, so the scan goes on to the first higher
      // one, whatever its type.
      if (next.st_value <= s.st_value)
        continue;
      U32 end = 0;
      // A next symbol beyond the section's end says nothing about this object, whose size then
      // stays 0.
      if (SectionEnd(file, s, &end) && next.st_value <= end) {
        U32 size = next.st_value - s.st_value;
        // The size is passed by pointer, and whatever the call leaves in it is stored below.
        if (size > kMaxInferredSize)
          ELF_RejectSymbolSize(&size, s.st_value);
        s.st_size = size;
      }
      break;
    }
  }
}

void InferFuncSizes(ELF_FILE* file)
{
  ELF_SYMBOL** sorted = file->sortedSyms;
  const U32 n = file->symCount;
  const U32 alignment = ELF_GetInstAlignment();
  // nextFunc[p]: the first function at position p or later; -1 when none.
  // groupEnd[p]: the first position whose value is above that of position p.
  // Both make the search for the next function linear over the whole table.
  std::vector<I32> nextFunc(n + 1, -1);
  std::vector<U32> groupEnd(n);
  // Runs backwards because each position takes its answer from the one after it. The extra element
  // nextFunc[n] stays -1 and serves groups that reach the end of the table. Values 0x10, 0x10,
  // 0x20 give groupEnd 2, 2, 3.
  for (U32 p = n; p-- > 0;) {
    nextFunc[p] = IsFunction(*sorted[p]) ? static_cast<I32>(p) : nextFunc[p + 1];
    groupEnd[p] = p + 1 < n && sorted[p + 1]->st_value == sorted[p]->st_value ? groupEnd[p + 1]
                                                                                : p + 1;
  }
  for (U32 pos = 0; pos < n; ++pos) {
    ELF_SYMBOL& s = *sorted[pos];
    U32 rawSectionEnd = 0;
    if (s.st_size != 0 || !IsFunction(s) || !SectionEnd(file, s, &rawSectionEnd))
      continue;
    const U32 start = AlignDown(s.st_value, alignment);
    const U32 sectionEnd = AlignDown(rawSectionEnd, alignment);
    // Without this test the unsigned subtraction below could wrap to a huge size.
    if (sectionEnd <= start)
      continue;
    // Starting after the whole group skips aliases at the same value, which would otherwise end
    // the function where it begins.
    const I32 next = nextFunc[groupEnd[pos]];
    U32 end = sectionEnd;
    if (next >= 0)
      end = AlignDown(std::min(sorted[next]->st_value, rawSectionEnd), alignment);
    // With alignment 2, a function at 0x8001 followed by one at 0x8041 runs from 0x8000 to 0x8040
    // and gets size 0x40. A next function past the section's end is cut off at that end.
    U32 size = end - start;
    if (size > kMaxInferredSize)
      ELF_RejectSymbolSize(&size, start);
    s.st_size = size;
  }
}

const char* NameOf(const ELF_FILE* file, const ELF_SYMBOL& s)
{
  return file->strtabIndex < 0 ? nullptr
                               : ElfSectionText(file, static_cast<U32>(file->strtabIndex), s.st_name);
}

bool EntersFuncList(const ELF_FILE* file, const ELF_SYMBOL& s)
{
  // Values 0 and 1 both mean address 0, without and with the Thumb bit.
  if (!IsFunction(s) || s.st_value < 2 || file->strtabIndex < 0)
    return false;
  const char* name = NameOf(file, s);
  return !name || (name[0] != '?' && name[0] != '$');  // skips mapping symbols such as "$t"
}

int BuildFuncList(ELF_FILE* file)
{
  ELF_PTR_ARRAY list{};
  ELF_PtrArrayResize(&list, 4);
  // Only a starting value: previous is not compared until the list holds an element, and from then
  // on it is the last one listed.
  const ELF_SYMBOL* previous = file->symCount ? &file->symbols[0] : nullptr;
  for (U32 pos = 0; pos < file->symCount; ++pos) {
    const ELF_SYMBOL* s = file->sortedSyms[pos];
    if (!EntersFuncList(file, *s))
      continue;
    if (list.count == 0 || s->st_value != previous->st_value) {
      // Sorting puts equal values side by side, so comparing with the last listed function is
      // enough to find duplicates. The larger size wins, and on a tie the earlier symbol: sizes 8,
      // 32, 32 at one value keep the first 32.
      ELF_PtrArrayAppend(&list, reinterpret_cast<U64>(s));
    } else if (s->st_size > previous->st_size ||
               (s->st_size == previous->st_size && s < previous)) {
      list.items[list.count - 1] = reinterpret_cast<U64>(s);
    } else {
      continue;
    }
    previous = s;
  }
  if (list.count > 0) {
    file->funcList = static_cast<ELF_SYMBOL**>(std::malloc(list.count * sizeof(ELF_SYMBOL*)));
    if (!file->funcList) {
      ELF_PtrArrayFree(&list);
      ELF_ReportError(ELF_ERR_OUT_OF_MEMORY);
      return -1;
    }
    for (I32 i = 0; i < list.count; ++i)
      file->funcList[i] = reinterpret_cast<ELF_SYMBOL*>(list.items[i]);
    file->funcCount = static_cast<U32>(list.count);
  }
  ELF_PtrArrayFree(&list);
  return 0;
}

}  // namespace

const char* ElfSymbolName(const ELF_FILE* file, U32 index)
{
  return index < file->symCount ? NameOf(file, file->symbols[index]) : nullptr;
}

int ELF_ReadSymbols(ELF_FILE* file)
{
  if (CopySymbols(file) < 0 || SortSymsByAddr(file) < 0)
    return -1;
  // A file without symbols is no error; its function list is simply not built.
  if (file->symCount == 0)
    return 0;
  InferObjectSizes(file);
  // Sizes must be settled before the list is built, since BuildFuncList chooses between functions
  // at one address by size.
  InferFuncSizes(file);
  return BuildFuncList(file);
}

void ElfFreeSymbols(ELF_FILE* file)
{
  // Pointers and counts are reset as well, so a repeated call frees only nulls and lookups find an
  // empty table.
  std::free(file->funcList);
  std::free(file->sortedSyms);
  std::free(file->symbols);
  file->funcList = nullptr;
  file->sortedSyms = nullptr;
  file->symbols = nullptr;
  file->funcCount = 0;
  file->symCount = 0;
}

U32 ELF_GetSymCount(ELF_FILE* file)
{
  ELF_FILE* f = ElfValidOpen(file);
  return f ? f->symCount : 0;
}

U32 ELF_GetSymCountUnchecked(ELF_FILE* file)
{
  ELF_FILE* f = ElfValid(file);
  return f ? f->symCount : 0;
}

const ELF_SYMBOL* ELF_GetSymEntry(ELF_FILE* file, U32 index)
{
  ELF_FILE* f = ElfValid(file);
  return f && index < f->symCount ? &f->symbols[index] : nullptr;
}

U32 ELF_GetFuncSymCount(ELF_FILE* file)
{
  ELF_FILE* f = ElfValidOpen(file);
  return f ? f->funcCount : 0;
}

I32 ELF_GetFuncSym(ELF_FILE* file, I32 position)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || position < 0 || static_cast<U32>(position) >= f->funcCount)
    return -1;
  // Turns a position in the address-ordered function list into an index into the symbols array.
  return static_cast<I32>(f->funcList[position] - f->symbols);
}

I32 ELF_FindSymByAddr(ELF_FILE* file, U32 address, bool containingOnly)
{
  ELF_FILE* f = ElfValid(file);
  if (!f || f->funcCount == 0)
    return -1;
  // A Thumb function's value carries bit 0: the key then matches it exactly,
  // and any other address falls just above the function that starts there.
  const U32 key = address | 1;
  ELF_SYMBOL** begin = f->funcList;
  ELF_SYMBOL** end = f->funcList + f->funcCount;
  // Finds the first function above the key, so the one before it is the nearest at or below. None
  // before it means the address precedes every listed function.
  ELF_SYMBOL** above =
      std::upper_bound(begin, end, key, [](U32 k, const ELF_SYMBOL* s) { return k < s->st_value; });
  if (above == begin)
    return -1;
  const ELF_SYMBOL* s = *(above - 1);
  // For value 0x8001 and size 0x40, address 0x803E gives key 0x803F and is inside, while 0x8040
  // gives 0x8041 and is outside. The 64-bit sum keeps a function near the top of memory from
  // wrapping.
  const bool contains = key < static_cast<U64>(s->st_value) + s->st_size;
  if (!contains && containingOnly)
    return -1;
  return static_cast<I32>(s - f->symbols);
}
