// The history as the engine fills it, against a real inspircd on loopback.
#include "irc/engine_fixture.hpp"
#include "support/eventually.hpp"
#include "support/irc_peers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Shown {
  std::string nick;
  std::string text;
  std::string type;
  bool operator==(const Shown&) const = default;
  friend void PrintTo(const Shown& shown, std::ostream* out) {
    *out << "{" << shown.nick << ", " << shown.text << ", " << shown.type << "}";
  }
};

std::vector<Shown> kept(app::App& app, const std::string& conversation) {
  std::vector<Shown> out;
  for (const auto& line : app.history().lines_before(conversation, std::nullopt, 100))
    out.push_back({line.nick.value_or(""), line.text, line.type});
  return out;
}

std::string all_files_of(const std::filesystem::path& dir) {
  std::string bytes;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) bytes += read_text(entry.path());
  return bytes;
}

// Chat in a channel and in private is kept, both ways and as shown; the logins
// never are: not the bouncer's password, not the one sent to NickServ by the
// engine, not one the listener typed to NickServ.
TEST(HistoryEngine, KeepsTheChatAndNeverAPassword) {
  const std::string canary = "Kanarienvogel-7f3a";
  Inspircd server(false, "<connect name=\"login\" allow=\"*\" password=\"" + canary + "\">\n");
  Engine engine;
  Json config = Engine::config(server.port(), "Velmo", "#garten");
  config["config"]["password"] = canary;
  config["config"]["nickserv_passwords"] = {{"Velmo", canary}};
  ASSERT_FALSE(engine.call("connect_irc", config).failed());
  ASSERT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#garten"}}));

  IrcUser services(server.port(), "NickServ");
  services.send("NOTICE Velmo :This nickname is registered. Please identify.");
  EXPECT_TRUE(services.expect("PRIVMSG NickServ :IDENTIFY " + canary));
  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "PRIVMSG NickServ :IDENTIFY Velmo " + canary}}).failed());
  ASSERT_FALSE(engine.call("send_irc_message", {{"target", "NickServ"}, {"text", "identify " + canary}}).failed());
  EXPECT_TRUE(services.expect("PRIVMSG NickServ :identify " + canary));

  IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  ASSERT_TRUE(engine.wait_text("→ bob hat #garten betreten."));
  bob.send("PRIVMSG #garten :hallo velmo");
  bob.send("PRIVMSG Velmo :ganz privat");
  ASSERT_TRUE(engine.wait_text("ganz privat"));
  ASSERT_FALSE(engine.call("send_irc_message", {{"target", "#garten"}, {"text", "hi bob"}}).failed());
  ASSERT_FALSE(engine
                   .call("send_irc_raw", {{"line",
                                           "PRIVMSG #garten :\x01"
                                           "ACTION winkt\x01"}})
                   .failed());
  ASSERT_FALSE(engine.call("send_irc_message", {{"target", "bob"}, {"text", "auch privat"}}).failed());
  EXPECT_TRUE(bob.expect("PRIVMSG bob :auch privat"));

  engine.app.history().flush();
  EXPECT_TRUE(eventually([&] { return kept(engine.app, "#garten").size() >= 5; }));
  const std::vector<Shown> want_channel = {{"", "→ Velmo hat #garten betreten.", "system"},
                                           {"", "→ bob hat #garten betreten.", "system"},
                                           {"bob", "hallo velmo", "normal"},
                                           {"Velmo", "hi bob", "normal"},
                                           {"Velmo", "winkt", "action"}};
  EXPECT_EQ(kept(engine.app, "#garten"), want_channel);
  const std::vector<Shown> want_private = {{"bob", "ganz privat", "normal"}, {"Velmo", "auch privat", "normal"}};
  EXPECT_EQ(kept(engine.app, "bob"), want_private);
  EXPECT_TRUE(kept(engine.app, "NickServ").empty());
  EXPECT_TRUE(kept(engine.app, "*server*").empty());

  ASSERT_FALSE(engine.call("disconnect_irc").failed());
  EXPECT_TRUE(engine.wait_diagnostic("Verbindung beendet."));
  engine.app.history().flush();
  EXPECT_THAT(all_files_of(engine.home.path()), HasSubstr("hallo velmo"));
  EXPECT_THAT(all_files_of(engine.home.path()), Not(HasSubstr(canary)));
}

// What the page asks of the history, through its commands.
TEST(HistoryEngine, ThePageReadsAndSearchesThroughItsCommands) {
  Engine engine;
  auto& store = engine.app.history();
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  for (int i = 0; i < 30; ++i)
    store.record({"#garten", "Jörg", "Zeile " + std::to_string(i), "normal", now + i, std::nullopt, false});

  const auto page = [&](Json from, bool newer, int limit) {
    return engine.call("history_lines", {{"conversation", "#garten"},
                                         {"ts", from.is_null() ? Json(0) : from["ts"]},
                                         {"id", from.is_null() ? Json(0) : from["id"]},
                                         {"newer", newer},
                                         {"limit", limit}});
  };
  const Outcome newest = page(nullptr, false, 10);
  ASSERT_FALSE(newest.failed()) << newest.error();
  ASSERT_EQ(newest.value().size(), 10u);
  EXPECT_EQ(newest.value()[0]["text"], "Zeile 20");
  EXPECT_EQ(newest.value()[9]["channel"], "#garten");
  EXPECT_EQ(newest.value()[9]["ts"], now + 29);
  const Outcome older = page(newest.value()[0], false, 1000);
  ASSERT_EQ(older.value().size(), 20u);
  EXPECT_EQ(older.value()[19]["text"], "Zeile 19");
  const Outcome newer = page(older.value()[17], true, 3);
  ASSERT_EQ(newer.value().size(), 3u);
  EXPECT_EQ(newer.value()[0]["text"], "Zeile 18");

  const Outcome found =
      engine.call("history_search", {{"words", "zeile 2"}, {"conversation", ""}, {"nick", ""}, {"limit", 5}});
  ASSERT_FALSE(found.failed()) << found.error();
  ASSERT_EQ(found.value().size(), 5u);
  EXPECT_EQ(found.value()[0]["text"], "Zeile 29");
  EXPECT_EQ(found.value()[0]["parts"], Json::parse(R"([{"text":"Zeile","hit":true},{"text":" ","hit":false},)"
                                                   R"({"text":"29","hit":true}])"));
  const Outcome around = engine.call("history_around", {{"id", found.value()[0]["id"]}, {"count", 2}});
  ASSERT_EQ(around.value().size(), 3u);
  EXPECT_EQ(around.value()[2]["text"], "Zeile 29");

  EXPECT_EQ(page(nullptr, false, 0).error(),
            "Ungültiges Argument „limit“ für history_lines: muss eine ganze Zahl von 1 bis 1000 sein.");
  EXPECT_FALSE(
      engine.call("history_configure", {{"channels", false}, {"private_chats", true}, {"days", 30}, {"lines", 50000}})
          .failed());
  store.record({"#garten", "Jörg", "nicht mehr", "normal", now + 40, std::nullopt, false});
  ASSERT_FALSE(engine.call("history_clear").failed());
  EXPECT_EQ(store.line_count(), 0);
}

}  // namespace
}  // namespace velmo::test
