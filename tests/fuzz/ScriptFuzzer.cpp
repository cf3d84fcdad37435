// Project files are scripts from anywhere: the interpreter must scan and run
// any text without a crash or a hang. Every function the text defines is
// called, without and with arguments; the step hook ends each call after a
// bounded number of loop passes and calls through the abort flag.
#include "commands/script/ScriptInterpreter.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr U32 kHeapSize = 1000000;
constexpr int kMaxSteps = 20000;

std::vector<U8> g_heap(kHeapSize);
SCRIPT_CONTEXT* g_ctx = nullptr;
int g_steps = 0;

// A text argument must lie in the heap and end there, as the host checks.
bool IsHeapText(U64 value)
{
  const U8* p = reinterpret_cast<const U8*>(static_cast<uintptr_t>(value));
  const U8* start = g_heap.data();
  return p >= start && p < start + kHeapSize && std::memchr(p, 0, static_cast<size_t>(start + kHeapSize - p));
}

int Log(U64 text, U64, U64, U64, U64, U64, U64, U64)
{
  return IsHeapText(text) ? static_cast<int>(std::strlen(reinterpret_cast<const char*>(static_cast<uintptr_t>(text))))
                          : -1;
}

int Sum(U64 a, U64 b, U64 c, U64 d, U64 e, U64 f, U64 g, U64 h)
{
  return static_cast<int>(a + b + c + d + e + f + g + h);
}

// Runs a script function again from inside a native, as Script.Exec does.
int Exec(U64 name, U64, U64, U64, U64, U64, U64, U64)
{
  if (!IsHeapText(name))
    return -1;
  U64 result = 0;
  return Script_CallFunction(g_ctx, reinterpret_cast<const char*>(static_cast<uintptr_t>(name)), &result);
}

void Step(SCRIPT_LEXER* lexer)
{
  if (++g_steps >= kMaxSteps)
    lexer->abort = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  g_ctx = Script_CreateContext(g_heap.data(), kHeapSize, text.c_str(), nullptr);
  if (!g_ctx)
    std::abort();
  g_ctx->stepHook = Step;
  Script_AddConstant(g_ctx, "RM_RESET_HALT", 0);
  Script_RegisterPrototype(g_ctx, "__api__ int Util.Log (const char* sText);", Log);
  Script_RegisterPrototype(g_ctx, "__api__ int Sum (int a, int b, int c, int d, int e, int f, int g, __int64 h);", Sum);
  Script_RegisterPrototype(g_ctx, "__api__ int Script.Exec (const char* sFunc);", Exec);
  if (Script_ParseScript(g_ctx) != 0 || g_ctx->lexer.error)
    return 0;
  std::vector<std::string> names;
  for (const SCRIPT_RECORD* r = g_ctx->globalHead; r; r = r->next) {
    if (r->kind == SRK_FUNCTION && static_cast<const SCRIPT_FUNCTION*>(r)->body)
      names.push_back(r->name);
  }
  const U64 args[3] = {3, static_cast<U64>(-1), 0x8000000000000000ull};
  for (const std::string& name : names) {
    for (U32 count : {0u, 3u}) {
      g_steps = 0;
      g_ctx->lexer.abort = 0;
      Script_ClearError(g_ctx);
      U64 result = 0;
      if (count == 0)
        Script_CallFunction(g_ctx, name.c_str(), &result);
      else
        Script_CallFunctionArgs(g_ctx, name.c_str(), count, args, &result);
      if (g_ctx->depth != 0 || g_ctx->localHead)
        std::abort();
    }
  }
  return 0;
}
