#pragma once

#include "core/text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::irc {

inline constexpr std::size_t kMaxWireLine = 510;       // bytes before CR LF
inline constexpr std::size_t kMaxInboundLine = 16384;  // bytes including LF

// The bytes that go on the wire for `line`: NUL, CR and LF removed, cut to 510
// bytes on a UTF-8 character boundary, CR LF appended. Text from the user can
// therefore never start a second protocol line.
std::string wire_line(std::string_view line);

// Appends wire_line(line) to `out` without a temporary.
void append_wire_line(std::string& out, std::string_view line);

// Collects received bytes into lines ending in LF. Lines are handed over as they
// were received (LF included); a line that would pass 16384 bytes is an error.
class LineSplitter {
 public:
  // Calls `on_line(std::string_view)` for every complete line in `bytes`. Returns
  // false, and stops, when a line grows past the limit.
  template <class OnLine>
  bool feed(std::string_view bytes, OnLine&& on_line) {
    while (!bytes.empty()) {
      const std::size_t lf = bytes.find('\n');
      if (lf == std::string_view::npos) {
        if (partial_.size() + bytes.size() >= kMaxInboundLine) return false;
        partial_.append(bytes);
        return true;
      }
      if (partial_.size() + lf + 1 > kMaxInboundLine) return false;
      if (partial_.empty()) {
        on_line(bytes.substr(0, lf + 1));
      } else {
        partial_.append(bytes.substr(0, lf + 1));
        on_line(std::string_view(partial_));
        partial_.clear();
      }
      bytes.remove_prefix(lf + 1);
    }
    return true;
  }

 private:
  std::string partial_;
};

// One received line split into its parts. Views point into the line's text, which
// must outlive the parse.
struct IrcLine {
  std::string_view tags;
  bool has_tags = false;
  std::string_view prefix;
  bool has_prefix = false;
  std::string_view command;
  std::vector<std::string_view> params;
  bool has_trailing = false;

  // Parameter `i`, or empty text when it is missing.
  std::string_view param(std::size_t i) const { return i < params.size() ? params[i] : std::string_view(); }
  std::string_view last() const { return params.empty() ? std::string_view() : params.back(); }
  // The value of tag `key` as it stands (no unescaping); found tells whether it exists.
  std::string_view tag(std::string_view key, bool* found = nullptr) const;
  // The prefix up to "!" (all of it without "!"), or "*" when there is no prefix.
  std::string_view source_nick() const;
  // The part of the prefix after the first "@", or empty.
  std::string_view source_host() const;
};

// Parses `text` (trailing CR and LF are dropped first). Returns false for a line
// without command.
bool parse_line(std::string_view text, IrcLine& out);

}  // namespace velmo::irc
