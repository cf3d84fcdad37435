// qemu-system-arm's "mps2-an386" machine running an image freely, with its
// human monitor on a loopback port: the speed benchmark reads a register or
// a word from it while it runs, as it does from the probe. Killed when the
// object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace tarsus::test {

class QemuMonitorRun {
 public:
  // Starts QEMU halted on `image` (an ELF file or a raw image at address 0)
  // and lets it run once the monitor answers; Started() says whether it did.
  explicit QemuMonitorRun(const std::string& image);
  ~QemuMonitorRun();
  QemuMonitorRun(const QemuMonitorRun&) = delete;
  QemuMonitorRun& operator=(const QemuMonitorRun&) = delete;

  bool Started() const { return fd_ >= 0; }
  // A core register as "info registers" names it ("R00"), or a word of memory.
  std::optional<uint32_t> Register(const std::string& name);
  std::optional<uint32_t> Word(uint32_t addr);

 private:
  // Sends a command line; the monitor's answer up to its next prompt.
  std::string Command(const std::string& line);
  std::string ReadToPrompt();

  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace tarsus::test
