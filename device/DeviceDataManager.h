// The device data cache: answers the windows' requests for target memory and
// registers. One instance, created on first use, the first device-event listener.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"

#include <QObject>

struct ELF_SYM_LOC;

class CDeviceDataManager : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  static CDeviceDataManager* Instance();

  // ---- Symbol values by data location (at most 8 bytes, up to two pieces) ----
  // Every entry works on a copy of the location whose single piece takes
  // the size asked for, and answers listeners with the caller's location.
  // Answers 0 (OnDeviceReadLocDone or OnDeviceReadLocFailed called), 1
  // (refused) or 2 (pending).
  static int ReadSymDataAsync(CDeviceEventListener* listener, const ELF_SYM_LOC* location, U32 size,
                              const char* zone);
  // Reads now, from the caches when the target is halted and they hold the
  // value, else from the target (filling the caches): 0, 1 on failure, -1
  // for a size above 8.
  static int ReadSymData(const ELF_SYM_LOC* location, U32 size, const char* zone, U8* buffer);
  // The value from the caches alone: the combined state of its bytes (0 or 1
  // after answering into out and the listener; 2 or 3 answer nothing).
  static U32 ReadSymDataCached(const ELF_SYM_LOC* location, U32 size, const char* zone, U8* out,
                               CDeviceEventListener* listener);
  // Schedules a write job per piece (memory ones as downloads) and leaves
  // the caches alone: the write's completion empties them. 0, or -1 when the
  // location, the size or the data does not fit, or a job was refused.
  static int WriteSymDataAsync(const ELF_SYM_LOC* location, U32 size, const char* zone, const U8* data);
  // The location's cached bytes and registers back to "not read".
  static void InvalidateCache(const ELF_SYM_LOC* location, U32 size, const char* zone);

  // Set while the call stack shows an RTOS task: register pieces then come
  // from the call stack's top register set instead of the register cache.
  static void SetTaskContextShown(bool shown);
  static bool IsTaskContextShown();

private:
  CDeviceDataManager();
};
