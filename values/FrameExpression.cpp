// A location kept as DWARF expression bytes, evaluated in a frame: its
// registers are the frame's (wherever the frames above saved them), its
// memory the target's, and an entry value what the caller's call site says
// it passed, or the caller's copy of a register this frame saved. The pieces it gives become a location record the device
// reads as it reads any other; what cannot be read gives a piece that says why.
#include "device/CoreModule.h"
#include "symbols/store/ElfApi.h"
#include "values/CallFrame.h"
#include "values/DwarfExpr.h"
#include "values/FrameInternal.h"
#include "values/StoreQuery.h"

#include <dwarf.h>

#include <cstring>

namespace {

constexpr U32 kMaxValue = 8;

ELF_SYM_LOC Unavailable(int status)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_UNAVAILABLE;
  loc.pieces[0].value = static_cast<U64>(static_cast<I64>(status));
  return loc;
}

ELF_LOC_PIECE RegisterPiece(U32 reg)
{
  ELF_LOC_PIECE p{};
  p.kind = ELF_LOC_REG;
  p.reg = reg;
  return p;
}

// The value of an evaluated register or memory piece, plus its offset.
bool ReadPiece(const ELF_LOC_PIECE& piece, U32 size, U64* value)
{
  if (piece.kind == ELF_LOC_NONE || piece.kind > ELF_LOC_REG_OFFSET ||
      (ELF_IsRegisterLocKind(piece.kind) && (piece.reg == ELF_REG_UNDEFINED || piece.reg == ELF_REG_SAME_VALUE)))
    return false;
  if (piece.kind == ELF_LOC_CONST) {
    *value = piece.value;
    return true;
  }
  const ELF_SYM_LOC loc = OnePieceLoc(piece);
  if (!ReadLocValueNow(loc, size, value))
    return false;
  *value += static_cast<U64>(static_cast<I64>(LocValueOffset(loc)));
  return true;
}

bool ReadRegister(const CCallFrame& frame, U32 reg, U64* value)
{
  return ReadPiece(EvalFrameLocPiece(frame, RegisterPiece(reg)), Core::GetStaticInfo().wordSize, value);
}

bool ReadMemory(U64 address, U32 size, U64* value)
{
  ELF_LOC_PIECE p{};
  p.kind = ELF_LOC_MEM;
  p.address = static_cast<U32>(address);
  return ReadPiece(p, size, value);
}

// Entry values chain through callers (a recursive function passes its own
// entry value on); a damaged stack must not make the chain endless.
constexpr int kMaxEntryDepth = 64;

DwarfExprContext FrameContext(const CCallFrame& frame, int depth);

// The frame whose function was entered by a call: an inline expansion's
// entry values are those of the function it was expanded into.
bool OutOfLineFrame(const CCallFrame& frame, CCallFrame* out)
{
  *out = frame;
  while (out->Inline) {
    CCallFrame below;
    if (!UsableFrameBelow(*out, &below))
      return false;
    *out = below;
  }
  return true;
}

// A value expression (DW_AT_call_value) evaluated in a frame.
int EvalValueExpr(const CCallFrame& frame, std::vector<U8> bytes, U64* value, int depth)
{
  bytes.push_back(DW_OP_stack_value);
  const DwarfExprResult result = EvaluateDwarfExpr(bytes.data(), static_cast<U32>(bytes.size()), FrameContext(frame, depth));
  if (result.status != DWARF_EXPR_OK)
    return result.status;
  if (result.pieces.size() != 1 || result.pieces[0].kind != DwarfPieceKind::Value)
    return DWARF_EXPR_OPTIMIZED_OUT;
  *value = result.pieces[0].number;
  return DWARF_EXPR_OK;
}

// What the caller passed in the register, as its call site records it; the
// value is the caller's expression evaluated in the caller's frame.
int CallSiteValue(const CCallFrame& frame, U32 reg, U64* value, int depth)
{
  CCallFrame callee;
  CCallFrame caller;
  if (depth >= kMaxEntryDepth || !OutOfLineFrame(frame, &callee) || callee.CallerAtReturnAddr ||
      callee.RAState != FRAME_VALUE_VALID || !UsableFrameBelow(callee, &caller))
    return DWARF_EXPR_OPTIMIZED_OUT;
  const ELF_SYM_HANDLE called = GetFrameBaseFunc(callee);
  const ELF_SYM_HANDLE calling = GetFrameBaseFunc(caller);
  if (!called || !calling)
    return DWARF_EXPR_OPTIMIZED_OUT;
  // The caller's PC is its call instruction; the site is keyed by the
  // return address, whose Thumb state bit it leaves out.
  const U32 returnAddr = static_cast<U32>(callee.ReturnAddr) & ~1u;
  const std::vector<U8> bytes = AskStore(ElfApi::GetCallSiteValue, calling, returnAddr, reg, called);
  if (bytes.empty())
    return DWARF_EXPR_OPTIMIZED_OUT;
  return EvalValueExpr(caller, bytes, value, depth + 1);
}

// The caller's value of a register at the call: what its call site says it
// passed, else the caller's copy when this frame saved the register.
int EntryValue(const CCallFrame& frame, const U8* block, U32 length, U64* value, int depth)
{
  U32 reg = 0;
  if (!DwarfExprSingleRegister(block, length, &reg))
    return DWARF_EXPR_OPTIMIZED_OUT;
  if (CallSiteValue(frame, reg, value, depth) == DWARF_EXPR_OK)
    return DWARF_EXPR_OK;
  ELF_LOC_PIECE p{};
  p.kind = ELF_LOC_ENTRY_VALUE;
  p.base = ELF_BASE_LOC{ELF_LOC_REG, 0, reg, 0};
  const ELF_LOC_PIECE caller = EvalFrameLocPiece(frame, p);
  if (caller.kind == ELF_LOC_ENTRY_VALUE || !ReadPiece(caller, Core::GetStaticInfo().wordSize, value))
    return DWARF_EXPR_OPTIMIZED_OUT;
  return DWARF_EXPR_OK;
}

DwarfExprContext FrameContext(const CCallFrame& frame, int depth)
{
  DwarfExprContext context;
  context.addressSize = 4;
  context.readRegister = [frame](U32 reg, U64* value) { return ReadRegister(frame, reg, value); };
  context.readMemory = ReadMemory;
  context.frameBase = [frame](U64* value) {
    *value = frame.FrameBase;
    return frame.FrameBaseState == FRAME_VALUE_VALID;
  };
  context.cfa = [frame](U64* value) {
    *value = frame.CFA;
    return frame.CFAState == FRAME_VALUE_VALID;
  };
  context.entryValue = [frame, depth](const U8* block, U32 length, U64* value) {
    return EntryValue(frame, block, length, value, depth);
  };
  return context;
}

// One piece of the result as a piece of the record, sized; false for what a
// record cannot hold.
bool RecordPiece(const CCallFrame& frame, const DwarfPiece& in, ELF_LOC_PIECE* out)
{
  *out = ELF_LOC_PIECE{};
  switch (in.kind) {
  case DwarfPieceKind::Memory:
    out->kind = ELF_LOC_MEM;
    out->address = static_cast<U32>(in.number);
    break;
  case DwarfPieceKind::Register:
    *out = EvalFrameLocPiece(frame, RegisterPiece(static_cast<U32>(in.number)));
    if (out->kind == ELF_LOC_NONE)
      return false;
    break;
  case DwarfPieceKind::Value:
    out->kind = ELF_LOC_CONST;
    out->value = in.number;
    break;
  case DwarfPieceKind::ImplicitValue:
    if (in.bytes.size() > kMaxValue)
      return false;
    out->kind = ELF_LOC_CONST;
    std::memcpy(&out->value, in.bytes.data(), in.bytes.size());
    break;
  default:
    return false;
  }
  out->size = in.size;
  return true;
}

// Pieces that together fit in one value: read now and joined into a constant.
bool JoinPieces(const CCallFrame& frame, const std::vector<DwarfPiece>& pieces, U64* joined)
{
  U8 bytes[kMaxValue] = {};
  U32 used = 0;
  for (const DwarfPiece& piece : pieces) {
    ELF_LOC_PIECE p;
    U64 value = 0;
    if (piece.bitSize != 0 || piece.size == 0 || piece.size > kMaxValue - used || !RecordPiece(frame, piece, &p))
      return false;
    if (p.kind == ELF_LOC_CONST)
      value = p.value;
    else if (!ReadPiece(p, piece.size, &value))
      return false;
    std::memcpy(bytes + used, &value, piece.size);
    used += piece.size;
  }
  std::memcpy(joined, bytes, sizeof bytes);
  return true;
}

int StatusOfEmpty(const DwarfPiece& piece)
{
  return piece.kind == DwarfPieceKind::ImplicitPointer ? DWARF_EXPR_UNSUPPORTED_OP : DWARF_EXPR_OPTIMIZED_OUT;
}

} // namespace

bool CallSiteEntryValue(const CCallFrame& frame, U32 reg, U64* value)
{
  return CallSiteValue(frame, reg, value, 0) == DWARF_EXPR_OK;
}

ELF_SYM_LOC EvalFrameExpr(const CCallFrame& frame, const ELF_LOC_PIECE& piece)
{
  const std::vector<U8> bytes = ElfApi::GetLocExpr(piece);
  const DwarfExprResult result =
      EvaluateDwarfExpr(bytes.data(), static_cast<U32>(bytes.size()), FrameContext(frame, 0));
  if (result.status != DWARF_EXPR_OK)
    return Unavailable(result.status);
  ELF_SYM_LOC loc{};
  if (result.pieces.size() == 1 && result.pieces[0].bitSize == 0) {
    if (!RecordPiece(frame, result.pieces[0], &loc.pieces[0]))
      return Unavailable(StatusOfEmpty(result.pieces[0]));
    loc.count = 1;
    return loc;
  }
  U64 joined = 0;
  if (JoinPieces(frame, result.pieces, &joined)) {
    loc.count = 1;
    loc.pieces[0].kind = ELF_LOC_CONST;
    loc.pieces[0].value = joined;
    return loc;
  }
  if (result.pieces.size() == 2 && RecordPiece(frame, result.pieces[0], &loc.pieces[0]) &&
      RecordPiece(frame, result.pieces[1], &loc.pieces[1]) && result.pieces[0].bitSize == 0 &&
      result.pieces[1].bitSize == 0) {
    loc.count = 2;
    return loc;
  }
  for (const DwarfPiece& p : result.pieces) {
    if (p.kind == DwarfPieceKind::Empty || p.kind == DwarfPieceKind::ImplicitPointer)
      return Unavailable(StatusOfEmpty(p));
  }
  return Unavailable(DWARF_EXPR_UNSUPPORTED_OP);
}
