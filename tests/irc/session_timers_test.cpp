// The session's timers and its write batches, driven by the passed clock alone:
// nothing here sleeps, and "not yet" is the logic's own answer a millisecond early.
#include "session_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace velmo::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

std::size_t count_text(const SessionHarness& h, const std::string& text) {
  const auto texts = h.texts();
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

TEST(SessionTimers, DeadlinesComeDueOnThePassedClock) {
  struct Case {
    const char* name;
    bool registered;
    std::chrono::milliseconds due;  // after the start; a line arrives at 50 s
    const char* text;
  };
  const Case cases[] = {
      {"registration counts from the start; lines do not move it", false, 60s,
       "Zeitüberschreitung: der Server hat die Anmeldung nicht bestätigt."},
      {"inactivity counts from the last line", true, 50s + 120s, "Zeitüberschreitung: keine Antwort vom Server."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness h;
    if (c.registered) h.welcome();
    h.advance(50s);
    h.feed(":s NOTICE * :noch da");
    // Keepalive and WHO wake the logic in between; none of them ends it.
    h.advance(c.due - 50s - 1ms);
    EXPECT_FALSE(h.logic.ended());
    EXPECT_EQ(count_text(h, c.text), 0u);
    h.advance(1ms);
    EXPECT_TRUE(h.logic.ended());
    EXPECT_EQ(h.texts().back(), c.text);
    EXPECT_EQ(h.diagnostic_texts().back(), c.text);
    // An ended session asks for no more wake-ups and reports only once.
    EXPECT_EQ(h.logic.next_wake(), SessionHarness::Instant::max());
    h.advance(1h);
    EXPECT_EQ(count_text(h, c.text), 1u);
  }
}

TEST(SessionTimers, KeepalivePingsEveryTickOnceRegistered) {
  SessionHarness h;
  h.advance(h.timing.keepalive_tick);
  EXPECT_THAT(h.drain(), IsEmpty());  // due, but not registered yet
  h.welcome();
  h.advance(h.timing.keepalive_tick - 1ms);
  EXPECT_THAT(h.drain(), IsEmpty());
  h.advance(1ms);
  const std::string ping = "PING velmoirc_" + std::to_string(SessionHarness::kWall);
  EXPECT_THAT(h.drain(), ElementsAre(ping));
  EXPECT_EQ(h.logic.next_wake(), h.now + h.timing.keepalive_tick);
  h.advance(h.timing.keepalive_tick);
  EXPECT_THAT(h.drain(), ElementsAre(ping));
}

TEST(SessionTimers, QueuedLinesLeaveOnePerSendTickWithinTheBucket) {
  SessionHarness h;
  for (int i = 1; i <= 6; ++i) h.logic.on_page_line("PRIVMSG #c :" + std::to_string(i));
  // Before 001 the page's lines wait, and the send tick asks for no wake-up.
  EXPECT_EQ(h.logic.next_wake(), h.t0 + h.timing.keepalive_tick);
  h.welcome();
  EXPECT_EQ(h.logic.next_wake(), h.now);
  h.advance(0ms);
  EXPECT_THAT(h.drain(), ElementsAre("PRIVMSG #c :1"));
  h.advance(h.timing.send_tick - 1ms);
  EXPECT_THAT(h.drain(), IsEmpty());
  h.advance(1ms);
  EXPECT_THAT(h.drain(), ElementsAre("PRIVMSG #c :2"));
  // Two more empty the bucket of four; then one line per refilled token.
  std::vector<std::pair<long, std::string>> sent;  // milliseconds after 001
  for (int step = 2; step <= 20; ++step) {
    h.advance(h.timing.send_tick);
    for (auto& line : h.drain()) sent.emplace_back(step * 100L, line);
  }
  EXPECT_THAT(sent, ElementsAre(Pair(200, "PRIVMSG #c :3"), Pair(300, "PRIVMSG #c :4"), Pair(1000, "PRIVMSG #c :5"),
                                Pair(2000, "PRIVMSG #c :6")));
  // An empty queue asks for no send tick.
  EXPECT_EQ(h.logic.next_wake(), h.t0 + h.timing.keepalive_tick);
}

TEST(SessionTimers, MemberListsGoOutBatchedOnTheTicksGrid) {
  SessionHarness h;
  h.welcome();
  const auto names = [&] { return h.sink.payloads("irc-names"); };
  // Nothing changed: the member tick wakes nobody.
  EXPECT_EQ(h.logic.next_wake(), h.t0 + h.timing.keepalive_tick);
  h.now = h.t0 + 250ms;  // between two points of the 200 ms grid
  h.feed(":me!u@h JOIN #c");
  h.feed(":a!u@h JOIN #c");
  h.feed(":b!u@h JOIN #c");
  h.feed(":me!u@h JOIN #d");
  EXPECT_EQ(h.logic.next_wake(), h.t0 + 400ms);
  h.advance(149ms);
  EXPECT_THAT(names(), IsEmpty());
  h.advance(1ms);
  ASSERT_EQ(names().size(), 2u);  // one list per changed channel
  EXPECT_EQ(names()[0]["channel"], "#c");
  EXPECT_EQ(names()[0]["users"].size(), 3u);
  EXPECT_EQ(names()[1]["channel"], "#d");
  // A change right after a list waits for the next grid point.
  h.feed(":c!u@h JOIN #c");
  EXPECT_EQ(h.logic.next_wake(), h.t0 + 600ms);
  h.advance(199ms);
  EXPECT_EQ(names().size(), 2u);
  h.advance(1ms);
  ASSERT_EQ(names().size(), 3u);
  EXPECT_EQ(names()[2]["users"].size(), 4u);
  h.advance(10s);
  EXPECT_EQ(names().size(), 3u);
}

TEST(SessionTimers, WhoRefreshAsksForEveryChannelOnceRegistered) {
  SessionHarness h;
  h.timing.registration_deadline = 10min;  // registration may take longer than one refresh here
  h.advance(h.timing.who_tick);
  EXPECT_THAT(h.drain(), IsEmpty());  // not registered: no refresh (and no keepalive)
  h.welcome();
  h.feed(":me!u@h JOIN #a");
  h.feed(":me!u@h JOIN #b");
  const auto who_lines = [&] {
    std::vector<std::string> who;
    for (auto& line : h.drain())
      if (line.starts_with("WHO ")) who.push_back(line);
    return who;
  };
  h.advance(h.timing.who_tick - 1ms);
  EXPECT_THAT(who_lines(), IsEmpty());
  h.advance(1ms);
  EXPECT_THAT(who_lines(), ElementsAre("WHO #a"));
  h.advance(h.timing.send_tick);
  EXPECT_THAT(who_lines(), ElementsAre("WHO #b"));
}

TEST(SessionWrites, BatchesEndTheSessionAfterQuitOrAFailedWrite) {
  struct Case {
    const char* name;
    void (*fill)(SessionHarness&);
    const char* error;
    bool ended;
    const char* diagnostic;  // or null
  };
  const Case cases[] = {
      {"a written batch goes on", [](SessionHarness& h) { h.logic.on_page_line("PONG :x"); }, "", false, nullptr},
      {"a failed PONG from the page says why", [](SessionHarness& h) { h.logic.on_page_line("PONG :x"); },
       "Broken pipe", true, "Schreibfehler: Broken pipe"},
      {"a failed queued line ends quietly", [](SessionHarness& h) { h.feed("PING :p"); }, "Broken pipe", true, nullptr},
      {"the quit line ends it even when written", [](SessionHarness& h) { h.logic.on_quit("QUIT :bye"); }, "", true,
       nullptr},
      {"the quit line ends it when its write fails", [](SessionHarness& h) { h.logic.on_quit("QUIT :bye"); },
       "IRC write timed out", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SessionHarness h;
    c.fill(h);
    const auto before = h.diagnostic_texts().size();
    irc::WriteBatch batch;
    ASSERT_TRUE(h.logic.take_batch(batch));
    h.logic.on_written(batch, c.error, 0);
    EXPECT_EQ(h.logic.ended(), c.ended);
    const auto diagnostics = h.diagnostic_texts();
    if (c.diagnostic)
      EXPECT_THAT(std::vector(diagnostics.begin() + static_cast<std::ptrdiff_t>(before), diagnostics.end()),
                  ElementsAre(c.diagnostic));
    else
      EXPECT_EQ(diagnostics.size(), before);
    EXPECT_FALSE(h.logic.take_batch(batch));
  }
}

TEST(SessionWrites, QuitReplacesWaitingLinesAndCutsTheBatch) {
  SessionHarness h;
  h.welcome();
  h.logic.on_page_line("PRIVMSG #c :wartet");
  ASSERT_TRUE(h.logic.push_protocol("WHO #c"));
  h.feed("PING :vorher");
  h.logic.on_quit("QUIT :bye");
  h.feed("PING :danach");
  EXPECT_FALSE(h.logic.send_tick_enabled());
  irc::WriteBatch batch;
  ASSERT_TRUE(h.logic.take_batch(batch));
  EXPECT_EQ(batch.bytes, "QUIT :bye\r\n");
  EXPECT_TRUE(batch.quit);
  // What came after the quit line stays behind; the session ends with the quit.
  h.logic.on_written(batch, "", 0);
  EXPECT_TRUE(h.logic.ended());
}

TEST(SessionWrites, OneBatchCarriesEveryWaitingLine) {
  SessionHarness h;
  h.feed("PING :a");
  h.logic.on_page_line("PONG :b");
  h.feed("PING :c");
  irc::WriteBatch batch;
  ASSERT_TRUE(h.logic.take_batch(batch));
  EXPECT_EQ(batch.bytes, "PONG :a\r\nPONG :b\r\nPONG :c\r\n");
  EXPECT_TRUE(batch.page_pong);
  EXPECT_FALSE(batch.quit);
  EXPECT_FALSE(h.logic.take_batch(batch));
}

}  // namespace
}  // namespace velmo::test
