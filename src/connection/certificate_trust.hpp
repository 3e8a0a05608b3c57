#pragma once

#include "connection/certificate_record.hpp"
#include "connection/diagnostics.hpp"

#include <asio/awaitable.hpp>
#include <asio/ip/tcp.hpp>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

typedef struct ssl_st SSL;

namespace velmo::connection {

// Before a TLS handshake: the fingerprint trusted for `endpoint`, none, or the
// store's error text, which stops the attempt.
std::variant<std::optional<std::string>, std::string> pinned_fingerprint(const std::filesystem::path& data_dir,
                                                                         const std::string& endpoint);

// After a handshake made without chain and host-name checks because a fingerprint
// is stored: only the fingerprint decides. A changed certificate is offered to the
// user and stops the attempt; the text is returned.
std::optional<std::string> judge_pinned_certificate(SSL* ssl, const std::string& endpoint, const std::string& pinned,
                                                    Diagnostics& diagnostics);

// After a failed handshake: a TLS handshake without validation over `socket`, a
// second connection to the same endpoint, only to show the certificate to the
// user. Not a single byte of IRC is sent on it; each failure is a diagnostic.
asio::awaitable<void> fetch_certificate(asio::ip::tcp::socket socket, std::string host, std::string endpoint,
                                        bool changed, std::chrono::milliseconds limit, Diagnostics& diagnostics);

}  // namespace velmo::connection
