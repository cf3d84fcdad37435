/*
 * Checks small text helpers: quoting, filtering, word splitting, wrapping, sorting, line editing,
 * brace matching and conversion to C strings. Operations that map one string to another share a
 * table and one test body; the others have tests of their own. The C string tests also cover how
 * long a returned pointer stays valid and that other threads do not disturb it.
 */
#include "core/TextUtils.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <thread>

namespace {

struct TextCase {
  const char* name;
  // A plain function pointer, so an operation fits the table only if it takes one QString and
  // returns one.
  QString (*op)(const QString&);
  QString in;
  QString out;
};

// GoogleTest finds this by argument type and uses it to show a failing parameter as text.
void PrintTo(const TextCase& c, std::ostream* os)
{
  *os << c.name << "(" << c.in.toStdString() << ")";
}

class TextOperation : public testing::TestWithParam<TextCase> {};

TEST_P(TextOperation, GivesExpectedText)
{
  const TextCase& c = GetParam();
  EXPECT_EQ(c.op(c.in), c.out) << c.name << " of [" << c.in.toStdString() << "]";
}

// U+00E9 lies inside Latin-1 but outside ASCII, which separates the filters: RemoveControlChars
// and StripNonAscii both drop it, while ToCString keeps it as one byte.
const QString kLatin1E = QString(QChar(0xE9));

// Unquote takes at most one quote from each end, so a half-quoted text loses its single quote and
// a doubly quoted one keeps a pair. For QuoteIfNeeded and GetFirstWord only a blank counts as a
// separator; a tab inside the text does not. Literals such as "a\x07" "b" are split because the
// hex escape would otherwise take in the "b".
INSTANTIATE_TEST_SUITE_P(
  Texts, TextOperation,
  testing::Values(TextCase{"Quote", Quote, "", "\"\""}, TextCase{"Quote", Quote, "\"a b\"", "\"a b\""},
                  TextCase{"Quote", Quote, "a", "\"a\""},
                  TextCase{"QuoteIfNeeded", QuoteIfNeeded, "my dir/a.elf", "\"my dir/a.elf\""},
                  TextCase{"QuoteIfNeeded", QuoteIfNeeded, "a.elf", "a.elf"},
                  TextCase{"QuoteIfNeeded", QuoteIfNeeded, "a\tb", "a\tb"},
                  TextCase{"QuoteIfNeeded", QuoteIfNeeded, "\"a b\"", "\"a b\""},
                  TextCase{"QuoteIfNeeded", QuoteIfNeeded, "", ""},
                  TextCase{"Unquote", Unquote, "\"abc", "abc"}, TextCase{"Unquote", Unquote, "abc\"", "abc"},
                  TextCase{"Unquote", Unquote, "\"", ""}, TextCase{"Unquote", Unquote, "\"\"x\"\"", "\"x\""},
                  TextCase{"Parenthesize", Parenthesize, "", ""}, TextCase{"Parenthesize", Parenthesize, "a", "(a)"},
                  TextCase{"RemoveControlChars", RemoveControlChars, "a\x07" "b" + kLatin1E + "c", "abc"},
                  TextCase{"RemoveControlChars", RemoveControlChars, "a\tb\r\n", "a\tb\r\n"},
                  TextCase{"RemoveControlChars", RemoveControlChars, QString(QChar(0x4E2D)), "?"},
                  TextCase{"StripNonAscii", StripNonAscii, "a\x01" + kLatin1E + "b", "a\x01" "b"},
                  TextCase{"GetFirstWord", GetFirstWord, "   ", ""},
                  TextCase{"GetFirstWord", GetFirstWord, "  step over", "step"},
                  TextCase{"GetFirstWord", GetFirstWord, "\tstep\tover now", "step\tover"},
                  TextCase{"GetFirstWord", GetFirstWord, "word", "word"}));

TEST(TextUtils, IdentifiersAndPlainSymbolExpressions)
{
  // Only the characters are checked, not their order, so a leading digit is accepted.
  EXPECT_TRUE(IsIdentifier("9abc"));
  EXPECT_TRUE(IsIdentifier("_x1"));
  EXPECT_FALSE(IsIdentifier(""));
  EXPECT_FALSE(IsIdentifier("a b"));
  EXPECT_FALSE(IsIdentifier(QString("a") + kLatin1E));

  // Blanks and operators are allowed inside an index, as in "arr[i + 1].field", but not outside
  // one. "->" is accepted although "-" alone is not.
  for (const char* plain : {"a.b->c[3]", "x[i].y", "arr[i + 1].field", "v"})
    EXPECT_TRUE(IsPlainSymbolExpression(plain)) << plain;
  for (const char* notPlain : {"a + b", "*p", "f(x)", "", "&x", "a-b"})
    EXPECT_FALSE(IsPlainSymbolExpression(notPlain)) << notPlain;
}

TEST(TextUtils, RemoveDelimitedPairsAnyTwoDelimiters)
{
  EXPECT_EQ(RemoveDelimited("a[1][2]", "[]"), "a");
  EXPECT_EQ(RemoveDelimited("a[", "[]"), "a[");
  // A pair is any delimiter and the next one, whichever they are: "[b[" goes first, then "]]",
  // which leaves "a1".
  EXPECT_EQ(RemoveDelimited("a[b[1]]", "[]"), "a1");
  EXPECT_EQ(RemoveDelimited("x", ""), "x");
  // The search includes its starting index: "c" at 2 is found, and the "b" at 1 is passed over.
  EXPECT_EQ(IndexOfAny("abcabc", "cb", 2), 2);
  EXPECT_EQ(IndexOfAny("abc", "", 0), -1);
  EXPECT_EQ(IndexOfAny("abc", "x", 0), -1);
}

TEST(TextUtils, ToCStringRingKeeps16Conversions)
{
  // A null string gives a null pointer here, while an empty one gives an empty C string.
  EXPECT_EQ(ToCString(QString(), true), nullptr);
  EXPECT_STREQ(ToCString("", false), "");
  EXPECT_STREQ(ToCString(QString("caf") + kLatin1E, false), "caf\xE9");
  // Characters beyond Latin-1 become "?".
  EXPECT_STREQ(ToCString(QString(QChar(0x4E2D))), "?");

  // This result and the 15 that follow must all be readable at once. Callers that hold a pointer
  // across more conversions need a copy.
  const char* first = ToCString("first");
  std::vector<const char*> next;
  for (int i = 0; i < 15; ++i)
    next.push_back(ToCString(QString::number(i)));
  EXPECT_STREQ(first, "first") << "valid for 15 further conversions";
  for (int i = 0; i < 15; ++i)
    EXPECT_STREQ(next[i], QString::number(i).toLatin1().constData());
}

TEST(TextUtils, ToCStringRingBelongsToItsThread)
{
  const char* mine = ToCString("gui thread text");
  std::thread other([] {
    // Forty conversions would overwrite the text above if both threads used the same ring of
    // buffers.
    for (int i = 0; i < 40; ++i)
      ToCString(QString("device thread text %1").arg(i));
  });
  other.join();
  EXPECT_STREQ(mine, "gui thread text");
}

TEST(TextUtils, DecodeTextHonoursByteOrderMark)
{
  // The mark itself is not part of the result. The literal is split because "a", "b" and "c" are
  // hex digits and would extend the escape.
  EXPECT_EQ(DecodeText(QByteArray("\xEF\xBB\xBF" "abc")), "abc");
  const char utf16le[] = {'\xFF', '\xFE', 'h', 0, 'i', 0};
  // The size is passed because the array contains zero bytes, which would end a C string early.
  EXPECT_EQ(DecodeText(QByteArray(utf16le, sizeof utf16le)), "hi");
}

TEST(TextUtils, WordsAndWrapping)
{
  EXPECT_EQ(SplitWords("  a \t b\n c  "), (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(WrapText(" ").isEmpty());
  const QString longWord(60, 'w');
  // A word longer than the limit of 46 is kept whole on a line of its own.
  EXPECT_EQ(WrapText(longWord), QStringList{longWord});

  const QString text = "The quick brown fox jumps over the lazy dog and keeps running far away from here";
  const QStringList lines = WrapText(text);
  // Wrapping replaces one blank by each break and loses nothing else, so joining restores the
  // text.
  EXPECT_EQ(lines.join(' '), text);
  for (const QString& line : lines)
    EXPECT_LE(line.length(), 46) << line.toStdString();
  // A line is only broken where the next word would not fit.
  for (int i = 0; i + 1 < lines.size(); ++i)
    EXPECT_GT(lines[i].length() + 1 + lines[i + 1].split(' ').first().length(), 46);
}

TEST(TextUtils, SortCaseInsensitiveKeepsDuplicates)
{
  QStringList list{"b", "B", "a", "C", "c"};
  SortCaseInsensitive(list);
  // Names that differ only in case may change places: "b", "B" comes out as "B", "b". Callers
  // cannot rely on the input order among them.
  EXPECT_EQ(list, (QStringList{"a", "B", "b", "c", "C"}));
}

TEST(TextUtils, SortUniqueCaseInsensitiveKeepsFirstOfEachName)
{
  // Of names equal but for case, the first in the input survives with its spelling. "_" sorts
  // before letters of either case, and digits compare as characters, so "x10" precedes "x2".
  const struct {
    QStringList in;
    QStringList out;
  } cases[] = {
    {{}, {}},
    {{"b", "B", "a", "C", "c"}, {"a", "b", "C"}},
    {{"Main", "main", "MAIN"}, {"Main"}},
    {{"g_short", "G_Int", "g_int", "_start", ""}, {"", "_start", "G_Int", "g_short"}},
    {{"x2", "x10", "X1"}, {"X1", "x10", "x2"}},
  };
  for (const auto& c : cases) {
    QStringList list = c.in;
    SortUniqueCaseInsensitive(list);
    EXPECT_EQ(list, c.out) << c.in.join(',').toStdString();
  }
}

TEST(TextUtils, LineListEditing)
{
  QStringList lines{"  Project.SetDevice(\"X\");", "keep me", "  Target.Speed(4000);", ""};
  // The "^" matches although the line starts with blanks, so leading blanks are ignored when
  // matching.
  RemoveMatchingLines(lines, {"^Project\\.SetDevice", "Speed\\("});
  EXPECT_EQ(lines, (QStringList{"keep me", ""}));

  QStringList block{"a  ", "", "   ", "\tb"};
  IndentLines(block);
  // Existing outer white space is replaced by two blanks. An empty line stays empty, but a line of
  // blanks becomes exactly two.
  EXPECT_EQ(block, (QStringList{"  a", "", "  ", "  b"}));

  PrependLines(block, {"x"});
  EXPECT_EQ(block.first(), "x");
  EXPECT_EQ(block.size(), 5);
}

TEST(TextUtils, FindMatchingBrace)
{
  // The search starts behind the opening brace and skips nested pairs: in "{x{y}z}" from 1, the
  // "}" at 4 closes the inner pair and 6 is the answer. A start outside the text gives -1.
  EXPECT_EQ(FindMatchingBrace("a{b}c}", 2), 3);
  EXPECT_EQ(FindMatchingBrace("{", 0), -1);
  EXPECT_EQ(FindMatchingBrace("{x{y}z}", 1), 6);
  EXPECT_EQ(FindMatchingBrace("}", 0), 0);
  EXPECT_EQ(FindMatchingBrace("}", -1), -1);
  EXPECT_EQ(FindMatchingBrace("}", 2), -1);
}

TEST(TextUtils, LetterFrequencies)
{
  const auto& table = GetLetterFrequencies();
  ASSERT_EQ(table.size(), 26);
  EXPECT_FLOAT_EQ(table.value('f'), 2.282f);
  EXPECT_FLOAT_EQ(table.value('e'), 12.702f);
  float sum = 0;
  for (float f : table)
    sum += f;
  // The entries are percentages with three decimals, so their sum is only close to 100.
  EXPECT_NEAR(sum, 100.0, 0.1);
}

}  // namespace
