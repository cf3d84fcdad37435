/*
 * Brings the stops of two debuggers into one form, so that tests can compare them register by
 * register. TargetQueryStops parses tab-separated lines, while GdbStepStops parses the text that
 * the commands from GdbStopCommands and GdbStepCommands make gdb print. Both parsers keep a
 * pointer to the current stop and add what each line tells to it, so the order of the printed
 * lines matters. RegisterDifferences then compares one stop from each side.
 */
#include "tests/support/StepStops.h"

#include "tests/support/CrossTools.h"
#include "tests/support/TestRegex.h"

#include <sstream>

namespace tarsus::test {
namespace {

const char* const kRegisterNames[] = {"r0", "r1", "r2", "r3", "r4",  "r5",  "r6", "r7",
                                      "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};

std::string Hex(uint64_t v)
{
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string FileName(const std::string& path)
{
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

uint64_t StepStop::Pc() const
{
  // The PC is the hexadecimal text after the first space: "main.c:12 0x738" gives 0x738, and a
  // place without a space gives 0.
  const size_t space = place.find(' ');
  return space == std::string::npos ? 0 : std::stoull(place.substr(space + 1), nullptr, 16);
}

std::string RegisterDifferences(const StepStop& ours, const StepStop& gdb)
{
  std::string text;
  for (const char* name : kRegisterNames) {
    auto o = ours.regs.find(name);
    auto g = gdb.regs.find(name);
    // A register counts as equal only when both sides have it. A missing one prints as "-", as in
    // "r0 0x1/0x2, sp -/0x20000000".
    if (o != ours.regs.end() && g != gdb.regs.end() && o->second == g->second)
      continue;
    text += std::string(text.empty() ? "" : ", ") + name + " " +
            (o == ours.regs.end() ? std::string("-") : Hex(o->second)) + "/" +
            (g == gdb.regs.end() ? std::string("-") : Hex(g->second));
  }
  return text;
}

StepStops TargetQueryStops(const ToolResult& run)
{
  StepStops stops;
  // Registers read before the first step belong to the start.
  StepStop* current = &stops.start;
  for (const std::string& line : TextLines(run.out)) {
    const std::vector<std::string> f = TabFields(line);
    if (f.size() == 3 && f[0] == "step") {
      stops.stops.push_back({f[1] + " " + f[2], {}});
      // The pointer is taken again after each push_back, which may move the elements.
      current = &stops.stops.back();
    } else if (f.size() == 3 && f[0] == "reg" && f[1] != "xpsr" && f[2] != "-") {
      current->regs[f[1]] = std::stoull(f[2], nullptr, 16);
    }
  }
  return stops;
}

std::vector<std::string> GdbStopCommands()
{
  std::string registers = "info registers";
  // The registers must be printed before the caller line, since the parser compares the caller's
  // PC with the frame's own; "down" selects the stopped frame again.
  for (const char* name : kRegisterNames)
    registers += std::string(" ") + name;
  // In the outermost frame `up` fails and the caller's values are the frame's own.
  return {registers, "up", "printf \"@@caller %#x %#x\\n\", $pc, $sp", "down"};
}

std::vector<std::string> GdbStepCommands(const std::string& kind)
{
  // The marker comes before "info line" because the parser joins the source line to the PC it has
  // just read.
  std::vector<std::string> commands = {kind, "printf \"@@step %#010x\\n\", $pc", "info line *$pc"};
  const std::vector<std::string> stop = GdbStopCommands();
  commands.insert(commands.end(), stop.begin(), stop.end());
  return commands;
}

std::vector<StepStops> GdbStepStops(const std::string& out)
{
  const Regex lineOf("^Line ([0-9]+) of \"([^\"]*)\"");
  const Regex registerOf("^([a-z0-9]+) +(0x[0-9a-f]+)");
  std::vector<StepStops> cases;
  StepStop* current = nullptr;
  std::string pc;
  for (const std::string& line : TextLines(out)) {
    RegexMatch m;
    if (line == "@@case") {
      cases.emplace_back();
      current = &cases.back().start;
    } else if (line.rfind("@@step ", 0) == 0 && !cases.empty()) {
      pc = line.substr(7);
      // The place stands as "?:0" until a source line is found for this PC.
      cases.back().stops.push_back({"?:0 " + pc, {}});
      current = &cases.back().stops.back();
    } else if (!pc.empty() && current && lineOf.Search(line, &m)) {
      current->place = FileName(m[2]) + ":" + std::string(m[1]) + " " + pc;
      pc.clear();
    } else if (line.rfind("@@caller ", 0) == 0 && current) {
      std::istringstream values(line.substr(9));
      values >> std::hex >> current->callerPc >> current->callerSp;
      // The same PC as the frame's own means that "up" did not move, so the stop is in the
      // outermost frame and both values become 0.
      if (current->callerPc == current->regs["pc"])
        current->callerPc = current->callerSp = 0;
    } else if (current && registerOf.Search(line, &m)) {
      current->regs[m[1]] = std::stoull(m[2], nullptr, 16);
    }
  }
  return cases;
}

}  // namespace tarsus::test
