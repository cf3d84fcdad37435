// DWARF location operations into location pieces. A few operation shapes
// make a place or a value the core plug-ins and the device jobs read as they
// are; a description holding any other operation is kept as its bytes, for
// the evaluator to compute at read time with the frame's registers and the
// target's memory.
#include "symbols/elf/ElfLocDwarf.h"

#include <dwarf.h>

#include <cstring>

namespace {

const U32 kMaxPieces = 2;

ELF_BASE_LOC BaseOf(const ELF_LOC_PIECE& p)
{
  return ELF_BASE_LOC{p.kind, p.address, p.reg, p.offset};
}

// DW_OP_bregN and DW_OP_bregx: a register plus an offset in a frame base,
// the memory there anywhere else.
void RegisterPlusOffset(U16 attribute, U32 reg, I32 offset, ELF_LOC_PIECE* out)
{
  if (attribute == DW_AT_frame_base) {
    out->kind = ELF_LOC_REG_OFFSET;
    out->reg = reg;
    out->offset = offset;
  } else {
    out->kind = ELF_LOC_REG_INDIRECT;
    out->base = ELF_BASE_LOC{ELF_LOC_REG_OFFSET, 0, reg, offset};
  }
}

int EntryValue(ELF_FILE* file, U32 pc, U16 attribute, Dwarf_Unsigned length, Dwarf_Unsigned block,
               ELF_LOC_PIECE* out)
{
  if (length == 0 || block == 0) {
    ELF_ReportDwarfError(ELF_DWARF_ERR_ARGUMENT, "dwarf_loclist_from_expr", nullptr);
    return 0;
  }
  ELF_SYM_LOC inner{};
  if (ELF_TranslateExpr(file, reinterpret_cast<const U8*>(static_cast<uintptr_t>(block)),
                        static_cast<U32>(length), pc, attribute, &inner) == 0 && inner.count > 0) {
    out->kind = ELF_LOC_ENTRY_VALUE;
    out->base = BaseOf(inner.pieces[0]);
  } else {
    ELF_LogError(ELF_ERR_ENTRY_VALUE);
  }
  return 0;
}

// Operations the translation turns into pieces (or piece sizes).
bool IsTranslatable(Dwarf_Small atom)
{
  if ((atom >= DW_OP_lit0 && atom <= DW_OP_lit31) || (atom >= DW_OP_reg0 && atom <= DW_OP_breg31))
    return true;
  switch (atom) {
  case DW_OP_addr:
  case DW_OP_const1u:
  case DW_OP_const1s:
  case DW_OP_const2u:
  case DW_OP_const2s:
  case DW_OP_const4u:
  case DW_OP_const4s:
  case DW_OP_const8u:
  case DW_OP_const8s:
  case DW_OP_constu:
  case DW_OP_consts:
  case DW_OP_regx:
  case DW_OP_fbreg:
  case DW_OP_bregx:
  case DW_OP_plus_uconst:
  case DW_OP_call_frame_cfa:
  case DW_OP_implicit_value:
  case DW_OP_entry_value:
  case DW_OP_GNU_entry_value:
  case DW_OP_piece:
  case DW_OP_stack_value:
    return true;
  default:
    return false;
  }
}

// The shapes whose pieces mean what the operations compute: one operation,
// optionally plus a constant, optionally made a value, each part ended by a
// piece, at most two parts. Two places in a row without a piece between
// them, or an entry value whose block is more than a register, would be read
// as something else.
bool IsSimpleShape(const ElfLocOp* ops, U32 count)
{
  U32 inPart = 0, parts = 0;
  for (U32 i = 0; i < count; ++i) {
    const Dwarf_Small atom = ops[i].atom;
    if (atom == DW_OP_piece) {
      inPart = 0;
      continue;
    }
    if (atom == DW_OP_entry_value || atom == DW_OP_GNU_entry_value) {
      const U8* block = reinterpret_cast<const U8*>(static_cast<uintptr_t>(ops[i].operand2));
      if (ops[i].operand != 1 || !block || block[0] < DW_OP_reg0 || block[0] > DW_OP_reg31)
        return false;
    }
    const bool addition = atom == DW_OP_plus_uconst && inPart == 1;
    const bool value = atom == DW_OP_stack_value && inPart >= 1;
    if (!addition && !value && inPart != 0)
      return false;
    if (inPart++ == 0 && ++parts > kMaxPieces)
      return false;
  }
  return true;
}

}  // namespace

int ELF_TranslateLocOp(ELF_FILE* file, U32 pc, U16 attribute, Dwarf_Small atom, Dwarf_Unsigned operand,
                       Dwarf_Unsigned operand2, ELF_LOC_PIECE* out)
{
  *out = ELF_LOC_PIECE{};
  if (atom >= DW_OP_lit0 && atom <= DW_OP_lit31) {
    out->kind = ELF_LOC_CONST;
    out->value = static_cast<U64>(atom - DW_OP_lit0);
    return 0;
  }
  if (atom >= DW_OP_reg0 && atom <= DW_OP_reg31) {
    out->kind = ELF_LOC_REG;
    out->reg = atom - DW_OP_reg0;
    return 0;
  }
  if (atom >= DW_OP_breg0 && atom <= DW_OP_breg31) {
    RegisterPlusOffset(attribute, atom - DW_OP_breg0, static_cast<I32>(operand), out);
    return 0;
  }
  switch (atom) {
  case DW_OP_addr:
    out->kind = ELF_LOC_MEM;
    out->address = static_cast<U32>(operand);
    return 0;
  case DW_OP_const1u:
  case DW_OP_const1s:
  case DW_OP_const2u:
  case DW_OP_const2s:
  case DW_OP_const4u:
  case DW_OP_const4s:
  case DW_OP_const8u:
  case DW_OP_const8s:
  case DW_OP_constu:
  case DW_OP_consts:
    out->kind = ELF_LOC_CONST;
    out->value = operand;
    return 0;
  case DW_OP_regx:
    out->kind = ELF_LOC_REG;
    out->reg = static_cast<U32>(operand);
    return 0;
  case DW_OP_fbreg:
    out->kind = ELF_LOC_BP_INDIRECT;
    out->offset = static_cast<I32>(operand);
    return 0;
  case DW_OP_bregx:
    RegisterPlusOffset(attribute, static_cast<U32>(operand), static_cast<I32>(operand2), out);
    return 0;
  case DW_OP_plus_uconst:
    out->kind = ELF_LOC_PARENT_LOC;
    out->offset = static_cast<I32>(operand);
    return 0;
  case DW_OP_call_frame_cfa:
    if (ElfValid(file)) {
      ELF_SYM_LOC cfa;
      ELF_GetCfaRule(&cfa, file, pc);
      *out = cfa.pieces[0];
    }
    return 0;
  case DW_OP_implicit_value: {
    Dwarf_Unsigned size = operand;
    if (size > 8) {
      ELF_LogError(ELF_ERR_IMPLICIT_VALUE_SIZE);
      size = 8;
    }
    out->kind = ELF_LOC_CONST;
    if (operand2 != 0)
      std::memcpy(&out->value, reinterpret_cast<const void*>(static_cast<uintptr_t>(operand2)), size);
    return 0;
  }
  case DW_OP_entry_value:
  case DW_OP_GNU_entry_value:
    return EntryValue(file, pc, attribute, operand, operand2, out);
  default:
    return -1;
  }
}

int ELF_TranslateLocDesc(ELF_FILE* file, U32 pc, U16 attribute, Dwarf_Locdesc_c desc, U32 opCount,
                         ELF_SYM_LOC* out)
{
  if (!desc || opCount == 0)
    return -1;
  std::vector<ElfLocOp> ops(opCount);
  for (U32 i = 0; i < opCount; ++i) {
    Dwarf_Unsigned operand3 = 0, branch = 0;
    Dwarf_Error error = nullptr;
    if (dwarf_get_location_op_value_c(desc, i, &ops[i].atom, &ops[i].operand, &ops[i].operand2, &operand3, &branch,
                                      &error) != DW_DLV_OK) {
      ElfDwarfFail(file ? file->dwarf : nullptr, error, "dwarf_get_location_op_value_c");
      return -1;
    }
  }
  return ELF_TranslateLocOps(file, pc, attribute, ops.data(), opCount, out);
}

int ELF_TranslateLocOps(ELF_FILE* file, U32 pc, U16 attribute, const ElfLocOp* ops, U32 count, ELF_SYM_LOC* out)
{
  if (!ops || count == 0)
    return -1;
  ELF_SYM_LOC loc{};
  Dwarf_Small lastAtom = 0;
  bool untranslatable = false;
  for (U32 i = 0; i < count && !untranslatable; ++i)
    untranslatable = !IsTranslatable(ops[i].atom);
  // Only the simple shapes become pieces: computed ones are evaluated later.
  if (untranslatable || !IsSimpleShape(ops, count)) {
    std::vector<U8> bytes;
    if (!ElfEncodeLocOps(ops, count, &bytes)) {
      ELF_LogError(ELF_ERR_LOC_ELEMENT);
      return -1;
    }
    loc.count = 1;
    loc.pieces[0] = ElfKeepLocExpr(file, bytes);
    if (loc.pieces[0].kind == ELF_LOC_NONE)
      return -1;
    if (out)
      *out = loc;
    return 0;
  }
  for (U32 i = 0; i < count; ++i) {
    const Dwarf_Small atom = ops[i].atom;
    const Dwarf_Unsigned operand = ops[i].operand, operand2 = ops[i].operand2;
    lastAtom = atom;
    ELF_LOC_PIECE piece;
    if (ELF_TranslateLocOp(file, pc, attribute, atom, operand, operand2, &piece) == 0) {
      if (loc.count == kMaxPieces) {
        ELF_LogError(ELF_ERR_TOO_MANY_PIECES);
        break;
      }
      loc.pieces[loc.count++] = piece;
    } else if (atom == DW_OP_piece) {
      if (loc.count >= 1)
        loc.pieces[loc.count - 1].size = static_cast<U32>(operand);
    } else if (atom == DW_OP_bit_piece) {
      ELF_LogError(ELF_ERR_UNALIGNED_PIECE);
    } else if (atom != DW_OP_stack_value) {
      ELF_LogError(ELF_ERR_LOC_ELEMENT);
      untranslatable = true;
    }
  }
  // The operations left out would have computed something else: no location.
  if (untranslatable || loc.count == 0)
    return -1;
  if (loc.count == 2 && loc.pieces[1].kind == ELF_LOC_PARENT_LOC) {
    ELF_LOC_PIECE& first = loc.pieces[0];
    const I32 n = loc.pieces[1].offset;
    if (first.kind == ELF_LOC_MEM) {
      first.address += static_cast<U32>(n);
    } else if (first.kind == ELF_LOC_REG) {
      first.kind = ELF_LOC_REG_OFFSET;
      first.offset = n;
    } else {
      first.offset += n;
    }
    first.size = loc.pieces[1].size ? loc.pieces[1].size : first.size;
    loc.pieces[1] = ELF_LOC_PIECE{};
    loc.count = 1;
  }
  if (lastAtom == DW_OP_stack_value && loc.count == 1) {
    ELF_LOC_PIECE& p = loc.pieces[0];
    if (p.kind == ELF_LOC_REG_INDIRECT) {
      // The value is the base register plus its offset: the base stays.
      p.base.offset += p.offset;
      p.offset = 0;
      p.kind = ELF_LOC_STACK_VALUE;
    } else if (p.kind != ELF_LOC_NONE && p.kind != ELF_LOC_CONST && p.kind != ELF_LOC_ENTRY_VALUE) {
      // A constant and an entry value already are values; an empty piece
      // stays empty.
      p.base = BaseOf(p);
      p.kind = ELF_LOC_STACK_VALUE;
    }
  }
  if (out)
    *out = loc;
  return 0;
}

int ELF_SelectLocDesc(ELF_FILE* file, const std::vector<ElfLocDesc>& list, U32 pc, U16 attribute,
                      ELF_SYM_LOC* out)
{
  if (!out)
    return -1;
  *out = ELF_SYM_LOC{};
  const bool anyPc = pc == 0 || pc == 0xFFFFFFFF;
  for (const ElfLocDesc& d : list) {
    if (!d.desc || d.opCount == 0)
      continue;
    bool taken = anyPc || !d.hasRange;
    if (!taken) {
      // Absolute addresses from the library: no base is added again.
      const U64 low = d.low & 0xFFFFFFFF;
      const U64 high = d.high > 0xFFFFFFFF ? 0xFFFFFFFF : d.high;
      taken = low == high ? pc == low : low <= pc && pc < high;
    }
    if (taken)
      return ELF_TranslateLocDesc(file, pc, attribute, d.desc, d.opCount, out);
  }
  return -1;
}

void ElfReadLocList(ELF_FILE* file, Dwarf_Loc_Head_c head, Dwarf_Unsigned count, std::vector<ElfLocDesc>* out)
{
  out->reserve(count);
  for (Dwarf_Unsigned i = 0; i < count; ++i) {
    Dwarf_Small lle = 0, source = 0;
    Dwarf_Unsigned rawLow = 0, rawHigh = 0, opCount = 0, exprOffset = 0, descOffset = 0;
    Dwarf_Bool unavailable = 0;
    Dwarf_Addr low = 0, high = 0;
    Dwarf_Locdesc_c desc = nullptr;
    Dwarf_Error error = nullptr;
    if (dwarf_get_locdesc_entry_d(head, i, &lle, &rawLow, &rawHigh, &unavailable, &low, &high, &opCount, &desc,
                                  &source, &exprOffset, &descOffset, &error) != DW_DLV_OK) {
      ElfDwarfFail(file->dwarf, error, "dwarf_get_locdesc_entry_d");
      return;
    }
    // End-of-list and base-address entries carry no operations. A single
    // expression (source 0) covers every PC.
    if (!unavailable && opCount != 0)
      out->push_back(ElfLocDesc{desc, static_cast<U32>(opCount), source != 0, low, high});
  }
}

int ELF_TranslateExpr(ELF_FILE* file, const U8* bytes, U32 length, U32 pc, U16 attribute, ELF_SYM_LOC* out)
{
  if (out)
    *out = ELF_SYM_LOC{};
  if (!ElfValid(file) || !file->dwarf || !bytes || length == 0)
    return -1;
  Dwarf_Loc_Head_c head = nullptr;
  Dwarf_Unsigned count = 0;
  Dwarf_Error error = nullptr;
  int read = DW_DLV_ERROR;
  {
    ElfLocReadScope scope;
    read = dwarf_loclist_from_expr_c(file->dwarf, const_cast<U8*>(bytes), length, 4, 4, 5, &head, &count, &error);
  }
  if (read != DW_DLV_OK) {
    ElfDwarfFail(file->dwarf, error, "dwarf_loclist_from_expr_c");
    return -1;
  }
  std::vector<ElfLocDesc> list;
  ElfReadLocList(file, head, count, &list);
  ELF_SYM_LOC loc;
  const int res = ELF_SelectLocDesc(file, list, pc, attribute, &loc);
  dwarf_loc_head_c_dealloc(head);
  if (res == 0 && out)
    *out = loc;
  return res;
}
