/*
 * Checks the address rule and the font name rules as plain functions, with no app behind them.
 * Tables hold an input beside the wanted result, and the trace names the row that fails. The font
 * tests go from one raw name, which can give several families or none, to the whole list.
 */
#include "system/installed_fonts.hpp"
#include "system/open_url.hpp"

#include <gtest/gtest.h>

namespace velmo::system {
namespace {

TEST(OpenUrl, AcceptsOnlyPlainWebAddresses) {
  struct Case {
    std::string name, url;
    bool ok;
  };
  // Umlauts may stand unescaped, but white space and control characters are refused even in their
  // multi-byte forms, such as U+3000. The nul case gives its length, 20 bytes up to the slash plus
  // three, because a plain literal would end at the zero byte.
  const Case cases[] = {
      {"https", "https://example.org/pfad?x=1#frag", true},
      {"http", "http://example.org", true},
      {"capital HTTPS", "HTTPS://EXAMPLE.ORG/", true},
      {"mixed case", "hTtP://example.org", true},
      {"umlaut in path", "https://example.org/größe", true},
      {"mailto", "mailto:someone@example.org", false},
      {"file path", "/home/user/datei.txt", false},
      {"file url", "file:///etc/passwd", false},
      {"javascript", "javascript:alert(1)", false},
      {"scheme only half", "https:/example.org", false},
      {"leading space", " https://example.org", false},
      {"space inside", "https://example.org/a b", false},
      {"tab", "https://example.org/a\tb", false},
      {"newline", "https://example.org/a\nb", false},
      {"nul", std::string("https://example.org/a\0b", 23), false},
      {"del", "https://example.org/a\x7f", false},
      {"C1 control", "https://example.org/a\xc2\x85", false},
      {"no-break space", "https://example.org/a\xc2\xa0", false},
      {"ideographic space", "https://example.org/a\xe3\x80\x80", false},
      {"line separator", "https://example.org/a\xe2\x80\xa8", false},
      {"invalid utf-8", "https://example.org/\xff", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_openable_url(c.url), c.ok);
  }
}

TEST(OpenUrl, LengthLimitIsInBytes) {
  const std::string base = "https://example.org/";
  // The base is 20 bytes long and the filler brings the address to exactly the limit, which still
  // passes; one more byte does not.
  EXPECT_TRUE(is_openable_url(base + std::string(kMaxUrlBytes - base.size(), 'a')));
  EXPECT_FALSE(is_openable_url(base + std::string(kMaxUrlBytes - base.size() + 1, 'a')));
  // Two-byte characters pass 2048 bytes with little more than a thousand characters.
  std::string wide = base;
  while (wide.size() <= kMaxUrlBytes) wide += "ä";
  // 1015 umlauts make 2050 bytes but only 1035 characters, so a count of characters would let this
  // through.
  EXPECT_FALSE(is_openable_url(wide));
}

TEST(InstalledFonts, CleanUpOfOneName) {
  struct Case {
    std::string name, input;
    std::vector<std::string> want;
  };
  // Only one style suffix goes, though a compound such as Semibold Italic counts as one: Arial
  // Bold Regular therefore keeps its Bold.
  const Case cases[] = {
      {"semibold italic with marker", "Segoe UI Semibold Italic (TrueType)", {"Segoe UI"}},
      {"two families", "Cambria & Cambria Math (TrueType)", {"Cambria", "Cambria Math"}},
      {"plain family", "DejaVu Sans", {"DejaVu Sans"}},
      {"light italic goes whole", "Noto Sans Light Italic", {"Noto Sans"}},
      {"only one suffix", "Arial Bold Regular", {"Arial Bold"}},
      {"bold italic", "Arial Bold Italic (TrueType)", {"Arial"}},
      {"extra bold", "Foo ExtraBold", {"Foo"}},
      {"style word alone stays", "Bold", {"Bold"}},
      {"suffix needs its space", "Xbold", {"Xbold"}},
      {"short parts dropped", "A & Bc & D", {"Bc"}},
      {"families then style", "Lucida Sans & Lucida Bright Medium", {"Lucida Sans", "Lucida Bright"}},
      {"empty", "", {}},
      {"only marker", "(TrueType)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(font_families_of(c.input), c.want);
  }
}

TEST(InstalledFonts, ListIsSortedByBytesWithoutDuplicates) {
  const std::vector<std::string> names = {"Zeta Bold", "Alpha",        "Zeta",      "Alpha Italic",
                                          "alpha",     "Beta & Alpha", "Ärger Sans"};
  // Bytes decide the order: capitals come before small letters, and Ä starts with 0xC3, after all
  // of ASCII. Alpha comes in three ways and is listed once.
  EXPECT_EQ(font_family_list(names), (std::vector<std::string>{"Alpha", "Beta", "Zeta", "alpha", "Ärger Sans"}));
  EXPECT_TRUE(font_family_list({}).empty());
}

}  // namespace
}  // namespace velmo::system
