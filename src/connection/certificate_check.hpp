#pragma once

#include "connection/diagnostics.hpp"
#include "connection/transport.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>

typedef struct ssl_st SSL;

namespace velmo::connection {

// The server a TLS connection is made to.
struct TlsTarget {
  std::string host;  // trimmed, as configured
  std::uint16_t port = 0;
  std::string endpoint;  // endpoint_key(host, port)
};

// How the server's certificate is judged: one replaceable step of the TLS
// connection, so pinning can take it over without touching the transport.
struct CertificateVerdict {
  // Whether OpenSSL itself checks the chain against the system store and the host name.
  bool system_validation = true;
  // The fingerprint the user trusted for this endpoint; when present it alone decides.
  std::optional<std::string> pinned;
};

// Before the handshake: reads the trust store anew. An error text stops the attempt.
StepResult<CertificateVerdict> prepare_certificate_check(const TlsTarget& target, Diagnostics& diagnostics);

// After a successful handshake: nothing accepts the server, a text stops the attempt.
std::optional<std::string> judge_server_certificate(SSL* ssl, const TlsTarget& target,
                                                    const CertificateVerdict& verdict, Diagnostics& diagnostics);

// After a failed handshake, before the attempt fails with `handshake_error`.
// Fetches the certificate over a second connection that sends no IRC byte and offers it to the user.
asio::awaitable<void> after_failed_handshake(const TlsTarget& target, const CertificateVerdict& verdict,
                                             const std::string& handshake_error, ConnectLimits limits,
                                             Diagnostics& diagnostics);

}  // namespace velmo::connection
