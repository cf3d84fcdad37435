/*
 * Lets a test run a script against a few native functions and see afterwards what was called and
 * which errors were raised. The constructor makes the object reachable through g_host, creates the
 * interpreter context over the object's own heap and text copy, and registers the natives; Parse
 * then scans the text. The natives and the error callback are plain functions with no object
 * argument, so they find the vectors they append to through g_host.
 */
#include "tests/commands/script/ScriptTestHost.h"

#include <cstdint>

namespace {
ScriptTestHost* g_host = nullptr;
}

void RecordScriptError(const SCRIPT_LEXER* lexer)
{
  // A missing error text is stored as an empty string, because a std::string can't be built from
  // null.
  if (g_host)
    g_host->m_errors.push_back({lexer->errorText ? lexer->errorText : "", lexer->line});
}

struct ScriptTestNatives {
  static void Record(const std::string& call) { g_host->m_calls.push_back(call); }
  static int Log(U64 text, U64, U64, U64, U64, U64, U64, U64)
  {
    Record("Log(" + std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(text))) + ")");
    return 0;
  }
  static int Count(U64 n, U64, U64, U64, U64, U64, U64, U64)
  {
    Record("Count(" + std::to_string(static_cast<I64>(n)) + ")");
    return static_cast<int>(n);
  }
  static int StopAfter(U64 n, U64, U64, U64, U64, U64, U64, U64)
  {
    Record("StopAfter");
    // With n = 2 the first call only raises the counter to 1 and the second sets the flag.
    if (++g_host->m_stopCalls >= static_cast<int>(n))
      g_host->m_ctx->lexer.abort = 1;
    return 0;
  }
  static int Nine(U64, U64, U64, U64, U64, U64, U64, U64)
  {
    Record("Nine");
    return 9;
  }
  static int Sum8(U64 a, U64 b, U64 c, U64 d, U64 e, U64 f, U64 g, U64 h)
  {
    Record("Sum8");
    return static_cast<int>(a + b + c + d + e + f + g + h);
  }
  static int Neg(U64, U64, U64, U64, U64, U64, U64, U64)
  {
    return -1;
  }
};

ScriptTestHost::ScriptTestHost(const std::string& text, U32 heapSize) : m_text(text), m_heap(heapSize)
{
  // Set before the context is created, so that an error raised during creation or registration is
  // recorded too.
  g_host = this;
  m_ctx = Script_CreateContext(m_heap.data(), heapSize, m_text.c_str(), RecordScriptError);
  struct Native {
    const char* prototype;
    SCRIPT_NATIVE handler;
  };
  const Native natives[] = {
    {"__api__ int Log (const char* sText);", ScriptTestNatives::Log},
    {"__api__ int Count (int n);", ScriptTestNatives::Count},
    {"__api__ int StopAfter (int n);", ScriptTestNatives::StopAfter},
    {"__api__ int Nine (int a, int b, int c, int d, int e, int f, int g, int h, int i);", ScriptTestNatives::Nine},
    {"__api__ int Sum8 (int a, int b, int c, int d, int e, int f, int g, int h);", ScriptTestNatives::Sum8},
    {"__api__ int Neg (void);", ScriptTestNatives::Neg},
  };
  for (const Native& n : natives)
    Script_RegisterPrototype(m_ctx, n.prototype, n.handler);
}

ScriptTestHost::~ScriptTestHost()
{
  g_host = nullptr;
}

bool ScriptTestHost::Parse()
{
  return Script_ParseScript(m_ctx) == 0 && !m_ctx->lexer.error;
}

std::string ScriptTestHost::Calls() const
{
  std::string text;
  for (const std::string& c : m_calls)
    text += (text.empty() ? "" : " ") + c;
  return text;
}
