/*
 * Checks the shape of the text first, then parses it with a callback that keeps one key set per
 * open object on a stack, so a repeated key is noticed while parsing and reported afterwards.
 */
#include "core/strict_json.hpp"

#include "core/json_shape.hpp"

#include <set>
#include <vector>

namespace velmo {

std::optional<Json> parse_json_strict(std::string_view text, std::string* error) {
  if (auto shape = json_shape_error(text)) {
    if (error) *error = std::move(*shape);
    return std::nullopt;
  }
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  const Json::parser_callback_t check = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        open_objects.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        // A failed insert means the innermost object already has this key: {"a":1,"a":2} is
        // caught, {"a":{"a":1}} is not. The first repeat found is the one reported.
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second && duplicate.empty())
          duplicate = parsed.get<std::string>();
        break;
      default:
        break;
    }
    // Keeps the value and lets the parse run on, so a later syntax error is reported instead of
    // the repeated key.
    return true;
  };
  try {
    Json value = Json::parse(text.begin(), text.end(), check);
    if (!duplicate.empty()) {
      if (error) *error = "Schlüssel doppelt angegeben: " + to_valid_utf8(duplicate);
      return std::nullopt;
    }
    return value;
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
}

}  // namespace velmo
