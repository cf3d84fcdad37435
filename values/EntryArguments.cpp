/*
 * Replays how the calling convention deals out R0 to R3, to find where one parameter sits on entry
 * to its function. EntryArgumentLoc first confirms, under the store lock, that the handle is a
 * formal parameter and pc its function's entry address, and collects the parameters in order. It
 * then walks them from the first, because a parameter's registers depend on those before it, and
 * answers with an empty location once one cannot be placed. IsFrameSlotLoc is an independent test
 * of a location's kind.
 */
#include "values/EntryArguments.h"

#include "core/BaseTypes.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreLock.h"
#include "values/Symbol.h"

namespace {

constexpr U32 kTagFormalParameter = 5;
constexpr U32 kArgumentRegisters = 4;
constexpr U32 kWord = 4;

// The registers one parameter takes: 0 when this cannot tell.
U32 RegistersOf(const CSymbol& parameter, bool* evenPair)
{
  const U32 kind = parameter.GetKind();
  const U32 size = parameter.GetSize();
  *evenPair = false;
  if (kind == BASE_TYPE_FLOAT || kind == BASE_TYPE_DOUBLE || size == 0)
    return 0;
  const bool aggregate = kind == SYM_KIND_STRUCT || kind == SYM_KIND_UNION || kind == SYM_KIND_CLASS;
  if (size <= kWord)
    return 1;
  // What passes here is a scalar of exactly eight bytes, which needs the even pair.
  if (aggregate || size != 2 * kWord)
    return 0;
  *evenPair = true;
  return 2;
}

// A result too large for R0 comes back through memory whose address the
// caller passes first, in R0.
bool ReturnsThroughMemory(ELF_SYM_HANDLE function)
{
  const ELF_SYM_HANDLE type = ElfApi::GetTypeSym(function, true);
  const U32 tag = type ? ElfApi::GetSymTag(type) : 0;
  const bool aggregate = tag == ElfApi::kTagStructure || tag == ElfApi::kTagUnion || tag == ElfApi::kTagClass;
  return aggregate && ElfApi::GetSymSize(type) > kWord;
}

// The function's own parameters in their order (not those of expansions
// inlined into it).
ELF_SYM_LIST ParametersOf(ELF_SYM_HANDLE function)
{
  ELF_SYM_LIST locals;
  ElfApi::GetLocalSyms(locals, function);
  ELF_SYM_LIST parameters;
  for (ELF_SYM_HANDLE local : locals) {
    if (local && ElfApi::GetSymTag(local) == kTagFormalParameter &&
        ElfApi::GetParentScopes(local).value(0) == function)
      parameters.append(local);
  }
  return parameters;
}

ELF_LOC_PIECE RegisterPiece(U32 reg, U32 size)
{
  ELF_LOC_PIECE piece{};
  piece.kind = ELF_LOC_REG;
  piece.reg = reg;
  piece.size = size;
  return piece;
}

}  // namespace

ELF_SYM_LOC EntryArgumentLoc(ELF_SYM_HANDLE parameter, U64 pc)
{
  ELF_SYM_LIST parameters;
  ELF_SYM_HANDLE function = 0;
  {
    SymbolStoreLocker lock;
    if (!parameter || ElfApi::GetSymTag(parameter) != kTagFormalParameter)
      return ELF_SYM_LOC{};
    function = ElfApi::GetEnclosingFunc(parameter);
    if (!function || ElfApi::GetSymTag(function) != ElfApi::kTagSubprogram ||
        ElfApi::GetEntryAddr(function) != static_cast<I64>(pc))
      return ELF_SYM_LOC{};
    parameters = ParametersOf(function);
  }
  // The hidden result address uses up R0: with an eight-byte structure as result the first
  // parameter starts at R1, with a four-byte one at R0.
  U32 next = ReturnsThroughMemory(function) ? 1 : 0;
  for (int i = 0; i < parameters.size(); ++i) {
    const CSymbol symbol(parameters.at(i), ~0ull, U32(i));
    bool evenPair = false;
    const U32 count = RegistersOf(symbol, &evenPair);
    // An unplaced parameter leaves the registers of all later ones unknown, so the walk cannot
    // skip it.
    if (count == 0)
      return ELF_SYM_LOC{};
    // For (int, long long) next is 1 after the int and is rounded up to 2, giving R2 and R3; R1
    // stays unused.
    if (evenPair)
      next += next % 2;
    if (next + count > kArgumentRegisters)
      return ELF_SYM_LOC{};
    if (parameters.at(i) == parameter) {
      ELF_SYM_LOC loc{};
      loc.count = count;
      for (U32 k = 0; k < count; ++k)
        loc.pieces[k] = RegisterPiece(next + k, count == 1 ? 0 : kWord);
      return loc;
    }
    next += count;
  }
  return ELF_SYM_LOC{};
}

bool IsFrameSlotLoc(const ELF_SYM_LOC& location)
{
  // An empty location and a value split over several pieces are both refused, so pieces[0] is read
  // only when it is the whole location.
  if (location.count != 1)
    return false;
  switch (location.pieces[0].kind) {
  case ELF_LOC_BP_INDIRECT:
  case ELF_LOC_CFA_INDIRECT:
  case ELF_LOC_SP_INDIRECT:
  case ELF_LOC_REG_INDIRECT:
    return true;
  default:
    return false;
  }
}
