/*
 * Joins the queries into one text, a line per query with tabs between its fields, passes it to a
 * single symquery run and cuts the output into one list of lines per query.
 */
#include "tests/symbols/elf/SymQueryBatch.h"

#include "tests/support/CrossTools.h"
#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarsus::test {

std::vector<std::vector<std::string>> SymQueryBatch(const std::string& elf,
                                                    const std::vector<std::vector<std::string>>& queries)
{
  std::string input;
  for (const std::vector<std::string>& q : queries) {
    for (size_t i = 0; i < q.size(); ++i)
      input += (i ? "\t" : "") + q[i];
    input += "\n";
  }
  ToolResult r = RunTool({TestTool("symquery"), elf, "batch"}, input);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::vector<std::string>> answers;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    // A "> " line opens the next answer; lines before the first are dropped.
    if (line.rfind("> ", 0) == 0)
      answers.emplace_back();
    else if (!answers.empty())
      answers.back().push_back(line);
  }
  EXPECT_EQ(answers.size(), queries.size());
  // Callers may index by query even after a wrong count.
  answers.resize(queries.size());
  return answers;
}

std::vector<std::string> SplitFields(const std::string& line)
{
  return TextFields(line);
}

}  // namespace tarsus::test
