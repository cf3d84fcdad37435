// The probe's web control panel: a small HTTP/1.0 server on 127.0.0.1, on
// a port the system picks, serving one read-only page. One connection at a
// time, each bounded in request size and time, so that no client can hold
// the server for long.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace kestrel {

class ControlPanel {
 public:
  static constexpr size_t kMaxRequest = 8192;
  static constexpr int kRequestTimeMs = 2000;

  // Builds the page's body (HTML) for each request, on the server's thread.
  using PageSource = std::function<std::string()>;

  ControlPanel() = default;
  ~ControlPanel() { Stop(); }
  ControlPanel(const ControlPanel&) = delete;
  ControlPanel& operator=(const ControlPanel&) = delete;

  bool Start(PageSource source, std::string* error);
  void Stop();
  // 0 while not serving.
  uint16_t Port() const { return port_.load(); }

 private:
  void Serve();
  void Answer(int client);

  PageSource source_;
  int listen_ = -1;
  int wake_[2] = {-1, -1};  // written to end the server
  std::atomic<uint16_t> port_{0};
  std::thread thread_;
};

// Text made safe for HTML element content and attribute values.
std::string EscapeHtml(const std::string& text);

}  // namespace kestrel
