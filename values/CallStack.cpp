// The call stack object: primary and secondary, seeding, starting and
// committing an unwind, the frame list and its queries, the stop texts.
#include "values/CallStack.h"

#include "core/Util.h"
#include "device/CoreModule.h"
#include "device/CoreRegSets.h"
#include "device/CoreRegisters.h"
#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "device/Engine.h"
#include "symbols/store/ElfApi.h"
#include "symbols/store/StoreServices.h"
#include "values/FrameInternal.h"
#include "values/StoreQuery.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace {

// What the symbol store asks of the call stack: the selected frame.
class CallStackFrameServices : public ElfApi::FrameServices {
public:
  // Takes the PC from the primary's register sets rather than from the frame list; all ones means
  // there is no PC to give.
  U64 GetCurrFramePC() const override
  {
    const CCallStack* stack = CCallStack::Instance();
    const int selected = stack->GetSelectedFrame();
    const U32 pc = Core::GetStaticInfo().pcIndex;
    if (selected < 0 || static_cast<U32>(selected) >= Core::GetRegSetFrameCount() || pc >= Core::GetRegSetRegCount())
      return ~U64(0);
    CORE_REG_SET* set = Core::GetRegSet(0, static_cast<U32>(selected));
    Core::AllocRegSet(set);
    return set && set->values ? set->values[pc] : ~U64(0);
  }
  ELF_SYM_LOC EvalSelectedFrameDataLoc(const ELF_SYM_LOC& loc) const override
  {
    const CCallStack* stack = CCallStack::Instance();
    return EvalFrameDataLoc(stack->GetFrame(stack->GetSelectedFrame(), 0), loc);
  }
};

// The engine's primary stack and what it tells the symbol store.
struct PrimaryStack {
  // The destructor body runs before the members are destroyed, so the store lets go of the pointer
  // while services still exists.
  ~PrimaryStack() { ElfApi::SetFrameServices(nullptr); }

  CallStackFrameServices services;
  std::unique_ptr<CCallStack> stack;
  std::once_flag made;
};

}  // namespace

CCallStack* CCallStack::Instance()
{
  PrimaryStack& primary = EngineState<PrimaryStack>();
  // The CCallStack constructor must not call Instance(), as that would re-enter the call_once that
  // is still running.
  std::call_once(primary.made, [&primary] {
    ElfApi::SetFrameServices(&primary.services);
    primary.stack.reset(new CCallStack(0));
  });
  return primary.stack.get();
}

CCallStack::CCallStack(int context) : m_Context(context)
{
  // Only context 0 makes a secondary, which ends the recursion after one level. In the secondary
  // the pointer stays null, and deleting it does nothing.
  if (context == 0)
    m_Secondary = new CCallStack(1);
}

CCallStack::~CCallStack()
{
  delete m_Secondary;
}

CCallStack* CCallStack::Primary() const
{
  return Instance();
}

CCallStack* CCallStack::Secondary()
{
  // The secondary returns itself, so the unwind methods can be called on either stack and work on
  // the same frames.
  return m_Context == 0 ? m_Secondary : this;
}

U32 CCallStack::GetDepthLimit()
{
  return Core::GetRegSetFrameCount();
}

void CCallStack::SetTopFrameRegs(const CORE_REG_SET* regs)
{
  const CORE_REG_SET* source = regs;
  if (!source) {
    CORE_REG_SET* snapshot = Core::GetTaskRegSet();
    if (snapshot) {
      // The task register set serves as the buffer for the CPU's registers, so its earlier
      // contents are lost. The read is sized at 8 bytes a register: 17 registers take 136 bytes.
      Core::ResetRegSet(snapshot);
      Core::ReadCurrentRegs(snapshot->count, snapshot->count * 8, reinterpret_cast<U8*>(snapshot->values),
                            snapshot->status);
    }
    source = snapshot;
  }
  if (CORE_REG_SET* top = Core::GetRegSet(static_cast<U32>(m_Context), 0)) {
    Core::AllocRegSet(top);
    if (source)
      Core::CopyRegSets(1, top, source);
  }
  // An existing frame 0 keeps its other fields; only its frame base is renewed below.
  if (m_Frames.isEmpty()) {
    CCallFrame frame;
    frame.Context = m_Context;
    frame.Index = 0;
    m_Frames.append(frame);
  }
  // Has to follow the register copy, because both the frame base and the SP fallback are taken
  // from this context's set 0.
  InitFrameBase(m_Frames[0], GetFrameSP(m_Frames[0]));
}

void CCallStack::Unwind()
{
  CCallStack* primary = Primary();
  // When a task's context is shown, set 0 of the primary is used as it stands; seeding it from the
  // CPU would overwrite the task's registers. Otherwise a running CPU ends the call here with the
  // old frames kept and no signal sent.
  if (!CDeviceDataManager::IsTaskContextShown()) {
    if (!CDevice::Instance()->Halted.load())
      return;
    primary->SetTopFrameRegs(nullptr);
  }
  CCallStack* secondary = primary->Secondary();
  // Clear() leaves the stop reason alone and SetStopReason keeps the first one, so a reason from
  // the last unwind would survive without this.
  secondary->m_StopReason = STOP_NONE;
  CORE_REG_SET* work = Core::GetRegSet(1, 0);
  Core::AllocRegSet(work);
  // The new top frame has context 1 and reads its PC and SP from this set, so the copy must come
  // before InitFrameBase.
  Core::CopyRegSets(1, work, Core::GetRegSet(0, 0));
  secondary->Clear();
  CCallFrame top;
  top.Context = 1;
  top.Index = 0;
  InitFrameBase(top, GetFrameSP(top));
  ResolveFrameFunc(top);
  secondary->m_Frames.append(top);
}

void CCallStack::Complete()
{
  Primary()->OnUnwindComplete();
}

void CCallStack::CommitUnwind()
{
  CCallStack* secondary = Secondary();
  // The frame records carry no registers, so each frame's set is copied too: three frames copy
  // sets [1][0] to [1][2] into [0][0] to [0][2]. Primary sets past the last frame are left as they
  // are.
  for (int f = 0; f < secondary->m_Frames.size(); ++f) {
    CORE_REG_SET* to = Core::GetRegSet(0, static_cast<U32>(f));
    Core::AllocRegSet(to);
    Core::CopyRegSets(1, to, Core::GetRegSet(1, static_cast<U32>(f)));
  }
  CopyFrames(*secondary);
  m_MaxFrameSize = 0;
  for (const CCallFrame& frame : m_Frames)
    m_MaxFrameSize = std::max(m_MaxFrameSize, frame.FrameSize);
  // Needs the copied frames and their register sets, since it reads each PC through context 0. The
  // signal goes out last, so its receivers find the call sites and the largest frame size up to
  // date.
  UpdateCallSites();
  emit UnwindComplete();
}

void CCallStack::UpdateCallSites()
{
  m_CallSiteAddrs.clear();
  m_CallSiteLocs.clear();
  // Frame 0 is where execution stands, not a call. Both lists grow together, so entry i - 1
  // belongs to frame i.
  for (int i = 1; i < m_Frames.size(); ++i) {
    m_CallSiteAddrs.append(GetFramePC(m_Frames[i]));
    m_CallSiteLocs.append(GetFrameSrcLoc(m_Frames[i]));
  }
}

const CCallFrame& CCallStack::GetFrame(int index, int context) const
{
  const CCallStack* stack = this;
  if (context == 0)
    stack = Instance();
  else if (context == 1)
    stack = Instance()->m_Secondary;
  if (index < 0 || index >= stack->m_Frames.size())
    return CCallFrame::Empty();
  // The reference points into the list and does not outlast a Clear, a CopyFrames or an appended
  // frame.
  return stack->m_Frames[index];
}

const CCallFrame& CCallStack::GetLastFrame() const
{
  return m_Frames.isEmpty() ? CCallFrame::Empty() : m_Frames.last();
}

int CCallStack::FindFrameOfFunc(ELF_SYM_HANDLE function) const
{
  // The innermost match wins: a recursive function at frames 0 and 3 gives 0. A handle of 0
  // matches the first frame that has no function.
  for (int i = 0; i < m_Frames.size(); ++i)
    if (m_Frames[i].Func == function)
      return i;
  return -1;
}

bool CCallStack::IsCallSite(U64 address) const
{
  for (int i = 1; i < m_Frames.size(); ++i)
    if (GetFramePC(m_Frames[i]) == address)
      return true;
  return false;
}

bool CCallStack::IsCallSite(const CSrcLoc& location) const
{
  for (int i = 1; i < m_Frames.size(); ++i) {
    // One address can map to several source places, for instance through inlining, and a match
    // with any of them is enough.
    const QSrcLocs places = AskStore(ElfApi::GetSrcLocsAtAddr, static_cast<U32>(GetFramePC(m_Frames[i])));
    for (const CSrcLoc& place : places)
      if (place.SameLine(location))
        return true;
  }
  return false;
}

QString CCallStack::GetStopReasonText() const
{
  static const char* const kPrefix = "Top of stack";
  if (m_StopReason == STOP_NONE)
    return QString::fromLatin1(kPrefix);
  // The unwind stopped at the last frame, so its PC, rules and return address explain the reason.
  // Addresses are cut to 32 bits to fit the eight-digit format.
  const CCallFrame& last = GetLastFrame();
  const U32 cfaIndex = Core::GetStaticInfo().cfaIndex;
  QString detail;
  switch (m_StopReason) {
  case STOP_NO_CFA_RULE:
  case STOP_NO_RA_RULE:
    detail = UTIL_sprintfStatic("no unwinding symbols at 0x%.8X", static_cast<U32>(GetFramePC(last)));
    break;
  case STOP_FRAME_BASE_READ:
    detail = QStringLiteral("frame base pointer location out of range: ") +
             QString::fromLatin1(ELF_GetLocText(&last.FrameBaseLoc));
    break;
  case STOP_CFA_READ:
  case STOP_CFA_NOT_DIRECT: {
    const ELF_SYM_LOC rule = GetFrameRegRule(last, cfaIndex);
    detail = QString::fromLatin1(m_StopReason == STOP_CFA_READ ? "stack pointer location out of range: "
                                                               : "unsupported stack pointer location: ") +
             QString::fromLatin1(ELF_GetLocText(&rule));
    break;
  }
  case STOP_RA_READ:
  case STOP_RA_NOT_DIRECT: {
    const ELF_SYM_LOC rule = GetFrameRegRule(last, last.RAReg);
    detail = QString::fromLatin1(m_StopReason == STOP_RA_READ ? "return address location out of range: "
                                                              : "unsupported return address location: ") +
             QString::fromLatin1(ELF_GetLocText(&rule));
    break;
  }
  case STOP_PC_OUT_OF_RANGE:
    detail = QStringLiteral("PC out of range");
    break;
  case STOP_RA_OUT_OF_RANGE:
    detail = UTIL_sprintfStatic("return address out of range: 0x%.8X", static_cast<U32>(last.ReturnAddr));
    break;
  case STOP_DEPTH_LIMIT:
    detail = QStringLiteral("depth limit reached");
    break;
  default:
    break;
  }
  return QString::fromLatin1(kPrefix) + QStringLiteral(" - ") + detail;
}

void CCallStack::SetStopReason(U32 reason)
{
  // The first reason is kept: when both the CFA and the return address rule are missing, the text
  // reports the CFA, and later failures that follow from the first do not hide it.
  if (m_StopReason == STOP_NONE)
    m_StopReason = reason;
}

void CCallStack::Clear()
{
  // The stop reason, the largest frame size and the call site lists are not touched here.
  m_Frames.clear();
  m_SelectedFrame = 0;
  m_Step = STEP_IDLE;
  m_ReadLoc = ELF_SYM_LOC{};
}

void CCallStack::CopyFrames(const CCallStack& other)
{
  m_Frames = other.m_Frames;
  m_SelectedFrame = other.m_SelectedFrame;
  m_StopReason = other.m_StopReason;
  m_Step = STEP_IDLE;
  m_ReadLoc = ELF_SYM_LOC{};
  // Register access goes by the frame's own context. Left at 1, these frames would read the
  // working sets, which the next unwind overwrites.
  for (CCallFrame& frame : m_Frames)
    frame.Context = m_Context;
}

void CCallStack::OnEvalFrameDone(int StackIdx)
{
  emit Primary()->EvalFrameDone(StackIdx);
}

void CCallStack::OnUnwindNextFrameDone()
{
  // Sent from the primary whichever stack did the work, so a listener needs to connect to that one
  // object only.
  emit Primary()->UnwindNextFrameDone();
}

void CCallStack::OnUnwindComplete()
{
  Primary()->CommitUnwind();
}
