// The semihosting file operations. A target's file name is taken only
// inside the semihosting directory: absolute names, ".." and names whose
// resolved path (links followed) leaves the directory are declined, so a
// target program can neither read nor overwrite the user's other files.
#include "device/SemiHost.h"

#include "core/ConfirmedPaths.h"

#include <QDir>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

// The limit itself is refused, so the longest name SysOpen accepts has 254 bytes.
constexpr U32 kMaxNameLength = 255;
// Both size limits let the same 999999 bytes through: SysWrite refuses sizes above this one,
// SysRead refuses sizes from kMaxReadSize on.
constexpr U32 kMaxWriteSize = 999999;
constexpr U32 kMaxReadSize = 1000000;
// Goes into m_errno, which the target fetches with SYS_ERRNO.
constexpr int kInvalidHandle = EBADF;  // 9

// open(2) flags of the twelve modes ("r", "rb", "r+", "r+b", "w", "wb", "w+",
// "w+b", "a", "ab", "a+", "a+b"); -1 for others.
int OpenFlags(U32 mode)
{
  // Indexed by the target's mode number. Text and binary variants sit in pairs with equal flags,
  // so mode 4 ("w") and mode 5 ("wb") both create or truncate.
  static const int kFlags[12] = {
    O_RDONLY, O_RDONLY, O_RDWR, O_RDWR,
    O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_CREAT | O_TRUNC,
    O_RDWR | O_CREAT | O_TRUNC, O_RDWR | O_CREAT | O_TRUNC,
    O_WRONLY | O_CREAT | O_APPEND, O_WRONLY | O_CREAT | O_APPEND,
    // "a+": reading anywhere, writing at the end.
    O_RDWR | O_CREAT | O_APPEND, O_RDWR | O_CREAT | O_APPEND,
  };
  return mode < 12 ? kFlags[mode] : -1;
}

// Opens a regular file only: a FIFO or device file would block the device
// thread or reach hardware.
int OpenRegularFile(const QString& path, int flags)
{
  // O_NONBLOCK lets the open return at once on a FIFO, so the type can be checked afterwards.
  // O_NOFOLLOW refuses a link as the last path component; 0644 matters only when O_CREAT makes a
  // new file.
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0)
    return -1;
  struct stat info {};
  // The check uses the open descriptor, not the path, so it judges the very object that was
  // opened.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself; SysOpen copies this value into m_errno.
    errno = EACCES;
    return -1;
  }
  return fd;
}

}  // namespace

int CSemiHost::FindFile(I32 handle) const
{
  const auto found = m_files.find(handle);
  return found == m_files.end() ? -1 : found->second;
}

// An empty result also covers an empty name and the case that no directory is known; SysOpen
// declines them all alike.
QString CSemiHost::ConfinedPath(const QByteArray& name) const
{
  const QString text = QString::fromUtf8(name);
  const QString dir = GetFileDirectory();
  // Checked by hand: Qt takes a name that starts with ':' for a resource.
  if (text.isEmpty() || dir.isEmpty() || text.startsWith('/'))
    return QString();
  // Whole components are compared: "a..b/c" passes, while "a/../b" is declined although it would
  // stay inside.
  for (const QString& part : text.split('/'))
    if (part == "..")
      return QString();
  const QString resolved = ResolveHostPath(dir + '/' + text, dir);
  // The resolved path is returned, not the joined one, so that the path opened is the one that was
  // checked.
  return IsPathInside(resolved, dir) ? resolved : QString();
}

// The block holds the name's address, the mode number and the name's length. The result is all
// ones until a handle exists, so each early return reports failure.
int CSemiHost::SysOpen(U32 r1, U32* r0)
{
  *r0 = 0xFFFFFFFF;
  U32 block[3];
  if (!ReadBlock(r1, 3, block)) {
    Fail("Command SYS_OPEN failed: target memory could not be read");
    return 0;
  }
  const U32 length = block[2];
  if (length >= kMaxNameLength) {
    Fail("Command SYS_OPEN failed: max. file name size exceeded");
    return 0;
  }
  QByteArray name(static_cast<int>(length), '\0');
  if (!ReadBytes(block[0], length, name.data())) {
    Fail("Command SYS_OPEN failed: target memory could not be read");
    return 0;
  }
  // The host's open ends a name at the first NUL; cutting here makes the checks below see the same
  // name.
  const int nul = name.indexOf('\0');
  if (nul >= 0)
    name.truncate(nul);
  // Tested before the mode and the directory: the console opens with whatever mode number is given
  // and needs no directory.
  if (name == ":tt") {
    *r0 = static_cast<U32>(kConsoleHandle);
    return 0;
  }
  const int flags = OpenFlags(block[1]);
  if (flags < 0)
    return 0;
  const QString path = ConfinedPath(name);
  if (path.isEmpty()) {
    Fail("Command SYS_OPEN failed: file outside the semihosting directory. Declined for security reasons.");
    return 0;
  }
  const int fd = OpenRegularFile(path, flags);
  if (fd < 0) {
    m_errno = errno;
    return 0;
  }
  // Numbers start at 3, clear of console handle 1, and closing a file does not give its number
  // back, so an old handle does not reach a newer file.
  const I32 handle = m_nextHandle++;
  m_files[handle] = fd;
  *r0 = static_cast<U32>(handle);
  return 0;
}

int CSemiHost::SysClose(U32 r1, U32* r0)
{
  U32 handle = 0;
  if (!ReadBlock(r1, 1, &handle)) {
    Fail("Command SYS_CLOSE failed. target memory could not be read.");
    *r0 = 0xFFFFFFFF;
    return 0;
  }
  const I32 h = static_cast<I32>(handle);
  const int fd = FindFile(h);
  if (fd >= 0) {
    ::close(fd);
    m_files.erase(h);
    *r0 = 0;
    return 0;
  }
  // The C library closes its standard streams at exit: the console stays.
  if (IsConsole(h)) {
    *r0 = 0;
    return 0;
  }
  m_errno = kInvalidHandle;
  Fail("Command SYS_CLOSE failed. Invalid file handle.");
  *r0 = 0xFFFFFFFF;
  return 0;
}

// The result is the number of bytes not written: 0 is full success, and 100 requested with 60
// written gives 40. A failed host write gives the full length.
int CSemiHost::SysWrite(U32 r1, U32* r0)
{
  U32 block[3];
  if (!ReadBlock(r1, 3, block)) {
    Fail("Command SYS_WRITE failed. target memory could not be read.");
    *r0 = 0xFFFFFFFF;
    return 0;
  }
  const I32 handle = static_cast<I32>(block[0]);
  const I32 length = static_cast<I32>(block[2]);
  *r0 = 0xFFFFFFFF;
  if (length < 1) {
    *r0 = 0;
    return 0;
  }
  const int fd = FindFile(handle);
  if (!IsConsole(handle) && fd < 0) {
    m_errno = kInvalidHandle;
    Fail("Command SYS_WRITE failed. Invalid file handle.");
    return 0;
  }
  // Checked before the buffer is allocated, since the length comes from the target.
  if (static_cast<U32>(length) > kMaxWriteSize) {
    Fail("Command SYS_WRITE failed. data limit exceeded.");
    return 0;
  }
  std::vector<char> data(static_cast<size_t>(length));
  if (!ReadBytes(block[1], static_cast<U32>(length), data.data())) {
    Fail("Command SYS_WRITE failed. target memory could not be read.");
    return 0;
  }
  if (IsConsole(handle)) {
    Output(QString::fromLatin1(data.data(), length));
    *r0 = 0;
    return 0;
  }
  const ssize_t written = ::write(fd, data.data(), data.size());
  if (written < 0)
    m_errno = errno;
  *r0 = static_cast<U32>(length - (written < 0 ? 0 : written));
  return 0;
}

// The result is the number of bytes not filled: 100 requested with 30 read gives 70, and at the
// end of the file the full 100.
int CSemiHost::SysRead(U32 r1, U32* r0)
{
  U32 block[3];
  *r0 = 0xFFFFFFFF;
  if (!ReadBlock(r1, 3, block)) {
    Fail("Semihosting Command SYS_READ failed. could not read target memory.");
    // The negative value makes RunOperation print an error with the opcode as well.
    return -1;
  }
  const I32 handle = static_cast<I32>(block[0]);
  const I32 length = static_cast<I32>(block[2]);
  if (length <= 0) {
    *r0 = 0;
    return 0;
  }
  const int fd = FindFile(handle);
  if (!IsConsole(handle) && fd < 0) {
    m_errno = kInvalidHandle;
    return 0;
  }
  if (static_cast<U32>(length) >= kMaxReadSize) {
    Fail("Command SYS_READ failed. data size exceeds limit.");
    return 0;
  }
  if (IsConsole(handle)) {
    // Nothing is read yet. Returning 1 makes RunOperation answer kAnswerOpen, and the real result
    // comes later from SetInputText; the 0 is only provisional.
    WaitForInput(block[1], static_cast<U32>(length));
    *r0 = 0;
    return 1;
  }
  std::vector<char> data(static_cast<size_t>(length));
  const ssize_t got = ::read(fd, data.data(), data.size());
  if (got < 0) {
    m_errno = errno;
    return 0;
  }
  if (!WriteBytes(block[1], static_cast<U32>(got), data.data()))
    return 0;
  *r0 = static_cast<U32>(length - got);
  return 0;
}

int CSemiHost::SysSeek(U32 r1, U32* r0)
{
  U32 block[2];
  *r0 = 0xFFFFFFFF;
  if (!ReadBlock(r1, 2, block)) {
    Output("Command SYS_SEEK failed. Target memory could not be read.");
    return 0;
  }
  // Console handles are not in the map, so seeking on them ends here as an invalid handle.
  const int fd = FindFile(static_cast<I32>(block[0]));
  if (fd < 0) {
    m_errno = kInvalidHandle;
    Fail("Command SYS_SEEK failed. Invalid file handle.");
    return 0;
  }
  // The position counts from the start of the file. Seeking past the end succeeds and does not by
  // itself lengthen the file.
  if (::lseek(fd, static_cast<off_t>(block[1]), SEEK_SET) < 0) {
    m_errno = errno;
    Fail("Command SYS_SEEK failed. Could not seek position.");
    return 0;
  }
  *r0 = 0;
  return 0;
}

int CSemiHost::SysFlen(U32 r1, U32* r0)
{
  U32 handle = 0;
  *r0 = 0xFFFFFFFF;
  if (!ReadBlock(r1, 1, &handle)) {
    Output("Command SYS_FLEN failed. Target memory could not be read.");
    return 0;
  }
  const I32 h = static_cast<I32>(handle);
  // The console has no length; it answers 0 instead of an error.
  if (IsConsole(h)) {
    *r0 = 0;
    return 0;
  }
  const int fd = FindFile(h);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    m_errno = kInvalidHandle;
    Output("Command SYS_FLEN failed. Invalid file handle.");
    return 0;
  }
  *r0 = static_cast<U32>(info.st_size);
  return 0;
}

// A handle that is not the console gives 0, whether or not a file is open under it.
int CSemiHost::SysIsTty(U32 r1, U32* r0)
{
  U32 handle = 0;
  if (!ReadBlock(r1, 1, &handle)) {
    Fail("Command SysIsTty failed. target memory could not be read.");
    *r0 = 0xFFFFFFFF;
    return 0;
  }
  *r0 = IsConsole(static_cast<I32>(handle)) ? 1 : 0;
  return 0;
}
