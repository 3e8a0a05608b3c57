#include "connection/certificate_check.hpp"

namespace velmo::connection {

StepResult<CertificateVerdict> prepare_certificate_check(const TlsTarget&) { return CertificateVerdict{}; }

std::optional<std::string> judge_server_certificate(SSL*, const TlsTarget&, const CertificateVerdict& verdict,
                                                    Diagnostics& diagnostics) {
  // With system validation the handshake has already checked chain and host name.
  if (verdict.system_validation) diagnostics.record("TLS", "TLS verbunden; Zertifikat regulär geprüft.", false);
  return std::nullopt;
}

asio::awaitable<void> after_failed_handshake(const TlsTarget&, const std::string& handshake_error, ConnectLimits,
                                             Diagnostics& diagnostics) {
  diagnostics.record("TLS", handshake_error, true);
  co_return;
}

}  // namespace velmo::connection
