// Data files (Intel HEX, S-record, raw binary) through the commands a user
// types, on the simulated "MPS2-AN386" halted with the demo open and a
// breakpoint set: bad copies of the firmware's own files are refused before
// anything of the open program, its breakpoints or the target changes; a HEX
// file cut at a record's end and a file larger than the memory it goes to
// load what they can and say what they left out.
#include "tests/ui/mainwindow/DriverSessionFixture.h"

#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "device/CoreImage.h"
#include "device/CoreInstCache.h"
#include "tests/support/ModalAnswer.h"
#include "ui/console/ConsoleWindow.h"
#include "ui/data/FunctionsDataModel.h"
#include "ui/data/FunctionsWindow.h"
#include "ui/framework/DockWindow.h"
#include "ui/framework/MessageBox.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QtEndian>

#include <functional>

namespace {

class DataFiles : public DriverSession {
protected:
  static QByteArray Read(const std::string& path)
  {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return file.readAll();
  }
  // The firmware's record file as its lines, without line ends.
  static QList<QByteArray> Lines(const char* ext)
  {
    return Read(Firmware("demo_mps2_soft_O0_d5", ext)).trimmed().split('\n');
  }
  static QByteArray JoinLines(const QList<QByteArray>& lines)
  {
    QByteArray text;
    for (const QByteArray& line : lines)
      text += line.trimmed() + '\n';
    return text;
  }
  // An Intel HEX record with its checksum made right for the changed bytes.
  static QByteArray WithHexChecksum(QByteArray record)
  {
    record = record.trimmed();
    unsigned sum = 0;
    for (int i = 1; i + 2 < record.size(); i += 2)
      sum += record.mid(i, 2).toUInt(nullptr, 16);
    record.chop(2);
    return record + QByteArray::number((0x100 - (sum & 0xFF)) & 0xFF, 16).rightJustified(2, '0').toUpper();
  }
  // The bytes as Intel HEX records of 16 bytes from the address on.
  static QByteArray HexOf(const QByteArray& bytes, U32 address)
  {
    QByteArray text;
    U32 base = ~0u;
    for (int i = 0; i < bytes.size(); i += 16) {
      const U32 at = address + U32(i);
      if ((at >> 16) != base) {
        base = at >> 16;
        text += WithHexChecksum(":02000004" + QByteArray::number(base, 16).rightJustified(4, '0').toUpper() + "00") + '\n';
      }
      const QByteArray data = bytes.mid(i, 16);
      text += WithHexChecksum(":" + QByteArray::number(data.size(), 16).rightJustified(2, '0').toUpper() +
                              QByteArray::number(at & 0xFFFF, 16).rightJustified(4, '0').toUpper() + "00" +
                              data.toHex().toUpper() + "00") +
              '\n';
    }
    return text + ":00000001FF\n";
  }
  static QByteArray WithLastDigitChanged(QByteArray line)
  {
    line = line.trimmed();
    line[line.size() - 1] = line.endsWith('0') ? '1' : '0';
    return line;
  }

  static QStringList FunctionRows()
  {
    QStringList rows;
    auto* functions = qobject_cast<CFunctionsWindow*>(CMainWindow::Instance()->FindWindow("Functions"));
    EXPECT_NE(functions, nullptr);
    if (!functions)
      return rows;
    for (const FUNC_ITEM& item : functions->GetFunctionsModel()->GetItems())
      rows << QStringLiteral("%1 %2 %3").arg(item.name).arg(item.start, 0, 16).arg(item.size);
    return rows;
  }
  static I64 ReadU32(U32 address)
  {
    PerformCommand(kTargetReadU32, QString::number(address, 16));
    return GetCommandResult(kTargetReadU32);
  }

  // The demo open and shown, its Functions window in front, the target halted
  // at main with a breakpoint on ct_c.
  void StartWithDemo()
  {
    m_window->resize(1000, 700);
    m_window->show();
    auto* functions = qobject_cast<CFunctionsWindow*>(m_window->FindWindow("Functions"));
    ASSERT_NE(functions, nullptr);
    if (CDockWindow* dock = functions->GetDock())
      dock->show();
    Run({});
    LoadProject(Elf());
    const QStringList out = Run({"Debug.Start", "Break.Set ct_c"});
    ASSERT_TRUE(CDevice::Instance()->Halted.load()) << out.join('\n').toStdString();
    ASSERT_TRUE(CDevice::Instance()->Halted.load());
    ASSERT_EQ(CDevice::Instance()->GetBreakpointCount(), 1u) << out.join('\n').toStdString();
  }

  // The console's lines since the mark.
  QString ConsoleSince(const QString& before) const { return DrainedConsoleText().mid(before.size()); }
};

struct BadFile {
  const char* what;
  const char* name;
  std::function<QByteArray()> text;
  // The reason the box gives, with %1 for the path.
  const char* reason;
};

// Each bad file opened with File.Open, then loaded with File.Load, while the
// demo is open and the target halted: refused with its reason in a box, and
// the program, its functions, its breakpoint, the target and its memory stay.
TEST_F(DataFiles, ABadDataFileIsRefusedBeforeTheOpenProgramCloses)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QList<QByteArray> hex = Lines("hex");
  const QList<QByteArray> srec = Lines("srec");
  ASSERT_GT(hex.size(), 12);
  ASSERT_GT(srec.size(), 12);
  const char* const kCorrupt = "Error (5094): Could not open file %1: file contains corrupt data record at line %2.";
  const BadFile files[] = {
    {"HEX with a bad checksum", "sum.hex",
     [&] {
       QList<QByteArray> lines = hex;
       lines[4] = WithLastDigitChanged(lines[4]);
       return JoinLines(lines);
     },
     "4"},
    {"HEX with record type 06", "type.hex",
     [&] {
       QList<QByteArray> lines = hex;
       QByteArray record = lines[2].trimmed();
       record.replace(7, 2, "06");
       lines[2] = WithHexChecksum(record);
       return JoinLines(lines);
     },
     "2"},
    {"HEX cut in the middle of a record", "cut.hex",
     [&] { return JoinLines(hex.mid(0, 10)) + hex[10].left(20); }, "10"},
    {"S-record with a bad checksum", "sum.srec",
     [&] {
       QList<QByteArray> lines = srec;
       lines[3] = WithLastDigitChanged(lines[3]);
       return JoinLines(lines);
     },
     "3"},
    {"empty binary", "empty.bin", [] { return QByteArray(); }, nullptr},
    {"HEX of its end record alone", "end.hex", [] { return QByteArray(":00000001FF\n"); }, nullptr},
  };
  StartWithDemo();
  const QString program = ElfApi::GetProgramPath();
  const QString data = CProject::Instance()->GetDataFilePath();
  const QStringList functions = FunctionRows();
  ASSERT_GT(functions.size(), 20) << "the demo's functions are shown";
  const QStringList recent = m_window->GetRecentPrograms();
  const I64 firstWord = ReadU32(0);
  for (const BadFile& f : files) {
    const QString path = Write(f.name, f.text());
    const QString reason = f.reason ? QString(kCorrupt).arg(path, f.reason)
                                    : QString("Could not open file %1: the file holds no data.").arg(path);
    for (const QString& line : {QString("File.Open \"%1\"").arg(path), QString("File.Load \"%1\" 0x0").arg(path)}) {
      const std::string what = std::string(f.what) + ", " + line.toStdString();
      TakeJobs();
      QStringList boxes;
      ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
        boxes << box->GetText();
        box->GetButtonBox()->buttons().first()->click();
      });
      const QString before = DrainedConsoleText();
      m_window->SetProgramOpenFlags(PROGRAM_OPEN_BY_USER);
      CConsoleWindow::ExecuteCommand(line);
      Run({});
      EXPECT_EQ(boxes.join('|').toStdString(),
                QString("Cannot open \"%1\" as the program:\n%2").arg(path, reason).toStdString())
        << what;
      EXPECT_TRUE(ConsoleSince(before).contains(reason)) << what << "\n" << ConsoleSince(before).toStdString();
      EXPECT_EQ(ElfApi::GetProgramPath(), program) << what;
      EXPECT_EQ(CProject::Instance()->GetDataFilePath(), data) << what;
      EXPECT_EQ(FunctionRows(), functions) << what;
      EXPECT_EQ(m_window->GetRecentPrograms(), recent) << what;
      EXPECT_EQ(CDevice::Instance()->GetBreakpointCount(), 1u) << what;
      EXPECT_TRUE(CDevice::Instance()->Halted.load()) << what;
      const auto jobs = TakeJobs();
      for (U32 type : {U32(JT_RESET), U32(JT_WRITE_MEM), U32(JT_END_DOWNLOAD), U32(JT_RESET_TARGET_EXEC_STATE),
                       U32(JT_CONTINUE)})
        EXPECT_TRUE(JobsOf(jobs, type).empty()) << what << ": job " << type;
      EXPECT_EQ(ReadU32(0), firstWord) << what;
    }
  }
  // The demo itself still opens and keeps its breakpoint.
  CConsoleWindow::ExecuteCommand(QString("File.Open \"%1\"").arg(Elf()));
  Run({});
  EXPECT_EQ(FunctionRows(), functions);
  EXPECT_EQ(CDevice::Instance()->GetBreakpointCount(), 1u);
}

struct PartialLoad {
  const char* what;
  std::function<QString()> file;  // written at the case's start
  const char* line;               // %1 the file's path
  std::function<QString(const QString&)> warning;
  U32 address;   // a word the load writes
  U32 expected;  // its value afterwards
};

// Files that load only in part: the loaded part reaches the target, and a
// warning naming the file says what was left out. An image larger than the
// memory is analysed for code only where the device has memory.
TEST_F(DataFiles, APartialLoadSaysWhatItLeftOut)
{
  TARSUS_REQUIRE_FIRMWARE();
  const QList<QByteArray> hex = Lines("hex");
  // The firmware's image four times over, from 0x3F0000: its last 64 KB lie beyond the 4 MB of flash.
  QByteArray image = Read(Firmware("demo_mps2_soft_O0_d5", "bin"));
  ASSERT_GT(image.size(), 256);
  const QByteArray firmwareStart = image.left(4);
  while (image.size() < 0x20000)
    image += image;
  image.resize(0x20000);
  const U32 firstWord = qFromLittleEndian<U32>(reinterpret_cast<const uchar*>(firmwareStart.constData()));
  const auto notWritten = [](const QString& path) {
    return QString("%1: 65536 bytes between 0x00400000 and 0x0040ffff were not written: "
                   "the target has no writable memory there")
      .arg(path);
  };
  const PartialLoad cases[] = {
    {"HEX cut at a record's end",
     [&] { return Write("cut.hex", JoinLines(hex.mid(0, 16))); }, "File.Load \"%1\"",
     [](const QString& path) {
       return QString("File %1 ends without its end-of-file record: it may have been cut short, "
                      "and only the 256 bytes before the cut are read")
         .arg(path);
     },
     0, firstWord},
    {"binary beyond the flash, Target.LoadMemory", [&] { return Write("big.bin", image); },
     "Target.LoadMemory \"%1\" 0x3F0000", notWritten, 0x3F0000, firstWord},
    {"HEX beyond the flash, File.Load", [&] { return Write("big.hex", HexOf(image, 0x3F0000)); }, "File.Load \"%1\"",
     notWritten, 0x3F0000, firstWord},
  };
  StartWithDemo();
  for (const PartialLoad& c : cases) {
    const QString path = c.file();
    const QString before = DrainedConsoleText();
    TakeJobs();
    CConsoleWindow::ExecuteCommand(QString(c.line).arg(path));
    Run({});
    const QString console = ConsoleSince(before);
    EXPECT_TRUE(console.contains(c.warning(path))) << c.what << "\n" << console.toStdString();
    EXPECT_EQ(JobsOf(TakeJobs(), JT_END_DOWNLOAD).size(), 1u) << c.what;
    EXPECT_EQ(ReadU32(c.address), I64(c.expected)) << c.what;
  }
  // The image opened last reaches beyond the device's memory: its code is
  // analysed only where the device has memory.
  ASSERT_EQ(CProject::Instance()->GetDataFilePath(), Path("big.hex"));
  ASSERT_EQ(Core::GetImageBounds().highestEnd, 0x410000u);
  m_window->ReanalyzeProgramCode();
  CORE_INST_INFO info{};
  int inside = 0;
  for (U32 address = 0x3F0000; address < 0x400000; address += 2)
    inside += Core::GetCachedInstInfo(&info, address) == 0 ? 1 : 0;
  EXPECT_GT(inside, 0) << "the image in the flash is analysed";
  int beyond = 0;
  for (U32 address = 0x400000; address < 0x410000; address += 2)
    beyond += Core::GetCachedInstInfo(&info, address) == 0 ? 1 : 0;
  EXPECT_EQ(beyond, 0) << "the image beyond the flash is not analysed";
}

}  // namespace
