#pragma once

#include "storage/data_dir.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace velmo::emotes {

// Every wait of the emote catalogue in one place, so tests can shorten them.
struct EmoteTiming {
  std::chrono::milliseconds catalogue_timeout{8000};
  std::chrono::milliseconds image_timeout{20000};
  std::chrono::milliseconds refresh_interval{60000};
};

// Where the catalogue comes from and where its copies go.
struct EmoteConfig {
  std::string community_host;
  std::string community_domain;
  std::uint16_t port = 443;
  // Holds emotes-cache.json and emocache/. Empty: the application data directory
  // of `paths`, looked up at each use like every other file of the core.
  std::filesystem::path data_dir;
  storage::PathEnvironment paths;
  EmoteTiming timing;

  // The build's hosts and web port; the files in the data directory of `paths`.
  static EmoteConfig from_build_settings(storage::PathEnvironment paths);

  std::filesystem::path resolved_data_dir() const;
  std::filesystem::path cache_file() const { return resolved_data_dir() / "emotes-cache.json"; }
  std::filesystem::path image_dir() const { return resolved_data_dir() / "emocache"; }
};

inline constexpr std::string_view kCataloguePath = "/static/config.json";
inline constexpr std::size_t kCatalogueMaxBody = 524288;
inline constexpr std::size_t kImageMaxBody = 8388608;

}  // namespace velmo::emotes
