#include "core/ascii_text.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(AsciiText, OnlyAsciiLettersFoldCase) {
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
}

}  // namespace
}  // namespace velmo
