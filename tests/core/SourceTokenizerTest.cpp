/*
 * Runs the line tokenizers on short texts and compares the spans, their kinds and the state left
 * for the next line. Source and disassembly cases come from tables and are turned into readable
 * strings by Describe. Later tests fill the gaps between spans, erase comments from whole texts,
 * including the firmware sources, and check the word tables. The register set and the mnemonic
 * column are process-wide, so tests that set them put them back.
 */
#include "core/FileTypes.h"
#include "core/RegisterSet.h"
#include "core/SourceTokenizer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <cstring>
#include <string>

namespace {

// Spans as "[text]kind ..." so that a case reads like the line it describes.
std::string Describe(const QString& line, const QList<HighlightSpan>& spans, const QList<int>& kinds)
{
  // Spans and kinds are parallel lists: entry i of one belongs to entry i of the other.
  std::string out;
  for (int i = 0; i < spans.size(); ++i) {
    if (!out.empty())
      out += ' ';
    out += '[' + line.mid(spans[i].start, spans[i].length).toStdString() + ']' +
           std::to_string(kinds[i]);
  }
  return out;
}

// The state links one line to the next. In the table 0 means nothing is open, 1 an open block
// comment, 5 an open string and 6 an angle-bracket name without its end.
struct LineCase {
  int language;
  int stateIn;
  const char* line;
  const char* spans;
  int stateOut;
};

class SourceLines : public testing::TestWithParam<LineCase> {};

TEST_P(SourceLines, SpansKindsAndState)
{
  const LineCase& c = GetParam();
  QList<HighlightSpan> spans;
  QList<int> kinds;
  // The tokenizer reads the state and overwrites it, so each case works on a copy of its starting
  // value.
  int state = c.stateIn;
  const QString line = QString::fromLatin1(c.line);
  TokenizeSourceLine(c.language, line, spans, kinds, &state);
  EXPECT_EQ(Describe(line, spans, kinds), c.spans) << c.line;
  EXPECT_EQ(state, c.stateOut) << c.line;
}

// Kinds in these rows are 1 for comments, 2 for strings and bracketed file names, 3 for keywords,
// 4 for directives and 5 for other words. Blanks, operators and plain numbers get no span. An
// empty line inside a block comment still yields one span of length 0, so that its kind is not
// lost.
const LineCase kSourceLines[] = {
  {1, 0, "int x; // note", "[int]3 [x]5 [// note]1", 0},
  // A word reaching the line end gets a span only when it is a keyword.
  {2, 0, "a = b", "[a]5", 0},
  {2, 0, "return reinterpret_cast", "[return]3 [reinterpret_cast]3", 0},
  // Inside a line only words of up to 13 characters are looked up.
  {2, 0, "x = reinterpret_cast<int>(y);", "[x]5 [reinterpret_cast]5 [int]3 [y]5", 0},
  // A keyword must end at a token delimiter.
  {1, 0, "if(int=3)", "[if]3 [int]5", 0},
  {1, 0, "a.b->c", "[a]5", 0},
  // Block comments over line ends.
  {1, 0, "x /* start", "[x]5 [/* start]1", 1},
  {1, 1, "end */ y", "[end */]1", 0},
  {1, 1, "", "[]1", 1},
  {1, 0, "/*/ x", "[/*/]1", 0},
  // Strings over line ends, escaped quotes and the character literal '"'.
  {1, 0, "s = \"abc", "[s]5 [\"abc]2", 5},
  {1, 5, "def\" + x", "[def\"]2", 0},
  {1, 0, "\"a\\\"b\" x", "[\"a\\\"b\"]2", 0},
  {1, 0, "c = '\"'; s = \"a\"", "[c]5 [s]5 [\"a\"]2", 0},
  {1, 0, "s = \"http://x\"; // c", "[s]5 [\"http://x\"]2 [// c]1", 0},
  // Directives, and a name in angle brackets only right after one.
  {1, 0, "#define MAX 10", "[#define]4 [MAX]5", 0},
  {1, 0, "#includes <x>", "[x]5", 0},
  {1, 0, "#include<file.h>", "[#include]4 [<file.h>]2", 0},
  {1, 0, "#include <file.h>", "[#include]4 [file]5", 0},
  {1, 0, "#include<file.h", "[#include]4 [<file.h]2", 6},
  {1, 0, "#endif", "[#endif]4", 0},
  {1, 0, "#if defined", "[#if]4", 0},
  // Assembler source: ";" starts a comment only there.
  {3, 0, "mov r0, r1 ; comment", "[mov]5 [r0]5 [r1]5 [; comment]1", 0},
  {1, 0, "mov r0, r1 ; comment", "[mov]5 [r0]5 [r1]5", 0},
  {3, 0, "int x", "[int]5", 0},
  // A state of the disassembly scanner is passed on untouched.
  {1, 9, "int x; /*", "", 9},
  {1, -1, "int x", "", -1},
  // Plain text (whole files): no keywords, line feeds end "//" comments.
  {0, 0, "// a\nint b", "[// a\n]1", 0},
  {0, 0, "// a\n int b", "[// a\n]1 [int]5", 0},
};
INSTANTIATE_TEST_SUITE_P(Table, SourceLines, testing::ValuesIn(kSourceLines));

// A word that starts inside the mnemonic column, from mnemonicStart for mnemonicWidth characters,
// gets kind 6. With 10 and 5, "push" at index 10 qualifies, while the address before the column
// gets no span. With width 0 no word qualifies, so "add" falls back to kind 7.
struct DisassemblyCase {
  int mnemonicStart;
  int mnemonicWidth;
  const char* line;
  const char* spans;
  int stateOut;
};

class DisassemblyLines : public testing::TestWithParam<DisassemblyCase> {
protected:
  void SetUp() override
  {
    // The names are upper case but the lines say "r0" and "pc" and still get kind 9, so the lookup
    // ignores case. "r7", "lr" and "r2" are not listed and become plain operands of kind 7.
    m_Registers.SetNames({"R0", "R1", "PC", "SP"}, {});
    SetProgramRegisterSet(&m_Registers);
  }
  void TearDown() override
  {
    // The registered set is a member of this fixture and dies with it, so the global pointer must
    // be cleared first.
    SetProgramRegisterSet(nullptr);
    SetDisassemblyMnemonicColumn(10, 0);
  }
  RegisterSet m_Registers;
};

TEST_P(DisassemblyLines, SpansKindsAndState)
{
  const DisassemblyCase& c = GetParam();
  SetDisassemblyMnemonicColumn(c.mnemonicStart, c.mnemonicWidth);
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 7;  // the disassembly scanner starts every line afresh
  const QString line = QString::fromLatin1(c.line);
  TokenizeDisassemblyLine(line, spans, kinds, &state);
  EXPECT_EQ(Describe(line, spans, kinds), c.spans) << c.line;
  EXPECT_EQ(state, c.stateOut) << c.line;
}

// Being a register outranks the column: "r0" in the first row starts at index 4, inside the 8 wide
// column, yet gets kind 9. Both parts of "b.n" start inside it and are mnemonics. An unclosed "<"
// leaves state 10, which the next disassembly line ignores.
const DisassemblyCase kDisassemblyLines[] = {
  {0, 8, "ldr r0, [pc, #0x10]", "[ldr]6 [r0]9 [pc]9 [#0x10]8", 0},
  {0, 8, "bl <main+0x4>", "[bl]6 [<main+0x4>]7", 0},
  {0, 8, "b.n <foo", "[b]6 [n]6 [<foo]7", 10},
  {10, 5, "08000120  push {r7, lr}", "[push]6 [r7]7 [lr]7", 0},
  {10, 8, "0800012C  str r1, [sp, #-4]!", "[str]6 [r1]9 [sp]9 [#-4]8", 0},
  {0, 0, "add r2, r2, #1", "[add]7 [r2]7 [r2]7 [#1]8", 0},
  {0, 8, "movs r0, #0x1F", "[movs]6 [r0]9 [#0x1F]8", 0},
  {0, 8, "x=y", "[x]6 [y]6", 0},
};
INSTANTIATE_TEST_SUITE_P(Table, DisassemblyLines, testing::ValuesIn(kDisassemblyLines));

TEST(SourceTokenizer, AsmFilesAreDisassemblyLines)
{
  RegisterSet registers;
  registers.SetNames({"r0"}, {});
  SetProgramRegisterSet(&registers);
  SetDisassemblyMnemonicColumn(0, 4);
  QList<HighlightSpan> spans;
  QList<int> kinds;
  // For C source this state would mean an open block comment; here it must have no effect.
  int state = 1;
  TokenizeSourceLine(SRC_LANG_ASM, "mov r0, #1 /* x", spans, kinds, &state);
  EXPECT_EQ(Describe("mov r0, #1 /* x", spans, kinds), "[mov]6 [r0]9 [#1]8 [x]7");
  EXPECT_EQ(state, 0);
  SetProgramRegisterSet(nullptr);
  SetDisassemblyMnemonicColumn(10, 0);
}

TEST(SourceTokenizer, WithoutRegisterListWordsAreMnemonicsOrOperands)
{
  // Set explicitly, so the result does not depend on which test ran before. "r0" starts at index
  // 4, just past the column, and without a register list it becomes kind 7.
  SetProgramRegisterSet(nullptr);
  SetDisassemblyMnemonicColumn(0, 4);
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 0;
  TokenizeDisassemblyLine("mov r0, r1", spans, kinds, &state);
  EXPECT_EQ(Describe("mov r0, r1", spans, kinds), "[mov]6 [r0]7 [r1]7");
  SetDisassemblyMnemonicColumn(10, 0);
}

struct GapCase {
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int lineLength;
  const char* expected;  // start+length:kind ...
};

std::string DescribeRanges(const QList<HighlightSpan>& spans, const QList<int>& kinds)
{
  std::string out;
  for (int i = 0; i < spans.size(); ++i) {
    if (!out.empty())
      out += ' ';
    out += std::to_string(spans[i].start) + '+' + std::to_string(spans[i].length) + ':' +
           std::to_string(kinds[i]);
  }
  return out;
}

TEST(FillHighlightGaps, CoversTheWholeLine)
{
  // Gaps get kind 0. A span 4+3 in a line of 10 leaves 0+4 in front and 7+3 behind; touching spans
  // get nothing between them. An empty line still receives one span of length 0.
  const GapCase cases[] = {
    {{{4, 3}}, {3}, 10, "0+4:0 4+3:3 7+3:0"},
    {{}, {}, 10, "0+10:0"},
    {{}, {}, 0, "0+0:0"},
    {{{0, 3}, {3, 2}}, {3, 5}, 5, "0+3:3 3+2:5"},
    {{{1, 1}, {5, 2}}, {1, 2}, 9, "0+1:0 1+1:1 2+3:0 5+2:2 7+2:0"},
  };
  // Taken by value because FillHighlightGaps changes both lists in place.
  for (GapCase c : cases) {
    FillHighlightGaps(c.spans, c.kinds, c.lineLength);
    EXPECT_EQ(DescribeRanges(c.spans, c.kinds), c.expected);
  }
}

TEST(FillHighlightGaps, AfterTokenizingEveryCharacterIsCoveredOnce)
{
  const QString line = "int x; // note";
  QList<HighlightSpan> spans;
  QList<int> kinds;
  int state = 0;
  TokenizeSourceLine(SRC_LANG_C, line, spans, kinds, &state);
  FillHighlightGaps(spans, kinds, line.size());
  EXPECT_EQ(DescribeRanges(spans, kinds), "0+3:3 3+1:0 4+1:5 5+2:0 7+7:1");
}

TEST(EraseComments, KeepsLengthAndLineEnds)
{
  QString text = "a /* x\r\n y */ b";
  EraseComments(text, ' ');
  // Four comment characters before the line end and five after it become blanks, while "\r\n"
  // inside the comment stays.
  EXPECT_EQ(text, QString("a     \r\n      b"));

  QString withString = "s = \"//no\"; // yes\nt = 1; /* a\n b */";
  EraseComments(withString, '#');
  EXPECT_EQ(withString, QString("s = \"//no\"; ######\nt = 1; ####\n#####"));

  QList<HighlightSpan> comments;
  FindCommentSpans("x // a\ny /* b */ z", comments);
  ASSERT_EQ(comments.size(), 2);
  EXPECT_EQ(comments[0].start, 2);
  // The span of a "//" comment includes its line feed: "// a" plus "\n" makes 5.
  EXPECT_EQ(comments[0].length, 5);
  EXPECT_EQ(comments[1].start, 9);
  EXPECT_EQ(comments[1].length, 7);
}

// Every source file of the test firmware: erasing comments keeps the text's
// length and line structure, and leaves no comment behind.
TEST(EraseComments, FirmwareSources)
{
  QStringList files;
  QDirIterator it(QString(TARSUS_SOURCE_DIR) + "/firmware", {"*.c", "*.cpp", "*.h", "*.S"},
                  QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext())
    files.append(it.next());
  // Without a lower limit, a wrong folder would give an empty list and the loop would pass with
  // nothing checked.
  ASSERT_GE(files.size(), 8);
  for (const QString& name : files) {
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    // Latin-1 turns each byte into one character, and the file is opened without text translation,
    // so carriage returns reach the comparison.
    const QString original = QString::fromLatin1(file.readAll());
    QString erased = original;
    EraseComments(erased, ' ');
    // Has to stop the test on failure, since the loop below indexes both texts with the same i.
    ASSERT_EQ(erased.size(), original.size()) << name.toStdString();
    for (int i = 0; i < original.size(); ++i) {
      if (original[i] == '\n' || original[i] == '\r') {
        ASSERT_EQ(erased[i], original[i]) << name.toStdString() << " at " << i;
      }
    }
    QList<HighlightSpan> left;
    FindCommentSpans(erased, left);
    EXPECT_TRUE(left.isEmpty()) << name.toStdString();
    // An opener that occurs only in a string is left alone by EraseComments, so each firmware file
    // with an opener needs a real comment as well.
    if (original.contains("/*") || original.contains("//")) {
      EXPECT_NE(erased, original) << name.toStdString();
    }
  }
}

TEST(SourceTokenizer, Tables)
{
  EXPECT_EQ(GetCppKeywords().size(), 91);
  EXPECT_TRUE(GetCppKeywords().contains("xor_eq"));
  EXPECT_EQ(GetPreprocessorDirectives().size(), 13);
  const char delimiters[] = "(),*[]\t;:}{>< ";
  // Starts at 1 because strchr finds the terminating zero too and would report 0 as a delimiter.
  for (int c = 1; c < 256; ++c)
    EXPECT_EQ(IsTokenDelimiter(char(c)), std::strchr(delimiters, c) != nullptr) << c;
}

}  // namespace
