#include "irc/outbound_text.hpp"

#include <cstdint>

namespace velmo::irc {
namespace {

// Decodes the character at `pos`; invalid bytes count as one character of their own.
std::uint32_t decode_at(std::string_view s, std::size_t pos, std::size_t& length) {
  const auto c = static_cast<unsigned char>(s[pos]);
  const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  length = 1;
  if (extra == 0) return c;
  if (extra < 0 || pos + extra >= s.size()) return 0xFFFD;
  std::uint32_t cp = c & (0x3F >> extra);
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      length = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  length = static_cast<std::size_t>(extra) + 1;
  return cp;
}

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

bool is_control(std::uint32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }

// Length in bytes of the white space at the start of `s`.
std::size_t leading_space(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t len;
    if (!is_white_space(decode_at(s, pos, len))) break;
    pos += len;
  }
  return pos;
}

// Length of `s` without the white space at its end.
std::size_t without_trailing_space(std::string_view s) {
  std::size_t end = 0, pos = 0;
  while (pos < s.size()) {
    std::size_t len;
    const bool space = is_white_space(decode_at(s, pos, len));
    pos += len;
    if (!space) end = pos;
  }
  return end;
}

}  // namespace

std::string_view trim_unicode_space(std::string_view text) {
  text.remove_prefix(leading_space(text));
  return text.substr(0, without_trailing_space(text));
}

bool is_valid_target(std::string_view target) {
  // "PRIVMSG " + target + " :" + the smallest piece (100 bytes) must fit into 510
  // bytes, or the line writer would silently cut the text.
  constexpr std::size_t kMaxTargetBytes = 400;
  if (target.empty() || target.size() > kMaxTargetBytes) return false;
  for (std::size_t pos = 0; pos < target.size();) {
    std::size_t len;
    const std::uint32_t cp = decode_at(target, pos, len);
    if (is_white_space(cp) || is_control(cp)) return false;
    pos += len;
  }
  return true;
}

std::size_t piece_size_for(std::string_view target) { return target.size() >= 300 ? 100 : 400 - target.size(); }

std::vector<std::string> cut_pieces(std::string_view line, std::size_t m) {
  std::vector<std::string> pieces;
  std::string_view rest = line;
  while (rest.size() > m) {
    std::size_t b = m;
    while (b > 0 && (static_cast<unsigned char>(rest[b]) & 0xC0) == 0x80) --b;
    const std::size_t space = b == 0 ? std::string_view::npos : rest.rfind(' ', b - 1);
    const std::size_t cut = (space != std::string_view::npos && space > m / 2) ? space : b;
    if (cut == 0) {
      // Only possible when the text starts with an overlong invalid sequence: take
      // one byte so that the loop always advances.
      pieces.emplace_back(rest.substr(0, 1));
      rest.remove_prefix(1);
      continue;
    }
    const std::string_view head = rest.substr(0, cut);
    const std::string_view piece = head.substr(0, without_trailing_space(head));
    if (!piece.empty()) pieces.emplace_back(piece);
    rest.remove_prefix(cut);
    rest.remove_prefix(leading_space(rest));
  }
  if (!rest.empty()) pieces.emplace_back(rest);
  return pieces;
}

std::vector<std::string> message_pieces(std::string_view text, std::size_t piece_size) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (!line.empty())
      for (auto& piece : cut_pieces(line, piece_size)) out.push_back(std::move(piece));
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

std::string_view first_word(std::string_view line) {
  line = trim_unicode_space(line);
  std::size_t pos = 0;
  while (pos < line.size()) {
    std::size_t len;
    if (is_white_space(decode_at(line, pos, len))) break;
    pos += len;
  }
  return line.substr(0, pos);
}

}  // namespace velmo::irc
