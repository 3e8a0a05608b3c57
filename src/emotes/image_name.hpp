#pragma once

#include <string_view>

namespace velmo::emotes {

// The one rule for image file names, used by the catalogue, the cache cleaner and
// the scheme responder: 4 to 100 bytes of ASCII letters, digits, "-", "." and "_",
// not starting with "." and ending in ".png", ".gif" or ".webp" (any letter case).
// Such a name can never leave the cache directory.
bool is_valid_image_name(std::string_view name);

// "image/gif", "image/webp", else "image/png", by the name's ending.
std::string_view image_content_type(std::string_view name);

}  // namespace velmo::emotes
