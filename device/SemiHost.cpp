// The service's life, its entry from the halt sequence, console input, the
// cancel and the operation names. The operations are in SemiHostFiles.cpp
// (files) and SemiHostOps.cpp (console, clock, program and exit).
#include "device/SemiHost.h"

#include "core/AppInfo.h"
#include "device/Device.h"
#include "device/Engine.h"
#include "device/ProbeCalls.h"
#include "symbols/store/ElfApi.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// The access width that stands for VAR_ACCESS_WIDTH in the job wrappers.
constexpr U8 kSysVarAccessWidth = 255;

// A target range that does not wrap past the end of the address space.
bool FitsAddressSpace(U32 address, U32 size)
{
  // The sum is formed in 64 bits so that it cannot wrap: 0xFFFFFFF0 + 0x10 gives 0x100000000 and
  // fits, one byte more does not.
  return U64(address) + size <= 0x100000000ull;
}

struct OpName {
  U32 opCode;
  const char* name;
};

const OpName kOpNames[] = {
  {CSemiHost::SYS_OPEN, "SYS_OPEN"},         {CSemiHost::SYS_CLOSE, "SysClose"},
  {CSemiHost::SYS_WRITEC, "SysWriteC"},      {CSemiHost::SYS_WRITE0, "SysWrite0"},
  {CSemiHost::SYS_WRITE, "SysWrite"},        {CSemiHost::SYS_READ, "SysRead"},
  {CSemiHost::SYS_READC, "SysReadC"},        {CSemiHost::SYS_ISERROR, "SysIsError"},
  {CSemiHost::SYS_ISTTY, "SysIsTty"},        {CSemiHost::SYS_SEEK, "SysSeek"},
  {CSemiHost::SYS_FLEN, "SysFlen"},          {CSemiHost::SYS_TMPNAM, "SysTmpNam"},
  {CSemiHost::SYS_REMOVE, "SysRemove"},      {CSemiHost::SYS_RENAME, "SysRename"},
  {CSemiHost::SYS_CLOCK, "SysClock"},        {CSemiHost::SYS_TIME, "SysTime"},
  {CSemiHost::SYS_SYSTEM, "SysSystem"},      {CSemiHost::SYS_ERRNO, "SysErrno"},
  {CSemiHost::SYS_GET_CMDLINE, "SysGetCmdLine"}, {CSemiHost::SYS_HEAPINFO, "SysHeapInfo"},
  {CSemiHost::SYS_EXIT, "SysExit"},          {CSemiHost::SYS_ELAPSED, "SysElapsed"},
  {CSemiHost::SYS_TICKFREQ, "SysTickFreq"},
};

bool IsConnected()
{
  return CDevice::Exists() && CDevice::Instance()->Connected.load();
}

}  // namespace

CSemiHost* CSemiHost::Instance()
{
  return &EngineState<CSemiHost>();
}

CSemiHost::CSemiHost()
{
  // Direct: the state must be clear before the device thread goes on.
  connect(this, &CSemiHost::OperationCompleted, this, &CSemiHost::OnOperationCompleted, Qt::DirectConnection);
}

CSemiHost::~CSemiHost()
{
  CloseAllFiles();
}

void CSemiHost::CloseAllFiles()
{
  for (const auto& file : m_files)
    ::close(file.second);
  // Emptying the map keeps a later call, such as the destructor's, from closing the same
  // descriptors twice.
  m_files.clear();
}

void CSemiHost::SetEnabled(bool enabled)
{
  // The directory is worked out before the flag goes up, so that an operation admitted by the flag
  // finds it ready.
  if (enabled)
    UpdateFileDirectory();
  m_enabled.store(enabled);
}

// Picks the directory set by SetFileDirectory, else the project's, else the program's own, and
// stays empty when none is known. The lock is held only while members are copied, not during the
// lookups.
void CSemiHost::UpdateFileDirectory()
{
  QString dir;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    dir = m_fileDir;
  }
  // The project's directory and the program path are the GUI thread's: read
  // here, never from the device thread's file requests.
  if (dir.isEmpty())
    dir = GetProjectDir();
  const QString program = ElfApi::GetProgramPath();
  if (dir.isEmpty() && !program.isEmpty())
    dir = QFileInfo(program).absolutePath();
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_activeDir = dir;
  m_programName = QFileInfo(program).fileName();
}

// The lock is released before UpdateFileDirectory, which takes it itself. An empty dir brings back
// the automatic choice.
void CSemiHost::SetFileDirectory(const QString& dir)
{
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_fileDir = dir;
  }
  UpdateFileDirectory();
}

QString CSemiHost::GetFileDirectory() const
{
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_activeDir;
}

bool CSemiHost::IsInputInProgress() const
{
  std::lock_guard<std::mutex> lock(m_stateLock);
  return m_op.inputSize > 0;
}

// Records the request, runs it and clears the record, unless the answer is kAnswerOpen: the record
// then stays until a completion or a cancel clears it. result is left alone when there is no
// connection or the service is disabled.
U8 CSemiHost::PerformOperation(U32 opCode, U64 operandAddr, U64 pc, U32& result)
{
  if (!IsConnected())
    return kAnswerNotConnected;
  if (!IsEnabled())
    return kAnswerDisabled;
  // A cancel ends the operation it was meant for, not the ones after it.
  m_canceled.store(false);
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_op = PendingOp{};
    m_op.pc = pc;
    m_op.opCode = opCode;
    m_op.operandAddr = operandAddr;
  }
  // Emitted without the lock, since a directly connected slot may call back into methods that take
  // it.
  emit OperationStarted(opCode, operandAddr, pc);
  U32 r0 = 0;
  const U8 answer = RunOperation(opCode, static_cast<U32>(operandAddr), &r0);
  result = r0;
  if (answer != kAnswerOpen) {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_op = PendingOp{};
  }
  return answer;
}

// A size above 0 is what marks input as pending for IsInputInProgress and SetInputText. Address
// 0xFFFFFFFF asks for a single character instead of a buffer to fill.
void CSemiHost::WaitForInput(U32 address, U32 size)
{
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_op.inputAddr = address;
    m_op.inputSize = size;
  }
  emit InputRequestStarted(size);
}

// With 16 bytes requested, a text of 5 is written whole and 11 is reported; of a text of 20, the
// first 16 are written and 0 is reported. For a single character the result is the character
// itself.
int CSemiHost::SetInputText(const char* text)
{
  if (!IsConnected() || !text)
    return -1;
  // Works on a copy, because the lock must be free when OperationCompleted is emitted: its slot
  // runs at once and takes the lock.
  PendingOp op;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    op = m_op;
  }
  if (op.inputSize == 0)
    return -1;
  const U32 length = static_cast<U32>(std::strlen(text));
  if (op.inputAddr == 0xFFFFFFFF) {
    if (length < 1)
      return -1;
    // The cast through U8 keeps a byte such as 0xE9 at 233; as a negative number it could pass for
    // a failure.
    const int character = static_cast<U8>(text[0]);
    emit OperationCompleted(static_cast<U64>(character));
    return character;
  }
  // A shorter line answers the read too: the target learns how many bytes
  // were not filled.
  const U32 taken = std::min(length, op.inputSize);
  // Issued before the completion is signalled, as the target reads its buffer once it goes on.
  if (taken > 0)
    CDevice::Instance()->WriteMemAsync(op.inputAddr, taken, reinterpret_cast<const U8*>(text), 0,
                                       kSysVarAccessWidth, 0, nullptr);
  const U32 notFilled = op.inputSize - taken;
  emit OperationCompleted(notFilled);
  return static_cast<int>(notFilled);
}

void CSemiHost::OnOperationCompleted(U64)
{
  std::lock_guard<std::mutex> lock(m_stateLock);
  m_op = PendingOp{};
}

void CSemiHost::CancelOperation()
{
  // Raised even when nothing is pending; the next PerformOperation lowers it again. The signal
  // below is sent only if a record was open.
  m_canceled.store(true);
  bool wasOpen = false;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    wasOpen = m_op.opCode != 0 || m_op.inputSize != 0;
    m_op = PendingOp{};
  }
  if (wasOpen)
    emit OperationCanceled();
}

int CSemiHost::PrintOperationName(U32 opCode, char* buffer, U32 size)
{
  if (!buffer || size == 0)
    return -1;
  for (const OpName& entry : kOpNames) {
    if (entry.opCode == opCode) {
      std::snprintf(buffer, size, "%s", entry.name);
      return 0;
    }
  }
  std::snprintf(buffer, size, "?");
  return -1;
}

// Success here is the number of words read, whereas ReadMem and WriteMem report it as 0, so the
// checks cannot be exchanged.
bool CSemiHost::ReadBlock(U32 address, U32 words, U32* block) const
{
  const ProbeCalls& probe = GetProbeCalls();
  return probe.ReadMemU32 && probe.ReadMemU32(address, words, block, nullptr) == static_cast<int>(words);
}

// Zero bytes succeed without asking the probe, even when it has no read function.
bool CSemiHost::ReadBytes(U32 address, U32 size, void* data) const
{
  if (size == 0)
    return true;
  const ProbeCalls& probe = GetProbeCalls();
  return FitsAddressSpace(address, size) && probe.ReadMem && probe.ReadMem(address, size, data) == 0;
}

bool CSemiHost::WriteBytes(U32 address, U32 size, const void* data) const
{
  if (size == 0)
    return true;
  const ProbeCalls& probe = GetProbeCalls();
  return FitsAddressSpace(address, size) && probe.WriteMem && probe.WriteMem(address, size, data) == 0;
}

void CSemiHost::Fail(const char* text)
{
  emit PrintError(QString::fromLatin1(text));
}

void CSemiHost::Decline(const char* text, U32* r0)
{
  Fail(text);
  *r0 = 0xFFFFFFFF;
}

void CSemiHost::Output(const QString& text)
{
  emit PrintDebug(text);
}
