// The transport steps against real peers on loopback: a TLS inspircd with a test
// CA made at test time and handed over through SSL_CERT_FILE, and refused ports.
#include "connection/transport.hpp"
#include "connection/endpoint.hpp"
#include "irc/engine_fixture.hpp"
#include "support/irc_peers.hpp"
#include "support/recording_sink.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmo::test {
namespace {

using Opened = connection::StepResult<std::unique_ptr<connection::ByteStream>>;

// Runs open_stream to its end and keeps the diagnostics it recorded.
struct OpenResult {
  std::string error;  // empty on success
  std::vector<std::string> diagnostics;
};

OpenResult open(const std::string& host, std::uint16_t port, bool tls, connection::ConnectLimits limits = {}) {
  RecordingSink sink;
  connection::Diagnostics diagnostics(sink);
  asio::io_context io;
  auto future = asio::co_spawn(io, connection::open_stream(host, port, tls, limits, diagnostics), asio::use_future);
  io.run();
  Opened opened = future.get();
  OpenResult result;
  if (auto* error = std::get_if<std::string>(&opened)) result.error = *error;
  for (const auto& record : diagnostics.records()) result.diagnostics.push_back(record.phase + ": " + record.message);
  return result;
}

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(Transport, EndpointKey) {
  EXPECT_EQ(connection::endpoint_key(" IRC.Example.ORG. ", 6697), "[irc.example.org]:6697");
  EXPECT_EQ(connection::endpoint_key("127.0.0.1", 6667), "[127.0.0.1]:6667");
}

TEST(Transport, TlsWithTheTestCaAndItsFailures) {
  Inspircd server(/*with_tls=*/true);
  {
    ScopedEnv ca("SSL_CERT_FILE", server.ca_file().string());
    // localhost may resolve to ::1 first, where nothing listens: the next address wins.
    const auto ok = open("localhost", server.tls_port(), true);
    EXPECT_EQ(ok.error, "");
    EXPECT_EQ(ok.diagnostics.back(), "TLS: TLS verbunden; Zertifikat regulär geprüft.");
    EXPECT_EQ(ok.diagnostics.front(),
              "Start: Verbindungsziel [localhost]:" + std::to_string(server.tls_port()) + "; TLS an.");

    // A plain-text port answers the handshake with garbage.
    const auto plain = open("127.0.0.1", server.port(), true,
                            {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::milliseconds(500)});
    EXPECT_TRUE(plain.error.starts_with("TLS-Handshake")) << plain.error;
  }
  {
    // Without the test CA the system store does not know the server.
    ScopedEnv other("SSL_CERT_FILE", "/nonexistent/ca.pem");
    const auto rejected = open("127.0.0.1", server.tls_port(), true);
    EXPECT_TRUE(rejected.error.starts_with("TLS-Handshake fehlgeschlagen: ")) << rejected.error;
    // The handshake's failure, then the fetch that shows the certificate to the user.
    const auto failed_at =
        std::find(rejected.diagnostics.begin(), rejected.diagnostics.end(), "TLS: " + rejected.error);
    ASSERT_NE(failed_at, rejected.diagnostics.end());
    EXPECT_EQ(*std::next(failed_at), "Zertifikat: Zertifikat wird ohne IRC-Anmeldung zur Prüfung abgerufen.");
  }
}

TEST(Transport, EngineRegistersOverTls) {
  Inspircd server(true);
  ScopedEnv ca("SSL_CERT_FILE", server.ca_file().string());
  Engine engine;
  Json config = Engine::config(server.tls_port(), "Velmo", "#garten", "localhost");
  config["config"]["use_ssl"] = true;
  ASSERT_FALSE(engine.call("connect_irc", config).failed());
  EXPECT_TRUE(
      engine.wait_text("Verbinde mit localhost:" + std::to_string(server.tls_port()) + " als 'Velmo' (SSL: true)..."));
  EXPECT_TRUE(engine.wait_event("irc-channel-joined", {{"channel", "#garten"}}));
  IrcUser bob(server.port(), "bob");
  bob.send("PRIVMSG Velmo :ueber TLS");
  EXPECT_TRUE(engine.wait_event("irc-message", {{"channel", "bob"}, {"text", "ueber TLS"}}));
  ASSERT_FALSE(engine.call("disconnect_irc").failed());
  EXPECT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
}

TEST(Transport, FailuresOfTheEarlierSteps) {
  const std::uint16_t closed = free_port();
  const auto refused = open("127.0.0.1", closed, false);
  EXPECT_TRUE(refused.error.starts_with("TCP-Verbindung fehlgeschlagen: ")) << refused.error;
  EXPECT_EQ(refused.diagnostics.back(), "TCP: TCP-Verbindung wird aufgebaut.");
}

TEST(Transport, ConnectFailureIsReportedOnceThenTheEnd) {
  Engine engine;
  ASSERT_FALSE(engine.call("connect_irc", Engine::config(free_port(), "me")).failed());
  ASSERT_TRUE(engine.wait_text("Verbindung zum IRC-Server getrennt."));
  const auto messages = engine.sink.payloads("irc-message");
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages[1]["text"].get<std::string>().starts_with("❌ TCP-Verbindung fehlgeschlagen: "));
  EXPECT_EQ(engine.count_event("irc-diagnostic", {{"phase", "Fehler"}}), 1);
}

}  // namespace
}  // namespace velmo::test
