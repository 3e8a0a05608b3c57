/*
 * Wraps one verified TLS client connection in coroutines that report errors as Failure values.
 * open prepares certificate checking first, then resolves, connects and shakes hands, and yields
 * an object only when all of that succeeded. After that, write_all sends the request and the read
 * functions append to the caller's string. The stage in each Failure tells how far the exchange
 * got.
 */
#include "web_client/tls_connection.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <asio/connect.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ssl.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace velmo::web_client {

namespace {

using asio::ip::tcp;
using Stream = asio::ssl::stream<tcp::socket>;

constexpr std::size_t kReadPiece = 16384;

// The peer may end with a TLS close notification (eof) or just drop the TCP connection
// (stream_truncated); both are treated as the end of the data.
bool is_closed(const std::error_code& ec) { return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated; }

// The clearer reason of a failed handshake: the certificate check's own text when
// that is what failed, else the TLS library's.
std::string handshake_error(Stream& stream, const std::error_code& ec) {
  const long verify = SSL_get_verify_result(stream.native_handle());
  if (verify != X509_V_OK) return X509_verify_cert_error_string(verify);
  return ec.message();
}

}  // namespace

// The context is declared before the stream because members are initialised in that order and the
// stream is built from it; destruction runs in reverse.
struct TlsConnection::Impl {
  explicit Impl(asio::any_io_executor executor) : context(asio::ssl::context::tls_client), stream(executor, context) {}
  asio::ssl::context context;
  Stream stream;
};

TlsConnection::TlsConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TlsConnection::~TlsConnection() {
  // Closes the TCP socket directly, without a TLS shutdown exchange; an error has nowhere to go
  // from a destructor.
  std::error_code ignored;
  impl_->stream.lowest_layer().close(ignored);
}

asio::awaitable<Result<std::unique_ptr<TlsConnection>>> TlsConnection::open(std::string host, std::uint16_t port) {
  auto executor = co_await asio::this_coro::executor;
  std::unique_ptr<Impl> impl;
  try {
    impl = std::make_unique<Impl>(executor);
  } catch (const std::system_error& e) {
    co_return Failure{Stage::tls_setup, e.code().message()};
  }
  std::error_code ec;
  impl->context.set_default_verify_paths(ec);
  if (ec) co_return Failure{Stage::tls_setup, ec.message()};
  // The stream's SSL object was made before this point and keeps its own mode.
  impl->stream.set_verify_mode(asio::ssl::verify_peer, ec);
  if (ec) co_return Failure{Stage::tls_setup, ec.message()};

  SSL* ssl = impl->stream.native_handle();
  std::error_code not_ip;
  // Parsing serves only to tell an IP literal from a DNS name. An address is matched against the
  // certificate's IP entries and gets no server name indication, which is defined for DNS names
  // only. Either way the expected identity must be set before the handshake, which does the
  // checking.
  asio::ip::make_address(host, not_ip);
  if (not_ip) {
    // Server name indication and the host-name check for a DNS name.
    if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 || SSL_set1_host(ssl, host.c_str()) != 1)
      co_return Failure{Stage::tls_setup, "TLS-Servername konnte nicht gesetzt werden"};
  } else if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1) {
    co_return Failure{Stage::tls_setup, "TLS-Adressprüfung konnte nicht gesetzt werden"};
  }

  tcp::resolver resolver(executor);
  const auto endpoints =
      co_await resolver.async_resolve(host, std::to_string(port), asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return Failure{Stage::connect, ec.message()};
  if (endpoints.empty()) co_return Failure{Stage::connect, "could not resolve to any address"};

  auto& socket = impl->stream.next_layer();
  std::error_code last;
  bool connected = false;
  for (const auto& entry : endpoints) {
    std::error_code ignored;
    // A failed attempt leaves the socket open, and the next endpoint may need another address
    // family. Once closed, async_connect reopens it with the protocol of the endpoint. On the
    // first pass there is nothing to close.
    socket.close(ignored);
    co_await socket.async_connect(entry.endpoint(), asio::redirect_error(asio::use_awaitable, last));
    if (!last) {
      connected = true;
      break;
    }
  }
  // With several endpoints, the message is that of the last one tried.
  if (!connected) co_return Failure{Stage::connect, last.message()};
  // Sends small writes without delay. The result is not examined, and the handshake overwrites
  // `ec`.
  socket.set_option(tcp::no_delay(true), ec);

  co_await impl->stream.async_handshake(asio::ssl::stream_base::client, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return Failure{Stage::handshake, handshake_error(impl->stream, ec)};
  // Until this point `impl` owns the socket, so every earlier return closes it by destroying
  // `impl`.
  co_return std::unique_ptr<TlsConnection>(new TlsConnection(std::move(impl)));
}

asio::awaitable<std::optional<Failure>> TlsConnection::write_all(std::string_view bytes) {
  std::error_code ec;
  // async_write repeats until everything is sent or an error occurs; the viewed bytes must stay
  // alive until then.
  co_await asio::async_write(impl_->stream, asio::buffer(bytes.data(), bytes.size()),
                             asio::redirect_error(asio::use_awaitable, ec));
  if (ec) co_return Failure{Stage::transfer, ec.message()};
  co_return std::nullopt;
}

asio::awaitable<Result<std::size_t>> TlsConnection::read_some(std::string& out, std::size_t max) {
  if (max == 0) co_return std::size_t{0};
  const std::size_t old_size = out.size();
  // Grows the string so the data lands directly behind the existing content, then trims it to what
  // arrived: 100 bytes with `max` 8192 become 8292, and after 300 received bytes 400. The trim
  // precedes the error check, so no padding remains on failure.
  out.resize(old_size + max);
  std::error_code ec;
  const std::size_t n = co_await impl_->stream.async_read_some(asio::buffer(out.data() + old_size, max),
                                                               asio::redirect_error(asio::use_awaitable, ec));
  out.resize(old_size + n);
  if (ec && !is_closed(ec)) co_return Failure{Stage::transfer, ec.message()};
  co_return n;
}

asio::awaitable<std::optional<Failure>> TlsConnection::read_to_end(std::string& out, std::size_t bound) {
  // The bound covers bytes already in `out`, not just new ones. From empty with bound 20000, a
  // full first piece of 16384 leaves at most 3616 for the next. Reaching the bound and the peer
  // closing both end without a Failure, so callers must tell them apart by size.
  while (out.size() < bound) {
    auto got = co_await read_some(out, std::min(kReadPiece, bound - out.size()));
    if (!got.ok()) co_return got.failure();
    if (got.value() == 0) break;
  }
  co_return std::nullopt;
}

}  // namespace velmo::web_client
