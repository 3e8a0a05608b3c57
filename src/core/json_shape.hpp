#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// JSON from outside (page commands, host input, files) is bounded before it is
// parsed: copying, comparing and serialising a parsed value recurse once per level,
// and every member added to an ordered object searches the members before it.
inline constexpr int kMaxJsonDepth = 128;
inline constexpr std::size_t kMaxJsonMembers = 10'000;

// Where `text` first opens more than kMaxJsonDepth arrays or objects, or gives one
// object more than kMaxJsonMembers members, as "parse error at line L, column C: …";
// nothing when it stays within both. One pass over the text, without recursion; the
// text need not be valid JSON (the parser judges that).
std::optional<std::string> json_shape_error(std::string_view text);

}  // namespace velmo
