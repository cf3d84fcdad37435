// The interpreter's operations as the host uses them: the context and its
// records, prototypes, the two call entries and their error flags, the heap's
// limits and the bounds on nesting and loops.
#include "commands/script/ScriptInterpreter.h"
#include "tests/commands/script/ScriptTestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the interpreter through its host calls and checks the state it leaves in the context. A
// context is built over a caller's buffer or by ScriptTestHost; the script is scanned first, then
// functions are called by name, with the status returned and the value written to a U64. The tests
// share no context, but within one test the order matters: the lexer's error and abort flags
// outlast the call that set them and make later calls fail. Free space, read before and after,
// shows what a call keeps.
TEST(ScriptInterpreter, ContextNeedsHeapAndText)
{
  std::vector<U8> heap(1000000);
  EXPECT_EQ(Script_CreateContext(nullptr, 1000000, "", nullptr), nullptr);
  EXPECT_EQ(Script_CreateContext(heap.data(), 1000000, nullptr, nullptr), nullptr);
  EXPECT_EQ(Script_CreateContext(heap.data(), 64, "", nullptr), nullptr);
  SCRIPT_CONTEXT* ctx = Script_CreateContext(heap.data(), 1000000, "", nullptr);
  ASSERT_NE(ctx, nullptr);
  // The context sits at the very start of the caller's buffer, so the buffer must outlive it.
  EXPECT_EQ(static_cast<void*>(ctx), static_cast<void*>(heap.data()));
  EXPECT_EQ(ctx->lexer.line, 1u);
  std::string built;
  // The string keeps the list order, so a built-in record that is added, moved or renumbered fails
  // here. "int:0:4" reads as name int, kind 0, number 4.
  for (const SCRIPT_RECORD* r = ctx->globalHead; r; r = r->next)
    built += std::string(r->name) + ":" + std::to_string(r->kind) + ":" + std::to_string(r->value.number) + " ";
  EXPECT_EQ(built,
            "volatile:8:1 const:8:2 signed:8:3 unsigned:8:4 __api__:9:0 char:0:1 int:0:4 __int64:0:8 void:0:0 "
            "__const_char:0:1 ");
  ASSERT_NE(ctx->constChar, nullptr);
  ASSERT_NE(ctx->constChar->attached, nullptr);
  EXPECT_EQ(ctx->constChar->attached->record, ctx->constModifier);
  // The length bounds the name, so "intx" with 3 finds int. The whole record name must match too:
  // "in" with 2 is no prefix hit on int.
  EXPECT_EQ(Script_FindRecord(ctx, "intx", 3), Script_FindRecord(ctx, "int", 3));
  EXPECT_EQ(Script_FindRecord(ctx, "in", 2), nullptr);
}

TEST(ScriptInterpreter, PrototypesDeclareNativeFunctions)
{
  ScriptTestHost host("int f(void) { return Target.Reset(); }");
  SCRIPT_CONTEXT* ctx = host.Context();
  // The script is not scanned yet. Registration reads its own text through the same lexer, so
  // Parse below depends on this position coming back.
  const char* before = ctx->lexer.pos;
  ASSERT_EQ(Script_RegisterPrototype(ctx, "__api__ int Target.Reset (void);",
                                     [](U64, U64, U64, U64, U64, U64, U64, U64) { return 12; }),
            0);
  EXPECT_EQ(ctx->lexer.pos, before) << "the lexer is put back";
  SCRIPT_FUNCTION* reset = Script_FindFunction(ctx, "Target.Reset");
  ASSERT_NE(reset, nullptr);
  // A lone void gives an empty parameter list, not one parameter of type void.
  EXPECT_EQ(reset->params, nullptr);
  EXPECT_TRUE(Script_HasApiAttribute(reset));
  ASSERT_TRUE(host.Parse());
  U64 result = 0;
  EXPECT_EQ(Script_CallFunction(ctx, "f", &result), 0);
  EXPECT_EQ(result, 12u);

  const char* afterScan = ctx->lexer.pos;
  // The missing semicolon makes this fail. The position is restored on failure as well, but the
  // error flag is not, so the well-formed prototype after it is refused too.
  EXPECT_EQ(Script_RegisterPrototype(ctx, "__api__ int Source.OpenIncludeFile(const char* sFileName)", nullptr), -1);
  ASSERT_FALSE(host.Errors().empty());
  EXPECT_EQ(host.Errors().back().text, "Expected a ';'");
  EXPECT_EQ(ctx->lexer.pos, afterScan);
  EXPECT_EQ(ctx->lexer.error, 1u) << "the flag stays set";
  EXPECT_EQ(Script_RegisterPrototype(ctx, "__api__ int Other (void);", nullptr), -1);
  EXPECT_EQ(Script_ParseScript(ctx), -1) << "a later scan fails at once";
}

TEST(ScriptInterpreter, UnbalancedBodyEndsTheScanWithTheFlag)
{
  // Two braces open and one closes. The scan still returns 0, so a caller has to look at the error
  // flag as well as the status.
  ScriptTestHost host("int f(void) { { return 1; }");
  EXPECT_EQ(Script_ParseScript(host.Context()), 0);
  EXPECT_EQ(host.Context()->lexer.error, 1u);
}

TEST(ScriptInterpreter, CallsWithoutArgumentsKeepTheErrorFlag)
{
  ScriptTestHost host("int bad(void) { return nothing; } int good(int a) { return a + 1; }");
  ASSERT_TRUE(host.Parse());
  SCRIPT_CONTEXT* ctx = host.Context();
  U64 result = 0;
  // An unknown name gives -2 from both entries, apart from the -1 of a call that fails or is
  // refused.
  EXPECT_EQ(Script_CallFunction(ctx, "missing", &result), -2);
  EXPECT_EQ(Script_CallFunctionArgs(ctx, "missing", 0, nullptr, &result), -2);
  // A count of 1 with no argument array is refused.
  EXPECT_EQ(Script_CallFunctionArgs(ctx, "good", 1, nullptr, &result), -1);

  const U64 one = 1;
  EXPECT_EQ(Script_CallFunctionArgs(ctx, "bad", 1, &one, &result), -1);
  EXPECT_EQ(ctx->lexer.error, 0u) << "a call with arguments clears the flag";
  EXPECT_EQ(Script_CallFunctionArgs(ctx, "good", 1, &one, &result), 0);
  EXPECT_EQ(result, 2u);

  EXPECT_EQ(Script_CallFunction(ctx, "bad", &result), -1);
  EXPECT_EQ(ctx->lexer.error, 1u) << "a call without arguments leaves it";
  // The entry with arguments clears only a flag raised during its own run. One that was already
  // set refuses the call and survives it, as the next line shows, until Script_ClearError.
  EXPECT_EQ(Script_CallFunctionArgs(ctx, "good", 1, &one, &result), -1);
  EXPECT_EQ(Script_CallFunction(ctx, "good", &result), -1);
  Script_ClearError(ctx);
  EXPECT_EQ(Script_CallFunctionArgs(ctx, "good", 1, &one, &result), 0);
}

TEST(ScriptInterpreter, CallsGiveTheirFrameBack)
{
  ScriptTestHost host("int f(int n) { char pad[1000]; int k; k = n; return k; }");
  ASSERT_TRUE(host.Parse());
  SCRIPT_CONTEXT* ctx = host.Context();
  const U32 space = Script_FreeSpace(ctx);
  // The pads alone would take 5000 * 1000 = 5,000,000 bytes if frames were kept, far beyond a heap
  // in which one local of 999000 bytes does not fit.
  for (U64 n = 0; n < 5000; ++n) {
    U64 result = 0;
    ASSERT_EQ(Script_CallFunctionArgs(ctx, "f", 1, &n, &result), 0);
    ASSERT_EQ(result, n);
  }
  EXPECT_EQ(Script_FreeSpace(ctx), space);
  EXPECT_EQ(ctx->localHead, nullptr);
}

TEST(ScriptInterpreter, ListNodeThatDoesNotFitIsOutOfMemory)
{
  const auto script = [](U32 n) { return "int f(void) { char a[" + std::to_string(n) + "]; const char c; return 1; }"; };
  // The probe has the same script with an array of length 0 and is never called; it only tells how
  // much space is left after the scan.
  ScriptTestHost probe(script(0));
  ASSERT_TRUE(probe.Parse());
  // A local of exactly the size that leaves room for the next local's record
  // (48 bytes) but not for its modifier's list node (16).
  const U32 fill = Script_FreeSpace(probe.Context()) - 48 /* a */ - 8 /* "a" */ - 48 /* its array */ - 56;
  // The fill is the free space less 48 + 8 + 48 + 56 = 160. Once the array is in place 56 bytes
  // remain; the next record takes 48, and the 8 left cannot hold a node of 16.
  ScriptTestHost host(script(fill));
  ASSERT_TRUE(host.Parse());
  U64 result = 0;
  EXPECT_EQ(Script_CallFunction(host.Context(), "f", &result), -1);
  ASSERT_FALSE(host.Errors().empty());
  EXPECT_EQ(host.Errors().back().text, "Out of memory.");
}

TEST(ScriptInterpreter, StepHookBoundsEndlessLoops)
{
  ScriptTestHost host("int f(void) { int i; i = 0; while (1) i += 1; }\nint g(void) { do { } while (1); }");
  ASSERT_TRUE(host.Parse());
  SCRIPT_CONTEXT* ctx = host.Context();
  // Static for the capture-less hook; set here, since a repeated run of the
  // case finds the count of the last one.
  static int passes;
  passes = 0;
  ctx->stepHook = [](SCRIPT_LEXER* lexer) {
    if (++passes >= 1000)
      lexer->abort = 1;
  };
  U64 result = 0;
  // Abort alone is no error: the loop ends and the call returns 0. The exact count shows one hook
  // call per pass and none after the flag is set.
  EXPECT_EQ(Script_CallFunction(ctx, "f", &result), 0);
  EXPECT_EQ(passes, 1000);
  EXPECT_EQ(Script_CallFunction(ctx, "g", &result), -1) << "the abort flag refuses further calls";
  ctx->lexer.abort = 0;
  passes = 0;
  EXPECT_EQ(Script_CallFunction(ctx, "g", &result), 0);
  EXPECT_EQ(passes, 1000);
}

// An error the hook raises ends the call at the head of the loop that runs,
// also inside an argument, whose failures a call statement otherwise skips,
// once the hook sets the abort flag with it.
TEST(ScriptInterpreter, StepHookErrorEndsTheCallAtTheLoopsLine)
{
  const struct {
    const char* function;
    U32 line;
  } cases[] = {{"w", 3}, {"d", 6}, {"inner", 9}, {"viaArgument", 9}};
  for (const auto& c : cases) {
    ScriptTestHost host("int w(void) {\n"
                        "  int i; i = 0;\n"
                        "  while (1)\n"
                        "    i += 1;\n"
                        "}\n"
                        "int d(void) { do {\n"
                        "  } while (1); }\n"
                        "int inner(void) {\n"
                        "  while (1) { }\n"
                        "}\n"
                        "int viaArgument(void) { Log(inner()); return 5; }\n");
    ASSERT_TRUE(host.Parse());
    SCRIPT_CONTEXT* ctx = host.Context();
    static int passes;
    // The hook receives only the lexer, while Script_Error needs the context.
    static SCRIPT_CONTEXT* stopped;
    passes = 0;
    stopped = ctx;
    ctx->stepHook = [](SCRIPT_LEXER* lexer) {
      if (++passes == 1000) {
        Script_Error(stopped, "stopped.");
        lexer->abort = 1;
      }
    };
    U64 result = 0;
    // The same abort without an error returned 0 in the test before; the raised error turns it
    // into -1.
    EXPECT_EQ(Script_CallFunction(ctx, c.function, &result), -1) << c.function;
    ASSERT_FALSE(host.Errors().empty()) << c.function;
    EXPECT_EQ(host.Errors().back().text, "stopped.") << c.function;
    EXPECT_EQ(host.Errors().back().line, c.line) << c.function;
    EXPECT_EQ(host.Calls(), "") << c.function;
  }
}

TEST(ScriptInterpreter, DeepNestingIsAnError)
{
  struct Nesting {
    const char* open;
    const char* close;
  };
  const int levels = 100000;
  // The scan accepts these bodies and the bound applies when the expression is evaluated. A chain
  // of "1 + " nests as well, since each right operand holds the rest of the chain.
  for (const Nesting& n : {Nesting{"(", ")"}, Nesting{"-(", ")"}, Nesting{"1 + ", ""}}) {
    std::string body = "return ";
    for (int i = 0; i < levels; ++i)
      body += n.open;
    body += "1";
    for (int i = 0; i < levels; ++i)
      body += n.close;
    ScriptTestHost host("int f(void) { " + body + "; }");
    ASSERT_TRUE(host.Parse());
    U64 result = 0;
    EXPECT_EQ(Script_CallFunction(host.Context(), "f", &result), -1) << n.open;
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors().back().text, "nesting too deep.") << n.open;
  }
  // Statements have the bound too, even under while (0), whose body is not run but still has to be
  // walked to find its end.
  for (const Nesting& n : {Nesting{"{", "}"}, Nesting{"if (1) ", ""}, Nesting{"while (0) ", ""}}) {
    std::string body;
    for (int i = 0; i < levels; ++i)
      body += n.open;
    body += "return 1;";
    for (int i = 0; i < levels; ++i)
      body += n.close;
    ScriptTestHost host("int f(void) { " + body + " }");
    ASSERT_TRUE(host.Parse());
    U64 result = 0;
    EXPECT_EQ(Script_CallFunction(host.Context(), "f", &result), -1) << n.open;
    ASSERT_FALSE(host.Errors().empty());
    EXPECT_EQ(host.Errors().back().text, "nesting too deep.") << n.open;
  }
}

TEST(ScriptInterpreter, ErrorTextIsCutAt199Characters)
{
  ScriptTestHost host("");
  const std::string name(300, 'x');
  Script_Error(host.Context(), "%s", name.c_str());
  ASSERT_FALSE(host.Errors().empty());
  EXPECT_EQ(host.Errors().back().text, std::string(199, 'x'));
}

TEST(ScriptInterpreter, ConstantsStopSilentlyWhenTheHeapIsFull)
{
  ScriptTestHost host("", 20000);
  SCRIPT_CONTEXT* ctx = host.Context();
  const U32 free = Script_FreeSpace(ctx);
  int added = 0;
  // Repeating one name is no error; each round adds another record of 40 bytes. With 1000 bytes
  // free, 25 would fit. The full heap shows only in the returned status.
  while (Script_AddConstant(ctx, "K", 7) == 0)
    ++added;
  EXPECT_EQ(added, int(free / 40));
  EXPECT_TRUE(host.Errors().empty());
  EXPECT_EQ(ctx->lexer.error, 0u);
}

}  // namespace
