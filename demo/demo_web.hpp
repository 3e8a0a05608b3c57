#pragma once

#include "support/temp_dir.hpp"
#include "support/tls_test_server.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace velmo::demo {

// The station's web hosts on the build's web port, told apart by the Host
// header: the community host's emote catalogue and pictures, the radio host's
// greeting box and release listing, the listener API with changing titles and
// covers, and the live stream (H.264 and AAC over HLS, made by ffmpeg) on both
// stream hosts. Serves until destroyed.
class DemoWeb {
 public:
  // Makes the media with ffmpeg (a few seconds; the stream only when asked for)
  // and starts serving. The release listing offers `release` (and its .sig
  // beside it) when one is given, else this version only.
  explicit DemoWeb(const std::filesystem::path& source_dir, bool with_stream = true,
                   const std::filesystem::path& release = {});

  // Every request so far, as received.
  std::vector<std::string> requests() const { return server_->requests(); }

 private:
  void answer(test::Exchange& exchange);
  std::string playlist() const;
  std::string status() const;
  std::string cover() const;

  test::TempDir media_;
  std::map<std::string, std::string> files_;  // path → whole response
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::unique_ptr<test::TlsTestServer> server_;  // last: it stops before the rest goes away
};

}  // namespace velmo::demo
