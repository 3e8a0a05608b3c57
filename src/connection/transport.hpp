#pragma once

#include "connection/diagnostics.hpp"

#include <asio/awaitable.hpp>
#include <asio/buffer.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velmo::connection {

// A connected byte stream, plain TCP or TLS, that one session reads and writes.
class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Error or byte count; end of stream is asio::error::eof.
  virtual asio::awaitable<std::pair<asio::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) = 0;
  virtual asio::awaitable<asio::error_code> write_all(asio::const_buffer bytes) = 0;
  virtual void close() = 0;
};

struct ConnectLimits {
  std::chrono::milliseconds resolve{15'000};
  std::chrono::milliseconds tcp_attempt{5'000};
  std::chrono::milliseconds tls_handshake{15'000};
};

template <class T>
using StepResult = std::variant<T, std::string>;  // the value, or the German error text

// Resolves host and port within the limit; the addresses in the system's order.
asio::awaitable<StepResult<std::vector<asio::ip::tcp::endpoint>>> resolve_host(std::string host, std::uint16_t port,
                                                                               std::chrono::milliseconds limit);

// Tries the addresses in order, each within the limit; the first success wins.
asio::awaitable<StepResult<asio::ip::tcp::socket>> connect_tcp(const std::vector<asio::ip::tcp::endpoint>& addresses,
                                                               std::chrono::milliseconds attempt_limit);

// No Nagle delay (a failure is ignored) and keepalive at 60 s idle, 15 s between probes.
std::optional<std::string> tune_socket(asio::ip::tcp::socket& socket);

// The whole way from a host name to a stream for the IRC session, with the
// diagnostics of each step: resolve, TCP, and TLS when asked for.
asio::awaitable<StepResult<std::unique_ptr<ByteStream>>> open_stream(std::string host, std::uint16_t port, bool use_tls,
                                                                     ConnectLimits limits, Diagnostics& diagnostics);

std::unique_ptr<ByteStream> make_plain_stream(asio::ip::tcp::socket socket);

}  // namespace velmo::connection
