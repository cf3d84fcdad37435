// Evaluating a location in a frame: SP-, frame-base- and CFA-relative pieces
// become addresses or constants, and a register of an outer frame becomes
// where the frames above it saved that register, found by walking up the
// stack one frame at a time (a loop, so a deep stack cannot exhaust the
// thread's stack).
#include "core/Types.h"
#include "device/CoreModule.h"
#include "symbols/elf/ElfLocation.h"
#include "values/CallFrame.h"
#include "values/CallStack.h"
#include "values/DwarfExpr.h"
#include "values/FrameInternal.h"

#include <QDebug>
#include <QString>

namespace {

bool IsPseudoRegister(U32 reg)
{
  return reg == ELF_REG_UNDEFINED || reg == ELF_REG_SAME_VALUE;
}

ELF_LOC_PIECE MemoryAt(U64 address, const ELF_LOC_PIECE& like)
{
  ELF_LOC_PIECE r{};
  r.kind = ELF_LOC_MEM;
  r.address = static_cast<U32>(address);
  r.size = like.size;
  return r;
}

ELF_LOC_PIECE ConstantOf(U64 value, const ELF_LOC_PIECE& like)
{
  ELF_LOC_PIECE r{};
  r.kind = ELF_LOC_CONST;
  r.value = value;
  r.size = like.size;
  return r;
}

ELF_LOC_PIECE InnerPiece(const ELF_LOC_PIECE& piece)
{
  ELF_LOC_PIECE inner{};
  inner.kind = piece.base.kind;
  inner.address = piece.base.address;
  inner.reg = piece.base.reg;
  inner.offset = piece.base.offset;
  inner.size = piece.size;
  return inner;
}

// The piece with an offset added to what it stands for.
ELF_LOC_PIECE AddOffset(ELF_LOC_PIECE r, I64 offset)
{
  if (offset == 0)
    return r;
  switch (r.kind) {
  case ELF_LOC_CONST:
    r.value += static_cast<U64>(offset);
    break;
  case ELF_LOC_MEM:
    r.kind = ELF_LOC_MEM_OFFSET;
    r.offset = static_cast<I32>(offset);
    break;
  case ELF_LOC_REG:
    r.kind = ELF_LOC_REG_OFFSET;
    r.offset = static_cast<I32>(offset);
    break;
  case ELF_LOC_MEM_OFFSET:
  case ELF_LOC_REG_OFFSET:
  case ELF_LOC_REG_INDIRECT:
    r.offset += static_cast<I32>(offset);
    break;
  default:
    break;
  }
  return r;
}

// The frame above (the callee) when it can tell where registers were saved.
bool UsableFrameAbove(const CCallFrame& frame, CCallFrame* above)
{
  *above = GetFrameAbove(frame);
  return (above->Context == 0 || above->Context == 1) && IsFramePCValid(*above) && IsFrameSPValid(*above);
}

ELF_LOC_PIECE Evaluate(CCallFrame frame, ELF_LOC_PIECE piece);

// [Rn] + offset: the word the register part points at.
ELF_LOC_PIECE EvalRegisterIndirect(const CCallFrame& frame, const ELF_LOC_PIECE& piece)
{
  const ELF_LOC_PIECE inner = Evaluate(frame, InnerPiece(piece));
  if ((ELF_IsRegisterLocKind(inner.kind) && IsPseudoRegister(inner.reg)) || inner.kind < ELF_LOC_CONST ||
      inner.kind > ELF_LOC_REG_OFFSET)
    return ELF_LOC_PIECE{};
  U64 value = 0;
  if (!ReadLocValueNow(OnePieceLoc(inner), Core::GetStaticInfo().wordSize, &value))
    return ELF_LOC_PIECE{};
  ELF_LOC_PIECE r{};
  r.kind = ELF_LOC_MEM_OFFSET;
  r.address = static_cast<U32>(value + static_cast<U64>(static_cast<I64>(inner.offset)));
  r.offset = piece.offset;
  r.size = piece.size;
  return r;
}

// A computed value. What the inner part computes is an address when it is
// memory-relative ([SP], [frame base], [CFA] + offset, an address), and the
// register's value (plus its offset) when it is a register, wherever the
// frames above saved that register.
ELF_LOC_PIECE EvalStackValue(const CCallFrame& frame, const ELF_LOC_PIECE& piece)
{
  const ELF_LOC_PIECE innerPiece = InnerPiece(piece);
  const ELF_LOC_PIECE inner = Evaluate(frame, innerPiece);
  if (inner.kind == ELF_LOC_NONE)
    return innerPiece.kind == ELF_LOC_NONE ? ConstantOf(inner.address, piece) : ELF_LOC_PIECE{};
  if (inner.kind == ELF_LOC_CONST)
    return ConstantOf(inner.value, piece);
  if (ELF_IsRegisterLocKind(innerPiece.kind)) {
    if (ELF_IsRegisterLocKind(inner.kind) && IsPseudoRegister(inner.reg))
      return ELF_LOC_PIECE{};
    U64 value = 0;
    const ELF_SYM_LOC loc = OnePieceLoc(inner);
    if (!ReadLocValueNow(loc, Core::GetStaticInfo().wordSize, &value))
      return ELF_LOC_PIECE{};
    return ConstantOf(value + static_cast<U64>(static_cast<I64>(LocValueOffset(loc))), piece);
  }
  return ConstantOf(inner.address, piece);
}

// Everything but the registers of an outer frame.
ELF_LOC_PIECE EvalInFrame(const CCallFrame& frame, const ELF_LOC_PIECE& p)
{
  const U64 offset = static_cast<U64>(static_cast<I64>(p.offset));
  switch (p.kind) {
  case ELF_LOC_BP_INDIRECT:
    return frame.FrameBaseState == FRAME_VALUE_VALID ? MemoryAt(frame.FrameBase + offset, p) : p;
  case ELF_LOC_CFA_INDIRECT:
    return frame.CFAState == FRAME_VALUE_VALID ? MemoryAt(frame.CFA + offset, p) : p;
  case ELF_LOC_SP_INDIRECT:
    return IsFrameSPValid(frame) ? MemoryAt(GetFrameSP(frame) + offset, p) : p;
  case ELF_LOC_SP_OFFSET:
    return IsFrameSPValid(frame) ? ConstantOf(GetFrameSP(frame) + offset, p) : p;
  case ELF_LOC_BP_OFFSET:
    return frame.FrameBaseState == FRAME_VALUE_VALID ? ConstantOf(frame.FrameBase + offset, p) : p;
  case ELF_LOC_CFA_OFFSET:
    return frame.CFAState == FRAME_VALUE_VALID ? ConstantOf(frame.CFA + offset, p) : p;
  case ELF_LOC_REG_INDIRECT:
    return EvalRegisterIndirect(frame, p);
  case ELF_LOC_STACK_VALUE:
    return EvalStackValue(frame, p);
  case ELF_LOC_ENTRY_VALUE: {
    // What the caller's call site says it passed is the value at entry.
    // Else the caller's copy of the register is its value at the call only when
    // this frame saved it: a register the call-frame information leaves
    // alone may have been changed since (an argument register in
    // particular), and would show the register's current value instead.
    const ELF_LOC_PIECE inner = InnerPiece(p);
    if (!ELF_IsRegisterLocKind(inner.kind))
      return ELF_LOC_PIECE{};
    U64 passed = 0;
    if (inner.kind == ELF_LOC_REG && CallSiteEntryValue(frame, inner.reg, &passed))
      return ConstantOf(passed, p);
    if (frame.Inline)
      return ELF_LOC_PIECE{};
    const ELF_LOC_PIECE saved = GetFrameRegRule(frame, inner.reg).pieces[0];
    if (saved.kind == ELF_LOC_NONE || (ELF_IsRegisterLocKind(saved.kind) && (IsPseudoRegister(saved.reg) ||
                                                                       saved.reg == inner.reg)))
      return ELF_LOC_PIECE{};
    CCallFrame below;
    return UsableFrameBelow(frame, &below) ? Evaluate(below, inner) : p;
  }
  default:
    return p;
  }
}

ELF_LOC_PIECE Evaluate(CCallFrame frame, ELF_LOC_PIECE piece)
{
  const U32 lr = Core::GetStaticInfo().lrIndex;
  I64 added = 0;
  for (;;) {
    if (!ELF_IsRegisterLocKind(piece.kind))
      return AddOffset(EvalInFrame(frame, piece), added);
    CCallFrame above;
    if (!UsableFrameAbove(frame, &above))
      return AddOffset(piece, added);  // the innermost frame holds the register itself
    // A call overwrote LR: only an inline frame or an exception frame keeps it.
    if (piece.reg == lr && !above.Inline && !above.UnwoundByPlugin)
      return ELF_LOC_PIECE{};
    const ELF_SYM_LOC rule = GetFrameRegRule(above, piece.reg);
    ELF_LOC_PIECE saved = rule.pieces[0];
    if (saved.kind == ELF_LOC_NONE) {
      saved.kind = ELF_LOC_REG;
      saved.reg = ELF_REG_SAME_VALUE;
    }
    if (ELF_IsRegisterLocKind(saved.kind) && saved.reg == ELF_REG_UNDEFINED)
      return ELF_LOC_PIECE{};
    if (!(ELF_IsRegisterLocKind(saved.kind) && saved.reg == ELF_REG_SAME_VALUE)) {
      if (piece.kind == ELF_LOC_REG_OFFSET)
        added += piece.offset;
      piece = saved;
    }
    frame = above;
  }
}

}  // namespace

bool UsableFrameBelow(const CCallFrame& frame, CCallFrame* below)
{
  *below = CCallStack::Instance()->GetFrame(frame.Index + 1, frame.Context);
  return (below->Context == 0 || below->Context == 1) && IsFramePCValid(*below) && IsFrameSPValid(*below);
}

ELF_LOC_PIECE EvalFrameLocPiece(const CCallFrame& frame, const ELF_LOC_PIECE& piece)
{
  const ELF_LOC_PIECE result = Evaluate(frame, piece);
  if (result.kind == ELF_LOC_NONE && piece.kind != ELF_LOC_NONE) {
    const ELF_SYM_LOC loc = OnePieceLoc(piece);
    qDebug().noquote() << QStringLiteral("Failed to evaluate register data location: ") +
                              QString::fromLatin1(ELF_GetLocText(&loc));
  }
  return result;
}

ELF_SYM_LOC EvalFrameDataLoc(const CCallFrame& frame, const ELF_SYM_LOC& location)
{
  if (location.count == 1 && location.pieces[0].kind == ELF_LOC_EXPR)
    return EvalFrameExpr(frame, location.pieces[0]);
  ELF_SYM_LOC result = location;
  for (U32 i = 0; i < location.count && i < 2; ++i) {
    const ELF_LOC_PIECE& piece = location.pieces[i];
    result.pieces[i] = EvalFrameLocPiece(frame, piece);
    // An entry value neither the caller's call site nor a saved register
    // gives is as good as optimized out, which is what the value says.
    if (result.pieces[i].kind == ELF_LOC_NONE &&
        (piece.kind == ELF_LOC_ENTRY_VALUE || piece.base.kind == ELF_LOC_ENTRY_VALUE)) {
      ELF_SYM_LOC unavailable{};
      unavailable.count = 1;
      unavailable.pieces[0].kind = ELF_LOC_UNAVAILABLE;
      unavailable.pieces[0].value = static_cast<U64>(DWARF_EXPR_OPTIMIZED_OUT);
      return unavailable;
    }
  }
  return result;
}
