#include "core/json.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

TEST(Json, InvalidUtf8BecomesReplacementInsteadOfThrowing) {
  const struct {
    const char* name;
    std::string input;
    std::string want;
  } cases[] = {
      {"valid stays", "Grüße ✓ 😀", "Grüße ✓ 😀"},
      {"lone continuation byte", "a\x80z", "a\xEF\xBF\xBDz"},
      {"truncated sequence at the end", "ab\xE2\x82", "ab\xEF\xBF\xBD"},
      {"truncated sequences inside",
       "\xF0\x9F\x98"
       "A\xE2\x82"
       "B\xC3",
       "\xEF\xBF\xBD"
       "A\xEF\xBF\xBD"
       "B\xEF\xBF\xBD"},
      {"Latin-1", "Gr\xFC\xDF \xE4\xF6", "Gr\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"overlong encoding", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate half", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(to_valid_utf8(c.input), c.want);
    std::string text;
    EXPECT_NO_THROW(text = dump_json(Json{{"text", c.input}}));
    EXPECT_TRUE(Json::parse(text)["text"].is_string());
  }
}

TEST(Json, LineAndParagraphSeparatorsSurviveTransport) {
  const std::string text = "a\u2028b\u2029c\u202Ed";
  EXPECT_EQ(Json::parse(dump_json(Json(text))).get<std::string>(), text);
}

}  // namespace
}  // namespace velmo
