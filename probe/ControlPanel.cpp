/*
 * Serves one HTML page over HTTP from a thread of its own. Start opens the listening socket and a
 * pipe, then starts the thread, which runs Serve; Serve accepts a client, lets Answer handle it to
 * the end, and only then takes the next. The waits for a client also watch the pipe, so one byte
 * written by Stop ends them. The byte is left unread on purpose: it stays visible to each later
 * wait until the thread has returned.
 */
#include "probe/ControlPanel.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kestrel {

namespace {

using Clock = std::chrono::steady_clock;

// After answering, what the client still sends is read and dropped for a
// short while, so that closing does not reset the connection under it.
constexpr int kDrainMs = 200;
constexpr size_t kDrainBytes = 1u << 20;

// Cut off at 0, because poll takes a negative time-out as "wait forever".
int MsLeft(Clock::time_point deadline)
{
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until `fd` is ready for `events`; false on time-out, error or a
// request to end the server.
bool WaitFor(int fd, short events, int wake, Clock::time_point deadline)
{
  for (;;) {
    pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
    // Worked out anew on each turn, so that interrupting signals cannot stretch the deadline.
    int ms = MsLeft(deadline);
    int n = ::poll(p, 2, ms);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0 || (p[1].revents & POLLIN))
      return false;
    // A hang-up or error counts as ready: the recv or send that follows reports it.
    return (p[0].revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool SendAll(int fd, const std::string& data, int wake, Clock::time_point deadline)
{
  size_t done = 0;
  while (done < data.size()) {
    if (!WaitFor(fd, POLLOUT, wake, deadline))
      return false;
    // Without MSG_NOSIGNAL a client that has gone away would raise SIGPIPE, which by default ends
    // the process. send may take only part of the data, hence the loop.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Content-Length gives the size of the body even when the body is left out, as a HEAD answer
// should tell what GET would send.
std::string Response(int status, const char* reason, const std::string& body, bool withBody)
{
  std::string head = "HTTP/1.0 " + std::to_string(status) + " " + reason +
                     "\r\nContent-Type: text/html; charset=utf-8"
                     "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nCache-Control: no-store"
                     "\r\nConnection: close";
  if (status == 405)
    head += "\r\nAllow: GET, HEAD";
  head += "\r\n\r\n";
  return withBody ? head + body : head;
}

std::string ErrorPage(int status, const char* reason)
{
  std::string title = std::to_string(status) + " " + reason;
  return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head><body><h1>" + title +
         "</h1></body></html>\n";
}

}  // namespace

std::string EscapeHtml(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  // Each input character is replaced once, in a single pass, so the ampersand of an inserted
  // entity is not escaped again.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c; break;
    }
  }
  return out;
}

bool ControlPanel::Start(PageSource source, std::string* error)
{
  // Ends a server that still runs: its thread uses source_, and assigning to a joinable
  // std::thread would terminate the program.
  Stop();
  source_ = std::move(source);
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another interface
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_, 8) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0) {
    *error = std::string("cannot serve the control panel: ") + std::strerror(errno);
    // The error text is built before this call, since closing descriptors may change errno.
    Stop();
    return false;
  }
  port_.store(ntohs(addr.sin_port));
  // Started last, when the source, the socket and the pipe are in place; the thread reads them
  // without a lock.
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void ControlPanel::Stop()
{
  // May be called repeatedly or after a failed Start. It must not run on the server's thread, as
  // from within the page source, because a thread cannot join itself.
  if (thread_.joinable()) {
    char c = 1;
    while (::write(wake_[1], &c, 1) < 0 && errno == EINTR) {
    }
    // The descriptors are closed only after the join, so the thread cannot poll a number that has
    // been closed or reused.
    thread_.join();
  }
  for (int* fd : {&listen_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0)
      ::close(*fd);
    *fd = -1;
  }
  port_.store(0);
}

void ControlPanel::Serve()
{
  for (;;) {
    pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int n = ::poll(p, 2, -1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 || (p[1].revents & POLLIN))
      return;
    if (!(p[0].revents & POLLIN))
      continue;
    // Non-blocking, so that a recv or send after a false wake-up returns EAGAIN and goes back to
    // the wait with its deadline.
    int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0)
      continue;
    Answer(client);
    ::close(client);
  }
}

void ControlPanel::Answer(int client)
{
  // One deadline covers both reading the request and sending the answer.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kRequestTimeMs);
  std::string request;
  bool complete = false;
  char buffer[2048];
  while (!complete && request.size() < kMaxRequest) {
    if (!WaitFor(client, POLLIN, wake_[0], deadline))
      break;
    ssize_t n = ::recv(client, buffer, std::min(sizeof buffer, kMaxRequest - request.size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      continue;
    if (n <= 0)
      break;
    request.append(buffer, static_cast<size_t>(n));
    // The whole text is searched again, since the blank line may arrive split over two reads. Bare
    // line feeds are accepted too.
    complete = request.find("\r\n\r\n") != std::string::npos || request.find("\n\n") != std::string::npos;
  }

  size_t eol = request.find('\n');
  std::string line = request.substr(0, eol);
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  int status = 200;
  const char* reason = "OK";
  bool head = false;
  // 8192 bytes without a line end mean the request line is too long (414); with a line end, the
  // headers are (431). A shorter incomplete request ran out of time or was cut off (408).
  if (eol == std::string::npos && request.size() >= kMaxRequest) {
    status = 414, reason = "URI Too Long";
  } else if (!complete) {
    status = request.size() >= kMaxRequest ? 431 : 408;
    reason = status == 431 ? "Request Header Fields Too Large" : "Request Timeout";
  } else {
    // "GET /?x HTTP/1.0" splits at its first and last blank into "GET", "/?x" and "HTTP/1.0". With
    // a single blank both positions are equal, the target stays empty and the answer is 400.
    size_t s1 = line.find(' '), s2 = line.rfind(' ');
    std::string method = line.substr(0, s1);
    std::string target = s1 == std::string::npos || s2 <= s1 ? "" : line.substr(s1 + 1, s2 - s1 - 1);
    std::string version = s2 == std::string::npos ? "" : line.substr(s2 + 1);
    head = method == "HEAD";
    if (target.empty() || version.rfind("HTTP/", 0) != 0)
      status = 400, reason = "Bad Request";
    else if (method != "GET" && !head)
      status = 405, reason = "Method Not Allowed";
    else if (target.substr(0, target.find('?')) != "/")
      status = 404, reason = "Not Found";
  }
  // HEAD builds the page as well, because its length goes into the header.
  std::string body = status == 200 ? source_() : ErrorPage(status, reason);
  if (SendAll(client, Response(status, reason, body, !head), wake_[0], deadline)) {
    ::shutdown(client, SHUT_WR);
    // The drain has its own time limit, as little of the request's deadline may be left.
    Clock::time_point drainUntil = Clock::now() + std::chrono::milliseconds(kDrainMs);
    size_t drained = 0;
    while (drained < kDrainBytes && WaitFor(client, POLLIN, wake_[0], drainUntil)) {
      ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN))
        continue;
      if (n <= 0)
        break;
      drained += static_cast<size_t>(n);
    }
  }
}

}  // namespace kestrel
