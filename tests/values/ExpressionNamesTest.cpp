// Which symbol a name evaluates to: a local before its file's static before
// another file's, the file statics as gdb picks them in a source scope, and
// nothing of a program left over once another one is loaded.
#include "values/Expression.h"

#include "symbols/store/ElfApi.h"
#include "tests/support/CrossTools.h"
#include "tests/support/TestRegex.h"
#include "tests/values/ValuesTestSupport.h"
#include "values/Symbol.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

// The source place of a line with code, the function holding it made the
// store's local scope (as a selected frame makes it).
CSrcLoc ScopeAt(const char* line)
{
  int kind = 0;
  const CAddrRange code = ElfApi::ParseLocation(QString::fromLatin1(line), &kind);
  EXPECT_EQ(kind, ElfApi::kLocationSrcLine) << line;
  ElfApi::SetScopeAddr(static_cast<U32>(code.start));
  return ElfApi::GetSrcLoc(static_cast<U32>(code.start));
}

U64 AddressOf(const QString& text, const CSrcLoc& scope)
{
  CExpression e(text);
  EXPECT_GE(e.Evaluate(scope), 0) << text.toStdString();
  bool valid = false;
  const U64 address = e.GetResult().GetAddress(&valid);
  return valid ? address : ~U64(0);
}

struct Ranking {
  const char* line;       // the scope
  const char* qualified;  // the symbol «s_file_counter» evaluates to, and QualifyName's answer
};

std::ostream& operator<<(std::ostream& out, const Ranking& r)
{
  return out << r.line;
}

class NameRanking : public LoadedDemoTest, public testing::WithParamInterface<Ranking> {};

// calltree.c's count_shadowed has a local «s_file_counter» hiding the
// file's static; types.c has a static of that name too.
TEST_P(NameRanking, NearestScopeFirst)
{
  const Ranking& r = GetParam();
  const QString name = QStringLiteral("s_file_counter");
  const CSrcLoc scope = ScopeAt(r.line);
  CExpression e(name);
  ASSERT_EQ(e.Evaluate(scope), 4);
  const ELF_SYM_HANDLE h = e.GetResult().GetHandle();
  ASSERT_NE(h, 0u);
  EXPECT_EQ((ElfApi::GetScopeName(h) + QStringLiteral("::") + name).toStdString(), r.qualified);
  EXPECT_EQ(CExpression::QualifyName(name, scope).toStdString(), r.qualified);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, NameRanking,
    testing::Values(
        // count_shadowed's return, after its local
        Ranking{"calltree.c:97", "calltree.c::count_shadowed::s_file_counter"},
        Ranking{"calltree.c:91", "calltree.c::s_file_counter"},  // count_file
        Ranking{"types.c:128", "types.c::s_file_counter"}));     // types_init

class NameRankingAgainstGdb : public LoadedDemoTest {};

// gdb without a target evaluates in the static scope of the file it last
// listed: the file statics must be the ones it picks.
TEST_F(NameRankingAgainstGdb, FileStaticsAsGdbPicksThem)
{
  const char* const lines[] = {"calltree.c:91", "types.c:128"};
  std::vector<std::string> commands;
  for (const char* l : lines) {
    commands.push_back(std::string("list ") + l);
    commands.push_back("print &s_file_counter");
  }
  const std::vector<std::string> answers = GdbAnswers(variant->Elf(), commands);
  const Regex address(R"(\) (0x[0-9a-f]+) <s_file_counter>)");
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(lines[i]);
    RegexMatch m;
    ASSERT_TRUE(address.Search(answers[2 * i + 1], &m)) << answers[2 * i + 1];
    EXPECT_EQ(AddressOf(QStringLiteral("s_file_counter"), ScopeAt(lines[i])), std::stoull(m[1], nullptr, 16));
  }
  // The two differ, and the file names choose them whatever the scope.
  EXPECT_NE(AddressOf(QStringLiteral("types.c::s_file_counter"), CSrcLoc()),
            AddressOf(QStringLiteral("calltree.c::s_file_counter"), CSrcLoc()));
  const U64 typesStatic = AddressOf(QStringLiteral("s_file_counter"), ScopeAt("types.c:128"));
  EXPECT_EQ(AddressOf(QStringLiteral("types.c::s_file_counter"), ScopeAt("calltree.c:91")), typesStatic);
}

TEST_F(NameRankingAgainstGdb, MacrosOverMacrosSumAndSelfReferencesStayUnresolved)
{
  const std::vector<std::string> gdb = GdbAnswers(variant->Elf(), {"list ct_leaf", "print CALLTREE_SPAN"});
  CExpression span(QStringLiteral("CALLTREE_SPAN"));
  ASSERT_EQ(span.Evaluate(CSrcLoc()), 8);
  EXPECT_EQ(span.GetResult().GetValueText(10, false).toStdString(), PrintedValue(gdb[1]));
  CExpression self(QStringLiteral("CALLTREE_SELF"));
  EXPECT_EQ(self.Evaluate(CSrcLoc()), EXPR_UNKNOWN_ERROR);
}

// Each program's own symbols: a name's address follows nm of the program
// loaded last, and a name the new program lacks no longer resolves.
TEST(ExpressionCaches, LoadingAnotherProgramEmptiesThem)
{
  TARSUS_REQUIRE_FIRMWARE();
  struct Load {
    const char* variant;
    bool hasCxx;
  };
  const Load loads[] = {{"demo_O0_d5", true}, {"demo_m33_O2_d5", true}, {"demo_be_O0_d4", false}, {"demo_O0_d5", true}};
  for (const Load& l : loads) {
    SCOPED_TRACE(l.variant);
    const FirmwareVariant* variant = FindFirmware(l.variant);
    ASSERT_TRUE(variant);
    LoadedProgram program(variant->Elf());
    ASSERT_TRUE(program.Ok());
    U64 nmAddress = 0;
    for (const NmSymbol& s : Nm(variant->Elf()))
      if (s.name == "g_record")
        nmAddress = s.addr;
    EXPECT_EQ(AddressOf(QStringLiteral("g_record"), CSrcLoc()), nmAddress);
    EXPECT_EQ(CExpression(QStringLiteral("g_rect")).Evaluate(CSrcLoc()) >= 0, l.hasCxx);
    EXPECT_EQ(CExpression(QStringLiteral("g_psquare")).Evaluate(CSrcLoc()) >= 0, l.hasCxx);
  }
}

}  // namespace
}  // namespace tarsus::test
