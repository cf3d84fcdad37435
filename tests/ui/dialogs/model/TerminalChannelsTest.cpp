// Where the terminal's channel data goes, without a window: the text each
// channel's read adds, the reads dropped at a cleared reset's stop, the idle
// polls that stop the timer, and the channels' switches and events on an
// engine with no target connected (nothing is started; only the text and
// the variables move).
#include "ui/dialogs/model/TerminalChannels.h"

#include "commands/SysVars.h"
#include "core/PrefValues.h"
#include "device/Device.h"
#include "device/SemiHost.h"
#include "ui/dialogs/model/TerminalText.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <functional>
#include <vector>

namespace {

// The newlines at both ends are part of the text, and the cases compare the whole text with it.
const char kSeparator[] = "\n- - - - - - - - - - - - - - - - - TARGET RESET - "
                          "- - - - - - - - - - - - - - - -\n";

void SetChannelPref(int id, I64 value)
{
  SysVarSetValue(GetSysVar(id), value, false);
}

// One read: size is the length handed over with the data, which may be larger or smaller than the
// bytes really there.
struct ReadCase {
  TerminalChannel channel;
  QByteArray data;
  U32 size;
  QString text;
};

TEST(TerminalChannelRules, ReadTextPerChannel)
{
  // Data with a 0 byte is given with its length, because the conversion from a plain literal would
  // stop at that byte.
  const std::vector<ReadCase> cases = {
    {TerminalChannel::SWO, QByteArray("ab\0c\n", 5), 100, QString::fromLatin1("ab\0c\n", 5)},
    {TerminalChannel::QMX, QByteArray("ab\0c\n", 5), 100, "abc\n"},
    {TerminalChannel::QMX, QByteArray("\0\0", 2), 100, ""},
    {TerminalChannel::SWO, "abcdef", 3, "abc"},
    {TerminalChannel::QMX, "abcdef", 0, ""},
    {TerminalChannel::SWO, "\xe9\xff", 100, QString::fromLatin1("\xe9\xff")},
  };
  for (const ReadCase& c : cases) {
    auto* data = reinterpret_cast<const U8*>(c.data.constData());
    // The smaller of the two lengths decides: size 3 of "abcdef" gives "abc", while size 100 with
    // five bytes reads just those five. Bytes above 0x7F become the Latin-1 characters of the same
    // value.
    EXPECT_EQ(TerminalReadText(c.channel, data, c.size, U32(c.data.size())), c.text) << c.data.toStdString();
  }
  // A null pointer gives an empty text even though both lengths say 10.
  EXPECT_EQ(TerminalReadText(TerminalChannel::SWO, nullptr, 10, 10), "");
}

TEST(TerminalChannelRules, DroppedOnlyAtTheClearedResetStop)
{
  // The first row meets all three conditions and each other row breaks one of them, so a rule that
  // ignored a condition would fail on its row. The last argument of the call, 0x100, is the
  // reset's PC.
  const struct {
    bool clearOnReset, halted;
    U32 pc;
    bool dropped;
  } cases[] = {
    {true, true, 0x100, true},
    {false, true, 0x100, false},
    {true, false, 0x100, false},
    {true, true, 0x102, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsAtClearedResetStop(c.clearOnReset, c.halted, c.pc, 0x100), c.dropped)
      << c.clearOnReset << c.halted << c.pc;
}

TEST(TerminalChannelRules, IdlePollsOfAHaltedTargetStopTheTimer)
{
  // The fifth empty halted poll stops the timer. In "eerrreee" the two polls before the running
  // ones still count, so the stop comes at the eighth tick; in "eeedeeeee" data sets the count
  // back to 0, and the stop comes at the ninth.
  const struct {
    const char* name;
    const char* ticks;  // per tick: 'r' running, 'e' halted and empty, 'd'
                        // halted with data
    const char* stops;  // per tick: '1' where the timer stops
  } cases[] = {
    {"five empty halted polls", "eeeee", "00001"},
    {"data starts the count again", "eeedeeeee", "000000001"},
    {"running polls neither count nor stop", "eerrreee", "00000001"},
    {"counting starts again after a stop", "eeeeeeeeee", "0000100001"},
  };
  for (const auto& c : cases) {
    // A new counter for each case, because the count is carried from tick to tick.
    CTerminalIdleTicks idle;
    QString stops;
    for (const char* t = c.ticks; *t; ++t)
      stops += idle.Tick(*t != 'r', *t == 'd') ? '1' : '0';
    EXPECT_EQ(stops, c.stops) << c.name;
  }
}

class TerminalChannelsUnconnected : public testing::Test {
protected:
  void SetUp() override
  {
    SysVarsBindDeviceValues();
    ResetVariables();
    QObject::connect(&channels, &CTerminalChannels::SwitchesChanged, [this] { ++switchesChanged; });
  }
  // The variables are global and keep what an earlier case or test wrote, so the ones used here go
  // back to their defaults. A case that sets a further variable needs it added to this list.
  static void ResetVariables()
  {
    for (int id : {PREF_TERMINAL_CLEAR_ON_RESET, PREF_TERMINAL_ECHO_INPUT, PREF_TERMINAL_CAPTURE_SIZE_LIMIT,
                   PREF_TERMINAL_NO_CONTROL_CHARS, VAR_SEMIHOSTING_ENABLED, VAR_QMX_ENABLED, VAR_TRACE_SOURCE})
      SetChannelPref(id, SysVarGetDefault(GetSysVar(id)));
  }
  // The semihosting service is a single instance that outlives the fixture, so it is switched off
  // for the tests that follow.
  void TearDown() override { CSemiHost::Instance()->SetEnabled(false); }

  // Must stay declared before the channels, which are constructed with it; members are built in
  // the order of their declaration and destroyed in reverse.
  CTerminalText text;
  CTerminalChannels channels{text};
  int switchesChanged = 0;
};

// One event or a short run of them, and the whole text that must stand afterwards.
struct EventCase {
  const char* name;
  std::function<void(CTerminalChannels&)> run;
  QString text;
};

TEST_F(TerminalChannelsUnconnected, EventsIntoTheText)
{
  // The buffer is used through a raw pointer by several cases, so it has to live until the loop at
  // the end has run them.
  QByteArray data("ab\0c\n", 5);
  U8* bytes = reinterpret_cast<U8*>(data.data());
  const std::vector<EventCase> cases = {
    {"SWO data whole",
     [&](CTerminalChannels& c) {
       SetChannelPref(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
       c.OnReadSWOTraceDone(100, 5, bytes);
     },
     QString::fromLatin1("ab\0c\n", 5)},
    {"QMX data without 0 bytes", [&](CTerminalChannels& c) { c.OnReadQMXDone(100, 5, bytes); }, "abc\n"},
    {"a reset halt writes the separator", [](CTerminalChannels& c) { c.OnResetDone(0x100, RM_RESET_HALT); },
     kSeparator},
    {"other resets no separator; 3 and 5 nothing",
     [](CTerminalChannels& c) {
       for (int mode : {2, 3, 5})
         c.OnResetDone(0x100, RESET_MODES(mode));
     },
     ""},
    {"clear on reset clears",
     [](CTerminalChannels& c) {
       // The same reset halt wrote the separator two cases above; with this preference on, the
       // text ends up empty, without a separator.
       SetChannelPref(PREF_TERMINAL_CLEAR_ON_RESET, 1);
       c.OnResetDone(0x100, RM_RESET_HALT);
     },
     ""},
    {"a run-to stop writes the separator", [](CTerminalChannels& c) { c.OnRunToSymbolDone(0x200); }, kSeparator},
    {"QMX echo on",
     [&](CTerminalChannels& c) {
       // The echo ends at the first 0 byte, so five written bytes show as "ab". Reading the same
       // bytes skips the 0 and goes on, which gives "abc\n".
       SetChannelPref(PREF_TERMINAL_ECHO_INPUT, 1);
       c.OnWriteQMXDone(5, bytes);
     },
     "ab"},
    {"QMX echo off", [&](CTerminalChannels& c) { c.OnWriteQMXDone(5, bytes); }, ""},
    {"SWO switch lines, once per change",
     [](CTerminalChannels& c) {
       // The second call changes nothing and adds no line, so the expected text has one "active"
       // line for two calls.
       c.SetCaptureSWO(true);
       c.SetCaptureSWO(true);
       EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), CTerminalChannels::kTraceSourceSWO);
       c.SetCaptureSWO(false);
       EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), CTerminalChannels::kTraceSourceNone);
     },
     ">> SWO active\n>> SWO inactive\n"},
    {"QMX switch sets its variable",
     [](CTerminalChannels& c) {
       c.SetCaptureQMX(true);
       EXPECT_TRUE(c.IsCapturingQMX());
       EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), 1);
       c.SetCaptureQMX(false);
       EXPECT_EQ(GetPrefValue(VAR_QMX_ENABLED), 0);
     },
     ">> QMX active\n>> QMX inactive\n"},
    {"semihosting's switch writes its line also unchanged and sets the "
     "service",
     [](CTerminalChannels& c) {
       c.SetCaptureSemihosting(true);
       EXPECT_TRUE(c.IsSemihostingEnabled());
       EXPECT_TRUE(CSemiHost::Instance()->IsEnabled());
       // Unlike the SWO switch, the repeated call writes its line again, hence two "inactive"
       // lines in the expected text.
       c.SetCaptureSemihosting(false);
       c.SetCaptureSemihosting(false);
       EXPECT_FALSE(c.IsSemihostingEnabled());
       EXPECT_EQ(GetPrefValue(VAR_SEMIHOSTING_ENABLED), 0);
     },
     ">> Semihosting IO active\n>> Semihosting IO inactive\n>> Semihosting "
     "IO inactive\n"},
    {"a failed SWO start turns SWO off",
     [](CTerminalChannels& c) {
       c.SetCaptureSWO(true);
       // The message is set before the failure is reported, because the handler puts the device's
       // error text into its line. The "inactive" line follows that line, as SWO is switched off
       // after the failure has been written.
       CDevice::Instance()->SetErrorMsg(DEVICE_ERR_SWO, "refused");
       c.OnStartSWOTraceFailed();
       EXPECT_FALSE(c.IsCapturingSWO());
       EXPECT_EQ(GetPrefValue(VAR_TRACE_SOURCE), CTerminalChannels::kTraceSourceNone);
     },
     ">> SWO active\n>> failed to activate SWO data capture: refused\n>> SWO "
     "inactive\n"},
  };
  // The cases share one channels object, so just the variables and the text start fresh. Cases
  // that turn a switch on turn it off again before they end, and new ones should do the same.
  for (const EventCase& c : cases) {
    ResetVariables();
    text.Clear();
    c.run(channels);
    EXPECT_EQ(text.Text(), c.text) << c.name;
  }
  // The signals are counted over all the cases together, so this shows that the signal is sent but
  // not how often per change.
  EXPECT_GT(switchesChanged, 0);
}

// The 20 ms single-shot poll timer: a resume starts it, a disconnect stops
// it; the reset's PC is kept for the stop rule.
TEST_F(TerminalChannelsUnconnected, ResumeStartsThePollTimer)
{
  // Timers need the thread's event dispatcher.
  int argc = 1;
  // A writable array, since argv takes char* and not a literal. The application keeps references
  // to argc and argv, so both are declared before it and outlive it.
  char name[] = "ui_dialogs_model_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QTimer* timer = channels.PollTimer();
  EXPECT_FALSE(timer->isActive());
  EXPECT_EQ(timer->interval(), 20);
  EXPECT_TRUE(timer->isSingleShot());
  channels.OnResumeDone();
  EXPECT_TRUE(timer->isActive());
  channels.OnDisconnectDone();
  EXPECT_FALSE(timer->isActive());
  channels.OnResetDone(0x1234, RM_RESET_HALT);
  // The PC is kept even though the timer has been stopped and no target is connected.
  EXPECT_EQ(channels.ResetPC(), 0x1234u);
}

}  // namespace
