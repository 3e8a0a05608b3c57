/*
 * Turns a server certificate into the plain text record shown to the user. A live connection's
 * certificate is first encoded to DER and then takes the same path as raw DER bytes, so
 * fingerprint and fields come from one set of bytes. Failures come back as German text in the
 * variant's other half, and OpenSSL objects are released on leaving each function.
 */
#include "connection/certificate_record.hpp"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace velmo::connection {

namespace {

// Prints the name into a memory BIO. `data` points into the BIO's own buffer, so the text must be
// taken before `bio` is destroyed at the end of the function.
std::string name_text(const X509_NAME* name) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), &BIO_free);
  if (!bio) return {};
  // "C=DE, O=Example, CN=irc.example": short names, UTF-8 kept, controls escaped.
  const unsigned long flags = XN_FLAG_SEP_CPLUS_SPC | XN_FLAG_FN_SN | ASN1_STRFLGS_ESC_2253 | ASN1_STRFLGS_ESC_CTRL |
                              ASN1_STRFLGS_UTF8_CONVERT | ASN1_STRFLGS_DUMP_UNKNOWN | ASN1_STRFLGS_DUMP_DER;
  X509_NAME_print_ex(bio.get(), name, 0, flags);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  return to_valid_utf8(std::string_view(data, size > 0 ? static_cast<std::size_t>(size) : 0));
}

std::string time_text(const ASN1_TIME* time) {
  std::tm tm{};
  // The null check has to come first, since ASN1_TIME_to_tm reads a null time as the current time
  // and would show a made-up date.
  if (!time || ASN1_TIME_to_tm(time, &tm) != 1) return "unbekannt";
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 print as "2026-01".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

}  // namespace

Json CertificateRecord::to_json() const {
  Json j;
  j["endpoint"] = endpoint;
  j["subject"] = subject;
  j["issuer"] = issuer;
  j["valid_from"] = valid_from;
  j["valid_until"] = valid_until;
  j["fingerprint"] = fingerprint;
  j["changed"] = changed;
  return j;
}

// Byte 0xAF becomes "AF", and 32 bytes give 64 digits plus 31 colons, 95 characters. Fingerprints
// are compared as plain text elsewhere, so a change of case or separator would make stored ones
// stop matching.
std::string certificate_fingerprint(std::string_view der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i) text += ':';
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0xF];
  }
  return text;
}

std::variant<CertificateRecord, std::string> certificate_record_from_der(std::string_view der,
                                                                         const std::string& endpoint, bool changed) {
  CertificateRecord record;
  record.fingerprint = certificate_fingerprint(der);
  // d2i_X509 moves the pointer it is given past what it has read, hence a separate variable.
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  std::unique_ptr<X509, decltype(&X509_free)> cert(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())),
                                                   &X509_free);
  if (!cert) return std::string("Serverzertifikat ist nicht lesbar.");
  record.endpoint = endpoint;
  // The names and times read here still belong to `cert`; the record keeps only text made from
  // them.
  record.subject = name_text(X509_get_subject_name(cert.get()));
  record.issuer = name_text(X509_get_issuer_name(cert.get()));
  record.valid_from = time_text(X509_get0_notBefore(cert.get()));
  record.valid_until = time_text(X509_get0_notAfter(cert.get()));
  record.changed = changed;
  return record;
}

std::variant<CertificateRecord, std::string> server_certificate_record(SSL* ssl, const std::string& endpoint,
                                                                       bool changed) {
  // The get1 call returns a reference of its own, which the unique_ptr gives back. A null `ssl`
  // ends in the same error as a server without a certificate.
  std::unique_ptr<X509, decltype(&X509_free)> cert(ssl ? SSL_get1_peer_certificate(ssl) : nullptr, &X509_free);
  if (!cert) return std::string("Der Server liefert kein Zertifikat.");
  // Starting from null makes i2d_X509 allocate the buffer, which is copied and then released with
  // OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert.get(), &der);
  if (length <= 0) return std::string("Serverzertifikat ist nicht lesbar.");
  std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return certificate_record_from_der(bytes, endpoint, changed);
}

}  // namespace velmo::connection
