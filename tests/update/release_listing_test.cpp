/*
 * Checks how an HTML directory listing becomes a list of installer versions, newest first. Version
 * parsing is tested alone first, because the listing relies on it to drop malformed names; the
 * later cases feed whole pages through parse_release_listing with different file suffixes.
 */
#include "update/release_listing.hpp"

#include <gtest/gtest.h>

namespace velmo::update {
namespace {

TEST(Version, ParsesOnlyThreeShortNumbers) {
  const std::vector<std::pair<std::string, std::optional<Version>>> cases = {
      {"0.3.26", Version{0, 3, 26}}, {"000001.02.999999", Version{1, 2, 999999}},
      {"1.2.1234567", std::nullopt}, {"1.2.3.4", std::nullopt},
      {"0.4", std::nullopt},         {"1..2", std::nullopt},
      {".1.2", std::nullopt},        {"1.2.", std::nullopt},
      {" 1.2.3", std::nullopt},      {"1.2.3 ", std::nullopt},
      {"+1.2.3", std::nullopt},      {"1.2.a", std::nullopt},
      {"1.2.\u0663", std::nullopt},  {"", std::nullopt},
  };
  for (const auto& [text, want] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_version(text), want);
  }
  EXPECT_EQ(to_string(Version{0, 10, 0}), "0.10.0");
  // Parts compare as numbers: as text, "0.10.0" would sort before "0.3.27" because '1' is less
  // than '3'.
  EXPECT_LT(*parse_version("0.3.27"), *parse_version("0.10.0"));
}

TEST(ReleaseListing, OnlyExactInstallerLinksCountNewestFirst) {
  const std::string s = "-x86_64.run";
  const std::string html =
      "<html><body><a href=\"../\">../</a>\n"
      "<a href=\"VelmoChat_Duzovu_0.3.27" +
      s +
      "\">a</a>\n"
      "<a href=\"VelmoChat_Duzovu_0.3.27" +
      s +
      ".sig\">sig</a>\n"
      "<a href=\"VelmoChat_Duzovu_0.4" +
      s +
      "\">two parts</a>\n"
      "<a href=\"VelmoChat_Duzovu_0.10.0" +
      s +
      "\">b</a>\n"
      "<a href=\"VelmoChat_Duzovu_0.03.27" +
      s +
      "\">same version again</a>\n"
      "<a href=\"VelmoChat_Duzovu_1.0.0_x64-setup.exe\">other system</a>\n"
      "<a href=\"https://evil.example/VelmoChat_Duzovu_9.9.9" +
      s +
      "\">other host</a>\n"
      "<a href=\"sub/VelmoChat_Duzovu_8.8.8" +
      s +
      "\">folder</a>\n"
      "<a href=\"../../VelmoChat_Duzovu_7.7.7" +
      s +
      "\">climb</a>\n"
      "<a href=\"VelmoChat_Duzovu_\u202e6.6.6" +
      s +
      "\">right-to-left mark</a>\n"
      "<a href=\"VelmoChat_Duzovu_1.2.1234567" +
      s +
      "\">seven digits</a>\n"
      "<a href=\"VelmoChat_Duzovu_1.2.3.4" +
      s +
      "\">four parts</a>\n"
      "<a href='VelmoChat_Duzovu_5.5.5" +
      s +
      "'>single quotes</a>\n"
      "<a href=\"VelmoChat_Duzovu_4.4.4" +
      s;  // never closed
  const auto releases = parse_release_listing(html, s);
  // Only 0.3.27 and 0.10.0 survive. 0.03.27 parses to the same version as 0.3.27 and adds no
  // second entry; the name seen first is the one kept.
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(releases[0].version, (Version{0, 10, 0}));
  EXPECT_EQ(releases[0].file_name, "VelmoChat_Duzovu_0.10.0" + s);
  EXPECT_EQ(releases[1].version, (Version{0, 3, 27}));
  EXPECT_EQ(releases[1].file_name, "VelmoChat_Duzovu_0.3.27" + s);
}

TEST(ReleaseListing, TheWindowsSuffixOfTheOriginalListingWorksAsWell) {
  // The anchors are partly unclosed on purpose: what counts is the quoted href value, not
  // well-formed HTML.
  const std::string html =
      "<a href=\"VelmoChat_Duzovu_0.3.27_x64-setup.exe\"></a><a href=\"VelmoChat_Duzovu_0.3.27_x64-setup.exe.sig\">"
      "<a href=\"VelmoChat_Duzovu_0.4_x64-setup.exe\"><a href=\"VelmoChat_Duzovu_0.10.0_x64-setup.exe\">";
  const auto releases = parse_release_listing(html, "_x64-setup.exe");
  ASSERT_EQ(releases.size(), 2u);
  EXPECT_EQ(to_string(releases[0].version), "0.10.0");
  EXPECT_EQ(to_string(releases[1].version), "0.3.27");
}

TEST(ReleaseListing, AMillionLinksStayLinear) {
  std::string html;
  // Twelve bytes per link make about 12 MB. A parser that searched the rest of the page again for
  // each link would take quadratic time here.
  for (int i = 0; i < 1000000; ++i) html += "<a href=\"x\">";
  html += "<a href=\"VelmoChat_Duzovu_1.0.0.run\">";
  const auto releases = parse_release_listing(html, ".run");
  ASSERT_EQ(releases.size(), 1u);
}

}  // namespace
}  // namespace velmo::update
