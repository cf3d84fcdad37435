// The terminal's text without a window: line ends as a text area shows them,
// control characters, the capture limit's cut and notice, error lines.
#include "ui/dialogs/model/TerminalText.h"

#include "commands/SysVars.h"
#include "core/ErrorTable.h"
#include "core/PrefValues.h"
#include "tests/support/MessageCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Puts text into a CTerminalText and reads back what it shows, signals and counts. The rules
// depend on preferences kept in system variables that outlive a test, so the fixture sets both to
// their defaults first. A test that needs another value sets it with SetTextPref before it builds
// the text object.
void SetTextPref(int id, I64 value)
{
  SysVarSetValue(GetSysVar(id), value, false);
}

class TerminalText : public testing::Test {
protected:
  // Without the reset a limit of 0 left by one test would cut the text of the next.
  void SetUp() override
  {
    ERR_Init();
    SysVarsBindDeviceValues();
    for (int id : {PREF_TERMINAL_CAPTURE_SIZE_LIMIT, PREF_TERMINAL_NO_CONTROL_CHARS})
      SetTextPref(id, SysVarGetDefault(GetSysVar(id)));
  }
};

struct ShownCase {
  const char* name;
  QString added;
  QString shown;
};

TEST_F(TerminalText, LineEndsAsATextAreaShowsThem)
{
  // Kept whole: the default drops what is not 7-bit.
  SetTextPref(PREF_TERMINAL_NO_CONTROL_CHARS, 0);
  // Only a CR followed by LF joins into one end. In "a\n\rb" the LF ends a line and the CR ends a
  // second, empty one, which gives "a\n\nb".
  const std::vector<ShownCase> cases = {
    {"LF", "a\nb\n", "a\nb\n"},
    {"CR LF is one line end", "a\r\nb\r\n", "a\nb\n"},
    {"CR alone ends a line", "a\rb\r", "a\nb\n"},
    {"LF CR is two", "a\n\rb", "a\n\nb"},
    {"Unicode separators", QString("a") + QChar(QChar::ParagraphSeparator) + "b" + QChar(QChar::LineSeparator), "a\nb\n"},
    {"no-break space", QString("a") + QChar(QChar::Nbsp) + "b", "a b"},
    {"tab kept", "a\tb", "a\tb"},
  };
  for (const ShownCase& c : cases) {
    CTerminalText text;
    QStringList signalled;
    QObject::connect(&text, &CTerminalText::Added, [&](const QString& shown) { signalled << shown; });
    text.Add(c.added);
    EXPECT_EQ(text.Text(), c.shown) << c.name;
    // Comparing with a list of one entry also demands exactly one signal for each Add, carrying
    // the converted text.
    EXPECT_EQ(signalled, QStringList{c.shown}) << c.name;
    // "a\r\nb\r\n" has 6 characters and counts 12 bytes, though only 4 characters are shown.
    EXPECT_EQ(text.CapturedBytes(), 2u * U64(c.added.size())) << c.name << ": counted before the line ends join";
  }
}

TEST_F(TerminalText, ControlCharactersFollowThePreference)
{
  // Read as Latin-1 so that the last byte becomes one character above 7 bits. Suppression drops it
  // with 0x01 and 0x7F but keeps the tab and the line end.
  const QString added = QString::fromLatin1("a\x01\x7f\tb\r\n\xe9");
  for (const bool suppress : {false, true}) {
    SetTextPref(PREF_TERMINAL_NO_CONTROL_CHARS, suppress ? 1 : 0);
    CTerminalText text;
    text.Add(added);
    EXPECT_EQ(text.Text(), suppress ? QString("a\tb\n") : QString::fromLatin1("a\x01\x7f\tb\n\xe9")) << suppress;
  }
}

struct LimitCase {
  const char* name;
  I64 limitKb;
  std::vector<QString> adds;
  QString text;
  int notices;  // message 81 reported
};

// The limit counts 2 bytes per character; the add that passes it is kept
// whole with the notice after it, every later one dropped until a Clear.
TEST_F(TerminalText, CaptureLimitCutsAfterTheTextThatPassesIt)
{
  const QString kb(500, QLatin1Char('x'));  // 1,000 bytes counted
  // A limit of 1 means 1,000 bytes, not 1,024: after kb the "y" brings the count to 1,002, which
  // passes it. With limit 0 the first add already passes, so it is kept with the notice and the
  // second is dropped.
  const std::vector<LimitCase> cases = {
    {"limit 0: the first add and the notice", 0, {"first\n", "second\n"}, "first\n>> Capture limit reached.", 1},
    {"limit 1: exactly at the limit is not past it", 1, {kb, "y"}, kb + "y>> Capture limit reached.", 1},
    {"limit 1: under it nothing is cut", 1, {kb.left(100), kb.left(100)}, kb.left(200), 0},
    {"an empty add at the limit does not pass it", 1, {kb, ""}, kb, 0},
  };
  for (const LimitCase& c : cases) {
    SetTextPref(PREF_TERMINAL_CAPTURE_SIZE_LIMIT, c.limitKb);
    // Made anew for each case, ahead of the adds, so that the notices counted below are this
    // case's own.
    MessageCapture messages;
    CTerminalText text;
    for (const QString& add : c.adds)
      text.Add(add);
    EXPECT_EQ(text.Text(), c.text) << c.name;
    EXPECT_EQ(messages.Texts().filter("capture size limit reached").size(), c.notices) << c.name;
    // Clear starts the count anew.
    text.Clear();
    EXPECT_TRUE(text.IsEmpty()) << c.name;
    EXPECT_EQ(text.CapturedBytes(), 0u) << c.name;
    text.Add(QStringLiteral("z"));
    // Only the start is compared, because with limit 0 the "z" passes the limit again and a new
    // notice follows it.
    EXPECT_TRUE(text.Text().startsWith("z")) << c.name;
  }
}

TEST_F(TerminalText, ErrorTextsStandOnLinesOfTheirOwn)
{
  const struct {
    const char* before;
    const char* error;
    const char* text;
  } cases[] = {
    {"", "e", "e\n"},
    {"out", "e", "out\ne\n"},
    {"out\n", "e\n", "out\ne\n"},
  };
  for (const auto& c : cases) {
    CTerminalText text;
    text.Add(c.before);
    text.AddError(c.error);
    EXPECT_EQ(text.Text(), c.text) << c.before << "|" << c.error;
  }
}

TEST_F(TerminalText, ClearIsSignalled)
{
  CTerminalText text;
  int cleared = 0;
  QObject::connect(&text, &CTerminalText::Cleared, [&] { ++cleared; });
  // The separator starts with a line end even when the text is still empty.
  text.AddSeparator();
  EXPECT_EQ(text.Text(), "\n- - - - - - - - - - - - - - - - - TARGET RESET - - "
                         "- - - - - - - - - - - - - - -\n");
  text.Clear();
  EXPECT_EQ(cleared, 1);
  EXPECT_TRUE(text.IsEmpty());
}

}  // namespace
