/*
 * Prepares user text for sending: checks the target, works out how many bytes fit beside it, and
 * cuts each line of the text to that size. message_pieces separates and trims the lines and leaves
 * the cutting to cut_pieces. Sizes are in bytes, while cuts respect UTF-8 characters.
 */
#include "irc/outbound_text.hpp"

#include "core/text.hpp"

namespace velmo::irc {

bool is_valid_target(std::string_view target) {
  // "PRIVMSG " + target + " :" + the smallest piece (100 bytes) must fit into 510
  // bytes, or the line writer would silently cut the text.
  constexpr std::size_t kMaxTargetBytes = 400;
  if (target.empty() || target.size() > kMaxTargetBytes) return false;
  for (std::size_t pos = 0; pos < target.size();) {
    const Utf8Char c = decode_utf8_at(target, pos);
    if (is_unicode_space(c.code) || is_unicode_control(c.code)) return false;
    pos += c.length;
  }
  return true;
}

// "#velmo" leaves 394 bytes. From 300 bytes on the result stays at 100, which also keeps the
// subtraction from wrapping for targets over 400.
std::size_t piece_size_for(std::string_view target) { return target.size() >= 300 ? 100 : 400 - target.size(); }

std::vector<std::string> cut_pieces(std::string_view line, std::size_t m) {
  std::vector<std::string> pieces;
  std::string_view rest = line;
  while (rest.size() > m) {
    std::size_t b = m;
    b = utf8_boundary_at_or_before(rest, b);
    // The search starts below b, and b of 0 is excluded because b - 1 would wrap.
    const std::size_t space = b == 0 ? std::string_view::npos : rest.rfind(' ', b - 1);
    // A space in the first half is ignored to avoid very short pieces: with m = 100, a space at 80
    // is used, one at 40 is not.
    const std::size_t cut = (space != std::string_view::npos && space > m / 2) ? space : b;
    if (cut == 0) {
      // Only possible when the text starts with an overlong invalid sequence: take
      // one byte so that the loop always advances.
      pieces.emplace_back(rest.substr(0, 1));
      rest.remove_prefix(1);
      continue;
    }
    const std::string_view head = rest.substr(0, cut);
    const std::string_view piece = trim_unicode_end(head);
    if (!piece.empty()) pieces.emplace_back(piece);
    rest.remove_prefix(cut);
    // Drops the space at the cut, so the next piece starts with a word.
    rest = trim_unicode_start(rest);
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
    line = trim_unicode(line);
    if (!line.empty())
      for (auto& piece : cut_pieces(line, piece_size)) out.push_back(std::move(piece));
    // Without a further LF this was the last line; "a\n\nb" has given "a" and "b" by then.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return out;
}

std::string_view first_word(std::string_view line) {
  line = trim_unicode(line);
  std::size_t pos = 0;
  while (pos < line.size()) {
    const Utf8Char c = decode_utf8_at(line, pos);
    if (is_unicode_space(c.code)) break;
    pos += c.length;
  }
  return line.substr(0, pos);
}

}  // namespace velmo::irc
