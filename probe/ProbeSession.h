// The probe library's global session: open and connected state, the
// selected device and the simulated board behind it, output handlers,
// settings and the test faults.
#pragma once

#include "probe/SimTarget.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel {

class Session {
 public:
  static Session& Get();

  // Output through the installed handlers and the log file.
  enum Level { kInfo = 0, kWarning = 1, kError = 2 };
  void Log(int level, const std::string& text);
  // Messages the CPU thread queued, handed to the handlers on this thread.
  void FlushQueued();

  // The connected target, or null when not connected or lost.
  std::shared_ptr<SimTarget> Target();
  bool LostNow();

  const char* Open();
  void Close();
  bool IsOpen();
  int Connect();
  bool IsConnected();

  // Runs a command text; an empty result is success.
  std::string Execute(const std::string& command);

  void SetHandler(int level, void (*handler)(const char*));
  void SetLogFile(const char* path);
  void SetFaults(uint32_t flags);
  void LoseConnection();
  void Restart();

  int SelectedDevice();
  void SetSpeed(uint32_t kHz);
  int Speed();
  void SetSoftBreakpoints(bool enable);

 private:
  Session() = default;
  void ParseFaultEnvironment();
  std::string SelectDevice(const std::string& name);

  std::mutex mutex_;
  bool open_ = false;
  bool connected_ = false;
  bool lost_ = false;
  int device_ = -1;
  std::shared_ptr<SimTarget> target_;
  uint32_t faults_ = 0;
  int64_t loseAfterMs_ = -1;
  SimTarget::Clock::time_point connectedAt_;
  uint32_t speedKHz_ = 0;
  bool softBreakpoints_ = true;

  // What the trace, terminal and power commands set, kept for those features.
  uint32_t qmxAddr_ = 0;
  std::vector<std::pair<uint32_t, uint32_t>> qmxRanges_;
  bool supplyPower_ = false;

  std::mutex outputMutex_;
  void (*handlers_[3])(const char*) = {nullptr, nullptr, nullptr};
  FILE* logFile_ = nullptr;
  std::vector<std::pair<int, std::string>> queued_;
};

}  // namespace kestrel
