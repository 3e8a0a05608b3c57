#include "core/json_shape.hpp"

#include <vector>

namespace velmo {

std::optional<std::string> json_shape_error(std::string_view text) {
  // One entry per open container: whether it is an object, and its member count.
  struct Open {
    bool object;
    std::size_t members;
  };
  std::vector<Open> open;
  bool in_string = false;
  bool escaped = false;
  std::size_t line = 1, column = 0;
  const auto at = [&](std::string_view what) {
    return "parse error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
           std::string(what);
  };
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
      if (open.size() >= static_cast<std::size_t>(kMaxJsonDepth))
        return at("nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels");
      open.push_back({c == '{', 0});
    } else if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
    } else if (c == ':' && !open.empty() && open.back().object) {
      if (++open.back().members > kMaxJsonMembers)
        return at("more than " + std::to_string(kMaxJsonMembers) + " members in one object");
    }
  }
  return std::nullopt;
}

}  // namespace velmo
