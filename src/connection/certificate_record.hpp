#pragma once

#include "core/json.hpp"

#include <string>
#include <string_view>
#include <variant>

typedef struct ssl_st SSL;

namespace velmo::connection {

// What the user is shown before trusting a server certificate (irc-certificate).
struct CertificateRecord {
  std::string endpoint;
  std::string subject;
  std::string issuer;
  std::string valid_from;
  std::string valid_until;
  std::string fingerprint;
  bool changed = false;

  Json to_json() const;
};

// SHA-256 over the DER bytes: 32 upper-case hexadecimal pairs joined by ":".
std::string certificate_fingerprint(std::string_view der);

// The record of a DER certificate, or "Serverzertifikat ist nicht lesbar."
std::variant<CertificateRecord, std::string> certificate_record_from_der(std::string_view der,
                                                                         const std::string& endpoint, bool changed);

// The record of the server's end-entity certificate on a finished handshake, or
// the German text when there is none or it cannot be read.
std::variant<CertificateRecord, std::string> server_certificate_record(SSL* ssl, const std::string& endpoint,
                                                                       bool changed);

}  // namespace velmo::connection
