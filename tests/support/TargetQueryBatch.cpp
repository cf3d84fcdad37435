#include "tests/support/TargetQueryBatch.h"

namespace tarsus::test {

std::vector<ToolResult> RunTargetQueryBatch(const std::string& elf, const std::string& device,
                                            const std::vector<std::vector<std::string>>& runs)
{
  std::string input;
  for (const std::vector<std::string>& run : runs) {
    for (size_t i = 0; i < run.size(); ++i)
      input += (i ? "\t" : "") + run[i];
    input += "\n";
  }
  const ToolResult process = RunTool({TestTool("targetquery"), elf, "--device", device, "--batch"}, input);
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
  for (ToolResult& r : results) {
    if (r.exitCode != 0)
      r.err += process.err;
    if (r.exitCode < 0)
      r.err += "targetquery ended (status " + std::to_string(process.exitCode) + ") before this run ended\n";
  }
  return results;
}

}  // namespace tarsus::test
