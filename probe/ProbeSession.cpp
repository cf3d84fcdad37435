/*
 * Keeps the one session with the probe: its connection state, its settings and the simulated
 * target. mutex_ guards the connection state and settings, outputMutex_ the handlers, log file and
 * queued messages, and panelMutex_ the control panel. Open comes before Connect, and Target hands
 * out the target only while the connection stands. Several settings are stored here as well as
 * passed to the target, so they also reach one that is created later. Messages are logged after
 * mutex_ is released, because a handler may call back in.
 */
#include "probe/ProbeSession.h"

#include "probe/DeviceDatabase.h"
#include "probe/include/KestrelSimulation.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace kestrel {

namespace {

void ShutdownAtExit()
{
  // Stop the CPU thread before the process tears down what it uses.
  Session::Get().Restart();
}

}  // namespace

Session& Session::Get()
{
  // Never destroyed: handlers may call in while the process exits.
  static Session* session = [] {
    std::atexit(ShutdownAtExit);
    return new Session;
  }();
  return *session;
}

void Session::Log(int level, const std::string& text)
{
  // Copied under the lock and called after it, so that a handler may itself log or change handlers
  // without a deadlock.
  void (*handler)(const char*) = nullptr;
  {
    std::lock_guard<std::mutex> lk(outputMutex_);
    if (level >= kInfo && level <= kError)
      handler = handlers_[level];
    if (logFile_) {
      static const char* const kPrefix[] = {"", "WARNING: ", "ERROR: "};
      std::fprintf(logFile_, "%s%s\n", kPrefix[level < 0 || level > 2 ? 0 : level], text.c_str());
      std::fflush(logFile_);
    }
  }
  if (handler)
    handler(text.c_str());
}

void Session::FlushQueued()
{
  std::vector<std::pair<int, std::string>> messages;
  {
    std::lock_guard<std::mutex> lk(outputMutex_);
    // Taken out in one swap, because Log locks outputMutex_ again for each message.
    messages.swap(queued_);
  }
  for (const auto& [level, text] : messages)
    Log(level, text);
}

void Session::SetHandler(int level, void (*handler)(const char*))
{
  std::lock_guard<std::mutex> lk(outputMutex_);
  if (level >= kInfo && level <= kError)
    handlers_[level] = handler;
}

void Session::SetLogFile(const char* path)
{
  std::lock_guard<std::mutex> lk(outputMutex_);
  // The old file is closed first in every case, so a null or empty path just ends logging to a
  // file.
  if (logFile_) {
    std::fclose(logFile_);
    logFile_ = nullptr;
  }
  if (path && *path)
    logFile_ = std::fopen(path, "a");
}

// Notices a simulated loss only when somebody asks; a negative loseAfterMs_ turns it off. Once
// set, lost_ stays until Close or Restart.
bool Session::LostNow()
{
  // Caller holds mutex_.
  if (connected_ && !lost_ && loseAfterMs_ >= 0 &&
      SimTarget::Clock::now() - connectedAt_ >= std::chrono::milliseconds(loseAfterMs_)) {
    lost_ = true;
    if (target_)
      target_->SetFrozen(true);
  }
  return lost_;
}

std::shared_ptr<SimTarget> Session::Target()
{
  FlushQueued();
  std::lock_guard<std::mutex> lk(mutex_);
  if (!connected_ || LostNow())
    return nullptr;
  // The caller's shared pointer keeps the target alive even if Restart or another Connect replaces
  // it meanwhile.
  return target_;
}

void Session::ParseTestEnvironment()
{
  // Tests of the real program ask for exact sample periods from outside.
  const char* unpaced = std::getenv("KESTREL_SIM_UNPACED");
  if (unpaced && std::strcmp(unpaced, "1") == 0)
    unpaced_ = true;
  const char* env = std::getenv("KESTREL_SIM_FAULTS");
  if (!env)
    return;
  std::stringstream list(env);
  std::string item;
  // "open,lose-after-ms=500" sets the open fault and a loss after 500 ms; the 14 characters
  // skipped below are the length of "lose-after-ms=". Unknown items are ignored, and faults are
  // added to those already set.
  while (std::getline(list, item, ',')) {
    if (item == "open")
      faults_ |= KESTREL_SIM_FAIL_OPEN;
    else if (item == "connect")
      faults_ |= KESTREL_SIM_FAIL_CONNECT;
    else if (item == "connect-once")
      faults_ |= KESTREL_SIM_FAIL_CONNECT_ONCE;
    else if (item.rfind("lose-after-ms=", 0) == 0)
      loseAfterMs_ = std::strtoll(item.c_str() + 14, nullptr, 10);
  }
}

// Returns null on success, otherwise the message. A control panel that cannot start costs only a
// warning, and one already running is kept.
const char* Session::Open()
{
  {
    std::lock_guard<std::mutex> lk(mutex_);
    ParseTestEnvironment();
    if (faults_ & KESTREL_SIM_FAIL_OPEN)
      return "Cannot connect to the probe: no probe found on USB (simulated failure)";
    open_ = true;
  }
  std::string error;
  {
    std::lock_guard<std::mutex> lk(panelMutex_);
    if (panel_.Port() != 0 || panel_.Start([this] { return ControlPanelPage(); }, &error))
      return nullptr;
  }
  Log(kWarning, error);
  return nullptr;
}

void Session::Close()
{
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // The target is frozen but kept, so a later Connect to the same device continues with it.
    if (target_)
      target_->SetFrozen(true);
    open_ = false;
    connected_ = false;
    lost_ = false;
  }
  qmx_.Stop();
  // The page reads the session: stop serving outside its lock.
  std::lock_guard<std::mutex> lk(panelMutex_);
  panel_.Stop();
}

bool Session::IsOpen()
{
  std::lock_guard<std::mutex> lk(mutex_);
  return open_;
}

int Session::Connect()
{
  std::string error;
  std::string info;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    if (!open_) {
      error = "Connect: the probe is not open";
    } else if (lost_) {
      error = "Connect: the connection to the probe was lost; close and open it again";
    } else if (device_ < 1) {
      error = "Connect: no target device selected";
    } else if (faults_ & (KESTREL_SIM_FAIL_CONNECT | KESTREL_SIM_FAIL_CONNECT_ONCE)) {
      // The one-time fault is used up by this attempt; the lasting one stays.
      faults_ &= ~KESTREL_SIM_FAIL_CONNECT_ONCE;
      error = "Connect: the target does not answer (simulated failure)";
    } else {
      // The existing target is reused if the device is the same; otherwise it is frozen first, as
      // others may still hold it.
      if (!target_ || target_->DeviceIndex() != device_) {
        if (target_)
          target_->SetFrozen(true);
        // Only queues the text: Connect holds mutex_ while the target is built, and a handler
        // called here could try to lock it again. FlushQueued delivers it later.
        auto logger = [this](int level, const std::string& text) {
          std::lock_guard<std::mutex> out(outputMutex_);
          queued_.emplace_back(level, text);
        };
        auto target = std::make_shared<SimTarget>(device_, logger);
        if (!target->Ok()) {
          error = "Connect: " + target->Error();
          target.reset();
        } else {
          target->SetUnpaced(unpaced_);
          target->SetTraceCapacity(traceEntries_);
        }
        // Null after a failure, so the next Connect builds a target afresh.
        target_ = target;
      }
      if (target_) {
        target_->EnableSoftBreakpoints(softBreakpoints_);
        target_->SetSupplyPower(supplyPower_);
        target_->SetFrozen(false);
        connected_ = true;
        connectedAt_ = SimTarget::Clock::now();
        const DeviceDesc& d = target_->Device();
        info = std::string("Connected to ") + d.name + " (" + target_->Core().name + ", " +
               std::to_string(d.clockHz / 1000000) + " MHz)";
      }
    }
  }
  if (!error.empty()) {
    Log(kError, error);
    return -1;
  }
  Log(kInfo, info);
  return 0;
}

bool Session::IsConnected()
{
  std::lock_guard<std::mutex> lk(mutex_);
  return connected_ && !LostNow();
}

void Session::SetFaults(uint32_t flags)
{
  std::lock_guard<std::mutex> lk(mutex_);
  faults_ = flags;
}

void Session::LoseConnection()
{
  std::lock_guard<std::mutex> lk(mutex_);
  if (!connected_)
    return;
  lost_ = true;
  if (target_)
    target_->SetFrozen(true);
}

void Session::Restart()
{
  {
    std::lock_guard<std::mutex> lk(panelMutex_);
    panel_.Stop();
  }
  qmx_.Reset();
  std::shared_ptr<SimTarget> old;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // Moved out under the lock and released below after it, so that the last reference is not
    // destroyed while mutex_ is held.
    old.swap(target_);
    open_ = connected_ = lost_ = false;
    device_ = -1;
    faults_ = 0;
    loseAfterMs_ = -1;
    speedKHz_ = 0;
    softBreakpoints_ = true;
    timestamps_ = true;
    unpaced_ = false;
    traceEntries_ = 0;
    supplyPower_ = true;
  }
  // Done before the queue is cleared, so that messages the target logs while it ends are dropped
  // too.
  old.reset();
  std::lock_guard<std::mutex> out(outputMutex_);
  for (auto& h : handlers_)
    h = nullptr;
  queued_.clear();
  if (logFile_) {
    std::fclose(logFile_);
    logFile_ = nullptr;
  }
}

int Session::SelectedDevice()
{
  std::lock_guard<std::mutex> lk(mutex_);
  return device_;
}

void Session::SetSpeed(uint32_t kHz)
{
  std::lock_guard<std::mutex> lk(mutex_);
  speedKHz_ = kHz;
}

int Session::Speed()
{
  std::lock_guard<std::mutex> lk(mutex_);
  if (!connected_ || LostNow())
    return -1;
  if (speedKHz_ == 0)
    return 4000;  // what "automatic" chose
  return static_cast<int>(std::min<uint32_t>(speedKHz_, 0xFFFF));
}

void Session::SetSoftBreakpoints(bool enable)
{
  std::shared_ptr<SimTarget> target;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    softBreakpoints_ = enable;
    // Copied so that the target is called without mutex_ and cannot vanish in between; the other
    // setters that reach the target do the same.
    target = target_;
  }
  if (target)
    target->EnableSoftBreakpoints(enable);
}

}  // namespace kestrel

namespace kestrel {

bool Session::TraceTimestamps()
{
  std::lock_guard<std::mutex> lk(mutex_);
  return timestamps_;
}

void Session::SetUnpaced(bool unpaced)
{
  std::shared_ptr<SimTarget> target;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // Connect applies this only to a target it creates; an existing one gets it here.
    unpaced_ = unpaced;
    target = target_;
  }
  if (target)
    target->SetUnpaced(unpaced);
}

void Session::SetTraceBufferSize(uint32_t entries)
{
  std::shared_ptr<SimTarget> target;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    traceEntries_ = entries;
    target = target_;
  }
  if (target)
    target->SetTraceCapacity(entries);
}

void Session::SetSupplyPower(bool on)
{
  std::shared_ptr<SimTarget> target;
  {
    std::lock_guard<std::mutex> lk(mutex_);
    // Kept so that Connect can apply it again each time it succeeds.
    supplyPower_ = on;
    target = target_;
  }
  if (target)
    target->SetSupplyPower(on);
}

}  // namespace kestrel
