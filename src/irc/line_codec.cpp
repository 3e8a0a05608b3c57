/*
 * Converts between text and IRC protocol lines in both directions. Outgoing text is filtered,
 * shortened and terminated in the caller's buffer; incoming text is split by parse_line into views
 * held by an IrcLine, which the accessors then search without copying.
 */
#include "irc/line_codec.hpp"

namespace velmo::irc {

void append_wire_line(std::string& out, std::string_view line) {
  // The buffer may already hold earlier lines, as in take_batch, so the limit is measured from
  // here.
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

std::string_view IrcLine::tag(std::string_view key, bool* found) const {
  if (found) *found = false;
  if (!has_tags) return {};
  std::string_view rest = tags;
  while (!rest.empty()) {
    // The first match wins. In "a=1;b" the tag b is found with an empty value, which only `found`
    // tells apart from a missing tag.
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
  // The same IrcLine may be reused, so everything from the previous line is reset first.
  out.tags = out.prefix = out.command = {};
  out.has_tags = out.has_prefix = out.has_trailing = false;
  out.params.clear();

  const auto next_word = [&text]() {
    const std::size_t space = text.find(' ');
    std::string_view word = text.substr(0, space);
    // Runs of spaces are swallowed here, so they produce no empty parameters.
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
    // A colon counts only at the start of a word: "#a :hi there" gives "#a" and "hi there", and a
    // lone ":" gives an empty last parameter.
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
