#pragma once

#include "support/tls_test_server.hpp"

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace velmo::test {

// A web site on the scripted TLS server whose files a test changes while the
// client runs: a whole response per path, or a script for byte-exact answers.
// Unknown paths get 404.
class FakeSite {
 public:
  using Script = std::function<void(Exchange&)>;

  // On a free port unless one is given (the build's web port, for the window).
  explicit FakeSite(const std::string& certificate = "server", std::uint16_t port = 0)
      : server_([this](Exchange& e) { answer(e); }, certificate, port) {}

  // 200 with a Content-Length and `body`.
  void set(const std::string& path, const std::string& body) { set_raw(path, ok_response(body)); }
  void set_raw(const std::string& path, const std::string& response) {
    set_script(path, [response](Exchange& e) { e.send(response); });
  }
  void set_script(const std::string& path, Script script) {
    std::lock_guard lock(mutex_);
    scripts_[path] = std::move(script);
  }
  // Every later request is left without an answer until the site goes away.
  void hang() {
    std::lock_guard lock(mutex_);
    hang_ = true;
  }

  std::uint16_t port() const { return server_.port(); }
  std::vector<std::string> paths() const { return server_.paths(); }
  std::vector<std::string> requests() const { return server_.requests(); }

 private:
  void answer(Exchange& e) {
    Script script;
    {
      std::lock_guard lock(mutex_);
      if (!hang_) {
        const auto it = scripts_.find(e.path());
        if (it != scripts_.end()) script = it->second;
      }
      if (hang_) script = [](Exchange& x) { x.hang(); };
    }
    if (script)
      script(e);
    else
      e.send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
  }

  std::mutex mutex_;
  std::map<std::string, Script> scripts_;
  bool hang_ = false;
  TlsTestServer server_;  // last: it stops before the scripts go away
};

}  // namespace velmo::test
