// Source lines expanded into their instructions, in the source window on the
// test firmware with the Cortex-M plug-in: the instructions under every line
// of every C file against objdump -d -l, the expansion texts, block indices,
// signals, cursor moves, the per-file memory of expanded lines, the actions,
// the expansion bar, a new core plug-in and the layout reload.
#include "core/NumberText.h"
#include "core/PrefValues.h"
#include "core/ui/BacktracePosition.h"
#include "core/ui/Colors.h"
#include "core/ui/Fonts.h"
#include "device/CoreInstCache.h"
#include "device/CoreModule.h"
#include "device/CorePluginHost.h"
#include "device/FunctionAnalysis.h"
#include "symbols/files/FileFinder.h"
#include "symbols/store/ElfApi.h"
#include "tests/support/CoreProgram.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/GuiRunEnvironment.h"
#include "tests/support/LineDeviations.h"
#include "tests/support/TestPrefs.h"
#include "tests/support/TestRegex.h"
#include "ui/source/DisassemblyWindow.h"
#include "ui/source/SourceEditor.h"
#include "ui/source/SourceWindow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <set>

namespace tarsus::test {
namespace {


// SetHexBlocksPrefReader takes a function pointer, so the two fixed answers are plain functions.
// With this one, expected addresses read "0000001A" whatever the stored preference says.
bool ExpNoHexBlocks()
{
  return false;
}

// The other answer, for the case in AddressColumn whose address would carry a block separator.
bool ExpHexBlocks()
{
  return true;
}

// --- Texts and block indices, without a program ---

TEST(SourceExpansionText, CommentColumnAndBlocks)
{
  // The comment moves to column 40, but keeps at least one blank before it: a semicolon at 17
  // gains 23 blanks, one at 39 gains 1, and one at 40 or 45 is already too far right and still
  // gains 1. Text without a semicolon is left as it is.
  const struct {
    int semicolon;  // -1 none
    int blanks;
  } comments[] = {{17, 23}, {45, 1}, {39, 1}, {40, 1}, {0, 40}, {-1, 0}};
  for (const auto& c : comments) {
    SCOPED_TRACE(c.semicolon);
    // A run of x's as long as the wanted index puts the semicolon exactly there; a length of 0
    // makes it the first character.
    const QString text = c.semicolon < 0 ? QStringLiteral("NOP") : QString(c.semicolon, 'x') + "; c";
    const QString aligned = CSourceEditor::AlignExpansionComment(text);
    EXPECT_EQ(aligned.size() - text.size(), c.blanks);
    if (c.semicolon >= 0) {
      EXPECT_EQ(aligned.indexOf(';'), c.semicolon + c.blanks);
    }
  }

  // A new block starts where two neighbouring addresses lie further apart than maxLength. From
  // 0x102 to 0x200 is 0xFE, more than 4, so the index goes up. A distance equal to the limit stays
  // in the block: steps of 4 give one block with a limit of 4, but three blocks with a limit of 2.
  // An empty list gives an empty result.
  const struct {
    QList<U32> addrs;
    U32 maxLength;
    QVector<int> blocks;
  } blocks[] = {
      {{0x100, 0x102, 0x200}, 4, {0, 0, 1}},
      {{0x100, 0x104, 0x108}, 4, {0, 0, 0}},
      {{0x100, 0x104, 0x108}, 2, {0, 1, 2}},
      {{0x200, 0x100, 0x102}, 4, {0, 1, 1}},  // distances count either way
      {{}, 4, {}},
  };
  for (const auto& c : blocks)
    EXPECT_EQ(CSourceEditor::GetBlockIndices(c.addrs, c.maxLength), c.blocks);
}

TEST(SourceExpansionText, AddressColumn)
{
  GuiRunEnvironment environment;
  TestPrefs prefs;
  // With encodings off, a line is the address, two blanks and the instruction text.
  prefs.Set(PREF_SHOW_ENCODINGS_SRC, 0);
  // An earlier test may have cached a text for one of these addresses, which would then follow the
  // two blanks and break the comparison.
  ClearDisassemblyCache();
  const struct {
    bool hexBlocks;
    U64 addr;
    const char* text;
  } cases[] = {
      {false, 0x1A, "0000001A  "},  // nothing cached: no instruction text
      {true, 0x1A, "0000 001A  "},  // block separators become blanks
      {false, 0x8000ABCD, "8000ABCD  "},
      {false, ~0ull, ""},  // negative as a signed number
  };
  for (const auto& c : cases) {
    SetHexBlocksPrefReader(c.hexBlocks ? ExpHexBlocks : ExpNoHexBlocks);
    EXPECT_EQ(CSourceEditor::FormatExpansionLine(c.addr), c.text) << c.addr;
  }
  // The reader is set outside this test's own objects and would stay in force for the tests that
  // follow.
  SetHexBlocksPrefReader(nullptr);
}

// --- The source window on a firmware ---

// The plug-in and the program loaded, line numbers and the expansion bar on,
// numbers without blocks, and the source window at a size of 30 rows.
class SourceExpansion : public testing::Test {
protected:
  // The fixture's default program. SourceExpansionObjdump overrides this method to load its
  // parameter instead.
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    Load("demo_O2_d5");
  }

  // The assertions return from Load alone, but GoogleTest skips the test body after a fatal
  // failure in SetUp and still runs TearDown. TearDown must therefore cope with a Load that
  // stopped at any point, with no window and no program.
  void Load(const std::string& name)
  {
    const FirmwareVariant* fw = FindFirmware(name);
    ASSERT_NE(fw, nullptr) << name;
    elf_ = fw->Elf();
    ASSERT_TRUE(tarsus::test::LoadProgramForCore(elf_)) << elf_;
    // Set after the program has loaded, so that TearDown closes nothing that was never opened.
    loaded_ = true;
    // The preferences and colours are set before the window is created, so that whatever it reads
    // while being built has the test's values.
    prefs_.Set(PREF_SHOW_SIDEBAR_SRC, 1);
    prefs_.Set(PREF_LINE_NUMBER_FREQ, 2);
    prefs_.Set(PREF_SHOW_EXPANSION_BAR, 1);
    prefs_.Set(PREF_TAB_SPACING, 4);
    prefs_.Set(PREF_SHOW_ENCODINGS_SRC, 0);
    prefs_.Set(PREF_INDENT_INLINE_ASSEMBLY, 0);
    SetHexBlocksPrefReader(ExpNoHexBlocks);
    for (int id = 0; id < COLOR_PREF_COUNT; ++id)
      ResetColorPref(id);
    window_.reset(new CSourceWindow);
    // The height comes from the editor's own row height, so the window has to exist before it can
    // be sized.
    window_->resize(800, 30 * Editor()->GetRowHeight() + 120);
    window_->show();
    // Lays the window out now instead of at the next event loop run; the tests scroll, press and
    // paint at positions that depend on the final sizes.
    window_->centralWidget()->layout()->activate();
  }

  // The window goes first, while the program it shows is still open. The rest puts back state that
  // lives outside the fixture and would leak into the next test.
  void TearDown() override
  {
    window_.reset();
    // Asks before calling Instance(), as only a test that used the disassembly window leaves one
    // to delete.
    if (CDisassemblyWindow::Exists())
      delete CDisassemblyWindow::Instance();
    // BacktraceCursorOnTheInstruction sets both values, and they are not part of the window just
    // destroyed.
    SetBacktraceSelected(false);
    SetBacktraceIndex(-1);
    CFileFinder::Instance()->Clear();
    SetHexBlocksPrefReader(nullptr);
    if (loaded_) {
      ClearDisassemblyCache();
      ElfApi::Close();
      Core::Deinit();
    }
  }

  // Valid between the creation of the window in Load and its reset in TearDown; tests must not
  // keep the pointer longer.
  CSourceEditor* Editor() const { return window_->GetTextEditor(); }

  // The store's path of a source file of the firmware by its name.
  QString SourcePath(const QString& name) const
  {
    // The slash in front makes the whole file name match: "main.c" finds ".../main.c" but not
    // ".../domain.c". With several such files the first one wins.
    for (const QString& path : ElfApi::GetSrcFilePaths())
      if (path.endsWith("/" + name))
        return path;
    // ADD_FAILURE marks the test as failed without ending it, so the caller goes on with an empty
    // path.
    ADD_FAILURE() << "no source file " << name.toStdString();
    return QString();
  }

  // The document line of a source line of the shown document.
  int DocLine(int line) const { return Editor()->GetTextPos(CSrcLoc(Editor()->GetFileNo(), line, 0)).y(); }

  // The first source line of the shown document that has code and at
  // least `count` instructions, from line `from` on; 0 when none.
  int CodeLine(int count, int from = 1) const
  {
    // Counts in source lines, which start at 1 and do not move when others expand. DocLine turns
    // each into its present row, so the search also works in a document that is already partly
    // expanded.
    for (int line = from; line <= Editor()->GetSrcLineCount(); ++line)
      if (Editor()->LineHasCode(DocLine(line)) &&
          CSourceEditor::GetSrcLocAddrs(CSrcLoc(Editor()->GetFileNo(), line, 0)).size() >= count)
        return line;
    // No source line has the number 0, so callers can test for it with ASSERT_GT.
    return 0;
  }

  // The instruction addresses shown under a source line.
  QList<U32> ShownAddrs(int line) const
  {
    QList<U32> addrs;
    const int y = DocLine(line);
    for (int k = 1; k <= Editor()->GetLine(y).expansionCount; ++k)
      addrs << static_cast<U32>(Editor()->GetLine(y + k).addr);
    return addrs;
  }

  void Expand(int line)
  {
    // The request is carried out before the call returns; the tests read the new instruction rows
    // straight afterwards.
    Editor()->RequestLineExpansion(CSrcLoc(Editor()->GetFileNo(), line, 0));
  }

  // The path of the program, kept because objdump is later run on the same file for the reference.
  std::string elf_;
  bool loaded_ = false;
  // Declared before prefs_ and so built before it and destroyed after it, the same order as in
  // AddressColumn.
  GuiRunEnvironment environment_;
  TestPrefs prefs_;
  std::unique_ptr<CSourceWindow> window_;
};

// The lines of the records and what they show, in one string per line:
// "S12+" an expanded source line 12, "S13" a collapsed one, "I12@a" an
// instruction line of line 12 at address a.
QStringList ExpLineShapes(const CSourceEditor& editor, int from, int to)
{
  // A snapshot of the document's structure that two tab switches or a reload can be compared by.
  // Texts and indents are left out on purpose: LayoutReloadKeepsScrollAndIndents changes the
  // indent and still expects an equal shape.
  QStringList shapes;
  for (int y = from; y < to && y < editor.GetLineCount(); ++y) {
    const DOC_LINE& line = editor.GetLine(y);
    shapes << (line.isSource ? QStringLiteral("S%1%2").arg(line.lineNumber).arg(line.expanded ? "+" : "")
                             : QStringLiteral("I%1@%2").arg(line.lineNumber).arg(line.addr, 0, 16));
  }
  return shapes;
}

// Expands one line and checks its source record, the instruction records below it and the lookups
// from address to row, then collapses it and checks that the lookups find nothing.
TEST_F(SourceExpansion, ExpandedLineRecords)
{
  window_->Open(SourcePath("main.c"));
  // Three instructions make the distances, block indices and row offsets run beyond the trivial
  // first row.
  const int line = CodeLine(3);
  ASSERT_GT(line, 0);
  const CSrcLoc loc(Editor()->GetFileNo(), line, 0);
  // Taken before the expansion, so the expected list does not depend on the rows being tested.
  const QList<U32> addrs = CSourceEditor::GetSrcLocAddrs(loc);
  QSignalSpy toggled(Editor(), &CSourceEditor::LineExpansionStateToggled);
  Expand(line);
  ASSERT_EQ(toggled.size(), 1);
  // The signal carries the source line number, which starts at 1, not the document row.
  EXPECT_EQ(toggled.at(0).at(0).toInt(), line);
  // Addresses asked for are pending until the rows are made; none may be left over for a later
  // request.
  EXPECT_TRUE(Editor()->GetRequestedAddrs().isEmpty());

  const int y = DocLine(line);
  const DOC_LINE& source = Editor()->GetLine(y);
  EXPECT_TRUE(source.expanded);
  EXPECT_EQ(source.codeAddrs, addrs);
  EXPECT_EQ(source.expansionCount, addrs.size());
  EXPECT_EQ(source.lastAddr, addrs.last());
  // Instruction rows add to GetLineCount but not to GetSrcLineCount, so the difference is the
  // number of rows shown.
  EXPECT_EQ(Editor()->GetLineCount(), Editor()->GetSrcLineCount() + addrs.size());
  // A Thumb instruction takes at most 4 bytes, so a larger gap means that the code of this line
  // continues elsewhere.
  const QVector<int> blocks = CSourceEditor::GetBlockIndices(addrs, 4);
  const QStringList texts = CSourceEditor::GetExpansionTexts(loc);
  for (int i = 0; i < addrs.size(); ++i) {
    SCOPED_TRACE(i);
    const DOC_LINE& row = Editor()->GetLine(y + 1 + i);
    EXPECT_FALSE(row.isSource);
    EXPECT_EQ(row.addr, addrs[i]);
    EXPECT_EQ(row.lineNumber, line);
    // Counted from the source row: the first instruction has 1. Row y + 1 + i less its distance i
    // + 1 gives y, which is what GetSourceLineOf has to return below.
    EXPECT_EQ(row.parentDistance, i + 1);
    EXPECT_EQ(row.blockIndex, blocks[i]);
    // Instruction rows have a definite 0 here, unlike freshly loaded source lines, which start at
    // -1.
    EXPECT_EQ(row.hasCode, 0);
    // All bits set stands for no address; lastAddr has a meaning on source records alone.
    EXPECT_EQ(row.lastAddr, ~0ull);
    EXPECT_EQ(row.text.toString(), texts[i]);
    EXPECT_EQ(row.length, texts[i].size());
    // The source window cached every text before the lines were made.
    EXPECT_EQ(texts[i], FormatHexEx(addrs[i], 8, false, false).toUpper() + "  " +
                            CSourceEditor::AlignExpansionComment(GetInstText(addrs[i])));
    EXPECT_FALSE(GetInstText(addrs[i]).isEmpty());
    EXPECT_EQ(Editor()->FindRowOfAddr(addrs[i]), y + 1 + i);
    // Found through the address's last location.
    if (ElfApi::GetLastSrcLoc(addrs[i]).line == U32(line)) {
      // GetTextPosOfAddr goes by the location, so an address whose last location is another line
      // may give another answer. FindRowOfAddr above has no such condition.
      EXPECT_EQ(Editor()->GetTextPosOfAddr(addrs[i]), QPoint(0, y + 1 + i)) << std::hex << addrs[i];
    }
    EXPECT_EQ(Editor()->GetSourceLineOf(y + 1 + i), y);
  }
  EXPECT_EQ(Editor()->GetExpandedLines(Editor()->GetFileNo()), QSet<U32>({U32(line)}));

  // The last address: the expansion's last instruction once expanded, else
  // the line's last statement.
  EXPECT_EQ(Editor()->GetLastAddrOfLine(y), addrs.last());
  const int other = CodeLine(1, line + 1);
  ASSERT_GT(other, 0);
  const QAddrList statements = ElfApi::GetAddrsOfSrcLoc(CSrcLoc(Editor()->GetFileNo(), other, 0));
  ASSERT_FALSE(statements.isEmpty());
  // The other line is still collapsed and has no instruction rows, so the answer must come from
  // the store's statement addresses.
  EXPECT_EQ(Editor()->GetLastAddrOfLine(DocLine(other)), statements.last());
  EXPECT_EQ(Editor()->GetLastAddrOfLine(-1), ~0ull);
  // Locations of no line change nothing.
  const int count = Editor()->GetLineCount();
  // One number below the first line and one far beyond the end of the file.
  for (U32 none : {0u, 100000u}) {
    Editor()->CollapseLine(CSrcLoc(Editor()->GetFileNo(), none, 0), true);
    Editor()->RequestLineExpansion(CSrcLoc(Editor()->GetFileNo(), none, 0));
    EXPECT_EQ(Editor()->GetLineCount(), count);
  }
  // The failed calls above must not have touched the line that was expanded before them.
  EXPECT_TRUE(Editor()->GetLine(y).expanded);
  EXPECT_TRUE(Editor()->IsAddrExpanded(addrs[0]));
  // False collapses the line without forgetting it; ExpansionsKeptPerFile shows the difference.
  Editor()->CollapseLine(loc, false);
  EXPECT_FALSE(Editor()->IsAddrExpanded(addrs[0]));
  EXPECT_EQ(Editor()->FindRowOfAddr(addrs[0]), -1);
  // The position 0, 0 is the answer for an address not shown, though it is also a real place in
  // the text. FindRowOfAddr tells the two apart with -1.
  EXPECT_EQ(Editor()->GetTextPosOfAddr(addrs[0]), QPoint(0, 0));
}

TEST_F(SourceExpansion, EncodingsInTheText)
{
  // Set before the file is opened and expanded, since the texts are made during the expansion.
  prefs_.Set(PREF_SHOW_ENCODINGS_SRC, 1);
  window_->Open(SourcePath("main.c"));
  const int line = CodeLine(2);
  ASSERT_GT(line, 0);
  Expand(line);
  const U32 addr = static_cast<U32>(Editor()->GetLine(DocLine(line) + 1).addr);
  // objdump's encoding column of the same instruction.
  std::string encoding;
  // The reference comes from objdump, so a wrong encoding in the program's own tables cannot
  // confirm itself.
  for (const RefInstruction& insn : ObjdumpDisassembly(elf_))
    if (insn.addr == addr)
      encoding = insn.encoding;
  ASSERT_FALSE(encoding.empty());
  const QString text = Editor()->GetLine(DocLine(line) + 1).text.toString();
  // The order of the calls matters: toUpper runs while %3 is still a placeholder, so the address
  // and encoding become upper case and the instruction text keeps its own case. The encoding is
  // padded to nine characters to keep the texts in one column.
  EXPECT_EQ(text, QString("%1   %2  %3")
                      .arg(addr, 8, 16, QChar('0'))
                      .arg(QString::fromStdString(encoding).leftJustified(9, ' '))
                      .toUpper()
                      .arg(CSourceEditor::AlignExpansionComment(GetInstText(addr))));
}

TEST_F(SourceExpansion, SignalsAndCursorMoves)
{
  window_->Open(SourcePath("main.c"));
  // Three lines in ascending order, so that the middle one can hold the cursor with an expanded
  // line on either side.
  const int first = CodeLine(2);
  const int second = CodeLine(2, first + 1);
  const int third = CodeLine(2, second + 1);
  ASSERT_GT(third, 0);
  const QList<U32> firstAddrs = CSourceEditor::GetSrcLocAddrs(CSrcLoc(Editor()->GetFileNo(), first, 0));
  QSignalSpy toggled(Editor(), &CSourceEditor::LineExpansionStateToggled);
  QSignalSpy requested(Editor(), &CSourceEditor::LineExpansionRequested);

  // Two lines at once: one request, one announcement for all lines.
  Editor()->RequestLineExpansions({CSrcLoc(Editor()->GetFileNo(), first, 0), CSrcLoc(Editor()->GetFileNo(), third, 0)});
  EXPECT_EQ(requested.size(), 1);
  ASSERT_EQ(toggled.size(), 1);
  // A batch is announced with -1 for all lines instead of a line number. takeFirst also empties
  // the spy for the check that follows.
  EXPECT_EQ(toggled.takeFirst().at(0).toInt(), -1);
  // No request: no announcement.
  Editor()->RequestLineExpansions({});
  Editor()->ApplyLineExpansions();
  EXPECT_EQ(requested.size(), 1);
  EXPECT_TRUE(toggled.isEmpty());

  // The cursor on the second line's text, between the two expanded lines.
  Editor()->SetCursorTextPos(QPoint(3, DocLine(second)));
  const QPoint before = Editor()->GetCursorTextPos();
  // Rows removed below the cursor do not shift it.
  Editor()->CollapseLine(CSrcLoc(Editor()->GetFileNo(), third, 0), true);  // below the cursor
  EXPECT_EQ(Editor()->GetCursorTextPos(), before);
  Editor()->CollapseLine(CSrcLoc(Editor()->GetFileNo(), first, 0), true);  // above it
  // The cursor stays on its text, so its row falls by the number of rows removed above it: at row
  // 12, with two instructions gone, it ends at row 10. The column does not change.
  EXPECT_EQ(Editor()->GetCursorTextPos(), QPoint(3, before.y() - firstAddrs.size()));
  EXPECT_EQ(Editor()->GetCursorTextPos().y(), DocLine(second));
  Expand(first);
  // Expanding inserts the same number of rows again and brings the cursor back to its old row.
  EXPECT_EQ(Editor()->GetCursorTextPos(), before);

  // A cursor on an instruction line goes to its source line when the line collapses.
  Editor()->SetCursorTextPos(QPoint(4, DocLine(first) + 2));
  Editor()->CollapseLine(CSrcLoc(Editor()->GetFileNo(), first, 0), true);
  // The row the cursor stood on no longer exists after the collapse, so it falls back to the
  // parent.
  EXPECT_EQ(Editor()->GetCursorTextPos().y(), DocLine(first));
  // An instruction text can be longer than its source line; the column must end up within the
  // shorter one.
  EXPECT_LE(Editor()->GetCursorTextPos().x(), Editor()->GetVisualLength(DocLine(first)));

  // CollapseAll announces all lines, even with nothing expanded.
  toggled.clear();
  Editor()->CollapseAll(true);
  ASSERT_EQ(toggled.size(), 1);
  EXPECT_EQ(toggled.at(0).at(0).toInt(), -1);
  EXPECT_TRUE(Editor()->IsAllCollapsed());
}

TEST_F(SourceExpansion, ExpansionsKeptPerFile)
{
  const QString mainPath = SourcePath("main.c");
  const QString calltreePath = SourcePath("calltree.c");
  window_->Open(calltreePath);
  const int calltreeLine = CodeLine(1);
  Expand(calltreeLine);
  // The expected state for the later returns to this file, taken while its expansion is fresh.
  const QStringList calltreeShape = ExpLineShapes(*Editor(), 0, Editor()->GetLineCount());
  window_->Open(mainPath);
  const int a = CodeLine(1);
  const int b = CodeLine(1, a + 1);
  ASSERT_GT(b, 0);
  Expand(a);
  Expand(b);
  const QStringList mainShape = ExpLineShapes(*Editor(), 0, Editor()->GetLineCount());
  EXPECT_EQ(Editor()->GetExpandedLines(Editor()->GetFileNo()), QSet<U32>({U32(a), U32(b)}));

  // Switching tabs brings each file's lines back expanded.
  window_->SetCurrentTab(window_->GetTabNumber(calltreePath));
  // The rows were dropped when the other file was shown, so an equal shape means they were made
  // again from the remembered lines.
  EXPECT_EQ(ExpLineShapes(*Editor(), 0, Editor()->GetLineCount()), calltreeShape);
  window_->SetCurrentTab(window_->GetTabNumber(mainPath));
  EXPECT_EQ(ExpLineShapes(*Editor(), 0, Editor()->GetLineCount()), mainShape);

  // Collapsing with forget drops the line; CollapseAll(true) every line of the file.
  Editor()->CollapseLine(CSrcLoc(Editor()->GetFileNo(), a, 0), true);
  EXPECT_EQ(Editor()->GetExpandedLines(Editor()->GetFileNo()), QSet<U32>({U32(b)}));
  Editor()->CollapseLine(CSrcLoc(Editor()->GetFileNo(), b, 0), false);
  // Collapsed in the view but still remembered. The two tab switches below expand b again, while
  // a, collapsed with true, stays closed.
  EXPECT_EQ(Editor()->GetExpandedLines(Editor()->GetFileNo()), QSet<U32>({U32(b)}));
  window_->SetCurrentTab(window_->GetTabNumber(calltreePath));
  window_->SetCurrentTab(window_->GetTabNumber(mainPath));
  EXPECT_TRUE(Editor()->GetLine(DocLine(b)).expanded);
  EXPECT_FALSE(Editor()->GetLine(DocLine(a)).expanded);
  // Works on the shown file alone: calltree.c must come back expanded, main.c without a single
  // instruction row.
  window_->CollapseAll();
  window_->SetCurrentTab(window_->GetTabNumber(calltreePath));
  EXPECT_EQ(ExpLineShapes(*Editor(), 0, Editor()->GetLineCount()), calltreeShape);
  window_->SetCurrentTab(window_->GetTabNumber(mainPath));
  EXPECT_TRUE(Editor()->IsAllCollapsed());
  EXPECT_EQ(Editor()->GetLineCount(), Editor()->GetSrcLineCount());

  // Closing a document forgets its lines.
  const U32 calltreeNo = CSrcFile::GetDocumentKey(calltreePath);
  // Shows that there is something to forget; otherwise the check after Close would pass for
  // nothing.
  EXPECT_FALSE(Editor()->GetExpandedLines(calltreeNo).isEmpty());
  window_->Close(calltreePath);
  EXPECT_TRUE(Editor()->GetExpandedLines(calltreeNo).isEmpty());
}

TEST_F(SourceExpansion, ActionsOnLinesWithAndWithoutCode)
{
  window_->Open(SourcePath("main.c"));
  const int code = CodeLine(2);
  // Finds the first line without code, the counterpart of CodeLine.
  int noCode = 1;
  while (noCode <= Editor()->GetSrcLineCount() && Editor()->LineHasCode(DocLine(noCode)))
    ++noCode;
  ASSERT_GT(code, 0);
  QSignalSpy toggled(Editor(), &CSourceEditor::LineExpansionStateToggled);
  QSignalSpy requested(Editor(), &CSourceEditor::LineExpansionRequested);
  const int lines = Editor()->GetLineCount();

  // Expanding a line without code and collapsing one not expanded do nothing.
  Editor()->SetCursorTextPos(QPoint(0, DocLine(noCode)));
  window_->OnActionExpandLineTriggered();
  Editor()->SetCursorTextPos(QPoint(0, DocLine(code)));
  window_->OnActionCollapseLineTriggered();
  // Toggling takes a document row, where the request functions take a source location.
  Editor()->ToggleLineExpansion(DocLine(noCode));
  EXPECT_EQ(Editor()->GetLineCount(), lines);
  // The actions must stop before sending a request, not just end without new rows.
  EXPECT_TRUE(requested.isEmpty());
  EXPECT_TRUE(toggled.isEmpty());
  EXPECT_TRUE(Editor()->GetExpandedLines(Editor()->GetFileNo()).isEmpty());

  window_->OnActionExpandLineTriggered();
  EXPECT_TRUE(Editor()->GetLine(DocLine(code)).expanded);
  const int expanded = Editor()->GetLineCount();
  // Again, from one of its instruction lines: it is expanded already.
  Editor()->SetCursorTextPos(QPoint(0, DocLine(code) + 2));
  // From an instruction row the action means the parent line, so nothing may be inserted a second
  // time.
  window_->OnActionExpandLineTriggered();
  EXPECT_EQ(Editor()->GetLineCount(), expanded);
  toggled.clear();
  window_->OnActionCollapseLineTriggered();
  EXPECT_FALSE(Editor()->GetLine(DocLine(code)).expanded);
  EXPECT_EQ(Editor()->GetLineCount(), lines);
  ASSERT_EQ(toggled.size(), 1);
  // The cursor was on an instruction row, yet the signal names the source line it belongs to.
  EXPECT_EQ(toggled.at(0).at(0).toInt(), code);

  window_->ExpandAll();
  EXPECT_TRUE(Editor()->IsAllExpanded());
  EXPECT_FALSE(Editor()->IsAllCollapsed());
  window_->OnActionCollapseAllLinesTriggered();
  EXPECT_TRUE(Editor()->IsAllCollapsed());
  EXPECT_EQ(Editor()->GetLineCount(), lines);
}

TEST_F(SourceExpansion, PcLineExpandedOnce)
{
  const QString mainPath = SourcePath("main.c");
  window_->Open(SourcePath("calltree.c"));
  // Read while calltree.c is the shown document, as the editor knows the file number of the
  // current one alone.
  const U32 calltreeNo = Editor()->GetFileNo();
  window_->Open(mainPath);
  const int line = CodeLine(2);
  ASSERT_GT(line, 0);
  QSignalSpy requested(Editor(), &CSourceEditor::LineExpansionRequested);
  // A PC in a document not shown expands nothing here.
  window_->SetPCLocation(CSrcLoc(calltreeNo, line, 0));
  // Makes sure main.c is the shown document, so that the program counter lies in a file that is
  // not on screen.
  window_->SetCurrentTab(window_->GetTabNumber(mainPath));
  // Drops whatever the two calls above may have sent, leaving the count to ExpandPcLine.
  requested.clear();
  window_->ExpandPcLine();
  EXPECT_TRUE(requested.isEmpty());
  window_->SetPCLocation(CSrcLoc(Editor()->GetFileNo(), line, 0));
  window_->ExpandPcLine();
  EXPECT_TRUE(Editor()->GetLine(DocLine(line)).expanded);
  window_->ExpandPcLine();
  // One request for two calls: the second finds the line expanded.
  EXPECT_EQ(requested.size(), 1);
  EXPECT_FALSE(window_->GetAutoExpandPcLine());
  window_->SetAutoExpandPcLine(true);
  EXPECT_TRUE(window_->GetAutoExpandPcLine());
}

TEST_F(SourceExpansion, DocumentWithoutCode)
{
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.c");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("int a;\n\nint b;\n");
  // Closing writes the buffered text out before the window reads the file.
  file.close();
  window_->Open(path);
  window_->ExpandAll();
  // Both answers are true at once, because there is no line with code that could contradict either
  // of them.
  EXPECT_TRUE(Editor()->IsAllExpanded());
  EXPECT_TRUE(Editor()->IsAllCollapsed());
  // Three line ends give four lines, the last one empty.
  EXPECT_EQ(Editor()->GetLineCount(), 4);
}

TEST_F(SourceExpansion, CorePluginLoadedCollapsesEveryLine)
{
  const QString mainPath = SourcePath("main.c");
  const QString calltreePath = SourcePath("calltree.c");
  window_->Open(calltreePath);
  // Leaves a remembered expansion in a file that is hidden when the plug-in arrives.
  Expand(CodeLine(1));
  window_->Open(mainPath);
  window_->ExpandAll();
  ASSERT_TRUE(Editor()->IsAllExpanded());
  window_->OnPluginLoaded(QString::fromLatin1(TARSUS_CORE_PLUGIN_PATH), PLUGIN_TYPE_CORE);
  EXPECT_TRUE(Editor()->IsAllCollapsed());
  EXPECT_EQ(Editor()->GetLineCount(), Editor()->GetSrcLineCount());
  window_->SetCurrentTab(window_->GetTabNumber(calltreePath));
  // Collapsing the shown file would not be enough: the hidden file's memory has to be dropped too,
  // or this switch would bring its rows back with texts from the former plug-in.
  EXPECT_TRUE(Editor()->IsAllCollapsed());
  EXPECT_EQ(Editor()->GetLineCount(), Editor()->GetSrcLineCount());
  // And once more through a reconfiguration.
  Expand(CodeLine(1));
  window_->OnPluginReconfigured(QString(), PLUGIN_TYPE_CORE);
  EXPECT_TRUE(Editor()->IsAllCollapsed());
}

TEST_F(SourceExpansion, ExpansionBarToggles)
{
  window_->Open(SourcePath("main.c"));
  const int line = CodeLine(2);
  ASSERT_GT(line, 0);
  // Presses are given in canvas coordinates, so the line must be on screen before its row is
  // worked out.
  Editor()->ScrollToLine(DocLine(line), false);
  const int row = Editor()->LineToRow(DocLine(line));
  // The bar starts right of the line numbers and is one row height wide, so half a row height is
  // its middle in both directions. With line numbers 28 pixels wide and rows of 16, row 2 is
  // pressed at 36, 40.
  const QPoint inBar(Editor()->GetLineNumberWidth() + Editor()->GetRowHeight() / 2,
                     row * Editor()->GetRowHeight() + Editor()->GetRowHeight() / 2);
  QWidget* canvas = Editor()->GetCanvas();
  auto press = [&](const QPoint& pos) {
    QMouseEvent event(QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // Delivered directly, so the line has toggled by the time the call returns.
    QCoreApplication::sendEvent(canvas, &event);
  };
  press(inBar);
  EXPECT_TRUE(Editor()->GetLine(DocLine(line)).expanded);
  // The same point still hits the line, as its instruction rows appear below it and do not move
  // it.
  press(inBar);
  EXPECT_FALSE(Editor()->GetLine(DocLine(line)).expanded);
  // Collapsing through the bar also forgets the line.
  EXPECT_TRUE(Editor()->GetExpandedLines(Editor()->GetFileNo()).isEmpty());
  // Right of the bar is text.
  press(QPoint(Editor()->GetTextLeft() + 20, inBar.y()));
  EXPECT_FALSE(Editor()->GetLine(DocLine(line)).expanded);
}

TEST_F(SourceExpansion, PlainInstructionLinesPaintedByTheDisassemblyView)
{
  window_->Open(SourcePath("main.c"));
  const int line = CodeLine(2);
  Editor()->ScrollToLine(DocLine(line), false);
  Expand(line);
  // Without syntax colours the instruction rows are drawn by the disassembly window, which the
  // check below expects to exist once the editor has been painted.
  Editor()->SetSyntaxHighlighting(false);
  Editor()->Repaint();
  const QImage image = Editor()->GetCanvas()->grab().toImage();
  EXPECT_TRUE(CDisassemblyWindow::Exists());
  // The instruction row's text stands where its text rectangle starts.
  const int top = Editor()->LineToRow(DocLine(line) + 1) * Editor()->GetRowHeight();
  const QRgb background = Editor()->GetLineBackground(DocLine(line) + 1);
  int inked = 0;
  // Counts pixels that differ from the row's background. The alpha byte is set on both sides, so
  // colour alone decides.
  for (int y = top; y < top + Editor()->GetRowHeight(); ++y)
    for (int x = Editor()->GetTextLeft(); x < image.width(); ++x)
      inked += (image.pixel(x, y) | 0xFF000000u) != (background | 0xFF000000u);
  EXPECT_GT(inked, 0);
}

TEST_F(SourceExpansion, LayoutReloadKeepsScrollAndIndents)
{
  window_->Open(SourcePath("main.c"));
  window_->ExpandAll();
  QScrollBar* bar = window_->findChild<QScrollBar*>("verticalScrollBar");
  // The value 40 has to be within the scroll range, or setValue would clamp it and the comparison
  // would prove nothing.
  ASSERT_GT(bar->maximum(), 40);
  bar->setValue(40);
  const QStringList shape = ExpLineShapes(*Editor(), 0, Editor()->GetLineCount());
  prefs_.Set(PREF_INDENT_INLINE_ASSEMBLY, 1);
  // The stored preference and the window are set separately: this call tells the window, which
  // then lays the document out again.
  window_->SetPreference(PREF_INDENT_INLINE_ASSEMBLY, 1);
  EXPECT_EQ(bar->value(), 40);
  // The value -1 means that no scroll position is waiting to be restored.
  EXPECT_EQ(Editor()->GetSavedVScroll(), -1);
  EXPECT_EQ(ExpLineShapes(*Editor(), 0, Editor()->GetLineCount()), shape);
  for (int y = 0; y < Editor()->GetLineCount(); ++y) {
    const DOC_LINE& row = Editor()->GetLine(y);
    if (!row.isSource) {
      const DOC_LINE& source = Editor()->GetLine(Editor()->GetSourceLineOf(y));
      // The indent is one less than the parent's length, held between 0 and 5: a length of 20
      // gives 5, a length of 3 gives 2, and an empty line gives 0 instead of -1.
      ASSERT_EQ(row.indent, std::max(0, std::min(source.length - 1, 5))) << y;
    }
  }
  // Without expanded lines the window restores the value itself.
  window_->CollapseAll();
  bar->setValue(25);
  window_->SetPreference(PREF_INDENT_INLINE_ASSEMBLY, 1);
  EXPECT_EQ(bar->value(), 25);
  EXPECT_EQ(Editor()->GetSavedVScroll(), -1);
}

TEST_F(SourceExpansion, BacktraceCursorOnTheInstruction)
{
  window_->Open(SourcePath("main.c"));
  const int line = CodeLine(3);
  ASSERT_GT(line, 0);
  // Index 2 exists because CodeLine was asked for at least three instructions.
  const U32 backtraceAddr = CSourceEditor::GetSrcLocAddrs(CSrcLoc(Editor()->GetFileNo(), line, 0)).at(2);
  SetBacktraceIndex(0, backtraceAddr);
  SetBacktraceSelected(true);
  Expand(line);
  // The third instruction stands three rows below its source line. The cursor was not set by the
  // test; the expansion put it there.
  EXPECT_EQ(Editor()->GetCursorTextPos(), QPoint(0, DocLine(line) + 3));
}

// --- Against objdump ---

// objdump -d -l: the source place of every instruction, data words apart.
struct ExpRefInstruction {
  std::string place;  // "path:line"; empty when objdump names none
  bool data = false;
};

// Reads the listing from top to bottom and keeps the last place line seen, since objdump prints a
// place once for the instructions that follow it. Lines matching none of the patterns are ignored.
std::map<U32, ExpRefInstruction> ExpObjdumpPlaces(const std::string& elf)
{
  static const Regex header("^[0-9a-f]+ <.*>:$");
  // The greedy path runs up to the last colon that a number follows. The discriminator is matched
  // so that such lines count, but it is not kept.
  static const Regex place("^(\\S.*):([0-9]+)( \\(discriminator [0-9]+\\))?$");
  static const Regex insn("^ +([0-9a-f]+):\t[0-9a-f ]+\t(\\S+).*$");
  std::map<U32, ExpRefInstruction> out;
  std::string current;
  RegexMatch m;
  for (const std::string& line : TextLines(RunCrossTool("objdump", {"-d", "-l", elf}))) {
    if (header.Match(line) || line.rfind("Disassembly of section", 0) == 0) {
      // A new function or section starts without a place. Otherwise code without line information
      // would inherit the last line of the function before it.
      current.clear();
    } else if (place.Match(line, &m)) {
      current = m[1].str() + ":" + m[2].str();
    } else if (insn.Match(line, &m)) {
      const std::string mnemonic = m[2].str();
      ExpRefInstruction& ref = out[static_cast<U32>(std::stoul(m[1].str(), nullptr, 16))];
      ref.place = current;
      // Literal words among the code are printed with these directives; they are no instructions
      // and must not be shown under a line.
      ref.data = mnemonic == ".word" || mnemonic == ".short" || mnemonic == ".byte";
    }
  }
  return out;
}

// An address with rows of several lines is shown under each of them that has
// code of its own; objdump names the last row's line.
bool ExpBothLinesHaveRowsThere(const AddrAnswer& a)
{
  // The deviation applies when the address has more than one location and both answers are among
  // them; a place the store does not list at all remains an error.
  const QSrcLocs locs = ElfApi::GetSrcLocsAtAddr(a.address);
  auto listed = [&](const std::string& place) {
    return std::any_of(locs.begin(), locs.end(), [&](const CSrcLoc& l) { return DeviationPlaceText(l) == place; });
  };
  return locs.size() > 1 && listed(a.place) && listed(a.refPlace);
}

// The store's location of a "path:line" text.
CSrcLoc ExpPlaceLoc(const std::string& place)
{
  // Splits at the last colon, so colons within the path stay part of it.
  const size_t colon = place.rfind(':');
  if (colon == std::string::npos)
    return CSrcLoc();
  const U32 file = ElfApi::GetSrcFileId(QString::fromStdString(place.substr(0, colon)));
  // GetSrcFileId gives 0xFFFFFFFF for a path it does not know. That becomes an empty location,
  // which callers must test before using it.
  return file == 0xFFFFFFFF ? CSrcLoc() : CSrcLoc(file, static_cast<U32>(std::stoul(place.substr(colon + 1))), 0);
}

bool ExpRefLineHasNoCodeOfItsOwn(const AddrAnswer& a)
{
  // The usability test keeps an unknown file from passing as a line without code.
  const CSrcLoc loc = ExpPlaceLoc(a.refPlace);
  return loc.IsUsable() && !ElfApi::LineHasCode(loc);
}

bool ExpPaddingAfterTheLastRow(const AddrAnswer& a)
{
  // The text of an address for which the store has no location; with a location this explanation
  // does not apply.
  if (a.place != "??:0")
    return false;
  // Past the function's symbol: no walk cached its text.
  if (!IsInstTextCached(a.address))
    DisassembleInstCached(a.address);
  return GetInstText(a.address).startsWith(QLatin1String("NOP"), Qt::CaseInsensitive);
}

// Pairs a printed reason with the condition it holds under. ClassifyDeviation gives no reason when
// none fits, and the test then fails, so a condition that is too wide would hide real errors.
const Deviation kExpDeviations[] = {
    kLineDeviations[0],
    kLineDeviations[1],
    kLineDeviations[2],
    {"several rows at one address: the address is shown under every line with a row there that has code of its "
     "own, objdump gives it to the last row's line",
     ExpBothLinesHaveRowsThere},
    {"objdump's line shares an address with the next line that has code, so the store gives it no code of its "
     "own (no breakpoint, no grey dot): Expand All leaves it collapsed",
     ExpRefLineHasNoCodeOfItsOwn},
    {"a padding NOP after the end of a line-table sequence: objdump carries the last line on, the store has no "
     "location there",
     ExpPaddingAfterTheLastRow},
};

class SourceExpansionObjdump : public SourceExpansion, public testing::WithParamInterface<const char*> {
protected:
  // Replaces the base version without calling it, which would load the default program first.
  // TearDown is inherited.
  void SetUp() override
  {
    TARSUS_REQUIRE_FIRMWARE();
    Load(GetParam());
  }
};

// Collects the lines under which the editor shows each address, then compares in both directions:
// instructions of objdump's that are missing from their line, and rows of the editor's that
// objdump places elsewhere. A difference needs a known reason.
TEST_P(SourceExpansionObjdump, InstructionsUnderEveryLine)
{
  const std::map<U32, ExpRefInstruction> ref = ExpObjdumpPlaces(elf_);
  ASSERT_FALSE(ref.empty());
  std::set<std::string> files;
  std::map<U32, std::set<std::string>> ours;  // address -> "path:line" of the lines showing it
  int lines = 0;
  for (const QString& path : ElfApi::GetSrcFilePaths()) {
    // Sources that are not on this machine cannot be opened, and their instructions are left out
    // of the comparison through the files set.
    if (!path.endsWith(".c") || !QFile::exists(path))
      continue;
    files.insert(path.toStdString());
    window_->Open(path);
    // Stops if the file did not become the shown one; the rows below would otherwise be filed
    // under the wrong path.
    ASSERT_EQ(window_->GetActiveFile().path, path);
    window_->ExpandAll();
    ASSERT_TRUE(Editor()->IsAllExpanded()) << path.toStdString();
    for (int y = 0; y < Editor()->GetLineCount(); ++y) {
      const DOC_LINE& row = Editor()->GetLine(y);
      if (row.isSource) {
        lines += row.expanded;
        continue;
      }
      // A set, because an address with rows of several lines appears under more than one of them.
      ours[static_cast<U32>(row.addr)].insert(path.toStdString() + ":" + std::to_string(row.lineNumber));
      ASSERT_FALSE(row.text.isEmpty());
    }
  }
  // Lower bounds, so that the comparison cannot succeed by having nothing to compare.
  ASSERT_GE(files.size(), 5u);
  ASSERT_GT(lines, 50);

  // Cuts the line number off. An empty place, for which objdump named no line, is in no file and
  // is skipped.
  auto inFiles = [&](const std::string& place) { return files.count(place.substr(0, place.rfind(':'))) != 0; };
  auto explain = [&](U32 addr, const std::string& oursPlace, const std::string& refPlace) {
    AddrAnswer answer{addr, ElfApi::GetSymName(ElfApi::GetFuncAtAddr(addr, false), 0).toStdString(), {}, oursPlace,
                      refPlace};
    return ClassifyDeviation(kExpDeviations, answer);
  };
  std::map<std::string, int> deviations;
  int compared = 0;
  for (const auto& [addr, r] : ref) {
    if (r.data || !inFiles(r.place))
      continue;
    ++compared;
    const auto it = ours.find(addr);
    if (it != ours.end() && it->second.count(r.place))
      continue;
    // The address is not under the expected line, so the store's own location stands for our
    // answer.
    const std::string shown = DeviationPlaceText(ElfApi::GetSrcLoc(addr));
    // A line with code of its own shows every address that has a row of it.
    const QSrcLocs locs = ElfApi::GetSrcLocsAtAddr(addr);
    const CSrcLoc refLoc = ExpPlaceLoc(r.place);
    // Tells a permitted gap from an error: if the store has a row of that line at this address and
    // the line has code of its own, the address should have been shown, whatever reason explain
    // finds.
    const bool rowOfRefLine =
        std::any_of(locs.begin(), locs.end(), [&](const CSrcLoc& l) { return l.SameLine(refLoc); });
    EXPECT_FALSE(rowOfRefLine && ElfApi::LineHasCode(refLoc))
        << std::hex << "0x" << addr << " not under " << r.place << ", a line with code of its own";
    const char* reason = explain(addr, shown, r.place);
    EXPECT_TRUE(reason) << std::hex << "0x" << addr << " objdump " << r.place << ", not shown there; store "
                        << shown;
    if (reason)
      ++deviations[reason];
  }
  for (const auto& [addr, places] : ours) {
    const auto r = ref.find(addr);
    // Stops at an address objdump does not list, since the lines below read the entry.
    ASSERT_NE(r, ref.end()) << std::hex << "0x" << addr << " is no instruction of objdump's";
    EXPECT_FALSE(r->second.data) << std::hex << "0x" << addr << " is data";
    for (const std::string& place : places) {
      // With an address under two lines, the one objdump names passes here and the other must be
      // explained.
      if (place == r->second.place)
        continue;
      const char* reason = explain(addr, place, r->second.place);
      EXPECT_TRUE(reason) << std::hex << "0x" << addr << " under " << place << "; objdump " << r->second.place;
      if (reason)
        ++deviations[reason];
    }
  }
  EXPECT_GT(compared, 500);
  // Printed even when the test passes, so that a rise in accepted deviations can be noticed.
  for (const auto& [reason, count] : deviations)
    std::printf("%d deviations: %s\n", count, reason.c_str());
}

// Unoptimised and optimised code; optimisation scatters the instructions of a line and puts
// several lines at one address far more often.
INSTANTIATE_TEST_SUITE_P(Firmware, SourceExpansionObjdump, testing::Values("demo_O0_d5", "demo_O2_d5"));

}  // namespace
}  // namespace tarsus::test
