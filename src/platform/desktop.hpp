#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmo::platform {

// Opens `uri` with the desktop's default handler for its scheme through GIO; no
// shell and no command line is involved. Returns the system's reason on failure.
std::optional<std::string> launch_default_for_uri(const std::string& uri);

// The family name of every font fontconfig knows (one per font face).
std::vector<std::string> font_family_names();

}  // namespace velmo::platform
