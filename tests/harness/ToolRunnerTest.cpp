#include "tests/support/ToolRunner.h"

#include <gtest/gtest.h>

namespace tarsus::test {
namespace {

TEST(ToolRunner, FeedsLargeInputAndCollectsBothOutputs)
{
  // More than a pipe buffer each way, so a runner that does not interleave would hang.
  std::string input(1 << 20, 'x');
  ToolResult r = RunTool({"sh", "-c", "cat; echo done >&2"}, input);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, input);
  EXPECT_EQ(r.err, "done\n");
}

TEST(ToolRunner, ReportsExitCodesAndMissingPrograms)
{
  EXPECT_EQ(RunTool({"sh", "-c", "exit 3"}).exitCode, 3);
  ToolResult missing = RunTool({"no-such-program-tarsus"});
  EXPECT_EQ(missing.exitCode, -1);
  EXPECT_FALSE(missing.err.empty());
  EXPECT_TRUE(HaveProgram("sh"));
  EXPECT_FALSE(HaveProgram("no-such-program-tarsus"));
}

TEST(ToolRunner, ToolThatIgnoresItsInputDoesNotKillTheCaller)
{
  ToolResult r = RunTool({"true"}, std::string(1 << 20, 'y'));
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace tarsus::test
