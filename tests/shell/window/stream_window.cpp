// The real window plays the station's stream: a live HLS stream (H.264 and AAC,
// made by ffmpeg) from a loopback HTTPS host. The first host answers with errors,
// so the player must switch to the second one, and the picture must advance.
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/tls_test_server.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string header_value(const std::string& request, const std::string& name) {
  const auto at = request.find("\r\n" + name + ": ");
  if (at == std::string::npos) return {};
  const auto start = at + name.size() + 4;
  return request.substr(start, request.find("\r\n", start) - start);
}

class StreamWindowTest : public test::WindowSuite<> {
 protected:
  static void SetUpTestSuite() {
    open_window([](Program& program) {
      test::write_text(program.dir / "config/VelmoPendix/config.json", R"({"directNick": "velmo"})");
    });
  }
};

TEST_F(StreamWindowTest, PlaysTheStreamFromTheSecondHostWhenTheFirstFails) {
  test::TempDir media;
  const std::string make =
      "ffmpeg -loglevel error -f lavfi -i testsrc=size=320x180:rate=25:duration=12 -f lavfi -i "
      "sine=frequency=440:duration=12 -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -shortest -f hls "
      "-hls_time 2 -hls_list_size 0 -hls_segment_filename '" +
      (media / "seg%03d.ts").string() + "' '" + (media / "stream.m3u8").string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // Without its end mark the playlist is a live one, as the station's is.
  std::string playlist = read_file(media / "stream.m3u8");
  playlist.erase(playlist.find("#EXT-X-ENDLIST"));
  test::write_text(media / "stream.m3u8", playlist);

  std::atomic<int> first_host{0}, second_host{0};
  const std::string second = std::string(settings::kStreamFallbackHost);
  test::TlsTestServer server(
      [&](test::Exchange& e) {
        const std::string host = header_value(e.request, "Host");
        const std::string cors = "Access-Control-Allow-Origin: *\r\nConnection: close\r\n";
        if (host.rfind(second + ":", 0) != 0) {
          ++first_host;
          e.send("HTTP/1.1 503 Service Unavailable\r\n" + cors + "Content-Length: 0\r\n\r\n");
          return;
        }
        ++second_host;
        const std::string path = e.path();
        const std::string name = path.ends_with(".m3u8") ? "stream.m3u8" : path.substr(path.rfind('/') + 1);
        const auto file = media / name;
        if (name.find("..") != std::string::npos || !std::filesystem::exists(file)) {
          e.send("HTTP/1.1 404 Not Found\r\n" + cors + "Content-Length: 0\r\n\r\n");
          return;
        }
        const std::string body = read_file(file);
        const std::string type = name.ends_with(".m3u8") ? "application/vnd.apple.mpegurl" : "video/mp2t";
        e.send("HTTP/1.1 200 OK\r\n" + cors + "Content-Type: " + type +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
      },
      "server", settings::kWebPort);

  // The program trusts the system's authorities; the test's own authority is
  // granted to this view for both hosts.
  GError* error = nullptr;
  GTlsCertificate* certificate =
      g_tls_certificate_new_from_file(test::TestCa::instance().cert("server").c_str(), &error);
  ASSERT_NE(certificate, nullptr) << (error ? error->message : "");
  WebKitWebContext* context = webkit_web_view_get_context(view());
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, std::string(settings::kStreamHost).c_str());
  webkit_web_context_allow_tls_certificate_for_host(context, certificate, second.c_str());
  g_object_unref(certificate);

  // Choosing a quality starts the player afresh, now that the hosts are there.
  call(view(),
       "const q = document.getElementById('videoQualitySelect'); q.value = '720p';"
       "q.dispatchEvent(new Event('change')); return ''");
  const auto video = [](const std::string& expression) {
    return call(view(), "const v = document.getElementById('streamVideo'); return String(" + expression + ")");
  };
  const auto state = [&] { return video("JSON.stringify({w: v.videoWidth, t: v.currentTime, r: v.readyState})"); };
  ASSERT_TRUE(spin_until([&] { return video("v.videoWidth === 320 && v.readyState >= 2") == "true"; },
                         std::chrono::seconds(40)))
      << state();
  // The picture advances, and silently: the stream always starts muted.
  const double start = std::stod(video("v.currentTime"));
  EXPECT_TRUE(spin_until([&] { return std::stod(video("v.currentTime")) > start + 1.0; }, std::chrono::seconds(20)))
      << state();
  EXPECT_EQ(video("v.muted"), "true");
  EXPECT_GT(first_host.load(), 0);
  EXPECT_GT(second_host.load(), 0);
}

}  // namespace
}  // namespace velmo::shell
