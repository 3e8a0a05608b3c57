#include "emotes/image_name.hpp"

#include "core/text.hpp"

namespace velmo::emotes {

namespace {

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && equals_ascii_nocase(text.substr(text.size() - suffix.size()), suffix);
}

bool allowed_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

}  // namespace

bool is_valid_image_name(std::string_view name) {
  if (name.size() < 4 || name.size() > 100 || name.front() == '.') return false;
  for (char c : name)
    if (!allowed_character(c)) return false;
  return ends_with_ignoring_case(name, ".png") || ends_with_ignoring_case(name, ".gif") ||
         ends_with_ignoring_case(name, ".webp");
}

std::string_view image_content_type(std::string_view name) {
  if (ends_with_ignoring_case(name, ".gif")) return "image/gif";
  if (ends_with_ignoring_case(name, ".webp")) return "image/webp";
  return "image/png";
}

}  // namespace velmo::emotes
