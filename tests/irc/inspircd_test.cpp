// The engine against a real inspircd on loopback, driven by a second user.
#include "engine_fixture.hpp"
#include "support/irc_peers.hpp"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <vector>

namespace velmo::test {
namespace {

TEST(Inspircd, ConnectJoinChatAndDisconnect) {
  Inspircd server;
  Engine engine;
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(server.port(), "Velmo", "#garten")).failed());
  EXPECT_TRUE(engine.wait_event("irc-status", {{"connection_id", 1},
                                               {"connected", false},
                                               {"connecting", true},
                                               {"nick", "Velmo"},
                                               {"host", "127.0.0.1:" + std::to_string(server.port())}}));
  EXPECT_TRUE(
      engine.wait_text("Verbinde mit 127.0.0.1:" + std::to_string(server.port()) + " als 'Velmo' (SSL: false)..."));
  // The attempt's first line has no nick field at all; the engine's other lines carry null.
  EXPECT_FALSE(engine.sink.payloads("irc-message").front().contains("nick"));
  ASSERT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#garten"}, {"connection_id", 1}}));
  EXPECT_TRUE(engine.wait_event("irc-status", {{"connected", true}, {"connecting", false}, {"nick", "Velmo"}}));
  EXPECT_TRUE(engine.wait_text("✓ Willkommen! Angemeldet als 'Velmo'. Betrete #garten..."));
  EXPECT_TRUE(engine.wait_diagnostic("IRC-Anmeldung erfolgreich (001)."));

  IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  EXPECT_TRUE(engine.wait_event(
      "irc-message",
      {{"channel", "#garten"}, {"nick", nullptr}, {"text", "→ bob hat #garten betreten."}, {"type", "system"}}));
  // Both members arrive in one batched list; the channel's creator holds "@".
  EXPECT_TRUE(engine.wait_event("irc-names", {{"channel", "#garten"}}));
  EXPECT_TRUE(engine.sink.wait_for([](const auto& events) {
    for (const auto& [event, payload] : events)
      if (event == "irc-names" && payload["users"].size() == 2) {
        for (const auto& user : payload["users"])
          if (user["nick"] == "Velmo" && user["prefix"] == "@" && user["away"] == false) return true;
      }
    return false;
  }));

  bob.send("PRIVMSG #garten :hallo velmo");
  ASSERT_TRUE(engine.wait_event(
      "irc-message", {{"channel", "#garten"}, {"nick", "bob"}, {"text", "hallo velmo"}, {"type", "normal"}}));
  for (const auto& payload : engine.sink.payloads("irc-message"))
    if (payload["text"] == "hallo velmo") {
      EXPECT_TRUE(payload.contains("ts")) << payload.dump();
    }

  bob.send("PRIVMSG velmo :privat");
  EXPECT_TRUE(engine.wait_event("irc-message", {{"channel", "bob"}, {"nick", "bob"}, {"text", "privat"}}));

  ASSERT_FALSE(engine.call("send_irc_message", {{"target", "#garten"}, {"text", "hi bob\r\nzweite Zeile"}}).failed());
  EXPECT_TRUE(bob.expect("PRIVMSG #garten :hi bob"));
  EXPECT_TRUE(bob.expect("PRIVMSG #garten :zweite Zeile"));

  ASSERT_FALSE(engine.call("disconnect_irc").failed());
  EXPECT_TRUE(bob.expect("QUIT :Client beendet"));
  EXPECT_TRUE(engine.wait_diagnostic("Verbindung beendet."));
  EXPECT_TRUE(engine.wait_event("irc-status", {{"connected", false}, {"connecting", false}, {"nick", "Velmo"}}));
  EXPECT_TRUE(engine.wait_event("irc-message", {{"text", "Verbindung zum IRC-Server getrennt."}, {"nick", nullptr}}));
  EXPECT_EQ(engine.call("send_irc_message", {{"target", "#garten"}, {"text", "x"}}).error(),
            "Nicht mit dem Server verbunden");
}

TEST(Inspircd, BigNamesReplyArrivesAsOneList) {
  Inspircd server;
  // The server takes about a second to register each user, so they come in together.
  std::vector<std::future<std::unique_ptr<IrcUser>>> arriving;
  for (int i = 0; i < 120; ++i)
    arriving.push_back(std::async(std::launch::async, [&server, i] {
      auto user = std::make_unique<IrcUser>(server.port(), "gast" + std::to_string(i));
      user->send("JOIN #voll");
      user->expect("JOIN");
      return user;
    }));
  std::vector<std::unique_ptr<IrcUser>> crowd;
  for (auto& user : arriving) crowd.push_back(user.get());
  Engine engine;
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(server.port(), "Velmo", "#voll")).failed());
  // The server spreads 121 names over several 353 lines; the engine sends them as
  // one list, never a part of it (only the own join may show up alone first).
  ASSERT_TRUE(engine.sink.wait_for([](const auto& events) {
    for (const auto& [event, payload] : events)
      if (event == "irc-names" && payload["users"].size() == 121) return true;
    return false;
  }));
  for (const auto& list : engine.sink.payloads("irc-names")) {
    const std::size_t size = list["users"].size();
    EXPECT_TRUE(size == 1 || size == 121) << size;
    if (size != 121) continue;
    int ops = 0;
    for (const auto& user : list["users"]) ops += user["prefix"] == "@";
    EXPECT_EQ(ops, 1);  // the channel's creator
  }
}

// The server's ircv3 module offers away-notify and extended-join: a member's
// away mark reaches the list as it changes, without waiting for the WHO poll.
TEST(Inspircd, AwayMarksArriveAsTheyChange) {
  Inspircd server;
  Engine engine;
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(server.port(), "Velmo", "#garten")).failed());
  ASSERT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#garten"}}));
  IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(engine.wait_text("→ bob hat #garten betreten."));
  const auto bob_is = [&](bool away) {
    return engine.sink.wait_for([away](const auto& events) {
      for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->first == "irc-names" && it->second["users"].size() == 2) {
          for (const auto& user : it->second["users"])
            if (user["nick"] == "bob") return user["away"] == away;
        }
      return false;
    });
  };
  ASSERT_TRUE(bob_is(false));
  bob.send("AWAY :Mittagspause");
  EXPECT_TRUE(bob_is(true));
  bob.send("AWAY");
  EXPECT_TRUE(bob_is(false));
}

}  // namespace
}  // namespace velmo::test
