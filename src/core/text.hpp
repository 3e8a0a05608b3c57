#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo {

// Every rule about text in one place: UTF-8 from servers, files and the page, the
// Unicode white-space and control sets, and ASCII case for protocol words.

// One character at a position. An ill-formed sequence is U+FFFD with the length
// of its "maximal subpart" (the longest start of a well-formed sequence it has,
// at least one byte), as lossy decoders usually count it.
struct Utf8Char {
  char32_t code;
  std::size_t length;
  bool valid;
};
Utf8Char decode_utf8_at(std::string_view text, std::size_t pos);

bool is_valid_utf8(std::string_view bytes);
// Replaces every ill-formed sequence by one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

std::u32string decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t c);
std::string encode_utf8(std::u32string_view text);

// The largest position <= `limit` that does not split a UTF-8 character.
std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t limit);
// The number of characters, not bytes; an ill-formed sequence counts as one.
std::size_t count_characters(std::string_view text);
// The first `max_chars` characters of `text`; never splits a character.
std::string_view first_characters(std::string_view text, std::size_t max_chars);

// The Unicode White_Space set: tab, line feed, vertical tab, form feed, carriage
// return, space, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
constexpr bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}
// The C0 and C1 control characters and DEL.
constexpr bool is_unicode_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

// Without the Unicode white space at its start, at its end, or at either end.
std::string_view trim_unicode_start(std::string_view text);
std::string_view trim_unicode_end(std::string_view text);
std::string_view trim_unicode(std::string_view text);

// The value of a three-digit code ("001" to "999", as IRC numerics are written),
// or -1 for anything else.
constexpr int three_digit_code(std::string_view word) {
  if (word.size() != 3) return -1;
  int value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Protocol words, nicks, host names and URL schemes compare without regard to
// ASCII case only; other bytes, UTF-8 included, must match exactly. Nothing here
// allocates except the copy `ascii_lower(text)` asks for.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

constexpr bool equals_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

constexpr bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ascii_nocase(text.substr(0, prefix.size()), prefix);
}

// Whether `text` holds `word` in any ASCII case.
constexpr bool contains_ascii_nocase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i)
    if (equals_ascii_nocase(text.substr(i, word.size()), word)) return true;
  return false;
}

}  // namespace velmo
