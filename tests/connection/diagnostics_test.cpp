#include "connection/diagnostics.hpp"
#include "support/recording_sink.hpp"

#include <gtest/gtest.h>

namespace velmo::connection {
namespace {

using namespace std::chrono;

TEST(Diagnostics, TimeIsUtcWithMilliseconds) {
  const auto t = system_clock::time_point(milliseconds(1769882709123));
  EXPECT_EQ(rfc3339_millis(t), "2026-01-31T18:05:09.123Z");
  EXPECT_EQ(rfc3339_millis(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
}

TEST(Diagnostics, RingKeepsTheLast500AndEveryRecordIsAnEvent) {
  test::RecordingSink sink;
  Diagnostics diag(sink, [] { return system_clock::time_point(milliseconds(1769882709123)); });
  for (int i = 1; i <= 501; ++i) diag.record("TCP", "Versuch " + std::to_string(i), i % 2 == 0);
  const auto records = diag.records();
  ASSERT_EQ(records.size(), 500u);
  EXPECT_EQ(records.front().message, "Versuch 2");
  EXPECT_EQ(records.back().message, "Versuch 501");

  const auto events = sink.payloads("irc-diagnostic");
  ASSERT_EQ(events.size(), 501u);
  EXPECT_EQ(dump_json(events[1]),
            R"({"time":"2026-01-31T18:05:09.123Z","phase":"TCP","message":"Versuch 2","error":true})");
}

TEST(Diagnostics, ProtocolLinesKeepOnlyTheCommandWord) {
  const struct {
    const char* direction;
    const char* line;
    const char* want;  // nullptr: not logged at all
  } cases[] = {
      {"Senden", "PRIVMSG #garten :hallo geheim", "Senden PRIVMSG (Inhalt ausgeblendet)"},
      {"Empfangen", "@time=2026-01-01T00:00:00Z;msgid=x :nick!u@h PRIVMSG #garten :text",
       "Empfangen PRIVMSG (Inhalt ausgeblendet)"},
      {"Senden", "PASS hunter2", "Senden PASS (Inhalt ausgeblendet)"},
      {"Empfangen", ":server 001 me :Welcome", "Empfangen 001 (Inhalt ausgeblendet)"},
      {"Senden", "TOPIC #garten :neues Thema", nullptr},
      {"Senden", "privmsg #x :lower case is another word", nullptr},
      {"Empfangen", ":server 01 me :two digits", nullptr},
      {"Empfangen", "@only-tags", nullptr},
      {"Empfangen", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto got = masked_protocol_line(c.direction, c.line);
    if (c.want) {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, c.want);
    } else {
      EXPECT_EQ(got, std::nullopt);
    }
  }
}

TEST(Diagnostics, ProtocolLinesAreNotRecordedWhileDebugIsOff) {
  test::RecordingSink sink;
  Diagnostics diag(sink);
  diag.log_line("Senden", "PRIVMSG #garten :hallo");
  EXPECT_TRUE(diag.records().empty());
  EXPECT_TRUE(sink.events().empty());
}

}  // namespace
}  // namespace velmo::connection
