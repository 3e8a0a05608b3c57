/*
 * Keeps the user's decision about a server certificate between seeing it and trusting it. A
 * certificate that was fetched, or that differs from the stored fingerprint, becomes a pending
 * offer and an event; trusting it moves its fingerprint into the store on disk, which the next
 * attempt reads before its handshake. Pending offers and the store updates made here share
 * `certificate_mutex_`.
 */
#include "connection/certificate_trust.hpp"

#include "connection/trust_store.hpp"

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ssl.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

namespace velmo::connection {

namespace {

// Errors arrive as values instead of exceptions. The race against the timer needs this: a
// handshake that throws would not end the `||`, which would go on waiting for the timer.
constexpr auto kUse = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

std::variant<std::optional<std::string>, std::string> pinned_fingerprint(const std::filesystem::path& data_dir,
                                                                         const std::string& endpoint) {
  // The store is read on each call, so a fingerprint trusted or forgotten a moment ago already
  // counts for the next attempt.
  auto store = TrustStore(TrustStore::in(data_dir)).read();
  if (auto* error = std::get_if<std::string>(&store)) return *error;
  const auto& entries = std::get<TrustedCertificates>(store);
  const auto it = entries.find(endpoint);
  if (it == entries.end()) return std::optional<std::string>();
  return std::optional<std::string>(it->second);
}

std::optional<std::string> judge_pinned_certificate(SSL* ssl, const std::string& endpoint, const std::string& pinned,
                                                    Diagnostics& diagnostics) {
  // `changed` is true up front because the record is offered only if its fingerprint differs from
  // the stored one.
  auto extracted = server_certificate_record(ssl, endpoint, true);
  if (auto* error = std::get_if<std::string>(&extracted)) return *error;
  auto& record = std::get<CertificateRecord>(extracted);
  if (record.fingerprint == pinned) {
    diagnostics.record("TLS", "TLS verbunden; gespeicherter SHA-256-Fingerabdruck stimmt überein.", false);
    return std::nullopt;
  }
  diagnostics.offer_certificate(record);
  return "Das gespeicherte Serverzertifikat hat sich geändert. Erneut prüfen und freigeben.";
}

asio::awaitable<void> fetch_certificate(asio::ip::tcp::socket socket, std::string host, std::string endpoint,
                                        bool changed, std::chrono::milliseconds limit, Diagnostics& diagnostics) {
  using namespace asio::experimental::awaitable_operators;
  const auto failed = [&](const std::string& error) {
    diagnostics.record("Zertifikat", "Zertifikat konnte nicht abgerufen werden: " + error, true);
  };
  asio::ssl::context context(asio::ssl::context::tls_client);
  asio::ssl::stream<asio::ip::tcp::socket> tls(std::move(socket), context);
  // Nothing is validated here: the point is to show the user what the server presents.
  tls.set_verify_mode(asio::ssl::verify_none);
  asio::error_code not_an_address;
  asio::ip::make_address(host, not_an_address);
  if (not_an_address) SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());

  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  // Whichever finishes first cancels the other; index 1 means the timer won.
  auto outcome = co_await (tls.async_handshake(asio::ssl::stream_base::client, kUse) || timer.async_wait(kUse));
  if (outcome.index() == 1) {
    failed("Zeitüberschreitung.");
  } else if (auto [error] = std::get<0>(outcome); error) {
    failed(error.message());
  } else {
    auto extracted = server_certificate_record(tls.native_handle(), endpoint, changed);
    if (auto* error = std::get_if<std::string>(&extracted))
      diagnostics.record("Zertifikat", *error, true);
    else
      diagnostics.offer_certificate(std::get<CertificateRecord>(extracted));
  }
  // Closed without a single byte of IRC, and without waiting for the server.
  asio::error_code ignored;
  tls.lowest_layer().close(ignored);
}

// The offer is stored before the event goes out, so a quick answer finds it. The lock is released
// first, so a receiver that calls straight back into this class does not deadlock. A newer offer
// for the same endpoint replaces the older one.
void Diagnostics::offer_certificate(const CertificateRecord& record) {
  {
    std::lock_guard lock(certificate_mutex_);
    pending_[record.endpoint] = record;
  }
  events_.emit("irc-certificate", record.to_json());
}

std::optional<std::string> Diagnostics::trust_certificate(const std::string& endpoint, const std::string& fingerprint) {
  std::lock_guard lock(certificate_mutex_);
  const auto it = pending_.find(endpoint);
  if (it == pending_.end()) return "Bitte das Zertifikat erneut prüfen.";
  // The caller names the fingerprint the user saw. If another certificate was offered meanwhile,
  // the stale consent is refused.
  if (it->second.fingerprint != fingerprint) return "Das Zertifikat hat sich inzwischen geändert.";
  // The lock stays held from reading to writing, otherwise a simultaneous trust or forget on this
  // object could overwrite the other's change.
  const TrustStore store(TrustStore::in(data_dir()));
  auto entries = store.read();
  if (auto* error = std::get_if<std::string>(&entries)) return *error;
  std::get<TrustedCertificates>(entries)[endpoint] = fingerprint;
  if (auto error = store.write(std::get<TrustedCertificates>(entries))) return error;
  // The offer goes only after a successful write, so the user can try again when the store fails.
  pending_.erase(it);
  return std::nullopt;
}

// An endpoint without an entry is no error; the store is then written back with the same entries.
// A pending offer stays available.
std::optional<std::string> Diagnostics::forget_certificate(const std::string& endpoint) {
  std::lock_guard lock(certificate_mutex_);
  const TrustStore store(TrustStore::in(data_dir()));
  auto entries = store.read();
  if (auto* error = std::get_if<std::string>(&entries)) return *error;
  std::get<TrustedCertificates>(entries).erase(endpoint);
  return store.write(std::get<TrustedCertificates>(entries));
}

std::optional<CertificateRecord> Diagnostics::pending_certificate(const std::string& endpoint) const {
  std::lock_guard lock(certificate_mutex_);
  const auto it = pending_.find(endpoint);
  if (it == pending_.end()) return std::nullopt;
  return it->second;
}

}  // namespace velmo::connection
