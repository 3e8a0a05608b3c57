/*
 * Feeds server lines to the session logic and compares what comes out: events in the sink, lines
 * in the outbox and the maps of members, hosts and away marks. Messages appear as soon as a line
 * is fed. Member lists wait for the member tick, and lines such as WHO wait for a send tick, so
 * tests call those ticks before they look. The clock moves only when a test moves it.
 */
#include "session_harness.hpp"
#include "velmo/build_settings.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Dispatch, ChatLinesBecomeMessagesWithTimeAndId) {
  SessionHarness h;
  h.welcome();
  h.feed("@time=1970-01-01T00:00:01.500Z;msgid=abc :bob!b@h PRIVMSG #garten :hallo");
  h.feed("@msgid=;time=1969-12-31T23:59:59Z :bob!b@h PRIVMSG ME :privat");
  h.feed("@time=garbage :bob!b@h PRIVMSG #garten :x");
  h.feed("@time=9999-99-99T99:99:99Z :bob!b@h PRIVMSG #garten :y");
  // The literal is in two parts because a hex escape takes in every hex digit after it: `\x01A`
  // would be read as one character.
  h.feed(
      ":bob!b@h PRIVMSG #garten :\x01"
      "ACTION winkt\x01");
  const auto m = h.messages();
  ASSERT_EQ(m.size(), 5u);
  EXPECT_EQ(m[0]["ts"], 1500);
  EXPECT_EQ(m[0]["msgid"], "abc");
  EXPECT_EQ(m[0]["time"], irc::local_hour_minute(1500));
  EXPECT_EQ(m[0]["nick"], "bob");
  EXPECT_EQ(m[0]["type"], "normal");
  EXPECT_EQ(m[1]["channel"], "bob");  // a private line goes to the sender's tab
  EXPECT_FALSE(m[1].contains("ts"));
  // An empty msgid tag is kept as an empty text, while a line without the tag has no such key, as
  // the full dump below shows.
  EXPECT_EQ(m[1]["msgid"], "");
  EXPECT_EQ(m[1]["time"], irc::local_hour_minute(SessionHarness::kWall));
  EXPECT_FALSE(m[2].contains("ts"));
  EXPECT_FALSE(m[3].contains("ts"));
  EXPECT_EQ(m[4]["type"], "action");
  EXPECT_EQ(m[4]["text"], "winkt");
  // The whole object is compared as text, which fixes the order of the keys and shows that `ts`
  // and `msgid` are absent, not null.
  EXPECT_EQ(dump_json(m[2]), R"({"connection_id":7,"channel":"#garten","nick":"bob","text":"x","time":")" +
                                 irc::local_hour_minute(SessionHarness::kWall) + R"(","type":"normal"})");
}

TEST(Dispatch, ServerTimeParsing) {
  // An offset is subtracted: 19:05:09.1+01:00 is 18:05:09.100 in UTC, and one digit after the
  // point means tenths. Times before 1970, days the month does not have, a missing zone and a
  // point without digits give nothing.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"1970-01-01T00:00:01.500Z", 1500},
      {"2026-01-31T18:05:09.123Z", 1769882709123},
      {"2026-01-31T19:05:09.1+01:00", 1769882709100},
      {"2026-01-31T18:05:09Z", 1769882709000},
      {"1969-12-31T23:59:59.999Z", std::nullopt},
      {"2026-02-30T00:00:00Z", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2024-02-29T00:00:00Z", 1709164800000},
      {"2026-01-31T18:05:09", std::nullopt},
      {"", std::nullopt},
      {"2026-01-31T18:05:09.Z", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(irc::parse_server_time(text), want) << text;
}

TEST(Dispatch, NoticesAndCtcpVersionAnswers) {
  SessionHarness h;
  h.welcome();
  h.feed("NOTICE * :*** Looking up your hostname");
  // The \x01 marks are taken off a notice to a channel, and the text is shown there. Only VERSION
  // answers sent to the own nick become events.
  h.feed(":srv NOTICE #garten :\x01kanal\x01");
  // The control character and the space before the closing mark must not end up in the reported
  // version.
  h.feed(":bob!b@h NOTICE me :\x01VERSION HexChat 2.16\x07 \x01");
  h.feed(":eve!e@h NOTICE me :\x01version\x01");
  const auto m = h.messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0]["nick"], "*");
  EXPECT_EQ(m[0]["channel"], "*server*");
  EXPECT_EQ(m[0]["type"], "notice");
  EXPECT_EQ(m[1]["channel"], "#garten");
  EXPECT_EQ(m[1]["text"], "kanal");
  const auto versions = h.sink.payloads("irc-ctcp-version");
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(dump_json(versions[0]), R"({"nick":"bob","version":"HexChat 2.16","connection_id":7})");
  EXPECT_EQ(versions[1]["version"], "");
}

TEST(Dispatch, CtcpRepliesRespectBothBuckets) {
  SessionHarness h;
  h.welcome();
  h.feed(":bob!b@h PRIVMSG me :\x01VERSION\x01");
  // One second after the first answer the bucket is still empty, so eve gets nothing. Two seconds
  // later she does.
  h.feed(":eve!e@h PRIVMSG me :\x01VERSION\x01", h.now + std::chrono::seconds(1));
  auto lines = h.drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "NOTICE bob :\x01VERSION VelmoChat " + std::string(settings::kVersion) + " - VelmoChat.de Client\x01");
  h.feed(":eve!e@h PRIVMSG me :\x01PING 123\x01", h.now + std::chrono::seconds(3));
  EXPECT_THAT(h.drain(), ElementsAre("NOTICE eve :\x01PING 123\x01"));
  // Not while the engine's own lines wait.
  ASSERT_TRUE(h.logic.push_protocol("WHO #x"));
  // Waiting protocol lines go first, so this request is dropped and not queued: after WHO has
  // left, no late answer to `PING 456` follows.
  h.feed(":eve!e@h PRIVMSG me :\x01PING 456\x01", h.now + std::chrono::seconds(6));
  EXPECT_THAT(h.drain(), IsEmpty());
  h.logic.on_send_tick(h.now + std::chrono::seconds(6));
  h.drain();
  h.feed(":eve!e@h PRIVMSG me :\x01TIME\x01", h.now + std::chrono::seconds(9));
  lines = h.drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], ::testing::MatchesRegex("NOTICE eve :\x01TIME [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} "
                                                "[0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\x01"));
  // An unknown request stays unanswered although eleven seconds have refilled the bucket, so it is
  // the kind that decides here.
  h.feed(
      ":eve!e@h PRIVMSG me :\x01"
      "FINGER\x01",
      h.now + std::chrono::seconds(20));
  EXPECT_THAT(h.drain(), IsEmpty());
  // None of the requests may show up as chat, whether answered or not.
  EXPECT_THAT(h.messages(), IsEmpty());
}

TEST(Dispatch, NamesBatchAndPrefixes) {
  SessionHarness h;
  h.welcome();
  h.feed(":s 353 me = #c :@+alice +bob");
  h.feed(":s 353 me = #c :~carol %dave");
  h.feed(":s 353 me = #c :erin");
  // The three 353 lines are only gathered. Showing each would give a list that grows in jerks.
  EXPECT_THAT(h.sink.payloads("irc-names"), IsEmpty());
  h.feed(":s 366 me #c :End of /NAMES list.");
  // The 366 asks for the WHO, but the line stays queued until a send tick lets it out.
  EXPECT_THAT(h.drain(), IsEmpty());
  h.logic.on_send_tick(h.now);
  EXPECT_THAT(h.drain(), ElementsAre("WHO #c"));
  h.logic.on_member_tick();
  const auto names = h.sink.payloads("irc-names");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(
      dump_json(names[0]),
      R"({"connection_id":7,"channel":"#c","users":[)"
      R"({"nick":"alice","prefix":"@","away":false,"host":""},{"nick":"bob","prefix":"+","away":false,"host":""},)"
      R"({"nick":"carol","prefix":"~","away":false,"host":""},{"nick":"dave","prefix":"%","away":false,"host":""},)"
      R"({"nick":"erin","prefix":"","away":false,"host":""}]})");
  h.logic.on_member_tick();
  EXPECT_EQ(h.sink.payloads("irc-names").size(), 1u);  // nothing changed since

  // A fresh NAMES reply replaces the list.
  h.feed(":s 353 me = #c :zed");
  h.feed(":s 366 me #c :End");
  h.logic.on_member_tick();
  EXPECT_EQ(h.sink.payloads("irc-names").back()["users"].size(), 1u);
}

TEST(Dispatch, ModeChangesPrefixes) {
  SessionHarness h;
  h.welcome();
  h.feed(":s 353 me = #c :@alice bob carol");
  h.feed(":s 366 me #c :End");
  // Letters take their parameters in order: alice for +v, `key` for -k, 10 for +l. If -k or +l
  // took none, later letters would get the wrong nick.
  h.feed(":op!o@h MODE #c +v-k+l alice key 10");
  // The ban mask belongs to `b`, so bob is what remains for `o`. Without that, the mask would be
  // made operator.
  h.feed(":op!o@h MODE #c +bo ban!*@* bob");
  h.feed(":op!o@h MODE #c -o alice");
  h.feed("MODE #c +v carol");
  h.feed(":op!o@h MODE me +i");
  h.feed(":op!o@h MODE #c +");
  h.feed(":op!o@h MODE #c +l");
  // A thousand letters share one parameter: the first gives bob his @, and the rest find nothing
  // left and must change nothing. No sign before them counts as plus.
  h.feed(":op!o@h MODE #c " + std::string(1000, 'o') + " bob");
  h.logic.on_member_tick();
  const auto users = h.sink.payloads("irc-names").back()["users"];
  std::map<std::string, std::string> prefixes;
  for (const auto& u : users) prefixes[u["nick"]] = u["prefix"];
  EXPECT_EQ(prefixes["alice"], "");  // -o clears, it does not fall back to +
  EXPECT_EQ(prefixes["bob"], "@");
  EXPECT_EQ(prefixes["carol"], "+");
  const auto texts = h.texts("#c");
  EXPECT_EQ(texts[0], "* op setzt Modus +v-k+l alice key 10");
  EXPECT_EQ(texts[3], "* Server setzt Modus +v carol");
}

TEST(Dispatch, IsupportTables) {
  SessionHarness h;
  h.welcome();
  // Two modes with one symbol do not match up, so the table is refused and `~` still counts as a
  // prefix from the defaults.
  h.feed(":s 005 me PREFIX=(ov)@ CHANMODES=a,b :are supported by this server");
  h.feed(":s 353 me = #c :~alice");
  h.feed(":s 366 me #c :End");
  h.logic.on_member_tick();
  EXPECT_EQ(h.sink.payloads("irc-names").back()["users"][0]["prefix"], "~");  // defaults kept
  // The valid table replaces the defaults, so `~` is no longer a prefix and becomes part of the
  // nick. Hence `~alice` below, listed after bob.
  h.feed(":s 005 me PREFIX=(ov)@+ CHANMODES=b,k,l,imnpst :are supported");
  h.feed(":s 353 me = #d :~alice +bob");
  h.feed(":s 366 me #d :End");
  h.logic.on_member_tick();
  const auto users = h.sink.payloads("irc-names").back()["users"];
  EXPECT_EQ(dump_json(users), R"([{"nick":"bob","prefix":"+","away":false,"host":""},)"
                              R"({"nick":"~alice","prefix":"","away":false,"host":""}])");
  EXPECT_EQ(h.texts("*server*").back(), "are supported");

  // Symbols outside printable ASCII would be cut apart byte by byte.
  h.feed(":s 005 me PREFIX=(ab)\xc3\xa9 PREFIX=(o)\x01 PREFIX=(\xc3)@ :are supported");
  // The two bytes of `é` would match the two modes a and b in number, so counting alone would let
  // that table through. The table from before must still hold: `@` is a prefix, `é` belongs to the
  // nick.
  h.feed(
      ":s 353 me = #e :\xc3\xa9"
      "alice @bob");
  h.feed(":s 366 me #e :End");
  h.logic.on_member_tick();
  const auto kept = h.sink.payloads("irc-names").back()["users"];
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0]["nick"], "bob");
  EXPECT_EQ(kept[0]["prefix"], "@");
  EXPECT_EQ(kept[1]["nick"],
            "\xc3\xa9"
            "alice");
  EXPECT_EQ(kept[1]["prefix"], "");
}

TEST(Dispatch, MembershipLines) {
  SessionHarness h;
  h.welcome();
  h.feed(":me!u@host JOIN #a");
  h.feed(":me!u@host JOIN :#b");
  h.feed(":bob!b@bob.host JOIN #a");
  h.feed(":bob!b@bob.host JOIN #b");
  h.feed(":carol!c@carol.host JOIN #a");
  // A nick change is told in each channel the user shares with us, so bob's shows in both #a and
  // #b.
  h.feed(":bob!b@bob.host NICK robert");
  h.feed(":robert!b@bob.host QUIT :Ping timeout");
  h.feed(":carol!c@carol.host PART #a :bye");
  h.feed(":op!o@h KICK #b me :raus");
  // ghost was never a member. The kick is still shown, without brackets since it has no reason,
  // and must not disturb the list.
  h.feed(":op!o@h KICK #a ghost");
  h.feed(":op!o@h TOPIC #a :Neues Thema");
  h.feed(":me!u@host PART #a");
  // `me` is in no channel by now, so the change has nowhere to go but the server tab.
  h.feed(":me!u@host NICK newme");
  EXPECT_THAT(h.texts("#a"), ElementsAre("→ me hat #a betreten.", "→ bob hat #a betreten.", "→ carol hat #a betreten.",
                                         "* bob ist jetzt bekannt als robert",
                                         "← robert hat IRC verlassen (Ping timeout).", "← carol hat #a verlassen.",
                                         "⚡ ghost wurde von op gekickt.", "* op hat das Thema geändert: Neues Thema"));
  EXPECT_THAT(h.texts("#b"),
              ElementsAre("→ me hat #b betreten.", "→ bob hat #b betreten.", "* bob ist jetzt bekannt als robert",
                          "← robert hat IRC verlassen (Ping timeout).", "⚡ me wurde von op gekickt (raus)."));
  EXPECT_THAT(h.texts("*server*").back(), "* me ist jetzt bekannt als newme");
  EXPECT_EQ(h.sink.payloads("irc-channel-joined").size(), 2u);
  // Only the own PART reports a channel as left; being kicked from #b does not.
  ASSERT_EQ(h.sink.payloads("irc-channel-parted").size(), 1u);
  EXPECT_EQ(dump_json(h.sink.payloads("irc-channel-parted")[0]), R"({"channel":"#a","connection_id":7})");
  EXPECT_EQ(dump_json(h.sink.payloads("irc-topic")[0]), R"({"connection_id":7,"channel":"#a","topic":"Neues Thema"})");
  // A kicked channel stays known but empty; the parted one is gone; no host is left over.
  h.with_members([](auto& members) {
    EXPECT_EQ(members.count("#a"), 0u);
    ASSERT_EQ(members.count("#b"), 1u);
    EXPECT_TRUE(members["#b"].empty());
  });
  h.with_hosts([](auto& hosts) { EXPECT_TRUE(hosts.empty()); });
  EXPECT_EQ(h.logic.nick(), "newme");
}

TEST(Dispatch, WhoRepliesSetAwayAndHosts) {
  SessionHarness h;
  h.welcome();
  h.feed(":s 353 me = #c :me alice bob");
  h.feed(":s 366 me #c :End");
  h.logic.on_member_tick();
  h.logic.on_send_tick(h.now);
  ASSERT_THAT(h.drain(), ElementsAre("WHO #c"));
  // G in the status means away, H means here. The digit before the real name is the hop count.
  h.feed(":s 352 me #c ~a alice.host s alice G :0 Alice");
  h.feed(":s 352 me #c ~b bob.host s bob H :0 Bob");
  h.feed(":s 352 me #c ~m me.host s me H :0 Me");
  h.feed(":s 352 me #other ~x x.host s x H :0 X");    // not asked for: shown
  h.feed(":s 352 me #c ~z zed.host s zed G :0 Zed");  // in no channel: not remembered
  h.feed(":s 315 me #c :End of /WHO list.");
  // Two hosts for three members: the own one is not kept, which is why `me` has an empty host in
  // the list below.
  h.with_hosts([](auto& hosts) { EXPECT_EQ(hosts.size(), 2u); });
  h.with_away([](auto& away) { EXPECT_EQ(away.count("zed"), 0u); });
  h.logic.on_member_tick();
  const auto users = h.sink.payloads("irc-names").back()["users"];
  EXPECT_EQ(dump_json(users), R"([{"nick":"alice","prefix":"","away":true,"host":"alice.host"},)"
                              R"({"nick":"bob","prefix":"","away":false,"host":"bob.host"},)"
                              R"({"nick":"me","prefix":"","away":false,"host":""}])");
  EXPECT_EQ(h.texts("*server*").back(), "0 X");

  // The next round asks again for a channel already known. Ten seconds have passed, so the sending
  // allowance is no obstacle.
  h.logic.on_who_tick();
  h.logic.on_send_tick(h.now + std::chrono::seconds(10));
  EXPECT_THAT(h.drain(), ElementsAre("WHO #c"));
}

// The host map and the away set know only members: nicks that come and go,
// lists that are sent anew and the own rejoins leave nothing behind.
TEST(Dispatch, HostsAndAwayMarksKeepOnlyMembers) {
  struct Row {
    const char* name;
    std::vector<std::string> lines;  // after #c with alice (away, host) and bob (host)
    std::set<std::string> hosts, away;
  };
  // A nick is forgotten once its last shared channel is gone, so bob stays known through #d. A
  // JOIN brings the host from its source but no away mark. A new list keeps both for nicks that
  // are still in it, and the own rejoin starts the channel from nothing.
  const std::vector<Row> rows = {
      {"a part", {":alice!a@alice.host PART #c"}, {"bob"}, {}},
      {"a kick", {":op!o@h KICK #c alice :raus"}, {"bob"}, {}},
      {"back after a part: not away any more",
       {":alice!a@alice.host PART #c", ":alice!a@alice.host JOIN #c"},
       {"alice", "bob"},
       {}},
      {"a refreshed list without her", {":s 353 me = #c :me bob", ":s 366 me #c :End"}, {"bob"}, {}},
      {"a refreshed list with her", {":s 353 me = #c :me alice bob", ":s 366 me #c :End"}, {"alice", "bob"}, {"alice"}},
      {"the own rejoin", {":me!m@me.host JOIN #c"}, {}, {}},
      {"the own rejoin, bob also in #d",
       {":s 353 me = #d :me bob", ":s 366 me #d :End", ":me!m@me.host JOIN #c"},
       {"bob"},
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SessionHarness h;
    h.welcome();
    h.feed(":me!m@me.host JOIN #c");
    h.feed(":s 353 me = #c :me alice bob");
    h.feed(":s 366 me #c :End");
    h.feed(":s 352 me #c ~a alice.host s alice G :0 Alice");
    h.feed(":s 352 me #c ~b bob.host s bob H :0 Bob");
    h.feed(":s 315 me #c :End of /WHO list.");
    for (const auto& line : row.lines) h.feed(line);
    h.with_hosts([&](auto& hosts) {
      std::set<std::string> nicks;
      for (const auto& [nick, host] : hosts) nicks.insert(nick);
      EXPECT_EQ(nicks, row.hosts);
    });
    h.with_away([&](auto& away) { EXPECT_EQ(std::set<std::string>(away.begin(), away.end()), row.away); });
  }
}

TEST(Dispatch, ThousandsOfComingAndGoingNicksLeaveOnlyTheMembers) {
  SessionHarness h;
  h.welcome();
  h.feed(":me!m@me.host JOIN #c");
  for (int i = 0; i < 5000; ++i) {
    const std::string nick = "gast" + std::to_string(i);
    h.feed(":" + nick + "!g@host" + std::to_string(i) + " JOIN #c");
    h.feed(":s 352 me #c ~g host" + std::to_string(i) + " s " + nick + " G :0 Gast");
    // The three remainders cover the three ways a nick can disappear: by PART, by KICK, and by a
    // new list that no longer names it.
    if (i % 3 == 0) h.feed(":" + nick + "!g@h PART #c");
    if (i % 3 == 1) h.feed(":op!o@h KICK #c " + nick + " :raus");
    if (i % 3 == 2) {
      h.feed(":s 353 me = #c :me");
      h.feed(":s 366 me #c :End");
    }
  }
  // Only `me` is left. The last guest, number 4999, has remainder 1 and is kicked.
  h.with_members([](auto& members) { EXPECT_EQ(members["#c"].size(), 1u); });
  h.with_hosts([](auto& hosts) { EXPECT_TRUE(hosts.empty()); });
  h.with_away([](auto& away) { EXPECT_TRUE(away.empty()); });
}

// A CTCP PING is echoed as it came, cut where the answer would pass one line,
// on a character boundary and with its closing \x01.
TEST(Dispatch, CtcpPingEchoStaysOneWellFormedLine) {
  // This head has 18 bytes. With the closing \x01 that leaves 491 of the 510 for the argument.
  const std::string head = "NOTICE eve :\x01PING ";
  struct Row {
    const char* name;
    std::string argument, want;
  };
  const std::vector<Row> rows = {
      {"short", "1700000000123", "1700000000123"},
      {"just fits", std::string(510 - head.size() - 1, 'x'), std::string(510 - head.size() - 1, 'x')},
      {"too long", std::string(900, 'x'), std::string(510 - head.size() - 1, 'x')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SessionHarness h;
    h.welcome();
    // Whatever the welcome has queued is thrown away, so that exactly one line is left to compare.
    h.drain();
    h.feed(":eve!e@h PRIVMSG me :\x01PING " + row.argument + "\x01");
    const auto lines = h.drain();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], head + row.want + "\x01");
  }
  // Umlauts are never cut in half.
  SessionHarness h;
  h.welcome();
  h.drain();
  // 400 umlauts are 800 bytes and 491 are free, so 245 of them fit with one byte to spare: 18 +
  // 490 + 1 gives 509. The limits below allow a byte either way.
  std::string umlauts;
  for (int i = 0; i < 400; ++i) umlauts += "ä";
  h.feed(":eve!e@h PRIVMSG me :\x01PING " + umlauts + "\x01");
  const auto lines = h.drain();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(is_valid_utf8(lines[0]));
  EXPECT_TRUE(lines[0].ends_with("ä\x01"));
  EXPECT_GE(lines[0].size(), 508u);
  EXPECT_LE(lines[0].size(), 510u);
}

// With the server keeping members current (userhost-in-names, multi-prefix,
// away-notify, chghost), the list knows every host and away mark without WHO.
TEST(Dispatch, MemberCapabilitiesKeepTheListCurrent) {
  SessionHarness h;
  h.feed(":s CAP * LS :multi-prefix userhost-in-names away-notify chghost extended-join");
  h.feed(":s CAP me ACK :multi-prefix userhost-in-names away-notify chghost extended-join");
  h.welcome();
  h.feed(":me!m@me.host JOIN #c * :Ich");
  // With multi-prefix a nick may carry several symbols. alice has `+@` and must come out as `@`,
  // so the highest one counts, not the first.
  h.feed(":s 353 me = #c :@+me!m@me.host +@alice!a@alice.host bob!b@bob.host");
  h.feed(":s 366 me #c :End");
  h.feed(":carol!c@carol.host JOIN #c carolacc :Carol");  // extended-join
  h.feed(":bob!b@bob.host AWAY :Mittagessen");
  h.feed(":alice!a@alice.host CHGHOST a neu.host");
  h.feed(":zed!z@z.host AWAY :nicht im Kanal");  // no member: not remembered
  h.logic.on_member_tick();
  EXPECT_EQ(dump_json(h.sink.payloads("irc-names").back()["users"]),
            R"([{"nick":"alice","prefix":"@","away":false,"host":"neu.host"},)"
            R"({"nick":"bob","prefix":"","away":true,"host":"bob.host"},)"
            R"({"nick":"carol","prefix":"","away":false,"host":"carol.host"},)"
            R"({"nick":"me","prefix":"@","away":false,"host":""}])");
  h.with_away([](auto& away) { EXPECT_EQ(away.count("zed"), 0u); });
  // AWAY without a text means the user is back. bob is second in the sorted list, hence index 1.
  h.feed(":bob!b@bob.host AWAY");
  h.logic.on_member_tick();
  EXPECT_EQ(h.sink.payloads("irc-names").back()["users"][1]["away"], false);
}

// The periodic WHO over a simulated hour in a 300-member channel: once a
// minute without the member capabilities, never with them (the one WHO after
// the NAMES still brings the away marks of those already away).
TEST(Dispatch, WhoPollingEndsWhereTheServerKeepsMembersCurrent) {
  const auto who_lines_in_an_hour = [](const std::string& caps) {
    SessionHarness h;
    if (!caps.empty()) {
      h.feed(":s CAP * LS :" + caps);
      h.feed(":s CAP me ACK :" + caps);
    }
    h.welcome();
    h.feed(":me!m@me.host JOIN #c");
    std::string names;
    // With capabilities the names carry user and host, as userhost-in-names sends them; without,
    // they are bare nicks.
    for (int i = 0; i < 300; ++i)
      names += " gast" + std::to_string(i) + (caps.empty() ? "" : "!g@h" + std::to_string(i));
    h.feed(":s 353 me = #c :me" + names);
    h.feed(":s 366 me #c :End");
    int who = 0;
    for (int second = 0; second < 3600; ++second) {
      h.advance(std::chrono::seconds(1));
      h.logic.on_send_tick(h.now);
      for (const auto& line : h.drain())
        if (line.starts_with("WHO ")) {
          ++who;
          // Each WHO is answered with its end at once, as a server would, so the query does not
          // stay open when the next minute comes.
          h.feed(":s 315 me #c :End of /WHO list.");
        }
    }
    return who;
  };
  // One WHO follows the NAMES and sixty come from the minutes of the hour. Hosts alone do not stop
  // the polling: without away-notify the away marks would go stale.
  EXPECT_EQ(who_lines_in_an_hour(""), 61);
  EXPECT_EQ(who_lines_in_an_hour("userhost-in-names away-notify"), 1);
  EXPECT_EQ(who_lines_in_an_hour("userhost-in-names"), 61);
}

TEST(Dispatch, NumericsInTheServerTab) {
  SessionHarness h;
  h.welcome();
  h.feed(":s 421 me FOO :Unknown command");
  h.feed(":s 251 me :There are 3 users");
  // There is no trailing text here, so the parameters after the own nick are joined to form the
  // line.
  h.feed(":s 333 me #c alice 1700000000");
  h.feed(":s 332 me #c :Das Thema");
  h.feed(":s 999 me :");
  h.feed(":s ABC me :ignored");
  h.feed(":s 12 me :ignored too");
  const auto m = h.messages();
  // Three of the seven lines are shown. The topic becomes an event, the 999 has nothing to say,
  // and `ABC` and `12` are not three-digit numbers.
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0]["type"], "notice");
  EXPECT_EQ(m[1]["type"], "system");
  EXPECT_EQ(m[2]["text"], "#c alice 1700000000");
  EXPECT_EQ(h.sink.payloads("irc-topic")[0]["topic"], "Das Thema");
}

}  // namespace
}  // namespace velmo::test
