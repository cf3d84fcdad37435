// What a test needs of the machine: firmware, QEMU, gdb, a virtual display.
// Without it the test skips, saying what is missing; under
// TARSUS_TESTS_REQUIRE_TOOLS=1 (set by scripts/test.sh, which installs all of
// it) it fails with the same words, so that CI never passes unchecked.
#pragma once

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

namespace tarsus::test {

// True when TARSUS_TESTS_REQUIRE_TOOLS is set to anything but "" or "0".
bool ToolsRequired();

// How a missing thing is reported: a skip, or a failure when tools are required.
::testing::TestPartResult::Type MissingResultType();

// Empty when every program is in PATH; else "<first missing> missing".
std::string MissingPrograms(std::initializer_list<std::string> programs);

// Empty when QEMU and the cross gdb are installed; else which is missing.
std::string MissingQemuAndGdb();

}  // namespace tarsus::test

// Like GTEST_SKIP(), for a missing tool or file: streams the reason.
#define TARSUS_MISSING()                                                                   \
  return ::testing::internal::AssertHelper(::tarsus::test::MissingResultType(), __FILE__, \
                                           __LINE__, "") = ::testing::Message()

// Skips (or fails) with `reason` unless it is empty.
#define TARSUS_REQUIRE(reason)                       \
  do {                                               \
    const std::string tarsus_missing_ = (reason);    \
    if (!tarsus_missing_.empty())                    \
      TARSUS_MISSING() << tarsus_missing_;           \
  } while (0)

#define TARSUS_REQUIRE_PROGRAMS(...) TARSUS_REQUIRE(::tarsus::test::MissingPrograms({__VA_ARGS__}))
#define TARSUS_REQUIRE_XVFB() TARSUS_REQUIRE_PROGRAMS("xvfb-run")
#define TARSUS_REQUIRE_QEMU_AND_GDB() TARSUS_REQUIRE(::tarsus::test::MissingQemuAndGdb())
