// Names and parameters read from prototypes and typed lines.
#include "commands/CommandSyntax.h"

#include <gtest/gtest.h>

namespace {

// A name needs at least two characters: "AB(1)" gives "AB", while "X (1)" fails. The empty line
// fails too, but a line of blanks succeeds with an empty name, so a caller has to look at the name
// as well as at ok.
TEST(CommandSyntax, Names)
{
  const struct {
    QString text;
    bool ok;
    QString name;
  } cases[] = {
    {"__api__ int File.Open (const char* sFileName);", true, "File.Open"},
    {"__api__ int Find.Text(const char* sFindWhat);", true, "Find.Text"},
    {"   File.Open (\"C:/a b.elf\")", true, "File.Open"},
    {"File.Open C:/a.elf", true, "File.Open"},
    {"  Debug.Start", true, "Debug.Start"},
    {"break.set(0x1F0);", true, "break.set"},
    {"X (1)", false, ""},
    {"(1)", false, ""},
    {" (1)", false, ""},
    {"AB(1)", true, "AB"},
    {"Watch.Add \"(unsigned short)g_var\"", true, "Watch.Add"},
    {"Watch.Add (\"(unsigned short)g_var\")", true, "Watch.Add"},
    {"", false, ""},
    {"   ", true, ""},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a parser that leaves the flag untouched
    // fails the case.
    bool ok = !c.ok;
    EXPECT_EQ(ParseCommandName(c.text, &ok), c.name) << qPrintable(c.text);
    EXPECT_EQ(ok, c.ok) << qPrintable(c.text);
  }
  EXPECT_EQ(ParseCommandName("Debug.Halt"), "Debug.Halt") << "ok may be null";
}

// A separator inside double quotes belongs to its argument, and a "^" stays a
// "^": no stand-in character is used for protected separators.
TEST(CommandSyntax, Arguments)
{
  // Inside parentheses a comma separates arguments; without them a single blank does, so two
  // blanks enclose an empty argument and the one trailing blank of "Debug.Halt " starts one.
  // Missing or reversed parentheses give an empty list, as does void in either case. Blanks around
  // an argument are trimmed, those inside its quotes are kept.
  const struct {
    QString text;
    QStringList args;
  } cases[] = {
    {"File.Load (\"C:/a b/x.bin\", 0x20000000)", {"C:/a b/x.bin", "0x20000000"}},
    {"Util.Log (\"a, b\")", {"a, b"}},
    {"Util.Log (a, b)", {"a", "b"}},
    {"Util.Log (\"a^b\")", {"a^b"}},
    {"Util.Log (\"a^b\", c^d)", {"a^b", "c^d"}},
    {"Util.Log a^b", {"a^b"}},
    {"Watch.Add \"(unsigned short)g_var\"", {"(unsigned short)g_var"}},
    {"Watch.Add (\"(unsigned short)g_var\")", {"(unsigned short)g_var"}},
    {"Watch.Add \"(a, b)\" 1", {"(a, b)", "1"}},
    {"File.Load x.bin 0x0", {"x.bin", "0x0"}},
    {"File.Load \"C:/a b/x.bin\" 0x0", {"C:/a b/x.bin", "0x0"}},
    {"File.Load x.bin  0x0", {"x.bin", "", "0x0"}},
    {"Window.CloseAll ()", {}},
    {"Debug.Start (void)", {}},
    {"Debug.Start (VOID);", {}},
    {"Debug.Start", {}},
    {"Debug.Halt ", {""}},
    {"Break.Set (0x1F0);", {"0x1F0"}},
    {"Break.Set (0x1F0", {}},
    {"Break.Set )0x1F0(", {}},
    {"F (a,,b)", {"a", "", "b"}},
    {"F ( \" a \" )", {" a "}},
    {"F (\"unclosed, quote)", {"unclosed, quote"}},
    {"__api__ int File.Load (const char* sFileName, unsigned int Addr);",
     {"const char* sFileName", "unsigned int Addr"}},
  };
  for (const auto& c : cases) {
    // The flag must turn true in each case, even for the unclosed parenthesis and the unclosed
    // quote.
    bool ok = false;
    EXPECT_EQ(ParseCommandArgs(c.text, &ok), c.args) << qPrintable(c.text);
    EXPECT_TRUE(ok);
  }
}

}  // namespace
