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

Qemu::Qemu(const std::string& elf, int port, const std::vector<std::string>& extraArgs, const std::string& workDir,
           const std::string& outputFile)
{
  std::vector<std::string> args = {"qemu-system-arm", "-M", "mps2-an386", "-cpu", "cortex-m4",
                                   "-nographic", "-monitor", "none", "-serial", "none", "-kernel", elf};
  args.insert(args.end(), extraArgs.begin(), extraArgs.end());
  args.insert(args.end(), {"-S", "-gdb", "tcp:127.0.0.1:" + std::to_string(port)});
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!workDir.empty())
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
  if (!outputFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  }
  if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0)
    pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
}

Qemu::~Qemu()
{
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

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
    if (open == std::string::npos || first == std::string::npos || second == std::string::npos)
      continue;
    pcs.push_back(static_cast<uint32_t>(std::stoul(line.substr(first + 1, second - first - 1), nullptr, 16)));
  }
  return pcs;
}

std::unique_ptr<Qemu> StartQemu(const std::string& elf, int* port, const std::vector<std::string>& extraArgs)
{
  *port = FreeLoopbackPort();
  if (*port <= 0) {
    ADD_FAILURE() << "no free loopback port";
    return nullptr;
  }
  auto qemu = std::make_unique<Qemu>(elf, *port, extraArgs);
  if (!qemu->Started()) {
    ADD_FAILURE() << "qemu-system-arm did not start";
    return nullptr;
  }
  return qemu;
}

std::string GdbOnQemu(const std::string& elf, const std::vector<std::string>& commands)
{
  int port = 0;
  const std::unique_ptr<Qemu> qemu = StartQemu(elf, &port);
  if (!qemu)
    return {};
  std::vector<std::string> all = {"set tcp auto-retry on", "set tcp connect-timeout 30",
                                  "target remote 127.0.0.1:" + std::to_string(port)};
  all.insert(all.end(), commands.begin(), commands.end());
  all.push_back("kill");
  return GdbBatch(elf, all);
}

QemuHaltRun RunQemuThroughHalts(const std::string& elf, const std::vector<std::string>& halts)
{
  QemuHaltRun run;
  char dirTemplate[] = "/tmp/tarsus-qemu-XXXXXX";
  const char* dir = mkdtemp(dirTemplate);
  if (!dir) {
    ADD_FAILURE() << "no temporary directory for QEMU's log";
    return run;
  }
  const std::string log = std::string(dir) + "/exec.log";
  int port = 0;
  {
    const std::unique_ptr<Qemu> qemu = StartQemu(elf, &port, {"-singlestep", "-d", "exec,nochain", "-D", log});
    if (!qemu) {
      rmdir(dir);
      return run;
    }
    std::vector<std::string> commands = {"set tcp auto-retry on", "set tcp connect-timeout 30",
                                         "target remote 127.0.0.1:" + std::to_string(port)};
    std::string placed;
    for (const std::string& halt : halts) {
      if (placed != halt)
        commands.push_back("break *" + halt);
      placed = halt;
      commands.insert(commands.end(), {"continue", "echo @@\\n", "p/x $pc"});
    }
    // Ending QEMU through gdb writes out the rest of its log.
    commands.push_back("kill");
    run.gdbOut = GdbBatch(elf, commands);
    EXPECT_TRUE(qemu->WaitForExit(30000)) << "QEMU did not end after gdb's kill";
  }
  bool next = false;
  for (const std::string& line : TextLines(run.gdbOut)) {
    if (line == "@@") {
      next = true;
    } else if (next && line.find(" = ") != std::string::npos) {
      run.haltPcs.push_back(static_cast<uint32_t>(std::stoull(line.substr(line.find(" = ") + 3), nullptr, 0)));
      next = false;
    }
  }
  EXPECT_EQ(run.haltPcs.size(), halts.size()) << run.gdbOut;
  run.log = QemuExecLogPcs(log);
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
    if (single.Search(text, &m) || line.Search(text, &m))
      values[m[1]] = std::stoull(m[2], nullptr, 16);
  }
  return values;
}

}  // namespace tarsus::test
