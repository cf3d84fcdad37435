// A small host for the interpreter's tests: a heap of the program's size, a
// few native functions that record their calls, and the errors raised.
#pragma once

#include "commands/script/ScriptInterpreter.h"

#include <string>
#include <vector>

struct RaisedError {
  std::string text;
  U32 line;
};

class ScriptTestHost {
public:
  // Creates the context over the text and registers the test natives:
  // Log(text), Count(n) returns n, StopAfter(n) sets the abort flag on its
  // n-th call, Nine(9 numbers), Sum8(8 numbers), Neg() returns -1.
  explicit ScriptTestHost(const std::string& text, U32 heapSize = 1000000);
  ~ScriptTestHost();

  // Scans the script: true when it parsed without an error.
  bool Parse();
  SCRIPT_CONTEXT* Context() const { return m_ctx; }
  const std::vector<RaisedError>& Errors() const { return m_errors; }
  // The natives' calls in order, as "Count(5) Log(ab)".
  std::string Calls() const;

private:
  friend void RecordScriptError(const SCRIPT_LEXER*);
  friend struct ScriptTestNatives;
  std::string m_text;
  std::vector<U8> m_heap;
  SCRIPT_CONTEXT* m_ctx = nullptr;
  std::vector<RaisedError> m_errors;
  std::vector<std::string> m_calls;
  int m_stopCalls = 0;
};
