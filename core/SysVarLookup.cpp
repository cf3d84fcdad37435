/*
 * Sends lookups through an atomically held function pointer, with a plain number parser as the
 * fallback.
 */
#include "core/SysVarLookup.h"

#include "core/PrefValues.h"

#include <atomic>

namespace {
std::atomic<SYSVAR_INDEX_FINDER> g_finder{nullptr};
}  // namespace

void SetSysVarIndexFinder(SYSVAR_INDEX_FINDER finder)
{
  g_finder.store(finder);
}

int LookUpSysVarIndex(const QString& text)
{
  // Loaded once, so that the null test and the call use the same pointer.
  const SYSVAR_INDEX_FINDER finder = g_finder.load();
  if (finder)
    return finder(text);
  bool ok = false;
  const int index = text.toInt(&ok, 10);
  return ok && index >= 0 && index < SYSVAR_COUNT ? index : -1;
}
