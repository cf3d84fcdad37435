// Call-frame information of .debug_frame: the CIE and FDE lists, the rule of
// the canonical frame address and the register rules at an address.
#include "symbols/elf/ElfDwarf.h"

#include <dwarf.h>

#include <mutex>
#include <vector>

namespace {

// Loads the call-frame lists through libdwarf and turns the unwind rules at an address into
// ELF_SYM_LOC records. ELF_InitCallFrames must run first: it stores the lists and counts in the
// file's ELF_DEBUG, where the other functions find them until ElfFreeCallFrames hands them back.
// Rule queries go through ElfFdeAt to find the entry covering the address, then have ELF_RuleToLoc
// translate what the library returns. Library errors go to ElfDwarfFail, and callers get an empty
// or zero result.
const U32 kMaxRegRules = 16400;

}  // namespace

// Null covers both an address no entry describes, which is ordinary and stays silent, and a
// library error, which is reported.
Dwarf_Fde ElfFdeAt(ELF_FILE* file, U32 address)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !file->dwarf || !debug->fdes || debug->fdeCount == 0)
    return nullptr;
  Dwarf_Fde fde = nullptr;
  Dwarf_Addr low = 0, high = 0;
  Dwarf_Error error = nullptr;
  const int res = dwarf_get_fde_at_pc(debug->fdes, address, &fde, &low, &high, &error);
  if (res == DW_DLV_ERROR)
    ElfDwarfFail(file->dwarf, error, "dwarf_get_fde_at_pc");
  return res == DW_DLV_OK ? fde : nullptr;
}

// Translates one libdwarf rule into a single location piece. The order of the tests matters: the
// same-value marker is checked before the value type, and the stack pointer's column is taken as
// the CFA rule before the general saved-in-memory case. Expression rules and unknown value types
// are logged and return before `count` is set to 1.
void ELF_RuleToLoc(ELF_SYM_LOC* out, U32 valueType, U32 offsetRelevant, U32 reg, U32 ruleRegister, I32 offset)
{
  *out = ELF_SYM_LOC{};
  ELF_LOC_PIECE& p = out->pieces[0];
  if (ruleRegister == ELF_REG_SAME_VALUE) {
    p.kind = ELF_LOC_REG;
    p.reg = reg;
  } else if (valueType == DW_EXPR_VAL_OFFSET) {
    // The register's value is the CFA plus the offset itself; nothing is read from memory, unlike
    // ELF_LOC_CFA_INDIRECT below.
    p.kind = ELF_LOC_CFA_OFFSET;
    p.offset = offset;
  } else if (valueType == DW_EXPR_EXPRESSION) {
    ELF_LogError(ELF_ERR_EXPR_RULE);
    return;
  } else if (valueType == DW_EXPR_VAL_EXPRESSION) {
    ELF_LogError(ELF_ERR_VAL_EXPR_RULE);
    return;
  } else if (valueType != DW_EXPR_OFFSET) {
    ELF_LogError(ELF_ERR_CFI_VALUE_TYPE);
    return;
  } else if (!offsetRelevant) {
    // Without a relevant offset the value simply sits in another register.
    p.kind = ELF_LOC_REG;
    p.reg = ruleRegister;
  } else if (reg == ELF_GetSpRegIndex()) {
    // The CFA rule (given for the stack pointer): a register plus an offset.
    p.kind = ELF_LOC_REG_OFFSET;
    p.reg = ruleRegister;
    p.offset = offset;
  } else {
    // The value was saved in memory at CFA plus offset: for register 14 with offset -4, it is read
    // from the word just below the CFA.
    p.kind = ELF_LOC_CFA_INDIRECT;
    p.offset = offset;
  }
  out->count = 1;
}

// Returns 0 also when the file has no frame entries, leaving the lists unset; -1 means no debug
// data or a library error.
int ELF_InitCallFrames(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || !file->dwarf)
    return -1;
  // ELF_GetRegRules multiplies the CFA offset by this factor.
  if (ELF_FindSectionByName(file, ".note.iar") >= 0)
    debug->spFactor = 4;
  Dwarf_Cie* cies = nullptr;
  Dwarf_Fde* fdes = nullptr;
  Dwarf_Signed cieCount = 0, fdeCount = 0;
  Dwarf_Error error = nullptr;
  const int res = dwarf_get_fde_list(file->dwarf, &cies, &cieCount, &fdes, &fdeCount, &error);
  if (res == DW_DLV_NO_ENTRY)
    return 0;
  if (res != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_fde_list");
    return -1;
  }
  debug->cies = reinterpret_cast<Dwarf_Cie_s**>(cies);
  debug->fdes = reinterpret_cast<Dwarf_Fde_s**>(fdes);
  debug->cieCount = static_cast<U32>(cieCount);
  debug->fdeCount = static_cast<U32>(fdeCount);
  Dwarf_Signed dataAlign = 0;
  Dwarf_Half raRegister = 0;
  // The return-address column is taken from the first CIE and stands for the whole file; the data
  // alignment is fetched just because ElfCieInfo delivers both.
  if (cieCount > 0 && ElfCieInfo(file->dwarf, cies[0], &dataAlign, &raRegister))
    debug->raRegister = raRegister;
  return 0;
}

bool ElfCieInfo(Dwarf_Debug dbg, Dwarf_Cie cie, Dwarf_Signed* dataAlign, Dwarf_Half* raRegister)
{
  Dwarf_Unsigned bytes = 0, codeAlign = 0, initialLength = 0;
  Dwarf_Small version = 0;
  char* augmenter = nullptr;
  Dwarf_Half offsetSize = 0;
  Dwarf_Ptr initial = nullptr;
  Dwarf_Error error = nullptr;
  if (dwarf_get_cie_info_b(cie, &bytes, &version, &augmenter, &codeAlign, dataAlign, raRegister, &initial,
                           &initialLength, &offsetSize, &error) == DW_DLV_OK)
    return true;
  ElfDwarfFail(dbg, error, "dwarf_get_cie_info_b");
  return false;
}

// Needs file->dwarf still open, since the library frees the lists through it. Clearing the
// pointers and counts makes a second call harmless and lets later lookups find no entries.
void ElfFreeCallFrames(ELF_FILE* file)
{
  ELF_DEBUG* debug = file->debug;
  if (debug && debug->cies && file->dwarf)
    dwarf_fde_cie_list_dealloc(file->dwarf, reinterpret_cast<Dwarf_Cie*>(debug->cies),
                               static_cast<Dwarf_Signed>(debug->cieCount),
                               reinterpret_cast<Dwarf_Fde*>(debug->fdes),
                               static_cast<Dwarf_Signed>(debug->fdeCount));
  if (debug) {
    debug->cies = nullptr;
    debug->fdes = nullptr;
    debug->cieCount = 0;
    debug->fdeCount = 0;
  }
}

U32 ELF_GetFdeCount(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->fdeCount : 0;
}

U32 ELF_GetCieCount(ELF_FILE* file)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  return debug ? debug->cieCount : 0;
}

// `start` and `end` are written on success alone; `end` is exclusive.
bool ELF_GetFdeRange(ELF_FILE* file, U32 i, U32* start, U32* end)
{
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug || i >= debug->fdeCount)
    return false;
  Dwarf_Addr low = 0;
  Dwarf_Unsigned length = 0;
  Dwarf_Ptr bytes = nullptr;
  Dwarf_Unsigned byteLength = 0;
  Dwarf_Off cieOffset = 0, fdeOffset = 0;
  Dwarf_Signed cieIndex = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_get_fde_range(reinterpret_cast<Dwarf_Fde*>(debug->fdes)[i], &low, &length, &bytes, &byteLength,
                          &cieOffset, &cieIndex, &fdeOffset, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_fde_range");
    return false;
  }
  *start = static_cast<U32>(low);
  // Added in 64 bits so that a range reaching the top of the address space does not wrap:
  // 0xFFFFFF00 plus 0x100 becomes 0xFFFFFFFF instead of 0.
  const U64 e = low + length;
  *end = e > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<U32>(e);
  return true;
}

// Leaves `out` empty when no entry covers the address or the library fails.
void ELF_GetCfaRule(ELF_SYM_LOC* out, ELF_FILE* file, U32 address)
{
  *out = ELF_SYM_LOC{};
  ELF_DEBUG* debug = ElfDebugOf(file);
  if (!debug)
    return;
  // One entry is remembered per file, which spares repeated queries at the same address the
  // library lookup.
  if (debug->cfaCached && debug->cfaCacheAddr == address) {
    *out = debug->cfaCache;
    return;
  }
  Dwarf_Fde fde = ElfFdeAt(file, address);
  if (!fde)
    return;
  Dwarf_Small valueType = 0;
  Dwarf_Signed offsetRelevant = 0, reg = 0, offset = 0;
  Dwarf_Ptr block = nullptr;
  Dwarf_Addr rowPc = 0, nextPc = 0;
  Dwarf_Bool moreRows = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_get_fde_info_for_cfa_reg3_b(fde, address, &valueType, &offsetRelevant, &reg, &offset, &block, &rowPc,
                                        &moreRows, &nextPc, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_fde_info_for_cfa_reg3_b");
    return;
  }
  // Passing the stack-pointer index as the register steers ELF_RuleToLoc to its
  // register-plus-offset form, which is how a CFA is expressed.
  ELF_RuleToLoc(out, valueType, offsetRelevant != 0, ELF_GetSpRegIndex(), static_cast<U32>(reg),
                static_cast<I32>(offset));
  // Failed lookups return earlier and are not cached, but an expression rule is, with its empty
  // result.
  debug->cfaCached = true;
  debug->cfaCacheAddr = address;
  debug->cfaCache = *out;
}

// Fills out[0] up to the returned count, which may be lower than requested because of the cap. A
// return of 0 on failure leaves `out` untouched.
U32 ELF_GetRegRules(ELF_FILE* file, U32 address, U32 count, ELF_SYM_LOC* out)
{
  if (!out)
    return 0;
  if (count > kMaxRegRules)
    count = kMaxRegRules;
  ELF_DEBUG* debug = ElfDebugOf(file);
  Dwarf_Fde fde = debug ? ElfFdeAt(file, address) : nullptr;
  if (!fde)
    return 0;
  // The rule table kept between calls.
  static std::mutex tableLock;
  static std::vector<Dwarf_Regtable_Entry3> rules;
  // Held to the end, because the library writes into the shared vector and the loop below reads
  // from it.
  std::lock_guard<std::mutex> lock(tableLock);
  if (rules.size() < count)
    rules.resize(count);
  // Columns past the library's own table keep their callers' values.
  for (U32 r = 0; r < count; ++r)
    rules[r] = Dwarf_Regtable_Entry3{0, DW_EXPR_OFFSET, static_cast<Dwarf_Half>(ELF_REG_SAME_VALUE), 0, nullptr};
  Dwarf_Regtable3 table{};
  table.rt3_reg_table_size = static_cast<Dwarf_Half>(count < 0xFFFF ? count : 0xFFFF);
  table.rt3_rules = rules.data();
  Dwarf_Addr rowPc = 0;
  Dwarf_Error error = nullptr;
  if (dwarf_get_fde_info_for_all_regs3(fde, address, &table, &rowPc, &error) != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_get_fde_info_for_all_regs3");
    return 0;
  }
  const U32 sp = ELF_GetSpRegIndex();
  for (U32 r = 0; r < count; ++r) {
    // The library delivers the CFA rule apart from the register columns; it takes the stack
    // pointer's place in the output.
    Dwarf_Regtable_Entry3 rule = r == sp ? table.rt3_cfa_rule : rules[r];
    // The field is unsigned but carries signed offsets, so it is converted before scaling; with a
    // factor of 4, an offset of 2 becomes 8.
    I64 offset = static_cast<I64>(rule.dw_offset_or_block_len);
    if (r == sp)
      offset *= debug->spFactor;
    ELF_RuleToLoc(&out[r], rule.dw_value_type, rule.dw_offset_relevant, r, rule.dw_regnum,
                  static_cast<I32>(offset));
  }
  return count;
}
