/*
 * Checks the HTTPS client against a real TLS server on this machine: the exact request texts, the
 * rules for judging a response, certificate checks and deadlines. Each server runs a small script
 * that answers a connection, and run_async drives one client call to its result. The three calls
 * treat responses differently: fetch_checked rejects a body that is too long, fetch_update_body
 * cuts it, and post_form returns header and body together whatever the status is.
 */
#include "web_client/https_client.hpp"
#include "support/run_async.hpp"
#include "support/tls_test_server.hpp"
#include "velmo/build_settings.hpp"
#include "web_client/deadline.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace velmo::web_client {
namespace {

using test::Exchange;
using test::TlsTestServer;

WebHost local(const TlsTestServer& server) { return {"127.0.0.1", server.port()}; }

// What the caller sees of a result: the body, or the failure's text.
template <class T>
std::string outcome_text(const Result<T>& r) {
  // The prefix keeps an empty body apart from a failure and lets a table hold both kinds of result
  // as one string.
  return r.ok() ? "body:" + std::string(r.value()) : "error:" + r.failure().message;
}

TEST(HttpsClient, SendsTheThreeRequestTextsByteForByte) {
  TlsTestServer server([](Exchange& e) { e.send("HTTP/1.0 200 OK\r\n\r\nx"); });
  const WebHost host = local(server);
  // The three calls run one after another, so the recorded requests have a fixed order to compare
  // with.
  test::run_async(fetch_checked(host, "/static/config.json", 100));
  test::run_async(post_form(host, "gbname=a&gbtext=b"));
  test::run_async(fetch_update_body(host, "/pendixproject/velmochat/stable/", 100));
  const std::string agent = "User-Agent: VelmoChat/" + std::string(settings::kVersion) + "\r\n";
  // Only the first request asks for an uncached answer, and only the form is sent as HTTP/1.1. Its
  // Content-Length of 17 is 8 + 1 + 8 bytes for the two fields and the '&'.
  const std::vector<std::string> want = {
      "GET /static/config.json HTTP/1.0\r\nHost: 127.0.0.1\r\n" + agent +
          "Accept-Encoding: identity\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n",
      "POST /gbentry.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
      "Content-Length: 17\r\n" +
          agent + "Connection: close\r\n\r\ngbname=a&gbtext=b",
      "GET /pendixproject/velmochat/stable/ HTTP/1.0\r\nHost: 127.0.0.1\r\n" + agent +
          "Accept-Encoding: identity\r\nConnection: close\r\n\r\n",
  };
  EXPECT_EQ(server.requests(), want);
}

struct CatalogueCase {
  const char* name;
  std::string response;
  std::string want;  // "body:…" or "error:…"
};

// Every response of the table is served byte for byte by a real TLS server; the
// body limit is 16 bytes so the size rules are easy to reach.
TEST(HttpsClient, CatalogueResponsesAreCheckedAsTheyArrive) {
  const std::string exactly16(16, 'a');
  // A Content-Length that can be read must match the body exactly: both 9 and 11 bytes against 10
  // count as incomplete. One that cannot be read is skipped, as with -1 or 2 to the 64th. The
  // first readable one decides, so 3 before 4 accepts "abc", while x before 4 leaves 4 and rejects
  // the same three bytes.
  const std::vector<CatalogueCase> cases = {
      {"404", "HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nnop",
       "error:Server antwortet: HTTP/1.1 404 Not Found"},
      {"status 2000", "HTTP/1.0 2000 OK\r\n\r\nx", "error:Server antwortet: HTTP/1.0 2000 OK"},
      {"huge status", "HTTP/1.0 99999999999999999999\r\n\r\nx",
       "error:Server antwortet: HTTP/1.0 99999999999999999999"},
      {"empty status line", "\r\n\r\nx", "error:Server antwortet: "},
      {"200 without reason", "HTTP/1.1 200\r\n\r\nhello", "body:hello"},
      {"200 any reason", "HTTP/1.1 200 Alles gut hier\r\n\r\nhello", "body:hello"},
      {"length shorter", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 10\r\n\r\n123456789", "error:Antwort unvollständig"},
      {"length longer", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 10\r\n\r\n12345678901", "error:Antwort unvollständig"},
      {"length matches", "HTTP/1.1 200 OK\r\nContent-Length:  10 \r\n\r\n1234567890", "body:1234567890"},
      {"exactly the maximum", "HTTP/1.1 200 OK\r\n\r\n" + exactly16, "body:" + exactly16},
      {"one byte more", "HTTP/1.1 200 OK\r\n\r\n" + exactly16 + "b", "error:Antwort zu groß"},
      {"nothing at all", "", "error:Ungültige Antwort"},
      {"no header end", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", "error:Ungültige Antwort"},
      {"latin-1 header", "HTTP/1.1 200 OK\r\nX-Autor: M\xfcller \xe4\r\nContent-Length: 2\r\n\r\nok", "body:ok"},
      {"length overflows, skipped", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\nabc", "body:abc"},
      {"negative length, skipped", "HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\nabc", "body:abc"},
      {"plus sign", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nabcde", "body:abcde"},
      {"first of two conflicting", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabc", "body:abc"},
      {"unparsable first, second counts", "HTTP/1.1 200 OK\r\nContent-Length: x\r\nContent-Length: 4\r\n\r\nabc",
       "error:Antwort unvollständig"},
      {"64 KiB of header lines", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'h'), "error:Ungültige Antwort"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server per row; its script refers to the row, which outlives it within the loop.
    TlsTestServer server([&](Exchange& e) { e.send(c.response); });
    EXPECT_EQ(outcome_text(test::run_async(fetch_checked(local(server), "/static/config.json", 16))), c.want);
  }
}

TEST(HttpsClient, CatalogueReadingStopsAtTheBound) {
  // A server that never stops sending: the client stops at body limit + 64 KiB
  // and judges what it has.
  TlsTestServer server([](Exchange& e) {
    e.send("HTTP/1.1 200 OK\r\n\r\n");
    const std::string chunk(16384, 'z');
    // Offers up to 64 * 16384 bytes, 1 MiB, while the client stops at 1000 + 65536 = 66536. A send
    // that fails because the client has gone ends the loop early.
    for (int i = 0; i < 64 && e.send(chunk); ++i) {
    }
  });
  EXPECT_EQ(outcome_text(test::run_async(fetch_checked(local(server), "/", 1000))), "error:Antwort zu groß");
}

TEST(HttpsClient, AHeaderSplitIntoSingleBytesReadsTheSame) {
  // The blank line that ends the header arrives spread over several reads, so it has to be found
  // across their borders.
  TlsTestServer server([](Exchange& e) { e.send_in_pieces("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 1); });
  EXPECT_EQ(outcome_text(test::run_async(fetch_checked(local(server), "/", 16))), "body:abc");
  EXPECT_EQ(outcome_text(test::run_async(fetch_update_body(local(server), "/", 16))), "body:abc");
}

TEST(HttpsClient, UpdateHeaderFirstFailures) {
  // Here a connection that closes before the header is complete has its own message, unlike in the
  // catalogue. A body of 40 bytes against a limit of 32 is shortened and still counts as success.
  const std::vector<CatalogueCase> cases = {
      {"nothing at all", "", "error:Update-Server hat die Verbindung beendet."},
      {"closed inside the header", "HTTP/1.1 200 OK\r\nX: y\r\n", "error:Update-Server hat die Verbindung beendet."},
      {"64 KiB of header lines", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'h'),
       "error:Ungültige Antwort vom Update-Server."},
      {"404", "HTTP/1.1 404 Not Found\r\n\r\n", "error:Update-Server antwortet: HTTP/1.1 404 Not Found"},
      {"body cut at the bound", "HTTP/1.1 200 OK\r\n\r\n" + std::string(40, 'b'), "body:" + std::string(32, 'b')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Pieces of 5000 bytes make the 70000-byte header arrive in parts, so its limit has to hold
    // across reads.
    TlsTestServer server([&](Exchange& e) { e.send_in_pieces(c.response, 5000); });
    EXPECT_EQ(outcome_text(test::run_async(fetch_update_body(local(server), "/", 32))), c.want);
  }
}

TEST(HttpsClient, AnUpdateIndexBodyIsCutAt512KiB) {
  const std::string big(600000, 'x');
  TlsTestServer server([&](Exchange& e) { e.send(test::ok_response(big)); });
  // 524288 is 512 * 1024; the remaining 75712 bytes are dropped without an error.
  const auto body = test::run_async(fetch_update_body(local(server), "/", 524288));
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body.value().size(), 524288u);
}

TEST(HttpsClient, GreetingPostReturnsTheWholeTextBoundedAndRepaired) {
  TlsTestServer server([](Exchange& e) {
    // The literal is split after \xfc because the following b would be read as another hex digit.
    // That single byte is Latin-1 and not valid UTF-8.
    e.send(
        "HTTP/1.1 302 Found\r\n\r\n\xfc"
        "bermittelt");
    e.send(std::string(70000, 'p'));
  });
  const auto text = test::run_async(post_form(local(server), "gbname=a&gbtext=b"));
  ASSERT_TRUE(text.ok());
  // The invalid byte comes back as the three-byte replacement character, and the 302 status is not
  // treated as a failure.
  EXPECT_EQ(text.value().rfind("HTTP/1.1 302 Found\r\n\r\n\xEF\xBF\xBD"
                               "bermittelt",
                               0),
            0u);
  // The limit of 65536 applies to the bytes as received; the repair comes afterwards and may
  // lengthen the text.
  EXPECT_EQ(text.value().size(), 65536u + 2);  // one invalid byte became three
}

TEST(HttpsClient, CertificatesAreValidated) {
  struct Row {
    const char* certificate;
    const char* host;
    Stage stage;
    const char* message_part;
  };
  // The first two rows must fail in the handshake, before any request is sent. In the last the
  // certificate is accepted, and because the script sends nothing, the failure moves on to the
  // response stage.
  const std::vector<Row> rows = {
      {"stranger", "127.0.0.1", Stage::handshake, "certificate"},
      {"wrong-host", "127.0.0.1", Stage::handshake, "mismatch"},
      {"server", "localhost", Stage::response, "Ungültige Antwort"},  // trusted: the exchange itself runs
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.certificate);
    TlsTestServer server([](Exchange&) {}, row.certificate);
    auto r = test::run_async(fetch_checked({row.host, server.port()}, "/", 16));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.failure().stage, row.stage);
    EXPECT_NE(r.failure().message.find(row.message_part), std::string::npos) << r.failure().message;
  }
}

TEST(HttpsClient, ARefusedConnectionIsAConnectFailure) {
  // Taken from a server that is already closed again, so nothing answers on this port.
  std::uint16_t port;
  {
    TlsTestServer gone([](Exchange&) {});
    port = gone.port();
  }
  auto r = test::run_async(fetch_checked({"127.0.0.1", port}, "/", 16));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.failure().stage, Stage::connect);
  EXPECT_FALSE(r.failure().message.empty());
}

TEST(HttpsClient, TheCallersDeadlineEndsASilentExchange) {
  TlsTestServer server([](Exchange& e) { e.hang(); });
  const auto started = std::chrono::steady_clock::now();
  // An expired deadline gives an empty optional instead of a failure, so the caller can tell it
  // from an error of the exchange.
  auto r = test::run_async(within(std::chrono::milliseconds(300), fetch_checked(local(server), "/", 16)));
  EXPECT_FALSE(r.has_value());
  // A loose bound for slow machines: it shows that the 300 ms limit ended the wait, not how
  // precisely.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
}  // namespace velmo::web_client
