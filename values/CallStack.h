// The call stack: the frames of a halted CPU (or of an RTOS task's saved
// registers), found one at a time with the program's unwinding rules, the
// saved values read asynchronously through the data manager so the GUI never
// waits for the probe. The primary stack (context 0) holds the result that
// every reader sees; it owns a secondary stack (context 1) that does the work
// of an unwind and whose frames and register sets are copied into the
// primary when the unwind completes.
//
// A driver calls Unwind(), then UnwindNextFrame() after each
// UnwindNextFrameDone() until UnwindComplete(); a read answered from the
// caches completes inside the call, so a driver that unwinds deep stacks
// connects UnwindNextFrameDone() queued. GUI thread only.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"
#include "symbols/elf/ElfLocation.h"
#include "symbols/store/SrcLoc.h"
#include "values/CallFrame.h"

#include <QList>
#include <QObject>
#include <QString>

struct CORE_REG_SET;

// Why the last frame is the last; 0 while unwinding goes on.
enum CALLSTACK_STOP_REASONS : U32 {
  STOP_NONE = 0,
  STOP_NO_CFA_RULE = 1,
  STOP_NO_RA_RULE = 2,
  STOP_FRAME_BASE_READ = 3,
  STOP_CFA_READ = 4,
  STOP_RA_READ = 5,
  STOP_CFA_NOT_DIRECT = 6,
  STOP_RA_NOT_DIRECT = 7,
  STOP_PC_OUT_OF_RANGE = 8,
  STOP_RA_OUT_OF_RANGE = 9,
  STOP_DEPTH_LIMIT = 10,
};

class CCallStack : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  // The engine's primary stack, made on first use with its secondary.
  static CCallStack* Instance();
  ~CCallStack() override;

  // Seeds the primary from the CPU and starts a new unwind on the secondary.
  void Unwind();
  // Unwinds the secondary's last frame and adds its caller.
  void UnwindNextFrame();
  // Takes the secondary's frames and register sets into the primary.
  void CommitUnwind();
  // Seeds frame 0 of this stack's context (null: the CPU's current registers).
  void SetTopFrameRegs(const CORE_REG_SET* regs);

  // Context 0 the primary's frames, 1 the secondary's, other values this
  // stack's; the empty frame for an index out of range.
  const CCallFrame& GetFrame(int index, int context) const;
  const CCallFrame& GetLastFrame() const;
  int GetFrameCount() const { return m_Frames.size(); }
  int FindFrameOfFunc(ELF_SYM_HANDLE function) const;
  // The PC, or a source location mapped to the PC, of frames 1 ... n - 1.
  bool IsCallSite(U64 address) const;
  bool IsCallSite(const CSrcLoc& location) const;
  QList<U64> GetCallSiteAddrs() const { return m_CallSiteAddrs; }
  QList<CSrcLoc> GetCallSiteLocs() const { return m_CallSiteLocs; }
  // Reads every register value of one frame for the register window;
  // EvalFrameDone(frame) follows, or EvalFrameFailed(frame) at once for a
  // frame without a valid PC or SP.
  void EvalFrameRegs(int frame);

  U32 GetStopReason() const { return m_StopReason; }
  QString GetStopReasonText() const;
  int GetSelectedFrame() const { return m_SelectedFrame; }
  void SetSelectedFrame(int frame) { m_SelectedFrame = frame; }
  U32 GetMaxFrameSize() const { return m_MaxFrameSize; }
  int GetContext() const { return m_Context; }
  // The stack that does the work of an unwind (this one when it is that stack).
  CCallStack* GetSecondary() { return Secondary(); }
  // The number of frames the register-set table holds per context.
  static U32 GetDepthLimit();

  void Clear();
  void CopyFrames(const CCallStack& other);

  void OnDeviceReadLocDone(const ELF_SYM_LOC& location, U32 size, const char* zone, U8* data) override;
  void OnDeviceReadLocFailed(const ELF_SYM_LOC& location, U32 size, const char* zone) override;
  void OnDeviceReadLocsDone(U32 count, ELF_SYM_LOC* locations, U64* values, U8* states, U32 tag) override;
  void OnDeviceReadLocsFailed(U32 count, ELF_SYM_LOC* locations, U32 tag) override;

signals:
  void EvalFrameDone(int StackIdx);
  void EvalFrameFailed(int StackIdx);
  void UnwindNextFrameDone();
  void UnwindComplete();

public slots:
  void OnEvalFrameDone(int StackIdx);
  void OnUnwindNextFrameDone();
  void OnUnwindComplete();

private:
  enum UnwindStep : U32 { STEP_FRAME_BASE = 0, STEP_CFA = 1, STEP_RETURN_ADDR = 2, STEP_IDLE = 3 };

  explicit CCallStack(int context);
  CCallStack* Primary() const;
  CCallStack* Secondary();
  void SetStopReason(U32 reason);
  void Complete();
  int ReadFrameValues();
  int RequestRead(const ELF_SYM_LOC& location, U32 size, UnwindStep step);
  void TakeReadValue(U64 value, U32 size);
  void TakeReturnAddr(CCallFrame& frame, U64 value);
  bool IsExceptionReturn(const CCallFrame& frame, U64 returnAddr) const;
  int AddCallerFrame();
  void FinishFrameValues();
  void UpdateCallSites();

  I32 m_Context = 0;
  I32 m_SelectedFrame = 0;
  U32 m_StopReason = STOP_NONE;
  U32 m_MaxFrameSize = 0;
  U32 m_Step = STEP_IDLE;
  ELF_SYM_LOC m_ReadLoc{};
  QList<CCallFrame> m_Frames;
  CCallStack* m_Secondary = nullptr;
  QList<U64> m_CallSiteAddrs;
  QList<CSrcLoc> m_CallSiteLocs;
};
