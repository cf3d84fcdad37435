#include "symbols/store/StoreLock.h"

#include <QMutex>

QRecursiveMutex* SymbolStoreLock()
{
  // Leaked on purpose: the device thread may still query the store while
  // static objects are destroyed at exit.
  static QRecursiveMutex* const lock = new QRecursiveMutex;
  return lock;
}

namespace {

// Creates the lock before main runs.
[[maybe_unused]] QRecursiveMutex* const createdAtStart = SymbolStoreLock();

}  // namespace
