// The frame record, its registers in the register-set table, its function
// and unwinding rules, and its frame base.
#include "values/CallFrame.h"

#include "core/NumberText.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/DeviceDataManager.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/store/ElfApi.h"
#include "values/FrameInternal.h"
#include "values/StoreQuery.h"

#include <QDebug>

#include <algorithm>
#include <cstring>

namespace {

// Resolves one call-stack frame whose register values, status bytes and rules sit in the
// register-set table under its Context and Index, so copying a frame record does not copy its
// registers. The PC drives the work: it gives the function, and the function gives the address
// range, the inline flag and the frame base location. ResolveFrameFunc has to run before
// ResolveFrameUnwindRules, which reads the inline flag it sets. The location helpers at the end
// turn raw bytes and register offsets into values for the other frame files as well.
constexpr U64 kAddrSpaceEnd = U64(1) << 32;

const CORE_REG_SET* AllocatedSetOf(const CCallFrame& frame)
{
  // The sign test comes before the casts, since -1 would turn into index 0xFFFFFFFF. A set with
  // any of its three arrays missing counts as no set, so the accessors only have to check the
  // register number.
  if (frame.Context < 0 || frame.Index < 0)
    return nullptr;
  const CORE_REG_SET* set = Core::GetRegSet(static_cast<U32>(frame.Context), static_cast<U32>(frame.Index));
  return set && set->values && set->status && set->rules ? set : nullptr;
}

}  // namespace

CCallFrame::CCallFrame()
{
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  RegCount = info.maxUnwindRegIndex + 1;
  RAReg = info.raIndex;
}

const CCallFrame& CCallFrame::Empty()
{
  // A fresh record per call keeps callers from seeing another's changes.
  static CCallFrame empty;
  // The reference names one static record that the next call resets, so a caller that needs the
  // contents longer has to copy them.
  empty = CCallFrame();
  return empty;
}

U64 GetFrameRegValue(const CCallFrame& frame, U32 reg)
{
  const CORE_REG_SET* set = AllocatedSetOf(frame);
  // A missing register reads as 0, which a real register can hold too; only the status tells the
  // two apart.
  return set && reg < set->count ? set->values[reg] : 0;
}

U8 GetFrameRegStatus(const CCallFrame& frame, U32 reg)
{
  const CORE_REG_SET* set = AllocatedSetOf(frame);
  return set && reg < set->count ? set->status[reg] : FRAME_VALUE_NOT_AVAILABLE;
}

ELF_SYM_LOC GetFrameRegRule(const CCallFrame& frame, U32 reg)
{
  const CORE_REG_SET* set = AllocatedSetOf(frame);
  return set && reg < set->count ? set->rules[reg] : ELF_SYM_LOC{};
}

U64 GetFramePC(const CCallFrame& frame)
{
  return GetFrameRegValue(frame, Core::GetStaticInfo().pcIndex);
}

U64 GetFrameSP(const CCallFrame& frame)
{
  return GetFrameRegValue(frame, Core::GetStaticInfo().spIndex);
}

bool IsFramePCValid(const CCallFrame& frame)
{
  return GetFrameRegStatus(frame, Core::GetStaticInfo().pcIndex) == FRAME_VALUE_VALID;
}

bool IsFrameSPValid(const CCallFrame& frame)
{
  return GetFrameRegStatus(frame, Core::GetStaticInfo().spIndex) == FRAME_VALUE_VALID;
}

void ResolveFrameFunc(CCallFrame& frame)
{
  // Passing false lets the lookup answer with an inline expansion, which the tag test below
  // detects. GetFrameBaseFunc passes true because it needs the function around it.
  if (!frame.FuncFromScope)
    frame.Func = IsFramePCValid(frame) ? AskStore(ElfApi::GetFuncAtAddr, static_cast<U32>(GetFramePC(frame)), false)
                                       : 0;
  frame.Inline = frame.Func && AskStore(ElfApi::GetSymTag, frame.Func) == ElfApi::kTagInlinedSubroutine ? 1 : 0;
  const CAddrRange range = frame.Func ? AskStore(ElfApi::GetSymAddrRange, frame.Func) : CAddrRange(0, 0);
  // The end is computed in 64 bits and capped: start 0xFFFFFF00 with size 0x200 would give
  // 0x100000100 and is stored as 0x100000000. Without a function the range 0 to 0 replaces
  // whatever the set held before.
  if (frame.Context >= 0 && frame.Index >= 0)
    Core::SetRegSetRange(static_cast<U32>(frame.Context), static_cast<U32>(frame.Index), range.start,
                         std::min(U64(range.start) + range.size, kAddrSpaceEnd));
}

void ResolveFrameUnwindRules(CCallFrame& frame)
{
  if (frame.Context < 0 || frame.Index < 0)
    return;
  CORE_REG_SET* set = Core::GetRegSet(static_cast<U32>(frame.Context), static_cast<U32>(frame.Index));
  if (!set || !set->rules)
    return;
  // The smaller count keeps the inline loop and the symbol lookup inside the rules array.
  const U32 count = std::min(frame.RegCount, set->count);
  // The whole set is cleared, not just count entries, because a rule left from an earlier frame at
  // this index would pass for one of this frame. A zeroed rule has count 0, which the unwind step
  // treats as missing.
  std::fill_n(set->rules, set->count, ELF_SYM_LOC{});
  if (frame.Inline) {
    // An inline expansion runs in its caller's registers, so each register keeps its value on the
    // way up.
    for (U32 r = 0; r < count; ++r)
      set->rules[r] = RegisterLoc(ELF_REG_SAME_VALUE);
    return;
  }
  if (!IsFramePCValid(frame))
    return;
  const CORE_STATIC_INFO& info = Core::GetStaticInfo();
  const CORE_PLUGIN_API* api = Core::GetPluginApi();
  CORE_UNWIND_QUERY query{info.raIndex, frame.RegCount, 0, set->rules};
  int result = 0;
  if (api && api->GetUnwindRules)
    result = api->GetUnwindRules(set, &query);
  else
    query = CORE_UNWIND_QUERY{};
  if (result == 0) {
    frame.UnwoundByPlugin = 1;
    frame.RAReg = query.raIndex;
    return;
  }
  frame.UnwoundByPlugin = 0;
  frame.CallerAtReturnAddr = 0;
  frame.RAReg = info.raIndex;
  SymbolStoreLocker lock;
  ELF_GetRegRulesAt(static_cast<U32>(GetFramePC(frame)), count, set->rules);
}

ELF_SYM_HANDLE GetFrameBaseFunc(const CCallFrame& frame)
{
  // An inline expansion has no frame base of its own: its locals use the
  // frame base of the function it was expanded into.
  if (!IsFramePCValid(frame))
    return 0;
  return AskStore(ElfApi::GetFuncAtAddr, static_cast<U32>(GetFramePC(frame)), true);
}

void EvalFrameBase(CCallFrame& frame)
{
  // Cleared first, so that a frame without a function does not keep the location of an earlier
  // evaluation.
  frame.FrameBaseLoc = ELF_SYM_LOC{};
  const ELF_SYM_HANDLE function = GetFrameBaseFunc(frame);
  if (!function)
    return;
  ELF_SYM_LOC loc = EvalFrameDataLoc(frame, AskStore(ElfApi::GetSymLoc, function, static_cast<I64>(GetFramePC(frame))));
  const U32 spSize = Core::GetStaticInfo().spSize;
  if (loc.count > 0 && ELF_IsMemoryLoc(&loc) && ELF_IsLocDirect(&loc) && spSize != 0) {
    // A reference into the local copy, so the rounding below reaches FrameBaseLoc when the copy is
    // stored. Only the first piece is aligned.
    U32& address = loc.pieces[0].address;
    if (address % spSize != 0) {
      const I64 start = AskStore(ElfApi::GetSymAddr, function);
      qDebug().noquote() << QStringLiteral("function base pointer memory location not word-aligned.") +
                                QStringLiteral(" Function @ ") + FormatHex(static_cast<U64>(start), 0, true, false) +
                                QStringLiteral(" BP @ ") + FormatHex(address, 0, true, false);
      // With an spSize of 4, address 0x20000FFE becomes 0x20000FFC.
      address -= address % spSize;
    }
  }
  frame.FrameBaseLoc = loc;
}

void InitFrameBase(CCallFrame& frame, U64 sp)
{
  EvalFrameBase(frame);
  const ELF_SYM_LOC& loc = frame.FrameBaseLoc;
  U64 value = 0;
  if (ELF_IsLocDirect(&loc) && ReadLocValueNow(loc, Core::GetStaticInfo().spSize, &value)) {
    // The read gives the bare value; a register-relative location still needs its offset. A
    // register holding 0x20001000 with offset 8 gives 0x20001008, and a negative offset subtracts
    // through unsigned wrap-around.
    frame.FrameBase = value + LocValueOffset(loc);
  } else {
    const ELF_SYM_HANDLE function = GetFrameBaseFunc(frame);
    const QString name = function ? AskStore(ElfApi::GetSymName, function, 0) : QString();
    qDebug().noquote() << "Invalid BP data location for function " + name + ". Falling back to SP";
    frame.FrameBase = sp;
  }
  // The SP fallback is marked valid as well, so the state does not show which of the two was used.
  frame.FrameBaseState = FRAME_VALUE_VALID;
}

// --- Helpers shared with the other frame files ---

ELF_SYM_LOC RegisterLoc(U32 reg)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0].kind = ELF_LOC_REG;
  loc.pieces[0].reg = reg;
  return loc;
}

ELF_SYM_LOC OnePieceLoc(const ELF_LOC_PIECE& piece)
{
  ELF_SYM_LOC loc{};
  loc.count = 1;
  loc.pieces[0] = piece;
  return loc;
}

I32 LocValueOffset(const ELF_SYM_LOC& loc)
{
  // Several pieces have no single offset that could be added to the combined value.
  if (loc.count != 1)
    return 0;
  const U32 kind = loc.pieces[0].kind;
  return kind == ELF_LOC_MEM_OFFSET || kind == ELF_LOC_REG_OFFSET || kind == ELF_LOC_REG_INDIRECT
             ? loc.pieces[0].offset
             : 0;
}

U64 LittleEndianValue(const U8* data, U32 size)
{
  U64 value = 0;
  // Missing high bytes stay zero: the bytes 34 12 with size 2 give 0x1234. The plain copy relies
  // on a little-endian host.
  std::memcpy(&value, data, std::min<U32>(size, 8));
  return value;
}

bool ReadLocValueNow(const ELF_SYM_LOC& loc, U32 size, U64* value)
{
  U8 buffer[8] = {};
  // Sizes outside 1 to 8 are refused before the buffer is used, and value is left untouched on
  // failure.
  if (size == 0 || size > 8 || CDeviceDataManager::ReadSymData(&loc, size, nullptr, buffer) != 0)
    return false;
  *value = LittleEndianValue(buffer, size);
  return true;
}
