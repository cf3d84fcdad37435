/*
 * Starts QEMU as a child process with its gdb server on a socket that this process has already
 * opened, and drives it with batches of gdb commands. StartQemu turns a failed start into a test
 * failure, and GdbOnQemu and RunQemuThroughHalts build on it. The latter also collects an
 * execution log, which it reads only after QEMU has ended. The remaining functions turn log and
 * gdb text into numbers.
 */
#include "tests/support/QemuRunner.h"

#include "tests/support/CrossTools.h"
#include "tests/support/TestRegex.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tarsus::test {

// Binds to port 0, lets the kernel choose and reads the choice back. The socket is closed again
// before the return, so the port was free at that moment but is not reserved.
int FreeLoopbackPort()
{
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = -1;
  if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (s >= 0)
    ::close(s);
  return port;
}

namespace {

// The descriptor number QEMU finds its gdb server's socket under.
constexpr int kChildGdbFd = 3;

// A listening loopback socket on `*port` (0: a free one, written back), or -1.
int ListenOnLoopback(int* port)
{
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return -1;
  // Moved off the child's number, so that the spawn's dup2 clears close-on-exec.
  if (s == kChildGdbFd) {
    // Asks for the lowest free descriptor above the child's number, since dup2 onto the same
    // number would leave close-on-exec set and QEMU would find no socket.
    const int moved = ::fcntl(s, F_DUPFD_CLOEXEC, kChildGdbFd + 1);
    ::close(s);
    s = moved;
    if (s < 0)
      return -1;
  }
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(*port));
  socklen_t len = sizeof addr;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 1) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(s);
    return -1;
  }
  *port = ntohs(addr.sin_port);
  return s;
}

} // namespace

Qemu::Qemu(const std::string& elf, int port, const std::vector<std::string>& extraArgs, const std::string& workDir,
           const std::string& outputFile)
{
  const int listener = ListenOnLoopback(&port);
  // Leaves both members at -1. A failed spawn leaves a valid port_ instead, and StartQemu tells
  // the two failures apart by that.
  if (listener < 0)
    return;
  port_ = port;
  std::vector<std::string> args = {"qemu-system-arm", "-M", "mps2-an386", "-cpu", "cortex-m4",
                                   "-nographic", "-monitor", "none", "-serial", "none", "-kernel", elf};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  // nodelay as QEMU's own "-gdb tcp:" sets it: gdb's small packets would
  // otherwise each wait for a delayed acknowledgement, 40 ms a step.
  args.insert(args.end(), {"-S", "-chardev",
                           "socket,id=gdb,server=on,wait=off,nodelay=on,fd=" + std::to_string(kChildGdbFd), "-gdb",
                           "chardev:gdb"});
  // The pointers refer into the strings of `args`, which must stay unchanged until the spawn.
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in the order they are added. This copy survives the exec, while
  // the listener's own descriptor closes there.
  posix_spawn_file_actions_adddup2(&actions, listener, kChildGdbFd);
  // Comes before the output file is opened, so a relative `outputFile`, like a relative `elf`, is
  // resolved inside `workDir`.
  if (!workDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Duplicating the descriptor makes both streams share one file offset; opening the file twice
    // would let them overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(listener);
}

Qemu::~Qemu()
{
  // After a successful WaitForExit pid_ is -1, so no signal goes to a process number the system
  // may have given to another process.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Polls every 10 ms and reaps the process when it has ended, after which Started() is false.
// Returns true at once when no process is left to wait for, including one that never started.
bool Qemu::WaitForExit(int limitMs)
{
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (pid_ > 0) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return true;
    }
    if (std::chrono::steady_clock::now() >= until)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<uint32_t> QemuExecLogPcs(const std::string& log)
{
  std::vector<uint32_t> pcs;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Trace ", 0) != 0)
      continue;
    size_t open = line.find('[');
    size_t first = line.find('/', open);
    size_t second = line.find('/', first + 1);
    // Checked after all three searches, as a failed one only yields npos. In
    // "[00800400/00000102/..." the text between the two slashes gives 0x102.
    if (open == std::string::npos || first == std::string::npos || second == std::string::npos)
      continue;
    pcs.push_back(static_cast<uint32_t>(std::stoul(line.substr(first + 1, second - first - 1), nullptr, 16)));
  }
  return pcs;
}

std::unique_ptr<Qemu> StartQemu(const std::string& elf, int* port, const std::vector<std::string>& extraArgs)
{
  auto qemu = std::make_unique<Qemu>(elf, 0, extraArgs);
  if (!qemu->Started()) {
    ADD_FAILURE() << (qemu->Port() <= 0 ? "no loopback port to listen on" : "qemu-system-arm did not start");
    return nullptr;
  }
  *port = qemu->Port();
  return qemu;
}

std::string GdbOnQemu(const std::string& elf, const std::vector<std::string>& commands)
{
  int port = 0;
  const std::unique_ptr<Qemu> qemu = StartQemu(elf, &port);
  if (!qemu)
    return {};
  // The timeout has to be set before connecting, because the connection itself may have to wait
  // for QEMU to start up.
  std::vector<std::string> all = {"set remotetimeout 30",
                                  "target remote 127.0.0.1:" + std::to_string(port)};
  all.insert(all.end(), commands.begin(), commands.end());
  all.push_back("kill");
  return GdbBatch(elf, all);
}

QemuHaltRun RunQemuThroughHalts(const std::string& elf, const std::vector<std::string>& halts)
{
  QemuHaltRun run;
  // A writable array, since mkdtemp fills in the X's in place; `dir` points into it.
  char dirTemplate[] = "/tmp/tarsus-qemu-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) {
    ADD_FAILURE() << "no temporary directory for QEMU's log";
    return run;
  }
  const std::string log = std::string(dir) + "/exec.log";
  int port = 0;
  {
    // One instruction per translation block and no chaining between blocks make each executed
    // instruction appear in the log. The enclosing block ends QEMU's lifetime before the log is
    // read.
    const std::unique_ptr<Qemu> qemu = StartQemu(elf, &port, {"-singlestep", "-d", "exec,nochain", "-D", log});
    if (!qemu) {
      rmdir(dir);
      return run;
    }
    std::vector<std::string> commands = {"set remotetimeout 30",
                                         "target remote 127.0.0.1:" + std::to_string(port)};
    std::string placed;
    for (const std::string& halt : halts) {
      // A halt repeated in a row needs one breakpoint but a continue for each entry: A, A, B gives
      // two breakpoints and three continues. Breakpoints stay set, so coming past an earlier halt
      // again stops there too and needs its own entry in `halts`.
      if (placed != halt)
        commands.push_back("break *" + halt);
      placed = halt;
      // The marker line tells the parser below that the next " = " line is the PC, not other
      // output of gdb.
      commands.insert(commands.end(), {"continue", "echo @@\\n", "p/x $pc"});
    }
    // Ending QEMU through gdb writes out the rest of its log.
    commands.push_back("kill");
    run.gdbOut = GdbBatch(elf, commands);
    // Without this wait the destructor's SIGKILL could cut off the log while it is being written.
    EXPECT_TRUE(qemu->WaitForExit(30000)) << "QEMU did not end after gdb's kill";
  }
  bool next = false;
  for (const std::string& line : TextLines(run.gdbOut)) {
    if (line == "@@") {
      next = true;
    } else if (next && line.find(" = ") != std::string::npos) {
      // Takes the text after " = ", so "$1 = 0x102" gives 0x102.
      run.haltPcs.push_back(static_cast<uint32_t>(std::stoull(line.substr(line.find(" = ") + 3), nullptr, 0)));
      next = false;
    }
  }
  EXPECT_EQ(run.haltPcs.size(), halts.size()) << run.gdbOut;
  run.log = QemuExecLogPcs(log);
  // The log goes first, because rmdir removes only an empty directory.
  std::remove(log.c_str());
  rmdir(dir);
  return run;
}

std::map<std::string, uint64_t> GdbRegisterValues(const std::string& out)
{
  std::map<std::string, uint64_t> values;
  static const Regex line(R"(^(\w+)\s+(0x[0-9a-f]+)\b)");
  static const Regex single(R"(^(s\d+)\s+\S+\s+\(raw (0x[0-9a-f]+)\))");
  std::istringstream in(out);
  for (std::string text; std::getline(in, text);) {
    RegexMatch m;
    // "r0  0x10  16" gives 0x10, and "s0  1  (raw 0x3f800000)" gives the raw bits. Lines of
    // neither form are skipped, and a repeated name keeps its last value.
    if (single.Search(text, &m) || line.Search(text, &m))
      values[m[1]] = std::stoull(m[2], nullptr, 16);
  }
  return values;
}

}  // namespace tarsus::test
