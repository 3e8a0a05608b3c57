#pragma once

#include "core/json.hpp"
#include "emotes/catalogue_scanner.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::emotes {

// Where the web view loads emote pictures from: the emote scheme.
inline constexpr std::string_view kLocalBaseUrl = "emote://localhost/";

// One state of the site's catalogue: the table and where its images live.
struct Catalogue {
  std::string remote_base_url;
  EmoteTable emotes;
  bool operator==(const Catalogue&) const = default;
};

// The EmoteSet record: the table, both base addresses and what changed against
// `previous` (all three lists empty without one), each list in byte order.
Json emote_set_json(const Catalogue& current, const Catalogue* previous);

// The cache file's content: {"base_url", "emotes"}, pretty-printed.
std::string cache_file_text(const Catalogue& catalogue);

// Reads emotes-cache.json. A missing, unreadable or unparsable file, or one
// whose table is empty, is no cache. Entries breaking the table rules are
// dropped, because the file names become paths inside the image cache.
std::optional<Catalogue> read_cache_file(const std::filesystem::path& file);

}  // namespace velmo::emotes
