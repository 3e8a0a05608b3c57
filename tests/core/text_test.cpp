#include "core/text.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

// Every way UTF-8 from outside can be broken, through each reader of the one module.
TEST(Text, Utf8DecodeValidateReplaceAndCount) {
  const std::string fffd = "\xEF\xBF\xBD";
  const struct {
    const char* name;
    std::string input;
    bool valid;
    std::string replaced;
    std::size_t characters;
  } cases[] = {
      {"ASCII past the eight-byte skip", "plain ascii text that is long enough", true,
       "plain ascii text that is long enough", 36},
      {"two, three and four bytes", "grüße 🌻", true, "grüße 🌻", 7},
      {"Latin-1 byte", "caf\xE9", false, "caf" + fffd, 4},
      {"lone continuation byte", "a\x80z", false, "a" + fffd + "z", 3},
      {"overlong slash", "\xC0\xAF", false, fffd + fffd, 2},
      {"surrogate half", "\xED\xA0\x80", false, fffd + fffd + fffd, 3},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd, 4},
      {"cut short after ASCII", "abcdefgh\xF0\x9F\x8C", false, "abcdefgh" + fffd, 9},
      {"cut short inside",
       "\xE2\x82"
       "A",
       false, fffd + "A", 2},
      {"empty", "", true, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(to_valid_utf8(c.input), c.replaced);
    EXPECT_EQ(count_characters(c.input), c.characters);
    EXPECT_EQ(decode_utf8(c.input).size(), c.characters);
    EXPECT_EQ(encode_utf8(decode_utf8(c.input)), c.replaced);
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(c.input)));
  }
}

TEST(Text, CutsNeverSplitACharacter) {
  const std::string text = "aä🌻b";  // 1 + 2 + 4 + 1 bytes
  const std::size_t boundaries[] = {0, 1, 1, 3, 3, 3, 3, 7, 8};
  for (std::size_t limit = 0; limit <= text.size(); ++limit)
    EXPECT_EQ(utf8_boundary_at_or_before(text, limit), boundaries[limit]) << limit;
  EXPECT_EQ(first_characters(text, 0), "");
  EXPECT_EQ(first_characters(text, 3), "aä🌻");
  EXPECT_EQ(first_characters(text, 9), text);
}

TEST(Text, WhiteSpaceAndControlCharacters) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000', U'\u200A',
                     U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
    EXPECT_TRUE(is_unicode_space(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {U'a', U'\u200B', U'\u2060', U'\uFEFF', U'\u200E', U'\uFFFD', char32_t{0}})
    EXPECT_FALSE(is_unicode_space(c)) << static_cast<std::uint32_t>(c);
  for (char32_t c : {char32_t{0}, U'\x1F', U'\x7F', U'\u0080', U'\u009F'}) EXPECT_TRUE(is_unicode_control(c));
  for (char32_t c : {U' ', U'~', U'\u00A0', U'\u2028'}) EXPECT_FALSE(is_unicode_control(c));
  EXPECT_EQ(trim_unicode("\u3000 \t Grüße\u00A0aus\u2029 \u202F"), "Grüße\u00A0aus");
  EXPECT_EQ(trim_unicode(" \u2000 "), "");
  EXPECT_EQ(trim_unicode_start("\u3000 a b "), "a b ");
  EXPECT_EQ(trim_unicode_end(" a b\u00A0\t"), " a b");
  // An ill-formed byte is a character of its own, never white space.
  EXPECT_EQ(trim_unicode(" \xA0 "), "\xA0");
}

TEST(Text, AsciiCaseAndThreeDigitCodes) {
  EXPECT_EQ(ascii_lower("NickServ [X]@^"), "nickserv [x]@^");
  EXPECT_EQ(ascii_lower("\xC3\x84rger"), "\xC3\x84rger");  // UTF-8 bytes stay as they are
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Alice", "aLICE", true},
      {"alice", "alic", false},
      {"", "", true},
      {"[a]", "{a}", false},
      {"\xC3\x84", "\xC3\xA4", false},
      {"a b", "A B", true},
      {"HTTPS://x", "https://x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(equals_ascii_nocase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
  EXPECT_TRUE(starts_with_ascii_nocase("HtTp://host", "http://"));
  EXPECT_FALSE(starts_with_ascii_nocase("http:", "http://"));
  EXPECT_FALSE(starts_with_ascii_nocase("ftp://host", "http://"));
  EXPECT_TRUE(contains_ascii_nocase("Bitte IDENTIFY dich", "identify"));
  EXPECT_FALSE(contains_ascii_nocase("identif", "identify"));

  EXPECT_EQ(three_digit_code("001"), 1);
  EXPECT_EQ(three_digit_code("433"), 433);
  for (const char* word : {"", "42", "4333", "4a3", "PRIVMSG", "-01", "\xD9\xA1\xD9\xA2"})
    EXPECT_EQ(three_digit_code(word), -1) << word;
}

}  // namespace
}  // namespace velmo
