#include "storage/json_text.hpp"

#include <string>

namespace velmo::storage {

namespace {

std::string position_text(std::size_t line, std::size_t column) {
  return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where a well-formed text first opens more than kMaxJsonDepth arrays or objects.
// The parser itself has no depth limit and works without recursion, so this check
// runs on text it has already accepted: only strings need care.
std::optional<std::string> depth_error(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  std::size_t line = 1, column = 0;
  for (const char c : text) {
    ++column;
    if (c == '\n') {
      ++line;
      column = 0;
    }
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth)
        return position_text(line, column) + ": nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_json_text(std::string_view text, Json& out) {
  // The parser would skip a byte order mark silently; only white space may surround the value.
  if (text.starts_with("\xEF\xBB\xBF")) return position_text(1, 1) + ": unexpected byte order mark";
  try {
    Json parsed = Json::parse(text.begin(), text.end());
    if (auto deep = depth_error(text)) return deep;
    out = std::move(parsed);
    return std::nullopt;
  } catch (const Json::parse_error& e) {
    // Drop the library's "[json.exception.parse_error.101] " tag; the rest names line and column.
    std::string what = e.what();
    if (const auto end = what.find("] "); what.starts_with("[json.exception") && end != std::string::npos)
      what.erase(0, end + 2);
    return what;
  }
}

}  // namespace velmo::storage
