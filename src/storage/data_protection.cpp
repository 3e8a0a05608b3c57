/*
 * Seals and opens passwords with OpenSSL and wraps the sealed bytes in their JSON form.
 * seal_secret fills one buffer laid out in advance; open_secret cuts the same layout apart and
 * hands out the plain text only once the tag has been verified. The JSON helpers carry those bytes
 * in and out of the Base64 marker object. Nothing is kept between calls except OpenSSL's error
 * queue, which belongs to the thread.
 */
#include "storage/data_protection.hpp"

#include "core/base64.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace velmo::storage {

namespace {

// Written as the first sealed byte, and open_secret refuses any other value, so changing it makes
// passwords already stored unreadable.
constexpr char kVersion = 1;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::size_t kKeySize = 32;
constexpr std::string_view kMarker = "velmoProtected";
// Binds every sealed value to its purpose, so bytes sealed for something else never open here.
constexpr std::string_view kAssociated = "VelmoChat password v1";

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytes(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

std::string openssl_error() {
  const unsigned long code = ERR_get_error();
  // ERR_get_error removes and returns the oldest queued error, or 0 when the queue is empty.
  if (code == 0) return "Verschlüsselung fehlgeschlagen.";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

std::optional<std::string> seal_secret(std::string_view key, std::string_view plain, std::string& error) {
  // OpenSSL gets a bare pointer and reads 32 key bytes from it, so a shorter key would be read
  // past its end.
  if (key.size() != kKeySize) {
    error = "Der Schlüssel hat die falsche Länge.";
    return std::nullopt;
  }
  // GCM ciphertext is as long as the plain text, so the size is known beforehand: a 5-byte
  // password gives 1 + 12 + 5 + 16 = 34 bytes, with the ciphertext at offset 13 and the tag at 18.
  std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
  out[0] = kVersion;
  unsigned char* nonce = bytes(out) + 1;
  unsigned char* cipher = nonce + kNonceSize;
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The order is fixed: the nonce must be filled before the init call reads it, the associated
  // data (null output) goes in before the plain text, and the tag exists only after the final
  // call.
  if (!ctx || RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(kAssociated), static_cast<int>(kAssociated.size())) != 1 ||
      EVP_EncryptUpdate(ctx.get(), cipher, &len, bytes(plain), static_cast<int>(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), cipher + plain.size()) != 1) {
    error = openssl_error();
    return std::nullopt;
  }
  return out;
}

std::optional<std::string> open_secret(std::string_view key, std::string_view sealed) {
  // The shortest valid input is 1 + 12 + 16 = 29 bytes, an empty secret. The check also keeps the
  // length subtraction below from wrapping around.
  if (key.size() != kKeySize || sealed.size() < 1 + kNonceSize + kTagSize || sealed[0] != kVersion) return std::nullopt;
  const std::string_view nonce = sealed.substr(1, kNonceSize);
  const std::string_view cipher = sealed.substr(1 + kNonceSize, sealed.size() - 1 - kNonceSize - kTagSize);
  std::string tag(sealed.substr(sealed.size() - kTagSize));
  std::string plain(cipher.size(), '\0');
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  int len = 0;
  // The update call already writes plain text that is not yet verified. Only the final call
  // compares the tag, so the tag must be set before it and nothing may be returned until it
  // succeeds.
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(kAssociated), static_cast<int>(kAssociated.size())) != 1 ||
      EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, bytes(cipher), static_cast<int>(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), bytes(tag)) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &len) != 1) {
    // A failed opening is an ordinary result here. Clearing the queue keeps its errors from
    // turning up as the reason for a later sealing failure on this thread.
    ERR_clear_error();
    return std::nullopt;
  }
  return plain;
}

Json protected_value(std::string_view sealed) {
  Json j = Json::object();
  j[std::string(kMarker)] = base64_encode(sealed);
  return j;
}

bool is_protected_value(const Json& value) {
  if (!value.is_object() || value.size() != 1) return false;
  const auto it = value.find(kMarker);
  return it != value.end() && it->is_string();
}

std::optional<std::string> sealed_bytes(const Json& value) {
  if (!is_protected_value(value)) return std::nullopt;
  return base64_decode(value.find(kMarker)->get_ref<const std::string&>());
}

}  // namespace velmo::storage
