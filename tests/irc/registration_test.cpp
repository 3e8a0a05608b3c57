#include "core/base64.hpp"
#include "session_harness.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmo::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Registration, LinesWithAndWithoutPassword) {
  SessionHarness plain;
  EXPECT_THAT(plain.logic.registration_lines(), ElementsAre("CAP LS 302", "NICK me", "USER me 0 * :VelmoChat Client"));
  auto s = SessionHarness::settings("[]");
  s.password = "";
  SessionHarness empty_password(s);
  EXPECT_THAT(empty_password.logic.registration_lines(),
              ElementsAre("CAP LS 302", "NICK []", "USER velmouser 0 * :VelmoChat Client"));
  s.password = "geheim";
  SessionHarness with_password(s);
  EXPECT_THAT(with_password.logic.registration_lines(),
              ElementsAre("PASS geheim", "CAP LS 302", "NICK []", "USER velmouser 0 * :VelmoChat Client"));
  // Only the diagnostic text reaches the record; the password never does.
  for (const auto& text : with_password.diagnostic_texts()) EXPECT_EQ(text.find("geheim"), std::string::npos);
}

TEST(Registration, CapabilityNegotiation) {
  SessionHarness h;
  h.feed(":s CAP * LS * :multi-prefix sasl=PLAIN,EXTERNAL");
  h.feed(":s CAP * LS *");  // a continuation line without names
  EXPECT_THAT(h.drain(), IsEmpty());
  h.feed(":s CAP * LS :server-time=x away-notify example.org/etwas=1000");
  // Only what the session understands, in its own order.
  EXPECT_THAT(h.drain(), ElementsAre("CAP REQ :server-time multi-prefix away-notify"));
  EXPECT_EQ(h.logic.capabilities().value("sasl"), "PLAIN,EXTERNAL");
  EXPECT_EQ(h.logic.capabilities().value("example.org/etwas"), "1000");
  h.feed(":s CAP me ACK :server-time multi-prefix away-notify");
  EXPECT_THAT(h.drain(), ElementsAre("CAP END"));
  EXPECT_TRUE(h.logic.capabilities().enabled("away-notify"));

  // Only server-time offered: the flow of a server without any other capability.
  SessionHarness plain;
  plain.feed(":s CAP * LS :server-time");
  EXPECT_THAT(plain.drain(), ElementsAre("CAP REQ :server-time"));
  plain.feed(":s CAP me ACK :server-time");
  EXPECT_THAT(plain.drain(), ElementsAre("CAP END"));

  // Nothing wanted offered: CAP END at once; a refusal ends the negotiation as well.
  SessionHarness without;
  without.feed(":s CAP * LS :sasl");
  EXPECT_THAT(without.drain(), ElementsAre("CAP END"));
  SessionHarness refused;
  refused.feed(":s CAP * LS :multi-prefix");
  EXPECT_THAT(refused.drain(), ElementsAre("CAP REQ :multi-prefix"));
  refused.feed(":s CAP me NAK :multi-prefix");
  EXPECT_THAT(refused.drain(), ElementsAre("CAP END"));
  EXPECT_FALSE(refused.logic.capabilities().enabled("multi-prefix"));
}

// cap-notify: capabilities offered and withdrawn while connected; answers
// after the registration never send another CAP END.
TEST(Registration, CapabilitiesChangeWhileConnected) {
  SessionHarness h;
  h.feed(":s CAP * LS :server-time cap-notify");
  EXPECT_THAT(h.drain(), ElementsAre("CAP REQ :server-time cap-notify"));
  h.feed(":s CAP me ACK :server-time cap-notify");
  h.feed(":s 001 me :Welcome");
  h.drain();
  h.feed(":s CAP me NEW :away-notify sasl");
  EXPECT_THAT(h.drain(), ElementsAre("CAP REQ :away-notify"));
  h.feed(":s CAP me ACK :away-notify");
  EXPECT_THAT(h.drain(), IsEmpty());
  EXPECT_TRUE(h.logic.capabilities().enabled("away-notify"));
  h.feed(":s CAP me DEL :away-notify");
  EXPECT_FALSE(h.logic.capabilities().enabled("away-notify"));
  h.feed(":s CAP me NEW :userhost-in-names");
  EXPECT_THAT(h.drain(), ElementsAre("CAP REQ :userhost-in-names"));
  h.feed(":s CAP me NAK :userhost-in-names");
  EXPECT_THAT(h.drain(), IsEmpty());
  EXPECT_FALSE(h.logic.capabilities().enabled("userhost-in-names"));
  // Offered again later: asked for again.
  h.feed(":s CAP me NEW :away-notify");
  EXPECT_THAT(h.drain(), ElementsAre("CAP REQ :away-notify"));
}

// A server that lists names for ever, or long ones, cannot make the record grow without bound.
TEST(Registration, OfferedCapabilitiesAreBounded) {
  SessionHarness h;
  for (int i = 0; i < 10'000; ++i)
    h.feed(":s CAP * LS * :x" + std::to_string(i) + "=" + std::string(300, 'v') + " " + std::string(200, 'n'));
  h.feed(":s CAP * LS :server-time=" + std::string(5000, 'v'));
  EXPECT_THAT(h.drain(), ElementsAre("CAP REQ :server-time"));
  EXPECT_EQ(h.logic.capabilities().value("x0"), std::string(300, 'v'));
  EXPECT_EQ(h.logic.capabilities().value("x9999"), std::nullopt);
  EXPECT_EQ(h.logic.capabilities().value(std::string(200, 'n')), std::nullopt);
  EXPECT_EQ(h.logic.capabilities().value("server-time")->size(), irc::CapabilityNegotiation::kMaxValueBytes);
}

// SASL PLAIN where the server offers it and a password is stored for the nick:
// CAP END waits for the result; a failed login falls back to NickServ.
TEST(Registration, SaslLogsInDuringRegistrationOrFallsBackToNickServ) {
  const std::string canary = "Kanarienvogel-7f3a";
  const std::string login = base64_encode(std::string("me\0me\0", 6) + canary);
  struct Row {
    const char* name;
    std::string offer;
    bool password;
    std::vector<std::string> request;
    int result;  // 0: the server is never asked
    std::vector<std::string> after_welcome;
  };
  const std::vector<Row> rows = {
      {"logged in", "sasl=PLAIN,EXTERNAL", true, {"CAP REQ :sasl"}, 903, {}},
      {"refused", "sasl", true, {"CAP REQ :sasl"}, 904, {"PRIVMSG NickServ :IDENTIFY " + canary}},
      {"no password stored", "sasl", false, {"CAP END"}, 0, {}},
      {"no PLAIN", "sasl=EXTERNAL", true, {"CAP END"}, 0, {"PRIVMSG NickServ :IDENTIFY " + canary}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SessionHarness h;
    if (row.password) h.passwords.replace({{"me", canary}});
    h.feed(":s CAP * LS :" + row.offer);
    EXPECT_EQ(h.drain(), row.request);
    if (row.result) {
      h.feed(":s CAP me ACK :sasl");
      EXPECT_THAT(h.drain(), ElementsAre("AUTHENTICATE PLAIN"));
      h.feed("AUTHENTICATE +");
      EXPECT_THAT(h.drain(), ElementsAre("AUTHENTICATE " + login));
      if (row.result == 903) h.feed(":s 900 me me!m@h me :You are now logged in as me");
      h.feed(":s " + std::to_string(row.result) + " me :done");
      EXPECT_THAT(h.drain(), ElementsAre("CAP END"));
    }
    h.feed(":s 001 me :Welcome");
    EXPECT_EQ(h.drain(), row.after_welcome);
    // The password reaches neither the diagnostics nor the protocol log.
    for (const auto& [event, payload] : h.sink.events()) EXPECT_EQ(payload.dump().find(canary), std::string::npos);
  }
  SessionHarness refused;
  refused.passwords.replace({{"me", canary}});
  refused.feed(":s CAP * LS :sasl");
  refused.feed(":s CAP me ACK :sasl");
  refused.feed("AUTHENTICATE +");
  refused.feed(":s 904 me :SASL authentication failed");
  EXPECT_EQ(refused.texts("*server*").front(),
            "🔒 SASL-Anmeldung fehlgeschlagen; VelmoChat identifiziert sich stattdessen bei NickServ.");
}

// A login longer than 400 bytes goes in pieces; one of exactly 400 ends with "+".
TEST(Registration, SaslLoginInPiecesOf400) {
  for (const std::size_t password_size : {10u, 294u, 400u}) {
    SCOPED_TRACE(password_size);
    SessionHarness h;
    const std::string password(password_size, 'p');
    h.passwords.replace({{"me", password}});
    h.feed(":s CAP * LS :sasl");
    h.feed(":s CAP me ACK :sasl");
    h.drain();
    h.feed("AUTHENTICATE +");
    const auto lines = h.drain();
    std::string sent;
    for (const auto& line : lines) {
      ASSERT_TRUE(line.starts_with("AUTHENTICATE "));
      const std::string piece = line.substr(13);
      EXPECT_LE(piece.size(), 400u);
      if (piece != "+") sent += piece;
    }
    EXPECT_EQ(sent, base64_encode(std::string("me\0me\0", 6) + password));
    EXPECT_EQ(lines.back() == "AUTHENTICATE +", sent.size() % 400 == 0);
  }
}

TEST(Registration, WelcomeJoinsWithKeysAndTakesTheServersNick) {
  auto s = SessionHarness::settings("me", " #garten, #Geheim ,, #x ");
  s.channel_list = "#garten,\u00a0#Geheim\u3000,, #x";
  s.channel_keys = {{"#geheim", "schluessel"}, {"#x", ""}};
  SessionHarness h(s);
  h.feed(":s 001 Me_ :Welcome");
  EXPECT_THAT(h.drain(), ElementsAre("JOIN #garten", "JOIN #Geheim schluessel", "JOIN #x"));
  EXPECT_EQ(h.logic.nick(), "Me_");
  ASSERT_EQ(h.sink.payloads("irc-status").size(), 1u);
  EXPECT_EQ(dump_json(h.sink.payloads("irc-status")[0]),
            R"({"connection_id":7,"connected":true,"connecting":false,"nick":"Me_","host":"irc.example:6697"})");
  EXPECT_THAT(h.texts("*server*"),
              ElementsAre("✓ Willkommen! Angemeldet als 'Me_'. Betrete #garten,\u00a0#Geheim\u3000,, #x..."));

  SessionHarness no_channels;
  no_channels.feed(":s 001 me :Welcome");
  EXPECT_THAT(no_channels.texts(), ElementsAre("✓ Willkommen! Angemeldet als 'me'."));
}

TEST(Registration, NickCollisionRetriesUntilThirtyBytes) {
  SessionHarness h(SessionHarness::settings("anna"));
  for (int i = 0; i < 40; ++i) h.feed(":s 433 * " + h.logic.nick() + " :Nickname is already in use");
  EXPECT_EQ(h.logic.nick(), "anna" + std::string(26, '_'));
  EXPECT_EQ(h.logic.protocol_queue_size(), 26u);
  const auto texts = h.texts("*server*");
  EXPECT_EQ(texts.front(), "⚠️ Nickname bereits vergeben. Probiere 'anna_'...");
  EXPECT_EQ(texts.back(), "⚠️ Nickname '" + h.logic.nick() + "' ist bereits vergeben.");
  EXPECT_EQ(h.messages().back()["type"], "notice");
  EXPECT_EQ(h.diagnostic_texts().back(), "Nickname ist bereits belegt (433).");

  SessionHarness registered;
  registered.welcome();
  registered.feed(":s 433 me other :Nickname is already in use");
  EXPECT_EQ(registered.logic.protocol_queue_size(), 0u);
  EXPECT_EQ(registered.texts().back(), "⚠️ Nickname 'other' ist bereits vergeben.");
}

TEST(Registration, NickServIdentification) {
  SessionHarness h;
  h.passwords.replace({{"me", "pw"}});
  h.feed(":s 001 me :Welcome");
  EXPECT_THAT(h.drain(), ElementsAre("PRIVMSG NickServ :IDENTIFY pw"));
  EXPECT_EQ(h.texts().front(), "🔒 Auto-Identify für Nick 'me' an NickServ gesendet.");
  h.feed(":NickServ!s@services NOTICE me :This nickname is registered. Please IDENTIFY.");
  EXPECT_THAT(h.drain(), ElementsAre("PRIVMSG NickServ :IDENTIFY pw"));
  h.feed(":nickserv!s@services NOTICE me :Bitte identifizieren");
  EXPECT_THAT(h.drain(), IsEmpty());
  // The prompt itself is still shown.
  EXPECT_EQ(h.texts().back(), "Bitte identifizieren");
  // An own nick change identifies again, with a fresh counter.
  h.passwords.replace({{"me", "pw"}, {"other", "pw2"}});
  h.feed(":me!u@h NICK other");
  EXPECT_THAT(h.drain(), ElementsAre("PRIVMSG NickServ :IDENTIFY pw2"));
  h.feed(":NickServ!s@services NOTICE other :unrelated text");
  EXPECT_THAT(h.drain(), IsEmpty());
  h.feed(":NickServX!s@services NOTICE other :please identify");
  EXPECT_THAT(h.drain(), IsEmpty());
}

TEST(Registration, PingPongAndKeepalive) {
  SessionHarness h;
  h.feed("PING :abc def");
  h.feed("PING");
  EXPECT_THAT(h.drain(), ElementsAre("PONG :abc def", "PONG :"));
  h.feed(":s PONG s :velmoirc_" + std::to_string(SessionHarness::kWall - 42));
  h.feed(":s PONG s :velmoirc_" + std::to_string(SessionHarness::kWall + 5));
  h.feed(":s PONG s :velmoirc_" + std::to_string(SessionHarness::kWall));
  // Tokens that cannot be our own send time are ignored: later than now, beyond
  // what a 64-bit millisecond count holds, or not a number at all.
  h.feed(":s PONG s :velmoirc_9223372036854775808");
  h.feed(":s PONG s :velmoirc_99999999999999999999999");
  h.feed(":s PONG s :velmoirc_12x");
  h.feed(":s PONG s :velmoirc_");
  h.feed(":s PONG s :other");
  const auto pings = h.sink.payloads("irc-ping");
  ASSERT_EQ(pings.size(), 2u);
  EXPECT_EQ(dump_json(pings[0]), R"({"connection_id":7,"ping_ms":42})");
  EXPECT_EQ(pings[1]["ping_ms"], 0);

  h.logic.on_keepalive(h.now, SessionHarness::kWall);
  EXPECT_THAT(h.drain(), IsEmpty());  // not registered yet
  h.welcome();
  h.logic.on_keepalive(h.now, SessionHarness::kWall);
  EXPECT_THAT(h.drain(), ElementsAre("PING velmoirc_" + std::to_string(SessionHarness::kWall)));
}

TEST(Registration, Deadlines) {
  SessionHarness h;
  EXPECT_EQ(h.logic.deadline(), h.t0 + h.timing.registration_deadline);
  h.logic.on_deadline(SessionHarness::kWall);
  EXPECT_TRUE(h.logic.ended());
  EXPECT_EQ(h.texts().back(), "Zeitüberschreitung: der Server hat die Anmeldung nicht bestätigt.");
  EXPECT_EQ(h.diagnostic_texts().back(), "Zeitüberschreitung: der Server hat die Anmeldung nicht bestätigt.");

  SessionHarness r;
  r.welcome();
  const auto later = r.t0 + std::chrono::seconds(30);
  r.feed(":s NOTICE me :hi", later);
  EXPECT_EQ(r.logic.deadline(), later + r.timing.inactivity_deadline);
  r.logic.on_deadline(SessionHarness::kWall);
  EXPECT_EQ(r.texts().back(), "Zeitüberschreitung: keine Antwort vom Server.");
}

TEST(Registration, FailureDiagnostics) {
  SessionHarness h;
  h.feed(":s 464 me :Password incorrect");
  h.feed(":s 465 me :You are banned");
  h.feed("ERROR :Closing link");
  EXPECT_THAT(h.diagnostic_texts(), ElementsAre("Server lehnt das Passwort ab (464). Benutzer und Passwort prüfen.",
                                                "Server verweigert den Zugang (465).",
                                                "Server meldet ERROR. Weitere Hinweise im Server-Tab."));
  EXPECT_THAT(h.texts(), ElementsAre("Password incorrect", "You are banned", "Server-Fehler: Closing link"));
}

}  // namespace
}  // namespace velmo::test
