// Program data files: the cross tools' HEX, S-record and binary copies of the
// firmware read back into the bytes of the ELF's load segments; the record
// formats' rules on small hand-made files; saving as raw binary.
#include "core/ErrorTable.h"
#include "core/ProgressOutput.h"
#include "plugins/include/CorePluginApi.h"
#include "symbols/elf/Elf.h"
#include "symbols/elf/ElfReloc.h"
#include "symbols/files/FileWorker.h"
#include "symbols/files/StoreAccess.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/MessageCapture.h"
#include "tests/support/QtMessages.h"
#include "tests/symbols/elf/ElfImageBuilder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <map>

namespace tarsus::test {
namespace {

using KFile::CFileWorker;

// Progress reports as "message", "start 0 N", "value N", "end".
QStringList g_progress;
const PROGRESS_OUTPUT kProgress = {
  [](const QString& text) { g_progress.append(text); },
  [](int minimum, int maximum) { g_progress.append(QString("start %1 %2").arg(minimum).arg(maximum)); },
  [](int value) { g_progress.append(QString("value %1").arg(value)); },
  [] { g_progress.append("end"); }};

class FileWorker : public testing::Test {
protected:
  // Runs once per suite, so again for RecordFiles and FirmwareCopies, which inherit it; ERR_Init
  // has to bear repeated calls in one process.
  static void SetUpTestSuite() { ERR_Init(); }
  void SetUp() override
  {
    ASSERT_TRUE(dir.isValid());
    g_progress.clear();
    SetProgressOutput(&kProgress);
  }
  void TearDown() override { SetProgressOutput(nullptr); }

  QString Write(const QString& name, const QByteArray& bytes)
  {
    const QString path = dir.filePath(name);
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT needs a void function. The file is closed on return,
    // so a reader finds the bytes on disk.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  static QMemBlocks Read(const QString& path, I64 base = -1) { return CFileWorker::Instance()->ReadFile(path, base); }
  // Blocks as "0xADDR:0xVADDR:hexbytes" texts.
  static QStringList Texts(const QMemBlocks& blocks)
  {
    QStringList texts;
    for (const CMemBlock& b : blocks) {
      // size repeats the length of data and must agree with it; checked here for each block that a
      // test turns into text.
      EXPECT_EQ(b.size, static_cast<U32>(b.data.size()));
      texts.append(QString("0x%1:0x%2:%3").arg(b.address, 0, 16).arg(b.virtualAddress, 0, 16).arg(QString(b.data.toHex())));
    }
    return texts;
  }

  QTemporaryDir dir;
  QObject receiver;  // ends the test's connections
  MessageCapture messages;
  QtMessages qtMessages;
};

// --- Record files against their rules.

struct RecordCase {
  const char* name;
  const char* file;       // name with its extension
  const char* text;
  const char* blocks;     // the blocks' texts joined by " ", or "" for none
  // Counted from 0 with blank lines left out: in the case "third record bad" the S6 record is the
  // fourth line of the text and gives 2.
  int corruptLine;        // -1: no error
  bool cutShort = false;  // a HEX file with data and no end-of-file record: warned of
};

class RecordFiles : public FileWorker, public testing::WithParamInterface<RecordCase> {};

TEST_P(RecordFiles, ReadAsTheRulesSay)
{
  const RecordCase& c = GetParam();
  const QString path = Write(c.file, c.text);
  messages.Clear();
  EXPECT_EQ(Texts(Read(path)).join(" "), QString(c.blocks)) << c.name;
  if (c.cutShort) {
    ASSERT_EQ(messages.Texts().size(), 1) << c.name;
    EXPECT_TRUE(messages.Texts()[0].contains(QString("%1 ends without its end-of-file record").arg(path)))
      << messages.Texts()[0].toStdString();
  } else if (c.corruptLine < 0) {
    EXPECT_TRUE(messages.Texts().isEmpty()) << messages.Texts().join("\n").toStdString();
  } else {
    ASSERT_EQ(messages.Texts().size(), 1) << c.name;
    const QString expected = QString("Could not open file %1: file contains corrupt data record at line %2")
                               .arg(path)
                               .arg(c.corruptLine);
    EXPECT_TRUE(messages.Texts()[0].contains(expected)) << messages.Texts()[0].toStdString();
    EXPECT_TRUE(messages.Texts()[0].contains("5094")) << messages.Texts()[0].toStdString();
  }
}

// An S1 record with count 07 has two bytes of address, four of data and one of checksum:
// 07+01+00+AA+BB+CC+DD is 316 in hex, and the complement of 16 is E9. In HEX the bytes and the
// checksum add up to 0: 04+01+11+22+33+44 is AF, and 51 makes 100. A later record wins where two
// overlap: EEFF at 0x103 replaces DD. Extended linear 0800 means 0x0800 times 0x10000, segment
// 1000 means 0x1000 times 16. One bad record costs all blocks. Extensions are matched with their
// case, so a.HEX gives nothing.
INSTANTIATE_TEST_SUITE_P(
  Formats, RecordFiles,
  testing::Values(
    RecordCase{"S1 data", "a.srec", "S1070100AABBCCDDE9\n", "0x100:0x100:aabbccdd", -1},
    RecordCase{"S2 and S3 addresses", "a.mot", "S2090100001122334455F6\nS30900100000AABBCCDDD8\n",
               "0x10000:0x10000:1122334455 0x100000:0x100000:aabbccdd", -1},
    RecordCase{"lower-case digits", "a.srec", "S1070100aabbccdde9\n", "0x100:0x100:aabbccdd", -1},
    RecordCase{"touching and overlapping records join", "a.srec",
               "S1050100AABB94\nS1050102CCDD4E\nS1050103EEFF09\n", "0x100:0x100:aabbcceeff", -1},
    RecordCase{"first record bad", "a.srec", "S1070100AABBCCDDE8\nS1050102CCDD4E\n", "", 0},
    RecordCase{"blank lines before the bad record", "a.srec", "\n\n  \r\nS1070100AABBCCDDE8\n", "", 0},
    RecordCase{"third record bad", "a.srec", "S0030000FC\n\nS1050100AABB94\nS6030000FC\n", "", 2},
    RecordCase{"S9 of 10 characters", "a.srec", "S1050100AABB94\nS9030000FC\n", "0x100:0x100:aabb", -1},
    RecordCase{"header and start only", "a.srec", "S0030000FC\nS9030000FC\n", "", -1},
    RecordCase{"trailing blank", "a.srec", "S1050100AABB94 \n", "", 0},
    RecordCase{"CR line ends and no last line end", "a.srec", "S1050100AABB94\r\nS1050102CCDD4E",
               "0x100:0x100:aabbccdd", -1},
    RecordCase{"record too short for its address", "a.srec", "S3030000FC\n", "", 0},
    RecordCase{"HEX data", "a.hex", ":040100001122334451\n:00000001FF\n", "0x100:0x100:11223344", -1},
    RecordCase{"HEX extended linear address", "a.hex", ":020000040800F2\n:040000001122334452\n:00000001FF\n",
               "0x8000000:0x8000000:11223344", -1},
    RecordCase{"HEX extended segment address", "a.hex", ":020000021000EC\n:040000001122334452\n:00000001FF\n",
               "0x10000:0x10000:11223344", -1},
    RecordCase{"HEX data after the end record", "a.hex", ":00000001FF\n:040000001122334452\n",
               "0x0:0x0:11223344", -1},
    RecordCase{"HEX start addresses ignored", "a.hex",
               ":0400000300001000E9\n:0400000508000101ED\n:040000001122334452\n:00000001FF\n", "0x0:0x0:11223344",
               -1},
    RecordCase{"HEX without its end record", "a.hex", ":040000001122334452\n", "0x0:0x0:11223344", -1, true},
    RecordCase{"HEX of no data without its end record", "a.hex", ":020000040800F2\n", "", -1},
    RecordCase{"HEX bad checksum", "a.hex", ":040000001122334453\n", "", 0},
    RecordCase{"HEX record type 6", "a.hex", ":040000001122334452\n:00000006FA\n", "", 1},
    RecordCase{"HEX end record with data", "a.hex", ":0100000100FE\n", "", 0},
    RecordCase{"HEX upper-case extension", "a.HEX", ":040000001122334452\n", "", -1},
    RecordCase{"unknown extension", "a.txt", ":040000001122334452\n", "", -1}));

TEST_F(FileWorker, RecordProgressFollowsTheLines)
{
  // Each line has 14 characters and a line end, 30 bytes in all. The values are the ends of the
  // lines without the line end, 14 and 29, then the whole size.
  const QString path = Write("p.srec", "S1050100AABB94\nS1050102CCDD4E\n");
  Read(path);
  EXPECT_EQ(g_progress, QStringList({"Reading File...", "start 0 30", "value 14", "value 29", "value 30", "end"}));
}

TEST_F(FileWorker, WarningPerInvalidLine)
{
  Read(Write("w.srec", "S6030000FC\nS1050100AABB94\nXYZ\n"));
  // S6 and XYZ each give a warning, so the reading goes on after the first bad line.
  EXPECT_EQ(qtMessages.Texts().count("Discarded invalid record in s-record file"), 2);
}

// --- Raw binary files.

TEST_F(FileWorker, BinaryFiles)
{
  EXPECT_EQ(Texts(Read(Write("empty.bin", QByteArray()))), QStringList({"0x0:0x0:"}));
  EXPECT_EQ(Texts(Read(Write("b.bin", QByteArray("\x01\x02", 2)), 0x08000000)),
            QStringList({"0x8000000:0x0:0102"}));
  EXPECT_TRUE(Read(Write("b.Bin", QByteArray("\x01\x02", 2))).isEmpty());
  EXPECT_TRUE(Read(dir.filePath("missing.bin")).isEmpty());
  EXPECT_TRUE(Read(dir.path() + "/sub.bin").isEmpty());

  // Two full pieces of 1,000,000 bytes and a half one. The pattern repeats every 256 bytes, and
  // 1,000,000 is no multiple of 256, so a piece in the wrong place would be noticed.
  QByteArray big(2500000, '\0');
  for (int i = 0; i < big.size(); ++i)
    big[i] = static_cast<char>(i * 7);
  g_progress.clear();
  const QMemBlocks blocks = Read(Write("big.bin", big));
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(blocks[0].data, big);
  // Here a value follows each piece read, and the full size is reported once more at the end; the
  // saving test below gets its values before each piece.
  EXPECT_EQ(g_progress, QStringList({"Reading File...", "start 0 2500000", "value 1000000", "value 2000000",
                                     "value 2500000", "value 2500000", "end"}));
}

TEST_F(FileWorker, DirectoryIsNoFile)
{
  ASSERT_TRUE(QDir(dir.path()).mkdir("sub.bin"));
  EXPECT_TRUE(Read(dir.path() + "/sub.bin").isEmpty());
}

// --- Saving.

TEST_F(FileWorker, SavingInPieces)
{
  QByteArray bytes(2500000, '\0');
  for (int i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 13);
  QList<QPair<QString, U32>> saved;
  QObject::connect(CFileWorker::Instance(), &CFileWorker::FileSaved, &receiver,
                   [&](const QString& p, U32 n) { saved.append({p, n}); });
  const QString path = dir.filePath("saved.bin");
  EXPECT_EQ(CFileWorker::Instance()->SaveFile(path, reinterpret_cast<const U8*>(bytes.constData()), 2500000), 0);
  // Two pieces: 1,000,000 bytes, then the 1,500,000 that remain.
  EXPECT_EQ(g_progress, QStringList({"Saving File...", "start 0 2500000", "value 0", "value 1000000", "end"}));
  ASSERT_EQ(saved.count(), 1);
  EXPECT_EQ(saved[0].first, path);
  EXPECT_EQ(saved[0].second, 2500000u);
  const QMemBlocks back = Read(path);
  ASSERT_EQ(back.size(), 1);
  EXPECT_EQ(back[0].data, bytes);
}

TEST_F(FileWorker, SavingWhereNoFileCanBeMade)
{
  int saved = 0;
  QObject::connect(CFileWorker::Instance(), &CFileWorker::FileSaved, &receiver, [&] { ++saved; });
  const U8 byte = 1;
  EXPECT_EQ(CFileWorker::Instance()->SaveFile(dir.filePath("no/such/dir/x.bin"), &byte, 1), -1);
  // FileSaved comes after a failure too, so a receiver cannot take its arrival as success; the
  // return value -1 tells.
  EXPECT_EQ(saved, 1);
}

// --- ELF files.

TEST_F(FileWorker, ElfSegmentAtAnotherVirtualAddress)
{
  ElfImageBuilder b;
  const U32 text = b.AddSection({".text", 1, 6, 0, std::vector<U8>{1, 2, 3, 4}});
  ImageSegment seg;
  // The two addresses differ so that a swap would show: the block has to take paddr as its address
  // and vaddr as its virtual address. The message gives the difference in hex without 0x.
  seg.vaddr = 0;
  seg.paddr = 0x08000000;
  seg.filesz = seg.memsz = 4;
  // AddSection returns the index by which the segment names its section, so the section has to be
  // added first.
  seg.section = static_cast<int>(text);
  b.AddSegment(seg);
  const std::vector<U8> image = b.Build();
  const QString path = Write("seg.elf", QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())));
  EXPECT_EQ(Texts(Read(path)), QStringList({"0x8000000:0x0:01020304"}));
  EXPECT_TRUE(qtMessages.Texts().contains("Virtual segment address differs from physical address by 8000000 bytes"))
    << qtMessages.Texts().join("\n").toStdString();
  // Without a "." anywhere the header decides; a dot in a directory name is no extension.
  const QString bare = Write("prog", QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())));
  EXPECT_EQ(Texts(Read(bare)).size(), 1);
  ASSERT_TRUE(QDir(dir.path()).mkdir("my.dir"));
  const QString dotted = Write("my.dir/prog", QByteArray(reinterpret_cast<const char*>(image.data()), int(image.size())));
  EXPECT_EQ(Texts(Read(dotted)).size(), 1);
}

// The load segments of an ELF file as readelf lists them: address -> bytes.
std::map<U64, std::vector<U8>> LoadSegments(const std::string& elf)
{
  std::ifstream in(elf, std::ios::binary);
  const std::vector<U8> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::map<U64, std::vector<U8>> segments;
  // A segment that runs past the end of the file is left out, so the iterators stay inside the
  // bytes read. The key is the physical address, which the blocks are compared by.
  for (const RefSegment& s : ReadelfSegments(elf))
    if (s.type == "LOAD" && s.filesz != 0 && s.offset + s.filesz <= file.size())
      segments[s.paddr].assign(file.begin() + s.offset, file.begin() + s.offset + s.filesz);
  return segments;
}

// The byte at an address of the segments; -1 outside them.
int SegmentByte(const std::map<U64, std::vector<U8>>& segments, U64 address)
{
  // upper_bound gives the first segment that starts above the address, so the one before it is the
  // candidate, as long as segments do not overlap. With four bytes at 0x100, address 0x103 gives
  // the last of them and 0x104 gives -1.
  auto it = segments.upper_bound(address);
  if (it == segments.begin())
    return -1;
  --it;
  return address - it->first < it->second.size() ? it->second[address - it->first] : -1;
}

// Every byte of the blocks lies in a segment and equals it; returns the number of bytes.
U64 CheckAgainstSegments(const QMemBlocks& blocks, const std::map<U64, std::vector<U8>>& segments,
                         const char* what)
{
  U64 bytes = 0;
  for (const CMemBlock& b : blocks) {
    for (int i = 0; i < b.data.size(); ++i) {
      // Added in 64 bits, so an address near the top of 32 bits does not wrap.
      const int expected = SegmentByte(segments, U64(b.address) + U64(i));
      // The byte is compared as unsigned, 0 to 255, so the -1 of an address outside the segments
      // matches none.
      if (expected != static_cast<U8>(b.data[i])) {
        ADD_FAILURE() << what << " byte at 0x" << std::hex << b.address + i << ": " << expected << " expected";
        // Stops at the first difference; a wrong file would otherwise give a failure per byte. The
        // count returned then leaves out this block.
        return bytes;
      }
    }
    bytes += U64(b.data.size());
  }
  return bytes;
}

class FirmwareCopies : public FileWorker, public testing::WithParamInterface<FirmwareVariant> {};

TEST_P(FirmwareCopies, ReadBackTheLoadSegments)
{
  const FirmwareVariant& v = GetParam();
  const std::map<U64, std::vector<U8>> segments = LoadSegments(v.Elf());
  ASSERT_FALSE(segments.empty());
  U64 segmentBytes = 0;
  for (const auto& s : segments)
    segmentBytes += s.second.size();

  // The ELF reader: each block is a segment, or its tail past the headers.
  const QMemBlocks elf = Read(QString::fromStdString(v.Elf()));
  ASSERT_FALSE(elf.isEmpty());
  const U64 elfBytes = CheckAgainstSegments(elf, segments, "ELF");
  // Unsigned: more ELF bytes than segment bytes would wrap to a huge number and fail as well.
  EXPECT_LE(segmentBytes - elfBytes, 0x200u);  // at most the headers of the first segment

  // HEX and S-record copies hold the sections' bytes: each inside a segment.
  for (const char* ext : {"hex", "srec"}) {
    const QMemBlocks blocks = Read(QString::fromStdString(v.Copy(ext)));
    ASSERT_FALSE(blocks.isEmpty()) << ext;
    const U64 bytes = CheckAgainstSegments(blocks, segments, ext);
    // 0x40 is added on the left because a subtraction could wrap below zero.
    EXPECT_GE(bytes + 0x40, elfBytes) << ext;  // only padding between sections may be missing
    // Greater and not equal: a block that starts where the one before ends should have been joined
    // to it.
    for (int i = 1; i < blocks.size(); ++i)
      EXPECT_GT(blocks[i].address, blocks[i - 1].address + blocks[i - 1].size) << ext << ": sorted and joined";
  }

  // The binary copy starts at the lowest section's load address.
  const U32 binBase = elf[0].address;
  const QMemBlocks bin = Read(QString::fromStdString(v.Copy("bin")), binBase);
  ASSERT_EQ(bin.size(), 1);
  EXPECT_EQ(bin[0].address, binBase);
  EXPECT_EQ(bin[0].virtualAddress, 0u);
  for (const CMemBlock& b : elf) {
    ASSERT_LE(U64(b.address - binBase) + U64(b.data.size()), U64(bin[0].data.size()));
    EXPECT_EQ(bin[0].data.mid(int(b.address - binBase), b.data.size()), b.data);
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, FirmwareCopies, testing::ValuesIn(FirmwareVariants()));

TEST_F(FileWorker, CorruptHexCopyNamesItsLine)
{
  TARSUS_REQUIRE_FIRMWARE();
  QFile in(QString::fromStdString(FirmwareVariants().front().Copy("hex")));
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = in.readAll().split('\n');
  ASSERT_GT(lines.size(), 20);
  // Character 10 is the second digit of the first data byte, after the colon, two digits of count,
  // four of address and two of type. It is set to another digit and the checksum stays, so the sum
  // no longer fits. Index 17 counts from 0, as the message does.
  lines[17][10] = lines[17][10] == '0' ? '1' : '0';
  const QString path = Write("corrupt.hex", lines.join('\n'));
  messages.Clear();
  EXPECT_TRUE(Read(path).isEmpty());
  ASSERT_EQ(messages.Texts().size(), 1);
  EXPECT_TRUE(messages.Texts()[0].contains("corrupt data record at line 17")) << messages.Texts()[0].toStdString();
}

// Reading a data file leaves the program file's tables as they were, and the
// program file itself is read from the store's open copy.
TEST_F(FileWorker, DataFileLeavesTheProgramAlone)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant& program = FirmwareVariants().front();
  const FirmwareVariant& data = FirmwareVariants().back();
  ASSERT_EQ(ELF_AddRelocation("0x20000000-0x20001000", 0x100), 0);
  ELF_FILE* file = ELF_Open(program.Elf().c_str(), true);
  ASSERT_NE(file, nullptr);
  const U32 segments = ELF_GetSegmentTableCount();
  const U32 regions = ELF_GetRelocRegionCount();
  ASSERT_GT(segments, 0u);

  static ELF_FILE* s_file;
  static QString s_path;
  s_file = file;
  s_path = QString::fromStdString(data.Elf());  // the store claims the data file's path for the program
  SYMBOL_STORE_ACCESS access{};
  access.GetProgramPath = [] { return s_path; };
  access.GetProgramFile = [] { return s_file; };
  SetSymbolStoreAccess(&access);
  // The path is that of the data file but the store hands out the program file, so getting the
  // program's blocks shows that the open copy was read and not the path. This needs the first and
  // last variants to differ.
  const QMemBlocks fromStore = Read(s_path);
  SetSymbolStoreAccess(nullptr);
  const QMemBlocks programBlocks = Read(QString::fromStdString(program.Elf()));
  EXPECT_EQ(Texts(fromStore), Texts(programBlocks));

  const QMemBlocks other = Read(QString::fromStdString(data.Elf()));
  EXPECT_FALSE(other.isEmpty());
  // The program is open all the while, so reading the data file on its own must leave the current
  // file and both table counts as they were.
  EXPECT_EQ(ELF_CurrentFile.load(), file);
  EXPECT_EQ(ELF_GetSegmentTableCount(), segments);
  EXPECT_EQ(ELF_GetRelocRegionCount(), regions);
  ELF_Close(file);
  // Closing the program empties the segment table, so the counts above came from it.
  EXPECT_EQ(ELF_GetSegmentTableCount(), 0u);
}

TEST_F(FileWorker, BlocksShareTheImageBytes)
{
  // Static, because the blocks point into this array instead of copying it, as the pointer check
  // below shows; the bytes have to outlive them.
  static const U8 bytes[] = {1, 2, 3, 4, 5, 6};
  // In each region the first number becomes the block's address and the second its virtual
  // address: 0x20000000 and 0x08000004 in the second.
  CORE_IMAGE_REGION regions[2] = {{0x08000000, 0x08000000, 4, 0, bytes}, {0x20000000, 0x08000004, 2, 0, bytes + 4}};
  const QMemBlocks blocks = CFileWorker::Instance()->BlocksFromImage(2, regions);
  EXPECT_EQ(Texts(blocks), QStringList({"0x8000000:0x8000000:01020304", "0x20000000:0x8000004:0506"}));
  EXPECT_EQ(reinterpret_cast<const U8*>(blocks[1].data.constData()), bytes + 4);
  // A null array gives no blocks, even with a count of 2.
  EXPECT_TRUE(CFileWorker::Instance()->BlocksFromImage(2, nullptr).isEmpty());
}

}  // namespace
}  // namespace tarsus::test
