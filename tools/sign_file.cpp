// Signs a release file: the detached signature is the 64 raw bytes of an
// Ed25519 signature over the whole file, written to <file>.sig, which is what
// the updater checks before it starts an installer.
//   velmo-sign-file <private key (PEM)> <file>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// Loads the key, reads the whole file into memory, signs it in one call and writes the result. The
// smart pointers free the key, its file and the context on each early return.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <private key (PEM)> <file>\n", argv[0]);
    return 2;
  }
  std::unique_ptr<FILE, decltype(&std::fclose)> key_file(std::fopen(argv[1], "rb"), std::fclose);
  if (!key_file) {
    std::fprintf(stderr, "cannot read the key %s\n", argv[1]);
    return 1;
  }
  // With no callback given, OpenSSL asks for the passphrase on the terminal if the key is
  // encrypted.
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_PrivateKey(key_file.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    std::fprintf(stderr, "%s is not an Ed25519 private key\n", argv[1]);
    return 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::string message{std::istreambuf_iterator<char>(in), {}};
  // A file that failed to open also yields an empty message, so this test must come before
  // signing. An existing empty file passes and is signed.
  if (!in.is_open() || in.bad()) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char signature[64];
  // Holds the buffer's capacity going in and the signature's size coming out.
  std::size_t length = sizeof signature;
  // The digest stays null because Ed25519 does its own hashing, and it needs the one-shot call
  // rather than piecewise updates.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), signature, &length, reinterpret_cast<const unsigned char*>(message.data()),
                     message.size()) != 1 ||
      length != sizeof signature) {
    std::fprintf(stderr, "signing failed: %s\n", ERR_error_string(ERR_get_error(), nullptr));
    return 1;
  }
  const std::string output = std::string(argv[2]) + ".sig";
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(signature), sizeof signature);
  // Flushing here brings out a write error while it can still change the exit code.
  if (!out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", output.c_str());
    return 1;
  }
  return 0;
}
