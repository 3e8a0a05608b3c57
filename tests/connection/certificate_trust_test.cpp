/*
 * Checks certificate trust piece by piece: the fingerprint and the readable record, the store
 * file, the offer that must precede trust, and the two coroutines that fetch or judge a server's
 * certificate. An offer goes out as an event and also stays pending in the diagnostics object;
 * trusting it moves the fingerprint into the store file. The network tests run against local
 * servers and read the outcome from the recorded events and diagnostic records. Fingerprints are
 * compared with those of the openssl command, which must be installed.
 */
#include "connection/certificate_trust.hpp"
#include "connection/trust_store.hpp"
#include "support/recording_sink.hpp"
#include "support/run_async.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_test_server.hpp"

#include <gtest/gtest.h>

#include <asio/connect.hpp>
#include <asio/ssl.hpp>

#include <sys/stat.h>

#include <cstdio>

namespace velmo::connection {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The openssl tool's own answer, to check ours against an independent one.
std::string openssl_fingerprint(const fs::path& pem) {
  const std::string command = "openssl x509 -noout -fingerprint -sha256 -in " + pem.string();
  std::FILE* p = ::popen(command.c_str(), "r");
  // Zeroed, so a command that prints nothing leaves an empty string and the comparison fails
  // cleanly.
  char line[256] = {};
  std::fgets(line, sizeof line, p);
  ::pclose(p);
  std::string text = line;
  // Keeps what follows the equals sign. Without one, find gives npos, npos + 1 wraps to 0 and the
  // whole line stays.
  text = text.substr(text.find('=') + 1);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// `sink` comes before `diag`, which is constructed with it. The folder is handed over as a
// callback, so the store file lies inside the temporary folder.
struct TrustFixture {
  test::TempDir dir;
  test::RecordingSink sink;
  Diagnostics diag{sink, std::chrono::system_clock::now, [this] { return dir.path(); }};
  fs::path store_file() const { return dir / "trusted-certificates.json"; }
};

TEST(Certificate, FingerprintIsUpperCaseSha256Pairs) {
  // The published SHA-256 test value for \"abc\". The function hashes whatever bytes it gets and
  // does not need a real certificate.
  EXPECT_EQ(certificate_fingerprint("abc"),
            "BA:78:16:BF:8F:01:CF:EA:41:41:40:DE:5D:AE:22:23:B0:03:61:A3:96:17:7A:9C:B4:10:FF:61:F2:00:15:AD");
  const auto& ca = test::TestCa::instance();
  const auto fp = certificate_fingerprint(ca.der("stranger"));
  // 32 bytes as two digits each plus 31 colons: 64 + 31 = 95.
  EXPECT_EQ(fp.size(), 95u);
  EXPECT_EQ(fp, openssl_fingerprint(ca.cert("stranger")));
}

TEST(Certificate, RecordNamesSubjectIssuerAndValidity) {
  const auto& ca = test::TestCa::instance();
  auto record = certificate_record_from_der(ca.der("server"), "[localhost]:6697", false);
  ASSERT_TRUE(std::holds_alternative<CertificateRecord>(record));
  const auto& r = std::get<CertificateRecord>(record);
  EXPECT_EQ(r.subject, "CN=server");
  EXPECT_EQ(r.issuer, "CN=Velmo Test CA");
  EXPECT_TRUE(r.valid_from.ends_with(" UTC")) << r.valid_from;
  // Compares text, so the format must put the larger units first for the order to follow time.
  EXPECT_LT(r.valid_from, r.valid_until);
  std::vector<std::string> keys;
  const Json j = r.to_json();
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The order matters: the keys come out as they were inserted, not alphabetically.
  EXPECT_EQ(keys, (std::vector<std::string>{"endpoint", "subject", "issuer", "valid_from", "valid_until", "fingerprint",
                                            "changed"}));

  auto broken = certificate_record_from_der("not a certificate", "[x]:1", false);
  EXPECT_EQ(std::get<std::string>(broken), "Serverzertifikat ist nicht lesbar.");
  // A null certificate handle is answered with its own text, distinct from that for unreadable
  // bytes.
  EXPECT_EQ(std::get<std::string>(server_certificate_record(nullptr, "[x]:1", false)),
            "Der Server liefert kein Zertifikat.");
}

TEST(TrustStore, ReadsAnObjectOfStringsAndReportsEverythingElse) {
  test::TempDir dir;
  const TrustStore store(TrustStore::in(dir.path()));
  const auto file = TrustStore::in(dir.path());
  // No file has been written yet: a missing store is an empty store and not an error.
  EXPECT_TRUE(std::get<TrustedCertificates>(store.read()).empty());
  test::write_text(file, "{}");
  EXPECT_TRUE(std::get<TrustedCertificates>(store.read()).empty());

  // In order: cut off in the middle, an array instead of an object, a value that is no string, an
  // empty file, and a number too large for a double. None may be read as an empty store, since
  // that would silently drop the pinned fingerprints.
  const struct {
    const char* text;
    const char* prefix;
  } bad[] = {{"{\"[a]:1\": ", "Zertifikatsspeicher unlesbar: "},
             {"[]", "Zertifikatsspeicher unlesbar: "},
             {"{\"[a]:1\": 5}", "Zertifikatsspeicher unlesbar: "},
             {"", "Zertifikatsspeicher unlesbar: "},
             {"{\"[a]:1\": 1e400}", "Zertifikatsspeicher unlesbar: "}};
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    test::write_text(file, c.text);
    const auto read = store.read();
    ASSERT_TRUE(std::holds_alternative<std::string>(read));
    EXPECT_TRUE(std::get<std::string>(read).starts_with(c.prefix)) << std::get<std::string>(read);
  }
  fs::remove(file);
  // A directory at the file's place makes the read itself fail, which has a different prefix from
  // content that does not parse.
  fs::create_directory(file);
  EXPECT_EQ(std::get<std::string>(store.read()), "Zertifikatsspeicher nicht lesbar: Is a directory");
}

TEST(TrustStore, WritesSortedPrettyJsonForTheUserAlone) {
  test::TempDir dir;
  // The folder \"neu\" does not exist yet, so writing has to create it.
  const TrustStore store(TrustStore::in(dir / "neu"));
  // Given with z first; the expected text has a first.
  ASSERT_EQ(store.write({{"[z.example]:6697", "AA"}, {"[a.example]:6697", "BB"}}), std::nullopt);
  EXPECT_EQ(test::read_text(TrustStore::in(dir / "neu")),
            "{\n  \"[a.example]:6697\": \"BB\",\n  \"[z.example]:6697\": \"AA\"\n}\n");
  struct stat st {};
  ASSERT_EQ(::stat(TrustStore::in(dir / "neu").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(CertificateTrust, TrustNeedsAnExactPendingOfferAndForgetRewritesTheStore) {
  TrustFixture f;
  // Built by hand, since trusting compares the endpoint and fingerprint only; the dates are mere
  // placeholders and are never parsed.
  CertificateRecord offer{
      "[irc.example]:6697",
      "CN=irc",
      "CN=irc",
      "a",
      "b",
      "AB:CD:EF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC",
      false};
  EXPECT_EQ(f.diag.trust_certificate(offer.endpoint, offer.fingerprint), "Bitte das Zertifikat erneut prüfen.");
  f.diag.offer_certificate(offer);
  ASSERT_EQ(f.sink.payloads("irc-certificate").size(), 1u);
  EXPECT_EQ(f.sink.payloads("irc-certificate")[0], offer.to_json());

  // The same fingerprint in lower case counts as a different one: the comparison is exact. The
  // refusal writes nothing and keeps the offer, as the successful call after it shows.
  std::string lower = offer.fingerprint;
  for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(f.diag.trust_certificate(offer.endpoint, lower), "Das Zertifikat hat sich inzwischen geändert.");
  EXPECT_FALSE(fs::exists(f.store_file()));

  ASSERT_EQ(f.diag.trust_certificate(offer.endpoint, offer.fingerprint), std::nullopt);
  EXPECT_EQ(std::get<TrustedCertificates>(TrustStore(f.store_file()).read()),
            (TrustedCertificates{{offer.endpoint, offer.fingerprint}}));
  // A successful trust uses up the offer, so repeating the call gets the same answer as having had
  // no offer at all.
  EXPECT_FALSE(f.diag.pending_certificate(offer.endpoint));
  EXPECT_EQ(f.diag.trust_certificate(offer.endpoint, offer.fingerprint), "Bitte das Zertifikat erneut prüfen.");

  // Forgetting an unknown key writes the same content anew.
  const std::string before = test::read_text(f.store_file());
  struct stat old_st {
  }, new_st{};
  ::stat(f.store_file().c_str(), &old_st);
  ASSERT_EQ(f.diag.forget_certificate("[other.example]:6697"), std::nullopt);
  ::stat(f.store_file().c_str(), &new_st);
  EXPECT_EQ(test::read_text(f.store_file()), before);
  // Another inode means that the file was replaced by a new one and not rewritten in place, even
  // though the content is the same.
  EXPECT_NE(old_st.st_ino, new_st.st_ino);

  ASSERT_EQ(f.diag.forget_certificate(offer.endpoint), std::nullopt);
  EXPECT_EQ(test::read_text(f.store_file()), "{}\n");

  // An unreadable store is never overwritten, neither by trusting nor by forgetting. The offer
  // stays pending, so the user can try again once the store is repaired.
  test::write_text(f.store_file(), "kaputt");
  f.diag.offer_certificate(offer);
  EXPECT_TRUE(
      f.diag.trust_certificate(offer.endpoint, offer.fingerprint)->starts_with("Zertifikatsspeicher unlesbar: "));
  EXPECT_TRUE(f.diag.forget_certificate(offer.endpoint)->starts_with("Zertifikatsspeicher unlesbar: "));
  EXPECT_TRUE(f.diag.pending_certificate(offer.endpoint));
}

// Returns a connected plain TCP socket on the executor of the calling coroutine; a refused
// connection surfaces as an exception.
asio::awaitable<asio::ip::tcp::socket> connect_to(std::uint16_t port) {
  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  co_await socket.async_connect({asio::ip::make_address("127.0.0.1"), port}, asio::use_awaitable);
  co_return socket;
}

TEST(CertificateTrust, FetchShowsTheCertificateWithoutSendingAByte) {
  TrustFixture f;
  test::TlsTestServer server([](test::Exchange&) {}, "stranger");
  const std::string endpoint = "[localhost]:" + std::to_string(server.port());
  // The lambda object holds the captured references and lives until the end of this statement, so
  // the coroutine has to finish inside run_async.
  test::run_async([&]() -> asio::awaitable<int> {
    auto socket = co_await connect_to(server.port());
    co_await fetch_certificate(std::move(socket), "localhost", endpoint, false, 5s, f.diag);
    co_return 0;
  }());
  const auto offers = f.sink.payloads("irc-certificate");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]["endpoint"], endpoint);
  EXPECT_EQ(offers[0]["changed"], false);
  EXPECT_EQ(offers[0]["fingerprint"], openssl_fingerprint(test::TestCa::instance().cert("stranger")));
  // \"stranger\" is just the test's name for this certificate; its subject is the host name.
  EXPECT_EQ(offers[0]["subject"], "CN=localhost");
  ASSERT_TRUE(f.diag.pending_certificate(endpoint));
  // The server saw the handshake and then the end of the connection, and no data.
  EXPECT_TRUE(server.wait_for_requests(1));
  EXPECT_EQ(server.requests(), std::vector<std::string>{""});
}

TEST(CertificateTrust, AFetchThatFailsIsADiagnosticOnly) {
  TrustFixture f;
  // A plain TCP peer that closes at once is no TLS server.
  asio::io_context io;
  // Port 0 lets the system pick a free one, which the client reads back from the acceptor.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  // The blocking accept needs a thread of its own, because the client runs on this one.
  std::thread closer([&] { acceptor.accept().close(); });
  test::run_async([&]() -> asio::awaitable<int> {
    auto socket = co_await connect_to(acceptor.local_endpoint().port());
    // The endpoint is only a label for the offer and need not match the port in use.
    co_await fetch_certificate(std::move(socket), "127.0.0.1", "[127.0.0.1]:1", false, 5s, f.diag);
    co_return 0;
  }());
  closer.join();
  EXPECT_TRUE(f.sink.payloads("irc-certificate").empty());
  const auto records = f.diag.records();
  // The coroutine returns normally: the failed handshake becomes one error record instead of an
  // exception, and no offer is made.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].phase, "Zertifikat");
  EXPECT_TRUE(records[0].error);
  EXPECT_TRUE(records[0].message.starts_with("Zertifikat konnte nicht abgerufen werden: ")) << records[0].message;
}

// A handshake without validation, as made when a fingerprint is stored.
asio::awaitable<std::optional<std::string>> judge_against(std::uint16_t port, std::string pinned, Diagnostics& diag) {
  asio::ssl::context context(asio::ssl::context::tls_client);
  asio::ssl::stream<asio::ip::tcp::socket> tls(co_await connect_to(port), context);
  // With verification on, the self-signed certificate would end the handshake before its
  // fingerprint could be compared.
  tls.set_verify_mode(asio::ssl::verify_none);
  co_await tls.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  // Must follow the handshake, since the peer's certificate is known only then. No value means
  // accepted; otherwise it is the text for the user.
  auto verdict = judge_pinned_certificate(tls.native_handle(), "[localhost]:1", pinned, diag);
  tls.lowest_layer().close();
  co_return verdict;
}

TEST(CertificateTrust, OnlyTheStoredFingerprintDecides) {
  TrustFixture f;
  test::TlsTestServer server([](test::Exchange&) {}, "stranger");
  const auto stranger = openssl_fingerprint(test::TestCa::instance().cert("stranger"));
  EXPECT_EQ(test::run_async(judge_against(server.port(), stranger, f.diag)), std::nullopt);
  EXPECT_EQ(f.diag.records().back().message, "TLS verbunden; gespeicherter SHA-256-Fingerabdruck stimmt überein.");
  EXPECT_TRUE(f.sink.payloads("irc-certificate").empty());

  // The server is unchanged; only the expected fingerprint differs now, so the mismatch alone
  // causes the refusal.
  const auto other = openssl_fingerprint(test::TestCa::instance().cert("server"));
  EXPECT_EQ(test::run_async(judge_against(server.port(), other, f.diag)),
            "Das gespeicherte Serverzertifikat hat sich geändert. Erneut prüfen und freigeben.");
  const auto offers = f.sink.payloads("irc-certificate");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]["changed"], true);
  // The offer carries the fingerprint the server presented, not the stored one.
  EXPECT_EQ(offers[0]["fingerprint"], stranger);
}

}  // namespace
}  // namespace velmo::connection
