// One row of the call stack: a function activation whose registers live in
// the register-set table (device/CoreRegSets.h), set [context][index], with
// the saved values the unwinder found for it (frame base, canonical frame
// address, return address) and the operations that evaluate a location in
// it, find its caller and give the call stack window's texts. GUI thread
// only; the synchronous reads go through the data manager on this thread.
#pragma once

#include "core/Types.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/SrcLoc.h"

#include <QMetaType>
#include <QString>

// States of the saved values.
enum : U8 {
  FRAME_VALUE_VALID = 0,
  FRAME_VALUE_NOT_AVAILABLE = 1,
  FRAME_VALUE_NOT_DETERMINED = 3,
};

struct CCallFrame {
  // No frame: context and index -1, all three states 3, register count and
  // RA register from the core's static information.
  CCallFrame();

  I32 Context = -1;        // 0 the CPU call stack, 1 an unwind's working stack
  I32 Index = -1;          // 0 innermost
  U32 Inline = 0;          // the function is an inline expansion (DWARF tag 29)
  U32 FrameSize = 0;       // CFA - SP when 0 to 100,000, else 0
  U32 RegCount = 0;        // maximum unwindable register index + 1
  U32 RAReg = 0;           // register that holds the return address here
  U64 ReturnAddr = 0;
  U64 FrameBase = 0;
  U64 CFA = 0;
  U8 RAState = FRAME_VALUE_NOT_DETERMINED;
  U8 FrameBaseState = FRAME_VALUE_NOT_DETERMINED;
  U8 CFAState = FRAME_VALUE_NOT_DETERMINED;
  U32 UnwoundByPlugin = 0;
  ELF_SYM_LOC FrameBaseLoc{};
  ELF_SYM_HANDLE Func = 0;
  // Func is the scope enclosing the inline expansion of the frame above,
  // which runs at the same PC: resolving keeps it.
  U32 FuncFromScope = 0;
  // The caller runs at ReturnAddr itself: the frame's rules came from the
  // plug-in, or its return address is an exception return the plug-in unwinds.
  U32 CallerAtReturnAddr = 0;

  // The frame of failed lookups.
  static const CCallFrame& Empty();
};

Q_DECLARE_METATYPE(CCallFrame)

// Register access: 0 (value) or 1 (status) when context, frame or register
// is out of range; the rule is all zero when there is none.
U64 GetFrameRegValue(const CCallFrame& frame, U32 reg);
U8 GetFrameRegStatus(const CCallFrame& frame, U32 reg);
ELF_SYM_LOC GetFrameRegRule(const CCallFrame& frame, U32 reg);
// The core's PC and SP of the frame, and whether each is valid.
U64 GetFramePC(const CCallFrame& frame);
U64 GetFrameSP(const CCallFrame& frame);
bool IsFramePCValid(const CCallFrame& frame);
bool IsFrameSPValid(const CCallFrame& frame);

void ResolveFrameFunc(CCallFrame& frame);
void ResolveFrameUnwindRules(CCallFrame& frame);
void EvalFrameBase(CCallFrame& frame);
// The top frame's frame base read now; SP when it cannot be read.
void InitFrameBase(CCallFrame& frame, U64 sp);

// A piece or location with its register-, SP-, frame-base- and CFA-relative
// parts resolved in the frame; an all-zero piece when that fails.
ELF_LOC_PIECE EvalFrameLocPiece(const CCallFrame& frame, const ELF_LOC_PIECE& piece);
ELF_SYM_LOC EvalFrameDataLoc(const CCallFrame& frame, const ELF_SYM_LOC& location);

// The caller of the frame (completing an inline frame on the way); the
// empty frame when it cannot be built.
CCallFrame ComputeCallerFrame(CCallFrame& frame);
CCallFrame GetFrameAbove(const CCallFrame& frame);

CSrcLoc GetFrameSrcLoc(const CCallFrame& frame);
// The call stack window's columns.
QString GetFrameStackInfoText(const CCallFrame& frame);
QString GetFrameFuncText(const CCallFrame& frame);
QString GetFrameSourceText(const CCallFrame& frame);
