// The job layouts: for every job type, the fields a sample packs into (each
// argument and buffer size, written as a compact string) and the same job
// again after unpacking and packing its fields once more.
#include "device/DeviceJobLayouts.h"
#include "probe/include/Kestrel.h"
#include "symbols/elf/ElfLocation.h"
#include "tests/device/DeviceTestSupport.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>

using namespace device_test;

namespace {

// Checks how typed job fields turn into a raw DEVICE_JOB and back. LayoutRows builds a table whose
// rows hold a type, a closure that packs a sample, a closure that unpacks a job and packs it
// again, and the text Describe should give for both jobs. The parameterized test runs the two
// closures in turn and compares texts and buffer contents; another test checks that the table
// covers the range of types. The samples point into global arrays, because the closures run after
// LayoutRows has returned. The last tests cover start values of buffers, bounded counts and failed
// packs.
struct LayoutRow {
  std::string name;
  U32 type;
  std::function<int(DEVICE_JOB*)> pack;
  std::function<int(const DEVICE_JOB*, DEVICE_JOB*)> repack;
  std::string expected;  // the non-zero arguments in hex, then the buffer sizes
};

// The pack closure keeps its own copy of the sample, so the caller may change and reuse its fields
// object afterwards, as the simple trace rows do. Only the struct is copied: arrays behind its
// pointers must live until the test runs. The repack closure captures nothing, so the second job
// can be built only from the first.
template <U32 Type>
LayoutRow Row(const std::string& name, const JobFields<Type>& sample, const std::string& expected)
{
  return {name, Type, [sample](DEVICE_JOB* job) { return PackJob(sample, job); },
          [](const DEVICE_JOB* job, DEVICE_JOB* again) { return PackJob(UnpackJob<Type>(job), again); }, expected};
}

template <U32 Type>
LayoutRow Bare(const std::string& name)
{
  return Row<Type>(name, JobFields<Type>{}, "");
}

// Prints arguments in hex and buffer sizes in decimal and skips zeros, so an entry missing from an
// expected text asserts a zero. For example, Arg0 = 16 with a 17-byte buffer 0 gives "A0=10
// P0=17".
std::string Describe(const DEVICE_JOB& job)
{
  std::string text;
  const U64 args[] = {job.Arg0, job.Arg1, job.Arg2, job.Arg3, job.Arg4};
  char word[40];
  for (int i = 0; i < 5; ++i) {
    if (args[i] != 0) {
      std::snprintf(word, sizeof word, "%sA%d=%llx", text.empty() ? "" : " ", i,
                    static_cast<unsigned long long>(args[i]));
      text += word;
    }
  }
  for (int i = 0; i < 3; ++i) {
    if (job.DynParamSize[i] != 0) {
      std::snprintf(word, sizeof word, "%sP%d=%u", text.empty() ? "" : " ", i, job.DynParamSize[i]);
      text += word;
    }
  }
  return text;
}

std::string Size(U64 bytes)
{
  return std::to_string(bytes + 1);  // the allocation's terminator
}

// Sample buffers the packs copy from.
U32 g_addresses[3] = {0x08000100, 0x08000200, 0x08000300};
// Used as two pairs, so a count of 2 packs all four values, 16 bytes. The pairs differ by 4 and 2,
// which add up to the 6 data bytes of the multiple write.
U32 g_ranges[4] = {0x20000000, 0x20000004, 0x20000010, 0x20000012};
U8 g_bytes[6] = {1, 2, 3, 4, 5, 6};
WP g_wps[2] = {};
TP g_tps[2] = {};
ELF_SYM_LOC g_locations[2] = {};

std::vector<LayoutRow> LayoutRows()
{
  // Gives the elements differing contents, so that the byte comparison after repacking can tell
  // them apart. The function runs more than once, and setting the same values again changes
  // nothing.
  g_wps[0].Addr = 0x20000100;
  g_wps[1].Addr = 0x20000200;
  g_wps[1].AccessSize = 4;
  g_tps[0].Addr = 0x08000400;
  g_tps[1].Operation = 1;
  g_locations[0].count = 1;
  g_locations[1].count = 2;

  std::vector<LayoutRow> rows;
  {
    JobFields<JT_CONNECT> f;
    f.mode = 0x11;
    rows.push_back(Row("JT_CONNECT", f, "A0=11"));
  }
  rows.push_back(Bare<JT_DISCONNECT>("JT_DISCONNECT"));
  {
    JobFields<JT_RESET> f;
    f.mode = 0x12;
    rows.push_back(Row("JT_RESET", f, "A0=12"));
  }
  rows.push_back(Bare<JT_HALT>("JT_HALT"));
  {
    JobFields<JT_CONTINUE> f;
    f.mode = 0x13;
    rows.push_back(Row("JT_CONTINUE", f, "A0=13"));
  }
  rows.push_back(Bare<JT_STEP_INST>("JT_STEP_INST"));
  rows.push_back(Bare<JT_STEP_INTO>("JT_STEP_INTO"));
  rows.push_back(Bare<JT_STEP_OVER>("JT_STEP_OVER"));
  rows.push_back(Bare<JT_STEP_OUT>("JT_STEP_OUT"));
  {
    JobFields<JT_RUN_TO> f;
    // Wider than 32 bits, so an address cut to U32 on the way would change the text.
    f.address = 0x1122334455;
    rows.push_back(Row("JT_RUN_TO", f, "A0=1122334455"));
  }
  {
    JobFields<JT_EXEC_KESTREL_CMD> f;
    // Thirteen characters plus the terminator give P0=14. The answer size is already the full
    // buffer size, so 514 stays 514 instead of growing by one.
    f.command = "SetSpeed 4000";
    f.answerSize = 514;
    rows.push_back(Row("JT_EXEC_KESTREL_CMD", f, "P0=14 P1=514"));
  }
  {
    JobFields<JT_SET_BP> f;
    f.address = 0x08000100;
    f.state = BP_STATE_ON;
    f.type = BP_TYPE_SOFT;
    rows.push_back(Row("JT_SET_BP", f, "A0=8000100 A1=1 A2=2"));
  }
  {
    JobFields<JT_SET_BPS> f;
    f.count = 3;
    f.items = g_addresses;
    f.state = BP_STATE_DISABLED;
    f.type = BP_TYPE_HARD;
    rows.push_back(Row("JT_SET_BPS", f, "A0=3 A1=3 A2=1 P0=13"));
  }
  {
    JobFields<JT_CLEAR_BP> f;
    f.address = 0x08000200;
    rows.push_back(Row("JT_CLEAR_BP", f, "A0=8000200"));
  }
  {
    JobFields<JT_CLEAR_BPS> f;
    f.count = 2;
    f.items = g_addresses;
    rows.push_back(Row("JT_CLEAR_BPS", f, "A0=2 P0=9"));
  }
  rows.push_back(Bare<JT_CLEAR_ALL_BPS>("JT_CLEAR_ALL_BPS"));
  rows.push_back(Bare<JT_RESET_BPS>("JT_RESET_BPS"));
  {
    JobFields<JT_SET_WPS> f;
    f.count = 2;
    f.items = g_wps;
    rows.push_back(Row("JT_SET_WPS", f, "A0=2 P0=" + Size(2 * sizeof(WP))));
  }
  {
    JobFields<JT_CLEAR_WPS> f;
    f.count = 1;
    f.items = g_wps + 1;
    rows.push_back(Row("JT_CLEAR_WPS", f, "A0=1 P0=" + Size(sizeof(WP))));
  }
  rows.push_back(Bare<JT_CLEAR_ALL_WPS>("JT_CLEAR_ALL_WPS"));
  {
    JobFields<JT_SET_TPS> f;
    f.count = 2;
    f.items = g_tps;
    rows.push_back(Row("JT_SET_TPS", f, "A0=2 P0=" + Size(2 * sizeof(TP))));
  }
  {
    JobFields<JT_CLEAR_TPS> f;
    f.count = 1;
    f.items = g_tps;
    rows.push_back(Row("JT_CLEAR_TPS", f, "A0=1 P0=" + Size(sizeof(TP))));
  }
  rows.push_back(Bare<JT_CLEAR_ALL_TPS>("JT_CLEAR_ALL_TPS"));
  {
    JobFields<JT_READ_REG> f;
    f.index = 15;
    rows.push_back(Row("JT_READ_REG", f, "A0=f"));
  }
  {
    JobFields<JT_WRITE_REG> f;
    f.index = 13;
    f.value = 0x20001000;
    rows.push_back(Row("JT_WRITE_REG", f, "A0=d A1=20001000"));
  }
  {
    JobFields<JT_READ_CP_REG> f;
    f.name = "CP15.0.0.0";
    rows.push_back(Row("JT_READ_CP_REG", f, "P0=11"));
  }
  {
    JobFields<JT_WRITE_CP_REG> f;
    f.name = "CP15.1.0.0";
    f.value = 0x55;
    rows.push_back(Row("JT_WRITE_CP_REG", f, "A0=55 P0=11"));
  }
  {
    JobFields<JT_READ_REGS> f;
    // Three registers need three buffers: 3 * 4 + 1 = 13 bytes for the indices, then eight bytes
    // and one byte per register, which give 25 and 4.
    f.count = 3;
    f.indices = g_addresses;
    rows.push_back(Row("JT_READ_REGS", f, "A0=3 P0=13 P1=25 P2=4"));
  }
  {
    JobFields<JT_END_DOWNLOAD> f;
    f.mode = 2;
    f.doHalt = true;
    f.file = "app.hex";
    rows.push_back(Row("JT_END_DOWNLOAD", f, "A0=2 A1=1 P0=8"));
  }
  {
    JobFields<JT_READ_MEM> f;
    f.address = 0x20000000;
    f.size = 16;
    f.chunkSize = 8;
    f.accessWidth = 4;
    f.flags = MEM_FLAG_HALT;
    f.zone = "AHB-AP";
    rows.push_back(Row("JT_READ_MEM", f, "A0=20000000 A1=10 A2=8 A3=4 A4=10 P0=17 P1=17 P2=7"));
  }
  {
    JobFields<JT_WRITE_MEM> f;
    f.address = 0x20000010;
    f.size = 4;
    f.data = g_bytes;
    f.chunkSize = 2;
    // A negative width is kept as its low byte: -1 becomes ff in Arg3, and unpacking must give a
    // value that packs to ff again. No zone is set, so buffer 2 stays absent.
    f.accessWidth = -1;
    f.flags = MEM_FLAG_DOWNLOAD;
    rows.push_back(Row("JT_WRITE_MEM", f, "A0=20000010 A1=4 A2=2 A3=ff A4=20 P0=5"));
  }
  {
    JobFields<JT_WRITE_MEM_MULTIPLE> f;
    // Two ranges take 2 * 8 + 1 = 17 bytes, the six data bytes 7 and the zone name 4. Arg0 counts
    // ranges and Arg1 data bytes, and the differing numbers would show a mix-up.
    f.count = 2;
    f.ranges = g_ranges;
    f.size = 6;
    f.data = g_bytes;
    f.chunkSize = 4;
    f.accessWidth = 1;
    f.flags = MEM_FLAG_ITEMWISE;
    f.zone = "RAM";
    rows.push_back(Row("JT_WRITE_MEM_MULTIPLE", f, "A0=2 A1=6 A2=4 A3=1 A4=8 P0=17 P1=7 P2=4"));
  }
  rows.push_back(Bare<JT_READ_BYTE>("JT_READ_BYTE"));
  rows.push_back(Bare<JT_WRITE_BYTE>("JT_WRITE_BYTE"));
  {
    JobFields<JT_READ_LOCS> f;
    f.count = 2;
    f.locations = g_locations;
    f.tag = 0x77;
    rows.push_back(Row("JT_READ_LOCS", f, "A0=2 A1=77 P0=" + Size(2 * sizeof(ELF_SYM_LOC)) + " P1=17 P2=3"));
  }
  rows.push_back(Bare<JT_ENABLE_SIMPLE_TRACE>("JT_ENABLE_SIMPLE_TRACE"));
  rows.push_back(Bare<JT_DISABLE_SIMPLE_TRACE>("JT_DISABLE_SIMPLE_TRACE"));
  rows.push_back(Bare<JT_START_SIMPLE_TRACE>("JT_START_SIMPLE_TRACE"));
  rows.push_back(Bare<JT_STOP_SIMPLE_TRACE>("JT_STOP_SIMPLE_TRACE"));
  {
    JobFields<JT_READ_SIMPLE_TRACE> f;
    f.maxCount = 100;
    rows.push_back(Row("JT_READ_SIMPLE_TRACE", f, "A0=64 P0=401"));
    // The flag appears in no argument. Its only trace is buffer 1, so unpacking has to take it
    // from that buffer's presence. The row name gets a suffix because test names must be unique.
    f.withTimestamps = true;
    rows.push_back(Row("JT_READ_SIMPLE_TRACE_with_time_stamps", f,
                       "A0=64 P0=401 P1=" + Size(100 * sizeof(KESTREL_STRACE_TIMESTAMP_INFO))));
  }
  {
    JobFields<JT_READ_INST_STATS> f;
    f.rangeCount = 2;
    f.ranges = g_ranges;
    f.itemCount = 5;
    rows.push_back(Row("JT_READ_INST_STATS", f, "A0=2 A1=5 P0=17 P1=41 P2=41"));
  }
  rows.push_back(Bare<JT_FLUSH_STRACE_BUFFER>("JT_FLUSH_STRACE_BUFFER"));
  {
    JobFields<JT_START_SWO_TRACE> f;
    f.cpuSpeed = 0x11;
    f.swoSpeed = 0x22;
    f.channels = 0x33;
    rows.push_back(Row("JT_START_SWO_TRACE", f, "A0=11 A1=22 A2=33"));
  }
  {
    JobFields<JT_STOP_SWO_TRACE> f;
    f.channels = 0x44;
    rows.push_back(Row("JT_STOP_SWO_TRACE", f, "A0=44"));
  }
  {
    JobFields<JT_READ_SWO_TRACE> f;
    f.channel = 1;
    f.size = 40;
    rows.push_back(Row("JT_READ_SWO_TRACE", f, "A0=1 A1=28 P0=41"));
  }
  {
    JobFields<JT_SWO_GET_COMPAT_SPEEDS> f;
    f.cpuSpeed = 120000000;
    f.maxCount = 10;
    rows.push_back(Row("JT_SWO_GET_COMPAT_SPEEDS", f, "A0=7270e00 A1=a P0=42"));
  }
  rows.push_back(Bare<JT_START_QMX>("JT_START_QMX"));
  rows.push_back(Bare<JT_STOP_QMX>("JT_STOP_QMX"));
  rows.push_back(Bare<JT_FLUSH_QMX>("JT_FLUSH_QMX"));
  {
    JobFields<JT_READ_QMX> f;
    f.channel = 2;
    f.size = 32;
    rows.push_back(Row("JT_READ_QMX", f, "A0=2 A1=20 P0=33"));
  }
  {
    JobFields<JT_WRITE_QMX> f;
    f.channel = 3;
    f.size = 5;
    f.data = g_bytes;
    rows.push_back(Row("JT_WRITE_QMX", f, "A0=3 A1=5 P0=6"));
  }
  {
    JobFields<JT_START_HSS> f;
    f.count = 2;
    f.ranges = g_ranges;
    f.period = 1000;
    f.flags = 1;
    rows.push_back(Row("JT_START_HSS", f, "A0=2 A1=3e8 A2=1 P0=17"));
  }
  rows.push_back(Bare<JT_STOP_HSS>("JT_STOP_HSS"));
  {
    JobFields<JT_READ_HSS> f;
    f.size = 64;
    rows.push_back(Row("JT_READ_HSS", f, "A0=40 P0=65"));
  }
  {
    JobFields<JT_START_POWER_TRACE> f;
    f.channels = 0xF;
    f.frequency = 10000;
    f.refSelect = 2;
    f.flags = 1;
    rows.push_back(Row("JT_START_POWER_TRACE", f, "A0=f A1=2710 A2=2 A3=1"));
  }
  rows.push_back(Bare<JT_STOP_POWER_TRACE>("JT_STOP_POWER_TRACE"));
  {
    JobFields<JT_READ_POWER_TRACE> f;
    f.count = 10;
    rows.push_back(Row("JT_READ_POWER_TRACE", f, "A0=a P0=81"));
  }
  rows.push_back(Bare<JT_FLUSH_POWER_TRACE>("JT_FLUSH_POWER_TRACE"));
  {
    JobFields<JT_CONFIGURE> f;
    f.text = "Device = X";
    rows.push_back(Row("JT_CONFIGURE", f, "P0=11"));
  }
  {
    JobFields<JT_SET_CONFIG_PARAM> f;
    f.id = 5;
    // The value is widened with its sign: -2 fills all 64 bits of Arg1, so a negative setting
    // survives the round trip.
    f.value = -2;
    rows.push_back(Row("JT_SET_CONFIG_PARAM", f, "A0=5 A1=fffffffffffffffe"));
    f.id = 18;
    f.value = 0;
    f.text = "host";
    rows.push_back(Row("JT_SET_CONFIG_PARAM_by_text", f, "A0=12 P0=5"));
    // An empty text counts as none here and packs without buffer 0, unlike the empty zone of a
    // memory read, which makes the pack fail.
    f.text = "";
    rows.push_back(Row("JT_SET_CONFIG_PARAM_by_empty_text", f, "A0=12"));
  }
  {
    JobFields<JT_GET_DEVICE_INFO> f;
    f.text = "STM32F407VG";
    rows.push_back(Row("JT_GET_DEVICE_INFO", f, "P0=12"));
  }
  rows.push_back(Bare<JT_MEASURE_CORE_SPEED>("JT_MEASURE_CORE_SPEED"));
  rows.push_back(Bare<JT_RESET_TARGET_EXEC_STATE>("JT_RESET_TARGET_EXEC_STATE"));
  {
    JobFields<JT_SET_TARGET_EXEC_STATE> f;
    f.pc = 0x08000101;
    f.sp = 0x20002000;
    rows.push_back(Row("JT_SET_TARGET_EXEC_STATE", f, "A0=8000101 A1=20002000"));
  }
  {
    JobFields<JT_SET_SH_INPUT_TEXT> f;
    // The buffer holds the text with its own terminator, and the allocation adds another: 3 + 1 +
    // 1 = 5. An empty text thus still gets 2 bytes, and needs a buffer, since this job type
    // requires a dynamic parameter.
    f.length = 3;
    f.text = "abc";
    rows.push_back(Row("JT_SET_SH_INPUT_TEXT", f, "A0=3 P0=5"));
    f.length = 0;
    f.text = "";
    rows.push_back(Row("JT_SET_SH_INPUT_TEXT_empty", f, "P0=2"));
  }
  return rows;
}

class JobLayout : public DeviceTest, public testing::WithParamInterface<LayoutRow> {};

// Holds both jobs to the same text. Comparing them only with each other would miss a mistake made
// the same way twice, while the text alone says nothing about the bytes in the buffers.
TEST_P(JobLayout, PacksItsFieldsAndRepacksTheSameJobFromThem)
{
  const LayoutRow& row = GetParam();
  DEVICE_JOB job;
  ASSERT_EQ(row.pack(&job), 0);
  EXPECT_EQ(job.Type, row.type);
  EXPECT_EQ(Describe(job), row.expected);

  DEVICE_JOB again;
  ASSERT_EQ(row.repack(&job, &again), 0);
  EXPECT_EQ(again.Type, row.type);
  EXPECT_EQ(Describe(again), row.expected);
  for (int i = 0; i < 3; ++i) {
    // An assertion, so that a size mismatch ends the test before memcmp could read past the
    // shorter buffer.
    ASSERT_EQ(again.DynParamSize[i], job.DynParamSize[i]) << "buffer " << i;
    if (job.DynParamSize[i] != 0) {
      EXPECT_EQ(std::memcmp(again.DynParam[i], job.DynParam[i], job.DynParamSize[i]), 0) << "buffer " << i;
    }
  }
  FreeJobBuffers(&job);
  FreeJobBuffers(&again);
}

INSTANTIATE_TEST_SUITE_P(Types, JobLayout, testing::ValuesIn(LayoutRows()),
                         [](const testing::TestParamInfo<LayoutRow>& info) { return info.param.name; });

TEST(JobLayoutTable, HasARowForEveryJobType)
{
  std::set<U32> types;
  for (const LayoutRow& row : LayoutRows()) {
    EXPECT_EQ(row.name.rfind(GetJobTypeName(row.type), 0), 0u) << row.name << " names its type first";
    types.insert(row.type);
  }
  // JT_ANY_STEP lies within the range but stands for a group of step types in queries, so it has
  // no row.
  for (U32 type = JT_CONNECT; type <= JT_SET_SH_INPUT_TEXT; ++type) {
    if (type != JT_ANY_STEP) {
      EXPECT_EQ(types.count(type), 1u) << GetJobTypeName(type);
    }
  }
  // The numbers from 1 to the last type, less JT_ANY_STEP, are one fewer than the last value. The
  // loop above cannot see a row whose type lies outside the range; this count does.
  EXPECT_EQ(types.size(), size_t(JT_SET_SH_INPUT_TEXT - 1));
}

using JobLayouts = DeviceTest;

TEST_F(JobLayouts, BuffersTheDeviceThreadFillsStartZeroedAndNotRead)
{
  JobFields<JT_READ_MEM> fields;
  fields.size = 4;
  DEVICE_JOB job;
  ASSERT_EQ(PackJob(fields, &job), 0);
  const auto read = UnpackJob<JT_READ_MEM>(&job);
  EXPECT_EQ(std::vector<U8>(read.data, read.data + 4), std::vector<U8>(4, 0));
  // State 1 stands for not read, so a byte that no operation has reached is not taken for a valid
  // zero.
  EXPECT_EQ(std::vector<U8>(read.states, read.states + 4), std::vector<U8>(4, 1));
  EXPECT_EQ(read.zone, nullptr) << "no zone given, none kept";
  FreeJobBuffers(&job);
}

TEST_F(JobLayouts, UnpackedCountsNeverExceedTheBuffers)
{
  DEVICE_JOB job{};
  job.Type = JT_READ_REGS;
  job.Arg0 = 100;
  EXPECT_EQ(UnpackJob<JT_READ_REGS>(&job).count, 100u) << "without buffers the operation refuses the count";
  // The buffers hold 10, 5 and 7 registers. The smallest bounds the count of 100 to 5, so that no
  // buffer is overrun.
  ASSERT_EQ(AllocJobParam(&job, 0, 4 * 10), 0);
  ASSERT_EQ(AllocJobParam(&job, 1, 8 * 5), 0);
  ASSERT_EQ(AllocJobParam(&job, 2, 7), 0);
  EXPECT_EQ(UnpackJob<JT_READ_REGS>(&job).count, 5u);
  FreeJobBuffers(&job);

  job = DEVICE_JOB{};
  job.Type = JT_WRITE_MEM;
  // The low word is 16, more than the buffer's 12 bytes. The result is 12 and not 13, so the
  // terminator does not count as payload.
  job.Arg1 = 0x100000010;
  ASSERT_EQ(AllocJobParam(&job, 0, 12), 0);
  EXPECT_EQ(UnpackJob<JT_WRITE_MEM>(&job).size, 12u) << "the size is the low word, then bounded";
  FreeJobBuffers(&job);
}

TEST_F(JobLayouts, AFailedPackFreesTheBuffersItHad)
{
  JobFields<JT_READ_MEM> fields;
  fields.size = 16;
  fields.zone = "";  // an empty zone cannot be copied: no buffer of size 0
  DEVICE_JOB job;
  // A caller that gets -1 has nothing left to free: the three slots are null with size 0, though
  // buffers for 16 bytes were asked for as well. The type is set all the same.
  EXPECT_EQ(PackJob(fields, &job), -1);
  EXPECT_EQ(job.Type, U32(JT_READ_MEM));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(job.DynParam[i], nullptr);
    EXPECT_EQ(job.DynParamSize[i], 0u);
  }

  JobFields<JT_EXEC_KESTREL_CMD> command;
  command.answerSize = 514;
  EXPECT_EQ(PackJob(command, &job), -1) << "no command";
  EXPECT_EQ(job.DynParam[1], nullptr);
}

}  // namespace
