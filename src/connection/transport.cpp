/*
 * Turns a host name and port into a connected byte stream in steps: name lookup, TCP connect,
 * socket options and, when asked for, a TLS handshake with a certificate decision. Each step gives
 * either its value or an error text, and a failed step ends the attempt. Lookup, connect and
 * handshake each race against a timer. The socket is moved from step to step until the stream owns
 * it, so an early return closes it.
 */
#include "connection/transport.hpp"

#include "connection/certificate_check.hpp"
#include "connection/endpoint.hpp"

#include <asio/connect.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>

namespace velmo::connection {

using namespace asio::experimental::awaitable_operators;
using asio::ip::tcp;

namespace {

// Delivers errors as values in a tuple instead of exceptions. The || races below depend on this:
// || waits for the first side that ends without an exception, so a thrown connect error would
// leave the caller waiting for the timer.
constexpr auto kUse = asio::experimental::as_tuple(asio::use_awaitable);

// The time-out side of the || races. When the other side wins, the wait is cancelled and its error
// is dropped with the unused tuple.
asio::awaitable<void> sleep_for(std::chrono::milliseconds limit) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  co_await timer.async_wait(kUse);
}

class PlainStream final : public ByteStream {
 public:
  explicit PlainStream(tcp::socket socket) : socket_(std::move(socket)) {}

  asio::awaitable<std::pair<asio::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) override {
    auto [error, n] = co_await socket_.async_read_some(buffer, kUse);
    co_return std::pair{error, n};
  }
  asio::awaitable<asio::error_code> write_all(asio::const_buffer bytes) override {
    // async_write repeats until the whole buffer is sent or an error occurs, so the byte count
    // adds nothing for the caller.
    auto [error, n] = co_await asio::async_write(socket_, bytes, kUse);
    co_return error;
  }
  void close() override {
    asio::error_code ignored;
    socket_.close(ignored);
  }

 private:
  tcp::socket socket_;
};

class TlsStream final : public ByteStream {
 public:
  TlsStream(std::shared_ptr<asio::ssl::context> context, tcp::socket socket)
      : context_(std::move(context)), stream_(std::move(socket), *context_) {}

  asio::ssl::stream<tcp::socket>& stream() { return stream_; }

  asio::awaitable<std::pair<asio::error_code, std::size_t>> read_some(asio::mutable_buffer buffer) override {
    auto [error, n] = co_await stream_.async_read_some(buffer, kUse);
    // A server that closes without a TLS close_notify has still ended the stream.
    if (error == asio::ssl::error::stream_truncated) error = asio::error::eof;
    co_return std::pair{error, n};
  }
  asio::awaitable<asio::error_code> write_all(asio::const_buffer bytes) override {
    auto [error, n] = co_await asio::async_write(stream_, bytes, kUse);
    co_return error;
  }
  // Closes the TCP socket directly, without a TLS shutdown exchange, so it does not wait for the
  // peer.
  void close() override {
    asio::error_code ignored;
    stream_.lowest_layer().close(ignored);
  }

 private:
  // Declared before stream_, which is constructed from *context_; members are initialised in this
  // order and destroyed in reverse.
  std::shared_ptr<asio::ssl::context> context_;
  asio::ssl::stream<tcp::socket> stream_;
};

asio::awaitable<StepResult<std::unique_ptr<ByteStream>>> open_tls(tcp::socket socket, const TlsTarget& target,
                                                                  ConnectLimits limits, Diagnostics& diagnostics) {
  diagnostics.record("TLS", "TLS-Handshake und Zertifikatsprüfung laufen.", false);
  auto verdict = prepare_certificate_check(target, diagnostics);
  // A refusal at this point ends the attempt before any TLS byte is sent.
  if (auto* error = std::get_if<std::string>(&verdict)) co_return *error;
  const CertificateVerdict how = std::get<CertificateVerdict>(verdict);

  std::shared_ptr<asio::ssl::context> context;
  // These context calls throw on failure, unlike the awaited steps, so the exception is turned
  // into the error text here.
  try {
    context = std::make_shared<asio::ssl::context>(asio::ssl::context::tls_client);
    context->set_options(asio::ssl::context::no_sslv2 | asio::ssl::context::no_sslv3);
    // The system store; OpenSSL honours SSL_CERT_FILE and SSL_CERT_DIR here.
    context->set_default_verify_paths();
  } catch (const std::exception& e) {
    co_return std::string("TLS-Initialisierung: ") + e.what();
  }
  auto tls = std::make_unique<TlsStream>(context, std::move(socket));
  SSL* ssl = tls->stream().native_handle();
  asio::error_code address_error;
  asio::ip::make_address(target.host, address_error);
  const bool is_name = static_cast<bool>(address_error);
  if (is_name) SSL_set_tlsext_host_name(ssl, target.host.c_str());  // SNI is for names only
  if (how.system_validation) {
    tls->stream().set_verify_mode(asio::ssl::verify_peer);
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Must be set before the handshake, because OpenSSL matches the certificate against the name
    // or address while verifying the chain. Length 0 means the host is a NUL-terminated string.
    const bool set = is_name ? X509_VERIFY_PARAM_set1_host(param, target.host.c_str(), 0) == 1
                             : X509_VERIFY_PARAM_set1_ip_asc(param, target.host.c_str()) == 1;
    if (!set) co_return std::string("TLS-Initialisierung: Hostname kann nicht geprüft werden");
  } else {
    // The handshake then completes whatever certificate is presented, and the decision is left to
    // judge_server_certificate below.
    tls->stream().set_verify_mode(asio::ssl::verify_none);
  }

  auto outcome =
      co_await (tls->stream().async_handshake(asio::ssl::stream_base::client, kUse) || sleep_for(limits.tls_handshake));
  std::string failure;
  // Index 1 is the timer. Index 0 is the handshake itself, which may still carry an error.
  if (outcome.index() == 1) {
    failure = "TLS-Handshake: Zeitüberschreitung. TLS-Einstellung und Port prüfen.";
  } else if (auto [error] = std::get<0>(outcome); error) {
    failure = "TLS-Handshake fehlgeschlagen: " + error.message();
  }
  if (!failure.empty()) {
    // Closed before the follow-up step, which gets the target and the limits but not this stream.
    tls->close();
    co_await after_failed_handshake(target, how, failure, limits, diagnostics);
    co_return failure;
  }
  // Runs after each successful handshake, with or without system validation. ssl is a borrowed
  // pointer that is valid only while tls lives; on rejection tls is destroyed and the connection
  // with it.
  if (auto rejected = judge_server_certificate(ssl, target, how, diagnostics)) co_return *rejected;
  co_return std::unique_ptr<ByteStream>(std::move(tls));
}

}  // namespace

std::unique_ptr<ByteStream> make_plain_stream(tcp::socket socket) {
  return std::make_unique<PlainStream>(std::move(socket));
}

asio::awaitable<StepResult<std::vector<tcp::endpoint>>> resolve_host(std::string host, std::uint16_t port,
                                                                     std::chrono::milliseconds limit) {
  // The system lookup cannot be interrupted. It runs on a thread of its own and
  // reports through a channel, so a time-out or a cancelled connection returns at
  // once and simply abandons it; a hung lookup holds up no other connection.
  using Lookup = asio::experimental::concurrent_channel<void(asio::error_code, tcp::resolver::results_type)>;
  // Room for one result lets the thread deliver even before the receive below has started.
  auto lookup = std::make_shared<Lookup>(co_await asio::this_coro::executor, 1);
  // Captures copies and a weak pointer, so the detached thread keeps nothing of this coroutine
  // alive. If the coroutine has already returned, lock() gives null and the late result is
  // dropped.
  std::thread([weak = std::weak_ptr<Lookup>(lookup), host, service = std::to_string(port)] {
    asio::io_context local;
    tcp::resolver resolver(local);
    asio::error_code error;
    auto results = resolver.resolve(host, service, error);
    if (const auto waiting = weak.lock()) waiting->try_send(error, std::move(results));
  }).detach();
  auto outcome = co_await (lookup->async_receive(kUse) || sleep_for(limit));
  if (outcome.index() == 1) co_return std::string("DNS: Zeitüberschreitung.");
  auto [error, results] = std::get<0>(std::move(outcome));
  if (error) co_return "DNS-Auflösung fehlgeschlagen: " + error.message();
  std::vector<tcp::endpoint> addresses;
  for (const auto& entry : results) addresses.push_back(entry.endpoint());
  if (addresses.empty()) co_return std::string("DNS: keine Serveradresse gefunden.");
  co_return addresses;
}

// The list is taken by reference and read across suspensions, so the caller must keep it alive
// until the await ends. The limit applies per address: three silent addresses at 5 s each take
// about 15 s. Only the last failure appears in the error text.
asio::awaitable<StepResult<tcp::socket>> connect_tcp(const std::vector<tcp::endpoint>& addresses,
                                                     std::chrono::milliseconds attempt_limit) {
  auto executor = co_await asio::this_coro::executor;
  std::string last_error = "keine Adresse";
  for (const auto& address : addresses) {
    // A fresh socket for each address; the one from a failed or timed-out attempt is closed when
    // its loop pass ends.
    tcp::socket socket(executor);
    auto outcome = co_await (socket.async_connect(address, kUse) || sleep_for(attempt_limit));
    if (outcome.index() == 1) {
      last_error = "TCP address timed out";
      continue;
    }
    if (auto [error] = std::get<0>(outcome); error) {
      last_error = error.message();
      continue;
    }
    co_return std::move(socket);
  }
  co_return "TCP-Verbindung fehlgeschlagen: " + last_error;
}

std::optional<std::string> tune_socket(tcp::socket& socket) {
  asio::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  const int fd = socket.native_handle();
  const int on = 1, idle = 60, interval = 15;
  // The || chain stops at the first failing call, so errno still belongs to that call when the
  // text is built.
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0)
    return "TCP-Keepalive fehlgeschlagen: " + std::string(std::strerror(errno));
  return std::nullopt;
}

asio::awaitable<StepResult<std::unique_ptr<ByteStream>>> open_stream(std::string host, std::uint16_t port, bool use_tls,
                                                                     ConnectLimits limits, Diagnostics& diagnostics) {
  // Lives in this coroutine's frame, which lets open_tls take it by reference: the frame stays
  // until the awaited call at the end returns.
  const TlsTarget target{host, port, endpoint_key(host, port)};
  diagnostics.record("Start", "Verbindungsziel " + target.endpoint + "; TLS " + (use_tls ? "an" : "aus") + ".", false);
  diagnostics.record("DNS", "Serveradresse wird aufgelöst.", false);
  auto resolved = co_await resolve_host(host, port, limits.resolve);
  if (auto* error = std::get_if<std::string>(&resolved)) co_return *error;

  diagnostics.record("TCP", "TCP-Verbindung wird aufgebaut.", false);
  auto connected = co_await connect_tcp(std::get<0>(resolved), limits.tcp_attempt);
  if (auto* error = std::get_if<std::string>(&connected)) co_return *error;
  tcp::socket socket = std::get<tcp::socket>(std::move(connected));
  // Unlike the no-delay option, a keepalive failure ends the attempt, and the local socket closes
  // on return.
  if (auto error = tune_socket(socket)) co_return *error;
  diagnostics.record("TCP", "TCP verbunden.", false);

  // Without TLS the stream is handed out here, so no certificate step runs.
  if (!use_tls) {
    diagnostics.record("TLS", "TLS ausgeschaltet; Verbindung ist unverschlüsselt.", false);
    co_return make_plain_stream(std::move(socket));
  }
  co_return co_await open_tls(std::move(socket), target, limits, diagnostics);
}

}  // namespace velmo::connection
