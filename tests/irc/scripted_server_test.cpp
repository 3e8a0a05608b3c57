// Byte-exact exchanges with a server whose every line the test writes itself.
#include "engine_fixture.hpp"
#include "irc/app_state.hpp"
#include "support/irc_peers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace velmo::test {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

irc::Timing fast_timing() {
  irc::Timing t;
  t.send_tick = 10ms;
  t.send_refill = 50ms;
  t.member_tick = 20ms;
  t.registration_deadline = 10s;
  t.inactivity_deadline = 10s;
  return t;
}

// Connects the engine to `server` and returns the accepted connection with the
// registration lines read.
LineSocket connect_engine(Engine& engine, ScriptedServer& server, std::vector<std::string>* lines = nullptr,
                          const std::string& nick = "me", const std::string& channel = "") {
  EXPECT_FALSE(engine.call("connect_irc", Engine::config(server.port(), nick, channel)).failed());
  return server.accept_registration(lines);
}

void welcome(LineSocket& client, const std::string& nick = "me") { client.send_line(":srv 001 " + nick + " :Welcome"); }

// A listener whose tiny backlog is full: a connection attempt to it stays
// pending until make_room() closes the connections that fill it.
class CrowdedListener {
 public:
  CrowdedListener() {
    fd_ = listen_loopback(0, port_);
    if (fd_ < 0) throw std::runtime_error("no loopback port to listen on");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port_);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 4; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
      fillers_.push_back(fd);
    }
  }
  ~CrowdedListener() {
    make_room();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  int fd() const { return fd_; }
  void make_room() {
    for (int fd : fillers_) ::close(fd);
    fillers_.clear();
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> fillers_;
};

TEST(ScriptedServer, RegistrationAndCapabilities) {
  ScriptedServer server;
  Engine engine(fast_timing());
  std::vector<std::string> lines;
  auto client = connect_engine(engine, server, &lines, "Jürgen");
  EXPECT_THAT(lines, ElementsAre("CAP LS 302", "NICK Juergen", "USER Juergen 0 * :VelmoChat Client"));
  client.send_line(":srv CAP * LS * :multi-prefix");
  client.send_line(":srv CAP * LS :server-time sasl");
  EXPECT_EQ(client.read_line(), "CAP REQ :server-time multi-prefix");
  client.send_line(":srv CAP * ACK :server-time multi-prefix");
  EXPECT_EQ(client.read_line(), "CAP END");

  ScriptedServer plain;
  Engine other(fast_timing());
  auto second = connect_engine(other, plain);
  second.send_line(":srv CAP * LS :sasl");
  EXPECT_EQ(second.read_line(), "CAP END");
}

TEST(ScriptedServer, NickRetriesGoThroughTheQueueUntilThirtyBytes) {
  ScriptedServer server;
  Engine engine(fast_timing());
  auto client = connect_engine(engine, server, nullptr, "anna");
  std::string nick = "anna";
  for (int i = 0; i < 26; ++i) {
    client.send_line(":srv 433 * " + nick + " :Nickname is already in use");
    nick += "_";
    ASSERT_EQ(client.read_line(), "NICK " + nick);
  }
  client.send_line(":srv 433 * " + nick + " :Nickname is already in use");
  EXPECT_TRUE(engine.wait_text("⚠️ Nickname '" + nick + "' ist bereits vergeben."));
  // No further NICK: the next line on the wire is the answer to a probe.
  client.send_line("PING :probe");
  EXPECT_EQ(client.read_line(), "PONG :probe");
}

TEST(ScriptedServer, RegistrationAndInactivityDeadlines) {
  irc::Timing t = fast_timing();
  t.registration_deadline = 300ms;
  t.inactivity_deadline = 400ms;
  {
    ScriptedServer server;
    Engine engine(t);
    auto client = connect_engine(engine, server);
    EXPECT_TRUE(engine.wait_text("Zeitüberschreitung: der Server hat die Anmeldung nicht bestätigt."));
    EXPECT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
    EXPECT_TRUE(client.wait_closed());
  }
  {
    ScriptedServer server;
    Engine engine(t);
    auto client = connect_engine(engine, server);
    welcome(client);
    // Silence ends it. That every line moves the deadline on is shown with the
    // passed clock in the session's own tests, where no sleep can hide it.
    EXPECT_TRUE(engine.wait_text("Zeitüberschreitung: keine Antwort vom Server."));
    EXPECT_TRUE(engine.wait_diagnostic("Zeitüberschreitung: keine Antwort vom Server."));
  }
}

TEST(ScriptedServer, LineLengthLimitAndLatin1) {
  ScriptedServer server;
  Engine engine(fast_timing());
  auto client = connect_engine(engine, server);
  welcome(client);
  client.send_raw(":srv NOTICE me :caf\xe9 ol\xe9\r\n");
  EXPECT_TRUE(engine.wait_text("caf\uFFFD ol\uFFFD"));
  const std::string head = ":srv NOTICE me :";
  client.send_raw(head + std::string(16384 - head.size() - 2, 'a') + "\r\n");
  EXPECT_TRUE(
      engine.wait_event("irc-message", {{"type", "notice"}, {"text", std::string(16384 - head.size() - 2, 'a')}}));
  client.send_raw(head + std::string(16384 - head.size() - 1, 'b') + "\r\n");
  EXPECT_TRUE(engine.wait_diagnostic("Lesefehler: IRC line exceeds byte limit"));
  EXPECT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
}

TEST(ScriptedServer, LongTargetsNeverCutTheirText) {
  ScriptedServer server;
  Engine engine(fast_timing());
  auto client = connect_engine(engine, server);
  welcome(client);
  // The longest target leaves room for exactly one 100-byte piece in 510 bytes.
  const std::string target = "#" + std::string(399, 't');
  ASSERT_FALSE(engine.call("send_irc_message", {{"target", target}, {"text", std::string(250, 'x')}}).failed());
  std::string received;
  for (int i = 0; i < 3; ++i) {
    const auto line = client.read_line();
    ASSERT_TRUE(line);
    EXPECT_LE(line->size(), 510u);
    ASSERT_TRUE(line->starts_with("PRIVMSG " + target + " :"));
    received += line->substr(target.size() + 10);
  }
  EXPECT_EQ(received, std::string(250, 'x'));
  EXPECT_EQ(engine.call("send_irc_message", {{"target", target + "t"}, {"text", "x"}}).error(), "Ungültiges Ziel");
}

TEST(ScriptedServer, ServerThatNeverReadsCannotPileUpReplies) {
  ScriptedServer server;
  Engine engine(fast_timing());
  auto client = connect_engine(engine, server);
  welcome(client);
  ASSERT_TRUE(engine.wait_event("irc-status", {{"connected", true}}));
  // Every PING asks for an answer as long as itself, and none is ever read: the
  // engine has to stop reading instead of keeping the answers in memory.
  ::fcntl(client.fd(), F_SETFL, O_NONBLOCK);
  std::string burst;
  for (int i = 0; i < 100; ++i) burst += "PING :" + std::string(500, 'p') + "\r\n";
  constexpr std::size_t kPlenty = 256u << 20;
  std::size_t sent = 0;
  bool held_back = false;
  while (sent < kPlenty && !held_back) {
    const ssize_t n = ::send(client.fd(), burst.data(), burst.size(), MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{client.fd(), POLLOUT, 0};
      held_back = ::poll(&p, 1, 2000) == 0;  // not merely slow: it stopped reading
    } else {
      break;
    }
  }
  EXPECT_TRUE(held_back) << sent << " bytes taken";
  EXPECT_LT(sent, kPlenty / 4);
}

TEST(ScriptedServer, SendBucketHeldLinesAndPongFastPath) {
  // No token comes back while the test runs, so what the bucket holds stays held:
  // order and count show it, not the clock.
  irc::Timing t = fast_timing();
  t.send_refill = std::chrono::hours(1);
  ScriptedServer server;
  Engine engine(t);
  auto client = connect_engine(engine, server);
  // Lines handed over before 001 wait for it, in order: the answer to a probe
  // comes first.
  for (int i = 1; i <= 11; ++i)
    ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "PRIVMSG #c :" + std::to_string(i)}}).failed());
  client.send_line("PING :probe");
  EXPECT_EQ(client.read_line(), "PONG :probe");
  welcome(client);
  // A burst of four, then the bucket is empty: a PONG from the page is the next line.
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(client.read_line(), "PRIVMSG #c :" + std::to_string(i));
  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "pong :x"}}).failed());
  EXPECT_EQ(client.read_line(), "pong :x");
}

TEST(ScriptedServer, SendersOutrunningTheQueuesWaitAndLoseNothing) {
  // Far more lines than the channel and the send queue hold together: the
  // later senders wait for room, and every line goes out once, in order.
  irc::Timing t = fast_timing();
  t.send_tick = 1ms;
  t.send_refill = 1ms;
  ScriptedServer server;
  Engine engine(t);
  auto client = connect_engine(engine, server);
  welcome(client);
  constexpr int kLines = 3 * (static_cast<int>(irc::kOutboundCapacity) + 50);
  std::thread sender([&] {
    for (int i = 0; i < kLines; ++i)
      ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "PRIVMSG #c :" + std::to_string(i)}}).failed());
  });
  for (int i = 0; i < kLines; ++i) {
    const auto line = client.read_line(10s);
    ASSERT_EQ(line, "PRIVMSG #c :" + std::to_string(i));
  }
  sender.join();
}

TEST(ScriptedServer, LinesHandedOverWhileConnectingGoOutAfterRegistration) {
  CrowdedListener listener;
  irc::Timing t = fast_timing();
  t.tcp_attempt_limit = 20s;
  Engine engine(t);
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(listener.port(), "me")).failed());
  ASSERT_TRUE(engine.wait_diagnostic("TCP-Verbindung wird aufgebaut."));
  for (int i = 1; i <= 3; ++i)
    ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "PRIVMSG #c :early " + std::to_string(i)}}).failed());
  ASSERT_EQ(engine.count_event("irc-diagnostic", {{"message", "TCP verbunden."}}), 0) << "connect did not stay pending";
  listener.make_room();
  // The fillers' connections are closed by now; the engine's is the one that registers.
  LineSocket client(-1);
  while (!client.valid()) {
    pollfd p{listener.fd(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 15000), 1) << "the engine never connected";
    LineSocket candidate(::accept(listener.fd(), nullptr, nullptr));
    if (candidate.read_until([](const std::string& l) { return l.starts_with("USER "); }, 2s))
      client = std::move(candidate);
  }
  welcome(client);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(client.read_line(), "PRIVMSG #c :early " + std::to_string(i));
}

TEST(ScriptedServer, QuitThroughRawLineAndDisconnect) {
  ScriptedServer server;
  Engine engine(fast_timing());
  auto client = connect_engine(engine, server);
  welcome(client);
  ASSERT_TRUE(engine.wait_event("irc-status", {{"connected", true}}));
  ASSERT_FALSE(engine.call("send_irc_raw", {{"line", "quit :bye"}}).failed());
  EXPECT_EQ(client.read_line(), "quit :bye");
  EXPECT_TRUE(client.wait_closed());
  EXPECT_TRUE(engine.wait_event("irc-status", {{"connected", false}, {"connecting", false}}));
  EXPECT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
  // Without a connection these resolve and do nothing.
  EXPECT_FALSE(engine.call("send_irc_raw", {{"line", "QUIT :again"}}).failed());
  EXPECT_FALSE(engine.call("send_irc_raw", {{"line", "   "}}).failed());
  EXPECT_FALSE(engine.call("disconnect_irc").failed());
  EXPECT_EQ(engine.call("send_irc_raw", {{"line", "PRIVMSG #c :x"}}).error(), "Nicht mit dem Server verbunden");
  EXPECT_EQ(engine.call("send_irc_message", {{"target", "a b"}, {"text", "x"}}).error(), "Ungültiges Ziel");
}

TEST(ScriptedServer, SecondConnectReplacesTheFirstSilently) {
  ScriptedServer first_server, second_server;
  Engine engine(fast_timing());
  auto first = connect_engine(engine, first_server);
  welcome(first);
  ASSERT_TRUE(engine.wait_event("irc-status", {{"connection_id", 1}, {"connected", true}}));
  auto second = connect_engine(engine, second_server);
  ASSERT_TRUE(second.valid());
  EXPECT_TRUE(first.wait_closed());
  welcome(second);
  ASSERT_TRUE(engine.wait_event("irc-status", {{"connection_id", 2}, {"connected", true}}));
  // The first connection sent no QUIT and reported no end.
  EXPECT_EQ(engine.count_event("irc-message", {{"text", "Verbindung zum IRC-Server getrennt."}}), 0);
  EXPECT_EQ(engine.count_event("irc-status", {{"connection_id", 1}, {"connected", false}, {"connecting", false}}), 0);
  bool after_second = false;
  for (const auto& [event, payload] : engine.sink.events()) {
    if (payload.is_object() && payload.value("connection_id", 0) == 2) after_second = true;
    if (after_second && payload.is_object() && payload.contains("connection_id")) {
      EXPECT_EQ(payload["connection_id"], 2) << event;
    }
  }
}

TEST(ScriptedServer, DisconnectDuringTcpConnect) {
  CrowdedListener listener;
  irc::Timing t = fast_timing();
  t.tcp_attempt_limit = 20s;
  Engine engine(t);
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(listener.port(), "me")).failed());
  ASSERT_TRUE(engine.wait_diagnostic("TCP-Verbindung wird aufgebaut."));
  ASSERT_FALSE(engine.call("disconnect_irc").failed());
  EXPECT_TRUE(engine.wait_text("❌ Verbindungsaufbau abgebrochen.", 3s));
  EXPECT_TRUE(
      engine.wait_event("irc-diagnostic", {{"phase", "Fehler"}, {"message", "Verbindungsaufbau abgebrochen."}}));
  EXPECT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
  // The connect was still pending when it was called off: it never completed.
  EXPECT_EQ(engine.count_event("irc-diagnostic", {{"message", "TCP verbunden."}}), 0) << "connect did not stay pending";
}

TEST(ScriptedServer, ConnectRejectsBadHostOrPortAndMalformedConfigs) {
  Engine engine;
  EXPECT_EQ(engine.call("connect_irc", Engine::config(6667, "me", "", "   ")).error(), "Ungültiger Host oder Port");
  EXPECT_EQ(engine.call("connect_irc", Engine::config(0, "me")).error(), "Ungültiger Host oder Port");
  EXPECT_TRUE(engine.call("connect_irc", Json::object()).failed());
  Json bad = Engine::config(6667, "me");
  bad["config"]["port"] = 70000;
  EXPECT_TRUE(engine.call("connect_irc", bad).failed());
  EXPECT_TRUE(engine.sink.events().empty());
}

}  // namespace
}  // namespace velmo::test
