#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmo::web_client {

// Small Unicode helpers for text that came from the network or the page. Input
// is expected to be valid UTF-8 (run outside bytes through to_valid_utf8 first);
// a stray invalid byte counts as one character and is never white space.

// The Unicode White_Space set: tab, line feed, vertical tab, form feed, carriage
// return, space, U+0085, U+00A0, U+1680, U+2000–U+200A, U+2028, U+2029, U+202F,
// U+205F and U+3000.
bool is_unicode_space(char32_t c);

// Decodes UTF-8; an invalid byte becomes U+FFFD.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);
void append_utf8(std::string& out, char32_t c);

// Removes leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view text);

// The number of Unicode characters, not bytes.
std::size_t count_characters(std::string_view text);

}  // namespace velmo::web_client
