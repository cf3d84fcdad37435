// Every published semihosting operation, called directly by
// demo_mps2_shcalls_O0_d5, against QEMU's semihosting: at shcalls_done the
// words of g_results read by targetquery (on the simulated target, in an
// empty directory) equal those gdb reads on qemu-system-arm (in another),
// but where our service answers otherwise on purpose (the table below, each
// entry with its reason; one QEMU answers alike fails as no longer needed).
// The console output agrees too, with a carriage return before each line
// feed of SYS_WRITE0 and its string cut at 4,096 bytes.
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/TestRegex.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sstream>

namespace tarsus::test {
namespace {

constexpr char kShcallsFirmware[] = "demo_mps2_shcalls_O0_d5";
constexpr int kResults = 40;
constexpr uint32_t kDeclined = 0xFFFFFFFF;
// What the program writes to the console, in order: SYS_WRITEC, SYS_WRITE0,
// SYS_WRITE, then SYS_WRITE0 of 5,000 bytes in lines of 63 letters.
constexpr char kShortTexts[] = "xtwo\nlines\nvia SYS_WRITE\n";
constexpr size_t kLongText = 5000;
constexpr size_t kWrite0Limit = 4096;

std::string ShcallsElf()
{
  return FirmwareDir() + "/" + kShcallsFirmware + ".elf";
}

// The host's clock around both runs.
struct Window {
  int64_t fromMs = 0;
  int64_t toMs = 0;
};

struct Deviation {
  int index;
  const char* what;    // how our answer differs
  const char* reason;  // why it does
  // True when our word is what the service answers on purpose.
  std::function<bool(uint32_t ours, const Window& clock)> holds;
};

bool Is(uint32_t ours, uint32_t value)
{
  return ours == value;
}

constexpr char kOneConsole[] =
  "the console is the terminal window, one stream for every mode, so that all the program's text comes there in "
  "the order written";
constexpr char kNoHeapKnown[] =
  "the debugger knows nothing of the program's heap and stack; zeros tell the C library to keep its own linker "
  "symbols";
constexpr char kDeclinedForSafety[] = "an operation that names, changes or runs things on the host is declined";
constexpr char kNoTicks[] = "the probe counts no target ticks while the target runs, so there is no tick count to give";

const Deviation kDeviations[] = {
  {0, "\":tt\" opened for reading gives the console handle", kOneConsole,
   [](uint32_t v, const Window&) { return Is(v, 0xFFFFFF00); }},
  {1, "\":tt\" opened for writing gives the console handle", kOneConsole,
   [](uint32_t v, const Window&) { return Is(v, 0xFFFFFF00); }},
  {2, "\":tt\" opened for appending gives the console handle", kOneConsole,
   [](uint32_t v, const Window&) { return Is(v, 0xFFFFFF00); }},
  {3, "SYS_ISTTY of the console is 1; QEMU asks its own standard output, a file here",
   "the console is the terminal window, a terminal wherever the debugger's own output goes",
   [](uint32_t v, const Window&) { return Is(v, 1); }},
  {19, "after \"XY\" written in mode 10 the file is 18 bytes; QEMU writes \"XY\" over the file's start (16)",
   "a mend of lost data: modes 10 and 11 are the C library's \"a+\" and append as it does, where plain reading "
   "and writing, as QEMU does, overwrites what the file held",
   [](uint32_t v, const Window&) { return Is(v, 18); }},
  {25, "SYS_ISERROR is 0 for a negative status",
   "the debugger's established answer: programs written for it test the result of each operation itself",
   [](uint32_t v, const Window&) { return Is(v, 0); }},
  {26, "SYS_CLOCK counts hundredths of a second since 1970, QEMU since the program started",
   "the service outlives the program's runs (resets, downloads, attaching) and has no start of the program to "
   "count from; the host's clock is the one it has",
   [](uint32_t v, const Window& w) {
     // Centiseconds since 1970, kept in 32 bits.
     const uint32_t from = static_cast<uint32_t>(w.fromMs / 10);
     return v - from <= static_cast<uint32_t>((w.toMs - w.fromMs) / 10 + 1);
   }},
  {29, "SYS_GET_CMDLINE gives the program file's name alone, QEMU its path",
   "a mend: never the debugger's own command line, whose options, paths and probe serial number the program "
   "would take for its own arguments; the file's name is what a program expects first",
   [](uint32_t v, const Window&) { return Is(v, static_cast<uint32_t>(std::strlen(kShcallsFirmware) + 4)); }},
  {30, "SYS_HEAPINFO's heap base is 0", kNoHeapKnown, [](uint32_t v, const Window&) { return Is(v, 0); }},
  {31, "SYS_HEAPINFO's heap limit is 0", kNoHeapKnown, [](uint32_t v, const Window&) { return Is(v, 0); }},
  {32, "SYS_HEAPINFO's stack base is 0", kNoHeapKnown, [](uint32_t v, const Window&) { return Is(v, 0); }},
  {33, "SYS_HEAPINFO's stack limit is 0", kNoHeapKnown, [](uint32_t v, const Window&) { return Is(v, 0); }},
  {34, "SYS_TMPNAM declined", kDeclinedForSafety, [](uint32_t v, const Window&) { return Is(v, kDeclined); }},
  {35, "SYS_RENAME declined", kDeclinedForSafety, [](uint32_t v, const Window&) { return Is(v, kDeclined); }},
  {36, "SYS_REMOVE declined", kDeclinedForSafety, [](uint32_t v, const Window&) { return Is(v, kDeclined); }},
  {37, "SYS_SYSTEM declined", kDeclinedForSafety, [](uint32_t v, const Window&) { return Is(v, kDeclined); }},
  {38, "SYS_ELAPSED unsupported", kNoTicks, [](uint32_t v, const Window&) { return Is(v, kDeclined); }},
  {39, "SYS_TICKFREQ unsupported", kNoTicks, [](uint32_t v, const Window&) { return Is(v, kDeclined); }},
};

// Words that both take from the host's clock, checked by range in both.
constexpr int kTimeIndex = 27;

bool InTimeWindow(uint32_t v, const Window& w)
{
  return v >= w.fromMs / 1000 && v <= w.toMs / 1000 + 1;
}

const Deviation* FindDeviation(int index)
{
  for (const Deviation& d : kDeviations)
    if (d.index == index)
      return &d;
  return nullptr;
}

std::vector<uint32_t> Words(const std::string& text)
{
  std::vector<uint32_t> words;
  std::istringstream in(text);
  for (std::string w; in >> w;)
    words.push_back(static_cast<uint32_t>(std::stoul(w, nullptr, 0)));
  return words;
}

struct Ours {
  std::string console;                // what came before the first halt
  std::vector<std::vector<uint32_t>> mem;  // per "mem" line
  int exitCode = -1;
  std::string err;
};

Ours FromTargetQuery(const QString& dir)
{
  const ToolResult r =
    RunTool({TestTool("targetquery"), ShcallsElf(), "--device", "MPS2-AN386", "--semihosting", dir.toStdString(), "--break",
             "shcalls_done", "--break", "shcalls_end", "--stops", "2", "--mem",
             "g_results:" + std::to_string(kResults), "--mem", "g_exit_extended_result:1", "--timeout", "60000"});
  Ours ours;
  ours.exitCode = r.exitCode;
  ours.err = r.err;
  const size_t halt = r.out.find("halt\t0x");
  ours.console = r.out.substr(0, halt);
  static const Regex mem("mem\t0x[0-9a-f]+\t([^\n]*)");
  for (const RegexMatch& m : mem.SearchAll(r.out)) {
    std::string words = m[1].str();
    std::replace(words.begin(), words.end(), '\t', ' ');
    ours.mem.push_back(Words(words));
  }
  return ours;
}

std::vector<uint32_t> FromGdb(const QString& dir, const std::string& outputFile)
{
  const int port = FreeLoopbackPort();
  if (port <= 0) {
    ADD_FAILURE() << "no free loopback port";
    return {};
  }
  Qemu qemu(ShcallsElf(), port, {"-semihosting-config", "enable=on,target=native"}, dir.toStdString(), outputFile);
  if (!qemu.Started()) {
    ADD_FAILURE() << "qemu-system-arm did not start";
    return {};
  }
  const std::string out = GdbBatch(
    ShcallsElf(), {"set remotetimeout 30", "target remote 127.0.0.1:" + std::to_string(port),
            "break shcalls_done", "continue", "echo @@results\\n", "x/" + std::to_string(kResults) + "xw &g_results",
            "kill"});
  std::vector<uint32_t> words;
  bool inResults = false;
  for (const std::string& line : TextLines(out)) {
    if (line == "@@results") {
      inResults = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (inResults && line.rfind("0x", 0) == 0 && colon != std::string::npos) {
      const std::vector<uint32_t> more = Words(line.substr(colon + 1));
      words.insert(words.end(), more.begin(), more.end());
    }
  }
  return words;
}

std::string Normalised(std::string text)
{
  return Regex("\r\n").Replace(text, "\n");
}

TEST(SemihostCallsQemu, EveryOperationAgreesButForTheDeviations)
{
  if (!HaveFirmware() || !QFile::exists(QString::fromStdString(ShcallsElf())))
    TARSUS_MISSING() << NoFirmwareReason();
  TARSUS_REQUIRE_QEMU_AND_GDB();
  QTemporaryDir ours, theirs, output;
  ASSERT_TRUE(ours.isValid() && theirs.isValid() && output.isValid());
  const std::string console = output.filePath("console.txt").toStdString();

  Window clock;
  clock.fromMs = QDateTime::currentMSecsSinceEpoch();
  const Ours mine = FromTargetQuery(ours.path());
  const std::vector<uint32_t> reference = FromGdb(theirs.path(), console);
  clock.toMs = QDateTime::currentMSecsSinceEpoch();

  ASSERT_EQ(mine.exitCode, 0) << mine.err;
  ASSERT_EQ(mine.mem.size(), 4u);
  ASSERT_EQ(mine.mem[0].size(), size_t(kResults));
  ASSERT_EQ(reference.size(), size_t(kResults));
  for (int i = 0; i < kResults; ++i) {
    SCOPED_TRACE("g_results[" + std::to_string(i) + "]");
    const Deviation* d = FindDeviation(i);
    if (i == kTimeIndex) {
      // The time is the host's in both, each read at its own moment.
      EXPECT_TRUE(InTimeWindow(mine.mem[0][i], clock)) << "our SYS_TIME 0x" << std::hex << mine.mem[0][i];
      EXPECT_TRUE(InTimeWindow(reference[i], clock)) << "QEMU's SYS_TIME 0x" << std::hex << reference[i];
    } else if (!d) {
      EXPECT_EQ(mine.mem[0][i], reference[i]);
    } else {
      EXPECT_TRUE(d->holds(mine.mem[0][i], clock))
        << "0x" << std::hex << mine.mem[0][i] << ": " << d->what << " (" << d->reason << ")";
      // A deviation QEMU no longer shows is no longer needed.
      EXPECT_NE(mine.mem[0][i], reference[i]) << "deviation no longer needed: " << d->what;
    }
  }
  // Checked on our side alone: QEMU ends the program at SYS_EXIT_EXTENDED.
  EXPECT_EQ(mine.mem[3], std::vector<uint32_t>{kDeclined}) << "SYS_EXIT_EXTENDED";

  // The console: QEMU shows every byte, SYS_WRITEC and SYS_WRITE0 on its
  // standard error and SYS_WRITE to ":tt" on its standard output (one file
  // here, in the order written, QEMU's own messages after them); we add CR
  // before each LF of SYS_WRITE0 (not of SYS_WRITE) and stop its string at
  // 4,096 bytes. Our service's own note on SYS_TICKFREQ is shown as well.
  std::string mineShown = mine.console;
  const std::string tickFreq = "Command SYS_TICKFREQ failed: command not supported.";
  const size_t note = mineShown.find(tickFreq);
  ASSERT_NE(note, std::string::npos) << mineShown;
  mineShown.erase(note, tickFreq.size());
  QFile shown(QString::fromStdString(console));
  ASSERT_TRUE(shown.open(QIODevice::ReadOnly));
  const std::string theirsShown = shown.readAll().toStdString();
  ASSERT_GE(theirsShown.size(), std::strlen(kShortTexts) + kLongText) << theirsShown;
  EXPECT_EQ(Normalised(mineShown), theirsShown.substr(0, std::strlen(kShortTexts) + kWrite0Limit));
  EXPECT_EQ(mineShown.rfind("xtwo\r\nlines\r\nvia SYS_WRITE\n", 0), 0u);
  EXPECT_EQ(std::count(mineShown.begin(), mineShown.end(), '\r'), 2 + long(kWrite0Limit / 64));

  // The declined REMOVE and RENAME left our file as the program wrote it.
  QFile data(QDir(ours.path()).filePath("data.txt"));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_EQ(data.readAll(), QByteArray("0123456789abcdefXY"));
  EXPECT_EQ(QDir(ours.path()).entryList(QDir::Files), QStringList{"data.txt"});
}

}  // namespace
}  // namespace tarsus::test
