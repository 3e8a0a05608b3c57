#pragma once

#include "support/temp_dir.hpp"

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace velmo::test {

// A certificate authority made with the openssl tool when a test first needs it,
// trusted by the process through SSL_CERT_FILE (which the client honours like the
// system store). It signs a server certificate for localhost and 127.0.0.1, and
// one for another host name; a self-signed certificate stands for a stranger.
class TestCa {
 public:
  static const TestCa& instance() {
    static const TestCa ca;
    return ca;
  }

  std::filesystem::path ca_file() const { return dir_ / "ca.pem"; }
  std::filesystem::path cert(const std::string& name) const { return dir_ / (name + ".pem"); }
  std::filesystem::path key(const std::string& name) const { return dir_ / (name + ".key"); }

  // The certificate `name` in DER form, the bytes a TLS peer presents.
  std::string der(const std::string& name) const {
    std::FILE* f = std::fopen(cert(name).c_str(), "r");
    X509* x509 = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
    if (f) std::fclose(f);
    if (!x509) throw std::runtime_error("test CA: no certificate " + name);
    unsigned char* bytes = nullptr;
    const int n = i2d_X509(x509, &bytes);
    X509_free(x509);
    if (n <= 0) throw std::runtime_error("test CA: cannot encode " + name);
    std::string out(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(n));
    OPENSSL_free(bytes);
    return out;
  }

 private:
  TestCa() {
    const std::string d = dir_.path().string();
    run("openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2"
        " -subj '/CN=Velmo Test CA' -addext basicConstraints=critical,CA:TRUE"
        " -addext keyUsage=critical,keyCertSign,cRLSign -keyout " +
        d + "/ca.key -out " + d + "/ca.pem");
    issue("server", "subjectAltName=DNS:localhost,IP:127.0.0.1");
    issue("wrong-host", "subjectAltName=DNS:other.example");
    run("openssl req -x509 -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -days 2"
        " -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        d + "/stranger.key -out " + d + "/stranger.pem");
    ::setenv("SSL_CERT_FILE", ca_file().c_str(), 1);
  }

  void issue(const std::string& name, const std::string& san) const {
    const std::string d = dir_.path().string();
    write_text(dir_ / (name + ".ext"), san + "\n");
    run("openssl req -new -nodes -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -subj /CN=" + name + " -keyout " + d +
        "/" + name + ".key -out " + d + "/" + name + ".csr");
    run("openssl x509 -req -days 2 -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
        "/ca.key -CAcreateserial -extfile " + d + "/" + name + ".ext -out " + d + "/" + name + ".pem");
  }

  static void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
      throw std::runtime_error("test CA step failed: " + command);
  }

  TempDir dir_;
};

}  // namespace velmo::test
