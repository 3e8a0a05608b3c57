#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velmo {

// Writes JSON text straight into a string, for the events that are sent most
// (chat lines): the same text `dump_json` gives for the same values, without
// building a tree first.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  JsonWriter& begin_object() {
    out_ += '{';
    first_ = true;
    return *this;
  }
  JsonWriter& end_object() {
    out_ += '}';
    return *this;
  }
  JsonWriter& key(std::string_view name);
  JsonWriter& string(std::string_view text);
  JsonWriter& number(std::int64_t value);
  JsonWriter& null() {
    out_ += "null";
    return *this;
  }
  JsonWriter& boolean(bool value) {
    out_ += value ? "true" : "false";
    return *this;
  }

 private:
  std::string& out_;
  bool first_ = true;
};

// `text` as a JSON string, escaped as `dump_json` escapes it; invalid UTF-8
// becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

}  // namespace velmo
