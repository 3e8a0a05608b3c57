#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velmo::history {

// The full-text query for what the listener typed: every word must occur, each
// as the start of a word ("jor" finds "Jörg"). Each word is quoted, so nothing the
// listener types is read as the index's query syntax. Empty for no words.
std::string full_text_query(std::string_view typed);

// Marks the index puts around each hit; control characters that IRC formatting
// does not use.
inline constexpr std::string_view kHitStart = "\x10";
inline constexpr std::string_view kHitEnd = "\x12";

struct TextPart {
  std::string text;
  bool hit = false;

  bool operator==(const TextPart&) const = default;
};

// Cuts a marked text into its parts. A line that holds a mark character of its
// own cannot be told apart from the marks: it comes back whole, unmarked, as
// `original`.
std::vector<TextPart> marked_parts(std::string_view marked, std::string_view original);

}  // namespace velmo::history
