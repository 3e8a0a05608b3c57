// Lines a broken or hostile server may send. The session must never throw, every
// event must serialise as valid UTF-8, and state may grow only with what the
// server actually lists — never from repeated or malformed negotiation.
#include "irc/line_codec.hpp"
#include "session_harness.hpp"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using namespace std::string_literals;

// Every event so far serialises, and the text is valid UTF-8.
void expect_clean_events(const SessionHarness& h, const std::string& context) {
  for (const auto& [name, payload] : h.sink.events()) {
    std::string text;
    // A failed ASSERT leaves just this helper, so the calling test carries on after it.
    ASSERT_NO_THROW(text = dump_json(payload)) << context;
    EXPECT_TRUE(is_valid_utf8(text)) << context << ": " << name;
  }
}

std::size_t member_count(SessionHarness& h, const std::string& channel) {
  // Checks for the channel before indexing, because m[channel] would add an empty entry to the
  // very table under test. An unknown channel counts as 0.
  return h.with_members([&](irc::ChannelMembers& m) { return m.count(channel) ? m[channel].size() : 0; });
}

TEST(HostileLines, ShortAndMalformedLinesNeitherThrowNorCorruptState) {
  const std::string lines[] = {
      "",
      ":",
      ":src",
      "@",
      "PING",
      "PRIVMSG",
      "PRIVMSG #c",
      ":s 001",
      ":bob!b@h JOIN",
      ":bob!b@h JOIN :",
      ":me NICK :",
      ":bob!b@h NICK",
      "TOPIC #c",
      ":s 332",
      ":s 352 me #c u h s",
      ":s 353 me = #c",
      ":s 353",
      ":s 366 me #nie",
      ":s 366",
      ":s 315",
      "MODE #c +",
      ":s MODE #c +l",
      ":s MODE #c +k",
      ":s MODE #c +ov",
      ":s MODE",
      ":s KICK #c",
      ":s KICK",
      ":s KICK #fremd me :nie drin gewesen",
      ":s PART",
      ":s QUIT",
      ":!@ PRIVMSG #c :x",
      ":!u@h JOIN #c",
      ":!@ JOIN :#c",
      ":n!u@h@x PRIVMSG #c :x",
      "PRIVMSG #c :ohne Absender",
      "NOTICE",
      ":bob!b@h NOTICE me :\x01",
      ":bob!b@h PRIVMSG me :\x01",
      ":bob!b@h PRIVMSG me :\x01\x01",
      ":bob!b@h PRIVMSG me :\x01PING",
      ":s CAP",
      ":s CAP * ACK",
      ":s CAP * LS",
      ":s 005",
      ":s 005 me PREFIX=( CHANMODES=a,b PREFIX=(ov PREFIX=)@ PREFIX=(o)@+ :are supported",
      "@a=b\\:c\\s\\\\\\;\\;a=1;a=2;time=;msgid :bob!b@h PRIVMSG #c :tags",
      "@time=9999-99-99T99:99:99Z :bob!b@h PRIVMSG #c :zeit",
      "@time=-0001-01-01T00:00:00Z :bob!b@h PRIVMSG #c :zeit",
      "@time=+275760-09-13T00:00:00.001Z :bob!b@h PRIVMSG #c :zeit",
      "ERROR",
      ":s 464",
      ":s 433",
      ":s 433 *",
  };
  // The whole list runs twice, before the welcome and then as a member of #c, since a line may
  // take another path once there is state to damage. Each pass keeps one session, so whatever a
  // line leaves behind is still there for the lines after it.
  for (const bool registered : {false, true}) {
    SessionHarness h;
    if (registered) {
      h.welcome();
      h.feed(":me!u@h JOIN #c");
      h.feed(":s 353 me = #c :@me +bob");
      h.feed(":s 366 me #c :End");
    }
    for (const auto& line : lines) {
      ASSERT_NO_THROW(h.feed(line)) << line;
      // Ticking after each line runs the member update straight behind the input that may have
      // upset it, and a failure then names that line.
      ASSERT_NO_THROW(h.logic.on_member_tick()) << line;
      EXPECT_FALSE(h.logic.nick().empty()) << line;
      h.with_members([&](irc::ChannelMembers& members) {
        EXPECT_EQ(members.count(""), 0u) << line;
        // #fremd appears in the list only in a KICK, never in a JOIN, so being kicked from a
        // channel must not create it.
        EXPECT_EQ(members.count("#fremd"), 0u) << line;
        // Lines such as ":!u@h JOIN #c" carry an empty nick, which must not become a member.
        for (const auto& [channel, nicks] : members) EXPECT_EQ(nicks.count(""), 0u) << line;
      });
    }
    expect_clean_events(h, registered ? "registered" : "before 001");
    // An empty nick change (":me NICK :") and the 433 lines must leave the session with the nick
    // it started with.
    EXPECT_EQ(h.logic.nick(), "me");
  }
}

TEST(HostileLines, InvalidUtf8AnywhereBecomesReplacementCharacters) {
  SessionHarness h;
  h.welcome();
  h.feed(":me!u@h JOIN #k\xff");
  // Mixes several kinds of broken UTF-8: \xc3 followed by "(" instead of a continuation byte, a
  // sequence cut short after \xe2\x82, stray \xff, \xfe and \xc0 bytes, and \xed\xa0\x80, which
  // encodes a surrogate.
  h.feed("@msgid=\xc3\x28;time=\xe2\x82 :b\xffob!u@h\xfe PRIVMSG #k\xff :te\xc0xt \xed\xa0\x80");
  h.feed(":b\xffob!u@h TOPIC #k\xff :\xf8\x88\x80\x80\x80");
  h.logic.on_member_tick();
  expect_clean_events(h, "invalid UTF-8");
  const auto m = h.messages();
  ASSERT_FALSE(m.empty());
  const Json& chat = m[1];
  EXPECT_EQ(chat["channel"], "#k\uFFFD");
  EXPECT_EQ(chat["nick"], "b\uFFFDob");
  EXPECT_NE(chat["text"].get<std::string>().find("te\uFFFDxt"), std::string::npos);
  // The time tag holds no readable time, so the payload must lack ts altogether.
  EXPECT_FALSE(chat.contains("ts"));
  const auto names = h.sink.payloads("irc-names");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0]["channel"], "#k\uFFFD");
}

TEST(HostileLines, EndlessOrRepeatedNegotiationStaysBounded) {
  SessionHarness h;
  // Empties what the session has sent so far, so that the next drain shows just its answers to the
  // CAP lines.
  h.drain();
  // The "*" before the colon marks a list that continues, so none of these lines completes it.
  for (int i = 0; i < 100'000; ++i) h.feed(":s CAP * LS * :a b c d e f g h server-time");
  EXPECT_TRUE(h.drain().empty());  // nothing requested until the list ends
  h.feed(":s CAP * LS :x");
  h.feed(":s CAP * LS :server-time");  // a second complete list
  h.feed(":s CAP * ACK :server-time");
  h.feed(":s CAP * ACK :sasl");  // acknowledged without a request
  const auto sent = h.drain();
  // Two complete lists arrived, which allows at most one request for each, however many partial
  // lines came before.
  EXPECT_LE(std::count(sent.begin(), sent.end(), "CAP REQ :server-time"), 2);
  EXPECT_LE(std::count(sent.begin(), sent.end(), "CAP END"), 2);

  h.feed(":irc.example 001 me :Welcome");
  h.feed(":irc.example 001 me :Welcome again");
  h.feed(":me!u@h JOIN #c");
  h.feed(":s 353 me = #c :@me +bob carl");
  h.feed(":s 366 me #c :End");
  // The prefix table changes after joining: stored prefixes stay, new ones follow it.
  h.feed(":s 005 me PREFIX=(o)@ :are supported");
  // The new table has no entry for v, so +v has no mark to give carl. The +o that follows takes
  // him to "@", while me keeps the "@" from the names list.
  h.feed(":s MODE #c +v carl");
  h.feed(":s MODE #c +o carl");
  EXPECT_TRUE(h.logic.registered());
  h.with_members([&](irc::ChannelMembers& m) {
    EXPECT_EQ(m["#c"]["me"], "@");
    EXPECT_EQ(m["#c"]["carl"], "@");
  });
  expect_clean_events(h, "negotiation");
}

TEST(HostileLines, VolumeLinesAreHandledInFull) {
  SessionHarness h;
  h.welcome();
  h.feed(":me!u@h JOIN #gross");
  for (int line = 0; line < 500; ++line) {
    std::string names;
    for (int i = 0; i < 100; ++i) names += (i % 7 == 0 ? "@n" : "n") + std::to_string(line * 100 + i) + " ";
    h.feed(":s 353 me = #gross :" + names);
  }
  h.feed(":s 366 me #gross :End");
  EXPECT_EQ(member_count(h, "#gross"), 50'000u);

  // One line of 16 KiB full of names: whatever fits is taken, nothing more.
  std::string one = ":s 353 me = #eine :";
  // The loop stops at 16,375 bytes with 2911 names, x0 to x2910. The check below asks for more
  // than 2000, which leaves room for a line that gets cut.
  for (int i = 0; one.size() < 16'370; ++i) one += "x" + std::to_string(i) + " ";
  h.feed(":me!u@h JOIN #eine");
  h.feed(one);
  h.feed(":s 366 me #eine :End");
  EXPECT_GT(member_count(h, "#eine"), 2000u);

  // 1000 +o with 1000 nicks in one MODE line.
  std::string modes = ":s MODE #gross +" + std::string(1000, 'o');
  for (int i = 1; i <= 1000; ++i) modes += " n" + std::to_string(i);
  h.feed(modes);
  // n1 had no prefix in the names list, so its "@" must come from the MODE line. n1001 is the
  // first nick past the 1000 arguments and has to stay without one.
  h.with_members([&](irc::ChannelMembers& m) {
    EXPECT_EQ(m["#gross"]["n1"], "@");
    EXPECT_EQ(m["#gross"]["n1000"], "@");
    EXPECT_EQ(m["#gross"]["n1001"], "");
  });

  // A user in 500 channels quits: gone from every one, one line in each.
  for (int c = 0; c < 500; ++c) {
    h.feed(":me!u@h JOIN #k" + std::to_string(c));
    h.feed(":wander!w@h JOIN #k" + std::to_string(c));
  }
  // Counted after all the joins, so the difference holds nothing but the lines caused by the QUIT.
  const std::size_t before = h.messages().size();
  h.feed(":wander!w@h QUIT :tschüss");
  EXPECT_EQ(h.messages().size() - before, 500u);
  h.with_members([&](irc::ChannelMembers& m) {
    for (int c = 0; c < 500; ++c) EXPECT_EQ(m["#k" + std::to_string(c)].count("wander"), 0u);
  });
  // The stored host has to go as well, or entries for departed users would pile up.
  h.with_hosts([&](auto& hosts) { EXPECT_EQ(hosts.count("wander"), 0u); });

  for (int i = 0; i < 100'000; ++i) h.feed(":bob!b@h PRIVMSG #gross :Zeile " + std::to_string(i));
  // Counting starts at 0, so 99999 is the last of the 100,000 messages and shows that the flood
  // was processed to its end.
  EXPECT_EQ(h.texts("#gross").back(), "Zeile 99999");
  expect_clean_events(h, "volume");
}

TEST(HostileLines, CtcpFloodFromManyNicksIsHeldByTheReplyBucket) {
  SessionHarness h;
  h.welcome();
  // Each request comes from a different nick, odd ones asking VERSION and even ones PING. A single
  // reply to all 1000 shows that the limit is shared between senders, not kept per nick.
  for (int i = 0; i < 1000; ++i)
    h.feed(":f" + std::to_string(i) + "!u@h PRIVMSG me :\x01" + (i % 2 ? "VERSION" : "PING 123") + "\x01");
  const auto sent = h.drain();
  EXPECT_EQ(sent.size(), 1u);
  // The reply bucket refills one token per period, and only one.
  h.feed(":late!u@h PRIVMSG me :\x01VERSION\x01", h.now + h.timing.reply_refill);
  // This request carries the same time offset as the one before, so it finds the refilled token
  // already spent.
  h.feed(":later!u@h PRIVMSG me :\x01VERSION\x01", h.now + h.timing.reply_refill);
  EXPECT_EQ(h.drain().size(), 1u);
}

TEST(HostileLines, LongAndOddPrefixes) {
  SessionHarness h;
  h.welcome();
  const std::string long_nick(4000, 'N');
  h.feed(":" + long_nick + "!u@h PRIVMSG #c :lang");
  h.feed(":!@ PRIVMSG #c :leer");
  h.feed(":n!u@h@x PRIVMSG #c :doppelt");
  const auto m = h.messages();
  // The line with the empty nick still counts as a message, which makes three.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]["nick"], long_nick);
  // The nick ends at the "!", so the second "@" in "n!u@h@x" does not affect it.
  EXPECT_EQ(m[2]["nick"], "n");
  expect_clean_events(h, "prefixes");
}

}  // namespace
}  // namespace velmo::test
