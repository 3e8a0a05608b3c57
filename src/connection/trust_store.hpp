#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace velmo::connection {

// Endpoint key → fingerprint, in ascending key order.
using TrustedCertificates = std::map<std::string, std::string>;

// The user's certificate exceptions in `trusted-certificates.json`. There is no
// cache: every TLS attempt, trust, forget and snapshot reads the file anew, so
// edits take effect with the next attempt.
class TrustStore {
 public:
  explicit TrustStore(std::filesystem::path file) : file_(std::move(file)) {}

  static std::filesystem::path in(const std::filesystem::path& data_dir) {
    return data_dir / "trusted-certificates.json";
  }

  // The entries, or the German error text that stops a connection attempt.
  std::variant<TrustedCertificates, std::string> read() const;
  // Replaces the file atomically, pretty-printed with sorted keys; the error text on failure.
  std::optional<std::string> write(const TrustedCertificates& entries) const;

 private:
  std::filesystem::path file_;
};

}  // namespace velmo::connection
