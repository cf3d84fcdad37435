#include "symbols/store/StoreLock.h"

std::recursive_mutex& SymbolStoreLock()
{
  // Leaked on purpose: the device thread may still query the store while
  // static objects are destroyed at exit.
  static std::recursive_mutex* const lock = new std::recursive_mutex;
  return *lock;
}

namespace {

// Creates the lock before main runs.
[[maybe_unused]] std::recursive_mutex& createdAtStart = SymbolStoreLock();

}  // namespace
