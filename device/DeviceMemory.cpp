// Target memory: reads and writes of any size with an access width and an
// optional memory zone, split into chunks and items when a plain access
// fails, and the bracket of a program download. Reads mark each byte's
// status: 0 read, 1 not read.
#include "device/Device.h"

#include "core/Util.h"
#include "device/DeviceEvents.h"
#include "device/ProbeCalls.h"

#include <algorithm>
#include <cstring>

namespace {

// Transfers above this size report their progress.
constexpr U32 kProgressThreshold = 4000;
// One past the last 32-bit address, so a range may end exactly here: 0xFFFFFFF0 with 16 bytes is
// accepted, with 17 it is refused.
constexpr U64 kAddressSpaceEnd = 0x100000000ull;

// Needs done <= size, or the second length wraps around; ReadMemSimple limits its count before
// calling.
void MarkStates(U8* states, U32 size, U32 done)
{
  std::memset(states, 0, done);
  std::memset(states + done, 1, size - done);
}

// A chunk size of 0 or above the range means one chunk for everything: for 10 bytes, a chunk size
// of 4 gives 4, while 0 and 16 give 10.
U32 ChunkOf(U32 size, U32 chunkSize)
{
  return chunkSize > 0 && chunkSize <= size ? chunkSize : size;
}

// The chunk loop of reads and writes: progress for large ranges, one call of
// transfer(offset, length, wholeTried) per chunk, the sum of bytes moved.
template <typename Transfer>
int TransferChunkWise(U32 size, U32 chunkSize, const char* progressText, bool alwaysEndProgress, Transfer transfer)
{
  const U32 chunk = ChunkOf(size, chunkSize);
  // Rounded up so that a remainder gets its own chunk: 10 bytes in chunks of 4 make 3 chunks, of
  // 4, 4 and 2 bytes. An empty range makes none and avoids the division by 0.
  const U32 chunks = chunk > 0 ? (size + chunk - 1) / chunk : 0;
  const bool progress = size > kProgressThreshold;
  if (progress) {
    OnSetProgressMsgCallback(progressText);
    if (chunks > 1)
      OnStartProgressCallback(0, static_cast<int>(chunks - 1));
  }
  int done = 0;
  // A chunk that fails does not end the loop. The sum may therefore include bytes from behind a
  // gap and is not the length of an unbroken run.
  for (U32 i = 0; i < chunks; ++i) {
    const U32 offset = i * chunk;
    // A single chunk is the range the caller's plain transfer has just tried.
    done += transfer(offset, std::min(chunk, size - offset), chunk >= size);
    if (progress && chunks > 1)
      OnSetProgressValueCallback(static_cast<int>(i));
  }
  // Writes ask for the end call at any size, reads only when they have set a progress message.
  if (progress || alwaysEndProgress)
    OnEndProgressCallback();
  return done;
}

}  // namespace

// Returns 0 when the access may go ahead, or logs the first reason against it and returns -1. The
// connection is tested before IsMemAccessible, and size 0 is refused here, which the callers rely
// on when they divide by the size.
int CDevice::ValidateMemoryAccessParams(bool isRead, U32 address, U32 size, const U8* data, const U8* states)
{
  const char* reason = nullptr;
  if (!Connected.load())
    reason = "not connected to target";
  else if (!data)
    reason = "invalid data buffer";
  else if (isRead && !states)
    reason = "invalid status buffer";
  else if (size == 0)
    reason = "byte count is 0";
  // Nothing past the 4 GB address space: no access wraps around to address 0.
  else if (static_cast<U32>(address + size) == 0xFFFFFFFF || U64(address) + size > kAddressSpaceEnd)
    reason = "access outside address range limit";
  else if (address == 0xFFFFFFFF)
    reason = UTIL_sprintfStatic("attempting to access %d bytes at invalid address %x", static_cast<int>(size), address);
  else if (!IsMemAccessible())
    reason = "cannot access memory while target is running";
  if (!reason)
    return 0;
  // The reason may live in the thread's format buffer: format into our own.
  char text[256];
  UTIL_snprintf(text, sizeof text, "%s %s", isRead ? "ReadMem:" : "WriteMem:", reason);
  LogWarnMsg(text);
  return -1;
}

// Paired with ResumeAfterMemoryIO. Callers use the pair only when they found the target running,
// so a target that was halted beforehand stays halted.
void CDevice::HaltBeforeMemoryIO()
{
  if (Connected.load())
    GetProbeCalls().Halt();
}

void CDevice::ResumeAfterMemoryIO()
{
  if (Connected.load())
    GetProbeCalls().GoEx(0, 1);
}

// ---- Reads ----

int CDevice::ReadMemSimple(U32 address, U32 size, I8 accessWidth, const char* zone, U8* data, U8* states)
{
  // A refused access returns 0 and leaves both data and states untouched, so they hold whatever
  // the caller put there.
  if (!data || !states || ValidateMemoryAccessParams(true, address, size, data, states) != 0)
    return 0;
  const ProbeCalls& probe = GetProbeCalls();
  // Bytes that cannot be read come back as 0; only states tells them from zeros read from the
  // target.
  std::memset(data, 0, size);
  // Size is not 0 here, as the validation has refused it. Single-value calls need natural
  // alignment: 4 bytes at 0x1002 take the block read instead.
  const bool aligned = address % size == 0;
  U8 status = 1;
  int done = 0;
  if (size == 1) {
    done = zone ? probe.ReadMemZonedEx(address, 1, data, accessWidth, zone)
                : (probe.ReadMemU8(address, 1, data, &status) == 1 ? 1 : 0);
  } else if (size == 2 && aligned) {
    // Read into a variable and copied, as the caller's buffer need not be aligned for the type.
    U16 value = 0;
    const bool ok = zone ? probe.ReadMemZonedU16(address, 2, &value, &status, zone) == 2
                         : probe.ReadMemU16(address, 1, &value, &status) == 1;
    if (ok) {
      std::memcpy(data, &value, 2);
      done = 2;
    }
  } else if (size == 4 && aligned) {
    U32 value = 0;
    const bool ok = zone ? probe.ReadMemZonedU32(address, 1, &value, &status, zone) == 4
                         : probe.ReadMemU32(address, 1, &value, &status) == 1;
    if (ok) {
      std::memcpy(data, &value, 4);
      done = 4;
    }
  } else if (size == 8 && aligned && !zone) {
    // With a zone, 8 bytes go through the zoned block read in the last branch.
    U64 value = 0;
    if (probe.ReadMemU64(address, 1, &value, &status) == 1) {
      std::memcpy(data, &value, 8);
      done = 8;
    }
  } else {
    done = zone ? probe.ReadMemZonedEx(address, size, data, accessWidth, zone)
                : probe.ReadMemEx(address, size, data, accessWidth);
  }
  // An error code below 0 counts as nothing read, and a larger count is cut to the request. If 10
  // of 16 bytes arrive, states 0 to 9 become 0 and 10 to 15 become 1.
  const U32 read = done > 0 ? std::min<U32>(static_cast<U32>(done), size) : 0;
  MarkStates(states, size, read);
  return static_cast<int>(read);
}

// Goes on after an item that fails, so readable items behind a bad one are still fetched. The
// result is the number of bytes read, and states shows which ones.
int CDevice::ReadMemItemWise(U32 address, U32 size, I8 accessWidth, const char* zone, U8* data, U8* states)
{
  // An access width of 0 or less means single bytes. With width 4, 6 bytes are read as 4 and 2.
  const U32 item = accessWidth > 0 ? static_cast<U32>(accessWidth) : 1;
  int done = 0;
  for (U32 offset = 0; offset < size; offset += item) {
    // A last item shorter than the item size moves only the bytes left.
    const U32 length = std::min(item, size - offset);
    done += ReadMemSimple(address + offset, length, accessWidth, zone, data + offset, states + offset);
  }
  return done;
}

int CDevice::ReadMemChunkWise(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone,
                              U8* data, U8* states)
{
  return TransferChunkWise(size, chunkSize, "Reading Memory...", false, [&](U32 offset, U32 length, bool tried) {
    // A range already tried is not read again; its states keep the marks of that attempt unless
    // the item pass below replaces them.
    const int read = tried ? 0 : ReadMemSimple(address + offset, length, accessWidth, zone, data + offset, states + offset);
    // Only the part behind the bytes that arrived is repeated: if 20 of 64 bytes were read, the
    // item pass starts at byte 20 and covers 44.
    if ((flags & MEM_FLAG_ITEMWISE) && static_cast<U32>(read) < length)
      return read + ReadMemItemWise(address + offset + read, length - read, accessWidth, zone, data + offset + read,
                                    states + offset + read);
    return read;
  });
}

// Tries the whole range in one access first, then splits what is left into chunks, and with
// MEM_FLAG_ITEMWISE splits failing chunks into items. The result can be below size with gaps in
// between, so callers must look at states.
int CDevice::ReadMem(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone, U8* data,
                     U8* states)
{
  if (!data || !states || ValidateMemoryAccessParams(true, address, size, data, states) != 0)
    return 0;
  bool resume = false;
  if ((flags & MEM_FLAG_HALT) && !IsTargetHalted()) {
    flags &= ~MEM_FLAG_HALT;
    HaltBeforeMemoryIO();
    resume = true;
  }
  U32 done = static_cast<U32>(ReadMemSimple(address, size, accessWidth, zone, data, states));
  // A chunk size of 0 turns the fallback off, leaving the result of the single access. The plain
  // read returns an unbroken run from the start, so address + done is the first missing byte.
  if (done < size && chunkSize != 0)
    done += static_cast<U32>(
      ReadMemChunkWise(address + done, size - done, chunkSize, accessWidth, flags, zone, data + done, states + done));
  // Only undoes a halt made by this call.
  if (resume)
    ResumeAfterMemoryIO();
  return static_cast<int>(done);
}

// ---- Writes ----

int CDevice::WriteMemSimple(U32 address, U32 size, I8 accessWidth, const char* zone, const U8* data)
{
  // The null status buffer is accepted because only reads are tested for one.
  if (!data || ValidateMemoryAccessParams(false, address, size, data, nullptr) != 0)
    return 0;
  const ProbeCalls& probe = GetProbeCalls();
  const bool aligned = address % size == 0;
  // A single value is written whole or not at all.
  auto whole = [size](int result) { return result == 0 ? static_cast<int>(size) : 0; };
  if (size == 1)
    return whole(probe.WriteU8(address, data[0]));
  if (size == 2 && aligned) {
    // Copied out bytewise, as data need not be aligned for the type.
    U16 value;
    std::memcpy(&value, data, 2);
    return whole(zone ? probe.WriteZonedU16(address, value, zone) : probe.WriteU16(address, value));
  }
  if (size == 4 && aligned) {
    U32 value;
    std::memcpy(&value, data, 4);
    return whole(zone ? probe.WriteZonedU32(address, value, zone) : probe.WriteU32(address, value));
  }
  if (size == 8 && aligned && !zone) {
    U64 value;
    std::memcpy(&value, data, 8);
    return whole(probe.WriteU64(address, value));
  }
  const int done = zone ? probe.WriteMemZonedEx(address, size, data, accessWidth, zone)
                        : probe.WriteMemEx(address, size, data, accessWidth);
  // Error codes become 0 bytes, so callers can add up results without testing for negatives.
  return done > 0 ? std::min(done, static_cast<int>(size)) : 0;
}

int CDevice::WriteMemItemWise(U32 address, U32 size, I8 accessWidth, const char* zone, const U8* data)
{
  const U32 item = accessWidth > 0 ? static_cast<U32>(accessWidth) : 1;
  int done = 0;
  // A failing item does not stop the loop; the items behind it are still written and counted.
  for (U32 offset = 0; offset < size; offset += item)
    done += WriteMemSimple(address + offset, std::min(item, size - offset), accessWidth, zone, data + offset);
  return done;
}

int CDevice::WriteMemChunkWise(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone,
                               const U8* data)
{
  return TransferChunkWise(size, chunkSize, "Writing Memory...", true, [&](U32 offset, U32 length, bool tried) {
    const int written = tried ? 0 : WriteMemSimple(address + offset, length, accessWidth, zone, data + offset);
    // Repeats only the tail of a chunk that was cut short. Without the flag the missing bytes are
    // simply left out of the sum.
    if ((flags & MEM_FLAG_ITEMWISE) && static_cast<U32>(written) < length)
      return written + WriteMemItemWise(address + offset + written, length - written, accessWidth, zone,
                                        data + offset + written);
    return written;
  });
}

// The brackets nest: halt, begin download, write, end download, resume. The resume has to come
// last, so the target does not run before EndDownload has completed the download and restored the
// breakpoints.
int CDevice::WriteMem(U32 address, U32 size, U32 chunkSize, I8 accessWidth, U32 flags, const char* zone,
                      const U8* data)
{
  if (!data || ValidateMemoryAccessParams(false, address, size, data, nullptr) != 0)
    return 0;
  bool resume = false;
  if ((flags & MEM_FLAG_HALT) && !IsTargetHalted()) {
    flags &= ~MEM_FLAG_HALT;
    HaltBeforeMemoryIO();
    resume = true;
  }
  const bool download = (flags & MEM_FLAG_DOWNLOAD) != 0;
  if (download)
    BeginDownload();
  U32 done = static_cast<U32>(WriteMemSimple(address, size, accessWidth, zone, data));
  if (done < size && chunkSize != 0)
    done += static_cast<U32>(
      WriteMemChunkWise(address + done, size - done, chunkSize, accessWidth, flags, zone, data + done));
  if (download && done < size)
    NoteUnwrittenDownloadBytes(address + done, size - done);
  // Passes false because halting is handled by this method. The result is not part of the returned
  // byte count; a failure shows in LastDownloadError.
  if (download)
    EndDownload(false);
  if (resume)
    ResumeAfterMemoryIO();
  return static_cast<int>(done);
}

// ranges holds count pairs of start and end, the end exclusive, and data holds their bytes back to
// back. The pairs 0x100, 0x104 and 0x200, 0x202 take data bytes 0 to 3 and 4 to 5, so size must be
// at least 6.
int CDevice::WriteMemMultiple(U32 count, const U32* ranges, U32 size, const U8* data, U32 chunkSize, I8 accessWidth,
                              U32 flags, const char* zone)
{
  if (!ranges || !data || count == 0)
    return 0;
  bool resume = false;
  if ((flags & MEM_FLAG_HALT) && !IsTargetHalted()) {
    HaltBeforeMemoryIO();
    resume = true;
  }
  const bool download = (flags & MEM_FLAG_DOWNLOAD) != 0;
  if (download)
    BeginDownload();
  // Halt and download bracket the whole set once; left in, these flags would make WriteMem open
  // and close its own download for each range.
  const U32 rangeFlags = flags & ~(MEM_FLAG_HALT | MEM_FLAG_DOWNLOAD);
  U64 offset = 0;
  int done = 0;
  for (U32 i = 0; i < count; ++i) {
    const U64 start = ranges[2 * i];
    // A range ending at the top of the address space ends at 0.
    const U64 end = ranges[2 * i + 1] == 0 ? 0x100000000ull : ranges[2 * i + 1];
    // A range whose end is not above its start is empty: it writes nothing and uses up no data.
    const U64 length = end > start ? end - start : 0;
    // A range that would pass the end of the data ends the operation.
    if (offset + length > size)
      break;
    if (length > 0)
      done += WriteMem(static_cast<U32>(start), static_cast<U32>(length), chunkSize, accessWidth, rangeFlags, zone,
                       data + offset);
    // Advances by the full length even when fewer bytes were written, so the next range still
    // starts at its own data.
    offset += length;
  }
  // Reached after an early end of the loop too, so a download that was begun is closed and the
  // ranges already written are completed.
  if (download)
    EndDownload(false);
  if (resume)
    ResumeAfterMemoryIO();
  return done;
}

// ---- Download ----

// The probe stops a write at the first byte the target does not take.
void CDevice::NoteUnwrittenDownloadBytes(U32 address, U32 size)
{
  // Computed in 64 bits, as a range that reaches the top of the address space ends at 0x100000000,
  // which would be 0 in 32 bits.
  const U64 end = U64(address) + size;
  std::lock_guard<std::mutex> guard(m_infoLock);
  UNWRITTEN_BYTES& u = m_unwrittenDownload;
  // A count of 0 marks an empty record, whose lowest address means nothing yet. Noting 0x10 bytes
  // at 0x1000 and then 0x20 at 0x800 gives lowest 0x800, highestEnd 0x1010 and count 0x30; the
  // span may include bytes that were written.
  u.lowest = u.count == 0 ? address : std::min<U64>(u.lowest, address);
  u.highestEnd = std::max(u.highestEnd, end);
  u.count += size;
}

// Reads and resets in one locked step, so a note from another thread is neither lost nor handed
// out twice.
UNWRITTEN_BYTES CDevice::TakeUnwrittenDownloadBytes()
{
  std::lock_guard<std::mutex> guard(m_infoLock);
  UNWRITTEN_BYTES taken = m_unwrittenDownload;
  m_unwrittenDownload = UNWRITTEN_BYTES();
  return taken;
}

// Breakpoints are cleared before the probe starts collecting the download. EndDownload restores
// them, so each successful call needs its counterpart.
int CDevice::BeginDownload()
{
  if (!Connected.load()) {
    LogDebugMsg("BeginDL: not connected");
    return -1;
  }
  ClearBreakpointsBeforeFlashDL();
  GetProbeCalls().BeginDownload(0);
  return 0;
}

int CDevice::EndDownload(bool doHalt)
{
  if (!Connected.load()) {
    LogDebugMsg("EndDL: not connected");
    return -1;
  }
  const ProbeCalls& probe = GetProbeCalls();
  if (doHalt) {
    // From here on doHalt means that this call halted the target, which decides about the restart
    // below.
    if (IsTargetHalted())
      doHalt = false;
    else
      probe.Halt();
  }
  OnSetProgressMsgCallback("Writing Memory...");
  OnStartProgressCallback(0, 0);
  const int result = probe.EndDownload();
  OnEndProgressCallback();
  // Done whether or not the download succeeded, and before the restart, so the target does not run
  // on without its breakpoints.
  RestoreBreakpointsAfterFlashDL();
  if (doHalt && Running.load())
    probe.GoEx(0, 1);
  // The target may have changed state during the download. Below 0 the state could not be read, 0
  // means it is running and the resume is handled; a halted target needs nothing here.
  if (Connected.load()) {
    const int state = probe.IsHalted();
    if (state < 0)
      OnInvalidHaltStatus();
    else if (state == 0)
      CheckHandleResume(0);
  }
  // Only values below 0 are errors; any other result is returned as it is and stored as 0, which
  // clears an earlier error. The return for a missing connection leaves LastDownloadError
  // unchanged.
  if (result < 0) {
    LastDownloadError.store(result);
    LogWarnMsg(UTIL_sprintfStatic("ZEZIDODUZA_EndDownload: Kestrel API call returned error code %d", result));
    return result;
  }
  LastDownloadError.store(0);
  return result;
}
