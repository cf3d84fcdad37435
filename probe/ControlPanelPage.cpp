// The control panel's one page: what the probe and its target are doing.
// It only reads the session's state, without the side effects of the
// probe calls (no queued messages delivered, no connection declared lost).
#include "probe/ProbeSession.h"

#include "probe/DeviceDatabase.h"

#include <sstream>

namespace kestrel {

namespace {

std::string Row(const char* name, const std::string& value)
{
  // Only the value is escaped; the name goes in as it is and must be plain text.
  return std::string("<tr><th>") + name + "</th><td>" + EscapeHtml(value) + "</td></tr>\n";
}

std::string FormatHz(uint32_t hz)
{
  std::ostringstream text;
  // The largest unit that divides evenly is used, so nothing is rounded: 168000000 gives "168
  // MHz", 1500000 gives "1500 kHz" and 32768 gives "32768 Hz".
  if (hz % 1000000 == 0)
    text << hz / 1000000 << " MHz";
  else if (hz % 1000 == 0)
    text << hz / 1000 << " kHz";
  else
    text << hz << " Hz";
  return text.str();
}

}  // namespace

std::string Session::ControlPanelPage()
{
  bool open, connected, lost;
  int device;
  std::shared_ptr<SimTarget> target;
  {
    // The lock covers only the copying. The shared pointer keeps the target alive afterwards, even
    // if the session drops it while the page is built.
    std::lock_guard<std::mutex> lk(mutex_);
    open = open_;
    connected = connected_;
    // A connection whose time has run out is shown as lost, but lost_ itself is not set here. A
    // negative loseAfterMs_ turns the limit off.
    lost = lost_ || (connected_ && loseAfterMs_ >= 0 &&
                     SimTarget::Clock::now() - connectedAt_ >= std::chrono::milliseconds(loseAfterMs_));
    device = device_;
    target = target_;
  }
  const DeviceDesc* d = device >= 1 ? DeviceAt(device) : nullptr;
  std::string connection = !open ? "probe closed" : lost ? "connection lost" : connected ? "connected" : "not connected";
  std::string state = "-";
  std::string clock = "-";
  if (connected && !lost && target) {
    state = target->IsHalted() ? "halted" : "running";
    clock = FormatHz(target->ClockHz());
  }
  std::string firmware = kFirmwareText;
  std::string page =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Kestrel Control Panel</title></head>\n"
    "<body><h1>Kestrel Control Panel</h1>\n<table>\n";
  page += Row("Serial number", std::to_string(kSerialNumber));
  // If " compiled" does not occur, find gives npos and the whole text is shown.
  page += Row("Firmware", firmware.substr(0, firmware.find(" compiled")));
  page += Row("Device", d ? d->name : "none selected");
  page += Row("Connection", connection);
  page += Row("Target", state);
  page += Row("Core clock", clock);
  page += "</table></body></html>\n";
  return page;
}

}  // namespace kestrel
