// The scheduling wrappers of the memory, register and download jobs: each
// packs its job's fields (DeviceJobLayouts.h) and hands it to ScheduleJob.
// They run on any thread.
#include "device/Device.h"

#include "core/PrefValues.h"
#include "device/CoreRegisters.h"
#include "device/DeviceJobLayouts.h"

namespace {

// Turns memory, register and download requests into jobs: a method checks its arguments where it
// has a rule for them, puts them into the JobFields of its job type and passes these to
// ScheduleJobFields, whose result goes back to the caller. A refused request returns kJobFailed
// and schedules nothing. The memory jobs resolve the default access width here, so a queued job
// keeps the width that was preferred when it was scheduled.
I8 AccessWidthArg(U8 accessWidth)
{
  const I64 width = accessWidth == kDefaultAccessWidth ? GetPrefValue(VAR_ACCESS_WIDTH) : accessWidth;
  return static_cast<I8>(static_cast<U8>(width));
}

// Sets what the three memory jobs have in common; address or ranges, size and data stay with the
// caller.
void SetMemFields(MemJobFields* fields, U32 chunkSize, U8 accessWidth, U32 flags, const char* zone)
{
  fields->chunkSize = chunkSize;
  fields->accessWidth = AccessWidthArg(accessWidth);
  fields->flags = flags;
  fields->zone = zone;
}

}  // namespace

U32 CDevice::ReadMemAsync(U32 address, U32 size, U32 chunkSize, U8 accessWidth, U32 flags, const char* zone)
{
  if (size == 0)
    return kJobFailed;
  // Every byte counts as not read until the read says otherwise.
  JobFields<JT_READ_MEM> fields;
  fields.address = address;
  fields.size = size;
  SetMemFields(&fields, chunkSize, accessWidth, flags, zone);
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::WriteMemAsync(U32 address, U32 size, const U8* data, U32 chunkSize, U8 accessWidth, U32 flags,
                           const char* zone)
{
  if (size == 0 || !data)
    return kJobFailed;
  JobFields<JT_WRITE_MEM> fields;
  fields.address = address;
  fields.size = size;
  fields.data = const_cast<U8*>(data);  // only read: packing copies it
  SetMemFields(&fields, chunkSize, accessWidth, flags, zone);
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::WriteMemMultipleAsync(U32 count, const U32* ranges, U32 size, const U8* data, U32 chunkSize,
                                   U8 accessWidth, U32 flags, const char* zone)
{
  if (count == 0 || !ranges || !data)
    return kJobFailed;
  JobFields<JT_WRITE_MEM_MULTIPLE> fields;
  fields.count = count;
  fields.ranges = const_cast<U32*>(ranges);  // only read: packing copies them
  fields.size = size;
  fields.data = const_cast<U8*>(data);
  SetMemFields(&fields, chunkSize, accessWidth, flags, zone);
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::ReadLocsAsync(U32 count, const ELF_SYM_LOC* locations, U32 tag)
{
  if (count == 0 || !locations)
    return kJobFailed;
  JobFields<JT_READ_LOCS> fields;
  fields.count = count;
  fields.locations = const_cast<ELF_SYM_LOC*>(locations);  // only read: packing copies them
  // The tag plays no part in scheduling here; it travels with the job unchanged.
  fields.tag = tag;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::WriteRegAsync(U32 index, U64 value)
{
  // Index and value go into the job as given; CDevice::WriteReg is where an index of all ones is
  // refused.
  JobFields<JT_WRITE_REG> fields;
  fields.index = index;
  fields.value = value;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::ReadRegsAsync(U32 count)
{
  // The indices come from the core's own list, not from the caller, and the job takes the first
  // count of them. So count must not exceed the length of that list, which this method does not
  // know.
  const U32* indices = Core::GetProbeIndexList();
  if (count == 0 || !indices)
    return kJobFailed;
  JobFields<JT_READ_REGS> fields;
  fields.count = count;
  fields.indices = const_cast<U32*>(indices);  // only read: packing copies them
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::ReadCPRegAsync(const char* name)
{
  // Stricter than CDevice::ReadCPReg, which turns away a null name but not an empty one.
  if (!name || !*name)
    return kJobFailed;
  JobFields<JT_READ_CP_REG> fields;
  fields.name = name;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::WriteCPRegAsync(const char* name, U64 value)
{
  if (!name || !*name)
    return kJobFailed;
  JobFields<JT_WRITE_CP_REG> fields;
  fields.name = name;
  fields.value = value;
  return ScheduleJobFields(*this, fields);
}

U32 CDevice::EndDownloadAsync(const char* file, U32 mode)
{
  JobFields<JT_END_DOWNLOAD> fields;
  fields.mode = mode;
  fields.file = file;
  return ScheduleJobFields(*this, fields);
}
