// The semihosting service on the simulated target: each operation decoded
// from a parameter block in target RAM, its result and its texts; files kept
// inside the semihosting directory; declined and unsupported operations;
// console input answered by a line of any length; the exit mended.
#include "device/ProbeCalls.h"
#include "device/SemiHost.h"
#include "probe/include/Kestrel.h"
#include "symbols/store/ElfApi.h"
#include "tests/device/TargetSession.h"
#include "tests/support/Firmware.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <vector>

namespace device_test {
namespace {

// The scratch area is split so that its parts do not overlap: 0x100 bytes for the parameter block,
// then 0x1F00 (7,936) bytes of data up to the file name at 0x2000. The longest data written below,
// 5,000 bytes, fits under the name.
constexpr U32 kScratch = 0x20100000;  // RAM the program does not use
constexpr U32 kBlock = kScratch;
constexpr U32 kData = kScratch + 0x100;
constexpr U32 kName = kScratch + 0x2000;
// An address the target cannot read. As a data address it provokes a read failure; as a block
// address it also shows that operations such as SYS_ERRNO answer without reading a block.
constexpr U32 kUnmapped = 0x60000000;

// What the service returned, kept apart from what it put in the register. r0 starts at 0, so an
// operation that leaves it alone reads as 0.
struct Answer {
  U8 answer = 0;
  U32 r0 = 0;
};

// The service is a single shared instance that outlives each test, so whatever SetUp switches on,
// TearDown has to undo. Its signals are collected in lists that a test compares whole, so an
// unexpected extra text fails as well as a missing one.
class SemiHost : public TargetTest {
protected:
  void SetUp() override
  {
    TargetTest::SetUp();
    TARSUS_REQUIRE_FIRMWARE();
    ASSERT_NO_FATAL_FAILURE(Start("demo_mps2_soft_O0_d5", "MPS2-AN386", KESTREL_CORE_CORTEX_M4));
    ASSERT_TRUE(dir.isValid());
    // Set only once the firmware, the session and the directory are there. Until then it stays
    // null, which is how TearDown tells a SetUp that ended early.
    service = CSemiHost::Instance();
    service->SetFileDirectory(dir.path());
    service->SetEnabled(true);
    // A direct connection runs the lambda in the thread that emits, within the call that emits.
    // The lists are therefore filled when Perform returns, with no event loop needed. The receiver
    // object ends the connections with the fixture, while the service lives on.
    QObject::connect(service, &CSemiHost::PrintDebug, &receiver, [this](QString t) { debug.append(t); },
                     Qt::DirectConnection);
    QObject::connect(service, &CSemiHost::PrintError, &receiver, [this](QString t) { errors.append(t); },
                     Qt::DirectConnection);
    QObject::connect(service, &CSemiHost::InputRequestStarted, &receiver,
                     [this](U32 n) { inputRequests.append(n); }, Qt::DirectConnection);
  }
  void TearDown() override
  {
    if (!service) {
      TargetTest::TearDown();
      return;
    }
    // Files are closed on the device thread, where Perform also runs the operations, and before
    // the directory is taken from the service and deleted with the fixture.
    OnDeviceThread([&] { service->CloseAllFiles(); });
    service->CancelOperation();
    service->SetEnabled(false);
    service->SetFileDirectory(QString());
    TargetTest::TearDown();
  }

  // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on
  // to its next line.
  void Poke(U32 address, const void* data, U32 size) { ASSERT_EQ(ZEZIDODUZA_WriteMem(address, size, data), 0); }
  void PokeWords(U32 address, std::vector<U32> words) { Poke(address, words.data(), U32(words.size() * 4)); }
  // Writes one byte more than the text's length, to include the terminating zero: "hello" takes 6
  // bytes.
  void PokeText(U32 address, const std::string& text) { Poke(address, text.c_str(), U32(text.size() + 1)); }
  std::string Peek(U32 address, U32 size)
  {
    std::string bytes(size, '\0');
    EXPECT_EQ(ZEZIDODUZA_ReadMem(address, size, bytes.data()), 0);
    return bytes;
  }
  U32 PeekWord(U32 address)
  {
    U32 word = 0;
    EXPECT_EQ(ZEZIDODUZA_ReadMem(address, 4, &word), 0);
    return word;
  }

  // The lambda fills a local by reference, so the answer is complete only because OnDeviceThread
  // has run it by the time it returns. For most operations the block is an address; SYS_EXIT takes
  // its reason there instead.
  Answer Perform(U32 op, U32 block)
  {
    Answer a;
    OnDeviceThread([&] { a.answer = service->PerformOperation(op, block, 0x100, a.r0); });
    return a;
  }
  // SYS_OPEN of a name in the given mode: the handle or -1.
  I32 Open(const std::string& name, U32 mode)
  {
    // The block holds the name's address, the mode and the length without the terminating zero.
    // Each helper writes its block at the same place, so a block prepared before calling one is
    // lost.
    PokeText(kName, name);
    PokeWords(kBlock, {kName, mode, U32(name.size())});
    // Read as signed, 0xFFFFFFFF becomes -1 and the console's 0xFFFFFF00 becomes -256.
    return static_cast<I32>(Perform(CSemiHost::SYS_OPEN, kBlock).r0);
  }
  // Returns the number of bytes not written, so 0 means that all went out. The data replaces
  // whatever a test had at kData.
  U32 Write(I32 handle, const std::string& data)
  {
    Poke(kData, data.data(), U32(data.size()));
    PokeWords(kBlock, {U32(handle), kData, U32(data.size())});
    return Perform(CSemiHost::SYS_WRITE, kBlock).r0;
  }
  U32 Close(I32 handle)
  {
    PokeWords(kBlock, {U32(handle)});
    return Perform(CSemiHost::SYS_CLOSE, kBlock).r0;
  }
  QByteArray HostFile(const QString& name)
  {
    QFile file(dir.filePath(name));
    // The marker tells a file that cannot be opened from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }

  QTemporaryDir dir;
  CSemiHost* service = nullptr;
  QObject receiver;
  QStringList debug;
  QStringList errors;
  QList<U32> inputRequests;
};

// One operation with its parameter block, answered at once.
struct OpCase {
  const char* name;
  U32 op;
  std::vector<U32> block;  // written at kBlock; empty: the block address is kUnmapped
  U32 r0;
  // Checked besides r0 because r0 alone does not tell the outcomes apart: a declined rename and
  // the unknown operation 20 both give -1, but with answers 0 and 2.
  U8 answer;
  // Failure texts do not all arrive as errors: those of SYS_FLEN and SYS_TICKFREQ come through the
  // debug signal, so both lists are compared.
  QStringList errors;
  QStringList debug;
};

// The rows run in order on one service, and one depends on that: SYS_ERRNO expects the 9 left by
// the write to handle 77, which the two failed writes in between must not change. Move or insert
// rows there with care.
TEST_F(SemiHost, OperationsAnsweredAtOnce)
{
  // Stays in place for all rows: a write of 5 bytes shows "hello", one of 3 shows "hel".
  PokeText(kData, "hello");
  const OpCase cases[] = {
    {"console write", CSemiHost::SYS_WRITE, {U32(-256), kData, 5}, 0, 0, {}, {"hello"}},
    {"handle 1 is the console", CSemiHost::SYS_WRITE, {1, kData, 3}, 0, 0, {}, {"hel"}},
    {"empty write", CSemiHost::SYS_WRITE, {77, kData, 0}, 0, 0, {}, {}},
    {"write to no file", CSemiHost::SYS_WRITE, {77, kData, 5}, U32(-1), 0, {"Command SYS_WRITE failed. Invalid file handle."}, {}},
    {"too long a write", CSemiHost::SYS_WRITE, {U32(-256), kData, 1000000}, U32(-1), 0, {"Command SYS_WRITE failed. data limit exceeded."}, {}},
    {"unreadable write data", CSemiHost::SYS_WRITE, {U32(-256), kUnmapped, 4}, U32(-1), 0, {"Command SYS_WRITE failed. target memory could not be read."}, {}},
    {"errno after an invalid handle", CSemiHost::SYS_ERRNO, {}, 9, 0, {}, {}},
    {"write a character", CSemiHost::SYS_WRITEC, {}, 0, 0, {"Command SYS_WRITEC failed. Could not read target memory."}, {}},
    {"console is a tty", CSemiHost::SYS_ISTTY, {U32(-256)}, 1, 0, {}, {}},
    {"a file handle is none", CSemiHost::SYS_ISTTY, {5}, 0, 0, {}, {}},
    {"is error", CSemiHost::SYS_ISERROR, {U32(-1)}, 0, 0, {}, {}},
    {"closing the console", CSemiHost::SYS_CLOSE, {U32(-256)}, 0, 0, {}, {}},
    {"closing no file", CSemiHost::SYS_CLOSE, {42}, U32(-1), 0, {"Command SYS_CLOSE failed. Invalid file handle."}, {}},
    {"console length", CSemiHost::SYS_FLEN, {U32(-256)}, 0, 0, {}, {}},
    {"length of no file", CSemiHost::SYS_FLEN, {42}, U32(-1), 0, {}, {"Command SYS_FLEN failed. Invalid file handle."}},
    {"seek in no file", CSemiHost::SYS_SEEK, {42, 0}, U32(-1), 0, {"Command SYS_SEEK failed. Invalid file handle."}, {}},
    {"empty read", CSemiHost::SYS_READ, {U32(-256), kData, 0}, 0, 0, {}, {}},
    {"too long a read", CSemiHost::SYS_READ, {U32(-256), kData, 1000000}, U32(-1), 0, {"Command SYS_READ failed. data size exceeds limit."}, {}},
    {"unreadable read block", CSemiHost::SYS_READ, {}, U32(-1), 0,
     {"Semihosting Command SYS_READ failed. could not read target memory.", "semihosting operation with opcode 6 returned error code -1"}, {}},
    {"temporary name", CSemiHost::SYS_TMPNAM, {kData, 0, 16}, U32(-1), 0, {"Command SYS_TMPNAM failed: declined for security reasons."}, {}},
    {"rename", CSemiHost::SYS_RENAME, {kData, 1, kData, 1}, U32(-1), 0, {"Command SYS_RENAME failed: target tries to rename file. Declined for security reasons."}, {}},
    {"system", CSemiHost::SYS_SYSTEM, {kData, 5}, U32(-1), 0,
     {"Command SYS_SYSTEM failed: target tries to pass a command to host command interpreter. Declined for security reasons."}, {}},
    {"elapsed", CSemiHost::SYS_ELAPSED, {kData}, U32(-1), 0, {"Command SYS_ELAPSED failed: command is not supported."}, {}},
    {"tick frequency", CSemiHost::SYS_TICKFREQ, {}, U32(-1), 0, {}, {"Command SYS_TICKFREQ failed: command not supported."}},
    {"operation 20", 20, {}, U32(-1), 2, {"unsupported semihosting opcode 20"}, {}},
    {"extended exit", 0x20, {0x20026, 0}, U32(-1), 2, {"unsupported semihosting opcode 32"}, {}},
    {"enter supervisor", CSemiHost::SYS_ENTER_SVC, {}, 0, 2, {}, {}},
    {"exit", CSemiHost::SYS_EXIT, {}, 0, 0, {}, {}},  // block address is the reason: below
  };
  for (const OpCase& c : cases) {
    SCOPED_TRACE(c.name);
    debug.clear();
    errors.clear();
    U32 block = kUnmapped;
    if (!c.block.empty()) {
      PokeWords(kBlock, c.block);
      block = kBlock;
    }
    // The reason takes the place of the block address, so the default for an empty block must not
    // reach this operation.
    if (c.op == CSemiHost::SYS_EXIT)
      block = CSemiHost::kExitNormal;
    const Answer a = Perform(c.op, block);
    EXPECT_EQ(a.r0, c.r0);
    EXPECT_EQ(a.answer, c.answer);
    EXPECT_EQ(errors, c.errors);
    // The exit also prints a text; the next test checks it for each reason.
    if (c.op != CSemiHost::SYS_EXIT) {
      EXPECT_EQ(debug, c.debug);
    }
  }
}

// The C library passes the reason in r1. After an exit the target stays
// halted, a mend: resumed, the C library's _exit would run into the request
// again without end.
TEST_F(SemiHost, ExitTakesTheReasonFromR1AndKeepsTheTargetHalted)
{
  struct Case {
    U32 reason;
    U8 answer;
    QString text;
  };
  const Case cases[] = {
    {0x20026, 0, "Target application exited normally.\n"},
    {0x20023, 0, "Target application exited with error.\n"},
    {5, 1, "Target application exited with unknown status (0x5).\n"},
    {0xABCDEF, 1, "Target application exited with unknown status (0xABCDEF).\n"},
  };
  for (const Case& c : cases) {
    debug.clear();
    // Switched on anew in each pass, so that the false read after the exit is the work of that
    // exit and not left from the pass before.
    service->SetAutoResume(true);
    EXPECT_EQ(Perform(CSemiHost::SYS_EXIT, c.reason).answer, c.answer);
    EXPECT_EQ(debug, QStringList{c.text});
    EXPECT_FALSE(service->IsAutoResuming());
    service->CancelOperation();
  }
}

TEST_F(SemiHost, Write0InsertsCarriageReturnsAndStopsAt4096Bytes)
{
  std::string text;
  // Adds whole lines until the text has at least 300 bytes, enough to be shown in several pieces.
  // The ending added after it already has its carriage return and must not get a second one.
  for (int i = 0; text.size() < 300; ++i)
    text += "line " + std::to_string(i) + "\n";
  text += "\r\nend";
  PokeText(kData, text);
  EXPECT_EQ(Perform(CSemiHost::SYS_WRITE0, kData).r0, 0u);
  QString expected = QString::fromStdString(text);
  // The first replacement also turns an existing "\r\n" into "\r\r\n"; the second brings that back
  // to "\r\n". A bare "\n" ends as "\r\n" too.
  expected.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
  EXPECT_EQ(debug.join(""), expected);
  EXPECT_GT(debug.size(), 2) << "shown chunk by chunk";
  EXPECT_TRUE(errors.isEmpty());

  // No terminator within 4,096 bytes; a cancel before does not cut it short.
  service->CancelOperation();
  debug.clear();
  // No zero among these bytes, and more of them than the limit, so the reading must stop by its
  // count. The errors need no clearing, as they were just expected to be empty.
  const std::string longText(5000, 'x');
  Poke(kData, longText.data(), U32(longText.size()));
  Perform(CSemiHost::SYS_WRITE0, kData);
  EXPECT_EQ(debug.join("").size(), 4096);
  EXPECT_EQ(errors, QStringList{"Command SYS_WRITE0 failed. Could not find string terminating 0. 4096 bytes read."});

  // A string running into unmapped memory ends at the page.
  debug.clear();
  errors.clear();
  const U32 end = 0x20400000;  // end of the board's RAM
  // Fills the last ten bytes of RAM, 0x203FFFF6 to 0x203FFFFF. The next read leaves the RAM, yet
  // the ten bytes before it must still be shown.
  Poke(end - 10, "0123456789", 10);
  Perform(CSemiHost::SYS_WRITE0, end - 10);
  EXPECT_EQ(debug.join(""), "0123456789");
  EXPECT_EQ(errors, QStringList{"Command SYS_WRITE0 failed. Could not find string terminating 0. 10 bytes read."});
}

TEST_F(SemiHost, FilesLiveInTheSemihostingDirectory)
{
  EXPECT_EQ(Open(":tt", 0), -256);
  EXPECT_EQ(Open(":tt", 4), -256);
  // A missing file gives -1 without an error text, which the check of the empty list below relies
  // on.
  EXPECT_EQ(Open("missing.txt", 0), -1);
  EXPECT_EQ(Open(":semihosting-features", 0), -1);  // no resource: a missing file
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  const I32 w = Open("out.txt", 4);  // "w"
  // Handle 1 stands for the console in SYS_WRITE, so a file's handle has to be above it.
  ASSERT_GT(w, 1);
  EXPECT_EQ(Write(w, "abc\n"), 0u);
  EXPECT_EQ(Close(w), 0u);
  EXPECT_EQ(Close(w), U32(-1));
  EXPECT_EQ(errors, QStringList{"Command SYS_CLOSE failed. Invalid file handle."});
  errors.clear();
  // "a+": reading from the start, writing at the end.
  const I32 a = Open("out.txt", 10);
  ASSERT_GT(a, 1);
  PokeWords(kBlock, {U32(a), kData, 16});
  // SYS_READ returns the bytes not filled: 16 asked for and 4 in the file leave 12.
  EXPECT_EQ(Perform(CSemiHost::SYS_READ, kBlock).r0, 16u - 4u);
  EXPECT_EQ(Peek(kData, 4), "abc\n");
  // The seek to 0 is there to be overruled: in mode 10 the write still goes to the end, giving 4 +
  // 3 = 7 bytes. Written at the start, "def" would leave the length at 4.
  PokeWords(kBlock, {U32(a), 0});
  EXPECT_EQ(Perform(CSemiHost::SYS_SEEK, kBlock).r0, 0u);
  EXPECT_EQ(Write(a, "def"), 0u);
  PokeWords(kBlock, {U32(a)});
  EXPECT_EQ(Perform(CSemiHost::SYS_FLEN, kBlock).r0, 7u);
  // Position 4 is just behind "abc\n", so the two bytes read are the first of the appended text.
  PokeWords(kBlock, {U32(a), 4});
  EXPECT_EQ(Perform(CSemiHost::SYS_SEEK, kBlock).r0, 0u);
  PokeWords(kBlock, {U32(a), kData, 2});
  EXPECT_EQ(Perform(CSemiHost::SYS_READ, kBlock).r0, 0u);
  EXPECT_EQ(Peek(kData, 2), "de");
  EXPECT_EQ(Close(a), 0u);
  EXPECT_EQ(HostFile("out.txt"), "abc\ndef");
  // "r+" keeps the contents and writes from the start.
  const I32 r = Open("out.txt", 2);
  EXPECT_EQ(Write(r, "X"), 0u);
  EXPECT_EQ(Close(r), 0u);
  EXPECT_EQ(HostFile("out.txt"), "Xbc\ndef");
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
  // Mode 12 lies past the last mode, 11, and is refused without a text: the list checked below
  // holds only the message for the 255-character name.
  EXPECT_EQ(Open("out.txt", 12), -1);
  EXPECT_EQ(Open(std::string(255, 'n'), 4), -1);
  EXPECT_EQ(errors, QStringList{"Command SYS_OPEN failed: max. file name size exceeded"});
}

// A target program may neither reach files outside its directory nor
// remove one.
TEST_F(SemiHost, HarmfulRequestsTouchNoHostFile)
{
  QTemporaryDir outside;
  ASSERT_TRUE(outside.isValid());
  const QString victim = outside.filePath("victim.txt");
  {
    // The inner scope closes the file, so that "keep" is on disk before the service is tried
    // against it.
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("keep");
  }
  ASSERT_TRUE(QDir(dir.path()).mkpath("a"));
  // Both links lie inside the directory but lead out of it, so comparing the path's text is not
  // enough. For "linkdir/new.txt" there is no file to resolve yet; its folder has to give it away.
  ASSERT_TRUE(QFile::link(victim, dir.filePath("link.txt")));
  ASSERT_TRUE(QFile::link(outside.path(), dir.filePath("linkdir")));
  const std::string names[] = {
    victim.toStdString(), "../victim.txt", "a/../../victim.txt", "link.txt", "linkdir/victim.txt",
    "linkdir/new.txt", "", "/tmp",
  };
  for (const std::string& name : names) {
    // These modes cover reading, emptying and appending. Modes 4 and 6 would wipe the victim if a
    // single open went through.
    for (U32 mode : {0u, 4u, 6u, 8u, 10u}) {
      SCOPED_TRACE(name + " mode " + std::to_string(mode));
      errors.clear();
      EXPECT_EQ(Open(name, mode), -1);
      EXPECT_EQ(errors, QStringList{"Command SYS_OPEN failed: file outside the semihosting directory. Declined for "
                                    "security reasons."});
    }
  }
  errors.clear();
  PokeText(kName, "../victim.txt");
  PokeWords(kBlock, {kName, 13});
  EXPECT_EQ(Perform(CSemiHost::SYS_REMOVE, kBlock).r0, U32(-1));
  EXPECT_EQ(errors, QStringList{"Command SYS_REMOVE failed: target tries to remove file. Declined for security reasons."});
  QFile file(victim);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "keep");
  // Shows that "linkdir/new.txt" was not created on the way to being refused.
  EXPECT_EQ(QDir(outside.path()).entryList(QDir::Files), QStringList{"victim.txt"});
  // Inside: a subdirectory works.
  EXPECT_GT(Open("a/inside.txt", 4), 1);
}

// Switched on before any program opened, the service has no folder and
// declines every file; told that a program opened, it takes that program's
// folder and name.
TEST_F(SemiHost, FilesFollowTheProgramThatOpens)
{
  {
    std::lock_guard<std::recursive_mutex> guard(device->DeviceLock());
    ElfApi::Close();
  }
  // SetUp gave the service a directory, so it is taken away again to reach the state before any
  // program is open.
  service->SetFileDirectory(QString());
  service->SetEnabled(true);
  EXPECT_EQ(Open("late.txt", 4), -1);
  EXPECT_EQ(errors, QStringList{"Command SYS_OPEN failed: file outside the semihosting directory. Declined for "
                                "security reasons."});

  // The program's folder lies below the earlier directory, so finding the file at
  // "program/late.txt" proves that the service follows the program and not the old setting.
  ASSERT_TRUE(QDir(dir.path()).mkpath("program"));
  const QString copy = dir.filePath("program/late.elf");
  ASSERT_TRUE(QFile::copy(QString::fromStdString(elf), copy));
  LoadProgram(copy.toStdString());
  service->UpdateFileDirectory();
  errors.clear();
  const I32 handle = Open("late.txt", 4);
  ASSERT_GT(handle, 1);
  EXPECT_EQ(Write(handle, "written"), 0u);
  EXPECT_EQ(Close(handle), 0u);
  EXPECT_EQ(HostFile("program/late.txt"), "written");
  PokeWords(kBlock, {kData, 256});
  EXPECT_EQ(Perform(CSemiHost::SYS_GET_CMDLINE, kBlock).r0, 0u);
  EXPECT_EQ(Peek(kData, 9), std::string("late.elf") + '\0');
  EXPECT_TRUE(errors.isEmpty()) << errors.join("|").toStdString();
}

TEST_F(SemiHost, ClockTimeCommandLineAndHeap)
{
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const U32 clock = Perform(CSemiHost::SYS_CLOCK, 0).r0;
  const U32 time = Perform(CSemiHost::SYS_TIME, 0).r0;
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  // Both sides are rounded down alike, so the bounds hold across a step: 1,000,019 ms before and
  // 1,000,021 ms after allow 100,001 to 100,002 hundredths.
  EXPECT_GE(clock, U32(before / 10));
  EXPECT_LE(clock, U32(after / 10));
  EXPECT_GE(time, U32(before / 1000));
  EXPECT_LE(time, U32(after / 1000));

  // Only the program file's name, cut to the buffer, a mend: the debugger's
  // own command line would hand the program the debugger's options, paths
  // and probe serial number as if they were its own arguments.
  const QString program = QFileInfo(QString::fromStdString(elf)).fileName();
  service->SetEnabled(true);
  PokeWords(kBlock, {kData, 256});
  EXPECT_EQ(Perform(CSemiHost::SYS_GET_CMDLINE, kBlock).r0, 0u);
  EXPECT_EQ(QString::fromStdString(Peek(kData, U32(program.size()) + 1)), program + QChar(0));
  // The service writes the length, without the terminating zero, over the buffer size in the
  // block. The block must therefore be written anew before the next call.
  EXPECT_EQ(PeekWord(kBlock + 4), U32(program.size()));
  PokeWords(kBlock, {kData, 5});
  EXPECT_EQ(Perform(CSemiHost::SYS_GET_CMDLINE, kBlock).r0, 0u);
  // A buffer of 5 bytes takes 4 characters and the zero, and the length reported is that of the
  // cut name.
  EXPECT_EQ(Peek(kData, 5), program.left(4).toStdString() + '\0');
  EXPECT_EQ(PeekWord(kBlock + 4), 4u);

  // r1 points at a word that holds the block's address.
  const std::vector<U32> ones(4, 0xFFFFFFFF);
  PokeWords(kData, ones);
  PokeWords(kBlock, {kData});
  EXPECT_EQ(Perform(CSemiHost::SYS_HEAPINFO, kBlock).r0, 0u);
  EXPECT_EQ(Peek(kData, 16), std::string(16, '\0'));
  // The pointer word itself must survive; only the block it points at is filled.
  EXPECT_EQ(PeekWord(kBlock), kData);
}

TEST_F(SemiHost, ConsoleReadsWaitForTheUsersLine)
{
  struct Case {
    U32 size;
    const char* line;
    U32 result;          // bytes not filled
    std::string stored;  // in the buffer afterwards
  };
  const Case cases[] = {
    {4, "abcdef\n", 0, "abcd"},
    {1024, "hi\n", 1021, "hi\n"},
    {3, "", 3, "---"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    inputRequests.clear();
    // The dashes show which bytes were left alone: after an empty line the three asked for are
    // still "---" and the result is 3.
    Poke(kData, "----", 4);
    PokeWords(kBlock, {U32(-256), kData, c.size});
    // The read stays open: its result comes from SetInputText, which returns the bytes not filled.
    // "hi\n" for 1,024 bytes gives 1,021, while "abcdef\n" for 4 stores "abcd" and gives 0.
    EXPECT_EQ(Perform(CSemiHost::SYS_READ, kBlock).answer, CSemiHost::kAnswerOpen);
    EXPECT_EQ(inputRequests, QList<U32>{c.size});
    EXPECT_TRUE(service->IsInputInProgress());
    // Starts at a value that is neither a result nor the refusal -1, so a call that never ran
    // cannot pass.
    int answer = -2;
    OnDeviceThread([&] { answer = service->SetInputText(c.line); });
    EXPECT_EQ(answer, int(c.result));
    EXPECT_FALSE(service->IsInputInProgress());
    WaitUntil([&] { return Peek(kData, U32(c.stored.size())) == c.stored; });
  }
  // A single character, also one of 128 or above.
  for (const char* line : {"x", "\xe9t"}) {
    EXPECT_EQ(Perform(CSemiHost::SYS_READC, 0).answer, CSemiHost::kAnswerOpen);
    int answer = -2;
    OnDeviceThread([&] { answer = service->SetInputText(line); });
    // Only the first character counts, and as an unsigned byte: 0xE9 has to give 233, not -23.
    EXPECT_EQ(answer, static_cast<U8>(line[0]));
  }
  // No read waiting: refused.
  int answer = 0;
  OnDeviceThread([&] { answer = service->SetInputText("late"); });
  EXPECT_EQ(answer, -1);
}

TEST_F(SemiHost, DisabledAndNotConnected)
{
  service->SetEnabled(false);
  EXPECT_EQ(Perform(CSemiHost::SYS_TIME, 0).answer, CSemiHost::kAnswerDisabled);
  // Switched on again so that the next answer can come only from the lost connection.
  service->SetEnabled(true);
  Disconnect();
  EXPECT_EQ(Perform(CSemiHost::SYS_TIME, 0).answer, CSemiHost::kAnswerNotConnected);
}

// Needs no target, as the name lookup is a static function. The cases include numbers between
// known operations (11, 20, 23) and just outside them (0, 50), which give "?" and -1.
TEST(SemiHostNames, OperationNames)
{
  struct Case {
    U32 op;
    int result;
    const char* name;
  };
  const Case cases[] = {
    {1, 0, "SYS_OPEN"}, {2, 0, "SysClose"}, {5, 0, "SysWrite"}, {12, 0, "SysFlen"}, {21, 0, "SysGetCmdLine"},
    {24, 0, "SysExit"}, {49, 0, "SysTickFreq"}, {0, -1, "?"}, {11, -1, "?"}, {20, -1, "?"}, {23, -1, "?"},
    {50, -1, "?"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    EXPECT_EQ(CSemiHost::PrintOperationName(c.op, buffer, sizeof buffer), c.result);
    EXPECT_STREQ(buffer, c.name);
  }
  char buffer[4] = "abc";
  // With a size of 0 there is no room even for the terminating zero, so a known operation also
  // gives -1 and the buffer keeps its "abc".
  EXPECT_EQ(CSemiHost::PrintOperationName(1, buffer, 0), -1);
  EXPECT_STREQ(buffer, "abc");
}

}  // namespace
}  // namespace device_test
