// The QMX terminal channel: the search-range command (99 ranges, none cut),
// the refusals before the probe is asked, a partial write, and the SysTick
// firmware's greeting and upper-cased echo through the jobs.
#include "core/PrefValues.h"
#include "device/DeviceConfig.h"
#include "probe/include/Kestrel.h"
#include "tests/device/CallLog.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestPrefs.h"

#include <QRegularExpression>

#include <cstring>

namespace device_test {
namespace {

// Starts from the default configuration and sets both the count and the entries, which have to
// agree. The caller must not pass more ranges than the array holds; the largest call here passes
// kMaxQMXSearchRanges.
DEV_CONFIG WithRanges(const std::vector<QMX_SEARCH_RANGE>& ranges)
{
  DEV_CONFIG config = kDefaultDevConfig;
  config.Params[DEV_CONFIG_QMX_RANGE_COUNT] = U32(ranges.size());
  for (size_t i = 0; i < ranges.size(); ++i)
    config.QMXSearchRanges[i] = ranges[i];
  return config;
}

TEST(QmxSearchRanges, ThreeRangesMakeOneCommand)
{
  // A value other than 0, so the check below proves that the formatter sets the count even when
  // nothing is left out.
  U32 leftOut = 7;
  EXPECT_EQ(FormatQMXSearchRanges(WithRanges({{0xA, 0xB}, {0xC, 0xD}, {0xE, 0xF}}), &leftOut),
            "SetQMXSearchRanges 0xA 0xB, 0xC 0xD, 0xE 0xF");
  EXPECT_EQ(leftOut, 0u);
}

// 99 ranges of the longest numbers need far more than 1,023 characters:
// those that do not fit are left out whole, never cut in a number.
TEST(QmxSearchRanges, NinetyNineRangesNoneCut)
{
  struct Case {
    U32 address;
    U32 size;
  };
  // In the first case most items, with their separator, take 22 characters. 45 of them make a
  // command of 1,006 characters, a 46th would bring it to 1,028, and so 54 are left out.
  for (const Case c : {Case{0xFFFFFF00, 0xFFFFFF}, Case{0x20000000, 0x100}, Case{0x1, 0x2}}) {
    std::vector<QMX_SEARCH_RANGE> ranges;
    for (U32 i = 0; i < kMaxQMXSearchRanges; ++i)
      ranges.push_back({c.address + i, c.size + i});
    U32 leftOut = 0;
    const QString command = QString::fromLatin1(FormatQMXSearchRanges(WithRanges(ranges), &leftOut));
    EXPECT_LE(command.size(), 1023);
    ASSERT_TRUE(command.startsWith("SetQMXSearchRanges 0x"));
    const QStringList items = command.mid(int(strlen("SetQMXSearchRanges "))).split(", ");
    EXPECT_EQ(U32(items.size()) + leftOut, kMaxQMXSearchRanges);
    // The items must be the first ranges in their order. The numbers are upper case but the prefix
    // is not, so toUpper is undone for "0X".
    for (int i = 0; i < items.size(); ++i)
      EXPECT_EQ(items[i], QString("0x%1 0x%2").arg(c.address + i, 0, 16).arg(c.size + i, 0, 16).toUpper().replace("0X", "0x"));
    if (leftOut > 0) {  // the next item would not have fitted
      // This is the other half of the limit: the formatter may not give up early either. Since the
      // items are the first ranges, their number is also the index of the first one left out.
      EXPECT_GT(command.size() + QString(", 0x%1 0x%2").arg(c.address + items.size(), 0, 16).arg(c.size + items.size(), 0, 16).size(), 1023);
    }
  }
}

class QmxListener : public EngineListener {
public:
  void OnDeviceStartQMXDone() override { Call("StartQMXDone", {}); }
  void OnDeviceStartQMXFailed() override { Call("StartQMXFailed", {}); }
  void OnDeviceStopQMXDone() override { Call("StopQMXDone", {}); }
  void OnDeviceWriteQMXDone(U32 b, U32 n, U8*) override { Call("WriteQMXDone", {b, n}); }
  void OnDeviceWriteQMXFailed(U32 b, U32 n, U32 written, U8*) override { Call("WriteQMXFailed", {b, n, written}); }
  // Received data is collected instead of logged as a call, because a text may arrive spread over
  // several reads. The bytes are copied before the callback returns.
  void OnDeviceReadQMXDone(U32, U32, U32 n, U8* data) override { received.append(QByteArray(reinterpret_cast<char*>(data), int(n))); }
  void OnDeviceReadQMXFailed(U32 b, U32 n) override { Call("ReadQMXFailed", {b, n}); }
  QByteArray received;
};

class QmxChannel : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    prefs.Set(VAR_QMX_ENABLED, 1);
    ASSERT_NO_FATAL_FAILURE(Start("demo_systick_O0_d5", "MK66 Demo Board", KESTREL_CORE_CORTEX_M4));
    // The channel's address comes from the firmware's own symbol. It is set here, on the device
    // thread, so that it is in place before a test starts the channel.
    OnDeviceThread([&] { device->Config.Params[DEV_CONFIG_QMX_ADDR] = Sym("_VARNELL_QMX"); });
  }
  U32 Schedule(U32 type)
  {
    // The braces set all other fields of the job to zero; the start and stop jobs need nothing but
    // their type.
    DEVICE_JOB job{};
    job.Type = type;
    return device->ScheduleJob(&job);
  }
  // Reads until the text has come; the target runs meanwhile.
  bool ReadUntil(const QByteArray& text)
  {
    // Each round looks at what has already arrived before it schedules another read. The received
    // bytes are never cleared, so the text waited for must not have occurred earlier: "HELLO\n"
    // differs from the greeting by its case.
    return DeliverUntil([&] {
      if (qmx.received.contains(text))
        return true;
      device->ReadQMXAsync();
      DeliverAll();
      return qmx.received.contains(text);
    });
  }

  TestPrefs prefs;
  QmxListener qmx;
};

TEST_F(QmxChannel, TheGreetingArrivesAndTheEchoComesBackUpperCased)
{
  ASSERT_NE(Schedule(JT_START_QMX), kJobFailed);
  // The prefix matches both StartQMXDone and StartQMXFailed, so a failure ends the wait at once
  // and the next check shows which of them came.
  ASSERT_TRUE(DeliverUntil([&] { return qmx.Count("StartQMX") > 0; }));
  EXPECT_EQ(qmx.calls.filter("StartQMX"), QStringList{"StartQMXDone()"});
  EXPECT_TRUE(device->QMXStarted.load());
  ASSERT_EQ(device->ContinueAsync(GO_USER), 0u);
  ASSERT_TRUE(ReadUntil("Hello from QMX\n")) << qmx.received.toStdString();
  // Six bytes are the text with its line feed, without the terminating zero.
  ASSERT_NE(device->WriteQMXAsync(6, reinterpret_cast<const U8*>("hello\n")), kJobFailed);
  ASSERT_TRUE(ReadUntil("HELLO\n")) << qmx.received.toStdString();
  EXPECT_EQ(qmx.calls.filter("WriteQMX"), QStringList{"WriteQMXDone(0x0,0x6)"});
  ASSERT_NE(Schedule(JT_STOP_QMX), kJobFailed);
  ASSERT_TRUE(DeliverUntil([&] { return qmx.Count("StopQMXDone") > 0; }));
  EXPECT_FALSE(device->QMXStarted.load());
}

// Refusals come before the probe is asked; a write the probe takes only in
// part fails its job with the bytes written.
TEST_F(QmxChannel, RefusalsAndAPartialWrite)
{
  U8 buffer[16] = {};
  ProbeCallLog log;
  int read = 0;
  OnDeviceThread([&] { read = device->ReadQMX(0, sizeof buffer, buffer); });
  EXPECT_EQ(read, -1);  // not started
  // The channel is started first, so the refusals that follow come from the missing capability or
  // the preference and not from a stopped channel.
  OnDeviceThread([&] { EXPECT_EQ(device->StartQMX(), 0); });
  // The capability is saved and put back, because the later parts of the test need it.
  const U8 bma = device->Caps[HW_CAP_BMA].load();
  device->Caps[HW_CAP_BMA].store(0);
  OnDeviceThread([&] {
    EXPECT_EQ(device->ReadQMX(0, sizeof buffer, buffer), -1);
    EXPECT_EQ(device->WriteQMX(0, 1, buffer), -1);
  });
  device->Caps[HW_CAP_BMA].store(bma);
  EXPECT_TRUE(CallsOf(TakeCalls(), "QMXRead(").isEmpty());
  // With the channel switched off in the preferences the two directions differ: a read is an
  // error, -1, while a write reports 0 bytes.
  prefs.Set(VAR_QMX_ENABLED, 0);
  OnDeviceThread([&] {
    EXPECT_EQ(device->ReadQMX(0, sizeof buffer, buffer), -1);
    EXPECT_EQ(device->WriteQMX(0, 1, buffer), 0);
  });
  prefs.Set(VAR_QMX_ENABLED, 1);
  EXPECT_TRUE(CallsOf(TakeCalls(), "QMXWrite(").isEmpty());

  // The replacement takes 4 bytes whatever it is given. The job for 10 bytes must then fail and
  // report both numbers, 0xa requested and 0x4 written.
  ProbeCallLog::Replace(&ProbeCalls::QMXWrite, +[](U32, const char*, U32) { return 4; });
  ASSERT_NE(device->WriteQMXAsync(10, reinterpret_cast<const U8*>("0123456789")), kJobFailed);
  ASSERT_TRUE(DeliverUntil([&] { return qmx.Count("WriteQMX") > 0; }));
  EXPECT_EQ(qmx.calls.filter("WriteQMX"), QStringList{"WriteQMXFailed(0x0,0xa,0x4)"});
  // The real function is put back at the end, so that the replacement does not stay in the call
  // table.
  ProbeCallLog::Replace(&ProbeCalls::QMXWrite, &KESTREL_QMXTERMINAL_Write);
}

}  // namespace
}  // namespace device_test
