/*
 * Keeps one thread id in an atomic; IsGuiThread is false until RecordGuiThread runs.
 */
#include "core/GuiThread.h"

#include <QThread>

#include <atomic>

namespace {
std::atomic<Qt::HANDLE> g_guiThread{nullptr};
}

void RecordGuiThread()
{
  g_guiThread.store(QThread::currentThreadId());
}

bool IsGuiThread()
{
  return QThread::currentThreadId() == g_guiThread.load();
}
