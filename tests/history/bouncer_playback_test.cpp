// A real ZNC in front of a real inspircd: what the bouncer plays back on connect
// lands at its own time, marked as played back, and is kept once.
#include "irc/engine_fixture.hpp"
#include "support/eventually.hpp"
#include "support/irc_peers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;

Json bouncer_config(const Znc& znc) {
  Json config = Engine::config(znc.port(), "Velmo", "#garten");
  config["config"]["password"] = "velmo/test:Geheimnis-9";
  return config;
}

// The chat lines of #garten the engine sent to the page, from the `from`-th on.
std::vector<Json> garten_lines(Engine& engine, std::size_t from = 0) {
  std::vector<Json> lines;
  const auto payloads = engine.sink.payloads("irc-message");
  for (std::size_t i = from; i < payloads.size(); ++i)
    if (payloads[i]["channel"] == "#garten" && payloads[i]["nick"] == "bob") lines.push_back(payloads[i]);
  return lines;
}

TEST(BouncerPlayback, EveryLineOnceAtItsTimeAndNeverAsNew) {
  Inspircd server;
  Znc znc(server.port(), "#garten", "Geheimnis-9");
  IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");

  Engine engine;
  ASSERT_FALSE(engine.call("connect_irc", bouncer_config(znc)).failed());
  ASSERT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#garten"}})) << znc.log();
  // The bouncer is in the channel once bob sees it there.
  ASSERT_TRUE(eventually([&] {
    bob.send("NAMES #garten");
    return bob.expect("Velmo", std::chrono::milliseconds(200)).has_value();
  }));
  bob.send("PRIVMSG #garten :eins, live gesehen");
  ASSERT_TRUE(engine.wait_text("eins, live gesehen"));
  const Json seen_live = garten_lines(engine).at(0);
  EXPECT_FALSE(seen_live.contains("playback"));

  ASSERT_FALSE(engine.call("disconnect_irc").failed());
  ASSERT_TRUE(engine.wait_diagnostic("Verbindung beendet."));
  bob.send("PRIVMSG #garten :zwei, verpasst");
  bob.send(
      "PRIVMSG #garten :\x01"
      "ACTION drei, verpasst\x01");
  // The bouncer has them once a line sent after them has come back to bob.
  bob.send("PING :nach-drei");
  ASSERT_TRUE(bob.expect("nach-drei"));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const std::size_t before_reconnect = engine.sink.payloads("irc-message").size();
  ASSERT_FALSE(engine.call("connect_irc", bouncer_config(znc)).failed());
  ASSERT_TRUE(engine.wait_text("drei, verpasst")) << znc.log();
  bob.send("PRIVMSG #garten :vier, wieder live");
  ASSERT_TRUE(engine.wait_text("vier, wieder live"));

  const auto after = garten_lines(engine, before_reconnect);
  std::vector<std::string> texts;
  for (const auto& line : after) {
    texts.push_back(line["text"]);
    EXPECT_TRUE(line.contains("ts")) << line.dump();
    EXPECT_EQ(line.value("playback", false), line["text"] != "vier, wieder live") << line.dump();
  }
  EXPECT_THAT(texts, ElementsAre("eins, live gesehen", "zwei, verpasst", "drei, verpasst", "vier, wieder live"));
  // The line seen live comes back with the same time, so it is known again.
  EXPECT_EQ(after.at(0)["ts"], seen_live["ts"]);

  auto& store = engine.app.history();
  store.flush();
  std::vector<std::string> kept;
  for (const auto& line : store.lines_before("#garten", std::nullopt, 100))
    if (line.nick == "bob") kept.push_back(line.text);
  EXPECT_THAT(kept, ElementsAre("eins, live gesehen", "zwei, verpasst", "drei, verpasst", "vier, wieder live"));
}

}  // namespace
}  // namespace velmo::test
