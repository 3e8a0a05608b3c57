#include "connection/trust_store.hpp"

#include "core/json.hpp"
#include "storage/atomic_write.hpp"
#include "storage/read_file.hpp"

namespace velmo::connection {

std::variant<TrustedCertificates, std::string> TrustStore::read() const {
  const storage::FileRead file = storage::read_whole_file(file_);
  if (file.state == storage::FileRead::State::missing) return TrustedCertificates{};
  if (file.state == storage::FileRead::State::failed) return "Zertifikatsspeicher nicht lesbar: " + file.error;
  const std::string& text = file.content;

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
