// The one recursive lock of the symbol store. Every public store operation
// holds it for its whole run; other subsystems hold it around sequences of
// store queries to see one consistent state. Lock order: the device lock
// first, then this one; no store operation takes the device lock.
#pragma once

#include <mutex>

// Created during static initialisation and never destroyed. A standard
// mutex, so that the thread checker sees every hold of it.
std::recursive_mutex& SymbolStoreLock();

// Holds SymbolStoreLock for its scope.
class SymbolStoreLocker {
public:
  SymbolStoreLocker() : lock_(SymbolStoreLock()) {}
  SymbolStoreLocker(const SymbolStoreLocker&) = delete;
  SymbolStoreLocker& operator=(const SymbolStoreLocker&) = delete;

private:
  std::lock_guard<std::recursive_mutex> lock_;
};
