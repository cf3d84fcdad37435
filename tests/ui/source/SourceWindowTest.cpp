// The source window offscreen: its documents in the three open modes, found
// by path or name, shown or replaced by the "File not found" text, closed,
// reopened once located, saved and restored; the texts it loads with their
// line ends, line-feed positions and comment-free copies; its line queries
// and the scrolling to the program counter and to a line.
#include "commands/ActionLinking.h"
#include "commands/CommandDispatch.h"
#include "commands/CommandIds.h"
#include "commands/SysVars.h"
#include "core/PathUtils.h"
#include "core/PrefValues.h"
#include "core/SourceTokenizer.h"
#include "core/TextPositions.h"
#include "core/ui/Colors.h"
#include "device/CodeProfile.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/Device.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/SourceText.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/QtMessages.h"
#include "tests/support/TestPrefs.h"
#include "tests/symbols/store/StoreTestSupport.h"
#include "ui/framework/InputDialog.h"
#include "ui/framework/MessageBox.h"
#include "ui/source/SideBar.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

#include <cstring>
#include <functional>

namespace tarsus::test {
namespace {

const char kSrcWinMissingText[] = "Please use the source files window to locate the file manually";

// Line numbers and the expansion bar on, as the window is made.
struct SrcWinTestPrefs : TestPrefs {
  SrcWinTestPrefs()
  {
    Set(PREF_SHOW_SIDEBAR_SRC, 1);
    Set(PREF_LINE_NUMBER_FREQ, 2);
    Set(PREF_SHOW_EXPANSION_BAR, 1);
    Set(PREF_TAB_SPACING, 4);
  }
};

class SourceWindowTest : public testing::Test {
protected:
  SourceWindowTest()
  {
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    window.resize(800, 600);
    window.show();
    window.centralWidget()->layout()->activate();
  }
  ~SourceWindowTest() override { CFileFinder::Instance()->Clear(); }

  QString Write(const QString& name, const QByteArray& bytes)
  {
    const QString path = dir.filePath(name);
    QDir().mkpath(GetDirectory(path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return path;
  }
  // A file of n lines "line i", with a line feed after each.
  QString WriteLines(const QString& name, int n)
  {
    QByteArray bytes;
    for (int i = 1; i <= n; ++i)
      bytes += "line " + QByteArray::number(i) + "\n";
    return Write(name, bytes);
  }
  QStringList TabPaths() const
  {
    QStringList paths;
    for (const CSrcFile& f : window.GetOpenDocs())
      paths << f.path;
    return paths;
  }
  QString EditorText() const { return window.GetTextEditor()->GetText(); }
  QScrollBar* VBar() const { return window.findChild<QScrollBar*>("verticalScrollBar"); }

  GuiRunEnvironment environment;
  SrcWinTestPrefs prefs;
  QTemporaryDir dir;
  CSourceWindow window;
};

TEST_F(SourceWindowTest, NameFormAndEmptyStart)
{
  EXPECT_EQ(window.GetName(), "Source");
  EXPECT_TRUE(window.IsEmpty());
  EXPECT_EQ(window.GetCurrentFileNo(), 0xFFFFFFFFu);
  for (const char* name : {"frameTabBar", "tabWidget", "tabBarDropDownButton", "comboBoxScope", "comboBoxSymbols",
                           "sideBar", "textEditor", "verticalScrollBar", "horizontalScrollBar"})
    EXPECT_NE(window.findChild<QWidget*>(name), nullptr) << name;
  EXPECT_EQ(window.GetTabFile(0).path, QString());
  EXPECT_EQ(window.GetActiveFile().startAddr, 0xFFFFFFFFu);
}

// SHOW goes first and is shown, APPEND last and not shown, NO_TAB only into
// the table; a later SHOW of a NO_TAB document does not read the file again.
TEST_F(SourceWindowTest, ThreeOpenModes)
{
  const QString a = WriteLines("a.c", 3), b = WriteLines("b.c", 4), c = WriteLines("c.c", 5);
  window.Open(a);
  window.Open(b, DOC_OPEN_APPEND);
  EXPECT_EQ(TabPaths(), (QStringList{a, b}));
  EXPECT_EQ(window.GetActiveFile().path, a);
  EXPECT_EQ(window.GetTabWidget()->tabToolTip(1), b);
  EXPECT_EQ(window.GetTabWidget()->tabText(1), "b.c");
  window.Open(b);  // already has a tab: made current, no second tab
  EXPECT_EQ(TabPaths(), (QStringList{a, b}));
  EXPECT_EQ(window.GetActiveFile().path, b);
  EXPECT_EQ(EditorText(), "line 1\nline 2\nline 3\nline 4\n");

  window.Open(c, DOC_OPEN_NO_TAB);
  EXPECT_EQ(window.GetTabCount(), 2);
  EXPECT_EQ(window.GetFileCount(), 3u);
  EXPECT_EQ(window.GetFilePaths(), (QStringList{a, b, c}));
  EXPECT_EQ(window.GetFilePlainText(c), "line 1\nline 2\nline 3\nline 4\nline 5\n");
  EXPECT_EQ(window.GetFile("c.c").path, c);
  EXPECT_EQ(window.GetTabNumber("c.c"), -1);
  EXPECT_FALSE(window.IsOpen(c));
  Write("c.c", "changed on disk\n");
  window.Open(c);
  EXPECT_EQ(TabPaths(), (QStringList{c, a, b}));
  EXPECT_EQ(window.GetActiveFile().text, "line 1\nline 2\nline 3\nline 4\nline 5\n");
  EXPECT_EQ(window.GetActiveFile().lineCount, 6u);
  EXPECT_EQ(window.GetFileCount(), 3u);
}

TEST_F(SourceWindowTest, MissingFileTextAndReopenAfterAlias)
{
  const QString missing = dir.filePath("gone/startup.c");
  window.Open(missing);
  ASSERT_EQ(window.GetTabCount(), 1);
  EXPECT_FALSE(window.GetActiveFile().exists);
  EXPECT_EQ(EditorText(), "File not found:\n\n" + missing + "\n\n" + kSrcWinMissingText);
  EXPECT_EQ(VBar()->value(), 0);

  // Located later: the document is replaced by the file found.
  const QString found = WriteLines("here/startup.c", 2);
  CFileFinder::Instance()->AddFileAlias(missing, found);
  window.ReopenResolvedDocuments();
  EXPECT_EQ(TabPaths(), QStringList{found});
  EXPECT_EQ(window.GetActiveFile().path, found);
  EXPECT_EQ(EditorText(), "line 1\nline 2\n");
  EXPECT_EQ(window.GetFileCount(), 1u);
}

TEST_F(SourceWindowTest, SwitchingTabsRestoresScrollAndCursor)
{
  const QString a = WriteLines("a.c", 400), b = WriteLines("b.c", 400);
  window.Open(a);
  window.Open(b);
  window.GetTextEditor()->SetCursorTextPos(QPoint(3, 250));
  VBar()->setValue(230);
  window.SetCurrentTab(1);  // a.c
  EXPECT_EQ(window.GetActiveFile().path, a);
  EXPECT_EQ(VBar()->value(), 0);
  window.GetTextEditor()->SetCursorTextPos(QPoint(2, 20));
  VBar()->setValue(10);
  window.SetCurrentTab(0);
  EXPECT_EQ(VBar()->value(), 230);
  EXPECT_EQ(window.GetTextEditor()->GetCursorTextPos(), QPoint(3, 250));
  window.SetCurrentTab(1);
  EXPECT_EQ(VBar()->value(), 10);
  EXPECT_EQ(window.GetTextEditor()->GetCursorTextPos(), QPoint(2, 20));
  EXPECT_EQ(window.GetStatusText(), "Ln 21  Ch 3");

  // The next document after the last is the first.
  window.OnActionShowNextDocumentTriggered();
  EXPECT_EQ(window.GetActiveFile().path, b);
  window.OnActionShowNextDocumentTriggered();
  EXPECT_EQ(window.GetActiveFile().path, a);

  // To the front: places exchanged, the document shown and its state kept.
  const QString c = WriteLines("c.c", 5);
  window.Open(c, DOC_OPEN_APPEND);
  window.MoveTabToFront(2);
  EXPECT_EQ(TabPaths(), (QStringList{c, a, b}));
  EXPECT_EQ(window.GetTabWidget()->tabToolTip(0), c);
  EXPECT_EQ(window.GetTabWidget()->tabToolTip(2), b);
  EXPECT_EQ(window.GetTabWidget()->tabText(2), "b.c");
  EXPECT_EQ(window.GetActiveFile().path, a);
  EXPECT_EQ(window.GetTabWidget()->currentIndex(), 1);
  EXPECT_EQ(VBar()->value(), 10);
  window.MoveTabToFront(0);
  window.MoveTabToFront(3);
  EXPECT_EQ(TabPaths(), (QStringList{c, a, b}));
}

TEST_F(SourceWindowTest, CloseAndCloseAll)
{
  const QString a = WriteLines("a.c", 3), b = WriteLines("b.c", 3), c = WriteLines("c.c", 3);
  window.Open(a);
  window.Open(b);
  window.Open(c, DOC_OPEN_NO_TAB);
  window.Close("b.c");
  EXPECT_EQ(TabPaths(), QStringList{a});
  EXPECT_EQ(window.GetActiveFile().path, a);
  EXPECT_EQ(window.GetFilePaths(), (QStringList{a, c}));
  window.Close("nothing.c");
  EXPECT_EQ(window.GetFileCount(), 2u);

  // The last tab closed empties the window, documents without a tab too.
  auto* scope = window.findChild<QComboBox*>("comboBoxScope");
  scope->addItem("main");
  window.Close(a);
  EXPECT_TRUE(window.IsEmpty());
  EXPECT_EQ(window.GetCurrentFileNo(), 0xFFFFFFFFu);
  EXPECT_EQ(scope->count(), 0);
  EXPECT_EQ(EditorText(), QString());

  window.Open(a);
  window.Open(b, DOC_OPEN_APPEND);
  window.CloseAll();
  EXPECT_TRUE(window.IsEmpty());
  EXPECT_EQ(window.GetTabCount(), 0);
}

TEST_F(SourceWindowTest, SaveStateThenRestoreState)
{
  const QString a = WriteLines("a.c", 300), b = WriteLines("b.c", 300), c = WriteLines("c.c", 300);
  window.Open(a);
  window.Open(b, DOC_OPEN_APPEND);
  window.Open(c, DOC_OPEN_APPEND);
  window.SetCurrentTab(1);
  VBar()->setValue(120);
  window.GetTextEditor()->SetCursorTextPos(QPoint(4, 130));
  window.SaveState();
  window.CloseAll();
  window.Open(c);

  window.RestoreState();
  EXPECT_EQ(TabPaths(), (QStringList{a, b, c}));
  EXPECT_EQ(window.GetTabWidget()->currentIndex(), 1);
  EXPECT_EQ(window.GetActiveFile().path, b);
  EXPECT_EQ(VBar()->value(), 120);
  EXPECT_EQ(window.GetTextEditor()->GetCursorTextPos(), QPoint(4, 130));
}

// dirB/main.c is another file than dirA/main.c: its own tab and key.
TEST_F(SourceWindowTest, TwoFilesOfOneNameInTwoDirectories)
{
  const QString a = Write("dirA/main.c", "int a;\n"), b = Write("dirB/main.c", "int b;\n");
  window.Open(a);
  window.Open(b);
  EXPECT_EQ(TabPaths(), (QStringList{b, a}));
  EXPECT_NE(window.GetFile(a).fileNo, window.GetFile(b).fileNo);
  EXPECT_EQ(window.GetTabNumber(a), 1);
  EXPECT_EQ(window.GetTabNumber(b), 0);
  EXPECT_EQ(window.GetTabNumber(a.toUpper()), 1);
  EXPECT_EQ(window.GetTabNumber(dir.filePath("dirC/main.c")), -1);
  EXPECT_EQ(window.GetTabNumber("MAIN.C"), 0);  // a bare name: the first tab of that name
  EXPECT_EQ(window.GetFile(a).text, "int a;\n");
  EXPECT_EQ(window.GetFile(b).text, "int b;\n");
  EXPECT_EQ(window.GetFile(dir.filePath("dirC/main.c")).path, QString());
  EXPECT_EQ(window.GetTextEditor()->GetFileNo(), window.GetFile(b).fileNo);
  window.SetCurrentTab(1);
  EXPECT_EQ(EditorText(), "int a;\n");
}

struct SrcWinLoadCase {
  const char* name;
  QByteArray bytes;
  int format;
  QString text;
  QList<int> lineFeeds;
  bool utf8;
};

// Line ends, the final line without a line feed, an empty file and a
// Latin-1 file; every line queried against the blanked text.
TEST_F(SourceWindowTest, LoadDocumentLineEndsAndLines)
{
  const SrcWinLoadCase cases[] = {
      {"crlf.c", "int x; // counter\r\nint y;\r\n", EOL_FORMAT_WIN, "int x; // counter\nint y;\n", {-1, 17, 24}, true},
      {"lf.c", "a /* b */ c\nd\n", EOL_FORMAT_UNIX, "a /* b */ c\nd\n", {-1, 11, 13}, true},
      {"cr.c", "a\rb\rc", EOL_FORMAT_MAC, "a\nb\nc", {-1, 1, 3}, true},
      {"mixed.c", "a\r\nb\nc\r\n", EOL_FORMAT_NONE, "a\nb\nc\n", {-1, 1, 3, 5}, true},
      {"empty.c", "", EOL_FORMAT_UNIX, "", {-1}, true},
      {"nofeed.c", "x\nlast line", EOL_FORMAT_UNIX, "x\nlast line", {-1, 1}, true},
      {"latin1.c", "int x; /* caf\xe9 */\nchar c = '\xb5';\n", EOL_FORMAT_UNIX,
       QString::fromLatin1("int x; /* caf\xe9 */\nchar c = '\xb5';\n"), {-1, 17, 31}, false},
      {"utf8.c", "/* caf\xc3\xa9 */ int x;\n", EOL_FORMAT_UNIX, QString::fromUtf8("/* caf\xc3\xa9 */ int x;\n"),
       {-1, 17}, true},
  };
  for (const SrcWinLoadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = Write(c.name, c.bytes);
    window.Open(path);
    const CSrcFile file = window.GetFile(path);
    EXPECT_EQ(static_cast<int>(file.eolFormat), c.format);
    EXPECT_EQ(file.text, c.text);
    EXPECT_FALSE(file.text.contains('\r'));
    EXPECT_EQ(file.lineFeedPositions, c.lineFeeds);
    EXPECT_EQ(file.utf8, c.utf8);
    EXPECT_EQ(file.hash, qHash(c.bytes));
    QString blanked = file.text;
    EraseComments(blanked, ' ');
    EXPECT_EQ(file.plainText, blanked);
    EXPECT_EQ(window.GetFilePlainText(path), blanked);
    EXPECT_EQ(window.GetDocText(path), c.text);
    const QStringList lines = blanked.split('\n');
    for (int i = 0; i < lines.size(); ++i)
      EXPECT_EQ(window.GetFileTextLine(CSrcLoc(file.fileNo, i + 1, 0)), lines.at(i)) << "line " << i + 1;
    EXPECT_EQ(window.GetFileTextLine(CSrcLoc(file.fileNo, lines.size() + 1, 0)), QString());
    EXPECT_EQ(window.GetFileTextLine(CSrcLoc(file.fileNo, 0, 0)), QString());
    // Written back, the bytes nobody edited stay as they were.
    EXPECT_EQ(CSourceWindow::EncodeDocumentText(file, ConvertLineEndings(file.text, c.format == EOL_FORMAT_NONE
                                                                                        ? EOL_FORMAT_UNIX
                                                                                        : c.format)),
              c.format == EOL_FORMAT_NONE ? QByteArray("a\nb\nc\n") : c.bytes);
  }
  EXPECT_EQ(window.GetFileTextLine(CSrcLoc(1234, 1, 0)), QString());
  EXPECT_EQ(window.GetFilePlainText(dir.filePath("none.c")), QString());
  const CSrcFile crlf = window.GetFile("crlf.c");
  EXPECT_EQ(window.GetFileTextLine(CSrcLoc(crlf.fileNo, 1, 0)), "int x;           ");
}

// Every source of the firmware loads with its comments blanked in place and
// every line readable by number.
TEST_F(SourceWindowTest, LoadDocumentOfEveryFirmwareSource)
{
  TARSUS_REQUIRE_FIRMWARE();
  QDirIterator it(QString::fromStdString(SourceDir()), {"*.c", "*.h", "*.cpp", "*.hpp", "*.s", "*.S"}, QDir::Files,
                  QDirIterator::Subdirectories);
  int files = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    SCOPED_TRACE(path.toStdString());
    window.Open(path, DOC_OPEN_NO_TAB);
    const CSrcFile file = window.GetFile(path);
    ASSERT_EQ(file.path, path);
    QFile raw(path);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QString expected = ConvertLineEndings(QString::fromUtf8(raw.readAll()), EOL_FORMAT_UNIX);
    EXPECT_EQ(file.text, expected);
    EXPECT_EQ(file.plainText.size(), file.text.size());
    QString blanked = expected;
    EraseComments(blanked, ' ');
    EXPECT_EQ(file.plainText, blanked);
    EXPECT_EQ(file.lineFeedPositions.size(), expected.count('\n') + 1);
    const QStringList lines = blanked.split('\n');
    for (int i = 0; i < lines.size(); ++i)
      ASSERT_EQ(window.GetFileTextLine(CSrcLoc(file.fileNo, i + 1, 0)), lines.at(i)) << "line " << i + 1;
    ++files;
  }
  EXPECT_GT(files, 3);
  EXPECT_EQ(window.GetTabCount(), 0);
}

// A FIFO never blocks and a file over the size limit is not read: both
// say at once why, in the tab and in a log line.
TEST_F(SourceWindowTest, FifoAndOversizeFileAreNotRead)
{
  const QString fifo = dir.filePath("pipe.c");
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const auto sparse = [this](const QString& name, qint64 size) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));  // sparse: nothing is written
    return path;
  };
  const QString big = sparse("big.c", CSourceWindow::kMaxFileSize + 1);
  const struct {
    QString path;
    const char* why;
    QString shown;
  } cases[] = {
    {fifo, "is not a regular file", "File not read:\n\n" + fifo + "\n\nIt is not a regular file."},
    {big, "is larger than 64 MB",
     "File too large:\n\n" + big +
       "\n\nIt has 67,108,865 bytes; the source window opens files of up to 64 MB (67,108,864 bytes)."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    QtMessages messages;
    window.Open(c.path);
    EXPECT_EQ(EditorText().toStdString(), c.shown.toStdString());
    EXPECT_TRUE(window.GetFilePlainText(c.path).isEmpty());
    EXPECT_TRUE(messages.Texts().join('\n').contains(c.path + " " + c.why)) << messages.Texts().join('\n').toStdString();
  }
}

TEST_F(SourceWindowTest, OutOfDateNoticeOncePerFile)
{
  const QString a = WriteLines("a.c", 2), b = WriteLines("b.c", 2);
  window.Open(a);
  window.Open(b);
  const U32 keyA = window.GetFile(a).fileNo, keyB = window.GetFile(b).fileNo;
  QStringList texts;
  ModalAnswer<CMessageBox> answer([&](CMessageBox* box) {
    texts << box->GetText();
    box->accept();
  });
  window.NotifyDocumentOutOfDate(keyA);  // not modified: no notice
  EXPECT_EQ(answer.Shown(), 0);
  window.SetDocumentModified(a, true);
  EXPECT_TRUE(window.HasModifiedDocument());
  EXPECT_TRUE(window.IsDocumentModified(keyA));
  EXPECT_FALSE(window.IsDocumentModified(keyB));
  window.NotifyDocumentOutOfDate(keyA);
  window.NotifyDocumentOutOfDate(keyA);
  EXPECT_EQ(answer.Shown(), 1);
  ASSERT_EQ(texts.size(), 1);
  EXPECT_TRUE(texts.at(0).startsWith("This source file has changed.")) << texts.at(0).toStdString();
  window.SetDocumentModified(b, true);
  window.SetShowDocOutOfDateNotifications(false);
  window.NotifyDocumentOutOfDate(keyB);
  EXPECT_EQ(answer.Shown(), 1);
  window.ResetFileSaveStates();
  EXPECT_FALSE(window.HasModifiedDocument());
}

// The PC row a quarter down when centring; a line below the view ends
// margin + 2 rows above the bottom; a line above becomes the margin-th row.
TEST_F(SourceWindowTest, ScrollToPcAndEnsureTextLineVisible)
{
  const QString a = WriteLines("a.c", 1000);
  window.Open(a);
  const int rows = window.GetTextEditor()->GetVisibleRowCount();
  ASSERT_GT(rows, 8);
  const U32 key = window.GetActiveFile().fileNo;

  window.ScrollToPc(true);  // no PC location, no instruction row: nothing
  EXPECT_EQ(VBar()->value(), 0);

  window.SetPCLocation(CSrcLoc(key, 500, 0));
  window.ScrollToPc(true);
  EXPECT_EQ(VBar()->value(), 499 - rows / 4);
  window.ScrollToPc(false);
  EXPECT_EQ(VBar()->value(), 498);

  VBar()->setValue(0);
  window.EnsureTextLineVisible(3, false);  // on screen: no scroll
  EXPECT_EQ(VBar()->value(), 0);
  window.EnsureTextLineVisible(rows - 2, false);  // among the last two rows
  EXPECT_EQ(rows - 2 - VBar()->value(), rows - (1 + 2));
  VBar()->setValue(0);
  window.EnsureTextLineVisible(300, false);
  EXPECT_EQ(300 - VBar()->value(), rows - (1 + 2));
  window.EnsureTextLineVisible(700, true);
  EXPECT_EQ(700 - VBar()->value(), rows - (rows / 2 + 2));
  window.EnsureTextLineVisible(100, false);
  EXPECT_EQ(VBar()->value(), 100 - 1);

  VBar()->setValue(0);
  window.EnsurePcVisible(true);
  EXPECT_EQ(499 - VBar()->value(), rows - (rows / 2 + 2));
  window.SetPCLocation(CSrcLoc(key, 5000, 0));  // past the end
  VBar()->setValue(7);
  window.ScrollToPc(true);
  EXPECT_EQ(VBar()->value(), 7);
}

TEST_F(SourceWindowTest, ActiveLineSelectionAndCursor)
{
  const QString a = Write("a.c", "int x; // counter\n\tint y;\n");
  window.Open(a);
  const U32 key = window.GetActiveFile().fileNo;
  EXPECT_EQ(window.GetActiveDocTextLine(CSrcLoc(key, 1, 0)), "int x; // counter");
  EXPECT_EQ(window.GetActiveDocTextLine(CSrcLoc(key + 1, 1, 0)), QString());
  EXPECT_EQ(window.GetActiveDocTextLine(CSrcLoc(key, 9, 0)), QString());
  window.GetTextEditor()->SetSelection(QPoint(0, 0), 3);
  EXPECT_EQ(window.GetTextEditor()->GetSelectedText(), "int");
  window.UnselectAll();
  EXPECT_FALSE(window.GetTextEditor()->HasSelection());
  window.RemoveCursor();
  EXPECT_EQ(window.GetTextEditor()->GetCursorTextPos(), QPoint(-1, -1));
  EXPECT_EQ(window.GetActiveFile().cursorTextPos, QPoint(-1, -1));
  EXPECT_EQ(window.GetStatusText(), QString());
}

// The one instance answers other code's source-text and line-count queries.
TEST(SourceWindowInstance, AnswersPlainTextAndLineCounts)
{
  GuiRunEnvironment environment;
  QTemporaryDir dir;
  const QString path = dir.filePath("hook.c");
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("int a; /* x */\nint b;\n");
  }
  CSourceWindow* window = CSourceWindow::Instance();
  EXPECT_EQ(GetSourcePlainText(path), "int a;        \nint b;\n");
  EXPECT_EQ(window->GetTabCount(), 0);
  EXPECT_EQ(window->GetFile(path).path, path);
  EXPECT_EQ(CSrcFile(path).GetDocLineCount(), 0u);
  window->Open(path);
  EXPECT_EQ(CSrcFile(path).GetDocLineCount(), 3u);
  delete window;
  EXPECT_FALSE(CSourceWindow::Exists());
  EXPECT_EQ(CSrcFile(path).GetDocLineCount(), 0u);
}

// The demo firmware's main.c: the window keys it by the store's number, so
// that the side bar gets its code rows and the program counter its marker.
TEST_F(SourceWindowTest, FirmwareDocumentSideBarRows)
{
  TARSUS_REQUIRE_FIRMWARE();
  const FirmwareVariant& v = Variants().front();
  LoadedVariant store(v);
  ASSERT_TRUE(store.Ok());
  const QString mainPath = QString::fromStdString(SourceDir()) + "demo/main.c";
  window.Open(mainPath);
  const U32 id = ElfApi::GetSrcFileId(mainPath);
  EXPECT_EQ(window.GetActiveFile().fileNo, id);
  EXPECT_EQ(window.GetTextEditor()->GetFileNo(), id);
  // A copy elsewhere is another document.
  const QString copy = dir.filePath("main.c");
  ASSERT_TRUE(QFile::copy(mainPath, copy));
  window.Open(copy, DOC_OPEN_APPEND);
  EXPECT_NE(window.GetFile(copy).fileNo, id);
  EXPECT_EQ(window.GetTabNumber(mainPath), 0);
  EXPECT_EQ(window.GetTabNumber(copy), 1);

  // A line with code, at the top of the view.
  int codeLine = 0;
  for (int line = 1; line <= window.GetTextEditor()->GetLineCount() && !codeLine; ++line)
    if (ElfApi::GetAddrOfSrcLoc(CSrcLoc(id, line, 0)) >= 0)
      codeLine = line;
  ASSERT_GT(codeLine, 0);
  VBar()->setValue(codeLine - 1);
  window.UpdateSidebar();
  CSideBar* bar = window.GetSideBar();
  CAddrRange range;
  ASSERT_TRUE(bar->GetRowRange(0, &range));
  EXPECT_EQ(range.start, static_cast<U32>(ElfApi::GetAddrOfSrcLoc(CSrcLoc(id, codeLine, 0))));
  EXPECT_EQ(bar->GetRowMarker(0, 0), static_cast<U32>(SIDE_BAR_MARKER_GREY_DOT));

  // A click on that row announces its location.
  CSrcLoc announced;
  QObject::connect(&window, qOverload<CSrcLoc, int>(&CWindow::SrcLocSelected),
                   [&](CSrcLoc loc, int) { announced = loc; });
  emit bar->MouseClicked(0, 1);
  EXPECT_EQ(announced.file, id);
  EXPECT_EQ(announced.line, static_cast<U32>(codeLine));

  // Halted there: the program-counter arrow in the second column.
  CDevice::Instance()->Halted = true;
  window.SetPCLocation(CSrcLoc(id, codeLine, 0));
  window.UpdateSidebar();
  EXPECT_EQ(bar->GetRowMarker(0, 1), static_cast<U32>(SIDE_BAR_MARKER_PC));
  CDevice::Instance()->Halted = false;
}

}  // namespace
}  // namespace tarsus::test

namespace tarsus::test {
namespace {

// The window as the user sees it: three tabs, the thirteen side-bar markers,
// profile backgrounds and bold counts. The image is written to the folder
// TARSUS_SCREENSHOT_DIR names, for a look under a real X server.
TEST_F(SourceWindowTest, ScreenshotWithMarkersAndProfile)
{
  TARSUS_REQUIRE_FIRMWARE();
  // The core plug-in answers which addresses hold instructions, for the
  // coverage colours of rows of several instructions.
  const FirmwareVariant& v = Variants().front();
  CORE_PLUGIN_CONFIG config{};
  config.coreId = v.Has("v8m") ? 0x0E000021 : 0x0E000004;
  config.dataEndianness = v.bigEndian ? 1 : 0;
  std::strncpy(config.path, TARSUS_CORE_PLUGIN_PATH, sizeof config.path - 1);
  ASSERT_EQ(Core::Init(&config), 0);
  ASSERT_EQ(ElfApi::Load(QString::fromStdString(v.Elf())), 0);
  Core::AnalyzeProgram();
  CodeProfile_Init();
  const QString demo = QString::fromStdString(SourceDir()) + "demo/";
  QStringList sources;
  for (const QString& name : QDir(demo).entryList({"*.c", "*.h"}, QDir::Files, QDir::Name))
    if (name != "main.c" && sources.size() < 2)
      sources << demo + name;
  ASSERT_EQ(sources.size(), 2);
  window.Open(sources.at(0));
  window.Open(sources.at(1), DOC_OPEN_APPEND);
  window.Open(demo + "main.c");
  ASSERT_EQ(window.GetTabCount(), 3);
  const U32 id = window.GetActiveFile().fileNo;

  // From the first line with code, every code row gets counts: some rows
  // fully executed, some partly.
  int first = 0;
  for (int line = 1; line <= window.GetTextEditor()->GetLineCount() && !first; ++line)
    if (ElfApi::GetAddrOfSrcLoc(CSrcLoc(id, line, 0)) >= 0)
      first = line;
  ASSERT_GT(first, 0);
  VBar()->setValue(std::max(0, first - 3));
  window.UpdateSidebar();
  CSideBar* bar = window.GetSideBar();
  int counted = 0;
  for (int row = 0; row < bar->GetRowCount(); ++row) {
    CAddrRange range;
    if (!bar->GetRowRange(row, &range))
      continue;
    // Even rows have every instruction counted (covered), odd rows only
    // their first (partly covered).
    const U64 fetched = 7 * U64(row + 1) * (row % 4 == 1 ? 1000 : 1);
    const U64 notExecuted = row % 3 == 0 ? fetched / 2 : 0;
    const U32 last = row % 2 == 0 ? range.start + range.size - 2 : range.start;
    for (U32 a = range.start; a <= last; a += 2)
      CodeProfile_SetCounts(a, 1, 100000, 0, &fetched, &notExecuted);
    ++counted;
  }
  ASSERT_GT(counted, 3);
  bar->SetShowCounts(true);
  CDevice::Instance()->Halted = true;
  window.SetPCLocation(CSrcLoc(id, first, 0));
  window.UpdateSidebar();

  // Every marker once, one a row: the first column's, then the second's.
  QList<int> rows;
  QList<U32> firstColumn, secondColumn;
  for (U32 m = SIDE_BAR_MARKER_BREAKPOINT_SMALL; m < SIDE_BAR_MARKER_COUNT; ++m) {
    rows << static_cast<int>(m - 1);
    firstColumn << (m <= SIDE_BAR_MARKER_GREY_DOT ? m : SIDE_BAR_MARKER_NONE);
    secondColumn << (m <= SIDE_BAR_MARKER_GREY_DOT ? SIDE_BAR_MARKER_NONE : m);
  }
  bar->SetRowIcons(rows, firstColumn, secondColumn);
  for (U32 m = SIDE_BAR_MARKER_BREAKPOINT_SMALL; m < SIDE_BAR_MARKER_COUNT; ++m)
    EXPECT_EQ(bar->GetRowMarker(static_cast<int>(m - 1), m <= SIDE_BAR_MARKER_GREY_DOT ? 0 : 1), m);
  for (U32 m = SIDE_BAR_MARKER_BREAKPOINT_SMALL; m < SIDE_BAR_MARKER_COUNT; ++m)
    EXPECT_FALSE(bar->GetScaledIcon(m).isNull()) << m;

  window.centralWidget()->layout()->activate();  // the side bar's new width
  const QImage image = window.grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), window.size() * image.devicePixelRatio());
  // A row with counts has its profile background in the count column.
  const QImage side = bar->grab().toImage();
  const QColor base = GetBaseWindowBlendColor().lighter(106);
  int coloured = 0;
  for (int row = 0; row < bar->GetRowCount(); ++row)
    if (QColor(side.pixel(side.width() - 2, row * int(bar->GetRowHeight()) + 1)) != base)
      ++coloured;
  EXPECT_GT(coloured, 0);
  const QByteArray folder = qgetenv("TARSUS_SCREENSHOT_DIR");
  if (!folder.isEmpty()) {
    EXPECT_TRUE(image.save(QDir(QString::fromLocal8Bit(folder)).filePath("source-window.png")));
  }
  CDevice::Instance()->Halted = false;
  window.CloseAll();
  ElfApi::Close();
  Core::Deinit();
}

}  // namespace
}  // namespace tarsus::test

namespace tarsus::test {
namespace {

// One of the window's form actions: its texts and kind, its command record
// and the slot its triggered() runs.
struct SrcWinActionCase {
  const char* name;
  int command;
  const char* text;
  bool hasIcon;
  bool checkable;
  bool enabled;
  const char* hotkey;
  const char* slot;
};

const SrcWinActionCase kSrcWinActions[] = {
    {"actionSrcViewPC", kSrcViewPC, "Go To &PC", true, false, false, "Ctrl+P", "OnActionViewPCTriggered()"},
    {"actionSrcBreakOnChange", kSrcBreakOnChange, "Break on &Change", true, false, true, "",
     "OnActionBreakOnChangeTriggered()"},
    {"actionSrcOpenIncludeFile", kSrcOpenIncludeFile, "Open Incl&ude File", true, false, false, "Ctrl+Shift+G",
     "OnActionOpenIncludeFileTriggered()"},
    {"actionSrcViewLine", kSrcViewLine, "Go To &Line...", false, false, true, "Ctrl+L", "OnActionGotoLineTriggered()"},
    {"actionSrcFindNext", kSrcFindNext, "Find Ne&xt", true, false, true, "F3", "OnActionFindNextTriggered()"},
    {"actionSrcFindNextUnderCursor", kSrcFindNextUnderCursor, "Find Ne&xt", false, false, true, "Ctrl+F3",
     "OnActionFindNextUnderCursorTriggered()"},
    {"actionSrcFindPrev", kSrcFindPrev, "Find Pre&vious", false, false, true, "Shift+F3",
     "OnActionFindPrevTriggered()"},
    {"actionSrcShowNextDocument", kSrcShowNextDocument, "Show Ne&xt Document", false, false, true, "Ctrl+Tab",
     "OnActionShowNextDocumentTriggered()"},
    {"actionSrcSetNextStmnt", kSrcSetNextStmnt, "Set Ne&xt Statement", true, false, false, "Shift+F10",
     "OnActionSetNextStmntTriggered()"},
    {"actionSrcSetNextPC", kSrcSetNextPC, "Set Ne&xt PC", false, false, false, "", "OnActionSetNextPCTriggered()"},
    {"actionSrcRunToCursor", kSrcRunToCursor, "&Run To Cursor", true, false, false, "Ctrl+F10",
     "OnActionRunToCursorTriggered()"},
    {"actionSrcExpandLine", kSrcExpandLine, "E&xpand Line", false, false, false, "Ctrl++",
     "OnActionExpandLineTriggered()"},
    {"actionSrcCollapseLine", kSrcCollapseLine, "C&ollapse Line", false, false, false, "Ctrl+-",
     "OnActionCollapseLineTriggered()"},
    {"actionSrcExpandAllLines", kSrcExpandAllLines, "E&xpand All", true, false, true, "Alt++",
     "OnActionExpandAllLinesTriggered()"},
    {"actionSrcCollapseAllLines", kSrcCollapseAllLines, "C&ollapse All", true, false, true, "Alt+-",
     "OnActionCollapseAllLinesTriggered()"},
    {"actionSrcViewPrevObsvPoint", kSrcViewPrevObsvPoint, "Previous O&bservation Point", false, false, false,
     "Alt+Left", "OnActionViewPrevObsvPointTriggered()"},
    {"actionSrcViewNextObsvPoint", kSrcViewNextObsvPoint, "Next O&bservation Point", false, false, false, "Alt+Right",
     "OnActionViewNextObsvPointTriggered()"},
    {"actionSrcShowCodeProfile", kSrcShowCodeProfile, "&Execution Counters", false, true, false, "Ctrl+E",
     "OnActionShowCodeProfileTriggered()"},
    {"actionSrcShowInstEncodings", kSrcShowInstEncodings, "&Instruction Encodings", false, true, true, "",
     "OnActionShowInstEncodingsTriggered()"},
    {"actionSrcLockHeaderBar", kSrcLockHeaderBar, "Loc&k Header Bar", false, true, true, "",
     "OnActionLockHeaderBarTriggered()"},
    {"actionSrcResetCodeProfile", kSrcResetCodeProfile, "&Reset Execution Counters", false, false, false, "Ctrl+R",
     nullptr},
};

QAction* SrcWinAction(const CSourceWindow& window, const char* name)
{
  return window.findChild<QAction*>(QString::fromLatin1(name));
}

// Takes a connection away; true when there was one.
template <typename Sender, typename Signal, typename Slot>
std::function<bool()> SrcWinUnhook(Sender* sender, Signal signal, CSourceWindow* window, Slot slot)
{
  return [=] { return QObject::disconnect(sender, signal, window, slot); };
}

TEST_F(SourceWindowTest, FormActionsAndTheirCommandRecords)
{
  // The states as the window's refresh leaves them with nothing connected,
  // no document and no execution counters.
  for (int cap : {HW_CAP_TRACE_PINS, HW_CAP_TRACE_BUFFER, HW_CAP_TRACE_SWO})
    CDevice::Instance()->Caps[cap] = 0;
  window.UpdateActions();
  int count = 0;
  for (const SrcWinActionCase& c : kSrcWinActions) {
    SCOPED_TRACE(c.name);
    QAction* action = SrcWinAction(window, c.name);
    ASSERT_NE(action, nullptr);
    ++count;
    EXPECT_EQ(action->text(), c.text);
    EXPECT_EQ(!action->icon().pixmap(QSize(16, 16)).isNull(), c.hasIcon);
    EXPECT_EQ(action->isCheckable(), c.checkable);
    // The header bar is locked by default.
    EXPECT_EQ(action->isChecked(), c.command == kSrcLockHeaderBar);
    // Without a word at the cursor the symbol commands are hidden, which
    // disables the action but leaves the command available.
    EXPECT_EQ(action->isEnabled(), c.enabled && action->isVisible());
    EXPECT_EQ(IsCommandEnabled(c.command, false), c.enabled);
    EXPECT_EQ(action->shortcutContext(), Qt::WidgetWithChildrenShortcut);
    // The record's hot key, description and short text.
    const COMMAND_INFO* record = GetCommandInfo(c.command);
    // Expanding and collapsing keep their keys for a line with code.
    const bool liveKey = c.command != kSrcExpandLine && c.command != kSrcCollapseLine;
    EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromLatin1(liveKey ? c.hotkey : "")));
    EXPECT_EQ(action->statusTip(), record->Description);
    EXPECT_EQ(action->toolTip(), *c.hotkey ? record->ShortText + " (" + c.hotkey + ")" : record->ShortText);
    EXPECT_EQ(GetCommandAction(c.command), action);
    EXPECT_EQ(GetCommandIndex(action), c.command);
  }
  EXPECT_EQ(count, 21);
}

// Each action's triggered() reaches its slot through the window's brackets;
// the reset goes straight to the window's signal.
TEST_F(SourceWindowTest, FormActionsConnectToTheirSlots)
{
  qRegisterMetaType<QAction*>();
  for (const SrcWinActionCase& c : kSrcWinActions) {
    SCOPED_TRACE(c.name);
    QAction* action = SrcWinAction(window, c.name);
    ASSERT_NE(action, nullptr);
    if (!c.slot) {
      QSignalSpy reset(&window, &CSourceWindow::ResetExecCounters);
      action->setEnabled(true);
      action->trigger();
      EXPECT_EQ(reset.count(), 1);
      continue;
    }
    const QByteArray slot = QMetaObject::normalizedSignature(c.slot);
    EXPECT_GE(window.metaObject()->indexOfSlot(slot.constData()), 0);
    QSignalSpy before(&window, &CWindow::ActionTriggered);
    QSignalSpy after(&window, &CWindow::ActionPerformed);
    // A connection that exists can be taken away once.
    EXPECT_TRUE(QObject::disconnect(action, SIGNAL(triggered()), &window, QByteArray("1" + slot).constData()));
    EXPECT_FALSE(QObject::disconnect(action, SIGNAL(triggered()), &window, QByteArray("1" + slot).constData()));
    action->setEnabled(true);
    action->trigger();
    ASSERT_EQ(before.count(), 1);
    ASSERT_EQ(after.count(), 1);
    EXPECT_EQ(before.at(0).at(0).value<QAction*>(), action);
  }
  // The editor, header bar, scroll bars, side bar, tabs and timers: each
  // connection exists once.
  CSourceEditor* editor = window.GetTextEditor();
  auto* scope = window.findChild<QComboBox*>("comboBoxScope");
  auto* symbols = window.findChild<QComboBox*>("comboBoxSymbols");
  auto* vBar = window.findChild<QScrollBar*>("verticalScrollBar");
  auto* hBar = window.findChild<QScrollBar*>("horizontalScrollBar");
  CSourceWindow* w = &window;
  using E = CSourceEditor;
  using W = CSourceWindow;
  const auto activated = QOverload<int>::of(&QComboBox::activated);
  const struct {
    const char* slot;
    std::function<bool()> disconnect;
  } others[] = {
      {"OnCursorPositionChanged()", SrcWinUnhook(editor, &E::CursorPositionChanged, w, &W::OnCursorPositionChanged)},
      {"OnTextSelectionChanged()", SrcWinUnhook(editor, &E::TextSelectionChanged, w, &W::OnTextSelectionChanged)},
      {"OnLineExpansionStateToggled(int)",
       SrcWinUnhook(editor, &E::LineExpansionStateToggled, w, &W::OnLineExpansionStateToggled)},
      {"OnLineExpansionRequested()",
       SrcWinUnhook(editor, &E::LineExpansionRequested, w, &W::OnLineExpansionRequested)},
      {"OnDocumentEdited(EDIT_EVENT)", SrcWinUnhook(editor, &E::DocumentEdited, w, &W::OnDocumentEdited)},
      {"OnDocumentStateChanged(U32,bool)",
       SrcWinUnhook(editor, &E::DocumentStateChanged, w, &W::OnDocumentStateChanged)},
      {"OnComboBoxScopeIndexChanged()", SrcWinUnhook(scope, activated, w, &W::OnComboBoxScopeIndexChanged)},
      {"OnComboBoxSymbolsIndexChanged()", SrcWinUnhook(symbols, activated, w, &W::OnComboBoxSymbolsIndexChanged)},
      {"OnVerticalScrollbarActionTriggered(int)",
       SrcWinUnhook(vBar, &QScrollBar::actionTriggered, w, &W::OnVerticalScrollbarActionTriggered)},
      {"OnHorizontalScrollbarActionTriggered(int)",
       SrcWinUnhook(hBar, &QScrollBar::actionTriggered, w, &W::OnHorizontalScrollbarActionTriggered)},
      {"OnVerticalScrollbarValueChanged(int)",
       SrcWinUnhook(vBar, &QScrollBar::valueChanged, w, &W::OnVerticalScrollbarValueChanged)},
      {"OnSidebarClicked(int,int)",
       SrcWinUnhook(window.GetSideBar(), &CSideBar::MouseClicked, w, &W::OnSidebarClicked)},
      {"OnTabCloseRequested(int)",
       SrcWinUnhook(window.GetTabWidget(), &QTabWidget::tabCloseRequested, w, &W::OnTabCloseRequested)},
  };
  for (const auto& o : others) {
    SCOPED_TRACE(o.slot);
    EXPECT_GE(window.metaObject()->indexOfSlot(o.slot), 0);
    EXPECT_TRUE(o.disconnect());
    EXPECT_FALSE(o.disconnect());
  }
  int timers = 0;
  for (QTimer* timer : window.findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) {
    timers += QObject::disconnect(timer, &QTimer::timeout, w, &CSourceWindow::OnTooltipDelayTimerTimeout);
    timers += QObject::disconnect(timer, &QTimer::timeout, w, &CSourceWindow::OnHeaderBarUpdateTimerTimeout);
  }
  EXPECT_EQ(timers, 2);
}

// What acts at once: the PC command, the three preferences through
// Edit.Preference, the next document, and the counters' reset.
TEST_F(SourceWindowTest, ActionsThatActAtOnce)
{
  QAction viewPcLine, editPreference;
  viewPcLine.setObjectName("actionViewPCLine");
  editPreference.setObjectName("actionEditPreference");
  LinkCommandAction(kViewPCLine, &viewPcLine);
  LinkCommandAction(kEditPreference, &editPreference);
  QSignalSpy pcLine(&viewPcLine, &QAction::triggered);
  SrcWinAction(window, "actionSrcViewPC")->trigger();
  EXPECT_EQ(pcLine.count(), 1);

  QStringList args;
  QObject::connect(&editPreference, &QAction::triggered, [&] { args = GetCommandArgs(kEditPreference); });
  const struct {
    const char* action;
    int pref;
    const char* echo;
  } prefs[] = {{"actionSrcShowCodeProfile", PREF_SHOW_SRC_CODE_PROFILE, "true"},
               {"actionSrcShowInstEncodings", PREF_SHOW_ENCODINGS_SRC, "true"},
               {"actionSrcLockHeaderBar", PREF_LOCK_HEADER_BAR, "false"}};
  for (const auto& p : prefs) {
    SCOPED_TRACE(p.action);
    QAction* action = SrcWinAction(window, p.action);
    action->setEnabled(true);
    for (bool checked : {true, false}) {
      args.clear();
      action->setChecked(!checked);
      action->trigger();  // toggles
      const SYSVAR* entry = GetSysVar(p.pref);
      EXPECT_EQ(args, (QStringList{entry->name, SysVarFormatValue(entry, checked), "false", p.echo}));
    }
  }

  const QString a = WriteLines("a.c", 3), b = WriteLines("b.c", 3);
  QAction* next = SrcWinAction(window, "actionSrcShowNextDocument");
  next->trigger();  // no tabs: nothing
  EXPECT_EQ(window.GetCurrentFileNo(), 0xFFFFFFFFu);
  window.Open(a);
  window.Open(b, DOC_OPEN_APPEND);
  next->trigger();
  EXPECT_EQ(window.GetActiveFile().path, b);
  next->trigger();
  EXPECT_EQ(window.GetActiveFile().path, a);

  QSignalSpy reset(&window, &CSourceWindow::ResetExecCounters);
  QAction* resetAction = SrcWinAction(window, "actionSrcResetCodeProfile");
  resetAction->setEnabled(true);
  resetAction->trigger();
  EXPECT_EQ(reset.count(), 1);
}

// Once the user interface is complete the window answers the hot keys of its
// own actions and of the command actions it shares, each key reaching its
// action once while the editor has the focus.
TEST_F(SourceWindowTest, HotKeysInTheFocusedWindow)
{
  QAction copy, findText, callGraph;
  copy.setObjectName("actionEditCopy");
  findText.setObjectName("actionFindText");
  callGraph.setObjectName("actionViewCallGraph");
  LinkCommandAction(kEditCopy, &copy);
  LinkCommandAction(kFindText, &findText);
  LinkCommandAction(kViewCalLGraph, &callGraph);
  ASSERT_TRUE(QMetaObject::invokeMethod(&window, "OnGuiInitComplete"));
  const QList<QAction*> added = window.actions();
  for (const SrcWinActionCase& c : kSrcWinActions)
    EXPECT_TRUE(added.contains(SrcWinAction(window, c.name))) << c.name;
  for (QAction* shared : {&copy, &findText, &callGraph})
    EXPECT_TRUE(added.contains(shared)) << shared->objectName().toStdString();

  window.Open(WriteLines("a.c", 3));
  window.Open(WriteLines("b.c", 3), DOC_OPEN_APPEND);
  QApplication::setActiveWindow(&window);
  window.GetTextEditor()->setFocus();
  QtMessages messages;
  // Go To Line asks for its line.
  ModalAnswer<CInputDialog> cancelLine([](CInputDialog* dialog) { dialog->reject(); });
  for (const SrcWinActionCase& c : kSrcWinActions) {
    if (!*c.hotkey)
      continue;
    SCOPED_TRACE(c.name);
    QAction* action = SrcWinAction(window, c.name);
    // Whatever the target's state and the cursor's line allow.
    action->setEnabled(true);
    action->setVisible(true);
    action->setShortcut(QKeySequence(QString::fromLatin1(c.hotkey)));
    // A dialog that came and went took the focus with it.
    QApplication::setActiveWindow(&window);
    window.GetTextEditor()->setFocus();
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(QApplication::focusWidget(), QKeySequence(QString::fromLatin1(c.hotkey)));
    EXPECT_EQ(triggered.count(), 1);
  }
  // Ctrl+Tab went on to the second document.
  EXPECT_EQ(window.GetActiveFile().fileName, "b.c");
  for (const QString& text : QtMessages::Texts())
    EXPECT_FALSE(text.contains("Ambiguous shortcut overload")) << text.toStdString();
}

}  // namespace
}  // namespace tarsus::test
