// The device data manager: the one gate through which the program reads and
// writes target memory, registers, coprocessor registers and symbol values.
// It answers from the target data cache and the register cache while the
// target is halted and the cached bytes are valid; otherwise it schedules
// read jobs, remembers who asked (the pending requests) and answers them
// through their listener operations when the data arrive. It also empties
// the caches at every run, halt, reset, connection change and write.
// One instance, created on first use, the first device-event listener; all
// entry points run on the GUI thread.
#pragma once

#include "core/Types.h"
#include "device/DeviceEventListener.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QVector>

struct ELF_SYM_LOC;

// A read someone waits for: equal when kind, listener and data are equal.
struct DATA_REQUEST {
  U32 kind = 0;
  QByteArray Data;
  CDeviceEventListener* Listener = nullptr;
  // An uncached memory read: its own job reads after every state change that
  // was posted before it, so such a change does not drop it.
  bool Fresh = false;

  bool operator==(const DATA_REQUEST& other) const
  {
    return kind == other.kind && Listener == other.Listener && Data == other.Data;
  }
};

// Request kinds and the layout of their data.
enum DATA_REQUEST_KINDS : U32 {
  REQ_MEM = 0,     // U32 address, U32 byte count, the zone name (no terminator)
  REQ_REGS = 1,    // one byte n, then n U32 probe register indices
  REQ_CP_REG = 2,  // the coprocessor register name (no terminator)
  REQ_LOC = 3,     // one byte value size, the ELF_SYM_LOC, the zone name
};

// The flag of ReadMemAsync that reads from the target even when the cache holds
// the bytes.
constexpr U32 kReadMemUncached = 0x4;

class CDeviceDataManager : public QObject, public CDeviceEventListener {
  Q_OBJECT

public:
  static CDeviceDataManager* Instance();

  // Results of the asynchronous reads: 0 answered (the listener has been
  // called), 1 refused or failed, 2 pending (the listener will be called).

  // Answered with OnDeviceReadMemDone(address, count, zone, data, states).
  static int ReadMemAsync(CDeviceEventListener* listener, U32 address, U32 count, const char* zone, U32 chunkSize,
                          I8 width, U32 flags);
  // The first count entries of the register window's register list:
  // OnDeviceReadRegDone (or OnDeviceReadRegFailed) for one, else
  // OnDeviceReadRegsDone.
  static int ReadRegCached(CDeviceEventListener* listener, U32 count);
  // Answered with OnDeviceReadCPRegDone(name, value).
  static int ReadCPReg(CDeviceEventListener* listener, const char* name);

  // Reads on the calling thread past the cache: 0 when all bytes were read,
  // else 1 (also for no buffer, a count of 0 or above 5,000).
  static int ReadMem(U32 address, U32 count, U8* buffer);
  // A register from the cache, read and waited for when it is not there
  // (at most 150 ms): 0 with a valid value, else 1. Pass the data manager
  // itself as listener to be told nothing.
  static int ReadReg(CDeviceEventListener* listener, U32 index, U64* value);

  // Writes through device jobs; their completions reach every listener.
  static U32 WriteReg(U32 index, U64 value);
  static U32 WriteMemAsync(U32 address, U32 count, const U8* data, U32 chunkSize, I8 width, U32 flags,
                           const char* zone);
  static U32 WriteMemMultipleAsync(U32 rangeCount, const U32* ranges, U32 byteCount, const U8* data, U32 chunkSize,
                                   I8 width, U32 flags, const char* zone);

  // Drops the memory requests of every listener but the data manager, and
  // cancels the queued memory reads.
  static void CancelPendingRequests();
  // Drops every request of the listener (from the listener's destructor).
  static void CancelRequestsOf(CDeviceEventListener* listener);
  // Both caches emptied; with dropRequests also every pending request but
  // the fresh reads, which their own jobs answer. Queued reads stay.
  static void EmptyCaches(bool dropRequests);

  // ---- Pending requests, for the readers built on them ----
  static DATA_REQUEST MakeMemRequest(CDeviceEventListener* listener, U32 address, U32 count, const char* zone);
  static DATA_REQUEST MakeRegsRequest(CDeviceEventListener* listener, U32 count, const U32* indices);
  static DATA_REQUEST MakeCPRegRequest(CDeviceEventListener* listener, const char* name);
  static DATA_REQUEST MakeLocRequest(CDeviceEventListener* listener, U32 size, const ELF_SYM_LOC& location,
                                     const char* zone);
  // Appends the request unless an equal one waits already.
  static void AddPendingRequest(const DATA_REQUEST& request);
  // Schedules reads for the bytes of the range that are not read (state 3),
  // in at most five runs, else one read of the whole range.
  static void RequestMemRead(U32 address, U32 count, const char* zone, U32 chunkSize, I8 width, U32 flags);
  // Schedules one read of the listed registers that are not read.
  static void RequestRegsRead(U32 count, const U32* indices);
  // Answers the waiting requests of that kind that the caches now can answer.
  static void ProcessPendingRequests(U32 kind);
  // Answers the request from the caches: true when answered (state 0 or 1).
  static bool TryAnswerRequest(const DATA_REQUEST& request);
  // The request's bytes and registers back to "not read".
  static void DropRequestData(const DATA_REQUEST& request);
  static QList<DATA_REQUEST> GetPendingRequests();

  // The zone of a target access: the caller's; without one, while the
  // target runs, the zone VAR_MEM_ZONE_RUNNING names (unless empty or
  // "Default"); else none. Data is always cached under the caller's zone.
  static const char* ResolveMemZone(const char* zone, QByteArray* storage);

  // The register window's list of probe register indices.
  static void SetRegisterList(const U32* indices, U32 count);
  static QVector<U32> GetRegisterList();

  // ---- Symbol values by data location (at most 8 bytes, up to two pieces)
  // ---- Every entry works on a copy of the location whose single piece takes
  // the size asked for, and answers listeners with the caller's location.
  // Answers 0 (OnDeviceReadLocDone or OnDeviceReadLocFailed called), 1
  // (refused) or 2 (pending).
  static int ReadSymDataAsync(CDeviceEventListener* listener, const ELF_SYM_LOC* location, U32 size, const char* zone);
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
  // Schedules the reads of the location's memory and registers for pending
  // requests: 0, or -1 for a location that cannot be read that way.
  static int ReadUncachedSymDataAsync(const ELF_SYM_LOC* location, U32 size, const char* zone);
  // The location's cached bytes and registers back to "not read".
  static void InvalidateCache(const ELF_SYM_LOC* location, U32 size, const char* zone);

  // Set while the call stack shows an RTOS task: register pieces then come
  // from the call stack's top register set instead of the register cache.
  static void SetTaskContextShown(bool shown);
  static bool IsTaskContextShown();

  // ---- Listener operations: the caches filled, emptied, requests answered
  // ----
  void OnDeviceReadRegDone(U32 index, U64 value) override;
  void OnDeviceReadRegFailed(U32 index) override;
  void OnDeviceReadRegsDone(U32 count, U32* indices, U64* values, U8* states) override;
  void OnDeviceReadRegsFailed(U32 count, U32* indices) override;
  void OnDeviceReadCPRegDone(const char* name, U64 value) override;
  void OnDeviceReadCPRegFailed(const char* name) override;
  void OnDeviceReadMemDone(U32 address, U32 count, const char* zone, U8* data, U8* states) override;
  void OnDeviceReadMemFailed(U32 address, U32 count, const char* zone) override;
  void OnDeviceSetTargetExecStateDone(U64 pc, U64 sp) override;
  void OnDeviceResumeDone(RESUME_MODES mode) override;
  void OnDeviceConnectDone(CONNECT_MODES mode) override;
  void OnDeviceDisconnectDone() override;
  void OnDeviceHaltDone(U32 pc, HALT_REASONS reason) override;
  void OnDeviceResetDone(U32 pc, RESET_MODES mode) override;
  void OnDeviceStepped(U32 pc) override;
  void OnDeviceResetTargetExecStateDone() override;
  void OnDeviceEvalBPCondition(U32 address) override;
  void OnDeviceEndianessChanged(int dataEndian, int instEndian) override;
  void OnDeviceWriteAccess() override;

private:
  friend class CEngine;
  CDeviceDataManager();
  static void DropAllPendingRequests();
  // Answers from the caches: the combined state; the listener (when given)
  // is called for 0 and 1 only.
  static U32 AnswerMemFromCache(U32 address, U32 count, const char* zone, CDeviceEventListener* listener);
  static U32 AnswerRegsFromCache(U32 count, const U32* indices, CDeviceEventListener* listener);
  static U32 AnswerCPRegFromCache(const char* name, CDeviceEventListener* listener);
  // A read scheduled in the running zone in place of the caller's: its
  // completion is cached under the caller's zone.
  static void RememberCallerZone(U32 address, U32 count, const char* targetZone, const char* callerZone);
  // The caller's zone of a completed read (and forgets it); the target zone
  // when the read was made in the caller's zone.
  static QByteArray TakeCallerZone(U32 address, U32 count, const char* targetZone);
};
