#include "connection/trust_store.hpp"

#include "core/json.hpp"
#include "storage/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmo::connection {

std::variant<TrustedCertificates, std::string> TrustStore::read() const {
  const auto failed = [](int error) {
    return "Zertifikatsspeicher nicht lesbar: " + std::generic_category().message(error);
  };
  const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return TrustedCertificates{};
    return failed(errno);
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return failed(error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);

  Json document;
  try {
    document = Json::parse(text);
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string::npos)
      what.erase(0, end + 2);
    return "Zertifikatsspeicher unlesbar: " + what;
  }
  if (!document.is_object()) return std::string("Zertifikatsspeicher unlesbar: kein JSON-Objekt");
  TrustedCertificates entries;
  for (auto it = document.begin(); it != document.end(); ++it) {
    if (!it->is_string()) return "Zertifikatsspeicher unlesbar: Wert für " + to_valid_utf8(it.key()) + " ist kein Text";
    entries[it.key()] = it->get<std::string>();
  }
  return entries;
}

std::optional<std::string> TrustStore::write(const TrustedCertificates& entries) const {
  Json document = Json::object();
  for (const auto& [endpoint, fingerprint] : entries) document[endpoint] = fingerprint;
  return storage::atomic_write(file_, dump_json_pretty(document) + "\n");
}

}  // namespace velmo::connection
