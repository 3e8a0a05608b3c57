#include "irc/line_codec.hpp"

namespace velmo::irc {

std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  std::size_t pos = limit;
  // Continuation bytes (10xxxxxx) never start a character.
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

void append_wire_line(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  for (const char c : line)
    if (c != '\0' && c != '\r' && c != '\n') out += c;
  const std::string_view cleaned(out.data() + start, out.size() - start);
  if (cleaned.size() > kMaxWireLine) out.resize(start + utf8_boundary_at_or_before(cleaned, kMaxWireLine));
  out += "\r\n";
}

std::string wire_line(std::string_view line) {
  std::string out;
  out.reserve(line.size() + 2);
  append_wire_line(out, line);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    // Plain ASCII is by far the common case: skip it eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      __builtin_memcpy(&word, p, 8);
      if (word & 0x8080808080808080ULL) break;
      p += 8;
    }
    if (p >= end) break;
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int extra;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    if (end - p <= extra) return false;
    for (int i = 1; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    p += extra + 1;
  }
  return true;
}

std::string_view IrcLine::tag(std::string_view key, bool* found) const {
  if (found) *found = false;
  if (!has_tags) return {};
  std::string_view rest = tags;
  while (!rest.empty()) {
    const std::size_t semi = rest.find(';');
    const std::string_view item = rest.substr(0, semi);
    const std::size_t eq = item.find('=');
    const std::string_view name = item.substr(0, eq);
    if (name == key) {
      if (found) *found = true;
      return eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1);
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return {};
}

std::string_view IrcLine::source_nick() const {
  if (!has_prefix) return "*";
  return prefix.substr(0, prefix.find('!'));
}

std::string_view IrcLine::source_host() const {
  const std::size_t at = prefix.find('@');
  return at == std::string_view::npos ? std::string_view() : prefix.substr(at + 1);
}

bool parse_line(std::string_view text, IrcLine& out) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  out.tags = out.prefix = out.command = {};
  out.has_tags = out.has_prefix = out.has_trailing = false;
  out.params.clear();

  const auto next_word = [&text]() {
    const std::size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return word;
  };
  if (text.starts_with('@')) {
    text.remove_prefix(1);
    out.tags = next_word();
    out.has_tags = true;
  }
  if (text.starts_with(':')) {
    text.remove_prefix(1);
    out.prefix = next_word();
    out.has_prefix = true;
  }
  out.command = next_word();
  if (out.command.empty()) return false;
  while (!text.empty()) {
    if (text.front() == ':') {
      out.params.push_back(text.substr(1));
      out.has_trailing = true;
      break;
    }
    out.params.push_back(next_word());
  }
  return true;
}

}  // namespace velmo::irc
