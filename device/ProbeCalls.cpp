#include "device/ProbeCalls.h"

#include <atomic>

namespace {

// No probe library is linked into this build yet: every query answers as a
// library without devices would.
constexpr ProbeCalls kLibraryCalls = {};

std::atomic<const ProbeCalls*> g_calls{nullptr};

}  // namespace

const ProbeCalls& GetProbeCalls()
{
  const ProbeCalls* calls = g_calls.load();
  return calls ? *calls : kLibraryCalls;
}

void SetProbeCalls(const ProbeCalls* calls)
{
  g_calls.store(calls);
}
