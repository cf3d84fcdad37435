// The text search without the dialog: Find All over a copy of the demo
// sources (one file's indents turned into tabs by unexpand) against grep's
// line numbers and counts, the tab expansion of the columns, the wildcard
// mode against grep's regular expression, and find next and previous
// through a list of three documents.
#include "core/PrefValues.h"
#include "tests/support/TestPrefs.h"
#include "tests/support/ToolRunner.h"
#include "ui/dialogs/TextSearch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <map>

namespace tarsus::test::textsearch {

// The demo's C files in a temporary folder; calltree.c indented with tabs.
class DemoTree {
public:
  // Builds the folder in the order of the file names and adds a path to the list for each file,
  // however the file was made. The checks are EXPECT rather than ASSERT because ASSERT returns
  // from the function, which a constructor does not allow. A failed copy is therefore reported
  // while the loop goes on.
  DemoTree()
  {
    const QDir demo(QStringLiteral(TARSUS_SOURCE_DIR "/firmware/demo"));
    for (const QString& name : demo.entryList({QStringLiteral("*.c")}, QDir::Files, QDir::Name)) {
      const QString to = QDir(dir.path()).filePath(name);
      if (name == QLatin1String(kTabbedFile)) {
        QFile in(demo.filePath(name));
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        // The -t option alone would also convert blanks inside a line, so --first-only keeps the
        // change to the indent. With a tab width of 2, six leading spaces become three tabs and
        // the code after them stays byte for byte the same.
        const ToolResult r = RunTool({"unexpand", "--first-only", "-t", "2"}, in.readAll().toStdString());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        QFile out(to);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(r.out));
      } else {
        EXPECT_TRUE(QFile::copy(demo.filePath(name), to));
      }
      paths << to;
    }
  }
  static constexpr const char* kTabbedFile = "calltree.c";
  // The folder is deleted when this member is destroyed, so the paths below are valid just as long
  // as the DemoTree itself. Tests keep the tree as a local until their last read.
  QTemporaryDir dir;
  QStringList paths;
};

// Per line number, how many matches grep reports (grep -o lists each).
std::map<int, int> GrepCounts(const QStringList& options, const QString& pattern, const QString& path)
{
  // With -n and a single file, grep starts each output line with the line number and a colon and
  // prints no file name. That is why the first field can be read as the number further down.
  std::vector<std::string> argv{"grep", "-n"};
  for (const QString& o : options)
    argv.push_back(o.toStdString());
  // The pattern follows -e so that it is taken as a pattern whatever character it starts with.
  argv.push_back("-e");
  argv.push_back(pattern.toStdString());
  argv.push_back(path.toStdString());
  const ToolResult r = RunTool(argv);
  // grep exits with 0 for a match and 1 for none, both of which are fine here; 2 and above mean a
  // real error.
  EXPECT_LE(r.exitCode, 1) << r.err;
  std::map<int, int> counts;
  // With -o a line number repeats for each match: two rows "12:counter" give counts[12] = 2. Lines
  // without a match get no entry at all, which matters when whole maps are compared.
  for (const QString& line : QString::fromStdString(r.out).split('\n', Qt::SkipEmptyParts))
    ++counts[line.section(':', 0, 0).toInt()];
  return counts;
}

// Matches that overlap an earlier one on the line: grep -o skips them.
int OverlapsInLine(const QString& line, const QString& word, Qt::CaseSensitivity cs)
{
  // The first loop moves on by one character and so sees each start position; the second jumps
  // over the whole word as grep -o does. For "00" in "0000" the starts are 0, 1 and 2 against 0
  // and 2, so the result is 1. The word must not be empty, or the second loop would never advance.
  int all = 0;
  for (int p = line.indexOf(word, 0, cs); p >= 0; p = line.indexOf(word, p + 1, cs))
    ++all;
  int separate = 0;
  for (int p = line.indexOf(word, 0, cs); p >= 0; p = line.indexOf(word, p + word.size(), cs))
    ++separate;
  return all - separate;
}

// Empty lines are kept, so line n of the file is entry n - 1. A final newline leaves one extra
// empty entry at the end.
QStringList FileLines(const QString& path)
{
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return QString::fromUtf8(f.readAll()).split('\n');
}

// One search setting, given both to the search and to grep: matchCase false becomes -i, and
// wholeWord becomes -w.
struct WordCase {
  const char* word;
  bool matchCase;
  bool wholeWord;
};

// A word added here must occur somewhere in the demo files, because the test also demands a count
// above 0. Words such as "ee" and "00" can overlap themselves, and "for (" holds a character that
// is special in regular expressions, so it checks that plain text is taken literally.
const WordCase kWords[] = {
  {"counter", true, false}, {"counter", false, false}, {"int", true, true},  {"int", false, false},
  {"Return", false, true},  {"RETURN", false, false},   {"s_", true, false},  {"ee", false, false},
  {"00", true, false},
  {"for (", true, false},   {"0", true, true},         {"n", false, true},   {"==", true, false},
};

// Three small documents served from memory, as the source window would.
std::map<QString, QString>& MemoryDocs()
{
  // The map lives for the whole program and is shared by the tests, so the fixture assigns it anew
  // in its SetUp.
  static std::map<QString, QString> docs;
  return docs;
}

}  // namespace tarsus::test::textsearch

using namespace tarsus::test::textsearch;

class TextSearchFiles : public testing::Test {
protected:
  // The document source is a static setting of the class and outlasts a single test, hence the
  // reset before each one.
  void SetUp() override
  {
    // Files come from the disk, as for documents the source window does not hold.
    CTextSearch::SetDocumentLinesSource(nullptr);
    prefs.Set(PREF_TAB_SPACING, 4);
  }
  TestPrefs prefs;
};

TEST_F(TextSearchFiles, FindAllCountsAndLinesEqualGrepsWithOverlapsAdded)
{
  DemoTree tree;
  ASSERT_GE(tree.paths.size(), 5);
  for (const WordCase& c : kWords) {
    CTextSearch search;
    search.FindWhat = c.word;
    search.MatchCase = c.matchCase;
    search.MatchWholeWord = c.wholeWord;
    std::map<QString, std::map<int, int>> found;
    int total = 0;
    const int count = CTextSearch::FindAllInDocuments(search.BuildRegExp(), tree.paths, false,
                                                      [&](const FindResult& r) {
                                                        // Indexing creates missing entries with 0, so the
                                                        // first record on a line makes its count 1.
                                                        ++found[r.FilePath][r.SourceLine];
                                                        ++total;
                                                        // The record's text holds the match where it says.
                                                        EXPECT_EQ(r.Text.mid(r.Pos.x(), r.MatchLen).compare(
                                                                      c.word, c.matchCase ? Qt::CaseSensitive
                                                                                          : Qt::CaseInsensitive),
                                                                  0);
                                                      });
    EXPECT_EQ(count, total);
    int expectedTotal = 0;
    for (const QString& path : tree.paths) {
      QStringList options{"-o", "-F"};
      if (!c.matchCase)
        options << "-i";
      if (c.wholeWord)
        options << "-w";
      std::map<int, int> expected = GrepCounts(options, c.word, path);
      const QStringList lines = FileLines(path);
      // Walking grep's lines is enough to add the overlaps, since a line with an overlapping match
      // also has a first match that grep reports.
      for (auto& [line, n] : expected) {
        // Whole-word matches of the words in the table cannot overlap, so grep's count stands as
        // it is.
        if (!c.wholeWord) {
          n += OverlapsInLine(lines.value(line - 1), c.word, c.matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
        }
        expectedTotal += n;
      }
      // Comparing the whole maps also catches a record on a line that grep does not list. For a
      // file without matches, found[path] creates an empty map, equal to the empty one from grep.
      EXPECT_EQ(found[path], expected) << c.word << " in " << path.toStdString();
    }
    EXPECT_EQ(count, expectedTotal) << c.word;
    // Without this, a word found by neither side would pass.
    EXPECT_GT(count, 0) << c.word;
  }
}

TEST_F(TextSearchFiles, ColumnsCountEachTabAsTheTabSpacingInBlanks)
{
  DemoTree tree;
  const QString tabbed = QDir(tree.dir.path()).filePath(DemoTree::kTabbedFile);
  const QStringList raw = FileLines(tabbed);
  ASSERT_TRUE(raw.join('\n').contains('\t'));
  // A spacing of 0 removes the tabs altogether. For a line that starts with two tabs and then
  // "return", the column is 0, 8 or 16 for the spacings 0, 4 and 8.
  for (int spacing : {0, 4, 8}) {
    prefs.Set(PREF_TAB_SPACING, spacing);
    CTextSearch search;
    search.FindWhat = "return";
    search.MatchCase = true;
    int tabbedLines = 0;
    CTextSearch::FindAllInDocuments(search.BuildRegExp(), {tabbed}, false, [&](const FindResult& r) {
      const QString line = raw.value(r.SourceLine - 1);
      tabbedLines += line.startsWith('\t');
      // Each tab becomes a fixed number of blanks and is not padded to the next tab stop.
      const QString expanded = QString(line).replace('\t', QString(spacing, ' '));
      EXPECT_EQ(r.Text, expanded) << spacing;
      // Searching from the reported column gives back that same column just when a match begins
      // there. This also holds for a second "return" on the line, where a search from column 0
      // would find the first.
      EXPECT_EQ(r.Pos.x(), expanded.indexOf("return", r.Pos.x())) << spacing << " line " << r.SourceLine;
      // Rows count from 0 and source lines from 1; they differ by exactly 1 here because no
      // instruction lines are inserted.
      EXPECT_EQ(r.Pos.y(), r.SourceLine - 1);
    });
    // Makes sure that at least one match stood behind a tab, as the expansion would otherwise go
    // untested.
    EXPECT_GT(tabbedLines, 0) << spacing;
  }
}

TEST_F(TextSearchFiles, WildcardFindsTheLinesOfGrepsExpression)
{
  DemoTree tree;
  CTextSearch search;
  // The star stands for a run of characters of any length, which is ".*" in grep's expression
  // below.
  search.FindWhat = "g_*count";
  search.UseRegexp = true;
  search.MatchCase = true;
  search.MatchWholeWord = true;  // no effect with wildcards
  std::map<QString, std::map<int, int>> lines;
  // Stores a 1 instead of counting, so that just the set of lines is compared and not how many
  // matches each line yields.
  const int count = CTextSearch::FindAllInDocuments(search.BuildRegExp(), tree.paths, false,
                                                    [&](const FindResult& r) { lines[r.FilePath][r.SourceLine] = 1; });
  EXPECT_GT(count, 0);
  for (const QString& path : tree.paths) {
    std::map<int, int> expected = GrepCounts({}, "g_.*count", path);
    for (auto& entry : expected)
      entry.second = 1;
    EXPECT_EQ(lines[path], expected) << path.toStdString();
  }
}

TEST(TextSearchLines, OverlapsZeroLengthMatchesAndAsmLines)
{
  CTextSearch search;
  search.FindWhat = "aa";
  std::vector<int> columns;
  // Find All goes on one character after the start of a match, not after its end, so "aaaa" holds
  // "aa" at 0, 1 and 2.
  const int n = CTextSearch::FindAllInLines(search.BuildRegExp(), "x", BuildDisplayLines("aaaa", 4, {}, false),
                                            [&](const FindResult& r) { columns.push_back(r.Pos.x()); });
  EXPECT_EQ(n, 3);
  EXPECT_EQ(columns, (std::vector<int>{0, 1, 2}));

  // "*" matches an empty line with length 0: a miss for find next, a record for Find All.
  search.FindWhat = "*";
  search.UseRegexp = true;
  QPoint pos(0, 0);
  // The return value is the length of the match, so a match of length 0 cannot be told from no
  // match.
  EXPECT_EQ(CTextSearch::FindInLines(search.BuildRegExp(), {""}, &pos, false), 0);
  EXPECT_EQ(CTextSearch::FindAllInLines(search.BuildRegExp(), "x", BuildDisplayLines("", 4, {}, false), {}), 1);

  // Instruction lines: texts or empty lines, display lines aligned either way.
  const QMap<int, QStringList> asmLines{{2, {"08000010  movs r0, #1", "08000012  bx lr"}}};
  const DISPLAY_LINES with = BuildDisplayLines("a\nb\nc", 4, asmLines, true);
  // Without the texts, empty lines keep their places, so a row number means the same line in both
  // forms.
  const DISPLAY_LINES without = BuildDisplayLines("a\nb\nc", 4, asmLines, false);
  EXPECT_EQ(with.texts, (QStringList{"a", "b", "08000010  movs r0, #1", "08000012  bx lr", "c"}));
  EXPECT_EQ(without.texts, (QStringList{"a", "b", "", "", "c"}));
  // Inserted lines carry the number of the source line above them, which is why 2 appears three
  // times.
  EXPECT_EQ(with.sourceLines, (QVector<int>{1, 2, 2, 2, 3}));
}

class TextSearchDocuments : public testing::Test {
protected:
  void SetUp() override
  {
    MemoryDocs() = {{"A", "alpha x\nfoo bar foo\nzip"}, {"B", "none here\n\nfoo"}, {"C", "foo at top\nend"}};
    CTextSearch::SetDocumentLinesSource([](const QString& path, bool withAsm) {
      return BuildDisplayLines(MemoryDocs()[path], 4, {}, withAsm);
    });
  }
  // Withdraws the lambda, since the static setting would otherwise serve these documents to later
  // tests.
  void TearDown() override { CTextSearch::SetDocumentLinesSource(nullptr); }
};

// Positions are column first, then row, both from 0: {8, 1} is the second "foo" of "foo bar foo"
// in document A.
struct StepCase {
  const char* what;
  int lookIn;
  bool backward;
  const char* start;
  QPoint from;
  const char* doc;  // "" for no match
  QPoint at;
};

TEST_F(TextSearchDocuments, FindNextAndPreviousThroughTheList)
{
  // The list index rises in both directions and wraps at the end: a backward search leaves A for
  // B, and C for A. Going backward, a match at the start position itself is not found again, so
  // {8, 1} leads to {0, 1}.
  const StepCase cases[] = {
    {"first match of the line", 1, false, "A", {0, 0}, "A", {0, 1}},
    {"the next on the same line", 1, false, "A", {1, 1}, "A", {8, 1}},
    {"on to the next document", 1, false, "A", {9, 1}, "B", {0, 2}},
    {"past the last match wraps to the first", 1, false, "C", {1, 0}, "A", {0, 1}},
    {"the only document wraps round", 0, false, "A", {9, 1}, "A", {0, 1}},
    {"backward from column 0 goes on at the end of the line above", 1, true, "A", {0, 2}, "A", {8, 1}},
    {"backward before a match", 1, true, "A", {8, 1}, "A", {0, 1}},
    {"backward into the next document starts at its last line", 1, true, "A", {0, 1}, "B", {0, 2}},
    {"the list is walked upward when searching backward", 1, true, "C", {0, 0}, "A", {8, 1}},
    {"the project list", 2, false, "B", {0, 0}, "B", {0, 2}},
    {"a look-in outside the lists finds nothing", 3, false, "A", {0, 0}, "", {0, 0}},
  };
  for (const StepCase& c : cases) {
    CTextSearch search;
    search.FindWhat = "foo";
    search.OpenDocuments = QStringList{"A", "B", "C"};
    search.SetProjectFiles({"B", "C", "B"});
    search.SetCurrentDocument(c.start);
    search.LookIn = c.lookIn;
    search.Backward = c.backward;
    const int len = search.FindFrom(c.start, c.from);
    if (*c.doc == 0) {
      EXPECT_EQ(len, 0) << c.what;
      continue;
    }
    EXPECT_EQ(len, 3) << c.what;
    EXPECT_EQ(search.GetDocumentList().value(search.DocIndex), c.doc) << c.what;
    EXPECT_EQ(search.SearchPos, c.at) << c.what;
  }
}

TEST_F(TextSearchDocuments, AFindNextReadsTheCurrentDocumentAtMostTwice)
{
  CTextSearch search;
  search.FindWhat = "nothing like it";
  search.SetCurrentDocument("A");
  const long long before = CTextSearch::GetDocumentReadCount();
  EXPECT_EQ(search.FindFrom("A", QPoint(0, 0)), 0);
  // The counter is static and has moved on in earlier tests, so the difference is what counts.
  EXPECT_EQ(CTextSearch::GetDocumentReadCount() - before, 2);
}
