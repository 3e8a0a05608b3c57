/*
 * Checks an installer file against an Ed25519 public key with OpenSSL. The key arrives as
 * hexadecimal text and is parsed into bytes first; verification then maps the file, wraps the key
 * and hands signature and mapping to a one-shot verify. Trouble on the way, such as an unreadable
 * file or a failed allocation, yields false just like a wrong signature.
 */
#include "update/installer_signature.hpp"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace velmo::update {

namespace {

constexpr std::size_t kSignatureBytes = 64;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A read-only view of a whole file. Ed25519 signs the message in one piece, so
// the installer is mapped rather than copied into memory.
class MappedFile {
 public:
  // A failed step returns with valid_ still false; the destructor closes the descriptor if it was
  // opened.
  explicit MappedFile(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    size_ = static_cast<std::size_t>(st.st_size);
    // mmap refuses a length of zero, so an empty file counts as valid without a mapping.
    if (size_ == 0) {
      valid_ = true;
      return;
    }
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
    if (p == MAP_FAILED) return;
    data_ = static_cast<const unsigned char*>(p);
    valid_ = true;
  }
  ~MappedFile() {
    if (data_) ::munmap(const_cast<unsigned char*>(data_), size_);
    if (fd_ >= 0) ::close(fd_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool valid() const { return valid_; }
  // Gives an empty file a non-null pointer to go with its size of zero.
  const unsigned char* data() const { return data_ ? data_ : reinterpret_cast<const unsigned char*>(""); }
  std::size_t size() const { return size_; }

 private:
  int fd_ = -1;
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  bool valid_ = false;
};

}  // namespace

std::optional<PublicKey> parse_public_key(std::string_view hex) {
  PublicKey key{};
  if (hex.size() != key.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int hi = hex_value(hex[2 * i]), lo = hex_value(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // For "a3" this is 10 * 16 + 3 = 163.
    key[i] = static_cast<std::uint8_t>(hi * 16 + lo);
  }
  return key;
}

bool verify_file_signature(const std::filesystem::path& file, std::string_view signature, const PublicKey& key) {
  if (signature.size() != kSignatureBytes) return false;
  const MappedFile mapped(file);
  if (!mapped.valid()) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Only 1 means a match; 0 and negative values are a mismatch or an error.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          mapped.data(), mapped.size()) == 1;
}

}  // namespace velmo::update
