#pragma once

#include "core/json.hpp"
#include "core/json_shape.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmo::storage {

// Parses exactly one JSON value of any kind, surrounded only by space, tab, line
// feed and carriage return, nested at most kMaxJsonDepth levels with at most
// kMaxJsonMembers members per object. On failure returns
// the parser's description, which names line and column. Members keep their order.
std::optional<std::string> parse_json_text(std::string_view text, Json& out);

}  // namespace velmo::storage
