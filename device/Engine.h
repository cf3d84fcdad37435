// The engine's state with one owner. A CEngine holds the device object, the
// file finder, the device-event ring, the listener list and every other piece of state the
// engine's modules (device/, values/, commands/) keep between calls; they
// reach their piece through EngineState<T>(). The program creates the engine
// at its start and destroys it at its end; a test creates one per case, so
// that nothing of one case is seen by the next.
//
// Rules: one engine at a time. It is created and destroyed on the GUI thread;
// destroying it stops the device thread first, then destroys the pieces in the
// reverse order of their creation, and the device object last. Pieces are created on
// first use, from any thread, and live as long as the engine. Asking for a
// piece when no engine exists is a fault of the program and ends it with a
// message; CEngine::Current() tells whether one exists.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class CDevice;
class CFileFinder;

class CEngine {
public:
  CEngine();
  ~CEngine();
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;

  // The engine that exists now, or null.
  static CEngine* Current();

  // The device object: created, with its thread, on first use.
  CDevice* Device();
  // The device object if it has been created, else null.
  CDevice* ExistingDevice() const { return m_device.load(); }
  // The file finder of the engine's session: made first and destroyed last,
  // so that no piece and no window finds it gone.
  CFileFinder* FileFinder() const { return m_fileFinder.get(); }

  // The piece of state of type T, default-constructed on first use.
  template <class T>
  T& State()
  {
    static const size_t index = NextStateIndex();
    void* piece = m_states[index].load(std::memory_order_acquire);
    if (!piece)
      piece = CreateState(index, [] { return Piece{new T(), [](void* p) { delete static_cast<T*>(p); }, 0}; });
    return *static_cast<T*>(piece);
  }

private:
  struct Piece {
    void* object;
    void (*destroy)(void*);
    size_t index;
  };
  static constexpr size_t kMaxStates = 64;

  static size_t NextStateIndex();
  void* CreateState(size_t index, Piece (*make)());

  std::unique_ptr<CFileFinder> m_fileFinder;
  // Creating the device and the pieces; a piece may ask for another as it is made.
  std::recursive_mutex m_createLock;
  std::atomic<CDevice*> m_device{nullptr};
  std::atomic<void*> m_states[kMaxStates] = {};
  std::vector<Piece> m_created;  // in the order of creation, under m_createLock
};

// The current engine; ends the program with a message when none exists.
CEngine& TheEngine();

// The current engine's piece of state of type T.
template <class T>
T& EngineState()
{
  return TheEngine().State<T>();
}
