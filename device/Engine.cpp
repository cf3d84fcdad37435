#include "device/Engine.h"

#include "device/Device.h"
#include "device/DeviceDataManager.h"
#include "symbols/files/FileFinder.h"

#include <QtGlobal>

namespace {

std::atomic<CEngine*> g_engine{nullptr};
// Which slot each type of piece takes, the same in every engine.
std::atomic<size_t> g_stateTypes{0};

}  // namespace

CEngine::CEngine()
{
  CEngine* none = nullptr;
  if (!g_engine.compare_exchange_strong(none, this))
    qFatal("A second engine was created while one exists");
  m_fileFinder = std::make_unique<CFileFinder>();
  // The data manager hears device events before any window does.
  CDeviceDataManager::Instance();
}

CEngine::~CEngine()
{
  // The device thread may still post events and use pieces: it ends first.
  // The device object goes last, so that a piece may still ask it.
  if (CDevice* device = m_device.load()) {
    device->CancelJobs(JT_ANY, 4);
    device->StopThread(false);
  }
  // A piece that asks for one already gone while it goes makes it again; that
  // one is then destroyed in turn.
  std::unique_lock<std::recursive_mutex> guard(m_createLock);
  while (!m_created.empty()) {
    const Piece piece = m_created.back();
    m_created.pop_back();
    m_states[piece.index].store(nullptr);
    guard.unlock();
    piece.destroy(piece.object);
    guard.lock();
  }
  guard.unlock();
  delete m_device.exchange(nullptr);
  m_fileFinder.reset();
  g_engine.store(nullptr);
}

CEngine* CEngine::Current()
{
  return g_engine.load();
}

CDevice* CEngine::Device()
{
  if (CDevice* device = m_device.load())
    return device;
  std::lock_guard<std::recursive_mutex> guard(m_createLock);
  if (!m_device.load())
    m_device.store(new CDevice);
  return m_device.load();
}

size_t CEngine::NextStateIndex()
{
  const size_t index = g_stateTypes.fetch_add(1);
  if (index >= kMaxStates)
    qFatal("More kinds of engine state than the engine has room for");
  return index;
}

void* CEngine::CreateState(size_t index, Piece (*make)())
{
  std::lock_guard<std::recursive_mutex> guard(m_createLock);
  if (void* piece = m_states[index].load())
    return piece;
  Piece piece = make();
  piece.index = index;
  m_created.push_back(piece);
  m_states[index].store(piece.object, std::memory_order_release);
  return piece.object;
}

CEngine& TheEngine()
{
  CEngine* engine = g_engine.load();
  if (!engine)
    qFatal("The engine's state was used while no engine exists");
  return *engine;
}
