/*
 * Reads the emote table and the image location out of a loosely written configuration document.
 * Both entry points decode the document to code points, let a cursor jump to a key and read on
 * from there, so the rest of the document need not be well formed. Values are encoded back to
 * UTF-8 and checked before they are returned. A broken table ends in a failure, while a missing or
 * refused location falls back to a default folder.
 */
#include "emotes/catalogue_scanner.hpp"

#include "core/text.hpp"
#include "emotes/image_name.hpp"

#include <algorithm>
#include <optional>
#include <vector>

namespace velmo::emotes {

namespace {

using web_client::Failure;
using web_client::Stage;

// Counted in code points after entity decoding, not in bytes.
constexpr std::size_t kMaxCodeCharacters = 32;

bool is_word_character(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

// A cursor over the document's characters that knows just enough syntax.
//
// Every occurrence of a key may start a skip over white space and comments, and
// many occurrences may reach the same unterminated comment or the same long run
// of space. So comment ends are looked up in an index made once, and where a skip
// from a position ended is remembered: each character is then skipped only once.
class Scanner {
 public:
  // Keeps only a view, so the decoded text must outlive the scanner. The single pass stores both
  // position lists in ascending order, which the binary search in next_in relies on.
  explicit Scanner(std::u32string_view text) : text_(text), skip_end_(text.size(), kUnknown) {
    for (std::size_t at = 0; at < text_.size(); ++at) {
      if (text_[at] == U'\n') line_ends_.push_back(at);
      if (text_[at] == U'*' && at + 1 < text_.size() && text_[at + 1] == U'/') comment_ends_.push_back(at);
    }
  }

  bool at_end() const { return pos_ >= text_.size(); }
  // Valid only while at_end() is false; callers test that first.
  char32_t peek() const { return text_[pos_]; }
  void advance() { ++pos_; }

  // Skips white space and both kinds of comment.
  void skip_space() {
    std::vector<std::size_t> visited;
    while (pos_ < text_.size()) {
      // An earlier skip already passed this position, so its end point is taken over instead of
      // walking again.
      if (skip_end_[pos_] != kUnknown) {
        pos_ = skip_end_[pos_];
        break;
      }
      visited.push_back(pos_);
      if (is_unicode_space(text_[pos_])) {
        ++pos_;
      } else if (starts_with(U"//")) {
        const std::size_t end = next_in(line_ends_, pos_ + 2);
        pos_ = end == std::u32string_view::npos ? text_.size() : end + 1;
      } else if (starts_with(U"/*")) {
        const std::size_t end = next_in(comment_ends_, pos_ + 2);
        pos_ = end == std::u32string_view::npos ? text_.size() : end + 2;
      } else {
        break;
      }
    }
    for (const std::size_t at : visited) skip_end_[at] = pos_;
  }

  // Moves just past the colon of the first occurrence of `key` that stands alone
  // (not the tail of a longer word), may be quoted, and is followed by a colon.
  bool find_key(std::u32string_view key) {
    // Searches from the start of the text, wherever the cursor was. An occurrence that fails a
    // test only moves the search one character on.
    for (std::size_t at = text_.find(key); at != std::u32string_view::npos; at = text_.find(key, at + 1)) {
      // Rejects the tail of a longer word, such as "myemojis". A longer word that begins with the
      // key fails below instead, because no colon follows the key directly.
      if (at > 0 && is_word_character(text_[at - 1])) continue;
      pos_ = at + key.size();
      if (!at_end() && (peek() == U'"' || peek() == U'\'')) advance();
      skip_space();
      if (!at_end() && peek() == U':') {
        advance();
        return true;
      }
    }
    return false;
  }

  // A string in either quote; "\n", "\r", "\t" are the control characters, any
  // other escaped character stands for itself. A raw line feed ends nothing: it
  // makes the string unreadable.
  std::optional<std::u32string> read_string() {
    if (at_end() || (peek() != U'"' && peek() != U'\'')) return std::nullopt;
    const char32_t quote = peek();
    advance();
    std::u32string out;
    while (!at_end()) {
      const char32_t c = peek();
      advance();
      // Only the quote that opened the string closes it, so "it's" in double quotes is read whole.
      if (c == quote) return out;
      if (c == U'\n') return std::nullopt;
      if (c != U'\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the last character has nothing to escape, so the string counts as
      // unterminated.
      if (at_end()) return std::nullopt;
      const char32_t escaped = peek();
      advance();
      out.push_back(escaped == U'n' ? U'\n' : escaped == U'r' ? U'\r' : escaped == U't' ? U'\t' : escaped);
    }
    return std::nullopt;
  }

 private:
  static constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);

  bool starts_with(std::u32string_view s) const { return text_.substr(pos_, s.size()) == s; }

  // The first of the sorted positions at or after `from`.
  static std::size_t next_in(const std::vector<std::size_t>& positions, std::size_t from) {
    const auto it = std::lower_bound(positions.begin(), positions.end(), from);
    return it == positions.end() ? std::u32string_view::npos : *it;
  }

  std::u32string_view text_;
  std::size_t pos_ = 0;
  std::vector<std::size_t> line_ends_, comment_ends_;
  std::vector<std::size_t> skip_end_;
};

// Copies the pieces between hits into a new string. The search goes on behind each hit in the old
// text, so inserted text is never searched again. `from` must not be empty, or the loop would not
// advance.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t at = 0;
  for (auto hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
    out.append(text, at, hit - at).append(to);
    at = hit + from.size();
  }
  out.append(text, at);
  text = std::move(out);
}

bool is_location_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_';
}

// The small character set also shuts out ':', '@', '?' and '%', and so ports, user names, queries
// and percent escapes. ".." is refused because it could climb out of the folder.
bool is_safe_location(std::string_view text) {
  for (char c : text)
    if (!is_location_character(c)) return false;
  return text.find("..") == std::string_view::npos;
}

// Returns a full https URL, or nothing when the location is refused. An https location must name a
// host on the community domain; anything else is treated as a path on the community host.
std::optional<std::string> accepted_location(std::string_view location, std::string_view community_host,
                                             std::string_view community_domain) {
  constexpr std::string_view kHttps = "https://";
  if (location.substr(0, kHttps.size()) == kHttps) {
    const std::string_view rest = location.substr(kHttps.size());
    const std::string_view host = rest.substr(0, rest.find('/'));
    // The leading dot forces a match on a whole label: for the domain "site.test", "img.site.test"
    // passes and "mysite.test" does not.
    const std::string dotted = "." + std::string(community_domain);
    const bool on_domain =
        host == community_domain || (host.size() > dotted.size() && host.substr(host.size() - dotted.size()) == dotted);
    if (!on_domain || !is_safe_location(rest)) return std::nullopt;
    return std::string(location);
  }
  if (!is_safe_location(location)) return std::nullopt;
  while (!location.empty() && location.front() == '/') location.remove_prefix(1);
  return "https://" + std::string(community_host) + "/" + std::string(location);
}

}  // namespace

bool is_valid_emote_code(std::string_view code) {
  // Decoded first so that the limit and the white-space test apply to characters; a code of 32
  // four-byte characters is still accepted.
  const std::u32string chars = decode_utf8(code);
  if (chars.empty() || chars.size() > kMaxCodeCharacters) return false;
  for (char32_t c : chars)
    if (is_unicode_space(c)) return false;
  return true;
}

std::string decode_code_entities(std::string code) {
  replace_all(code, "&gt;", ">");
  replace_all(code, "&lt;", "<");
  replace_all(code, "&quot;", "\"");
  replace_all(code, "&#39;", "'");
  // Last, so that its result is not decoded again: "&amp;gt;" becomes "&gt;" and not ">".
  replace_all(code, "&amp;", "&");
  return code;
}

web_client::Result<EmoteTable> scan_emote_table(std::string_view document) {
  const std::u32string text = decode_utf8(document);
  Scanner scanner(text);
  if (!scanner.find_key(U"emojis")) return Failure{Stage::response, "Abschnitt emojis fehlt"};
  scanner.skip_space();
  if (scanner.at_end() || scanner.peek() != U'{') return Failure{Stage::response, "Abschnitt emojis ist kein Objekt"};
  scanner.advance();

  EmoteTable table;
  for (;;) {
    scanner.skip_space();
    if (scanner.at_end()) return Failure{Stage::response, "Abschnitt emojis nicht abgeschlossen"};
    // Commas are skipped wherever an entry could start, so leading, doubled, trailing and missing
    // ones are all accepted.
    if (scanner.peek() == U',') {
      scanner.advance();
      continue;
    }
    // The rest of the document is not read, so errors behind the closing brace do not matter.
    if (scanner.peek() == U'}') break;
    const auto code = scanner.read_string();
    if (!code) return Failure{Stage::response, "Ungültiger Emoticon-Code"};
    scanner.skip_space();
    if (scanner.at_end() || scanner.peek() != U':') return Failure{Stage::response, "Doppelpunkt fehlt"};
    scanner.advance();
    scanner.skip_space();
    const auto file = scanner.read_string();
    if (!file) return Failure{Stage::response, "Ungültiger Dateiname"};

    std::string decoded = decode_code_entities(encode_utf8(*code));
    std::string file_name = encode_utf8(*file);
    // Both strings are already consumed here, so a bad entry can be dropped and the cursor stands
    // at the next one. Broken syntax gives no such footing and ends the scan above.
    if (!is_valid_emote_code(decoded) || !is_valid_image_name(file_name)) continue;
    // Reads on when the table is full, so an unterminated section still fails. Below the limit, a
    // code that appears twice keeps its last file.
    if (table.size() >= kMaxEmotes) continue;
    table[std::move(decoded)] = std::move(file_name);
  }
  // An empty table is a failure, which lets the caller keep its cached catalogue instead.
  if (table.empty()) return Failure{Stage::response, "Keine Emoticons gefunden"};
  return table;
}

std::string emoji_location(std::string_view document, std::string_view community_host,
                           std::string_view community_domain) {
  const std::u32string text = decode_utf8(document);
  Scanner scanner(text);
  std::string location;
  if (scanner.find_key(U"emojiLocation")) {
    scanner.skip_space();
    // The trimmed view points into a temporary string, so it must be copied within this same
    // statement.
    if (const auto value = scanner.read_string()) location = std::string(trim_unicode(encode_utf8(*value)));
  }
  // Covers a missing key, a value that is not a readable string, and one that is blank after
  // trimming.
  if (location.empty()) location = "static/emocache/";
  std::string result = accepted_location(location, community_host, community_domain)
                           .value_or("https://" + std::string(community_host) + "/static/emocache/");
  if (result.back() != '/') result.push_back('/');
  return result;
}

}  // namespace velmo::emotes
