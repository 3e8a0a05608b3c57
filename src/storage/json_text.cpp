#include "storage/json_text.hpp"

#include <string>

namespace velmo::storage {

namespace {

std::string position_text(std::size_t line, std::size_t column) {
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

std::optional<std::string> parse_json_text(std::string_view text, Json& out) {
  // The parser would skip a byte order mark silently; only white space may surround the value.
  if (text.starts_with("\xEF\xBB\xBF")) return position_text(1, 1) + ": unexpected byte order mark";
  try {
    if (auto shape = json_shape_error(text)) return shape;
    out = Json::parse(text.begin(), text.end());
    return std::nullopt;
  } catch (const Json::exception& e) {
    // Any of the library's errors: a syntax error, but also a number out of range.
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line and column.
    std::string what = e.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string::npos)
      what.erase(0, end + 2);
    return what;
  }
}

}  // namespace velmo::storage
