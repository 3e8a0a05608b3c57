#pragma once

#include "web_client/result.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::web_client {

// One TLS connection to a web host, validated like any browser would: the system's
// trusted roots (SSL_CERT_FILE overrides them, which the tests use), server name
// indication and the host-name check. It is closed when the object goes away,
// on every path.
class TlsConnection {
 public:
  ~TlsConnection();
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // Resolves `host`, tries its addresses in the order returned and performs the
  // handshake with `host` as the server name.
  static asio::awaitable<Result<std::unique_ptr<TlsConnection>>> open(std::string host, std::uint16_t port);

  // Writes all of `bytes`; a failure is Stage::transfer with the system's text.
  asio::awaitable<std::optional<Failure>> write_all(std::string_view bytes);

  // Appends at most `max` bytes to `out`; 0 means the server closed the connection.
  asio::awaitable<Result<std::size_t>> read_some(std::string& out, std::size_t max);

  // Appends until the server closes or `out` holds `bound` bytes; reaching the
  // bound is no error.
  asio::awaitable<std::optional<Failure>> read_to_end(std::string& out, std::size_t bound);

 private:
  struct Impl;
  explicit TlsConnection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace velmo::web_client
