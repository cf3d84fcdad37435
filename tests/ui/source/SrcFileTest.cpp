// Source file records on every firmware variant: the status word, the tool
// tip's rows, and the "OpenDocument" item of the user file.
#include "core/GuiThread.h"
#include "core/NumberText.h"
#include "core/TextUtils.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/CodeAnalyses.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "ui/framework/ToolTip.h"
#include "ui/source/SrcFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace tarsus::test {
namespace {

// The tool tip's rows as "name=value" texts.
QStringList SrcFileTipRows()
{
  // The tool tip is one shared object that keeps the rows of the last file that filled it, so call
  // GetToolTip() on the file under test first. Names and values are paired by index.
  const CToolTip* tip = CToolTip::Instance();
  QStringList rows;
  for (int i = 0; i < tip->GetNames().size(); ++i)
    rows << tip->GetNames().at(i) + "=" + tip->GetValues().at(i);
  return rows;
}

// The size as hex followed by the plain decimal number, so a size of 16 ends in " (16)".
QString SrcFileSizeText(U32 size)
{
  return FormatHex(size, 0, true, true) + " (" + QString::number(size) + ")";
}

TEST(SrcFile, DefaultAndEmptyPath)
{
  const CSrcFile empty("");
  // Without code the range is inverted, start above end, so no address can lie inside it.
  EXPECT_EQ(empty.startAddr, 0xFFFFFFFFu);
  EXPECT_EQ(empty.endAddr, 0u);
  EXPECT_FALSE(empty.HasCode());
  EXPECT_EQ(empty.fileNo, 0u);
  EXPECT_TRUE(empty.path.isEmpty());
  EXPECT_EQ(empty.GetStatusText(), "missing");
  EXPECT_EQ(empty.GetDocLineCount(), 0u);
}

// A file the debug information names by another path is known by that name.
TEST(SrcFile, KnownNameThroughAFileAlias)
{
  // The first path is the one in the debug information, the second is where the file lies now. The
  // record is opened by the second and takes its known name from the first.
  CFileFinder::Instance()->AddFileAlias("/build/old/startup.c", "/work/new/Renamed.c");
  const CSrcFile renamed("/work/new/Renamed.c");
  EXPECT_EQ(renamed.fileName, "Renamed.c");
  EXPECT_EQ(renamed.knownFileName, "startup.c");
  EXPECT_EQ(renamed.suffix, "c");
  EXPECT_EQ(renamed.cleanedPath, "/work/new/Renamed.c");
  // Without an alias the known name is the file's own name, its upper-case suffix kept.
  EXPECT_EQ(CSrcFile("/work/new/Other.C").knownFileName, "Other.C");
  // The finder is shared by the whole process, so the alias would otherwise stay for later tests.
  CFileFinder::Instance()->Clear();
}

TEST(SrcFile, StatusAndToolTipOnEveryVariant)
{
  TARSUS_REQUIRE_FIRMWARE();
  RecordGuiThread();  // instructions are counted on the GUI thread only
  int headers = 0;
  for (const FirmwareVariant& v : Variants()) {
    SCOPED_TRACE(v.name);
    // Lives for one pass of the loop, so ids and ranges are read again for each variant.
    LoadedVariant store(v);
    ASSERT_TRUE(store.Ok());
    const QString mainPath = QString::fromStdString(SourceDir()) + "demo/main.c";

    // A compiled file: the store's numbers, and no "Lines" while not open.
    const CSrcFile compiled(mainPath);
    ASSERT_TRUE(compiled.exists);
    ASSERT_TRUE(compiled.HasCode());
    const U32 id = ElfApi::GetSrcFileId(mainPath);
    const CAddrRange range = ElfApi::GetSrcFileAddrRange(id);
    EXPECT_EQ(compiled.fileNo, id);
    EXPECT_EQ(compiled.startAddr, range.start);
    // The end is exclusive: a start of 0x100 and a size of 0x20 give 0x120.
    EXPECT_EQ(compiled.endAddr, range.start + range.size);
    EXPECT_EQ(compiled.codeSize, ElfApi::GetSrcFileCodeSize(id));
    EXPECT_EQ(compiled.instCount, ElfApi::GetSrcFileInstCount(id));
    EXPECT_GT(compiled.instCount, 0u);
    EXPECT_EQ(compiled.srcLocCount, ElfApi::GetSrcFileLineCount(id));
    EXPECT_EQ(compiled.fileName, "main.c");
    EXPECT_EQ(compiled.knownFileName, "main.c");
    EXPECT_EQ(compiled.suffix, "c");
    EXPECT_FALSE(compiled.fileType.isEmpty());
    EXPECT_EQ(compiled.fileType, compiled.fileType.toLower());
    // The call returns the title and also fills the shared tool tip that the next checks read.
    EXPECT_EQ(compiled.GetToolTip(), "main.c");
    EXPECT_EQ(CToolTip::Instance()->GetText(), "main.c");
    EXPECT_EQ(SrcFileTipRows(), QStringList({"Type=" + compiled.fileType, "Status=compiled",
                                             "Size=" + SrcFileSizeText(compiled.codeSize),
                                             "Instructions=" + FormatDecimalUInt(compiled.instCount, true)}));
    // "Lines" while the source window has the file open.
    CSrcFile::SetDocLineCountSource([&](const QString& path) -> U32 { return path == mainPath ? 123 : 0; });
    // Called for its effect on the rows. The record was made before the line count source was set,
    // so the count is asked for when the tip is filled.
    compiled.GetToolTip();
    EXPECT_EQ(SrcFileTipRows().at(2), "Lines=123");
    // The source outlives this pass, while its lambda refers to the local mainPath, so it must be
    // reset here.
    CSrcFile::SetDocLineCountSource(nullptr);

    // A header without code.
    for (const QString& path : ElfApi::GetSrcFilePaths()) {
      const CSrcFile header(path);
      if (!header.exists || header.HasCode() || header.suffix != "h")
        continue;
      // One header per variant is enough; the total shows after the loop that this branch ran at
      // all.
      ++headers;
      EXPECT_EQ(header.GetStatusText(), "included") << path.toStdString();
      header.GetToolTip();
      EXPECT_EQ(SrcFileTipRows(), QStringList({"Type=" + header.fileType, "Status=included"}));
      break;
    }

    // A file with code moved away: still "Size" and "Instructions".
    QTemporaryDir dir;
    const QString copy = dir.filePath("main.c");
    ASSERT_TRUE(QFile::copy(mainPath, copy));
    // Copying and then removing leaves a path named main.c that certainly does not exist.
    ASSERT_TRUE(QFile::remove(copy));
    const CSrcFile missing(copy);
    EXPECT_FALSE(missing.exists);
    EXPECT_EQ(missing.fileNo, id) << "found by its file name";
    // A missing file is reported as such even though its name still leads to compiled code.
    EXPECT_EQ(missing.GetStatusText(), "missing");
    missing.GetToolTip();
    EXPECT_EQ(SrcFileTipRows(), QStringList({"Type=" + missing.fileType, "Status=missing",
                                             "Size=" + SrcFileSizeText(missing.codeSize),
                                             "Instructions=" + FormatDecimalUInt(missing.instCount, true)}));
  }
  EXPECT_GT(headers, 0) << "no variant has a header without code";
}

TEST(SrcFile, OpenDocumentItem)
{
  EXPECT_EQ(CSrcFile::GetUserSettingNames(), QStringList({"OpenDocument", "FilePath", "Line"}));
  EXPECT_EQ(CSrcFile::GetUserSettingId("FilePath"), 1);
  // Names are case-sensitive, and 3, one past the last index, means not found.
  EXPECT_EQ(CSrcFile::GetUserSettingId("filepath"), 3);
  EXPECT_EQ(CSrcFile::GetUserSettingName(2), "Line");
  EXPECT_EQ(CSrcFile::GetUserSettingName(3), "");

  CSrcFile written;
  written.path = "/src/app/main.c";
  written.fileName = "main.c";
  written.sliderPos = -1;
  const QString line = written.WriteUserSettings();
  EXPECT_EQ(line, "OpenDocument=\"main.c\", FilePath=\"/src/app/main.c\", Line=-1");

  // "taken" counts the items applied: the path and the line, not the document name, so three items
  // give 2. Order and spaces do not matter, and commas or equals signs inside quotes do not split.
  // "Line=many" still counts and sets 0, while a line not starting with an exact "OpenDocument"
  // item that has a value takes nothing.
  const struct {
    const char* line;
    int taken;
    const char* path;
    int slider;
  } cases[] = {
      {"OpenDocument=\"main.c\", FilePath=\"/src/app/main.c\", Line=-1", 2, "/src/app/main.c", -1},
      {"OpenDocument=\"x.c\", Line= 17 , FilePath = \"/a/x.c\"", 2, "/a/x.c", 17},
      {"OpenDocument=\"a,b.c\", FilePath=\"/src/a,b.c\", Line=3", 2, "/src/a,b.c", 3},
      {"OpenDocument=\"a.c\", FilePath=\"/src/a=b.c\", Line=4", 2, "/src/a=b.c", 4},
      {"OpenDocument=\"a.c\", Line=many", 1, "", 0},
      {"OpenDocument", 0, "", 0},
      {"opendocument=\"a.c\", FilePath=\"/a.c\"", 0, "", 0},
      {"", 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    CSrcFile read;
    // No case expects 99, so it tells an untouched slider from one set to 0.
    read.sliderPos = 99;
    EXPECT_EQ(read.ReadUserSettings(c.line), c.taken);
    EXPECT_EQ(read.path, c.path);
    EXPECT_TRUE(read.fileName.isEmpty()) << "the file name item is not applied";
    if (c.taken > 0)
      EXPECT_EQ(read.sliderPos, c.slider);
    else
      EXPECT_EQ(read.sliderPos, 99);
  }
}

}  // namespace
}  // namespace tarsus::test
