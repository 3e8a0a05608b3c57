#include "history/search_text.hpp"

#include "core/text.hpp"

namespace velmo::history {

std::string full_text_query(std::string_view typed) {
  std::string query;
  std::size_t pos = 0;
  while (pos < typed.size()) {
    while (pos < typed.size()) {
      const Utf8Char c = decode_utf8_at(typed, pos);
      if (!is_unicode_space(c.code)) break;
      pos += c.length;
    }
    const std::size_t start = pos;
    while (pos < typed.size()) {
      const Utf8Char c = decode_utf8_at(typed, pos);
      if (is_unicode_space(c.code)) break;
      pos += c.length;
    }
    if (pos == start) break;
    if (!query.empty()) query += ' ';
    query += '"';
    for (const char c : typed.substr(start, pos - start)) {
      if (c == '"') query += '"';
      query += c;
    }
    query += "\"*";
  }
  return query;
}

std::vector<TextPart> marked_parts(std::string_view marked, std::string_view original) {
  if (original.find_first_of("\x10\x12") != std::string_view::npos) return {{std::string(original), false}};
  std::vector<TextPart> parts;
  bool hit = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= marked.size(); ++i) {
    const bool end = i == marked.size();
    if (!end && marked[i] != kHitStart[0] && marked[i] != kHitEnd[0]) continue;
    if (i > start) parts.push_back({std::string(marked.substr(start, i - start)), hit});
    if (!end) hit = marked[i] == kHitStart[0];
    start = i + 1;
  }
  return parts;
}

}  // namespace velmo::history
