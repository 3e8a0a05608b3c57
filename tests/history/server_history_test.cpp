// The server's own history (chathistory in a batch) merged with the kept lines,
// against a server whose every line the test writes itself.
#include "connection/diagnostics.hpp"
#include "irc/engine_fixture.hpp"
#include "support/irc_peers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;

std::string at(std::int64_t millis) {
  return connection::rfc3339_millis(std::chrono::system_clock::time_point(std::chrono::milliseconds(millis)));
}

// Connects `engine` to `server` with `offered` capabilities, all of which it asks
// for and gets (`asked` is its request), registers and joins `channel`.
LineSocket join_through(Engine& engine, ScriptedServer& server, const std::string& channel, const std::string& offered,
                        const std::string& asked, const std::string& isupport = "") {
  EXPECT_FALSE(engine.call("connect_irc", Engine::config(server.port(), "me", channel)).failed());
  auto client = server.accept_registration();
  client.send_line(":srv CAP * LS :" + offered);
  EXPECT_EQ(client.read_line(), "CAP REQ :" + asked);
  client.send_line(":srv CAP * ACK :" + asked);
  EXPECT_EQ(client.read_line(), "CAP END");
  client.send_line(":srv 001 me :Welcome");
  if (!isupport.empty()) client.send_line(":srv 005 me " + isupport + " :are supported by this server");
  EXPECT_EQ(client.read_line(), "JOIN " + channel);
  client.send_line(":me!u@h JOIN " + channel);
  return client;
}

TEST(ServerHistory, AsksForWhatCameSinceTheNewestKeptLineAndKeepsEachLineOnce) {
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::int64_t kept_time = now - 60'000;
  ScriptedServer server;
  Engine engine;
  auto& store = engine.app.history();
  store.record({"#garten", "anna", "schon da", "normal", kept_time, "m1", true});

  auto client = join_through(engine, server, "#garten", "server-time batch draft/chathistory message-tags",
                             "server-time batch draft/chathistory", "CHATHISTORY=50");
  EXPECT_EQ(client.read_line(), "CHATHISTORY LATEST #garten timestamp=" + at(kept_time) + " 50");

  client.send_line(":srv BATCH +h1 chathistory #garten");
  client.send_line("@batch=h1;time=" + at(kept_time) + ";msgid=m1 :anna!a@h PRIVMSG #garten :schon da");
  client.send_line("@batch=h1;time=" + at(kept_time + 1000) + ";msgid=m2 :bernd!b@h PRIVMSG #garten :verpasst");
  client.send_line("@batch=h1;time=" + at(kept_time + 2000) +
                   " :bernd!b@h PRIVMSG #garten :\x01"
                   "ACTION winkt\x01");
  client.send_line(":srv BATCH -h1");
  // Live lines come after the join, which the client stamped with its own clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::int64_t live_time =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  client.send_line("@time=" + at(live_time) + ";msgid=m3 :anna!a@h PRIVMSG #garten :jetzt");
  // A batch this client never heard of, or one of another kind, is live.
  client.send_line("@batch=zz;time=" + at(live_time + 1) + " :anna!a@h PRIVMSG #garten :unbekannter Stapel");
  ASSERT_TRUE(engine.wait_text("unbekannter Stapel"));

  std::vector<std::string> played_back, live;
  for (const auto& payload : engine.sink.payloads("irc-message"))
    if (payload["channel"] == "#garten" && payload.contains("ts"))
      (payload.value("playback", false) ? played_back : live).push_back(payload["text"]);
  EXPECT_THAT(played_back, ElementsAre("schon da", "verpasst", "winkt"));
  EXPECT_THAT(live, ElementsAre("jetzt", "unbekannter Stapel"));

  store.flush();
  std::vector<std::string> kept;
  for (const auto& line : store.lines_before("#garten", std::nullopt, 100)) kept.push_back(line.text);
  EXPECT_THAT(
      kept, ElementsAre("schon da", "verpasst", "winkt", "→ me hat #garten betreten.", "jetzt", "unbekannter Stapel"));
  EXPECT_EQ(store.newest_server_time("#GARTEN"), live_time + 1);

  // Joining again goes on from the newest line now kept.
  client.send_line(":me!u@h PART #garten");
  client.send_line(":me!u@h JOIN #garten");
  EXPECT_EQ(client.read_line(), "CHATHISTORY LATEST #garten timestamp=" + at(live_time + 1) + " 50");
}

TEST(ServerHistory, WithoutKeptLinesOrWithoutTheCapabilityNothingOrTheLatestIsAskedFor) {
  ScriptedServer server;
  Engine engine;
  auto client = join_through(engine, server, "#leer", "batch draft/chathistory", "batch draft/chathistory");
  EXPECT_EQ(client.read_line(), "CHATHISTORY LATEST #leer * 100");

  ScriptedServer plain;
  Engine other;
  auto second = join_through(other, plain, "#leer", "batch", "batch");
  second.send_line("PING :nach-dem-join");
  EXPECT_EQ(second.read_line(), "PONG :nach-dem-join");
}

}  // namespace
}  // namespace velmo::test
