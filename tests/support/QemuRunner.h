// qemu-system-arm as a reference target: the "mps2-an386" machine (a
// Cortex-M4) halted at reset with its gdb server on a loopback port, to be
// driven by gdb-multiarch. Killed when the object goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarsus::test {

// A free TCP port on the loopback interface, or -1.
int FreeLoopbackPort();

// The PCs of an execution log written with "-d exec,nochain" and
// "-singlestep": the second "/"-separated field in the brackets of each
// "Trace" line, in execution order.
std::vector<uint32_t> QemuExecLogPcs(const std::string& log);

class Qemu {
 public:
  // `extraArgs` go before "-S -gdb ...", e.g. {"-singlestep", "-d", "exec,nochain", "-D", log}.
  // A semihosting program's files land in `workDir` (empty: this process's
  // directory); QEMU's standard output and standard error (where its
  // semihosting console writes) go to `outputFile` in the order written
  // (empty: this process's). The gdb server's socket listens on `port`
  // (0: a free one, see Port()) before QEMU starts, so gdb can connect at
  // once and no other process takes the port while QEMU starts up. QEMU
  // answers only once it has started: gdb needs "set remotetimeout 30" on a
  // loaded machine.
  Qemu(const std::string& elf, int port, const std::vector<std::string>& extraArgs = {},
       const std::string& workDir = {}, const std::string& outputFile = {});
  ~Qemu();
  Qemu(const Qemu&) = delete;
  Qemu& operator=(const Qemu&) = delete;

  bool Started() const { return pid_ > 0; }
  int Port() const { return port_; }
  // Waits up to `limitMs` for QEMU to end by itself (gdb's "kill" ends it,
  // flushing its log); false when it did not.
  bool WaitForExit(int limitMs);

 private:
  pid_t pid_ = -1;
  int port_ = -1;
};

// QEMU for `elf` halted on a free loopback port (put in *port), or null after
// a test failure saying why it could not start.
std::unique_ptr<Qemu> StartQemu(const std::string& elf, int* port, const std::vector<std::string>& extraArgs = {});

// gdb-multiarch -batch on `elf` connected to QEMU running it halted at reset,
// then the commands and "kill"; gdb's standard output, empty after a test
// failure when QEMU could not start.
std::string GdbOnQemu(const std::string& elf, const std::vector<std::string>& commands);

// QEMU run single-stepped from reset under gdb through a list of halts, each
// at the first instruction of a function or label: gdb's $pc at each halt
// and QEMU's execution log of the whole run, oldest first. Empty parts after
// a test failure saying what did not work.
struct QemuHaltRun {
  std::vector<uint32_t> haltPcs;
  std::vector<uint32_t> log;
  std::string gdbOut;
};
QemuHaltRun RunQemuThroughHalts(const std::string& elf, const std::vector<std::string>& halts);

// The registers of gdb's "info registers" or "info all-registers" lines in
// out, by gdb's name: "name  0x..." lines, single-precision registers by
// their raw bits.
std::map<std::string, uint64_t> GdbRegisterValues(const std::string& out);

}  // namespace tarsus::test
