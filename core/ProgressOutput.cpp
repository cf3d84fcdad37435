/*
 * Forwards progress reports to a table of function pointers kept in one atomic pointer. Each call
 * loads the pointer once and skips a null table or a null entry. The release store pairs with the
 * acquire loads: a thread that sees a table also sees the entries filled in before it was
 * installed.
 */
#include "core/ProgressOutput.h"

#include <atomic>

namespace {

std::atomic<const PROGRESS_OUTPUT*> g_output{nullptr};

}  // namespace

void SetProgressOutput(const PROGRESS_OUTPUT* output)
{
  g_output.store(output, std::memory_order_release);
}

namespace Progress {

void SetMessage(const QString& text)
{
  const PROGRESS_OUTPUT* o = g_output.load(std::memory_order_acquire);
  if (o && o->SetProgressMessage)
    o->SetProgressMessage(text);
}

void Start(int minimum, int maximum)
{
  const PROGRESS_OUTPUT* o = g_output.load(std::memory_order_acquire);
  if (o && o->StartProgress)
    o->StartProgress(minimum, maximum);
}

void SetValue(int value)
{
  const PROGRESS_OUTPUT* o = g_output.load(std::memory_order_acquire);
  if (o && o->SetProgressValue)
    o->SetProgressValue(value);
}

void End()
{
  const PROGRESS_OUTPUT* o = g_output.load(std::memory_order_acquire);
  if (o && o->EndProgress)
    o->EndProgress();
}

}  // namespace Progress
