// Channel membership as a second, differently written server reports it: modes,
// renames, kicks, parts, a quit seen in two channels and away users from WHO.
#include "engine_fixture.hpp"
#include "support/irc_peers.hpp"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using namespace std::chrono_literals;

// The newest member list of `channel` holds `nick` with this prefix and away flag
// (or, with `present` false, lacks it).
bool wait_member(Engine& engine, const std::string& channel, const std::string& nick, const std::string& prefix,
                 bool away = false, bool present = true) {
  return engine.sink.wait_for([&](const auto& events) {
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
      if (it->first != "irc-names" || it->second["channel"] != channel) continue;
      for (const auto& user : it->second["users"])
        if (user["nick"] == nick) return present && user["prefix"] == prefix && user["away"] == away;
      return !present;
    }
    return false;
  });
}

TEST(Ngircd, MembershipModesRenamesKicksAndAway) {
  Ngircd server;
  irc::Timing timing;
  // ngircd makes a client wait about a second per command; WHO refreshes every
  // few seconds leave room for the test's own lines.
  timing.who_tick = 4s;
  timing.send_refill = 50ms;
  Engine engine(timing);
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(server.port(), "Velmo", " #eins, #zwei ")).failed());
  ASSERT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#eins"}}));
  ASSERT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#zwei"}}));
  EXPECT_TRUE(engine.wait_text("✓ Willkommen! Angemeldet als 'Velmo'. Betrete #eins, #zwei..."));
  ASSERT_TRUE(wait_member(engine, "#eins", "Velmo", "@"));

  IrcUser bob(server.port(), "bob");
  bob.send("JOIN #eins,#zwei");
  ASSERT_TRUE(wait_member(engine, "#eins", "bob", ""));
  ASSERT_TRUE(wait_member(engine, "#zwei", "bob", ""));

  // Voice, then op, then op taken away: the prefix does not fall back to voice.
  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "MODE #eins +v bob"}}).failed());
  EXPECT_TRUE(wait_member(engine, "#eins", "bob", "+"));
  EXPECT_TRUE(engine.wait_text("* Velmo setzt Modus +v bob"));
  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "MODE #eins +o bob"}}).failed());
  EXPECT_TRUE(wait_member(engine, "#eins", "bob", "@"));
  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "MODE #eins -o bob"}}).failed());
  EXPECT_TRUE(wait_member(engine, "#eins", "bob", ""));

  // A private line to the own nick in other letter case lands in the sender's tab.
  bob.send("PRIVMSG vELMO :psst");
  EXPECT_TRUE(engine.wait_event("irc-message", {{"channel", "bob"}, {"nick", "bob"}, {"text", "psst"}}));

  // Away shows up through the periodic WHO refresh.
  bob.send("AWAY :Kaffee");
  EXPECT_TRUE(wait_member(engine, "#zwei", "bob", "", true));

  bob.send("NICK robert");
  EXPECT_TRUE(engine.wait_event("irc-message", {{"channel", "#eins"}, {"text", "* bob ist jetzt bekannt als robert"}}));
  EXPECT_TRUE(engine.wait_event("irc-message", {{"channel", "#zwei"}, {"text", "* bob ist jetzt bekannt als robert"}}));
  EXPECT_TRUE(wait_member(engine, "#zwei", "robert", "", true));

  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "KICK #zwei robert :raus"}}).failed());
  EXPECT_TRUE(engine.wait_text("⚡ robert wurde von Velmo gekickt (raus)."));
  EXPECT_TRUE(wait_member(engine, "#zwei", "robert", "", false, false));

  bob.send("PART #eins :weg");
  EXPECT_TRUE(engine.wait_text("← robert hat #eins verlassen."));
  EXPECT_TRUE(wait_member(engine, "#eins", "robert", "", false, false));

  {
    IrcUser carl(server.port(), "carl");
    carl.send("JOIN #eins,#zwei");
    ASSERT_TRUE(wait_member(engine, "#zwei", "carl", ""));
    carl.send("QUIT :bis bald");
    // Servers decorate quit reasons differently; the line itself is ours.
    for (const std::string channel : {"#eins", "#zwei"})
      EXPECT_TRUE(engine.sink.wait_for([&](const auto& events) {
        for (const auto& [event, payload] : events)
          if (event == "irc-message" && payload["channel"] == channel &&
              payload["text"].template get<std::string>().starts_with("← carl hat IRC verlassen (") &&
              payload["text"].template get<std::string>().find("bis bald") != std::string::npos)
            return true;
        return false;
      })) << channel;
  }

  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "PART #zwei"}}).failed());
  EXPECT_TRUE(engine.wait_event("irc-channel-parted", {{"channel", "#zwei"}}));
  ASSERT_FALSE(engine.call("disconnect_irc").failed());
  EXPECT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
}

}  // namespace
}  // namespace velmo::test
