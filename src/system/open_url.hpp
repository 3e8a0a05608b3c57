#pragma once

#include <string_view>

namespace velmo::system {

inline constexpr std::size_t kMaxUrlBytes = 2048;

// Only web addresses leave the program: "http://" or "https://" in any ASCII case,
// at most 2048 bytes, and no control or white-space character anywhere (which
// also keeps a second argument or a line break from hiding in it).
bool is_openable_url(std::string_view url);

}  // namespace velmo::system
