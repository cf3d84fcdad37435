/*
 * Passes tool tip contents to a replaceable, atomically held function; while none is set, the
 * title alone comes back.
 */
#include "core/ToolTipSink.h"

#include <atomic>

namespace {
std::atomic<TOOLTIP_SINK> g_sink{nullptr};
}  // namespace

void SetToolTipSink(TOOLTIP_SINK sink)
{
  g_sink.store(sink);
}

QString FillToolTip(const QString& title, const QStringList& names, const QStringList& values)
{
  const TOOLTIP_SINK sink = g_sink.load();
  return sink ? sink(title, names, values) : title;
}
