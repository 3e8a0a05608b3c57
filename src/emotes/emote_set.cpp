/*
 * Turns a catalogue into the JSON sent to the page and into the text of the cache file, and reads
 * that file back. The page's form can also carry the differences from an earlier catalogue.
 * Reading back applies the same checks to codes and file names as the scan of the site, and a file
 * that cannot be used gives no catalogue rather than an error.
 */
#include "emotes/emote_set.hpp"

#include "core/json_shape.hpp"
#include "emotes/image_name.hpp"

#include <fstream>
#include <iterator>

namespace velmo::emotes {

namespace {

// 4 MiB, or 4194304 bytes; a larger file is treated as if there were no cache.
constexpr std::uintmax_t kMaxCacheFileBytes = 4 * 1024 * 1024;

Json table_json(const EmoteTable& table) {
  Json out = Json::object();
  for (const auto& [code, file] : table) out[code] = file;
  return out;
}

}  // namespace

// With {a:1.png, b:2.png} before and {a:3.png, c:4.png} now, added is [c], removed is [b] and
// changed is [a]. A null `previous` leaves all three lists empty but still present.
Json emote_set_json(const Catalogue& current, const Catalogue* previous) {
  Json added = Json::array(), removed = Json::array(), changed = Json::array();
  if (previous) {
    for (const auto& [code, file] : current.emotes) {
      const auto old = previous->emotes.find(code);
      if (old == previous->emotes.end())
        added.push_back(code);
      else if (old->second != file)
        changed.push_back(code);
    }
    for (const auto& [code, file] : previous->emotes)
      if (!current.emotes.contains(code)) removed.push_back(code);
  }
  return Json{{"emotes", table_json(current.emotes)},
              {"base_url", std::string(kLocalBaseUrl)},
              {"remote_base_url", current.remote_base_url},
              {"added", std::move(added)},
              {"removed", std::move(removed)},
              {"changed", std::move(changed)}};
}

std::string cache_file_text(const Catalogue& catalogue) {
  // Here "base_url" holds the remote address, whereas in emote_set_json the same key holds the
  // local one. read_cache_file relies on this meaning.
  return dump_json_pretty(Json{{"base_url", catalogue.remote_base_url}, {"emotes", table_json(catalogue.emotes)}});
}

std::optional<Catalogue> read_cache_file(const std::filesystem::path& file) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // A missing file sets the error code and ends here too. The size is tested before any content is
  // loaded into memory.
  if (ec || size > kMaxCacheFileBytes) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  // Tested before the parse, so that text beyond the shape limits never reaches the parser.
  if (json_shape_error(text)) return std::nullopt;
  // With exceptions switched off, a syntax error yields a discarded value, which is not an object
  // and so fails the next test.
  const Json json = Json::parse(text, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  const auto base = json.find("base_url");
  const auto emotes = json.find("emotes");
  if (base == json.end() || !base->is_string() || emotes == json.end() || !emotes->is_object()) return std::nullopt;
  Catalogue catalogue;
  catalogue.remote_base_url = base->get<std::string>();
  for (const auto& [code, name] : emotes->items()) {
    // Unusable entries and those beyond the limit are skipped one by one, so a single bad entry
    // does not cost the whole cache.
    if (!name.is_string() || catalogue.emotes.size() >= kMaxEmotes) continue;
    const std::string file_name = name.get<std::string>();
    if (is_valid_emote_code(code) && is_valid_image_name(file_name)) catalogue.emotes[code] = file_name;
  }
  // A catalogue without emotes counts as no cache, so callers that get one can rely on at least
  // one entry.
  if (catalogue.emotes.empty()) return std::nullopt;
  return catalogue;
}

}  // namespace velmo::emotes
