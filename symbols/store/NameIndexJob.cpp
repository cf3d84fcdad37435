// One build at a time, for the program open now; a load of another program
// cancels the build and drops the reactions that waited for it.
#include "symbols/store/NameIndexJob.h"

#include "symbols/store/ElfApi.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace ElfApi {

int g_BackgroundNameIndexSyms = 20000;

namespace {

class NameIndexJob : public QObject {
  using Waiting = std::vector<std::pair<QPointer<QObject>, std::function<void()>>>;

public:
  explicit NameIndexJob(QObject* parent) : QObject(parent) {}
  ~NameIndexJob() override { Stop(); }

  void Add(U32 program, QObject* context, std::function<void()> reaction)
  {
    if (program != m_program || !m_thread.joinable()) {
      Stop();
      Start(program);
    }
    m_waiting.emplace_back(QPointer<QObject>(context), std::move(reaction));
  }

private:
  void Start(U32 program)
  {
    m_program = program;
    m_cancelled.store(false);
    m_thread = std::thread([this, program] {
      if (!BuildDebugNameIndex(program, &m_cancelled))
        return;
      // Stop joins this thread before the job goes, and Qt drops the calls
      // queued for a deleted object.
      QMetaObject::invokeMethod(
        this, [this, program] { Finish(program); }, Qt::QueuedConnection);
    });
  }

  void Finish(U32 program)
  {
    if (program != m_program)
      return;
    Waiting waiting;
    waiting.swap(m_waiting);
    Stop();
    if (GetProgramId() != program)
      return;
    for (auto& w : waiting)
      if (w.first)
        w.second();
  }

  void Stop()
  {
    m_cancelled.store(true);
    if (m_thread.joinable())
      m_thread.join();
    m_waiting.clear();
  }

  U32 m_program = kNoProgramId;
  std::atomic<bool> m_cancelled{false};
  std::thread m_thread;
  Waiting m_waiting;
};

// Owned by the application, so that its thread ends before the store's tables go.
NameIndexJob* Job()
{
  static QPointer<NameIndexJob> job;
  if (!job)
    job = new NameIndexJob(QCoreApplication::instance());
  return job;
}

bool OnEventLoopThread()
{
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace

void WhenNameIndexReady(QObject* context, std::function<void()> reaction)
{
  if (HasDebugNameIndex() || GetDebugSymCount() < g_BackgroundNameIndexSyms || !OnEventLoopThread()) {
    reaction();
    return;
  }
  Job()->Add(GetProgramId(), context, std::move(reaction));
}

}  // namespace ElfApi
