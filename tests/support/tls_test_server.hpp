#pragma once

#include "support/test_ca.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmo::test {

// One accepted connection of the scripted server: the request as received, and
// byte-exact control over the answer.
class Exchange {
 public:
  Exchange(SSL* ssl, const std::atomic<bool>& stopping, std::mutex& mutex, std::condition_variable& stop_signal)
      : ssl_(ssl), stopping_(stopping), mutex_(mutex), stop_signal_(stop_signal) {}

  std::string request;

  // The request line, e.g. "GET /static/config.json HTTP/1.0".
  std::string request_line() const { return request.substr(0, request.find("\r\n")); }
  std::string path() const { return path_of(request); }

  static std::string path_of(const std::string& request) {
    const std::string line = request.substr(0, request.find("\r\n"));
    const auto a = line.find(' '), b = line.rfind(' ');
    return a == std::string::npos || b <= a ? std::string() : line.substr(a + 1, b - a - 1);
  }

  // Sends `bytes` as one TLS write; false once the client has gone.
  bool send(std::string_view bytes) {
    if (broken_ || bytes.empty()) return !broken_;
    if (SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) <= 0) broken_ = true;
    return !broken_;
  }

  // Sends `bytes` in TLS records of at most `piece` bytes, so that every read of
  // the client sees at most that much.
  bool send_in_pieces(std::string_view bytes, std::size_t piece) {
    for (std::size_t at = 0; at < bytes.size() && !broken_; at += piece)
      send(bytes.substr(at, std::min(piece, bytes.size() - at)));
    return !broken_;
  }

  // Keeps the connection open and silent until the server is stopped.
  void hang() {
    std::unique_lock lock(mutex_);
    stop_signal_.wait(lock, [&] { return stopping_.load(); });
  }

  // Ends the connection without a TLS close notification, as a dropped line would.
  void drop() { dropped_ = true; }
  bool dropped() const { return dropped_; }

 private:
  SSL* ssl_;
  const std::atomic<bool>& stopping_;
  std::mutex& mutex_;
  std::condition_variable& stop_signal_;
  bool broken_ = false;
  bool dropped_ = false;
};

// A TLS server on 127.0.0.1 that answers every connection with a script, on a
// free port unless one is given. The certificate is one of the test CA's
// ("server", "wrong-host") or the self-signed "stranger".
class TlsTestServer {
 public:
  using Script = std::function<void(Exchange&)>;

  explicit TlsTestServer(Script script, const std::string& certificate = "server", std::uint16_t port = 0)
      : script_(std::move(script)) {
    ::signal(SIGPIPE, SIG_IGN);
    const TestCa& ca = TestCa::instance();
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_ || SSL_CTX_use_certificate_chain_file(ctx_, ca.cert(certificate).c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx_, ca.key(certificate).c_str(), SSL_FILETYPE_PEM) != 1)
      throw std::runtime_error("test server: certificate not usable");
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    const int reuse = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("test server: cannot listen");
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~TlsTestServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    stop_signal_.notify_all();
    acceptor_.join();
    for (auto& t : workers_) t.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }

  std::uint16_t port() const { return port_; }

  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // A connection is recorded by the server's thread once it has ended, which may be
  // a moment after the client has moved on: waits until `count` are recorded.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (requests().size() < count) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : requests()) out.push_back(Exchange::path_of(r));
    return out;
  }

 private:
  void accept_loop() {
    while (!stopping_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::lock_guard lock(mutex_);
      workers_.emplace_back([this, fd] { serve(fd); });
    }
  }

  void serve(int fd) {
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      Exchange exchange(ssl, stopping_, mutex_, stop_signal_);
      exchange.request = read_request(ssl);
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(exchange.request);
      }
      script_(exchange);
      if (!exchange.dropped()) SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
    ERR_clear_error();
  }

  // The header and, when it announces one, a body of Content-Length bytes.
  static std::string read_request(SSL* ssl) {
    std::string data;
    char buf[4096];
    std::size_t want = std::string::npos;
    while (data.size() < want) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) break;
      data.append(buf, static_cast<std::size_t>(n));
      const auto end = data.find("\r\n\r\n");
      if (end != std::string::npos && want == std::string::npos) {
        want = end + 4;
        const auto at = data.find("Content-Length: ");
        if (at != std::string::npos && at < end) want += std::stoul(data.substr(at + 16));
      }
    }
    return data;
  }

  Script script_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stop_signal_;
  std::vector<std::string> requests_;
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

// "HTTP/1.1 200 OK" with a Content-Length and `body`.
inline std::string ok_response(std::string_view body, std::string_view type = "application/octet-stream") {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(type) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

}  // namespace velmo::test
