/*
 * Runs QEMU as a child process and talks to its text monitor over a loopback TCP connection. The
 * constructor spawns the process, retries the connection until the monitor listens, reads up to
 * the first prompt and only then lets the processor run. Each query sends one line, reads through
 * the next prompt and picks a hexadecimal value out of the text, so replies stay in step with
 * commands. Without a connection, queries give no value; the destructor closes the socket, then
 * kills and reaps the child.
 */
#include "tests/probe/QemuMonitorRun.h"

#include "tests/support/QemuRunner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace tarsus::test {

namespace {

constexpr char kPrompt[] = "(qemu) ";
// How long QEMU may take to open its monitor (a liveness bound).
constexpr auto kStartLimit = std::chrono::seconds(10);

int ConnectLoopback(int port)
{
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
    return fd;
  if (fd >= 0)
    ::close(fd);
  return -1;
}

}  // namespace

QemuMonitorRun::QemuMonitorRun(const std::string& image)
{
  int port = FreeLoopbackPort();
  if (port <= 0)
    return;
  // "-S" holds the processor until "cont", and "wait=off" lets QEMU start without a monitor
  // client.
  std::vector<std::string> args = {"qemu-system-arm", "-M", "mps2-an386", "-cpu", "cortex-m4", "-nographic",
                                   "-serial", "none", "-monitor",
                                   "tcp:127.0.0.1:" + std::to_string(port) + ",server=on,wait=off", "-S",
                                   "-kernel", image};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must stay unchanged until the spawn.
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // After a failed spawn the pid is not meaningful; -1 keeps the destructor from signalling it.
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  if (pid_ <= 0)
    return;
  auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (fd_ < 0 && std::chrono::steady_clock::now() < until) {
    fd_ = ConnectLoopback(port);
    if (fd_ < 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (fd_ < 0)
    return;
  ReadToPrompt();
  Command("cont");
}

QemuMonitorRun::~QemuMonitorRun()
{
  if (fd_ >= 0)
    ::close(fd_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::string QemuMonitorRun::ReadToPrompt()
{
  std::string text;
  char buffer[4096];
  // The whole text is searched each time, because a prompt may be split between two reads. End of
  // stream or an error returns what has arrived.
  while (text.find(kPrompt) == std::string::npos) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

std::string QemuMonitorRun::Command(const std::string& line)
{
  std::string text = line + "\n";
  // MSG_NOSIGNAL turns a write to a QEMU that has exited into an error instead of a SIGPIPE that
  // would end the test process.
  if (fd_ < 0 || ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    return {};
  return ReadToPrompt();
}

std::optional<uint32_t> QemuMonitorRun::Register(const std::string& name)
{
  std::string out = Command("info registers");
  size_t at = out.find(name + "=");
  if (at == std::string::npos)
    return std::nullopt;
  // For "R00=0000002A" this skips the name and "=" and converts the eight digits to 42.
  return static_cast<uint32_t>(std::stoul(out.substr(at + name.size() + 1, 8), nullptr, 16));
}

std::optional<uint32_t> QemuMonitorRun::Word(uint32_t addr)
{
  std::string out = Command("xp /1wx " + std::to_string(addr));
  size_t at = out.rfind(": 0x");
  if (at == std::string::npos)
    return std::nullopt;
  // The value follows the last ": 0x" of the answer; the 4 skips those characters.
  return static_cast<uint32_t>(std::stoul(out.substr(at + 4, 8), nullptr, 16));
}

}  // namespace tarsus::test
