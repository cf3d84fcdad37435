/*
 * Starts a program with its three standard streams on pipes, feeds and drains them in one poll
 * loop, then waits for its exit status. The other functions tell whether needed programs are in
 * PATH, whether a missing one should fail or skip a test, and where the project's own test tools
 * lie.
 */
#include "tests/support/ToolRunner.h"
#include "tests/support/Missing.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace tarsus::test {

namespace {

// fd[0] is the read end and fd[1] the write end; -1 marks a closed end, so closing twice does
// nothing. The destructor covers the early returns of RunTool.
struct Pipe {
  int fd[2] = {-1, -1};
  // Close-on-exec keeps these descriptors out of other children started meanwhile, where a stray
  // write end would hold back end of file. The copies dup2 makes for the child's streams do not
  // carry the flag.
  bool Open() { return pipe2(fd, O_CLOEXEC) == 0; }
  void CloseEnd(int i)
  {
    if (fd[i] >= 0) {
      close(fd[i]);
      fd[i] = -1;
    }
  }
  ~Pipe()
  {
    CloseEnd(0);
    CloseEnd(1);
  }
};

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv, const std::string& input)
{
  ToolResult result;
  if (argv.empty())
    return result;

  // A tool that exits before reading its input must not kill the test.
  std::signal(SIGPIPE, SIG_IGN);

  Pipe in, out, err;
  if (!in.Open() || !out.Open() || !err.Open())
    return result;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);

  std::vector<char*> args;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  // The argument array must end with a null pointer; its strings stay owned by argv.
  args.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
    return result;
  }
  // The parent must drop its copies of the child's ends: while it held a write end of out or err,
  // reading them would never reach end of file.
  in.CloseEnd(0);
  out.CloseEnd(1);
  err.CloseEnd(1);

  // Feed input and drain both outputs together, so no side blocks on a full pipe.
  size_t written = 0;
  // Without input the child sees end of file at once. Otherwise writes are non-blocking, so a
  // large input cannot stall here while the child waits for its output to be read.
  if (input.empty())
    in.CloseEnd(1);
  else
    fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  char buffer[65536];
  // The end of both outputs ends the loop, even if some input is still unwritten.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    // Closed pipes are left out of fds, so positions shift: once out is closed, err is 0 and in is
    // 1. An index of -1 means not polled.
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (out.fd[0] >= 0) {
      outIdx = n;
      fds[n++] = {out.fd[0], POLLIN, 0};
    }
    if (err.fd[0] >= 0) {
      errIdx = n;
      fds[n++] = {err.fd[0], POLLIN, 0};
    }
    if (in.fd[1] >= 0) {
      inIdx = n;
      fds[n++] = {in.fd[1], POLLOUT, 0};
    }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    // A hang-up is read as well, since data may remain in the pipe; only a read of 0 bytes or a
    // real error closes it.
    auto drain = [&](int idx, Pipe& p, std::string& sink) {
      if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR)))
        return;
      ssize_t got = read(p.fd[0], buffer, sizeof buffer);
      if (got > 0)
        sink.append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
        p.CloseEnd(0);
    };
    drain(outIdx, out, result.out);
    drain(errIdx, err, result.err);
    if (inIdx >= 0 && (fds[inIdx].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(in.fd[1], input.data() + written, input.size() - written);
      if (put > 0)
        written += static_cast<size_t>(put);
      // A broken pipe means the child no longer reads, so the rest of the input is given up by
      // counting it as written.
      if (put < 0 && errno != EAGAIN && errno != EINTR)
        written = input.size();
      if (written >= input.size())
        in.CloseEnd(1);
    }
  }
  in.CloseEnd(1);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Death by a signal is reported as shells do: signal 9 gives 137.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

bool HaveProgram(const std::string& program)
{
  const char* path = std::getenv("PATH");
  if (!path)
    return false;
  std::string dirs(path);
  size_t start = 0;
  // Splits PATH at the colons: "/usr/bin:/bin" tries both folders, then start is 14, past the
  // length of 13, and the loop ends.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos)
      end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

bool ToolsRequired()
{
  // Unset, empty and "0" all mean that tools are not required.
  const char* value = std::getenv("TARSUS_TESTS_REQUIRE_TOOLS");
  return value && *value && std::strcmp(value, "0") != 0;
}

::testing::TestPartResult::Type MissingResultType()
{
  return ToolsRequired() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

std::string MissingPrograms(std::initializer_list<std::string> programs)
{
  // Names only the first missing program in the given order; an empty text means all were found.
  for (const std::string& program : programs)
    if (!HaveProgram(program))
      return program + " missing";
  return {};
}

std::string MissingQemuAndGdb()
{
  return MissingPrograms({"qemu-system-arm", "gdb-multiarch"});
}

std::string TestTool(const std::string& name)
{
  // The folder is fixed at compile time, and the path is not checked for existence.
  return std::string(TARSUS_TOOLS_DIR) + "/" + name;
}

}  // namespace tarsus::test
