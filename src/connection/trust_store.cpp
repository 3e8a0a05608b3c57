/*
 * Loads and saves the map of endpoint keys to fingerprints as one flat JSON object. A missing file
 * reads as an empty map; a failed read or malformed content comes back as error text. Writing
 * replaces the whole content, so a caller changing one entry must pass the full map.
 */
#include "connection/trust_store.hpp"

#include "core/json.hpp"
#include "storage/atomic_write.hpp"
#include "storage/json_text.hpp"
#include "storage/read_file.hpp"

namespace velmo::connection {

std::variant<TrustedCertificates, std::string> TrustStore::read() const {
  const storage::FileRead file = storage::read_whole_file(file_);
  if (file.state == storage::FileRead::State::missing) return TrustedCertificates{};
  if (file.state == storage::FileRead::State::failed) return "Zertifikatsspeicher nicht lesbar: " + file.error;
  const std::string& text = file.content;

  Json document;
  if (auto error = storage::parse_json_text(text, document)) return "Zertifikatsspeicher unlesbar: " + *error;
  if (!document.is_object()) return std::string("Zertifikatsspeicher unlesbar: kein JSON-Objekt");
  TrustedCertificates entries;
  for (auto it = document.begin(); it != document.end(); ++it) {
    // One value that is not text rejects the whole file; skipping it would lose that entry at the
    // next write.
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
