/*
 * Translates between typed parameter structures and the generic fields of a job record. Each Pack
 * stores scalars in the Arg fields and copies or reserves memory in the three DynParam slots; the
 * matching Unpack must read the same places, so the two have to be changed together. Pack relies
 * on PackJob having zeroed the record, because an empty slot means "not given", and it may return
 * false with some slots already filled, which PackJob then frees. Unpack copies nothing: its
 * pointers refer to the job's buffers and end with them.
 */
#include "device/DeviceJobLayouts.h"

#include "probe/include/Kestrel.h"
#include "symbols/elf/ElfLocation.h"

#include <algorithm>
#include <cstring>

namespace {

// A count of items of a dynamic parameter, never more than its buffer holds;
// an absent buffer leaves the count to the operation, which refuses it.
U32 Bounded(U64 count, const DEVICE_JOB* job, int index, U32 itemSize)
{
  // The recorded size includes the extra byte that each allocation adds, so it is taken off before
  // dividing. Three U32 items are recorded as 13 bytes, and (13 - 1) / 4 gives 3 again. A buffer
  // that is present has a size of at least 1, so the subtraction cannot wrap.
  const U64 limit = job->DynParam[index] ? (job->DynParamSize[index] - 1) / itemSize : count;
  // The last limit matters when there is no buffer: a 64-bit count such as 0x100000002 becomes
  // 0xFFFFFFFF instead of being cut to 2 by the cast.
  return static_cast<U32>(std::min<U64>(std::min<U64>(count, limit), 0xFFFFFFFF));
}

// Turns the 0 or -1 of the allocation into a bool, so that a Pack can chain its buffers with &&
// and stop at the first one that fails.
bool Copy(DEVICE_JOB* job, U16 index, U64 size, const void* data)
{
  return AllocJobParamCopy(job, index, size, data) == 0;
}

// A text without its terminator (the buffer adds one); none for a null text.
bool CopyText(DEVICE_JOB* job, U16 index, const char* text)
{
  // A null text counts as success and leaves the slot empty, so Unpack gives null again. A Pack
  // that needs its text has to test for null itself.
  return !text || Copy(job, index, std::strlen(text), text);
}

bool Filled(DEVICE_JOB* job, U16 index, U64 size, U8 fill)
{
  if (AllocJobParam(job, index, static_cast<I64>(size)) != 0)
    return false;
  // The allocation is zeroed already, so this matters for a fill of 1, the "not read" mark of the
  // states. The extra last byte stays zero.
  std::memset(job->DynParam[index], fill, size);
  return true;
}

// Zeroed room for the device thread's answer.
bool Room(DEVICE_JOB* job, U16 index, U64 size)
{
  return AllocJobParam(job, index, static_cast<I64>(size)) == 0;
}

U8 AccessWidthArg(I8 width)
{
  // Going through U8 keeps the sign from spreading over the whole of Arg3: a width of -1 is stored
  // as 0xFF, not as 0xFFFFFFFF.
  return static_cast<U8>(width);
}

I8 AccessWidthOf(const DEVICE_JOB* job)
{
  // The cast to I8 brings the sign back: 0xFF becomes -1.
  return static_cast<I8>(job->Arg3 & 0xFF);
}

void PackMem(const MemJobFields& fields, DEVICE_JOB* job)
{
  // The zone is not packed here, because its slot depends on how many buffers the job type puts
  // before it. Each Pack copies it last, and Unpack passes the same slot number to UnpackMem.
  job->Arg2 = fields.chunkSize;
  job->Arg3 = AccessWidthArg(fields.accessWidth);
  job->Arg4 = fields.flags;
}

void UnpackMem(const DEVICE_JOB* job, int zoneIndex, MemJobFields* fields)
{
  fields->chunkSize = job->Arg2;
  fields->accessWidth = AccessWidthOf(job);
  fields->flags = job->Arg4;
  fields->zone = JobText(job, zoneIndex);
}

}  // namespace

// ---- Run control ----

bool ModeJobFields::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = mode;
  return true;
}

void ModeJobFields::Unpack(const DEVICE_JOB* job)
{
  mode = Low32(job->Arg0);
}

bool JobFields<JT_RUN_TO>::Pack(DEVICE_JOB* job) const
{
  // All 64 bits are kept in both directions, unlike the breakpoint addresses, which are cut to 32
  // bits when unpacked.
  job->Arg0 = address;
  return true;
}

void JobFields<JT_RUN_TO>::Unpack(const DEVICE_JOB* job)
{
  address = job->Arg0;
}

bool JobFields<JT_SET_TARGET_EXEC_STATE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = pc;
  job->Arg1 = sp;
  return true;
}

void JobFields<JT_SET_TARGET_EXEC_STATE>::Unpack(const DEVICE_JOB* job)
{
  pc = job->Arg0;
  sp = job->Arg1;
}

// A null command or an answer size of 0 makes the packing fail. The size is tested before the
// subtraction, which would otherwise wrap to a huge request. An answer size of 256 asks for 255
// bytes and so gets a buffer of exactly 256.
bool JobFields<JT_EXEC_KESTREL_CMD>::Pack(DEVICE_JOB* job) const
{
  // The buffer's allocation adds the last byte.
  return command && CopyText(job, 0, command) && answerSize > 0 && Room(job, 1, answerSize - 1);
}

void JobFields<JT_EXEC_KESTREL_CMD>::Unpack(const DEVICE_JOB* job)
{
  command = JobText(job, 0);
  answer = JobParam<char>(job, 1);
  // The recorded size is the answer size that was asked for, extra byte included, so no Arg field
  // is needed for it.
  answerSize = job->DynParamSize[1];
}

// ---- Breakpoints, data breakpoints and tracepoints ----

bool JobFields<JT_SET_BP>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = address;
  job->Arg1 = state;
  job->Arg2 = type;
  return true;
}

void JobFields<JT_SET_BP>::Unpack(const DEVICE_JOB* job)
{
  address = Low32(job->Arg0);
  state = static_cast<BP_STATES>(job->Arg1);
  type = static_cast<BP_TYPES>(job->Arg2);
}

bool JobFields<JT_CLEAR_BP>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = address;
  return true;
}

void JobFields<JT_CLEAR_BP>::Unpack(const DEVICE_JOB* job)
{
  address = Low32(job->Arg0);
}

template <typename Item>
bool ListJobFields<Item>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = count;
  // Copies the items, so the caller may release its list as soon as the job is packed.
  return Copy(job, 0, U64(count) * sizeof(Item), items);
}

template <typename Item>
void ListJobFields<Item>::Unpack(const DEVICE_JOB* job)
{
  count = Bounded(job->Arg0, job, 0, sizeof(Item));
  items = JobParam<Item>(job, 0);
}

// The member templates are defined in this source file, so other files link only against the item
// types instantiated here. A layout with a new item type needs its own line.
template struct ListJobFields<U32>;
template struct ListJobFields<WP>;
template struct ListJobFields<TP>;

bool JobFields<JT_SET_BPS>::Pack(DEVICE_JOB* job) const
{
  // The base layout uses only Arg0 and the first slot, which leaves Arg1 and Arg2 free for the
  // state and the type.
  job->Arg1 = state;
  job->Arg2 = type;
  return ListJobFields<U32>::Pack(job);
}

void JobFields<JT_SET_BPS>::Unpack(const DEVICE_JOB* job)
{
  ListJobFields<U32>::Unpack(job);
  state = static_cast<BP_STATES>(job->Arg1);
  type = static_cast<BP_TYPES>(job->Arg2);
}

// ---- Registers ----

bool JobFields<JT_READ_REG>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = index;
  return true;
}

void JobFields<JT_READ_REG>::Unpack(const DEVICE_JOB* job)
{
  index = Low32(job->Arg0);
}

bool JobFields<JT_WRITE_REG>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = index;
  job->Arg1 = value;
  return true;
}

void JobFields<JT_WRITE_REG>::Unpack(const DEVICE_JOB* job)
{
  index = Low32(job->Arg0);
  value = job->Arg1;
}

bool JobFields<JT_READ_CP_REG>::Pack(DEVICE_JOB* job) const
{
  return CopyText(job, 0, name);
}

void JobFields<JT_READ_CP_REG>::Unpack(const DEVICE_JOB* job)
{
  name = JobText(job, 0);
}

bool JobFields<JT_WRITE_CP_REG>::Pack(DEVICE_JOB* job) const
{
  // With no index to store, the value sits in Arg0 here, not in Arg1 as for JT_WRITE_REG.
  job->Arg0 = value;
  return CopyText(job, 0, name);
}

void JobFields<JT_WRITE_CP_REG>::Unpack(const DEVICE_JOB* job)
{
  name = JobText(job, 0);
  value = job->Arg0;
}

bool JobFields<JT_READ_REGS>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = count;
  // The count is widened before it is multiplied: in 32 bits, 0x40000000 items of 4 bytes would
  // wrap to a size of 0 and get a tiny buffer instead of a refusal.
  return Copy(job, 0, U64(count) * 4, indices) && Filled(job, 1, U64(count) * 8, 0) && Filled(job, 2, count, 1);
}

void JobFields<JT_READ_REGS>::Unpack(const DEVICE_JOB* job)
{
  // Each call cuts the count to what one more buffer holds, for items of 4, 8 and 1 bytes. For 5
  // registers the recorded sizes are 21, 41 and 6, and each allows 5.
  count = Bounded(Bounded(Bounded(job->Arg0, job, 0, 4), job, 1, 8), job, 2, 1);
  indices = JobParam<U32>(job, 0);
  values = JobParam<U64>(job, 1);
  states = JobParam<U8>(job, 2);
}

// ---- Memory and download ----

bool JobFields<JT_READ_MEM>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = address;
  job->Arg1 = size;
  PackMem(*this, job);
  return Filled(job, 0, size, 0) && Filled(job, 1, size, 1) && CopyText(job, 2, zone);
}

void JobFields<JT_READ_MEM>::Unpack(const DEVICE_JOB* job)
{
  address = Low32(job->Arg0);
  // Data and states have one byte each per target byte, so the size must fit both buffers.
  size = Bounded(Bounded(Low32(job->Arg1), job, 0, 1), job, 1, 1);
  UnpackMem(job, 2, this);
  data = JobParam<U8>(job, 0);
  states = JobParam<U8>(job, 1);
}

bool JobFields<JT_WRITE_MEM>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = address;
  job->Arg1 = size;
  PackMem(*this, job);
  // The order decides the slots: data in 0 and zone in 1, where the read has its states in between
  // and keeps the zone in 2.
  return Copy(job, 0, size, data) && CopyText(job, 1, zone);
}

void JobFields<JT_WRITE_MEM>::Unpack(const DEVICE_JOB* job)
{
  address = Low32(job->Arg0);
  size = Bounded(Low32(job->Arg1), job, 0, 1);
  UnpackMem(job, 1, this);
  data = JobParam<U8>(job, 0);
}

bool JobFields<JT_WRITE_MEM_MULTIPLE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = count;
  job->Arg1 = size;
  PackMem(*this, job);
  return Copy(job, 0, U64(count) * 8, ranges) && Copy(job, 1, size, data) && CopyText(job, 2, zone);
}

void JobFields<JT_WRITE_MEM_MULTIPLE>::Unpack(const DEVICE_JOB* job)
{
  // The count is in address pairs of two U32, hence 8 bytes per item; the size is in bytes and is
  // bounded by the data buffer separately.
  count = Bounded(job->Arg0, job, 0, 8);
  ranges = JobParam<U32>(job, 0);
  size = Bounded(Low32(job->Arg1), job, 1, 1);
  data = JobParam<U8>(job, 1);
  UnpackMem(job, 2, this);
}

bool JobFields<JT_READ_LOCS>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = count;
  job->Arg1 = tag;
  return Copy(job, 0, U64(count) * sizeof(ELF_SYM_LOC), locations) && Filled(job, 1, U64(count) * 8, 0) &&
         Filled(job, 2, count, 1);
}

void JobFields<JT_READ_LOCS>::Unpack(const DEVICE_JOB* job)
{
  count = Bounded(Bounded(Bounded(job->Arg0, job, 0, sizeof(ELF_SYM_LOC)), job, 1, 8), job, 2, 1);
  locations = JobParam<ELF_SYM_LOC>(job, 0);
  tag = Low32(job->Arg1);
  values = JobParam<U64>(job, 1);
  states = JobParam<U8>(job, 2);
}

bool JobFields<JT_END_DOWNLOAD>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = mode;
  job->Arg1 = doHalt ? 1 : 0;
  // A null or empty name is a success without a buffer, so an empty name comes back as null.
  return !file || !*file || CopyText(job, 0, file);
}

void JobFields<JT_END_DOWNLOAD>::Unpack(const DEVICE_JOB* job)
{
  mode = Low32(job->Arg0);
  doHalt = job->Arg1 != 0;
  file = JobText(job, 0);
}

// ---- Instruction trace, SWO, sampling and power ----

bool JobFields<JT_READ_SIMPLE_TRACE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = maxCount;
  return Room(job, 0, U64(maxCount) * 4) &&
         (!withTimestamps || Room(job, 1, U64(maxCount) * sizeof(KESTREL_STRACE_TIMESTAMP_INFO)));
}

void JobFields<JT_READ_SIMPLE_TRACE>::Unpack(const DEVICE_JOB* job)
{
  // As asked: the operation refuses a count above its limit with its own message.
  maxCount = Low32(job->Arg0);
  // No flag is stored for this: the second buffer exists only if time stamps were asked for.
  withTimestamps = job->DynParam[1] != nullptr;
  items = JobParam<U32>(job, 0);
  timestamps = job->DynParam[1];
}

bool JobFields<JT_READ_INST_STATS>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = rangeCount;
  job->Arg1 = itemCount;
  return Copy(job, 0, U64(rangeCount) * 8, ranges) && Room(job, 1, U64(itemCount) * 8) &&
         Room(job, 2, U64(itemCount) * 8);
}

void JobFields<JT_READ_INST_STATS>::Unpack(const DEVICE_JOB* job)
{
  rangeCount = Bounded(Low32(job->Arg0), job, 0, 8);
  ranges = JobParam<U32>(job, 0);
  // Both tables are indexed by the same item number, so the smaller one sets the count.
  itemCount = Bounded(Bounded(Low32(job->Arg1), job, 1, 8), job, 2, 8);
  counts = job->DynParam[1];
  extra = job->DynParam[2];
}

bool JobFields<JT_START_SWO_TRACE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = cpuSpeed;
  job->Arg1 = swoSpeed;
  job->Arg2 = channels;
  return true;
}

void JobFields<JT_START_SWO_TRACE>::Unpack(const DEVICE_JOB* job)
{
  cpuSpeed = Low32(job->Arg0);
  swoSpeed = Low32(job->Arg1);
  channels = job->Arg2;
}

bool JobFields<JT_STOP_SWO_TRACE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = channels;
  return true;
}

void JobFields<JT_STOP_SWO_TRACE>::Unpack(const DEVICE_JOB* job)
{
  channels = Low32(job->Arg0);
}

void ChannelDataJobFields::Unpack(const DEVICE_JOB* job)
{
  // Serves three job types, whose Pack functions must all keep the channel in Arg0, the size in
  // Arg1 and the data in slot 0.
  channel = Low32(job->Arg0);
  size = Bounded(Low32(job->Arg1), job, 0, 1);
  data = JobParam<U8>(job, 0);
}

bool JobFields<JT_READ_SWO_TRACE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = channel;
  job->Arg1 = size;
  return Room(job, 0, size);
}

bool JobFields<JT_READ_QMX>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = channel;
  job->Arg1 = size;
  return Room(job, 0, size);
}

bool JobFields<JT_WRITE_QMX>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = channel;
  job->Arg1 = size;
  return Copy(job, 0, size, data);
}

bool JobFields<JT_SWO_GET_COMPAT_SPEEDS>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = cpuSpeed;
  job->Arg1 = maxCount;
  // The additional byte does not change the unpacked count: 10 speeds ask for 41 bytes and are
  // recorded as 42, and (42 - 1) / 4 is still 10.
  return Room(job, 0, U64(maxCount) * 4 + 1);
}

void JobFields<JT_SWO_GET_COMPAT_SPEEDS>::Unpack(const DEVICE_JOB* job)
{
  cpuSpeed = Low32(job->Arg0);
  maxCount = Bounded(Low32(job->Arg1), job, 0, 4);
  speeds = JobParam<U32>(job, 0);
}

bool JobFields<JT_START_HSS>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = count;
  job->Arg1 = period;
  job->Arg2 = flags;
  return Copy(job, 0, U64(count) * 8, ranges);
}

void JobFields<JT_START_HSS>::Unpack(const DEVICE_JOB* job)
{
  count = Bounded(Low32(job->Arg0), job, 0, 8);
  ranges = JobParam<U32>(job, 0);
  period = Low32(job->Arg1);
  flags = job->Arg2;
}

bool JobFields<JT_READ_HSS>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = size;
  return Room(job, 0, size);
}

void JobFields<JT_READ_HSS>::Unpack(const DEVICE_JOB* job)
{
  size = Bounded(Low32(job->Arg0), job, 0, 1);
  data = JobParam<U8>(job, 0);
}

bool JobFields<JT_READ_POWER_TRACE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = count;
  return Room(job, 0, U64(count) * 8);
}

void JobFields<JT_READ_POWER_TRACE>::Unpack(const DEVICE_JOB* job)
{
  count = Bounded(Low32(job->Arg0), job, 0, 8);
  samples = JobParam<U64>(job, 0);
}

bool JobFields<JT_START_POWER_TRACE>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = channels;
  job->Arg1 = frequency;
  job->Arg2 = refSelect;
  // Here Arg3 is a full 32-bit flag word. Only the memory jobs keep an access width in its low
  // byte.
  job->Arg3 = flags;
  return true;
}

void JobFields<JT_START_POWER_TRACE>::Unpack(const DEVICE_JOB* job)
{
  channels = Low32(job->Arg0);
  frequency = Low32(job->Arg1);
  refSelect = job->Arg2;
  flags = job->Arg3;
}

// ---- Configuration and information ----

bool TextJobFields::Pack(DEVICE_JOB* job) const
{
  return CopyText(job, 0, text);
}

void TextJobFields::Unpack(const DEVICE_JOB* job)
{
  text = JobText(job, 0);
}

bool JobFields<JT_SET_CONFIG_PARAM>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = id;
  // Widened with its sign and cut back to int by Unpack: -5 travels as 0xFFFFFFFFFFFFFFFB and
  // returns as -5.
  job->Arg1 = static_cast<U64>(static_cast<I64>(value));
  // Tested first, so clearText wins over any text that is also set.
  if (clearText)
    return Copy(job, 0, 1, "");
  return !text || !*text || CopyText(job, 0, text);
}

void JobFields<JT_SET_CONFIG_PARAM>::Unpack(const DEVICE_JOB* job)
{
  id = Low32(job->Arg0);
  value = static_cast<int>(job->Arg1);
  text = job->DynParam[0] && job->DynParamSize[0] > 0 ? JobText(job, 0) : nullptr;
}

bool JobFields<JT_SET_SH_INPUT_TEXT>::Pack(DEVICE_JOB* job) const
{
  job->Arg0 = length;
  // The length excludes the terminator, but the copy reads length + 1 bytes, so the caller's text
  // must really have one at that position. Adding in 64 bits keeps the largest length from
  // wrapping to 0. A null text makes the packing fail.
  return text && Copy(job, 0, U64(length) + 1, text);
}

void JobFields<JT_SET_SH_INPUT_TEXT>::Unpack(const DEVICE_JOB* job)
{
  length = Low32(job->Arg0);
  text = JobText(job, 0);
}
