/*
 * Feeds many runs to targetquery over standard input and cuts its combined output back into one
 * result per run. RunTargetQueryBatch splits the runs into consecutive parts, hands each to
 * RunOneBatch on a thread of its own and joins the results in the order of the runs.
 */
#include "tests/support/TargetQueryBatch.h"

#include <algorithm>
#include <future>

namespace tarsus::test {
namespace {

std::vector<ToolResult> RunOneBatch(const std::string& elf, const std::string& device,
                                    const std::vector<std::vector<std::string>>& runs)
{
  std::string input;
  for (const std::vector<std::string>& run : runs) {
    // One line per run with tabs between the options, so an option must not contain a tab or a
    // line break itself.
    for (size_t i = 0; i < run.size(); ++i)
      input += (i ? "\t" : "") + run[i];
    input += "\n";
  }
  const ToolResult process = RunTool({TestTool("targetquery"), elf, "--device", device, "--batch"}, input);
  // The last entry is the run being read. An "end" line stores its status and opens the next
  // entry, so there is one entry more than runs ended.
  std::vector<ToolResult> results(1);
  size_t start = 0;
  while (start < process.out.size() && results.size() <= runs.size()) {
    const size_t feed = process.out.find('\n', start);
    const std::string line = process.out.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
    start = feed == std::string::npos ? process.out.size() : feed + 1;
    if (line.rfind("end\t", 0) == 0) {
      results.back().exitCode = std::stoi(line.substr(4));
      results.emplace_back();
    } else if (line.rfind("error\t", 0) == 0) {
      results.back().err += line.substr(6) + "\n";
    } else {
      results.back().out += line + "\n";
    }
  }
  // The last entry is the run that had not ended.
  results.resize(runs.size());
  // After the resize, unreached runs hold the default exit code -1, and the spare entry is gone if
  // every run ended.
  for (ToolResult& r : results) {
    if (r.exitCode != 0)
      r.err += process.err;
    if (r.exitCode < 0)
      r.err += "targetquery ended (status " + std::to_string(process.exitCode) + ") before this run ended\n";
  }
  return results;
}

}  // namespace

std::vector<ToolResult> RunTargetQueryBatch(const std::string& elf, const std::string& device,
                                            const std::vector<std::vector<std::string>>& runs, int processes)
{
  // Zero or negative counts act as 1, and there are never more processes than runs.
  const size_t parts = std::min<size_t>(std::max(processes, 1), std::max<size_t>(runs.size(), 1));
  if (parts <= 1)
    return RunOneBatch(elf, device, runs);
  std::vector<std::future<std::vector<ToolResult>>> pending;
  // Rounded up, so fewer processes than asked may start: 5 runs for 4 processes give 2 each, in
  // parts of 2, 2 and 1.
  const size_t each = (runs.size() + parts - 1) / parts;
  for (size_t start = 0; start < runs.size(); start += each) {
    const std::vector<std::vector<std::string>> part(runs.begin() + start,
                                                     runs.begin() + std::min(runs.size(), start + each));
    // std::async copies its arguments, so part may go out of scope; launch::async keeps the runs
    // from being deferred until get().
    pending.push_back(std::async(std::launch::async, RunOneBatch, elf, device, part));
  }
  std::vector<ToolResult> results;
  // Collecting in start order keeps result i with run i.
  for (auto& p : pending) {
    std::vector<ToolResult> part = p.get();
    results.insert(results.end(), part.begin(), part.end());
  }
  return results;
}

}  // namespace tarsus::test
