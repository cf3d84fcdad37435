// scriptrun (tests/tools/scriptrun) run on a project: a whole session through
// the main window's command handlers in a process of its own. A test that
// runs it adds the scriptrun target to its dependencies.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarsus::test {

struct ScriptRunOutput {
  int exitCode = -1;
  std::string err;
  std::vector<std::string> lines;
  // The "NAME=value" lines with no blank in NAME: "pc=0x738" gives pc ->
  // 0x738, "config.TargetIF=1" (with --config) config.TargetIF -> 1.
  std::map<std::string, std::string> values;

  // The value a line named, or "" when none did.
  std::string Value(const std::string& name) const;
  bool HasLine(const std::string& line) const;
};

// Runs scriptrun with `args`: [--config] PROJECT [FUNCTION ...].
ScriptRunOutput RunScriptRun(const std::vector<std::string>& args);

}  // namespace tarsus::test
