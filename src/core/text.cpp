/*
 * Decodes, repairs, measures and trims UTF-8 without any shared state. One decoder reads a single
 * character at a byte position, and the validating, converting, counting and trimming functions
 * step through the text by the length it returns. The functions that return a view point into the
 * caller's bytes, so those bytes must outlive the result.
 */
#include "core/text.hpp"

#include <cstdint>
#include <cstring>

namespace velmo {

// The position must lie inside the text, because the first byte is read unchecked; the loops here
// test it before each call.
Utf8Char decode_utf8_at(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len;
  // Allowed range of the second byte only. Some lead bytes narrow it below; later bytes may be
  // anything from 0x80 to 0xBF.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t code;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    code = b0 & 0x0F;
    // No overlong forms and no surrogates.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    code = b0 & 0x07;
    // No overlong forms and nothing beyond U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {0xFFFD, 1, false};
  }
  // Each continuation byte adds six bits. For E2 82 AC the code goes from 0x2 to 0x82 to 0x20AC.
  // The loop stops at the first byte that does not fit, which is left for the next call.
  std::size_t k = 1;
  for (; k < len && i + k < s.size(); ++k) {
    const unsigned char b = byte(i + k);
    if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) break;
    code = (code << 6) | (b & 0x3F);
  }
  // A cut-off E2 82 at the end of the text gives length 2. The length is at least 1 even for bad
  // input, so loops that add it always make progress.
  if (k != len) return {0xFFFD, k, false};
  return {code, len, true};
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Plain ASCII is by far the common case: skip it eight bytes at a time.
    while (bytes.size() - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // The mask tests the top bit of all eight bytes at once, so the result does not depend on
      // byte order.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    // The fast loop can end exactly at the end, for instance after 16 ASCII bytes, and decoding
    // there would read out of bounds.
    if (i >= bytes.size()) break;
    const Utf8Char c = decode_utf8_at(bytes, i);
    if (!c.valid) return false;
    i += c.length;
  }
  return true;
}

std::string to_valid_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Char c = decode_utf8_at(bytes, i);
    if (c.valid)
      out.append(bytes.substr(i, c.length));
    else
      out += "\xEF\xBF\xBD";
    i += c.length;
  }
  return out;
}

std::u32string decode_utf8(std::string_view text) {
  std::u32string out;
  // One slot per byte is an upper bound, since each decoded character uses up at least one byte.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

// Expects a Unicode scalar value; its size picks one to four bytes. U+20AC takes the three-byte
// branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string encode_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

std::size_t utf8_boundary_at_or_before(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  // For the bytes 61 C3 A9 and limit 2, the byte at 2 is a continuation byte, so the result is 1
  // and the two-byte character is left out whole.
  std::size_t pos = limit;
  // Continuation bytes (10xxxxxx) never start a character.
  while (pos > 0 && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) i += decode_utf8_at(text, i).length;
  return count;
}

std::string_view first_characters(std::string_view text, std::size_t max_chars) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < max_chars; ++count) i += decode_utf8_at(text, i).length;
  return text.substr(0, i);
}

std::string_view trim_unicode_start(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = decode_utf8_at(text, begin);
    // An ill-formed sequence decodes to U+FFFD, which is not white space, so trimming stops there
    // and keeps it.
    if (!is_unicode_space(c.code)) break;
    begin += c.length;
  }
  return text.substr(begin);
}

std::string_view trim_unicode_end(std::string_view text) {
  // Walk forward once and remember where the last non-space character ended.
  std::size_t end = 0;
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8_at(text, i);
    i += c.length;
    if (!is_unicode_space(c.code)) end = i;
  }
  return text.substr(0, end);
}

std::string_view trim_unicode(std::string_view text) { return trim_unicode_end(trim_unicode_start(text)); }

}  // namespace velmo
