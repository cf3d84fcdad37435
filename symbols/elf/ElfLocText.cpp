// Classification of locations and the short text of their first piece.
#include "symbols/elf/ElfEntry.h"
#include "symbols/elf/ElfLocation.h"

#include "core/Util.h"


namespace {

// Passed as the size for each text below, so the buffer from ELF_GetTextBuffer must hold at least
// this many bytes.
const U32 kLocTextSize = 64;

// Zero would give "-", so callers test for a zero offset first and print no sign then.
const char* Sign(I32 offset)
{
  return offset > 0 ? "+" : "-";
}

U32 Magnitude(I32 offset)
{
  // Subtracting in unsigned arithmetic keeps the lowest I32 defined, where negating it as signed
  // would overflow: -8 gives 8, and -2147483648 gives 2147483648.
  return offset < 0 ? 0u - static_cast<U32>(offset) : static_cast<U32>(offset);
}

// Compares fields instead of raw memory because the record has padding between size and value,
// whose bytes may differ in equal pieces. For ELF_LOC_EXPR, value holds the file's open time, so
// expressions kept under different open times don't match.
bool IsSamePiece(const ELF_LOC_PIECE& a, const ELF_LOC_PIECE& b)
{
  return a.kind == b.kind && a.address == b.address && a.reg == b.reg && a.offset == b.offset && a.size == b.size &&
         a.value == b.value && a.base.kind == b.base.kind && a.base.address == b.base.address &&
         a.base.reg == b.base.reg && a.base.offset == b.base.offset;
}

}  // namespace

// ELF_LOC_REG_INDIRECT is left out: its register only helps form an address, and the data lies in
// memory.
bool ELF_IsRegisterLocKind(U32 kind)
{
  return kind == ELF_LOC_REG || kind == ELF_LOC_REG_OFFSET;
}

// Constants, parent-relative places and the plain SP, BP and CFA offsets are neither memory nor
// register kinds. Entry and stack values do count here, which is why ELF_HasStaticAddr checks the
// kinds again after ELF_IsMemoryLoc.
bool ELF_IsMemoryLocKind(U32 kind)
{
  switch (kind) {
  case ELF_LOC_MEM:
  case ELF_LOC_MEM_OFFSET:
  case ELF_LOC_REG_INDIRECT:
  case ELF_LOC_SP_INDIRECT:
  case ELF_LOC_BP_INDIRECT:
  case ELF_LOC_CFA_INDIRECT:
  case ELF_LOC_ENTRY_VALUE:
  case ELF_LOC_STACK_VALUE:
    return true;
  default:
    return false;
  }
}

bool ELF_IsMixedLoc(const ELF_SYM_LOC* loc)
{
  if (!loc || loc->count == 0)
    return false;
  bool registerSeen = false, memorySeen = false;
  for (U32 i = 0; i < loc->count && i < 2; ++i) {
    if (registerSeen && memorySeen)
      return true;
    registerSeen = registerSeen || ELF_IsRegisterLocKind(loc->pieces[i].kind);
    memorySeen = memorySeen || ELF_IsMemoryLocKind(loc->pieces[i].kind);
  }
  return false;
}

bool ELF_IsRegisterLoc(const ELF_SYM_LOC* loc)
{
  if (!loc || loc->count == 0)
    return false;
  if (loc->count == 1)
    return ELF_IsRegisterLocKind(loc->pieces[0].kind);
  return ELF_IsRegisterLocKind(loc->pieces[0].kind) && !ELF_IsMixedLoc(loc);
}

bool ELF_IsMemoryLoc(const ELF_SYM_LOC* loc)
{
  if (!loc || loc->count == 0)
    return false;
  if (loc->count == 1)
    return ELF_IsMemoryLocKind(loc->pieces[0].kind);
  return ELF_IsMemoryLocKind(loc->pieces[0].kind) && !ELF_IsMixedLoc(loc);
}

bool ELF_IsSameLoc(const ELF_SYM_LOC* a, const ELF_SYM_LOC* b)
{
  if (!a || !b)
    return a == b;
  // The bound also keeps the loop inside the two-element array. Two empty records pass it and
  // compare equal.
  if (a->count != b->count || a->count > 2)
    return false;
  for (U32 i = 0; i < a->count; ++i)
    if (!IsSamePiece(a->pieces[i], b->pieces[i]))
      return false;
  return true;
}

const char* ELF_GetRegName(U32 reg)
{
  // A later call on the same thread overwrites a numbered name, so use or copy it before asking
  // for another. The buffer holds "R", six digits and the terminator.
  static thread_local char buffer[8];
  if (reg == ELF_REG_SAME_VALUE)
    return "same as caller";
  if (reg == ELF_REG_UNDEFINED)
    return "<undefined>";
  UTIL_snprintf(buffer, sizeof buffer, "R%u", reg);
  return buffer;
}

const char* ELF_GetLocText(const ELF_SYM_LOC* loc)
{
  char* text = ELF_GetTextBuffer();
  text[0] = '\0';
  if (!loc || loc->count == 0) {
    UTIL_snprintf(text, kLocTextSize, "N/A");
    return text;
  }
  const ELF_LOC_PIECE& p = loc->pieces[0];
  const I32 off = p.offset;
  const U32 mag = Magnitude(off);
  switch (p.kind) {
  case ELF_LOC_CONST:
    UTIL_snprintf(text, kLocTextSize, "const");
    break;
  case ELF_LOC_MEM:
    // Addresses print as hexadecimal without a prefix, offsets as decimal.
    UTIL_snprintf(text, kLocTextSize, "[%X]", p.address);
    break;
  case ELF_LOC_MEM_OFFSET:
    if (off == 0)
      UTIL_snprintf(text, kLocTextSize, "[%X]", p.address);
    else
      UTIL_snprintf(text, kLocTextSize, "[%X] %s %u", p.address, Sign(off), mag);
    break;
  case ELF_LOC_REG:
    UTIL_snprintf(text, kLocTextSize, "%s", ELF_GetRegName(p.reg));
    break;
  case ELF_LOC_REG_OFFSET:
    if (off == 0)
      UTIL_snprintf(text, kLocTextSize, "%s", ELF_GetRegName(p.reg));
    else
      UTIL_snprintf(text, kLocTextSize, "%s %s %u", ELF_GetRegName(p.reg), Sign(off), mag);
    break;
  case ELF_LOC_REG_INDIRECT: {
    // The register and offset live in the base location; the piece's own
    // offset adds to it.
    const bool based = p.base.kind != ELF_LOC_NONE;
    const U32 reg = based ? p.base.reg : p.reg;
    // DW_OP_breg7 with offset 8 leaves 7 and 8 in the base and zero in the piece, giving "[R7] +
    // 8". A following DW_OP_plus_uconst 4 goes into the piece's offset, so the total becomes 12.
    const I32 total = based ? p.base.offset + p.offset : p.offset;
    if (total == 0)
      UTIL_snprintf(text, kLocTextSize, "[%s]", ELF_GetRegName(reg));
    else
      UTIL_snprintf(text, kLocTextSize, "[R%u] %s %u", reg, Sign(total), Magnitude(total));
    break;
  }
  // No brackets here: the text names the computed place itself, while the indirect kinds below
  // bracket it to mean the memory there.
  case ELF_LOC_SP_OFFSET:
  case ELF_LOC_BP_OFFSET:
  case ELF_LOC_CFA_OFFSET: {
    const char* name = p.kind == ELF_LOC_SP_OFFSET ? "SP" : p.kind == ELF_LOC_BP_OFFSET ? "BP" : "CFA";
    if (off == 0)
      UTIL_snprintf(text, kLocTextSize, "%s", name);
    else
      UTIL_snprintf(text, kLocTextSize, "%s %s %u", name, Sign(off), mag);
    break;
  }
  case ELF_LOC_SP_INDIRECT:
  case ELF_LOC_BP_INDIRECT:
  case ELF_LOC_CFA_INDIRECT: {
    const char* name = p.kind == ELF_LOC_SP_INDIRECT ? "SP" : p.kind == ELF_LOC_BP_INDIRECT ? "BP" : "CFA";
    // DW_OP_fbreg with -20 arrives as ELF_LOC_BP_INDIRECT and reads "[BP - 20]".
    if (off == 0)
      UTIL_snprintf(text, kLocTextSize, "[%s]", name);
    else
      UTIL_snprintf(text, kLocTextSize, "[%s %s %u]", name, Sign(off), mag);
    break;
  }
  case ELF_LOC_PARENT_VALUE:
  case ELF_LOC_PARENT_LOC: {
    const char* name = p.kind == ELF_LOC_PARENT_VALUE ? "Parent value" : "Parent loc";
    // A union member without a location attribute has offset 0 and reads just "Parent loc"; a
    // member at constant offset 8 reads "Parent loc + 8".
    if (off == 0)
      UTIL_snprintf(text, kLocTextSize, "%s", name);
    else
      UTIL_snprintf(text, kLocTextSize, "%s %s %u", name, Sign(off), mag);
    break;
  }
  case ELF_LOC_ENTRY_VALUE:
    UTIL_snprintf(text, kLocTextSize, "%s (on entry)", "?");
    break;
  case ELF_LOC_EXPR:
    // The piece's address is an index into the file's expression table, so it isn't printed as an
    // address.
    UTIL_snprintf(text, kLocTextSize, "expression");
    break;
  default:
    UTIL_snprintf(text, kLocTextSize, "N/A");
    break;
  }
  return text;
}
