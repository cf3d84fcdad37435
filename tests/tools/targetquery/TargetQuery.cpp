// targetquery ELF --device NAME [--break LOCATION]... [--watch SYMBOL:r|w|rw]
//             [--runto LOCATION] [--stops N] [--regs] [--mem LOCATION:WORDS]...
//             [--timeout MS] [--backtrace] [--locals] [--eval EXPR]... [--depth N]
//             [--frame N] [--tooltip EXPR]... [--refresh COUNT] [--repeat COUNT] [--trace]
//             [--step KIND:COUNT] [--setreg NAME:VALUE]...
//             [--run] [--semihosting DIR] [--input TEXT] [--qmx TEXT] [--log]
//             [--halt-after MS] [--unpaced] [--batch]
//
// Runs a program on the simulated target through the device engine, as the
// debugger does: loads the program and the core plug-in, starts the engine
// as the main window does, connects to device NAME, downloads the program,
// resets, sets the breakpoints (a function, FILE:LINE or 0xADDR) and the data
// breakpoint, then continues (or runs to LOCATION) and prints at each of up
// to N halts (default 1), tab-separated, addresses as 0x%08x:
//   halt PC
//   reg NAME VALUE      with --regs: r0-r12, sp, lr, pc, xpsr
//   mem ADDRESS WORD... with --mem, one line per location
// and, after unwinding the call stack to its end:
//   frame N PC CFA RA FUNCTION SOURCE INFO   with --backtrace, innermost
//   stop TEXT                                first ("-" for what is not valid)
//   local N NAME        with --locals, per frame, each followed by its values
//   eval EXPR STATUS ERROR ACCESSED          with --eval, then its values:
//                       STATUS the evaluation's (a negative status or the
//                       result's byte count), ACCESSED the ranges it read as
//                       0xSTART+SIZE joined by ","; the evaluations run in
//                       frame N of the call stack with --frame N (default 0)
//   tip Title TEXT      with --tooltip, then "tip ROW VALUE" per row of the
//                       value's tool tip
//   value LEVEL EXPRESSION TYPE SIZE NUMBER TEXT LOCATION
//                       TEXT the value text with character text (decimal),
//                       LOCATION the location text ("-" when empty)
//                       the symbol (level 0) and its children depth-first to
//                       level N (default 2), at most 16 per array or pointer
//   refresh COUNT EXPRESSIONS MS READS   with --refresh COUNT: every --eval
//                       expression evaluated COUNT more times with warm
//                       caches; milliseconds and probe memory reads per refresh
//   unwind COUNT FRAMES US READS   with --repeat COUNT: that many more unwinds,
//                       caches emptied each time; microseconds per unwind
//                       and probe memory reads per frame
//   trace PC            with --trace, at the first halt: every instruction
//                       the trace read since reset, oldest first
// With --trace the simple instruction trace (trace buffer) starts before
// the run and is read at the first halt in jobs of at most 100,000
// instructions until a read comes back drained.
// With --step (KIND stepi, step, next or finish), after the last halt the
// breakpoints are cleared and the target steps COUNT times, printing after
// each step:
//   step FILE:LINE PC   (FILE the source file's name, "?:0" without source; the line
//                       the step reports: where a statement begins at PC, its line)
//   reg NAME VALUE      with --regs, after each step as at a halt
// With --setreg the register NAME (as --regs names them) is written with
// VALUE (decimal or 0x hexadecimal) at each halt, before anything is printed.
// With --halt-after MS a step that has not ended after MS milliseconds (a
// step over a line that loops for ever) is halted, printed as
//   halt FILE:LINE PC
// With --log the engine's log lines (the steps' reasons among them) go to
// standard error. Every condition of a breakpoint holds. Exit status 0; 1 with a message on
// standard error when loading, connecting, or a halt within MS (default
// 10,000) fails; 2 for bad usage.
//
// Playing the terminal window: --semihosting DIR serves the program's
// semihosting requests with DIR as its file directory, its output on
// standard output and the service's errors on standard error; --input TEXT
// answers console reads line by line (each line with its line feed); --run
// runs from reset until the program exits (status 0 only after "Target
// application exited normally."); --qmx TEXT starts the QMX channel, prints
// what it reads, writes TEXT once the program's greeting line has come and
// stops when the answer has come: a line that repeats TEXT, in any case.
//
// --batch: the runs come from standard input, one per line, each line the
// options of one run separated by tabs (no --device, --unpaced, --log,
// --watch, --trace, --run, --semihosting, --qmx or --tooltip). The program
// is loaded and the device connected once; each run downloads the program
// again and resets, as a run of its own would. After a run's lines come
//   error TEXT          what failed, in place of standard error
//   end STATUS          the run's exit status
// The process start and the program's load are most of a short run's cost.
#include "core/CmdLineOptions.h"
#include "device/Engine.h"
#include "probe/include/KestrelSimulation.h"
#include "tests/support/SanitizerDefaults.h"
#include "tests/tools/targetquery/TargetDriver.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

int Usage(const char* problem)
{
  std::fprintf(stderr, "targetquery: %s\n", problem);
  std::fprintf(stderr,
               "usage: targetquery ELF --device NAME [--break LOCATION]... [--watch SYMBOL:r|w|rw] "
               "[--runto LOCATION] [--stops N] [--regs] [--mem LOCATION:WORDS]... [--timeout MS] [--backtrace] "
               "[--locals] [--eval EXPR]... [--depth N] [--frame N] [--tooltip EXPR]... [--refresh COUNT] [--repeat COUNT] "
               "[--trace] [--step KIND:COUNT] [--setreg NAME:VALUE]... [--run] [--semihosting DIR] [--input TEXT] "
               "[--qmx TEXT] [--log] [--halt-after MS] [--unpaced] [--batch]\n");
  return 2;
}

bool ParseCount(const char* text, U32 max, U32* value)
{
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (!*text || *end || v == 0 || v > max)
    return false;
  *value = static_cast<U32>(v);
  return true;
}

// "NAME:WORDS" or "SYMBOL:r|w|rw": the text before the last colon and after it.
bool SplitLast(const std::string& text, std::string* head, std::string* tail)
{
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size())
    return false;
  *head = text.substr(0, colon);
  *tail = text.substr(colon + 1);
  return true;
}

// Options of the whole process, not of one run.
struct Globals {
  bool unpaced = false;
  bool batch = false;
};
const std::set<std::string> kGlobalOptions = {"--device", "--unpaced", "--batch", "--log"};

// What a run of a batch cannot do: the breakpoints, stops, registers, memory,
// call stack and steps of one run leave nothing behind that the next run's
// reset and cleared breakpoints would not undo.
const char* BatchProblem(const QueryOptions& run)
{
  if (!run.watch.empty() || run.trace || run.run || run.semihosting || run.qmx || !run.callStack.tooltips.empty())
    return "a batch line takes no --watch, --trace, --run, --semihosting, --qmx or --tooltip";
  return nullptr;
}

// The options in args (a command line's or a batch line's) into options: 0,
// or 2 after printing the usage.
int ParseOptions(const std::vector<std::string>& args, QueryOptions* options, Globals* globals)
{
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    if (!globals && kGlobalOptions.count(arg))
      return Usage((arg + " is not an option of a batch line").c_str());
    if (arg == "--regs") {
      options->regs = true;
    } else if (arg == "--backtrace") {
      options->callStack.backtrace = true;
    } else if (arg == "--locals") {
      options->callStack.locals = true;
    } else if (arg == "--trace") {
      options->trace = true;
    } else if (arg == "--run") {
      options->run = true;
    } else if (arg == "--unpaced") {
      globals->unpaced = true;
    } else if (arg == "--batch") {
      globals->batch = true;
    } else if (arg == "--log") {
      options->log = true;
    } else if (arg.rfind("--", 0) == 0 && !hasValue) {
      return Usage(("missing value of " + arg).c_str());
    } else if (arg == "--device") {
      options->device = args[++i];
    } else if (arg == "--break") {
      options->breaks.push_back(args[++i]);
    } else if (arg == "--runto") {
      options->runTo = args[++i];
    } else if (arg == "--watch") {
      std::string symbol, access;
      if (!SplitLast(args[++i], &symbol, &access) || (access != "r" && access != "w" && access != "rw"))
        return Usage("--watch takes SYMBOL:r, SYMBOL:w or SYMBOL:rw");
      options->watch = symbol;
      options->watchAccess = access;
    } else if (arg == "--mem") {
      std::string location, words;
      U32 count = 0;
      if (!SplitLast(args[++i], &location, &words) || !ParseCount(words.c_str(), 1024, &count))
        return Usage("--mem takes LOCATION:WORDS with 1 to 1024 words");
      options->mems.push_back({location, count});
    } else if (arg == "--setreg") {
      std::string name, value;
      char* end = nullptr;
      if (SplitLast(args[++i], &name, &value)) {
        const unsigned long long v = std::strtoull(value.c_str(), &end, 0);
        if (*end == 0 && v <= 0xFFFFFFFFull) {
          options->setRegs.push_back({name, static_cast<U32>(v)});
          continue;
        }
      }
      return Usage("--setreg takes NAME:VALUE with a 32-bit VALUE");
    } else if (arg == "--eval") {
      options->callStack.evals.push_back(args[++i]);
    } else if (arg == "--refresh") {
      U32 refresh = 0;
      if (!ParseCount(args[++i].c_str(), 100000, &refresh))
        return Usage("--refresh takes a count of 1 to 100000");
      options->callStack.refresh = static_cast<int>(refresh);
    } else if (arg == "--tooltip") {
      options->callStack.tooltips.push_back(args[++i]);
    } else if (arg == "--frame") {
      U32 frame = 0;
      if (!ParseCount(args[++i].c_str(), 1000, &frame) && std::strcmp(args[i].c_str(), "0") != 0)
        return Usage("--frame takes a frame number of 0 to 1000");
      options->callStack.frame = static_cast<int>(frame);
    } else if (arg == "--repeat") {
      U32 repeat = 0;
      if (!ParseCount(args[++i].c_str(), 100000, &repeat))
        return Usage("--repeat takes a count of 1 to 100000");
      options->callStack.repeat = static_cast<int>(repeat);
    } else if (arg == "--depth") {
      U32 depth = 0;
      if (!ParseCount(args[++i].c_str(), 16, &depth))
        return Usage("--depth takes a level of 1 to 16");
      options->callStack.depth = static_cast<int>(depth);
    } else if (arg == "--step") {
      std::string kind, count;
      if (!SplitLast(args[++i], &kind, &count) ||
          (kind != "stepi" && kind != "step" && kind != "next" && kind != "finish") ||
          !ParseCount(count.c_str(), 100000, &options->stepCount))
        return Usage("--step takes KIND:COUNT with KIND stepi, step, next or finish");
      options->stepKind = kind;
    } else if (arg == "--semihosting") {
      options->semihosting = true;
      options->semihostingDir = args[++i];
    } else if (arg == "--input") {
      const std::string text = args[++i];
      size_t start = 0;
      while (start < text.size()) {
        const size_t end = text.find('\n', start);
        const size_t stop = end == std::string::npos ? text.size() : end;
        options->inputLines.push_back(text.substr(start, stop - start) + "\n");
        start = stop + 1;
      }
    } else if (arg == "--qmx") {
      options->qmx = true;
      options->qmxText = args[++i];
    } else if (arg == "--stops") {
      if (!ParseCount(args[++i].c_str(), 100000, &options->stops))
        return Usage("--stops takes a count of 1 or more");
    } else if (arg == "--halt-after") {
      if (!ParseCount(args[++i].c_str(), 3600000, &options->haltAfterMs))
        return Usage("--halt-after takes milliseconds");
    } else if (arg == "--timeout") {
      if (!ParseCount(args[++i].c_str(), 3600000, &options->timeoutMs))
        return Usage("--timeout takes milliseconds");
    } else if (arg.rfind("--", 0) == 0) {
      return Usage(("unknown option " + arg).c_str());
    } else if (globals && options->elf.empty()) {
      options->elf = arg;
    } else {
      return Usage("more than one program file");
    }
  }
  return 0;
}

std::vector<std::string> TabFields(const std::string& line)
{
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return fields;
    start = tab + 1;
  }
}

// The runs of standard input, one line each, one after another on the
// connection the driver made: each ends with "end STATUS".
int RunBatch(CTargetDriver* driver, const QueryOptions& base)
{
  int status = 0;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty())
      continue;
    QueryOptions run = base;
    int code = ParseOptions(TabFields(line), &run, nullptr);
    const char* problem = code == 0 ? BatchProblem(run) : nullptr;
    if (problem) {
      std::fprintf(stderr, "targetquery: %s\n", problem);
      code = 2;
    }
    if (code == 0)
      code = driver->RunOnce(run);
    std::printf("end\t%d\n", code);
    std::fflush(stdout);
    status = std::max(status, code);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv)
{
  QueryOptions options;
  Globals globals;
  if (const int usage = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &globals))
    return usage;
  if (options.elf.empty() || options.device.empty())
    return Usage("a program file and --device are needed");
  if (globals.batch && BatchProblem(options))
    return Usage(BatchProblem(options));
  // One cycle per instruction: timer interrupts strike at the same
  // instruction on every run, whatever the machine's load.
  if (globals.unpaced)
    KESTREL_SIM_SetUnpaced(1);
  // The engine writes its debug lines only for a debug session.
  if (options.log)
    g_CmdLineOptions.debug = true;

  // The shared tool tip that --tooltip fills is a widget: it needs a
  // QApplication, on the offscreen platform since nothing is shown.
  std::unique_ptr<QCoreApplication> app;
  if (options.callStack.tooltips.empty()) {
    app = std::make_unique<QCoreApplication>(argc, argv);
  } else {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PauseLeakCheck();
    app = std::make_unique<QApplication>(argc, argv);
    ResumeLeakCheck();
  }
  const CEngine engine;
  CTargetDriver driver(options);
  driver.SetBatch(globals.batch);
  const int status = globals.batch ? (driver.Start() ? 1 : RunBatch(&driver, options)) : driver.Run();
  driver.Finish();
  return status;
}
