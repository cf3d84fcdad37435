#include "core/RegisterNameSource.h"

#include <atomic>

namespace {
std::atomic<REG_NAME_SOURCE> g_source{nullptr};
}  // namespace

void SetRegNameSource(REG_NAME_SOURCE source)
{
  g_source.store(source);
}

QString GetRegNameText(int reg)
{
  const REG_NAME_SOURCE source = g_source.load();
  return source ? source(reg) : QString();
}
