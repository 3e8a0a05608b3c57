/*
 * Settles how a TLS server is judged, in steps around the handshake. The verdict made beforehand
 * picks one of two ways: OpenSSL validates chain and host name, or a stored fingerprint decides
 * alone. The same verdict has to be passed on to the step that follows the handshake. After a
 * failure, a second connection ends in a diagnostic or an offered certificate, while the failed
 * attempt stays failed.
 */
#include "connection/certificate_check.hpp"

#include "connection/certificate_trust.hpp"

namespace velmo::connection {

StepResult<CertificateVerdict> prepare_certificate_check(const TlsTarget& target, Diagnostics& diagnostics) {
  auto pinned = pinned_fingerprint(diagnostics.data_dir(), target.endpoint);
  // An unreadable store ends the attempt. Treating it as "nothing stored" would silently drop a
  // fingerprint the user relies on.
  if (auto* error = std::get_if<std::string>(&pinned)) return *error;
  CertificateVerdict verdict;
  verdict.pinned = std::get<std::optional<std::string>>(std::move(pinned));
  // A trusted fingerprint replaces chain and host-name checks: the user accepted exactly this certificate.
  verdict.system_validation = !verdict.pinned;
  return verdict;
}

std::optional<std::string> judge_server_certificate(SSL* ssl, const TlsTarget& target,
                                                    const CertificateVerdict& verdict, Diagnostics& diagnostics) {
  if (verdict.pinned) return judge_pinned_certificate(ssl, target.endpoint, *verdict.pinned, diagnostics);
  // With system validation the handshake has already checked chain and host name.
  diagnostics.record("TLS", "TLS verbunden; Zertifikat regulär geprüft.", false);
  return std::nullopt;
}

asio::awaitable<void> after_failed_handshake(const TlsTarget& target, const CertificateVerdict& verdict,
                                             const std::string& handshake_error, ConnectLimits limits,
                                             Diagnostics& diagnostics) {
  diagnostics.record("TLS", handshake_error, true);
  diagnostics.record("Zertifikat", "Zertifikat wird ohne IRC-Anmeldung zur Prüfung abgerufen.", false);
  auto resolved = co_await resolve_host(target.host, target.port, limits.resolve);
  // Errors from here on are only recorded, because the caller already has `handshake_error` to
  // report.
  if (auto* error = std::get_if<std::string>(&resolved)) {
    diagnostics.record("Zertifikat", *error, true);
    co_return;
  }
  auto connected = co_await connect_tcp(std::get<0>(resolved), limits.tcp_attempt);
  if (auto* error = std::get_if<std::string>(&connected)) {
    diagnostics.record("Zertifikat", *error, true);
    co_return;
  }
  // A stored fingerprint marks the offered certificate as changed; without one it counts as new.
  co_await fetch_certificate(std::get<asio::ip::tcp::socket>(std::move(connected)), target.host, target.endpoint,
                             verdict.pinned.has_value(), limits.tls_handshake, diagnostics);
}

}  // namespace velmo::connection
