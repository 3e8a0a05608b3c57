#pragma once

#include "update/version.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmo::update {

// "VelmoChat_Duzovu_": every installer's name starts so.
inline constexpr std::string_view kInstallerPrefix = "VelmoChat_Duzovu_";

// One installer of a channel: its version and its file name as listed.
struct Release {
  Version version;
  std::string file_name;
};

// The installers a channel's directory listing links to: only links of the
// exact form prefix + version + suffix count (no folders, hosts or other
// suffixes). Newest first, each version once.
std::vector<Release> parse_release_listing(std::string_view html, std::string_view suffix);

}  // namespace velmo::update
