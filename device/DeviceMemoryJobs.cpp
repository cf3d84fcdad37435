// The scheduling wrappers of the memory, register and download jobs: each
// fills a job with its parameters and buffers and hands it to ScheduleJob.
// They run on any thread.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "device/CoreRegisters.h"
#include "symbols/elf/ElfLocation.h"

#include <cstring>

namespace {

U32 AccessWidthArg(U8 accessWidth)
{
  const I64 width = accessWidth == kDefaultAccessWidth ? GetPrefValue(VAR_ACCESS_WIDTH) : accessWidth;
  return static_cast<U8>(width);
}

// A text parameter, when there is one; false when it could not be allocated.
bool AllocText(DEVICE_JOB* job, U16 index, const char* text)
{
  return !text || AllocJobParamCopy(job, index, std::strlen(text), text) == 0;
}

bool AllocFilled(DEVICE_JOB* job, U16 index, U64 size, U8 fill)
{
  if (AllocJobParam(job, index, static_cast<I64>(size)) != 0)
    return false;
  std::memset(job->DynParam[index], fill, size);
  return true;
}

U32 Refuse(DEVICE_JOB* job)
{
  FreeJobBuffers(job);
  return kJobFailed;
}

DEVICE_JOB MemoryJob(U32 type, U32 address, U32 size, U32 chunkSize, U8 accessWidth, U32 flags)
{
  DEVICE_JOB job{};
  job.Type = type;
  job.Arg0 = address;
  job.Arg1 = size;
  job.Arg2 = chunkSize;
  job.Arg3 = AccessWidthArg(accessWidth);
  job.Arg4 = flags;
  return job;
}

}  // namespace

U32 CDevice::ReadMemAsync(U32 address, U32 size, U32 chunkSize, U8 accessWidth, U32 flags, const char* zone)
{
  if (size == 0)
    return kJobFailed;
  DEVICE_JOB job = MemoryJob(JT_READ_MEM, address, size, chunkSize, accessWidth, flags);
  // Every byte counts as not read until the read says otherwise.
  if (!AllocFilled(&job, 0, size, 0) || !AllocFilled(&job, 1, size, 1) || !AllocText(&job, 2, zone))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::WriteMemAsync(U32 address, U32 size, const U8* data, U32 chunkSize, U8 accessWidth, U32 flags,
                           const char* zone)
{
  if (size == 0 || !data)
    return kJobFailed;
  DEVICE_JOB job = MemoryJob(JT_WRITE_MEM, address, size, chunkSize, accessWidth, flags);
  if (AllocJobParamCopy(&job, 0, size, data) != 0 || !AllocText(&job, 1, zone))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::WriteMemMultipleAsync(U32 count, const U32* ranges, U32 size, const U8* data, U32 chunkSize,
                                   U8 accessWidth, U32 flags, const char* zone)
{
  if (count == 0 || !ranges || !data)
    return kJobFailed;
  DEVICE_JOB job{};
  job.Type = JT_WRITE_MEM_MULTIPLE;
  job.Arg0 = count;
  job.Arg1 = size;
  job.Arg2 = chunkSize;
  job.Arg3 = AccessWidthArg(accessWidth);
  job.Arg4 = flags;
  if (AllocJobParamCopy(&job, 0, U64(count) * 8, ranges) != 0 || AllocJobParamCopy(&job, 1, size, data) != 0 ||
      !AllocText(&job, 2, zone))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::ReadLocsAsync(U32 count, const ELF_SYM_LOC* locations, U32 tag)
{
  if (count == 0 || !locations)
    return kJobFailed;
  DEVICE_JOB job{};
  job.Type = JT_READ_LOCS;
  job.Arg0 = count;
  job.Arg1 = tag;
  if (AllocJobParamCopy(&job, 0, U64(count) * sizeof(ELF_SYM_LOC), locations) != 0 ||
      !AllocFilled(&job, 1, U64(count) * 8, 0) || !AllocFilled(&job, 2, count, 1))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::WriteRegAsync(U32 index, U64 value)
{
  DEVICE_JOB job{};
  job.Type = JT_WRITE_REG;
  job.Arg0 = index;
  job.Arg1 = value;
  return ScheduleJob(&job);
}

U32 CDevice::ReadRegsAsync(U32 count)
{
  const U32* indices = Core::GetProbeIndexList();
  if (count == 0 || !indices)
    return kJobFailed;
  DEVICE_JOB job{};
  job.Type = JT_READ_REGS;
  job.Arg0 = count;
  if (AllocJobParamCopy(&job, 0, U64(count) * 4, indices) != 0 || !AllocFilled(&job, 1, U64(count) * 8, 0) ||
      !AllocFilled(&job, 2, count, 1))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::ReadCPRegAsync(const char* name)
{
  if (!name || !*name)
    return kJobFailed;
  DEVICE_JOB job{};
  job.Type = JT_READ_CP_REG;
  if (!AllocText(&job, 0, name))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::WriteCPRegAsync(const char* name, U64 value)
{
  if (!name || !*name)
    return kJobFailed;
  DEVICE_JOB job{};
  job.Type = JT_WRITE_CP_REG;
  job.Arg0 = value;
  if (!AllocText(&job, 0, name))
    return Refuse(&job);
  return ScheduleJob(&job);
}

U32 CDevice::EndDownloadAsync(const char* file, U32 mode)
{
  DEVICE_JOB job{};
  job.Type = JT_END_DOWNLOAD;
  job.Arg0 = mode;
  job.Arg1 = 0;
  if (file && *file && !AllocText(&job, 0, file))
    return Refuse(&job);
  return ScheduleJob(&job);
}
