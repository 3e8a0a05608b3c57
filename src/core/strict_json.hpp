#pragma once

#include "core/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Parses one JSON text and refuses an object that names a key twice, which a
// plain parse would silently resolve to the last value, and text nested or sized
// beyond the bounds of json_shape_error. Returns the value, or
// the reason in German-facing form through `error`.
std::optional<Json> parse_json_strict(std::string_view text, std::string* error = nullptr);

}  // namespace velmo
