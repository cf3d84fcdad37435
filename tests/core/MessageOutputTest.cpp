/*
 * Checks the path of a message through the message output: the text is trimmed and capitalised,
 * given a prefix by its level, and sent to standard output, the console or the program log as its
 * flags and the options allow. The options, the console, the Qt handler and the output-file slots
 * are shared by the whole process, so Configure and TearDown bring them to a known state. Log
 * lines wait in a buffer, so a test flushes before it reads the complete log. The last tests write
 * through the slots directly and check how a grown file is cut.
 */
#include "core/CmdLineOptions.h"
#include "core/ErrorTable.h"
#include "core/GuiThread.h"
#include "core/MessageOutput.h"
#include "core/OutputFiles.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ConsoleLine {
  std::string how;  // "post" or "print"
  std::string text;
  QColor colour;
};
// Filled by the fakes below and emptied by Configure, so a test sees the console calls since its
// last Configure.
std::vector<ConsoleLine> g_consoleLines;

void FakePostText(const QString& text, const QColor& colour, quint8)
{
  g_consoleLines.push_back({"post", text.toStdString(), colour});
}
void FakePrint(const QString& text, const QColor& colour, quint8)
{
  g_consoleLines.push_back({"print", text.toStdString(), colour});
}
QRgb FakeErrorColor()
{
  return 0xFFB22222;
}
// Given by position: post, print, error colour. It has static lifetime because SetConsoleOutput is
// handed its address.
const ConsoleOutput kFakeConsole = {FakePostText, FakePrint, FakeErrorColor};

// Message output with a program log in a temporary folder, the options of a
// command line, and a console that records what it is given.
class MessageOutput : public testing::Test {
protected:
  // Runs on the thread that runs the tests, which then counts as the GUI thread.
  // ErrorReportsPrintOncePerProgramFile depends on that.
  static void SetUpTestSuite() { RecordGuiThread(); }

  void Configure(bool debug, bool withLog, const QString& interval = "", bool console = true)
  {
    // Buffered lines go to the old log before the settings change. In
    // LongTextsAreCutAndLoseThePrefix the "B" line is still waiting when the log is opened anew;
    // without this flush it would turn up in the new file.
    FlushLogBuffer();
    g_CmdLineOptions = CmdLineOptions();
    g_CmdLineOptions.debug = debug;
    g_CmdLineOptions.logInterval = interval;
    if (withLog) {
      g_CmdLineOptions.logFile = LogPath();
      // GetLogFilePath takes the path from the options, so logFile has to be set first.
      EXPECT_TRUE(OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath()));
    }
    SetConsoleOutput(console ? &kFakeConsole : nullptr);
    g_consoleLines.clear();
  }
  void TearDown() override
  {
    // The flush needs the slot still open, so it comes before the close.
    FlushLogBuffer();
    CloseOutputFile(OUTPUT_FILE_PROGRAM_LOG);
    SetConsoleOutput(nullptr);
    qInstallMessageHandler(nullptr);
    g_CmdLineOptions = CmdLineOptions();
  }
  QString LogPath() const { return dir.filePath("program.log"); }
  // Reads what is on disk, without the buffered lines. "<missing>" tells a file that cannot be
  // opened from an empty one.
  QByteArray LogFile() const
  {
    QFile f(LogPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  QByteArray FlushedLog()
  {
    FlushLogBuffer();
    return LogFile();
  }

  QTemporaryDir dir;
};

TEST_F(MessageOutput, OneErrorReachesEachOutputOnce)
{
  Configure(true, true);
  testing::internal::CaptureStdout();
  // The line end is cut off and the first letter raised. Standard output and the log get the
  // prefix; the console gets the bare text and a colour instead.
  EXPECT_EQ(OutputMsg("connection lost\r\n", MSG_APP_ERROR), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[E] Connection lost\n");
  ASSERT_EQ(g_consoleLines.size(), 1u);
  EXPECT_EQ(g_consoleLines[0].how, "post");
  EXPECT_EQ(g_consoleLines[0].text, "Connection lost");
  EXPECT_EQ(g_consoleLines[0].colour, QColor(0xB2, 0x22, 0x22));
  EXPECT_EQ(FlushedLog(), "[E] Connection lost\n");
}

TEST_F(MessageOutput, PrefixesAndConsoleColours)
{
  Configure(false, true);
  OutputMsg("info", MSG_INFO_TO_ALL);
  OutputMsg("warning", MSG_WARNING | MSG_TO_ALL);
  OutputMsg("probe says", MSG_PROBE_INFO);
  OutputMsg("probe warns", MSG_PROBE_WARNING);
  // Info wins over error when both levels are set, and without a level there is no prefix.
  OutputMsg("several levels", MSG_INFO | MSG_ERROR | MSG_TO_LOGFILE);
  OutputMsg("no level", MSG_TO_LOGFILE);
  OutputMsg("console only", MSG_INFO | MSG_TO_CONSOLE);
  OutputMsg(" \r\n", MSG_INFO_TO_ALL);
  EXPECT_EQ(FlushedLog(), " i  Info\n[W] Warning\n i  Probe says\n[W] Probe warns\n i  Several levels\nNo level\n");
  // Eight messages give five console lines: the two sent to the log file alone and the blank one
  // are not among them.
  ASSERT_EQ(g_consoleLines.size(), 5u);
  EXPECT_EQ(g_consoleLines[0].how, "print");
  EXPECT_EQ(g_consoleLines[0].colour.alpha(), 0) << "the console's default text colour";
  EXPECT_EQ(g_consoleLines[1].how, "post");
  EXPECT_EQ(g_consoleLines[1].colour, QColor(0xB2, 0x22, 0x22));
  EXPECT_EQ(g_consoleLines[2].how, "print");
  EXPECT_EQ(g_consoleLines[2].colour, QColor(0, 0, 139));
  EXPECT_EQ(g_consoleLines[3].colour, QColor(0xB2, 0x22, 0x22)) << "a warning is an error text";
  EXPECT_EQ(g_consoleLines[4].text, "Console only");
}

TEST_F(MessageOutput, NullEmptyAndBlankTexts)
{
  Configure(true, true);
  // Null and empty texts are refused with -1. A text of blanks is accepted with 0, though trimming
  // leaves nothing of it for the console or the log.
  EXPECT_EQ(OutputMsg(nullptr, MSG_APP_ERROR), -1);
  EXPECT_EQ(OutputMsg("", MSG_APP_ERROR), -1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(OutputMsg("\n \r", MSG_APP_ERROR), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n") << "an empty line";
  EXPECT_TRUE(g_consoleLines.empty());
  EXPECT_EQ(FlushedLog(), "");
}

TEST_F(MessageOutput, LongTextsAreCutAndLoseThePrefix)
{
  Configure(true, true);
  const std::string long3000(3000, 'x');
  testing::internal::CaptureStdout();
  OutputMsg(long3000.c_str(), MSG_APP_INFO);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "X" + std::string(2047, 'x') + "\n");
  EXPECT_EQ(FlushedLog().toStdString(), "X" + std::string(2047, 'x') + "\n");

  // A prefix fits on standard output up to 2,044 characters, in the log up to 2,043.
  Configure(true, true);
  // The room is 2,048 characters, so a prefix of 4 and a text of 2,044 just fit on standard
  // output. The log counts the line feed too: 4 + 2,043 + 1 fit, and at 2,044 the prefix is
  // dropped while the text stays whole.
  testing::internal::CaptureStdout();
  OutputMsg(std::string(2044, 'a').c_str(), MSG_APP_INFO);
  OutputMsg(std::string(2045, 'b').c_str(), MSG_APP_INFO);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " i  A" + std::string(2043, 'a') + "\nB" + std::string(2044, 'b') + "\n");
  Configure(false, true);
  OutputMsg(std::string(2043, 'c').c_str(), MSG_APP_INFO);
  OutputMsg(std::string(2044, 'd').c_str(), MSG_APP_INFO);
  EXPECT_EQ(FlushedLog().toStdString(),
            " i  C" + std::string(2042, 'c') + "\nD" + std::string(2043, 'd') + "\n");
}

TEST_F(MessageOutput, OutputsNeedTheirOptions)
{
  Configure(false, false);
  testing::internal::CaptureStdout();
  // OutputMsg returns 0 for a valid text even if no output takes it. The Log functions below
  // return -1 in that case; a warning gets it here because LogWarning does not go to the console.
  EXPECT_EQ(OutputMsg("to stdout", MSG_INFO | MSG_TO_STDOUT), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output needs the debug option";
  EXPECT_EQ(LogInfoToFile("x"), -1);
  EXPECT_EQ(LogWarning("x"), -1);
  EXPECT_EQ(LogMsg("x", MSG_INFO | MSG_TO_LOGFILE | MSG_TO_STDOUT), -1);
  EXPECT_EQ(LogInfo(""), -1);
  EXPECT_EQ(LogInfo("shown"), 0);
  EXPECT_EQ(LogError("shown"), 0);
  EXPECT_EQ(g_consoleLines.size(), 2u);
  EXPECT_EQ(GetLogFilePath(), nullptr);

  Configure(true, false);
  testing::internal::CaptureStdout();
  EXPECT_EQ(LogWarning("careful"), 0);
  EXPECT_EQ(LogMsg("debug only", MSG_INFO | MSG_TO_STDOUT), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[W] Careful\n i  Debug only\n");
}

TEST_F(MessageOutput, LogLinesAreWrittenInBatches)
{
  Configure(false, true, "100");
  const char* line = "a message of forty characters, exactly!";  // 39 + line feed, + 4 prefix = 44
  // The buffer's size is checked before a line is added. The third line finds 88 bytes, below 100,
  // and joins; the fourth finds 132 and has them written first.
  OutputMsg(line, MSG_APP_INFO);
  OutputMsg(line, MSG_APP_INFO);
  OutputMsg(line, MSG_APP_INFO);
  EXPECT_EQ(LogFile(), "") << "132 bytes collected, none written yet";
  OutputMsg("next", MSG_APP_INFO);
  EXPECT_EQ(LogFile().size(), 132) << "the buffer is written before the next line joins it";
  EXPECT_TRUE(LogFile().endsWith(" i  A message of forty characters, exactly!\n"));
  EXPECT_EQ(FlushedLog().mid(132), " i  Next\n");
}

TEST_F(MessageOutput, BadLogIntervalsMean512)
{
  // Eleven lines make 495 bytes, still below 512, so the 12th joins them without a write.
  for (const char* interval : {"abc", "0", "-5", ""}) {
    Configure(false, true, interval);
    // 45 bytes a line: the 12th line brings the buffer to 540 bytes, the 13th writes it.
    for (int i = 0; i < 12; ++i)
      OutputMsg("0123456789012345678901234567890123456789", MSG_APP_INFO);
    EXPECT_EQ(LogFile().size(), 0) << interval;
    OutputMsg("0123456789012345678901234567890123456789", MSG_APP_INFO);
    EXPECT_EQ(LogFile().size(), 540) << interval;
    CloseOutputFile(OUTPUT_FILE_PROGRAM_LOG);
  }
}

TEST_F(MessageOutput, AGrownLogIsCutBack)
{
  Configure(false, true, "10");
  // This line takes 10 bytes in the log, which reaches the interval, so the second message writes
  // it out. The third does the same for the second.
  OutputMsg("first", MSG_APP_INFO);
  OutputMsg("second", MSG_APP_INFO);
  ASSERT_EQ(LogFile(), " i  First\n");
  {
    // Pads the log to one byte past 16,000,000. Leaving the block closes the file, which flushes
    // it before its size is read.
    QFile other(LogPath());
    ASSERT_TRUE(other.open(QIODevice::Append));
    other.write(QByteArray(16000001 - 10, 'z'));
  }
  ASSERT_EQ(QFile(LogPath()).size(), 16000001);
  OutputMsg("third", MSG_APP_INFO);
  const QByteArray log = LogFile();
  // The file is cut to 16,000 bytes, then the 11 bytes of the second line are added. The third
  // line is still in the buffer.
  EXPECT_EQ(log.size(), 16000 + 11);
  EXPECT_EQ(log.left(10), " i  First\n");
  EXPECT_EQ(log.mid(16000), " i  Second\n");
}

TEST_F(MessageOutput, ALogThatDidNotOpenIsNeverWritten)
{
  Configure(false, false, "10");
  g_CmdLineOptions.logFile = dir.filePath("no/such/dir/x.log");
  EXPECT_FALSE(OpenOutputFile(OUTPUT_FILE_PROGRAM_LOG, GetLogFilePath()));

  // Writing each batch to the unopened file would make Qt warn ...
  static std::vector<std::string> qtMessages;
  // Qt takes a plain function pointer, so the lambda cannot capture, and the list it fills has to
  // be static.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
    qtMessages.push_back(msg.toStdString());
  });
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(OutputMsg("collected and discarded", MSG_APP_WARNING), 0);
  EXPECT_TRUE(qtMessages.empty()) << qtMessages.front();

  // ... and the warning would re-enter the message output under its own lock.
  qInstallMessageHandler(QtMsgHandler);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(OutputMsg("collected and discarded", MSG_APP_WARNING), 0);
  EXPECT_FALSE(QFile::exists(dir.filePath("no/such/dir/x.log")));
}

TEST_F(MessageOutput, AMessageRaisedWhileOutputtingIsDropped)
{
  // Both callbacks raise a Qt warning, so it does not matter which one an output calls. Through
  // QtMsgHandler the warning comes back into the message output while "outer" is still being
  // handled, and the log must end up with "Outer" alone.
  static const ConsoleOutput warningConsole = {
    [](const QString&, const QColor&, quint8) { qWarning("raised inside the console output"); },
    [](const QString&, const QColor&, quint8) { qWarning("raised inside the console output"); },
    FakeErrorColor};
  Configure(false, true);
  SetConsoleOutput(&warningConsole);
  qInstallMessageHandler(QtMsgHandler);
  EXPECT_EQ(OutputMsg("outer", MSG_APP_INFO), 0);
  EXPECT_EQ(FlushedLog(), " i  Outer\n");
}

TEST_F(MessageOutput, QtMessages)
{
  Configure(false, false);
  qInstallMessageHandler(QtMsgHandler);
  // With neither a log nor the debug option, the critical message is the one of these four that
  // gets out.
  qDebug("dropped debug");
  qWarning("dropped warning");
  qInfo("dropped info");
  qCritical("critical always shown");
  ASSERT_EQ(g_consoleLines.size(), 1u);
  EXPECT_EQ(g_consoleLines[0].text, "Critical always shown");
  EXPECT_EQ(g_consoleLines[0].how, "post");

  Configure(false, true);
  qInstallMessageHandler(QtMsgHandler);
  qDebug("debug");
  qInfo("info");
  qWarning("warning");
  qCritical("critical");
  EXPECT_EQ(FlushedLog(), " i  Debug\n i  Info\n[W] Warning\n[E] Critical\n");
  EXPECT_EQ(g_consoleLines.size(), 1u) << "only critical messages go to the console";
}

TEST_F(MessageOutput, ConcurrentMessagesStayWholeLines)
{
  Configure(false, true, "64");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        OutputMsg(QString("thread %1 line %2").arg(t).arg(i).toUtf8().constData(), MSG_APP_INFO);
    });
  }
  for (auto& th : threads)
    th.join();
  const QList<QByteArray> lines = FlushedLog().split('\n');
  // Each of the 800 lines ends in a line feed, so the split gives one more part, which is empty.
  // The order between the threads is left open.
  ASSERT_EQ(lines.size(), 801);
  for (int i = 0; i < 800; ++i)
    EXPECT_TRUE(lines[i].startsWith(" i  Thread ") && lines[i].contains(" line ")) << lines[i].constData();
}

// A library report whose record names a section: "the data section %s was not found".
ELF_REPORT SectionNotFound(const char* section)
{
  ELF_REPORT r{};
  r.code = 26;
  r.flags = MSG_ERROR_TO_ALL;
  r.argCount = 1;
  // The section name stands in args and not in the text below, so finding it in the log shows that
  // the argument was put into the message.
  r.args[0] = section;
  r.text = "section not found";
  return r;
}

// Serves as the identity of the loaded program file. The test changes the address to stand for
// another file; what it points to is not used here.
const void* g_currentElfFile = nullptr;

TEST_F(MessageOutput, ErrorReportsPrintOncePerProgramFile)
{
  ERR_Init();
  SetCurrentElfFileSource([] { return g_currentElfFile; });
  Configure(false, true);
  int first = 1;
  g_currentElfFile = &first;
  const ELF_REPORT report = SectionNotFound(".app_section");
  ShowErrorRecordMsg(&report);
  ShowErrorRecordMsg(&report);
  ShowErrorRecordMsg(nullptr);
  EXPECT_EQ(FlushedLog().count(".app_section"), 1) << "twice on the GUI thread: once";

  std::thread device([&report] {
    ShowErrorRecordMsg(&report);
    ShowErrorRecordMsg(&report);
  });
  device.join();
  EXPECT_EQ(FlushedLog().count(".app_section"), 3) << "on another thread: every time";

  int second = 2;
  g_currentElfFile = &second;
  ShowErrorRecordMsg(&report);
  EXPECT_EQ(FlushedLog().count(".app_section"), 4) << "a new program file prints afresh";

  // A report the table does not know keeps its own flags and text.
  ELF_REPORT plain{};
  plain.code = 0;
  plain.flags = MSG_INFO | MSG_TO_LOGFILE;
  plain.text = "loading symbols";
  ShowErrorRecordMsg(&plain);
  EXPECT_TRUE(FlushedLog().endsWith(" i  Loading symbols\n"));
  // TearDown does not reset the source, and g_currentElfFile still holds the address of a local
  // variable, so the source is taken out here.
  SetCurrentElfFileSource(nullptr);
}

TEST(OutputFiles, SlotsAndTimestampRecords)
{
  QTemporaryDir dir;
  const QByteArray path = QFile::encodeName(dir.filePath("ts.bin"));
  // Slots out of range and empty or null paths are refused, and a good path with a bad slot
  // creates no file.
  EXPECT_FALSE(OpenOutputFile(4, path.constData()));
  EXPECT_FALSE(OpenOutputFile(-1, path.constData()));
  EXPECT_FALSE(OpenOutputFile(0, ""));
  EXPECT_FALSE(OpenOutputFile(0, nullptr));
  EXPECT_FALSE(QFile::exists(dir.filePath("ts.bin")));

  {
    QFile existing(dir.filePath("ts.bin"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old contents");
  }
  ASSERT_TRUE(OpenOutputFile(OUTPUT_FILE_TIMESTAMPS, path.constData()));
  EXPECT_EQ(QFile(dir.filePath("ts.bin")).size(), 0) << "truncated on open";
  // The line feed, carriage return and zero bytes would show up a text conversion or a stop at the
  // first zero.
  const char record[12] = {1, 0, 0, 0, '\n', '\r', 0, 0, 0, 0, 0, 0};
  WriteTimestampRecords(QByteArray(record, sizeof record));
  WriteTimestampRecords(QByteArray(record, sizeof record));
  // The slot is still open here, so the records have to reach the file without a close.
  QFile f(dir.filePath("ts.bin"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray(record, sizeof record).repeated(2)) << "bytes unchanged";
  CloseOutputFile(OUTPUT_FILE_TIMESTAMPS);
  EXPECT_FALSE(IsOutputFileOpen(OUTPUT_FILE_TIMESTAMPS));
  WriteTimestampRecords("ignored");
}

}  // namespace

namespace tarsus::test::output_files {

// 4 bytes of index, then 8 bytes of cycles, both little-endian.
constexpr int kRecordSize = 12;

// `count` time-stamp records from store index `first` on, each with cycles
// that tell it apart.
QByteArray Records(quint32 first, int count)
{
  QByteArray bytes(count * kRecordSize, '\0');
  for (int i = 0; i < count; ++i) {
    uchar* r = reinterpret_cast<uchar*>(bytes.data()) + i * kRecordSize;
    qToLittleEndian<quint32>(first + i, r);
    // The index is repeated in the upper half: index 1 gives 0x0000000100C0FFEE. Records that were
    // shifted or mixed would no longer match.
    qToLittleEndian<quint64>((quint64(first + i) << 32) | 0xC0FFEEu, r + 4);
  }
  return bytes;
}

struct CutCase {
  const char* name;
  int slot;
  qint64 cutSize;
};

class OutputFileCut : public testing::TestWithParam<CutCase> {};

// A file past 16,000,000 bytes is cut back before the next write: the text
// files to 16,000 bytes, the time-stamp file to whole records.
TEST_P(OutputFileCut, AGrownFileKeepsItsFirstBytes)
{
  const CutCase& c = GetParam();
  QTemporaryDir dir;
  const QString path = dir.filePath("out.bin");
  ASSERT_TRUE(OpenOutputFile(c.slot, QFile::encodeName(path).constData()));
  // One record more than the limit, in a single write; the file is not cut yet.
  const int grown = 16000000 / kRecordSize + 1;
  // 16,000,000 / 12 is 1,333,333, so this makes 1,333,334 records or 16,000,008 bytes. The size is
  // checked before a write, so the first write goes through whole and the second one brings the
  // cut.
  const QByteArray first = Records(0, grown);
  const QByteArray next = Records(grown, 2);
  WriteOutputFile(c.slot, first);
  ASSERT_EQ(QFile(path).size(), qint64(grown) * kRecordSize);
  WriteOutputFile(c.slot, next);
  CloseOutputFile(c.slot);

  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray written = file.readAll();
  ASSERT_EQ(written.size(), c.cutSize + next.size());
  EXPECT_EQ(written.left(c.cutSize), first.left(c.cutSize));
  EXPECT_EQ(written.mid(c.cutSize), next);
  // 16,000 is no multiple of 12, so the cut in the console log splits a record and a check by
  // records would not work.
  if (c.slot != OUTPUT_FILE_TIMESTAMPS)
    return;
  ASSERT_EQ(written.size() % kRecordSize, 0);
  // 15,996 / 12 keeps records 0 to 1,332. The next one in the file is the first new record, with
  // index 1,333,334.
  const int kept = static_cast<int>(c.cutSize / kRecordSize);
  const uchar* bytes = reinterpret_cast<const uchar*>(written.constData());
  for (int i = 0; i < written.size() / kRecordSize; ++i) {
    const quint32 index = qFromLittleEndian<quint32>(bytes + i * kRecordSize);
    const quint64 cycles = qFromLittleEndian<quint64>(bytes + i * kRecordSize + 4);
    const quint32 expected = i < kept ? quint32(i) : quint32(grown + i - kept);
    EXPECT_EQ(index, expected) << i;
    EXPECT_EQ(cycles, (quint64(expected) << 32) | 0xC0FFEEu) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Slots, OutputFileCut,
  testing::Values(CutCase{"ConsoleLog", OUTPUT_FILE_CONSOLE_LOG, 16000},
                  CutCase{"Timestamps", OUTPUT_FILE_TIMESTAMPS, 15996}),
  [](const testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });

}  // namespace tarsus::test::output_files
