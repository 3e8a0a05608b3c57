#pragma once

#include "core/text.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace velmo {

// Objects keep their members in insertion order, so payloads and files list their
// fields in the documented order.
using Json = nlohmann::ordered_json;

// Serialises compactly. Text from outside may hold invalid UTF-8; it becomes
// U+FFFD instead of throwing.
std::string dump_json(const Json& value);

// Two-space indentation, as every file the core writes (but the window geometry).
std::string dump_json_pretty(const Json& value);

}  // namespace velmo
