/*
 * Checks how paths are sorted into kinds by extension or, for files without one, by content, and
 * then how paths are taken apart and files are read and written. Tables and plain calls cover the
 * text rules. The parts that need real files make them in a QTemporaryDir, which is removed with
 * the test. The ELF checks share a fixture that copies firmware under new names, so that the same
 * bytes are judged with and without an extension.
 */
#include "core/FileTypes.h"
#include "core/PathUtils.h"

#include "tests/support/Firmware.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

TEST(FileTypes, PatternsMatchLowerCaseExtensions)
{
  // The path's extension is lowered before it is compared, the pattern is not. So "*.txt" finds
  // a.TXT, while "*.TXT" does not find even its own spelling.
  EXPECT_TRUE(IsElfFile("FIRMWARE.ELF"));
  EXPECT_TRUE(IsElfFile("a/b.axf"));
  EXPECT_FALSE(MatchesFileFilter("a.TXT", "*.TXT"));
  EXPECT_TRUE(MatchesFileFilter("a.TXT", "*.txt"));
  EXPECT_TRUE(MatchesFileFilter("noext", "*.c "));  // the empty part matches no extension
  EXPECT_FALSE(MatchesFileFilter("noext", "*.c"));

  // Expected answers, in the order of the checks below. The kinds overlap: .hex, .srec and .mot
  // are both hex and program, .bin is program and bin but not hex, and .elf is program alone.
  const struct {
    const char* path;
    bool svd, hex, program, source, project, document, library, bin;
  } cases[] = {
    {"regs.svd", true, false, false, false, false, false, false, false},
    {"regs.XML", true, false, false, false, false, false, false, false},
    {"a.hex", false, true, true, false, false, false, false, false},
    {"a.srec", false, true, true, false, false, false, false, false},
    {"a.mot", false, true, true, false, false, false, false, false},
    {"a.BIN", false, false, true, false, false, false, false, true},
    {"a.elf", false, false, true, false, false, false, false, false},
    {"main.Cpp", false, false, false, true, false, false, false, false},
    {"start.s", false, false, false, true, false, false, false, false},
    {"demo.tdebug", false, false, false, false, true, false, false, false},
    {"manual.pdf", false, false, false, false, false, true, false, false},
    {"plugin.so", false, false, false, false, false, false, true, false},
    {"plugin.dll", false, false, false, false, false, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsSvdFile(c.path), c.svd);
    EXPECT_EQ(IsHexFile(c.path), c.hex);
    EXPECT_EQ(IsProgramFile(c.path), c.program);
    EXPECT_EQ(IsSourceFile(c.path), c.source);
    EXPECT_EQ(IsProjectFile(c.path), c.project);
    EXPECT_EQ(IsDocumentFile(c.path), c.document);
    EXPECT_EQ(IsLibraryFile(c.path), c.library);
    EXPECT_EQ(IsBinFile(c.path), c.bin);
  }
}

TEST(FileTypes, DialogFilters)
{
  EXPECT_EQ(GetOpenFileFilter(),
            "All Files (*);;Source Files (*.h *.c *.hpp *.cpp *.s);;"
            "Data Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf);;Project Files (*.tdebug);;");
  // The load filter leaves out *.bin, which the open and program filters carry.
  EXPECT_EQ(GetLoadFileFilter(), "Data Files (*.mot *.srec *.hex *.elf *.out *.axf)");
  EXPECT_EQ(GetProjectFileFilter(), "Project Files (*.tdebug)");
  // The program wizard's filter and the file worker's extensions are these.
  EXPECT_EQ(GetProgramFileFilter(), "Data Files (*.bin *.mot *.srec *.hex *.elf *.out *.axf)");
  EXPECT_EQ(GetProgramFilePatterns(), "*.bin *.mot *.srec *.hex *.elf *.out *.axf");
}

TEST(FileTypes, NamesAndLanguages)
{
  // Takes the bare extension without a dot, in either case. An unknown one gives an empty name:
  // asm has none, though GetSourceLanguage knows it as 4.
  EXPECT_EQ(GetFileTypeName("AXF"), "Executable and Linkable Format File");
  EXPECT_EQ(GetFileTypeName("bin"), "Binary Data FIle");
  EXPECT_EQ(GetFileTypeName("srec"), "S-Record File");
  EXPECT_EQ(GetFileTypeName("kestrel"), "Kestrel Script file");
  EXPECT_EQ(GetFileTypeName("asm"), "");
  EXPECT_EQ(GetSourceLanguage("HPP"), 2);
  EXPECT_EQ(GetSourceLanguage("h"), 1);
  EXPECT_EQ(GetSourceLanguage("S"), 3);
  EXPECT_EQ(GetSourceLanguage("asm"), 4);
  EXPECT_EQ(GetSourceLanguage("txt"), 0);
  EXPECT_EQ(GetDllSuffix(), "so");
}

class ElfByContent : public testing::Test {
protected:
  // QFile::copy does not overwrite, so a name can be used once per test. A failed copy is reported
  // but does not stop the test.
  QString CopyWithoutExtension(const QString& from, const QString& name)
  {
    const QString to = dir.filePath(name);
    EXPECT_TRUE(QFile::copy(from, to)) << from.toStdString();
    return to;
  }
  QTemporaryDir dir;
};

TEST_F(ElfByContent, OnlyA32BitLittleEndianElfWithoutExtensionCounts)
{
  TARSUS_REQUIRE_FIRMWARE();
  const auto* le = tarsus::test::FindFirmware("demo_O0_d5");
  const auto* be = tarsus::test::FindFirmware("demo_be_O0_d4");
  ASSERT_TRUE(le && be);
  EXPECT_TRUE(IsElfFile(CopyWithoutExtension(QString::fromStdString(le->Elf()), "app")));
  EXPECT_FALSE(IsElfFile(CopyWithoutExtension(QString::fromStdString(be->Elf()), "big")));
  // On a 64-bit host the running test program serves as the 64-bit sample.
  EXPECT_FALSE(IsElfFile(CopyWithoutExtension("/proc/self/exe", "host64")));
  // The same bytes that passed as "app" are refused under .txt: here the extension decides.
  EXPECT_FALSE(IsElfFile(CopyWithoutExtension(QString::fromStdString(le->Elf()), "app.txt")));
  EXPECT_FALSE(IsElfFile(dir.filePath("missing")));
  EXPECT_FALSE(IsElfFile(""));

  // A dot in a directory name is no extension of the file.
  ASSERT_TRUE(QDir(dir.path()).mkdir("build.d"));
  EXPECT_TRUE(IsElfFile(CopyWithoutExtension(QString::fromStdString(le->Elf()), "build.d/app")));
}

TEST_F(ElfByContent, ShortFileAndFifoAreNoElfFiles)
{
  const QString shortFile = dir.filePath("short");
  QFile f(shortFile);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Seven bytes of a correct start: the magic, then 1 for 32-bit, 1 for little-endian and 1 for
  // the version. The header ends too early to count. The literal is split because "\x7FE" would
  // take the E as another hex digit.
  f.write("\x7F" "ELF\x01\x01\x01", 7);
  f.close();
  EXPECT_FALSE(IsElfFile(shortFile));

  // Reading a FIFO would block until a writer comes: it is not read at all.
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  EXPECT_FALSE(IsElfFile(fifo));
  EXPECT_TRUE(ReadFileBytes(fifo, 12).isEmpty());
  EXPECT_TRUE(ReadTextFile(fifo).isEmpty());
}

TEST(PathUtils, Slashes)
{
  // Backslashes become slashes and runs shrink to one, even at the start, so a share path keeps a
  // single leading slash.
  EXPECT_EQ(NormalizeSlashes("C:\\prj\\\\out\\a.elf"), "C:/prj/out/a.elf");
  EXPECT_EQ(NormalizeSlashes("\\\\server\\share"), "/server/share");
  EXPECT_EQ(NormalizeSlashes("a///b"), "a/b");
  EXPECT_EQ(CleanPath("C:\\logs\\\\run.log"), "C:/logs/run.log");
  // The "." goes, ".." takes b with it, and the closing slash is dropped, which leaves a/c.
  EXPECT_EQ(CleanPath("a/./b/../c/"), "a/c");
}

TEST(PathUtils, DriveLettersAndRelativePaths)
{
  EXPECT_EQ(GetDriveLetter("C:/x"), "C");
  // A drive letter is a letter before the colon; nothing or a digit there gives none.
  EXPECT_EQ(GetDriveLetter(":x"), "");
  EXPECT_EQ(GetDriveLetter("1:x"), "");
  EXPECT_EQ(GetDriveLetter("/usr/bin"), "");
  EXPECT_FALSE(IsRelativePath("C:/x"));
  EXPECT_FALSE(IsRelativePath("c:x"));
  EXPECT_FALSE(IsRelativePath("/usr/bin"));
  EXPECT_TRUE(IsRelativePath("src/a.c"));

  // The base may end in a slash or contain "." parts. A path equal to the base gives an empty
  // text, and one outside it comes back unchanged.
  EXPECT_EQ(MakeRelativePath("C:/p/src/a.c", "C:/p"), "src/a.c");
  EXPECT_EQ(MakeRelativePath("C:/p/src/a.c", "C:/p/"), "src/a.c");
  EXPECT_EQ(MakeRelativePath("C:/p", "C:/p"), "");
  EXPECT_EQ(MakeRelativePath("/a/b/c.c", "/x"), "/a/b/c.c");
  EXPECT_EQ(MakeRelativePath("/a/b/c.c", "/"), "a/b/c.c");
  EXPECT_EQ(MakeRelativePath("/a/b/c.c", "/a/./b"), "c.c");
}

TEST(PathUtils, NamesOfPaths)
{
  EXPECT_EQ(GetFileName("dir/sub\\name.c"), "name.c");
  EXPECT_EQ(GetFileName("name.c"), "name.c");
  EXPECT_EQ(GetFileName(""), "");
  EXPECT_EQ(GetFileName("dir/"), "");
  EXPECT_EQ(GetDirectory("/a/b/c.c"), "/a/b");
  // A bare name lies in ".", but an empty path has no directory at all.
  EXPECT_EQ(GetDirectory("c.c"), ".");
  EXPECT_EQ(GetDirectory(""), "");
  // The extension starts after the last dot of the file name, so a dot in a directory name does
  // not count. Its case is kept.
  EXPECT_EQ(GetFileExtension("a.tar.gz"), "gz");
  EXPECT_EQ(GetFileExtension("Makefile"), "");
  EXPECT_EQ(GetFileExtension("my.dir/app"), "");
  EXPECT_EQ(GetFileExtension("my.dir\\app.Elf"), "Elf");
}

TEST(PathUtils, FilesOnDisk)
{
  QTemporaryDir dir;
  const QString file = dir.filePath("t.txt");
  EXPECT_FALSE(FileExists(file));
  EXPECT_FALSE(GetFileModificationTime(file).isValid());
  EXPECT_TRUE(CanCreateFile(file));
  EXPECT_FALSE(QFile::exists(file)) << "the probe file is removed again";
  EXPECT_FALSE(CanCreateFile(dir.filePath("no/such/dir/t.txt")));

  // With true, a lone line feed is written as CR LF and an existing CR LF is not doubled, so these
  // six characters become seven bytes.
  WriteTextFile(file, "a\nb\r\nc", true);
  EXPECT_TRUE(FileExists(file));
  EXPECT_FALSE(FileExists(dir.path())) << "a directory is no file";
  EXPECT_TRUE(GetFileModificationTime(file).isValid());
  // A count of 0 means the whole file. A count above the file's size is no error and gives the
  // seven bytes there are.
  EXPECT_EQ(ReadFileBytes(file, 0), QByteArray("a\r\nb\r\nc"));
  EXPECT_EQ(ReadFileBytes(file, 4), QByteArray("a\r\nb"));
  EXPECT_EQ(ReadFileBytes(file, 100), QByteArray("a\r\nb\r\nc"));
  EXPECT_EQ(ReadTextFile(file), "a\nb\nc");

  // With false the text goes out as it stands. The earlier contents are replaced, not added to.
  WriteTextFile(file, "x\r\ny", false);
  EXPECT_EQ(ReadFileBytes(file, 0), QByteArray("x\r\ny"));
  EXPECT_TRUE(ReadFileBytes(dir.filePath("missing"), 0).isEmpty());
  EXPECT_TRUE(ReadTextFile(dir.filePath("missing")).isEmpty());
  WriteTextFile(dir.filePath("no/such/dir/t.txt"), "x", false);  // left alone, no crash
}

// A source document is read whole up to the limit and not at all past it,
// its line ends made Unix ones.
TEST(PathUtils, SourceDocumentsUpToTheLimit)
{
  QTemporaryDir dir;
  struct Case {
    QByteArray bytes;
    qint64 limit;
    QString text;
  };
  const QByteArray big(300000, 'x');
  // The limit counts bytes before line ends are converted: "a\r\nb" passes at 4 but is refused at
  // 3, although its converted text has three characters.
  for (const Case& c : {Case{"a\r\nb", 4, "a\nb"}, Case{"a\r\nb", 3, ""}, Case{"", 10, ""},
                        Case{big, big.size(), QString::fromLatin1(big)}, Case{big, big.size() - 1, ""}}) {
    SCOPED_TRACE(c.bytes.size());
    const QString path = dir.filePath("doc.c");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(c.bytes);
    file.close();
    EXPECT_EQ(ReadSourceDocument(path, c.limit), c.text);
  }
  EXPECT_TRUE(ReadSourceDocument(dir.path(), 100).isEmpty()) << "a directory is no document";
  EXPECT_TRUE(ReadSourceDocument(dir.filePath("missing.c"), 100).isEmpty());
}

}  // namespace
