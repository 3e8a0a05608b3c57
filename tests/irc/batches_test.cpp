// Batches, standard replies and invitations, fed to the session logic line by line.
#include "session_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// `me` is put in front of the nicks, so a channel has one member more than the list passed in. An
// empty list still gives a valid NAMES reply.
void join_with(SessionHarness& h, const std::string& channel, const std::vector<std::string>& nicks) {
  h.feed(":me!u@h JOIN " + channel);
  std::string names;
  for (const auto& nick : nicks) names += nick + " ";
  h.feed(":irc.example 353 me = " + channel + " :me " + names);
  h.feed(":irc.example 366 me " + channel + " :End of /NAMES list.");
}

TEST(Batches, ANetsplitAndItsRejoinAreOneLinePerChannel) {
  SessionHarness h;
  h.welcome();
  join_with(h, "#garten", {"anna", "bernd", "clara"});
  join_with(h, "#wiese", {"anna", "dora"});
  // Counting beforehand makes the later comparison independent of how many lines joining produces.
  const std::size_t before = h.messages().size();

  h.feed(":irc.example BATCH +s1 netsplit hub.example leaf.example");
  // anna is in both channels, bernd and dora in one each, so the same batch has to be summed up
  // separately for each channel.
  for (const char* nick : {"anna", "bernd", "dora"})
    h.feed(std::string("@batch=s1 :") + nick + "!u@h QUIT :hub.example leaf.example");
  // Members leave at once; the lines wait for the batch's end.
  EXPECT_EQ(h.messages().size(), before);
  // Of the four in #garten, anna and bernd are gone, which leaves `me` and clara even though no
  // line has been shown yet.
  EXPECT_EQ(h.with_members([](auto& m) { return m["#garten"].size(); }), 2u);
  h.feed(":irc.example BATCH -s1");
  EXPECT_THAT(h.texts("#garten"), ::testing::Contains("Netsplit: 2 Benutzer getrennt (hub.example ↔ leaf.example)"));
  EXPECT_THAT(h.texts("#wiese"), ::testing::Contains("Netsplit: 2 Benutzer getrennt (hub.example ↔ leaf.example)"));

  h.feed(":irc.example BATCH +j1 netjoin hub.example leaf.example");
  h.feed("@batch=j1 :anna!u@h JOIN #garten");
  h.feed("@batch=j1 :bernd!u@h JOIN #garten");
  // Only anna comes back to #wiese. Its summary must therefore say 1 while #garten says 2, and
  // dora must not be counted.
  h.feed("@batch=j1 :anna!u@h JOIN #wiese");
  h.feed(":irc.example BATCH -j1");
  EXPECT_EQ(h.texts("#garten").back(), "Netjoin: 2 Benutzer wieder da (hub.example ↔ leaf.example)");
  EXPECT_EQ(h.texts("#wiese").back(), "Netjoin: 1 Benutzer wieder da (hub.example ↔ leaf.example)");
  EXPECT_EQ(h.with_members([](auto& m) { return m["#garten"].count("bernd"); }), 1u);
}

TEST(Batches, UnknownOrUnopenedBatchesAreShownLineByLineAndOpenOnesAreBounded) {
  SessionHarness h;
  h.welcome();
  join_with(h, "#garten", {"anna", "bernd"});
  // The batch is opened properly but its type is unknown, so its lines are shown at once instead
  // of waiting for a summary nobody would write.
  h.feed(":irc.example BATCH +x1 example.com/unbekannt");
  h.feed("@batch=x1 :anna!u@h QUIT :weg");
  // This tag names a batch that was never opened. The line must be handled as if it had no tag.
  h.feed("@batch=nie-geoeffnet :bernd!u@h QUIT :auch weg");
  EXPECT_THAT(h.texts("#garten"),
              ::testing::IsSupersetOf({"← anna hat IRC verlassen (weg).", "← bernd hat IRC verlassen (auch weg)."}));
  // Batches that never end: beyond the bound, new ones are not opened at all.
  for (int i = 0; i < 200; ++i) h.feed(":irc.example BATCH +p" + std::to_string(i) + " chathistory #garten");
  // p1 was opened early and counts as history, whereas p150 lies beyond the bound and its line
  // passes as a live one. The test holds for any bound between the two.
  h.feed("@batch=p1;time=2026-12-01T10:00:00.000Z :clara!u@h PRIVMSG #garten :alt");
  h.feed("@batch=p150;time=2026-12-01T10:00:01.000Z :clara!u@h PRIVMSG #garten :nicht im Stapel");
  const auto lines = h.messages();
  // value() with a default treats a missing `playback` like false, so ordinary messages need not
  // carry the key.
  EXPECT_EQ(lines[lines.size() - 2].value("playback", false), true);
  EXPECT_EQ(lines.back().value("playback", false), false);
}

TEST(Batches, ABatchThatNeverEndsIsTakenAsEndedAfterItsTimeOrItsLines) {
  SessionHarness h;
  h.welcome();
  join_with(h, "#garten", {"anna", "bernd", "clara"});
  h.feed(":irc.example BATCH +s1 netsplit hub.example leaf.example");
  h.feed("@batch=s1 :anna!u@h QUIT :hub.example leaf.example");
  // The server goes on talking meanwhile, so the connection stays alive.
  const auto half = h.timing.batch_limit / 2;
  h.advance(half);
  h.feed(":irc.example NOTICE me :noch da");
  // The second step is the limit minus the first, not another half, so an odd limit loses nothing
  // in the division. Together they stop exactly 1 ms short of it.
  h.advance(h.timing.batch_limit - half - std::chrono::milliseconds(1));
  EXPECT_THAT(h.texts("#garten"), ::testing::Not(::testing::Contains(::testing::HasSubstr("Netsplit"))));
  // Its time is up: the summary comes without the end, and later lines stand alone.
  h.advance(std::chrono::milliseconds(1));
  // Only anna's QUIT had arrived, so the early summary counts one.
  EXPECT_EQ(h.texts("#garten").back(), "Netsplit: 1 Benutzer getrennt (hub.example ↔ leaf.example)");
  // s1 has ended by timeout, so its tag now counts as unknown and bernd gets an ordinary quit
  // line.
  h.feed("@batch=s1 :bernd!u@h QUIT :hub.example leaf.example");
  EXPECT_EQ(h.texts("#garten").back(), "← bernd hat IRC verlassen (hub.example leaf.example).");

  // A batch that goes on without end within its time is ended by its number of lines.
  h.feed(":irc.example BATCH +s2 netsplit hub.example leaf.example");
  // The clock does not move here, so only the number of lines can end the batch. The 50 nicks are
  // in no channel and leave no text in #garten.
  for (int i = 0; i < 100'000; ++i) h.feed("@batch=s2 :fremd" + std::to_string(i % 50) + "!u@h QUIT :x");
  h.feed("@batch=s2 :clara!u@h QUIT :hub.example leaf.example");
  EXPECT_EQ(h.texts("#garten").back(), "← clara hat IRC verlassen (hub.example leaf.example).");
}

TEST(StandardReplies, ShownWithTheirKindInTheConversationTheyConcern) {
  SessionHarness h;
  h.welcome();
  join_with(h, "#garten", {});
  struct Case {
    const char* line;
    const char* channel;
    const char* text;
    const char* type;
  };
  // The rows differ in where the reply belongs. #garten is joined and gets its own line, a reply
  // naming no channel goes to the server tab, and so does one naming #anderswo, which is not
  // joined. A `*` in place of the command leaves out the brackets.
  const Case cases[] = {
      {"FAIL JOIN CHANNEL_FULL #garten :Der Raum ist voll", "#garten",
       "⚠️ Der Server meldet einen Fehler (JOIN): Der Raum ist voll", "notice"},
      {"WARN REHASH CERTS_EXPIRED :Zertifikat läuft ab", "*server*",
       "⚠️ Der Server warnt (REHASH): Zertifikat läuft ab", "notice"},
      {"NOTE * OPER_MESSAGE #anderswo :Wartung um acht", "*server*", "ℹ️ Hinweis des Servers: Wartung um acht",
       "system"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    h.feed(std::string(":irc.example ") + c.line);
    const Json last = h.messages().back();
    EXPECT_EQ(last["channel"], c.channel);
    EXPECT_EQ(last["text"], c.text);
    EXPECT_EQ(last["type"], c.type);
  }
  const std::size_t count = h.messages().size();
  // Without parameters there is nothing to show, so no half-empty line may appear.
  h.feed(":irc.example FAIL");
  EXPECT_EQ(h.messages().size(), count);
}

TEST(Invitations, OwnInvitationInTheServerTabOthersInTheirChannel) {
  SessionHarness h;
  h.welcome();
  join_with(h, "#garten", {"anna"});
  h.feed(":anna!u@h INVITE me #geheim");
  h.feed(":anna!u@h INVITE bernd #garten");
  h.feed(":anna!u@h INVITE bernd #fremd");
  // Exactly one line in the server tab also shows that the invitation to #fremd, which is not
  // joined, did not end up here instead.
  EXPECT_THAT(h.texts("*server*"), ElementsAre("✉️ anna lädt dich nach #geheim ein."));
  EXPECT_EQ(h.texts("#garten").back(), "✉️ anna hat bernd eingeladen.");
  EXPECT_THAT(h.texts("#fremd"), IsEmpty());
}

}  // namespace
}  // namespace velmo::test
