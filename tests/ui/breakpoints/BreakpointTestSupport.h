// What the breakpoint tests on the demo share: its program file, nm's and
// gdb's addresses, and the messages the code logs.
#pragma once

#include "core/CmdLineOptions.h"
#include "tests/support/CrossTools.h"
#include "tests/support/Firmware.h"
#include "tests/support/TestRegex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tarsus::test {
namespace bpsupport {

inline std::string DemoElf()
{
  return FirmwareDir() + "/demo_mps2_soft_O0_d5.elf";
}

// nm's address of a symbol; 0 (and a failure) when nm has none.
inline U32 NmAddress(const std::string& name)
{
  const std::string text = NmAddressText(DemoElf(), name);
  EXPECT_FALSE(text.empty()) << name << " not in nm's list";
  return text.empty() ? 0 : static_cast<U32>(std::stoul(text, nullptr, 16));
}

// The address gdb's "info line" gives for the place.
inline U32 GdbLineStart(const std::string& place)
{
  const std::string out = GdbBatch(DemoElf(), {"info line " + place});
  RegexMatch m;
  EXPECT_TRUE(Regex(R"(starts at address (0x[0-9a-fA-F]+))").Search(out, &m)) << out;
  return m.empty() ? 0 : static_cast<U32>(std::stoul(m[1].str(), nullptr, 16));
}

// Warnings and information reach only standard output (with the debug
// option) and the log file.
class LoggedWarnings {
public:
  LoggedWarnings() : m_saved(g_CmdLineOptions)
  {
    g_CmdLineOptions.debug = true;
    testing::internal::CaptureStdout();
  }
  ~LoggedWarnings()
  {
    if (!m_taken)
      testing::internal::GetCapturedStdout();
    g_CmdLineOptions = m_saved;
  }
  LoggedWarnings(const LoggedWarnings&) = delete;
  LoggedWarnings& operator=(const LoggedWarnings&) = delete;
  std::string Take()
  {
    m_taken = true;
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }

private:
  CmdLineOptions m_saved;
  bool m_taken = false;
};

}  // namespace bpsupport
}  // namespace tarsus::test
