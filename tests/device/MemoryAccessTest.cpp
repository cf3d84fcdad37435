// Memory and register access against the simulated probe: the probe call
// each read and write makes by size, alignment, width and zone; chunks,
// items and their progress; the validation texts; direct reads on other
// threads; the download compared with arm-none-eabi-objcopy; registers
// through the core plug-in.
#include "tests/device/CallLog.h"
#include "tests/device/DemoTarget.h"
#include "tests/device/TargetSession.h"

#include "probe/include/Kestrel.h"
#include "probe/include/KestrelRegisters.h"
#include "symbols/elf/ElfLocation.h"
#include "tests/support/Firmware.h"

#include <QFile>

#include <cstring>
#include <thread>

using namespace device_test;

namespace {

// It is the first address after the RAM, not the last one inside it. A 16-byte read from kRamEnd -
// 6 therefore has six mapped bytes followed by ten unmapped ones.
constexpr U32 kRamEnd = 0x20400000;  // ZBT_SSRAM23 of "mps2-an386"

class Memory : public TargetTest {
protected:
  void SetUp() override
  {
    // The base fixture is set up first, since Start and the image lookup build on it. The image is
    // read last, so a test body that runs at all has both a started session and the bytes to
    // compare with.
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    // A fatal failure inside Start only returns from Start. The wrapper makes it end SetUp as
    // well, and googletest then does not run the test body against a session that never came up.
    ASSERT_NO_FATAL_FAILURE(Start(kFirmware, kDevice, KESTREL_CORE_CORTEX_M4));
    const tarsus::test::FirmwareVariant* fw = tarsus::test::FindFirmware(kFirmware);
    QFile bin(QString::fromStdString(fw->Copy("bin")));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    image = bin.readAll();
  }
  // What objcopy -O binary holds at a flash address (the image starts at 0).
  QByteArray Image(U32 address, U32 size) const { return image.mid(static_cast<int>(address), static_cast<int>(size)); }

  // As a member it is constructed before SetUp runs and lives as long as the fixture, so the tests
  // can call TakeCalls without making a log of their own.
  ProbeCallLog log;
  QByteArray image;
};

// Copies the bytes with an explicit size, so zero bytes inside the data do not end the array.
// Comparing the results compares contents, where comparing the raw pointers would compare
// addresses.
QByteArray Bytes(const U8* data, U32 size)
{
  return QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size));
}

TEST_F(Memory, EachReadMakesTheProbeCallOfItsSizeAlignmentWidthAndZone)
{
  struct Case {
    U32 offset;
    U32 size;
    I8 width;
    const char* zone;
    const char* call;  // %1: the address
  };
  // Width 0 leaves the choice of call to ReadMem: eight bytes at offset 0 take ReadMemU64, the
  // same eight at offset 4 take ReadMemEx. The rows with a width of their own all end in an Ex
  // call. The answers after "=" are in the units of each probe function: for the same four bytes
  // ReadMemU32 answers 1 and ReadMemZonedU32 answers 4, and ReadMem has to turn both into 4.
  const Case cases[] = {
    {0, 1, 0, nullptr, "ReadMemU8(%1,1,*,*)=1"},
    {1, 1, 0, "Default", "ReadMemZonedEx(%1,1,*,0,\"Default\")=1"},
    {2, 2, 0, nullptr, "ReadMemU16(%1,1,*,*)=1"},
    {2, 2, 0, "Default", "ReadMemZonedU16(%1,2,*,*,\"Default\")=2"},
    {1, 2, 2, nullptr, "ReadMemEx(%1,2,*,2)=2"},
    {4, 4, 0, nullptr, "ReadMemU32(%1,1,*,*)=1"},
    {4, 4, 0, "AHB-AP", "ReadMemZonedU32(%1,1,*,*,\"AHB-AP\")=4"},
    {2, 4, 4, nullptr, "ReadMemEx(%1,4,*,4)=4"},
    {0, 8, 0, nullptr, "ReadMemU64(%1,1,*,*)=1"},
    {0, 8, 0, "Default", "ReadMemZonedEx(%1,8,*,0,\"Default\")=8"},
    {4, 8, 0, nullptr, "ReadMemEx(%1,8,*,0)=8"},
    {1, 3, 1, nullptr, "ReadMemEx(%1,3,*,1)=3"},
    {0, 16, 4, "Default", "ReadMemZonedEx(%1,0x10,*,4,\"Default\")=0x10"},
  };
  // Rounding down to a multiple of 8 makes the offset alone decide the alignment: offset 4 is word
  // aligned but not double-word aligned, whatever address main has.
  const U32 base = Sym("main") & ~7u;
  for (const Case& c : cases) {
    const U32 address = base + c.offset;
    U8 data[16];
    U8 states[16];
    // The fill differs from 0, the state of a byte that was read, so the last check of the loop
    // fails if ReadMem leaves a state untouched.
    std::memset(states, 0xAA, sizeof states);
    int read = 0;
    // Throws away what was logged up to here, by the session start or the row before. The
    // one-element list below then covers this read alone.
    TakeCalls();
    // The lambda works on locals of this loop by reference and they are checked straight
    // afterwards, so OnDeviceThread must not return before the lambda has finished.
    OnDeviceThread([&] { read = device->ReadMem(address, c.size, 0, c.width, 0, c.zone, data, states); });
    EXPECT_EQ(read, static_cast<int>(c.size));
    // Comparing with a list of one entry also proves that the read was not split into several
    // probe calls.
    EXPECT_EQ(CallsOf(TakeCalls(), "Read"), QStringList{QString(c.call).arg(Hex(address))});
    EXPECT_EQ(Bytes(data, c.size), Image(address, c.size)) << c.call;
    EXPECT_EQ(Bytes(states, c.size), QByteArray(static_cast<int>(c.size), 0));
  }
}

TEST_F(Memory, EachWriteMakesTheProbeCallOfItsSizeAlignmentWidthAndZone)
{
  struct Case {
    U32 offset;
    U32 size;
    I8 width;
    const char* zone;
    const char* call;
  };
  // The expected values are little-endian: the first two bytes 0x11, 0x22 make the half-word
  // 0x2211. The sized calls answer 0 for success and the Ex calls answer a byte count, while
  // WriteMem has to return the byte count in every row.
  const Case cases[] = {
    {0, 1, 0, nullptr, "WriteU8(%1,0x11)=0"},
    {2, 2, 0, nullptr, "WriteU16(%1,0x2211)=0"},
    {2, 2, 0, "Default", "WriteZonedU16(%1,0x2211,\"Default\")=0"},
    {4, 4, 0, nullptr, "WriteU32(%1,0x44332211)=0"},
    {4, 4, 0, "Default", "WriteZonedU32(%1,0x44332211,\"Default\")=0"},
    {0, 8, 0, nullptr, "WriteU64(%1,0x8877665544332211)=0"},
    {0, 8, 4, "Default", "WriteMemZonedEx(%1,8,*,4,\"Default\")=8"},
    {1, 4, 0, nullptr, "WriteMemEx(%1,4,*,0)=4"},
  };
  // The target of the writes is a RAM variable, rounded down as in the read test. The rows stay
  // within the eight bytes that follow: offset 4 with size 4 ends at base + 8.
  const U32 base = Sym("g_tick") & ~7u;
  const U8 data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  for (const Case& c : cases) {
    const U32 address = base + c.offset;
    int written = 0;
    TakeCalls();
    OnDeviceThread([&] { written = device->WriteMem(address, c.size, 0, c.width, 0, c.zone, data); });
    EXPECT_EQ(written, static_cast<int>(c.size));
    EXPECT_EQ(CallsOf(TakeCalls(), "Write"), QStringList{QString(c.call).arg(Hex(address))});
    U8 back[8] = {};
    // Reads back with the probe function itself and not with device->ReadMem, so an error in the
    // engine's read path cannot cover up one in its write path.
    ZEZIDODUZA_ReadMemEx(address, c.size, back, 0);
    EXPECT_EQ(Bytes(back, c.size), Bytes(data, c.size)) << c.call;
  }
}

// The upper bound of StartProgress is the index of the last chunk, not the number of chunks:
// 10,000 bytes in chunks of 1,000 are ten chunks, numbered 0 to 9.
TEST_F(Memory, ChunksReportTheirProgress)
{
  const U32 address = 0x20010000;
  std::vector<U8> data(10000), states(10000);
  int read = 0;
  OnDeviceThread([&] {
    read = device->ReadMemChunkWise(address, 10000, 1000, 0, 0, nullptr, data.data(), states.data());
  });
  DeliverAll();
  EXPECT_EQ(read, 10000);
  // The filter keeps the order of the events, so the comparison checks the sequence as well:
  // message, start, ten steps, end.
  const QStringList progress = events.calls.filter(QRegExp("^(ProgressMsg|StartProgress|Progress|EndProgress)\\("));
  QStringList expected{"ProgressMsg(Reading Memory...)", "StartProgress(0x0,0x9)"};
  for (int i = 0; i < 10; ++i)
    expected.append(QString("Progress(0x%1)").arg(i, 0, 16));
  expected.append("EndProgress()");
  EXPECT_EQ(progress, expected);
  // Each chunk makes one probe call, so the number of calls matches the number of progress steps.
  EXPECT_EQ(CallsOf(TakeCalls(), "ReadMemEx(").size(), 10);

  // Writes of the same shape report the sum of their chunks.
  int written = 0;
  events.Clear();
  OnDeviceThread([&] { written = device->WriteMemChunkWise(address, 10000, 3000, 0, 0, nullptr, data.data()); });
  DeliverAll();
  EXPECT_EQ(written, 10000);
  // Chunks of 3,000, 3,000, 3,000 and 1,000 bytes make four, hence 3 as the last index. The short
  // remainder counts as a chunk.
  EXPECT_EQ(events.calls.filter("StartProgress("), QStringList{"StartProgress(0x0,0x3)"});
}

// A read across the end of RAM: exactly the bytes past it are not read,
// whether the last item is whole or shorter than the item size.
TEST_F(Memory, ItemWiseReadsMarkExactlyTheUnmappedBytes)
{
  struct Case {
    U32 start;  // below the end of RAM
    U32 size;
    I8 width;
  };
  // An item that straddles the end must still give its mapped bytes. For {3, 8, 2} the items start
  // 3 and 1 bytes below the end, and the second has one byte on each side, so the read must return
  // 3 and not 2. In {1, 7, 8} the whole read is shorter than one item and exactly one byte is
  // mapped.
  const Case cases[] = {{6, 16, 4}, {6, 15, 4}, {3, 8, 2}, {5, 9, 1}, {1, 7, 8}};
  for (const Case& c : cases) {
    const U32 address = kRamEnd - c.start;
    // 0xCC is neither of the two states expected below, so a state that was never written shows
    // up.
    std::vector<U8> data(c.size, 0xCC), states(c.size, 0xCC);
    int read = 0;
    OnDeviceThread([&] {
      read = device->ReadMemItemWise(address, c.size, c.width, nullptr, data.data(), states.data());
    });
    EXPECT_EQ(read, static_cast<int>(c.start));
    // State 0 marks a byte that was read and 1 a byte that was not.
    QByteArray expected(static_cast<int>(c.start), 0);
    expected.append(QByteArray(static_cast<int>(c.size - c.start), 1));
    EXPECT_EQ(Bytes(states.data(), c.size), expected) << c.start << "/" << c.size << "/" << int(c.width);
  }
  // Through a job: the plain read gets what it can, the rest item by item.
  std::vector<U8> data(16), states(16);
  int read = 0;
  OnDeviceThread([&] {
    read = device->ReadMem(kRamEnd - 6, 16, 4, 4, MEM_FLAG_ITEMWISE, nullptr, data.data(), states.data());
  });
  EXPECT_EQ(read, 6);
  EXPECT_EQ(Bytes(states.data(), 16), QByteArray(6, 0) + QByteArray(10, 1));
}

TEST_F(Memory, InvalidAccessesAreRefusedWithTheirReason)
{
  struct Case {
    bool read;
    U32 address;
    U32 size;
    bool data;
    bool states;
    const char* text;
  };
  // An access may not reach up to the top of the address space: 0xFFFFFFF0 plus 15 is 0xFFFFFFFF
  // and is already refused. The other range rows would wrap in 32 bits: 0xFFFFFFF0 plus 0x20 gives
  // 0x10, and 0x80000000 plus 0x80000001 gives 1. A write that starts at 0xFFFFFFFF itself gets a
  // text of its own.
  const Case cases[] = {
    {true, 0x100, 4, false, true, "ReadMem: invalid data buffer"},
    {true, 0x100, 4, true, false, "ReadMem: invalid status buffer"},
    {true, 0x100, 0, true, true, "ReadMem: byte count is 0"},
    {true, 0xFFFFFFF0, 15, true, true, "ReadMem: access outside address range limit"},
    {true, 0xFFFFFFF0, 0x20, true, true, "ReadMem: access outside address range limit"},
    {false, 0xFFFFFFFF, 1, true, false, "WriteMem: attempting to access 1 bytes at invalid address FFFFFFFF"},
    {false, 0x80000000, 0x80000001, true, false, "WriteMem: access outside address range limit"},
  };
  // One buffer serves both purposes: data uses the first 32 bytes, states the last 32.
  std::vector<U8> buffer(64);
  for (const Case& c : cases) {
    // Two neighbouring rows expect the same text. Without clearing, the second would pass on the
    // message of the first.
    listener.Clear();
    int valid = 0;
    int done = -1;
    OnDeviceThread([&] {
      U8* data = c.data ? buffer.data() : nullptr;
      U8* states = c.states ? buffer.data() + 32 : nullptr;
      valid = device->ValidateMemoryAccessParams(c.read, c.address, c.size, data, states);
      // Byte counts past the buffer are refused before any byte moves.
      done = c.read ? device->ReadMem(c.address, c.size, 0, 0, 0, nullptr, data, states)
                    : device->WriteMem(c.address, c.size, 0, 0, 0, nullptr, data);
    });
    DeliverAll();
    // The two kinds of call report a refusal differently: the validation returns -1, whereas
    // ReadMem and WriteMem return 0, the number of bytes moved.
    EXPECT_EQ(valid, -1) << c.text;
    EXPECT_EQ(done, 0) << c.text;
    EXPECT_TRUE(listener.logTexts.contains(c.text)) << c.text;
  }
  // A running target without background memory access.
  ProbeCallLog::Replace(&ProbeCalls::GetpFunc, +[](int number) -> void* {
    // Only the query for this one function is answered differently, by a function that returns 0;
    // all other indices go on to the real lookup. The unary plus turns the captureless lambda into
    // a plain function pointer.
    return number == KESTREL_FUNC_INDEX_GET_BMA_MODE ? reinterpret_cast<void*>(+[]() -> int { return 0; })
                                                     : KESTREL_GetpFunc(number);
  });
  // The lookup was replaced after Start, so the function pointers are fetched again first. The
  // capability flags come second because they are to reflect the new pointer.
  OnDeviceThread([&] {
    device->UpdateKestrelFuncPtrs();
    device->UpdateHWCapabilityFlags();
  });
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  // The refusal depends on the target running, so the read must wait until the resume has been
  // reported.
  WaitFor("ResumeDone(0x0)");
  listener.Clear();
  U8 data[4], states[4];
  int read = -1;
  OnDeviceThread([&] { read = device->ReadMem(0x100, 4, 0, 0, 0, nullptr, data, states); });
  DeliverAll();
  EXPECT_EQ(read, 0);
  EXPECT_TRUE(listener.logTexts.contains("ReadMem: cannot access memory while target is running"));
  Disconnect();
  listener.Clear();
  OnDeviceThread([&] { read = device->ReadMem(0x100, 4, 0, 0, 0, nullptr, data, states); });
  DeliverAll();
  EXPECT_TRUE(listener.logTexts.contains("ReadMem: not connected to target"));
}

// Two threads read at once without status buffers of their own: each gets
// its own answer.
TEST_F(Memory, DirectReadsOnSeveralThreadsKeepTheirStates)
{
  const U32 mapped = Sym("main");
  std::atomic<int> wrong{0};
  // Both threads count their mismatches in one atomic, which is checked only after both have been
  // joined.
  auto reader = [&](U32 address, int expected) {
    U8 data[64];
    for (int i = 0; i < 300; ++i) {
      if (device->ReadMemDirect(address, nullptr, sizeof data, data, nullptr) != expected)
        ++wrong;
    }
  };
  std::thread a(reader, mapped, 0);
  // Of the 64 bytes only the first 8 are mapped, so this thread must get -1 each time while the
  // other gets 0. If the two calls shared their internal states, one could return the other's
  // answer.
  std::thread b(reader, kRamEnd - 8, -1);
  a.join();
  b.join();
  EXPECT_EQ(wrong.load(), 0);
  std::vector<U8> big(6000);
  // With no status buffer from the caller the length is limited, and 6,000 bytes are refused. The
  // same read with a status buffer of 6,000 entries succeeds below.
  EXPECT_EQ(device->ReadMemDirect(mapped, nullptr, 6000, big.data(), nullptr), -1) << "more than 5,000 bytes";
  std::vector<U8> states(6000);
  EXPECT_EQ(device->ReadMemDirect(mapped, nullptr, 6000, big.data(), states.data()), 0);
}

TEST_F(Memory, DirectReadsOfSingleValues)
{
  // Word aligned, so that main + 2 is a valid half-word address but not a valid word address, and
  // main + 1 is valid for neither.
  const U32 main = Sym("main") & ~3u;
  U32 word = 0;
  U16 half = 0;
  U8 byte = 0;
  EXPECT_EQ(device->ReadWord(main, &word), 0);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(&word), 4), Image(main, 4));
  EXPECT_EQ(device->ReadHalfWord(main + 2, &half), 0);
  EXPECT_EQ(device->ReadByte(main + 3, &byte), 0);
  EXPECT_EQ(byte, static_cast<U8>(Image(main + 3, 1)[0]));
  listener.Clear();
  EXPECT_EQ(device->ReadWord(main + 2, &word), -1);
  // The refused read does not leave the word from the successful read above: it overwrites it with
  // this pattern.
  EXPECT_EQ(word, 0xEEEEEEEEu);
  EXPECT_EQ(device->ReadHalfWord(main + 1, &half), -1);
  // This address is aligned, so it passes the alignment check and fails only in the probe call.
  // That is where the third expected text comes from.
  EXPECT_EQ(device->ReadWord(kRamEnd, &word), -1);
  U32 value = 0;
  EXPECT_EQ(device->ReadInt(main, 3, &value), -1);
  DeliverAll();
  EXPECT_EQ(listener.logTexts.filter(QRegExp("^(Attempting|ReadWord)")),
            (QStringList{QString("Attempting to read word unaligned at %1").arg(QString::number(main + 2, 16).toUpper()),
                         QString("Attempting to read half word unaligned at %1").arg(QString::number(main + 1, 16).toUpper()),
                         "ReadWord: Kestrel API call failed"}));
}

TEST_F(Memory, ADownloadReadsBackAsObjcopyWroteIt)
{
  // Scribble over the image first, so that the download has to write it.
  std::vector<U8> zeros(image.size());
  // Address 0 belongs to the flash image, so this write carries the download flag. Without
  // overwriting it, the comparison below could succeed on contents that were there before
  // Download.
  OnDeviceThread([&] {
    device->WriteMem(0, static_cast<U32>(zeros.size()), 0, 0, MEM_FLAG_DOWNLOAD, nullptr, zeros.data());
  });
  Download(elf);
  std::vector<U8> back(image.size()), states(image.size());
  int read = 0;
  OnDeviceThread([&] {
    read = device->ReadMem(0, static_cast<U32>(back.size()), 0, 0, 0, nullptr, back.data(), states.data());
  });
  EXPECT_EQ(read, image.size());
  // EXPECT_TRUE on the comparison keeps a failure from printing two whole images, as EXPECT_EQ
  // would.
  EXPECT_TRUE(Bytes(back.data(), static_cast<U32>(back.size())) == image);
  const QStringList calls = TakeCalls();
  // Each download that was begun must also have been ended, for the zeros and for the image alike.
  EXPECT_EQ(CallsOf(calls, "BeginDownload(").size(), CallsOf(calls, "EndDownload(").size());
}

TEST_F(Memory, MultipleRangesAreWrittenFromOneBuffer)
{
  const U32 base = 0x20020000;
  // Three pairs of start and exclusive end: 4 bytes, 2 bytes and 0x20 bytes. The first two use up
  // the six data bytes, so the second range gets the values 5 and 6.
  const U32 ranges[] = {base, base + 4, base + 0x10, base + 0x12, base + 0x20, base + 0x40};
  const U8 data[] = {1, 2, 3, 4, 5, 6};
  int written = -1;
  // The third range would pass the end of the data: the write stops before it.
  OnDeviceThread([&] { written = device->WriteMemMultiple(3, ranges, sizeof data, data, 0, 0, 0, nullptr); });
  EXPECT_EQ(written, 6);
  U8 back[2] = {};
  ZEZIDODUZA_ReadMemEx(base + 0x10, 2, back, 0);
  EXPECT_EQ(Bytes(back, 2), Bytes(data + 4, 2));
}

// ---- Registers ----

TEST_F(Memory, RegistersGoThroughTheCorePlugin)
{
  PluginCallLog plugin;
  U64 pc = 1;
  OnDeviceThread([&] { EXPECT_EQ(device->ReadReg(KREG_PC, &pc), 0); });
  // The PC comes without the Thumb bit and equals the symbol's address directly.
  EXPECT_EQ(pc % 2, 0u);
  EXPECT_EQ(pc, Sym("Reset_Handler"));
  const U32 indices[] = {KREG_R0, KREG_SP, KREG_PC, 0x7777};
  U64 values[4];
  U8 states[4];
  int result = -1;
  OnDeviceThread([&] { result = device->ReadRegs(4, indices, values, states); });
  // The result is 0 although index 0x7777 could not be read. A caller has to look at the states:
  // the failed entry has state 1 and a value of all ones.
  EXPECT_EQ(result, 0);
  // The explicit length is needed, because a QByteArray built from the bare literal would end at
  // its first zero byte.
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(states), 4), QByteArray("\0\0\0\1", 4));
  EXPECT_EQ(values[3], ~0ull);
  EXPECT_EQ(values[2], pc);
  const QStringList calls = TakeCalls();
  EXPECT_EQ(CallsOf(calls, "Plugin.ReadReg(").size(), 1);
  // The four registers are passed to the plug-in in one call, not one by one.
  EXPECT_EQ(CallsOf(calls, "Plugin.ReadRegs(").size(), 1);

  // Locations of an unknown kind are not read.
  ELF_SYM_LOC locations[3] = {};
  locations[0].count = 1;
  locations[0].pieces[0].kind = ELF_LOC_REG;
  locations[0].pieces[0].reg = 13;
  locations[1].count = 1;
  locations[1].pieces[0].kind = ELF_LOC_MEM;
  locations[1].pieces[0].address = Sym("main") & ~3u;
  locations[2].count = 1;
  locations[2].pieces[0].kind = ELF_LOC_CONST;
  U64 locValues[3];
  U8 locStates[3];
  OnDeviceThread([&] { result = device->ReadLocs(3, locations, locValues, locStates); });
  // Unlike ReadRegs, ReadLocs returns how many locations it read: the register and the memory
  // location, but not the constant.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(locStates), 3), QByteArray("\0\0\1", 3));
  EXPECT_EQ(locValues[2], ~0ull);
  U32 word = 0;
  std::memcpy(&word, Image(Sym("main") & ~3u, 4).constData(), 4);
  // A memory location gives its four bytes as a word, with the upper half of the 64-bit value
  // zero.
  EXPECT_EQ(locValues[1], word);

  // Writing the PC is reported as a halt with reason 1.
  ASSERT_EQ(device->WriteRegAsync(KREG_PC, Sym("main")), 0u);
  DeliverUntil([&] { return events.Count("HaltDone(") > 0; });
  EXPECT_EQ(events.calls.filter("HaltDone("), QStringList{QString("HaltDone(%1,0x1)").arg(Hex(Sym("main")))});
  EXPECT_EQ(Pc(), Sym("main")) << "the execution state was read again";
}

TEST_F(Memory, ReadsAndWritesAsJobs)
{
  const U32 address = 0x20030000;
  const U8 data[6] = {9, 8, 7, 6, 5, 4};
  ASSERT_EQ(device->WriteMemAsync(address, 6, data, 0, kDefaultAccessWidth, 0, nullptr), 0u);
  WaitFor(QString("WriteMemDone(%1,0x6)").arg(Hex(address)));
  // Drops the calls of the write job, so that the check below sees only those of the read.
  TakeCalls();
  ASSERT_EQ(device->ReadMemAsync(address, 6, 0, kDefaultAccessWidth, 0, "Default"), 0u);
  EXPECT_EQ(device->WaitForJobType(JT_READ_MEM, false, kDefaultJobTimeout) != kJobFailed, true);
  DeliverAll();
  // The default access width reaches the probe as 0, and six bytes match none of the sized calls,
  // so the zoned Ex call is used.
  EXPECT_EQ(CallsOf(TakeCalls(), "ReadMemZonedEx("), QStringList{QString("ReadMemZonedEx(%1,6,*,0,\"Default\")=6").arg(Hex(address))});
  EXPECT_EQ(device->ReadMemAsync(address, 0, 0, 0, 0, nullptr), kJobFailed) << "a count of 0 schedules nothing";
}

}  // namespace
