// The Target, Util and Script commands typed into the console on the
// simulated "MPS2-AN386" halted at main: each line's console output, stored
// result and the jobs it ran; memory read back through the commands.
#include "tests/ui/mainwindow/MainWindowSessionFixture.h"
#include "tests/support/Missing.h"

#include "commands/KapiTargetAccess.h"
#include "commands/ScriptGuards.h"
#include "commands/SysVars.h"
#include "core/EnumTable.h"
#include "core/PrefValues.h"
#include "device/DeviceJobLayouts.h"
#include "tests/support/QemuRunner.h"
#include "tests/support/ToolRunner.h"
#include "ui/graphs/MemoryUsageWindow.h"
#include "ui/graphs/model/MemoryMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <sstream>

namespace {

// Each test types command lines into the console, or performs commands and script functions
// directly, then checks what came back: the printed lines, the stored result, the jobs sent to the
// device, and memory or settings read afterwards. RunTargetLines carries most of the cases as
// tables, whose rows run in order on one session, so later rows may rely on memory and registers
// written by earlier ones. Tests that must see or fake device traffic install a job handler, and
// they remove it before the variables it captures go away. Settings, the segment list, the sleep
// clock and the confirmation question outlive a single command, so tests that change them usually
// put them back. The last test compares the same commands with gdb on QEMU, halted at the same
// address.
class MainWindowTarget : public TypedConsoleSession {
protected:
  // The line's console output, its result and the jobs it ran.
  struct TargetLineCase {
    // Only the pointer is held, so the text must outlive the RunTargetLines call. A qPrintable
    // temporary written inside the call's argument does, because it lasts until the end of the
    // full expression.
    const char* line;
    int command;
    // The whole output in order, the echoed command first. The lines are compared as one joined
    // text, so an extra or missing line fails the case.
    QStringList shown;
    // 0x5A5A here means the command is expected to leave its stored result untouched.
    I64 result;
    std::vector<U32> jobs;  // each must have run
  };

  // Runs each case in turn and checks output, result and jobs, naming the typed line in each
  // failure. Expectations do not stop the loop, so one wrong row still lets the later rows run.
  void RunTargetLines(const std::vector<TargetLineCase>& cases)
  {
    for (const TargetLineCase& c : cases) {
      Mark();
      // The returned list is dropped on purpose: jobs left from earlier lines or from the test's
      // setup must not count for this case.
      TakeJobs();
      // The preset value tells a command that stored 0 or -1 from one that stored nothing, since
      // either could otherwise be left over from an earlier line.
      SetCommandResult(c.command, 0x5A5A);
      Type(QString::fromUtf8(c.line));
      EXPECT_EQ(NewLines().join('\n').toStdString(), c.shown.join('\n').toStdString()) << c.line;
      EXPECT_EQ(GetCommandResult(c.command), c.result) << c.line;
      const std::vector<U32> jobs = TakeJobs();
      // Other jobs may have run as well, and an empty list checks nothing. A test that needs a job
      // not to run has to count it itself, as SaveAndLoadMemory does.
      for (U32 type : c.jobs)
        EXPECT_GE(Count(jobs, type), 1) << c.line << ": job " << type;
    }
  }

  // Sends the address as bare hexadecimal digits, which is how the command reads it. The result is
  // 64 bits wide, so a word of 0xFFFFFFFF comes back as 4294967295 and stays distinct from the
  // failure value -1.
  static I64 ReadU32(U32 address)
  {
    PerformCommand(kTargetReadU32, QString::number(address, 16));
    return GetCommandResult(kTargetReadU32);
  }
};

TEST_F(MainWindowTarget, RegistersByNumberNameAndAlternateName)
{
  StartHalted();
  // The stack pointer's value is not known beforehand, so it is read once here and serves as the
  // expected value for the R13 row and for the script lookup at the end.
  const U32 sp = static_cast<U32>(PerformCommand(kTargetGetReg, "sp"));
  ASSERT_NE(sp, 0u);
  // Builds the answer line in the console's format: eight upper-case hexadecimal digits, then the
  // decimal value. For 0x1234 that gives "= 0x00001234 (4660)". Only the digits go through
  // toUpper, so the "0x" stays lower case.
  const QString spLine =
    "= 0x" + QString::number(sp, 16).toUpper().rightJustified(8, '0') + " (" + QString::number(sp) + ")";
  // The rows depend on their order: R3 is written before it is read by name and by number, and
  // CONTROL is set back to 0 after its read.
  RunTargetLines({
    {"Target.SetReg R3 0x1234", kTargetSetReg, {"Target.SetReg (\"R3\", 0x1234);"}, 0, {JT_WRITE_REG}},
    {"Target.GetReg r3", kTargetGetReg, {"Target.GetReg (\"r3\");", "= 0x00001234 (4660)"}, 0x1234, {}},
    {"Target.GetReg 3", kTargetGetReg, {"Target.GetReg (\"3\");", "= 0x00001234 (4660)"}, 0x1234, {}},
    {"Target.GetReg R13", kTargetGetReg, {"Target.GetReg (\"R13\");", spLine}, sp, {}},
    // A register the register set reads by name.
    {"Target.SetReg CONTROL 4", kTargetSetReg, {"Target.SetReg (\"CONTROL\", 4);"}, 0, {JT_WRITE_CP_REG}},
    {"Target.GetReg CONTROL", kTargetGetReg, {"Target.GetReg (\"CONTROL\");", "= 0x00000004 (4)"}, 4, {}},
    {"Target.SetReg CONTROL 0", kTargetSetReg, {"Target.SetReg (\"CONTROL\", 0);"}, 0, {JT_WRITE_CP_REG}},
    // The value is read first: an unknown register with a bad value is "not a number".
    {"Target.SetReg nosuch 12x", kTargetSetReg,
     {"Target.SetReg (\"nosuch\", 12x);", "Target.SetReg (\"nosuch\", 12x): not a number: 12x"}, -1, {}},
    {"Target.SetReg nosuch 1", kTargetSetReg,
     {"Target.SetReg (\"nosuch\", 1);", "Target.SetReg (\"nosuch\", 1): invalid parameter: nosuch"}, -1, {}},
    {"Target.GetReg nosuch", kTargetGetReg, {"Target.GetReg (\"nosuch\");", "Target.GetReg (\"nosuch\"): invalid parameter"},
     -1, {}},
  });
  // Scripts read and write by name through the register window's lookups.
  U64 value = 0;
  // R3 still holds the value from the first row, as the failed writes went to a name that does not
  // exist. The return value 0 reports success; the register itself arrives through the pointer.
  ASSERT_EQ(KAPI::ReadTargetReg("R3", &value), 0);
  EXPECT_EQ(value, 0x1234u);
  ASSERT_EQ(KAPI::ReadTargetReg("sp", &value), 0);
  EXPECT_EQ(value, sp);
}

TEST_F(MainWindowTarget, MemoryValuesAndFills)
{
  StartHalted();
  // The rows build on one another. "010" has C form and is therefore octal 8; the 0xBEEF written
  // at 20000002 lands in the upper half of the same word, so the byte at 20000003 is its high
  // byte, 0xBE.
  RunTargetLines({
    // The address is hexadecimal always, the value in C form.
    {"Target.WriteU32 20000000 010", kTargetWriteU32, {"Target.WriteU32 (20000000, 010);"}, 0, {JT_WRITE_MEM}},
    {"Target.ReadU32 20000000", kTargetReadU32, {"Target.ReadU32 (20000000);", "= 0x00000008 (8)"}, 8, {}},
    {"Target.WriteU16 20000002 0xBEEF", kTargetWriteU16, {"Target.WriteU16 (20000002, 0xBEEF);"}, 0, {JT_WRITE_MEM}},
    {"Target.ReadU8 20000003", kTargetReadU8, {"Target.ReadU8 (20000003);", "= 0x000000BE (190)"}, 0xBE, {}},
    {"Target.WriteU32 2000000g 1", kTargetWriteU32,
     {"Target.WriteU32 (2000000g, 1);", "Target.WriteU32 (2000000g, 1): invalid parameter: 2000000g"}, -1, {}},
    {"Target.ReadU16 xyz", kTargetReadU16, {"Target.ReadU16 (xyz);", "Target.ReadU16 (xyz): invalid parameter"}, -1, {}},
    // Only the low byte of the value fills.
    {"Target.FillMemory 20000010 8 0x1FF", kTargetFillMemory, {"Target.FillMemory (20000010, 8, 0x1FF);"}, 0,
     {JT_WRITE_MEM}},
    {"Target.FillMemory 20000010 8", kTargetFillMemory, {"Target.FillMemory (20000010, 8);"}, -1, {}},
    // A range past the end of the address space is refused, never allocated.
    {"Target.FillMemory 0x20000000 0xFFFFFFFF 0", kTargetFillMemory,
     {"Target.FillMemory (0x20000000, 0xFFFFFFFF, 0);",
      "Target.FillMemory (0x20000000, 0xFFFFFFFF, 0): invalid parameter: 0xFFFFFFFF"},
     -1, {}},
    {"Target.FillMemory 20000010 0 0", kTargetFillMemory, {"Target.FillMemory (20000010, 0, 0);"}, 0, {}},
  });
  // The value 0x1FF was cut to 0xFF and eight bytes were filled, so this word and the next are all
  // ones. The later refused, incomplete and zero-size fills must have left them alone.
  EXPECT_EQ(ReadU32(0x20000010), 0xFFFFFFFF);
  EXPECT_EQ(ReadU32(0x20000014), 0xFFFFFFFF);
  // The low half keeps the 8 from the first write and the high half holds the 0xBEEF written after
  // it, which shows that the 16-bit write did not touch its neighbour.
  EXPECT_EQ(ReadU32(0x20000000), 0xBEEF0008);
}

// A typed query shows its answer; the same query from a script prints none.
TEST_F(MainWindowTarget, TypedQueriesShowTheirAnswer)
{
  StartHalted();
  RunTargetLines({
    {"Target.WriteU32 20000000 0xFFFFFFFE", kTargetWriteU32, {"Target.WriteU32 (20000000, 0xFFFFFFFE);"}, 0,
     {JT_WRITE_MEM}},
    {"Target.ReadU32 20000000", kTargetReadU32, {"Target.ReadU32 (20000000);", "= 0xFFFFFFFE (4294967294)"},
     0xFFFFFFFE, {}},
    {"Elf.GetBaseAddr", kElfGetBaseAddr, {"Elf.GetBaseAddr();", "= 0x00000000 (0)"}, 0, {}},
  });
  // The script reads the same word and the same base address as the typed lines above, so the only
  // difference under test is who asks.
  ASSERT_EQ(KScript::Parse("int OnProjectLoad(void) { return 0; }\n"
                           "int Read(void) { return Target.ReadU32(0x20000000) + Elf.GetBaseAddr(); }\n"),
            0);
  Mark();
  // The word 0xFFFFFFFE plus a base address of 0 is -2 once it is returned as a 32-bit int,
  // whereas the typed query above stored 4294967294.
  EXPECT_EQ(PerformCommand(kScriptExec, "Read"), -2);  // the script's int
  EXPECT_FALSE(NewLines().join('\n').contains("= 0x")) << NewLines().join('\n').toStdString();
}

// A project script names registers as the console does, prints with
// LogHex, and its fill returns after the last of its pieces has run.
TEST_F(MainWindowTarget, ScriptCallsOfTheTargetCommands)
{
  StartHalted();
  // Each function wraps one command, so that its return value can be compared with the same
  // command performed directly. Register names are spelled in different cases on purpose.
  ASSERT_EQ(KScript::Parse("int OnProjectLoad(void) { return 0; }\n"
                           "int ReadSp(void) { return Target.GetReg(\"sp\"); }\n"
                           "int WriteR3(void) { return Target.SetReg(\"r3\", 0x4321); }\n"
                           "int ReadR3(void) { return Target.GetReg(\"R3\"); }\n"
                           "int LogValue(void) { return Util.LogHex(\"v=\", 255); }\n"
                           "int BigFill(void) { return Target.FillMemory(0x20000000, 0x300000, 0xAA); }\n"),
            0);
  EXPECT_EQ(PerformCommand(kScriptExec, "ReadSp"), PerformCommand(kTargetGetReg, "sp"));
  EXPECT_EQ(PerformCommand(kScriptExec, "WriteR3"), 0);
  // The value written by one script function is read by another and then by the command itself,
  // with the name in the other case, so all three must reach the same register.
  EXPECT_EQ(PerformCommand(kScriptExec, "ReadR3"), 0x4321);
  EXPECT_EQ(PerformCommand(kTargetGetReg, "r3"), 0x4321);
  Mark();
  PerformCommand(kScriptExec, "LogValue");
  Settle();
  // LogHex prints 255 without padding, as 0xFF, unlike the eight digits of a typed query's answer.
  EXPECT_TRUE(NewLines().contains("v=0xFF")) << NewLines().join('\n').toStdString();

  // A script's save returns with the file written.
  QTemporaryDir dir;
  const QString saved = dir.filePath("script.bin");
  // Answers yes to whatever the script guards ask, so the save can go ahead without a user. It is
  // taken out again below.
  ScriptGuards::SetConfirmationQuestion([](const QString&, const QString&) { return true; });
  ASSERT_EQ(KScript::Parse(QString("int SaveRam(void) { return Target.SaveMemory(\"%1\", 0x20000000, 0x40); }\n")
                               .arg(saved)),
            0);
  EXPECT_EQ(PerformCommand(kScriptExec, "SaveRam"), 0);
  // The size is checked straight after the call, with no waiting in between, so a save that was
  // still under way would fail here.
  EXPECT_EQ(QFileInfo(saved).size(), 0x40);
  ScriptGuards::SetConfirmationQuestion(nullptr);
  // Another script has been parsed since the first one, so BigFill is given to the interpreter
  // again before it is called.
  ASSERT_EQ(KScript::Parse("int BigFill(void) { return Target.FillMemory(0x20000000, 0x300000, 0xAA); }\n"), 0);

  // Atomic, so that the count holds even if the job handler runs on another thread than the test.
  std::atomic<int> pieces{0};
  // Answers each memory write with success without performing it, and only counts it. Returning
  // false declines the other job types.
  AnswerJobs([&](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_WRITE_MEM)
      return false;
    pieces.fetch_add(1);
    *result = 0;
    return true;
  });
  EXPECT_EQ(PerformCommand(kScriptExec, "BigFill"), 0);
  U32 ring = 4;
  // 0x300000 bytes in pieces of 0x100000 make three writes. The count is taken as soon as the
  // script call returns, so a fill that came back early would show fewer.
  EXPECT_EQ(pieces.load(), 3);
  // A negative index means that no memory write is still waiting or running.
  EXPECT_LT(CDevice::Instance()->FindUnfinishedJob(JT_WRITE_MEM, &ring), 0);
  // The handler refers to a local counter, so it must be gone before the test returns.
  AnswerJobs(nullptr);
}

// Right after the connection, before any halt, a script's save still
// returns with its file written.
TEST_F(MainWindowTarget, ScriptSaveRightAfterConnectWritesItsFile)
{
  // The session is only prepared, not started and halted: the connection is made by the script
  // itself, immediately before it saves.
  Prepare();
  QTemporaryDir dir;
  const QString saved = dir.filePath("early.bin");
  ScriptGuards::SetConfirmationQuestion([](const QString&, const QString&) { return true; });
  ASSERT_EQ(KScript::Parse(QString("int OnProjectLoad(void) { return 0; }\n"
                                   "int Early(void) { Debug.Connect(); return Target.SaveMemory(\"%1\", 0x20000000, 0x40); }\n")
                               .arg(saved)),
            0);
  Mark();
  EXPECT_EQ(PerformCommand(kScriptExec, "Early"), 0);
  EXPECT_EQ(QFileInfo(saved).size(), 0x40) << NewLines().join('\n').toStdString();
  ScriptGuards::SetConfirmationQuestion(nullptr);
}

// 1k is 1 x 1000 from the hexadecimal digits and the decimal unit; 3 MB go
// as three jobs of 1 MB.
TEST_F(MainWindowTarget, FillAddressUnitsAndPieces)
{
  StartHalted();
  // Guards the list, which the job handler fills and which may be appended to from another thread.
  std::mutex lock;
  std::vector<std::pair<U32, U32>> writes;
  AnswerJobs([&](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_WRITE_MEM)
      return false;
    // The job's parameters are packed, so they are unpacked into named fields before the address
    // and size can be recorded.
    JobFields<JT_WRITE_MEM> fields;
    fields.Unpack(job);
    std::lock_guard<std::mutex> guard(lock);
    writes.emplace_back(fields.address, fields.size);
    *result = 0;
    return true;
  });
  Type("Target.FillMemory 1k 4 0");
  Type("Target.FillMemory 20000000 0x300000 0xAA");
  // With the handler removed, nothing appends to the list any more, so the comparison below can
  // read it without the lock.
  AnswerJobs(nullptr);
  const std::vector<std::pair<U32, U32>> expected = {
    {0x3E8, 4}, {0x20000000, 0x100000}, {0x20100000, 0x100000}, {0x20200000, 0x100000}};
  // The order counts too: the single small write comes first, then the three pieces by rising
  // address, each starting 0x100000 after the one before.
  EXPECT_EQ(writes, expected);
}

TEST_F(MainWindowTarget, SaveAndLoadMemory)
{
  StartHalted();
  QTemporaryDir dir;
  const QString saved = dir.filePath("ram.bin");
  Type("Target.FillMemory 20000100 0x100 0x5C");
  // Overwrites the first four of the filled bytes, so the saved file has to show both the start
  // address and the byte order: 01 02 03 04 from the little-endian word, then 5C from the fill.
  Type("Target.WriteU32 20000100 0x04030201");
  Type(QString("Target.SaveMemory %1 20000100 0x100").arg(saved));
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_EQ(bytes.size(), 0x100);
  EXPECT_EQ(bytes.left(6), QByteArray("\x01\x02\x03\x04\x5C\x5C", 6));
  file.close();

  QFile load(dir.filePath("load.bin"));
  ASSERT_TRUE(load.open(QIODevice::WriteOnly));
  load.write(QByteArray("\xA1\xB2\xC3\xD4\xE5\xF6\x07\x18", 8));
  // Closing flushes the bytes to disk before the command opens the file.
  load.close();
  const QString missingDir = dir.filePath("no/such/dir/x.bin");
  // An empty file is said to hold no data, as File > Open says it, and nothing is written.
  QFile nothing(dir.filePath("nothing.bin"));
  ASSERT_TRUE(nothing.open(QIODevice::WriteOnly));
  nothing.close();
  // Kept in a named variable because the case table holds only a pointer to it and because the
  // same line is typed a second time below.
  const QByteArray emptyLine = QString("Target.LoadMemory %1 20000200").arg(nothing.fileName()).toUtf8();
  RunTargetLines({{emptyLine.constData(), kTargetLoadMemory,
                   {QString("Target.LoadMemory (\"%1\", 20000200);").arg(nothing.fileName()),
                    QString("Could not open file %1: the file holds no data.").arg(nothing.fileName()),
                    QString("Target.LoadMemory (\"%1\", 20000200): file holds no data: %1").arg(nothing.fileName())},
                   -1, {}}});
  // Typed again because RunTargetLines takes the jobs itself and checks only for those that must
  // be present. This second run lets the test count that there were none.
  Type(QString::fromUtf8(emptyLine));
  const std::vector<U32> emptyJobs = TakeJobs();
  EXPECT_EQ(Count(emptyJobs, JT_WRITE_MEM) + Count(emptyJobs, JT_END_DOWNLOAD), 0);
  RunTargetLines({
    {qPrintable(QString("Target.LoadMemory %1 20000200").arg(load.fileName())), kTargetLoadMemory,
     {QString("Target.LoadMemory (\"%1\", 20000200);").arg(load.fileName())}, 0, {JT_WRITE_MEM, JT_END_DOWNLOAD}},
    {"Target.LoadMemory nosuchfile.bin 20000200", kTargetLoadMemory,
     {"Target.LoadMemory (\"nosuchfile.bin\", 20000200);", "File not found: nosuchfile.bin",
      "Target.LoadMemory (\"nosuchfile.bin\", 20000200): file not found: nosuchfile.bin"},
     -1, {}},
    {qPrintable(QString("Target.SaveMemory %1 20000100 0x10").arg(missingDir)), kTargetSaveMemory,
     {QString("Target.SaveMemory (\"%1\", 20000100, 0x10);").arg(missingDir),
      QString("Target.SaveMemory (\"%1\", 20000100, 0x10): invalid filename: %1").arg(missingDir)},
     -1, {}},
  });
  // The file's bytes A1 B2 C3 D4 form the little-endian word 0xD4C3B2A1, and the next four form
  // 0x1807F6E5.
  EXPECT_EQ(ReadU32(0x20000200), 0xD4C3B2A1);
  EXPECT_EQ(ReadU32(0x20000204), 0x1807F6E5);
  // The program's .data, as objcopy gives it, placed in RAM reads back equal.
  const QString data = dir.filePath("data.bin");
  tarsus::test::RunCrossTool("objcopy", {"-O", "binary", "-j", ".data", Elf(), data.toStdString()});
  QFile dataFile(data);
  ASSERT_TRUE(dataFile.open(QIODevice::ReadOnly));
  const QByteArray dataBytes = dataFile.readAll();
  // Makes sure there is at least one whole word; with less, the loop below would compare nothing
  // and pass.
  ASSERT_GE(dataBytes.size(), 4);
  Type(QString("Target.LoadMemory %1 20000400").arg(data));
  // Goes word by word. If the size is not a multiple of four, the last one to three bytes are not
  // compared.
  for (int i = 0; i + 4 <= dataBytes.size(); i += 4) {
    U32 word = 0;
    std::memcpy(&word, dataBytes.constData() + i, 4);
    EXPECT_EQ(ReadU32(0x20000400 + U32(i)), word) << i;
  }
  // Size 0 reads nothing and writes no file.
  const QString empty = dir.filePath("empty.bin");
  // Drops the jobs of the reads above, which would otherwise spoil the count of zero below.
  TakeJobs();
  Type(QString("Target.SaveMemory %1 20000100 0").arg(empty));
  EXPECT_FALSE(QFileInfo::exists(empty));
  EXPECT_EQ(Count(TakeJobs(), JT_READ_MEM), 0);
}

// While the target runs, a write without a zone goes through the zone that
// VAR_MEM_ZONE_RUNNING names.
TEST_F(MainWindowTarget, WriteWhileRunningTakesTheRunningZone)
{
  StartHalted();
  // The setting applies only while the target runs, so it can be set while the target is still
  // halted.
  ASSERT_EQ(SysVarSetValueFromText(GetSysVar(VAR_MEM_ZONE_RUNNING), "AHB-AP", false), 0);
  std::mutex lock;
  QStringList zones;
  AnswerJobs([&](DEVICE_JOB* job, I64* result) {
    if (job->Type != JT_WRITE_MEM)
      return false;
    JobFields<JT_WRITE_MEM> fields;
    fields.Unpack(job);
    std::lock_guard<std::mutex> guard(lock);
    // A null zone is recorded as an empty text, so a write that went out without a zone still adds
    // an entry and fails the comparison.
    zones << QString::fromUtf8(fields.zone ? fields.zone : "");
    *result = 0;
    return true;
  });
  Type("Debug.Continue");
  // The write must not be typed until the target is really running, or it would be made under the
  // halted state and miss the rule being tested.
  WaitUntil([] { return !CDevice::Instance()->Halted; });
  Type("Target.WriteU32 20000000 1");
  AnswerJobs(nullptr);
  SysVarSetValueFromText(GetSysVar(VAR_MEM_ZONE_RUNNING), "", false);
  // Exactly one write is expected; a second one, or the same write sent in another zone as well,
  // would make the lists differ.
  EXPECT_EQ(zones, QStringList{"AHB-AP"});
}

TEST_F(MainWindowTarget, ConfigurationCommands)
{
  Prepare();
  // These commands store no result, so 0x5A5A is still there after both accepted and refused
  // lines. The echo shows the constant's defined spelling, AW_WORD, although it was typed in lower
  // case.
  RunTargetLines({
    {"Target.SetAccessWidth aw_word", kTargetSetAccessWidth, {"Target.SetAccessWidth (AW_WORD);"}, 0x5A5A, {}},
    {"Target.SetAccessWidth x", kTargetSetAccessWidth,
     {"Target.SetAccessWidth (x);", "Target.SetAccessWidth (x): invalid parameter"}, 0x5A5A, {}},
  });
  // AW_WORD has the value 4. As the refused "x" came after it, this also shows that a bad argument
  // leaves the setting unchanged.
  EXPECT_EQ(GetPrefValue(VAR_ACCESS_WIDTH), 4);
  Type("Target.SetAccessWidth 7");
  // A plain number is stored as it is, even though it was not given by a constant's name.
  EXPECT_EQ(GetPrefValue(VAR_ACCESS_WIDTH), 7);
  Type("Target.SetAccessWidth AW_ANY");
  RunTargetLines({
    {"Target.PowerOn maybe", kTargetPowerOn, {"Target.PowerOn (maybe);", "Target.PowerOn (maybe): invalid parameter"},
     0x5A5A, {}},
    {"Target.SetEndianess 0x1", kTargetSetEndianess,
     {"Target.SetEndianess (0x1);", "Target.SetEndianess (0x1): invalid parameter"}, 0x5A5A, {}},
    {"Target.SetEndianess 2", kTargetSetEndianess, {"Target.SetEndianess (2);"}, 0x5A5A, {JT_SET_CONFIG_PARAM}},
  });
  // The argument 2 is stored as 1, and the text "0x1" was refused before it, so the 1 can only
  // come from the accepted line.
  EXPECT_EQ(LoadParam(CDevice::Instance()->GetConfig(), DEV_CONFIG_ENDIAN), 1u);
  Type("Target.SetEndianess 0");
  EXPECT_EQ(LoadParam(CDevice::Instance()->GetConfig(), DEV_CONFIG_ENDIAN), 0u);
  Type("Target.PowerOn OFF");
  EXPECT_EQ(GetPrefValue(VAR_TARGET_POWER_ON), 0);
}

TEST_F(MainWindowTarget, MemoryMapCommands)
{
  QTemporaryDir dir;
  // The layout of firmware/common/mk66.ld.
  QFile map(dir.filePath("mk66.xml"));
  ASSERT_TRUE(map.open(QIODevice::WriteOnly));
  map.write("<!DOCTYPE MemoryMap>\n<MemoryMap>\n"
            "  <MemorySegment name=\"FLASH\" start=\"0x00000000\" size=\"0x200000\" access=\"ReadOnly\"/>\n"
            "  <MemorySegment name=\"SRAM_U\" start=\"0x20000000\" size=\"0x30000\" access=\"Read/Write\"/>\n"
            "  <MemorySegment name=\"SRAM_L\" start=\"0x1FFF0000\" size=\"0x10000\" access=\"Read/Write\"/>\n"
            "</MemoryMap>\n");
  map.close();
  // "name start size access" per segment.
  const auto segments = [] {
    QStringList rows;
    for (int i = 0; i < MemMap_GetRegionCount(REGION_TYPE_SEGMENT); ++i) {
      MEMMAP_REGION r;
      EXPECT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, i, &r), 0);
      QString name;
      MemMap_GetRegionName(&r, &name);
      rows << QString("%1 %2 %3 %4").arg(name).arg(r.Addr, 0, 16).arg(r.Size, 0, 16).arg(r.Access);
    }
    return rows.join(", ").toStdString();
  };
  // The map is shared by the whole process, so segments from earlier work are removed before the
  // exact list is compared.
  MemMap_ClearSegments();
  Type("Target.AddMemorySegment (A, 0x10000000, 0x100)");
  Type("Target.AddMemorySegment (B, 0x10000000, 0x1000)");
  Type("Target.AddMemorySegment (C, 0x10000000, 0)");
  // A and B start at the same address and the larger one is listed first, although it was added
  // second. C has size 0 and is not added. Segments added by hand have access value 0.
  EXPECT_EQ(segments(), "B 10000000 1000 0, A 10000000 100 0");
  Mark();
  Type("Target.LoadMemoryMap /no/such/map.xml");
  EXPECT_EQ(NewLines().join('\n').toStdString(),
            "Target.LoadMemoryMap (\"/no/such/map.xml\");\nFile not found: /no/such/map.xml\nTarget.LoadMemoryMap (\"/no/such/map.xml\"): file not found");
  // The failed load must leave both segments in place.
  EXPECT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 2);
  Type(QString("Target.LoadMemoryMap %1").arg(map.fileName()));
  // The load replaces A and B. The list is ordered by start address, so SRAM_L comes before SRAM_U
  // although the file names them the other way round; ReadOnly reads back as 1 and Read/Write as
  // 2.
  EXPECT_EQ(segments(), "FLASH 0 200000 1, SRAM_L 1fff0000 10000 2, SRAM_U 20000000 30000 2");
  EXPECT_EQ(CMemoryUsageWindow::Instance()->GetLowestStart(), 0u);
  // This is the start of the last segment, not its end, which would be 0x20030000.
  EXPECT_EQ(CMemoryUsageWindow::Instance()->GetHighestStart(), 0x20000000u);
  // Loaded again, each once; a segment added afterwards keeps its name.
  Type(QString("Target.LoadMemoryMap %1").arg(map.fileName()));
  Type("Target.AddMemorySegment (EXT, 0x60000000, 0x1000)");
  Type("Target.AddMemorySegment (\"\", 0x70000000, 0x10)");
  // The segment with the empty name gives a row that begins with a blank, hence the two blanks
  // after the last comma.
  EXPECT_EQ(segments(), "FLASH 0 200000 1, SRAM_L 1fff0000 10000 2, SRAM_U 20000000 30000 2, EXT 60000000 1000 0, "
                        " 70000000 10 0");
  EXPECT_EQ(CMemoryUsageWindow::Instance()->GetHighestStart(), 0x70000000u);
  MemMap_ClearSegments();
}

// A memory-map file that does not read whole changes nothing: the segment
// added by hand stays, and the console says what is wrong with the file.
TEST_F(MainWindowTarget, ABadMemoryMapLeavesTheMapAsItWas)
{
  QTemporaryDir dir;
  // A valid segment put ahead of the fault in most of the bad files. A loader that applied
  // segments while still reading would leave FLASH in the map, and the checks below would notice
  // it.
  const QByteArray good = "<MemorySegment name=\"FLASH\" start=\"0x0\" size=\"0x200000\" access=\"ReadOnly\"/>";
  struct BadMap {
    // Names the case in failure messages only.
    const char* what;
    QByteArray text;
    const char* reason;  // the whole reason, or null for the reader's own words
  };
  const BadMap maps[] = {
    {"not closed", "<MemoryMap>\n  " + good + "\n", nullptr},
    {"an XML declaration", "<?xml version=\"1.0\"?>\n<MemoryMap>" + good + "</MemoryMap>\n", nullptr},
    {"empty", "", "the file cannot be opened or is empty"},
    {"a segment without its size", "<MemoryMap>" + good +
       "<MemorySegment name=\"RAM\" start=\"0x20000000\" access=\"Read/Write\"/></MemoryMap>\n",
     "element 2 (MemorySegment): Cannot parse segment description. 'size' attribute expected but missing."},
    {"two segments without a name", "<MemoryMap>" + good +
       "<MemorySegment start=\"0x1\" size=\"0x1\" access=\"ReadOnly\"/>"
       "<MemorySegment start=\"0x2\" size=\"0x1\" access=\"ReadOnly\"/></MemoryMap>\n",
     "element 2 (MemorySegment): Cannot parse segment description. 'name' attribute expected but missing. "
     "element 3 (MemorySegment): Cannot parse segment description. 'name' attribute expected but missing."},
  };
  MemMap_ClearSegments();
  Type("Target.AddMemorySegment (KEEP, 0x10000000, 0x100)");
  ASSERT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 1);
  int n = 0;
  for (const BadMap& m : maps) {
    QFile file(dir.filePath(QString("map%1.xml").arg(++n)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(m.text);
    file.close();
    const QString path = file.fileName();
    Mark();
    Type(QString("Target.LoadMemoryMap %1").arg(path));
    const QStringList lines = NewLines();
    // Two lines are expected, the echo and one error. The assertion also protects the access to
    // the second line below.
    ASSERT_EQ(lines.size(), 2) << m.what << ": " << lines.join('\n').toStdString();
    // Both places marked %1 take the path, because a single arg call replaces each occurrence of
    // the lowest-numbered marker.
    const QString prefix =
      QString("Target.LoadMemoryMap (\"%1\"): invalid memory map file %1: ").arg(path);
    // The text must go on after the prefix, so a reason has to be given even where the case does
    // not fix its wording.
    EXPECT_TRUE(lines[1].startsWith(prefix) && lines[1].size() > prefix.size()) << m.what << ": " << lines[1].toStdString();
    if (m.reason)
      EXPECT_EQ(lines[1].mid(prefix.size()).toStdString(), m.reason) << m.what;
    ASSERT_EQ(MemMap_GetRegionCount(REGION_TYPE_SEGMENT), 1) << m.what;
    MEMMAP_REGION kept;
    ASSERT_EQ(MemMap_GetRegion(REGION_TYPE_SEGMENT, 0, &kept), 0);
    QString name;
    MemMap_GetRegionName(&kept, &name);
    EXPECT_EQ(name, "KEEP") << m.what;
    EXPECT_EQ(kept.Addr, 0x10000000u) << m.what;
    // The usage window is checked as well as the map, since it has its own view of the segments
    // that a failed load could disturb.
    EXPECT_EQ(CMemoryUsageWindow::Instance()->GetHighestStart(), 0x10000000u) << m.what;
  }
  MemMap_ClearSegments();
}

TEST_F(MainWindowTarget, SleepWaitsOnItsClock)
{
  qint64 now = 1000;
  qint64 step = 1;
  // The clock moves forward by one step each time it is read, so sleeps end after a number of
  // readings and no real time has to pass. It refers to the local variables, so changing step
  // later changes its pace.
  CMainWindow::SetSleepClock([&] { return now += step; });
  const qint64 start = now;
  Type("Util.Sleep 0");
  // With one unit per reading, this allows at most three readings for a sleep of 0.
  EXPECT_LE(now - start, 3);
  step = 1000;
  const qint64 longStart = now;
  Type("Util.Sleep 400000");
  // The request is for 400000 but the wait ends soon after 360000, so long sleeps are cut at that
  // length. The clock moves in thousands here, so only 361000 and 362000 satisfy both bounds.
  EXPECT_GT(now - longStart, 360000);
  EXPECT_LT(now - longStart, 363000);
  // Must happen before the test ends, because the clock refers to local variables.
  CMainWindow::SetSleepClock(nullptr);
  Mark();
  Type("Util.Sleep 10ms");
  EXPECT_EQ(NewLines().join('\n').toStdString(), "Util.Sleep (10ms);\nUtil.Sleep (10ms): not a number");
  // An empty line, and no echo.
  const QString before = DrainedConsoleText();
  Type("Util.Log \"\"");
  EXPECT_EQ(DrainedConsoleText().mid(before.size()).toStdString(), "\n");
}

TEST_F(MainWindowTarget, DefinedConstants)
{
  // Two characters plus 198 make a name of 200, well beyond the 127 that are kept.
  const QString longName = QString("K_").append(QString(198, 'x'));
  Type(QString("Script.DefineConst %1 5").arg(longName));
  EXPECT_EQ(ParseEnumValue(longName.left(127)), 5);
  // The full name must not be found: the constant exists only under its shortened form.
  EXPECT_EQ(FindEnumIndex(longName), -1);
  const int rows = GetEnumRowCount();
  Mark();
  Type("Script.DefineConst (K_UNKNOWN, no_such_symbol_here)");
  EXPECT_EQ(NewLines().last().toStdString(),
            "Script.DefineConst (\"K_UNKNOWN\", \"no_such_symbol_here\"): invalid parameter: no_such_symbol_here");
  // A value that cannot be resolved must not leave a row behind for the name.
  EXPECT_EQ(GetEnumRowCount(), rows);
  // Defined again: one row, the new value.
  Type("Script.DefineConst (K_TWICE, 1)");
  Type("Script.DefineConst (k_twice, 2)");
  // The two spellings differ only in case and count as the same constant, so the table grows by
  // one row, and reading K_TWICE gives the value set through k_twice.
  EXPECT_EQ(GetEnumRowCount(), rows + 1);
  EXPECT_EQ(ParseEnumValue("K_TWICE"), 2);
  // The interpreter gets each definition as it is made.
  ASSERT_EQ(KScript::Parse("int OnProjectLoad(void) { return 0; }\n"
                           "int GetScripted(void) { return K_SCRIPTED; }\n"),
            0);
  // The function was parsed before this constant existed and is not parsed again, so its result
  // must follow the definition in force at the time of the call: 0x11 now, 0x22 after the next
  // one.
  Type("Script.DefineConst (K_SCRIPTED, 0x11)");
  EXPECT_EQ(PerformCommand(kScriptExec, "GetScripted"), 0x11);
  Type("Script.DefineConst (K_SCRIPTED, 0x22)");
  EXPECT_EQ(PerformCommand(kScriptExec, "GetScripted"), 0x22);
}

TEST_F(MainWindowTarget, ScriptExecOfAnUnknownFunction)
{
  ASSERT_EQ(KScript::Parse("int OnProjectLoad(void) { return 0; }\n"
                           "int Sum7(int a, int b, int c, int d, int e, int f, int g) { return a+b+c+d+e+f+g; }\n"),
            0);
  Mark();
  // Preset so that the -1 checked below is known to come from this call.
  SetCommandResult(kScriptExec, 0x5A5A);
  Type("Script.Exec NoSuchFunction");
  EXPECT_TRUE(NewLines().join('\n').contains("first parameter not a function name or function unknown"))
      << NewLines().join('\n').toStdString();
  EXPECT_EQ(GetCommandResult(kScriptExec), -1);
  // The eighth parameter is dropped.
  Type("Script.Exec (Sum7, 1, 2, 3, 4, 5, 6, 7, 100)");
  // 1 + 2 + 3 + 4 + 5 + 6 + 7 is 28; the 100 must not appear in the sum, and the call must still
  // succeed.
  EXPECT_EQ(GetCommandResult(kScriptExec), 28);
}

}  // namespace

namespace {

// Halted in idle_step on the simulated target and on QEMU at the same
// address: Target.GetReg by name, alternate name and plug-in number, the
// Target.Read* of .data and Target.SaveMemory of 256 bytes of RAM equal what
// gdb-multiarch reads there.
class MainWindowTargetQemu : public MainWindowTarget {
protected:
  // gdb's "name value" rows and "@@" marked x outputs.
  static std::map<std::string, std::string> TargetGdbValues(const std::string& out)
  {
    std::map<std::string, std::string> values;
    // The label whose memory value is still awaited. While it is set, register rows are ignored;
    // when it is empty, rows are read as registers.
    std::string marked;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      // Searching backwards from position 0 can match only at the start of the line, so this is a
      // test for the prefix.
      if (line.rfind("@@", 0) == 0) {
        marked = line.substr(2);
        continue;
      }
      // Blank or one-word lines leave the second field empty and so match neither form below.
      std::istringstream fields(line);
      std::string first, second;
      fields >> first >> second;
      if (!marked.empty() && line.find(':') != std::string::npos) {
        // "0x20000000 <name>:\t0x05": the last field.
        values[marked] = line.substr(line.find_last_of(" \t") + 1);
        // Back to reading registers, so one label takes exactly one value.
        marked.clear();
      } else if (marked.empty() && second.rfind("0x", 0) == 0) {
        values[first] = second;
      }
    }
    return values;
  }
};

TEST_F(MainWindowTargetQemu, RegistersAndMemoryEqualGdbOnQemu)
{
  TARSUS_REQUIRE_QEMU_AND_GDB();
  StartHalted();
  Type("Break.Set idle_step");
  Type("Debug.Continue");
  WaitUntil([] { return CDevice::Instance()->Halted.load(); });
  // The address comes from the simulated target and becomes gdb's breakpoint, so both sides stop
  // at the same instruction before anything is compared.
  const U32 pc = Pc();
  ASSERT_NE(pc, 0u);
  // Becomes the lowest address of an initialised data symbol in RAM; 0 means that none has been
  // found yet. In nm's output 'D' marks a global and 'd' a local data symbol.
  U32 data = 0;
  for (const tarsus::test::NmSymbol& s : tarsus::test::Nm(Elf()))
    if ((s.kind == 'D' || s.kind == 'd') && s.addr >= 0x20000000 && (data == 0 || s.addr < data))
      data = static_cast<U32>(s.addr);
  ASSERT_NE(data, 0u);
  QTemporaryDir dir;
  const std::string gdbDump = dir.filePath("gdb.bin").toStdString();
  // gdb needs the "0x" to read the digits as hexadecimal, while the console command further down
  // takes them bare.
  const std::string at = QString::number(data, 16).prepend("0x").toStdString();
  // The echoed labels separate the three memory reads, so TargetGdbValues can tell them apart. The
  // end address of the dump is exclusive, which makes it 0x100 bytes, the same as the save below.
  const std::string out = tarsus::test::GdbOnQemu(
      Elf(), {QString("break *0x%1").arg(pc, 0, 16).toStdString(), "continue", "info registers", "echo @@u8\\n",
              "x/1xb " + at, "echo @@u16\\n", "x/1xh " + at, "echo @@u32\\n", "x/1xw " + at,
              "dump binary memory " + gdbDump + " 0x20000000 0x20000100"});
  const std::map<std::string, std::string> gdb = TargetGdbValues(out);
  // Checked before the lookup, as at() throws when the name is absent.
  ASSERT_EQ(gdb.count("pc"), 1u) << out;
  ASSERT_EQ(std::stoull(gdb.at("pc"), nullptr, 16), pc) << out;
  const struct {
    const char* gdbName;
    std::vector<const char*> names;  // name, alternate name, plug-in number
  } registers[] = {
    {"r0", {"R0", "r0", "0"}},    {"r1", {"r1", "1"}},   {"r2", {"r2"}},        {"r3", {"R3", "3"}},
    {"r4", {"r4"}},               {"r5", {"r5"}},        {"r6", {"r6"}},        {"r7", {"r7", "7"}},
    {"r8", {"r8"}},               {"r9", {"r9"}},        {"r10", {"r10"}},      {"r11", {"r11"}},
    {"r12", {"r12"}},             {"sp", {"sp", "R13", "13"}}, {"lr", {"LR", "r14", "14"}},
    {"pc", {"pc", "R15", "15"}},  {"xpsr", {"xPSR", "XPSR"}},
  };
  for (const auto& r : registers) {
    ASSERT_EQ(gdb.count(r.gdbName), 1u) << r.gdbName << "\n" << out;
    // Base 16 accepts the leading "0x". The 64-bit type keeps values with the top bit set positive
    // on both sides.
    const U64 expected = std::stoull(gdb.at(r.gdbName), nullptr, 16);
    for (const char* name : r.names)
      EXPECT_EQ(static_cast<U64>(PerformCommand(kTargetGetReg, name)), expected) << name;
  }
  const QString addressText = QString::number(data, 16);
  EXPECT_EQ(PerformCommand(kTargetReadU8, addressText), std::stoll(gdb.at("u8"), nullptr, 16));
  EXPECT_EQ(PerformCommand(kTargetReadU16, addressText), std::stoll(gdb.at("u16"), nullptr, 16));
  EXPECT_EQ(PerformCommand(kTargetReadU32, addressText), std::stoll(gdb.at("u32"), nullptr, 16));
  const QString ours = dir.filePath("ours.bin");
  Type(QString("Target.SaveMemory %1 20000000 0x100").arg(ours));
  QFile oursFile(ours);
  QFile gdbFile(QString::fromStdString(gdbDump));
  ASSERT_TRUE(oursFile.open(QIODevice::ReadOnly));
  ASSERT_TRUE(gdbFile.open(QIODevice::ReadOnly));
  // Compared as hexadecimal text, so a failure prints readable bytes instead of raw binary.
  EXPECT_EQ(oursFile.readAll().toHex().toStdString(), gdbFile.readAll().toHex().toStdString());
}

}  // namespace
