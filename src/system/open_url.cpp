#include "system/open_url.hpp"

#include "core/json.hpp"
#include "core/text.hpp"

namespace velmo::system {

namespace {

// Unicode's control characters (C0, DEL, C1) and its White_Space property.
bool is_control_or_space(char32_t c) { return is_unicode_control(c) || is_unicode_space(c); }

}  // namespace

bool is_openable_url(std::string_view url) {
  if (url.size() > kMaxUrlBytes) return false;
  if (!starts_with_ascii_nocase(url, "http://") && !starts_with_ascii_nocase(url, "https://")) return false;
  // Malformed UTF-8 is refused outright rather than repaired into another address.
  if (to_valid_utf8(url) != url) return false;
  for (const char32_t c : decode_utf8(url))
    if (is_control_or_space(c)) return false;
  return true;
}

}  // namespace velmo::system
