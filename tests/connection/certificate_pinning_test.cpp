// The whole way of a TLS attempt through the transport against a server with a
// self-signed certificate: rejected and fetched, trusted and pinned, changed.
#include "connection/certificate_record.hpp"
#include "connection/transport.hpp"
#include "connection/trust_store.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "support/tls_test_server.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>

#include <gtest/gtest.h>

namespace velmo::connection {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Computed from the test certificate's DER bytes, the same input that the code under test gets
// from the server.
std::string fingerprint_of(const std::string& name) {
  return certificate_fingerprint(test::TestCa::instance().der(name));
}

// One user's data folder with its diagnostics. Several attempts on the same object share the
// stored fingerprints and pending offers, which is what lets a test reject, trust and reconnect in
// turn. `sink` precedes `diag` because `diag` is built with it.
struct Attempt {
  test::TempDir dir;
  test::RecordingSink sink;
  Diagnostics diag{sink, std::chrono::system_clock::now, [this] { return dir.path(); }};

  // Runs one attempt to its end on an event loop of its own and closes the stream again. Returns
  // the error text, or an empty string when the connection was made.
  std::string open(const std::string& host, std::uint16_t port) {
    asio::io_context io;
    auto future = asio::co_spawn(io, open_stream(host, port, true, {5s, 5s, 5s}, diag), asio::use_future);
    io.run();
    auto opened = future.get();
    if (auto* error = std::get_if<std::string>(&opened)) return *error;
    std::get<0>(opened)->close();
    return "";
  }
  std::string last_message() const { return diag.records().back().message; }
};

TEST(CertificatePinning, ASelfSignedServerIsOfferedTrustedAndPinned) {
  test::TlsTestServer server([](test::Exchange&) {}, "stranger");
  const std::string endpoint = "[localhost]:" + std::to_string(server.port());
  const std::string stranger = fingerprint_of("stranger");
  Attempt a;

  // The first attempt fails validation, and the certificate is then fetched over a second
  // connection so that it can be offered.
  const std::string first = a.open("127.0.0.1", server.port());
  EXPECT_TRUE(first.starts_with("TLS-Handshake fehlgeschlagen: ")) << first;
  // The key of the address typed; the name form is tried below.
  const std::string ip_endpoint = "[127.0.0.1]:" + std::to_string(server.port());
  const auto offers = a.sink.payloads("irc-certificate");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]["endpoint"], ip_endpoint);
  EXPECT_EQ(offers[0]["fingerprint"], stranger);
  EXPECT_EQ(offers[0]["changed"], false);
  // Only the fetch connection got past the handshake, and it carried no byte.
  EXPECT_TRUE(server.wait_for_requests(1));
  EXPECT_EQ(server.requests(), std::vector<std::string>{""});

  // Trusting works only because the failed attempt left a pending offer for this very endpoint and
  // fingerprint.
  ASSERT_EQ(a.diag.trust_certificate(ip_endpoint, stranger), std::nullopt);
  EXPECT_EQ(a.open("127.0.0.1", server.port()), "");
  EXPECT_EQ(a.last_message(), "TLS verbunden; gespeicherter SHA-256-Fingerabdruck stimmt überein.");

  // A stored entry applies whatever letter case the name is typed in.
  TrustStore(TrustStore::in(a.dir.path())).write({{endpoint, stranger}});
  EXPECT_EQ(a.open("LocalHost", server.port()), "");
  EXPECT_EQ(a.last_message(), "TLS verbunden; gespeicherter SHA-256-Fingerabdruck stimmt überein.");
}

TEST(CertificatePinning, AChangedCertificateStopsTheAttemptAndIsOfferedAgain) {
  test::TlsTestServer server([](test::Exchange&) {}, "stranger");
  const std::string endpoint = "[127.0.0.1]:" + std::to_string(server.port());
  Attempt a;
  // What the server presented before its certificate was renewed.
  TrustStore(TrustStore::in(a.dir.path())).write({{endpoint, fingerprint_of("server")}});

  EXPECT_EQ(a.open("127.0.0.1", server.port()),
            "Das gespeicherte Serverzertifikat hat sich geändert. Erneut prüfen und freigeben.");
  const auto offers = a.sink.payloads("irc-certificate");
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0]["changed"], true);
  const std::string renewed = offers[0]["fingerprint"];
  ASSERT_EQ(a.diag.trust_certificate(endpoint, renewed), std::nullopt);
  // The new fingerprint replaces the old one under the same key; the two are not kept side by
  // side.
  EXPECT_EQ(std::get<TrustedCertificates>(TrustStore(TrustStore::in(a.dir.path())).read()),
            (TrustedCertificates{{endpoint, renewed}}));
  EXPECT_EQ(a.open("127.0.0.1", server.port()), "");
}

TEST(CertificatePinning, AnUnreadableStoreStopsEveryTlsAttempt) {
  // Without a certificate name the test server presents one that passes regular validation, so the
  // broken store is the only possible cause of the first failure.
  test::TlsTestServer server([](test::Exchange&) {});
  Attempt a;
  test::write_text(TrustStore::in(a.dir.path()), "{kaputt");
  const std::string error = a.open("127.0.0.1", server.port());
  EXPECT_TRUE(error.starts_with("Zertifikatsspeicher unlesbar: ")) << error;
  // A missing store counts as an empty one, so the attempt falls back to regular validation
  // instead of failing.
  fs::remove(TrustStore::in(a.dir.path()));
  EXPECT_EQ(a.open("127.0.0.1", server.port()), "");
  EXPECT_EQ(a.last_message(), "TLS verbunden; Zertifikat regulär geprüft.");
}

}  // namespace
}  // namespace velmo::connection
