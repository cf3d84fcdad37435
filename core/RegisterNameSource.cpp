/*
 * Keeps one replaceable callback in a function-local static, built on first use, and calls it anew
 * for each query.
 */
#include "core/RegisterNameSource.h"

namespace {
std::function<QStringList()>& Source()
{
  static std::function<QStringList()> source;
  return source;
}
}  // namespace

void SetCoreRegisterNameSource(std::function<QStringList()> source)
{
  Source() = std::move(source);
}

QStringList GetCoreRegisterNames()
{
  return Source() ? Source()() : QStringList();
}
