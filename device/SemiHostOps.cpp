// The semihosting operations besides files: console output and input, the
// clock and time, the program's name, the heap information, the exit, and
// the table that runs each operation number.
#include "device/SemiHost.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr U32 kWrite0Chunk = 128;
constexpr U32 kWrite0Limit = 4096;
constexpr U32 kWrite0Page = 4096;
constexpr int kWrite0MaxFailures = 3;

}  // namespace

int CSemiHost::SysWriteC(U32 r1, U32* r0)
{
  char c = 0;
  *r0 = 0;
  if (!ReadBytes(r1, 1, &c)) {
    Fail("Command SYS_WRITEC failed. Could not read target memory.");
    return 0;
  }
  Output(QString::fromLatin1(&c, 1));
  return 0;
}

// Chunks never cross a 4 KB page, so one unreadable page ends the string
// there; each chunk is shown as soon as it is read.
int CSemiHost::SysWrite0(U32 r1, U32* r0)
{
  *r0 = 0;
  U32 address = r1;
  U32 total = 0;
  U32 chunk = kWrite0Chunk;
  int failures = 0;
  bool lastWasCR = false;
  char data[kWrite0Chunk];
  while (total < kWrite0Limit) {
    if (total > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (m_canceled.load())
        return 0;
    }
    const U32 toPage = kWrite0Page - address % kWrite0Page;
    const U32 size = std::min({chunk, toPage, kWrite0Limit - total});
    if (!ReadBytes(address, size, data)) {
      if (++failures >= kWrite0MaxFailures)
        break;
      chunk = std::max<U32>(1, chunk / 2);
      continue;
    }
    const char* end = static_cast<const char*>(std::memchr(data, '\0', size));
    const U32 used = end ? static_cast<U32>(end - data) : size;
    QString text;
    text.reserve(static_cast<int>(used) + 8);
    for (U32 i = 0; i < used; ++i) {
      if (data[i] == '\n' && !lastWasCR)
        text += QLatin1Char('\r');
      text += QLatin1Char(data[i]);
      lastWasCR = data[i] == '\r';
    }
    total += used;
    if (!text.isEmpty())
      Output(text);
    if (end)
      return 0;
    address += size;
  }
  emit PrintError(QString("Command SYS_WRITE0 failed. Could not find string terminating 0. %1 bytes read.").arg(total));
  return 0;
}

int CSemiHost::SysReadC(U32, U32* r0)
{
  *r0 = 0;
  WaitForInput(0xFFFFFFFF, 1);
  return 1;
}

// Only the program file's name, never the debugger's own command line with
// its paths and the probe's serial number.
int CSemiHost::SysGetCmdLine(U32 r1, U32* r0)
{
  U32 block[2];
  *r0 = 0xFFFFFFFF;
  if (!ReadBlock(r1, 2, block))
    return 0;
  const U32 size = block[1];
  if (size == 0)
    return 0;
  QByteArray text;
  {
    std::lock_guard<std::mutex> lock(m_stateLock);
    text = m_programName.toUtf8();
  }
  if (static_cast<U32>(text.size()) > size - 1)
    text.truncate(static_cast<int>(size - 1));
  const U32 length = static_cast<U32>(text.size());
  if (!WriteBytes(block[0], length + 1, text.constData()) || !WriteBytes(r1 + 4, 4, &length))
    return 0;
  *r0 = 0;
  return 0;
}

// r1 holds the address of a word that points to the four-word block.
int CSemiHost::SysHeapInfo(U32 r1, U32* r0)
{
  *r0 = 0;
  U32 blockAddress = 0;
  const U32 zeros[4] = {};
  if (!ReadBlock(r1, 1, &blockAddress) || !WriteBytes(blockAddress, sizeof zeros, zeros))
    Fail("Command SYS_HeapInfo failed: target memory could not be read.");
  return 0;
}

// r1 is the reason itself on 32-bit targets. The target stays halted after
// an exit: resumed, the C library's _exit would ask again without end.
int CSemiHost::SysExit(U32 r1, U32* r0)
{
  *r0 = 0;
  SetAutoResume(false);
  if (r1 == kExitNormal) {
    Output("Target application exited normally.\n");
    return 0;
  }
  if (r1 == kExitError) {
    Output("Target application exited with error.\n");
    return 0;
  }
  Output(QString("Target application exited with unknown status (0x%1).\n").arg(QString::number(r1, 16).toUpper()));
  return 1;
}

U8 CSemiHost::RunOperation(U32 opCode, U32 r1, U32* r0)
{
  int value = 0;
  *r0 = 0;
  switch (opCode) {
  case SYS_OPEN: value = SysOpen(r1, r0); break;
  case SYS_CLOSE: value = SysClose(r1, r0); break;
  case SYS_WRITEC: value = SysWriteC(r1, r0); break;
  case SYS_WRITE0: value = SysWrite0(r1, r0); break;
  case SYS_WRITE: value = SysWrite(r1, r0); break;
  case SYS_READ: value = SysRead(r1, r0); break;
  case SYS_READC: value = SysReadC(r1, r0); break;
  case SYS_ISERROR: *r0 = 0; break;
  case SYS_ISTTY: value = SysIsTty(r1, r0); break;
  case SYS_SEEK: value = SysSeek(r1, r0); break;
  case SYS_FLEN: value = SysFlen(r1, r0); break;
  case SYS_TMPNAM: Decline("Command SYS_TMPNAM failed: declined for security reasons.", r0); break;
  case SYS_REMOVE:
    Decline("Command SYS_REMOVE failed: target tries to remove file. Declined for security reasons.", r0);
    break;
  case SYS_RENAME:
    Decline("Command SYS_RENAME failed: target tries to rename file. Declined for security reasons.", r0);
    break;
  case SYS_CLOCK:
    *r0 = static_cast<U32>(QDateTime::currentMSecsSinceEpoch() / 10);
    break;
  case SYS_TIME:
    *r0 = static_cast<U32>(QDateTime::currentSecsSinceEpoch());
    break;
  case SYS_SYSTEM:
    Decline("Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. Declined for "
            "security reasons.",
            r0);
    break;
  case SYS_ERRNO: *r0 = static_cast<U32>(m_errno); break;
  case SYS_GET_CMDLINE: value = SysGetCmdLine(r1, r0); break;
  case SYS_HEAPINFO: value = SysHeapInfo(r1, r0); break;
  case SYS_ENTER_SVC: return kAnswerUnsupported;
  case SYS_EXIT: value = SysExit(r1, r0); break;
  case SYS_ELAPSED: Decline("Command SYS_ELAPSED failed: command is not supported.", r0); break;
  case SYS_TICKFREQ:
    Output("Command SYS_TICKFREQ failed: command not supported.");
    *r0 = 0xFFFFFFFF;
    break;
  default:
    emit PrintError(QString("unsupported semihosting opcode %1").arg(opCode));
    *r0 = 0xFFFFFFFF;
    return kAnswerUnsupported;
  }
  if (value < 0)
    emit PrintError(QString("semihosting operation with opcode %1 returned error code %2").arg(opCode).arg(value));
  return value == 1 ? kAnswerOpen : kAnswerDone;
}
