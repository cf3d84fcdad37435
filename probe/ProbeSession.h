// The probe library's global session: open and connected state, the
// selected device and the simulated board behind it, output handlers,
// settings and the test faults.
#pragma once

#include "probe/ControlPanel.h"
#include "probe/QmxChannel.h"
#include "probe/SimTarget.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kestrel {

// What the probe says of itself.
inline constexpr int kLibraryVersion = 62006;  // 6.20f
inline constexpr uint32_t kSerialNumber = 801000123;
inline constexpr char kFirmwareText[] = "Kestrel simulated probe V1.00 compiled Jan 10 2025 10:00:00";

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

  // Settings of the trace and the streams, kept for every target.
  bool TraceTimestamps();
  void SetUnpaced(bool unpaced);
  void SetTraceBufferSize(uint32_t entries);
  QmxChannel& Qmx() { return qmx_; }
  // The control panel's port, 0 while the probe is not open.
  uint16_t PanelPort() { return panel_.Port(); }

 private:
  Session() = default;
  void ParseTestEnvironment();
  std::string SelectDevice(const std::string& name);
  void SetSupplyPower(bool on);
  // The control panel's page (ControlPanelPage.cpp); changes nothing.
  std::string ControlPanelPage();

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

  bool timestamps_ = true;
  bool unpaced_ = false;
  uint32_t traceEntries_ = 0;  // 0: the trace's default
  bool supplyPower_ = true;    // the simulated board runs from the probe's supply
  QmxChannel qmx_;
  std::mutex panelMutex_;
  ControlPanel panel_;

  std::mutex outputMutex_;
  void (*handlers_[3])(const char*) = {nullptr, nullptr, nullptr};
  FILE* logFile_ = nullptr;
  std::vector<std::pair<int, std::string>> queued_;
};

}  // namespace kestrel
