/*
 * Sends entries to a local TLS server and compares the Outcome with what the server was meant to
 * cause. Each case starts a server of its own and runs the send to its end, so a count of requests
 * belongs to that one entry. The tests go from the encoding of the form through the judged answers
 * and the limits to failures of the connection.
 */
#include "system/greeting_box.hpp"
#include "support/run_async.hpp"
#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>

namespace velmo::system {
namespace {

using namespace std::chrono_literals;
using test::Exchange;
using test::TlsTestServer;

GreetingConfig config_for(std::uint16_t port) { return {"127.0.0.1", port, 5s}; }

// A count other than one is returned as text in place of the body, so the comparison fails and
// shows how many requests came.
std::string sent_body(const TlsTestServer& server) {
  const auto requests = server.requests();
  if (requests.size() != 1) return "<" + std::to_string(requests.size()) + " requests>";
  return requests[0].substr(requests[0].find("\r\n\r\n") + 4);
}

TEST(GreetingBox, FormEncoding) {
  EXPECT_EQ(form_encode("Gruß an alle & danke!"), "Gru%C3%9F+an+alle+%26+danke%21");
  // Escapes work on bytes, so ä becomes two of them. A real plus sign becomes %2B because a bare
  // plus stands for a space.
  EXPECT_EQ(form_encode("ä\n*-._~+%="), "%C3%A4%0A%2A-._~%2B%25%3D");
  EXPECT_EQ(greeting_form_body("Anna", "Hallo Welt"), "gbname=Anna&gbtext=Hallo+Welt");
}

TEST(GreetingBox, SendsTheTrimmedEntryAndJudgesTheAnswer) {
  struct Row {
    const char* name;
    std::string response;
    std::string want;  // result or error text
  };
  // The status counts only in the first line: the 403 row has 200 OK in its body and is still
  // refused. The confirmation literals are split after the hex escape because the b and e that
  // follow would be read as further hex digits.
  const std::vector<Row> rows = {
      {"redirect with the confirmation",
       "HTTP/1.1 302 Found\r\n\r\n<p>Eintrag \xC3\xBC"
       "bermittelt</p>",
       "Eintrag erfolgreich übermittelt!"},
      {"latin-1 confirmation",
       "HTTP/1.1 302 Found\r\n\r\n<p>\xFC"
       "bermittelt</p>",
       "Eintrag erfolgreich übermittelt!"},
      {"plain 200", "HTTP/1.1 200 OK\r\n\r\n<p>Danke</p>", "Eintrag erfolgreich übermittelt!"},
      {"500 without it", "HTTP/1.1 500 Internal Server Error\r\n\r\nFehler",
       "Der Duderuv-Server hat die Nachricht nicht angenommen."},
      {"200 only in the body", "HTTP/1.1 403 Forbidden\r\n\r\nHTTP/1.1 200 OK",
       "Der Duderuv-Server hat die Nachricht nicht angenommen."},
      {"nothing at all", "", "Der Duderuv-Server hat die Nachricht nicht angenommen."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TlsTestServer server([&](Exchange& e) { e.send(row.response); });
    const Outcome outcome =
        test::run_async(send_grussbox(config_for(server.port()), " \u3000Anna\n", "\t Gruß an alle & danke!  \r\n"));
    EXPECT_EQ(outcome.failed() ? outcome.error() : outcome.value().get<std::string>(), row.want);
    // Checked in the refused rows too: the entry goes out exactly once, and only the outer white
    // space, U+3000 included, is gone.
    EXPECT_EQ(sent_body(server), "gbname=Anna&gbtext=Gru%C3%9F+an+alle+%26+danke%21");
  }
}

TEST(GreetingBox, LimitsCountCharactersAndAreCheckedBeforeAnyConnection) {
  struct Row {
    std::string name, text;
    std::string error;  // empty: the entry is sent
  };
  // The first name is 100 characters in 200 bytes, so a limit that counted bytes would refuse it.
  std::string ue100, ue101;
  for (int i = 0; i < 100; ++i) ue100 += "ü";
  ue101 = ue100 + "ü";
  const std::vector<Row> rows = {
      {ue100, "Hallo", ""},
      {ue101, "Hallo", "Name oder Text ist zu lang."},
      {"Anna", std::string(2000, 'x'), ""},
      {"Anna", std::string(2001, 'x'), "Name oder Text ist zu lang."},
      {"Anna", "  \n\r\n \u00a0 ", "Name und Text dürfen nicht leer sein."},
      {"\u2003", "Hallo", "Name und Text dürfen nicht leer sein."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error + " " + std::to_string(row.name.size()) + "/" + std::to_string(row.text.size()));
    TlsTestServer server([](Exchange& e) { e.send("HTTP/1.1 200 OK\r\n\r\n"); });
    const Outcome outcome = test::run_async(send_grussbox(config_for(server.port()), row.name, row.text));
    EXPECT_EQ(outcome.failed() ? outcome.error() : "", row.error);
    EXPECT_EQ(server.requests().size(), row.error.empty() ? 1u : 0u);
  }
}

TEST(GreetingBox, TransportFailuresNameTheServer) {
  TlsTestServer stranger([](Exchange&) {}, "stranger");
  Outcome outcome = test::run_async(send_grussbox(config_for(stranger.port()), "Anna", "Hallo"));
  EXPECT_EQ(outcome.error().rfind("SSL-Verbindung fehlgeschlagen: ", 0), 0u) << outcome.error();

  std::uint16_t closed_port;
  {
    // The inner scope ends this server before the request, so its port number is known but nobody
    // listens there.
    TlsTestServer gone([](Exchange&) {});
    closed_port = gone.port();
  }
  outcome = test::run_async(send_grussbox(config_for(closed_port), "Anna", "Hallo"));
  EXPECT_EQ(outcome.error().rfind("Verbindung zum Duderuv-Server fehlgeschlagen: ", 0), 0u) << outcome.error();

  TlsTestServer silent([](Exchange& e) { e.hang(); });
  GreetingConfig config = config_for(silent.port());
  // Shorter than the five seconds of config_for, so the silent server does not hold up the test.
  config.timeout = 200ms;
  outcome = test::run_async(send_grussbox(config, "Anna", "Hallo"));
  EXPECT_EQ(outcome.error(), "Zeitüberschreitung beim Senden der Duderuv.");
}

}  // namespace
}  // namespace velmo::system
