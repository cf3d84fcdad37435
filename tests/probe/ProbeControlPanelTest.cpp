// The probe's web control panel, spoken to with plain sockets: its port
// from extension function 33, the page, bounded requests, loopback only.
#include "tests/probe/ProbeTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace tarsus::test {
namespace {

// Asks the probe library for its control panel's port and talks to that port over raw sockets.
// Connect has to come first: the port is 0 while no probe is open, and also when the function
// lookup or the call fails, so the tests assert a non-zero port before using it. Request sends its
// text unchanged, so callers supply the blank line that ends a request. An answer ends when the
// server closes the connection; a server that kept it open would hold ReceiveAll until its
// deadline.
uint16_t PanelPort()
{
  auto f = reinterpret_cast<KESTREL_FUNC_GET_WEB_PORT>(KESTREL_GetpFunc(KESTREL_FUNC_INDEX_GET_WEB_PORT));
  KESTREL_WEB_PORT_INFO info{sizeof info, 0};
  return f && f(&info) == 0 ? static_cast<uint16_t>(info.Port) : 0;
}

// Takes host and port in host byte order, as INADDR_LOOPBACK is. The caller owns the returned
// socket and closes it; on failure nothing stays open and the result is -1.
int ConnectTo(uint32_t host, uint16_t port)
{
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(host);
  addr.sin_port = htons(port);
  if (s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
    return s;
  if (s >= 0)
    ::close(s);
  return -1;
}

// Everything the server sends until it closes (a liveness bound of 10 s).
std::string ReceiveAll(int s)
{
  std::string text;
  char buffer[4096];
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{s, POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop check its deadline even when the server stays
    // silent.
    if (::poll(&p, 1, 100) <= 0)
      continue;
    ssize_t n = ::recv(s, buffer, sizeof buffer, 0);
    // 0 is an orderly close and a negative value an error such as a reset; both keep what has
    // already arrived.
    if (n <= 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// MSG_NOSIGNAL turns a write to a closed connection into an error instead of a signal that would
// end the test program. The text for a failed connection matches no status line, so the comparison
// fails and shows it.
std::string Request(uint16_t port, const std::string& request)
{
  int s = ConnectTo(INADDR_LOOPBACK, port);
  if (s < 0)
    return "(no connection)";
  ::send(s, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer = ReceiveAll(s);
  ::close(s);
  return answer;
}

std::string StatusLine(const std::string& answer)
{
  // Without a line end, find gives npos and the whole answer is returned.
  return answer.substr(0, answer.find("\r\n"));
}

class ControlPanel : public ProbeTest {};

TEST_F(ControlPanel, ServesThePageFromOpenToClose)
{
  EXPECT_EQ(PanelPort(), 0);
  Connect("MK66FN2M0XXX18");
  uint16_t port = PanelPort();
  ASSERT_NE(port, 0);
  std::string page = Request(port, "GET / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusLine(page), "HTTP/1.0 200 OK");
  EXPECT_NE(page.find("Content-Type: text/html"), std::string::npos);
  EXPECT_NE(page.find("MK66FN2M0XXX18"), std::string::npos) << page;
  EXPECT_NE(page.find("801000123"), std::string::npos);
  EXPECT_NE(page.find("halted"), std::string::npos);
  EXPECT_NE(page.find("180 MHz"), std::string::npos);
  EXPECT_EQ(page.find("compiled"), std::string::npos) << "the firmware text ends before its date";
  EXPECT_EQ(StatusLine(Request(port, "GET /x HTTP/1.0\r\n\r\n")), "HTTP/1.0 404 Not Found");
  // The query does not take part in choosing the page, and an HTTP/1.1 request is still answered
  // as 1.0.
  EXPECT_EQ(StatusLine(Request(port, "GET /?refresh=1 HTTP/1.1\r\nHost: x\r\n\r\n")), "HTTP/1.0 200 OK");
  std::string head = Request(port, "HEAD / HTTP/1.0\r\n\r\n");
  EXPECT_EQ(StatusLine(head), "HTTP/1.0 200 OK");
  EXPECT_EQ(head.find("<html"), std::string::npos);
  EXPECT_EQ(StatusLine(Request(port, "POST / HTTP/1.0\r\nContent-Length: 0\r\n\r\n")),
            "HTTP/1.0 405 Method Not Allowed");
  EXPECT_EQ(StatusLine(Request(port, "GET\r\n\r\n")), "HTTP/1.0 400 Bad Request");
  // Serving changes nothing: the target stays halted where it was.
  EXPECT_EQ(ZEZIDODUZA_IsHalted(), 1);

  ZEZIDODUZA_Close();
  EXPECT_EQ(PanelPort(), 0);
  // Needs the number saved before Close, since PanelPort now gives 0.
  EXPECT_LT(ConnectTo(INADDR_LOOPBACK, port), 0) << "refused after Close";
}

TEST_F(ControlPanel, ListensOnLoopbackOnly)
{
  Connect("MK66FN2M0XXX18");
  uint16_t port = PanelPort();
  ASSERT_NE(port, 0);
  // The listening socket's address: 127.0.0.1, found in /proc/net/tcp.
  std::string answer = Request(port, "GET / HTTP/1.0\r\n\r\n");
  ASSERT_EQ(StatusLine(answer), "HTTP/1.0 200 OK");
  char hexPort[8];
  // The table prints ports as four upper-case hex digits: 8080 becomes ":1F90".
  std::snprintf(hexPort, sizeof hexPort, ":%04X", port);
  FILE* tcp = std::fopen("/proc/net/tcp", "r");
  ASSERT_NE(tcp, nullptr);
  char line[512];
  bool listening = false;
  while (std::fgets(line, sizeof line, tcp)) {
    // "sl local_address rem_address st": a listener has state 0A.
    std::string l = line;
    // The first colon ends the slot number, and two further on the address starts: eight hex
    // digits, a colon and four for the port, 13 in all. The heading has no colon; npos + 2 wraps
    // to 1, which gives text that does not match.
    size_t local = l.find(':') + 2;
    std::string address = l.substr(local, 13);
    // The state is 28 characters after the local address: two addresses of 13, each followed by a
    // space.
    if (address.substr(8) == std::string(hexPort) && l.substr(local + 28, 2) == "0A") {
      EXPECT_EQ(address.substr(0, 8), "0100007F") << "bound to 127.0.0.1";
      listening = true;
    }
  }
  std::fclose(tcp);
  EXPECT_TRUE(listening);
  // Another interface of this machine, when it has one, is refused.
  int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
  // Connecting a datagram socket sends nothing but makes the system choose a route and a source
  // address, which getsockname then reads. With no route, or only loopback, the check is skipped.
  sockaddr_in out{};
  out.sin_family = AF_INET;
  out.sin_addr.s_addr = inet_addr("192.0.2.1");  // a documentation address: never sent to
  out.sin_port = htons(9);
  socklen_t len = sizeof out;
  if (probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&out), sizeof out) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&out), &len) == 0 &&
      ntohl(out.sin_addr.s_addr) != INADDR_LOOPBACK && out.sin_addr.s_addr != 0) {
    EXPECT_LT(ConnectTo(ntohl(out.sin_addr.s_addr), port), 0);
  }
  if (probe >= 0)
    ::close(probe);
}

TEST_F(ControlPanel, AnOverlongRequestIsCutOffAndTheServerGoesOn)
{
  Connect("MK66FN2M0XXX18");
  uint16_t port = PanelPort();
  ASSERT_NE(port, 0);
  std::string line = "GET /" + std::string(100 * 1024, 'a') + " HTTP/1.0\r\n\r\n";
  int s = ConnectTo(INADDR_LOOPBACK, port);
  ASSERT_GE(s, 0);
  // The server may stop reading and close before all is sent.
  ::send(s, line.data(), line.size(), MSG_NOSIGNAL);
  std::string answer = ReceiveAll(s);
  ::close(s);
  // Closing with unread input can reset the connection and lose the reply, so an empty answer is
  // accepted. The request after it shows that the server still runs.
  if (!answer.empty()) {
    EXPECT_EQ(StatusLine(answer), "HTTP/1.0 414 URI Too Long");
  }
  EXPECT_EQ(StatusLine(Request(port, "GET / HTTP/1.0\r\n\r\n")), "HTTP/1.0 200 OK");
}

TEST_F(ControlPanel, ASilentClientIsDroppedAfterTheTimeLimit)
{
  Connect("MK66FN2M0XXX18");
  uint16_t port = PanelPort();
  ASSERT_NE(port, 0);
  // The request stops in mid-line, so only the server's time limit can end it. That limit has to
  // be shorter than the ten seconds ReceiveAll waits.
  int silent = ConnectTo(INADDR_LOOPBACK, port);
  ASSERT_GE(silent, 0);
  ::send(silent, "GET / HT", 8, MSG_NOSIGNAL);
  // The half request is answered and closed once its time is up; the next
  // client is served after it.
  EXPECT_EQ(StatusLine(ReceiveAll(silent)), "HTTP/1.0 408 Request Timeout");
  ::close(silent);
  EXPECT_EQ(StatusLine(Request(port, "GET / HTTP/1.0\r\n\r\n")), "HTTP/1.0 200 OK");
}

}  // namespace
}  // namespace tarsus::test
