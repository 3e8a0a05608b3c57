/*
 * Prepares all media and fixed responses up front, then serves them over TLS from memory and a
 * temporary folder. The constructor runs ffmpeg, fills the map of ready responses and starts the
 * server last; from then on answer() picks a reply by path alone. The playlist, title and cover
 * are not stored but worked out for each request from the time since started_, so no request
 * changes any state of its own and the replies agree with each other.
 */
#include "demo_web.hpp"

#include "velmo/build_settings.hpp"

#include <openssl/evp.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace velmo::demo {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The live stream's pace: ffmpeg cuts a segment every 2 s (a key frame every 50
// frames at 25 per second); the playlist shows the latest few and loops the minute.
constexpr int kSegmentSeconds = 2;
constexpr int kStreamSeconds = 60;
// Five segments of 2 s give the player a window of 10 s.
constexpr int kPlaylistLength = 5;
// A title runs this long before the next one starts.
constexpr int kTitleSeconds = 45;

// The picture source is used once, at start, to draw the cover; the other fields go out in the
// status and cover replies.
struct Title {
  const char* artist;
  const char* track;
  const char* year;
  const char* genre;
  const char* picture;  // ffmpeg's lavfi source for the cover
};
constexpr std::array kTitles = {
    Title{"Die Gartenfreunde", "Sommer im Schrebergarten", "1986", "Schlager", "mandelbrot=size=300x300"},
    Title{"Nordlicht", "Tanz unter Sternen", "1984", "Synthpop", "testsrc2=size=300x300"},
    Title{"Karla Kompost", "Regenwurm-Blues", "2003", "Blues", "smptebars=size=300x300"},
    Title{"Velmo Allstars", "Grüße an alle Hörer", "2021", "Pop", "rgbtestsrc=size=300x300"},
};
constexpr std::array kEmoteColours = {"0xf4c430", "0xe76f51", "0x2a9d8f", "0x8ab17d", "0x9b5de5"};

// The command goes through the shell, so callers quote their output paths. A non-zero result,
// which includes a missing ffmpeg, throws and so aborts the constructor.
void run(const std::string& command) {
  if (std::system(("ffmpeg -loglevel error -y " + command).c_str()) != 0)
    throw std::runtime_error("velmo-demo: ffmpeg failed: " + command);
}

// EVP_EncodeBlock writes four characters for every three bytes begun, plus a terminating NUL,
// hence the extra byte. It returns the length without the NUL, which resize() then cuts off: 4
// input bytes reserve 9 and leave 8.
std::string base64(const std::string& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Content-Length counts bytes, so pictures and video pass through a std::string unchanged. The
// no-store header matters for the playlist and status, whose content changes under the same path.
std::string response(const std::string& body, const std::string& type) {
  return "HTTP/1.1 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nAccess-Control-Allow-Origin: *\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

// Has to match the pattern given to ffmpeg in the constructor: index 7 gives "seg007.ts".
std::string segment_name(int index) {
  char name[16];
  std::snprintf(name, sizeof name, "seg%03d.ts", index);
  return name;
}

}  // namespace

// The order matters: media files first, then the responses built from them, then the server.
// files_ is not written after that, so answer() can read it without a lock.
DemoWeb::DemoWeb(const fs::path& source_dir, bool with_stream, const fs::path& release) {
  const std::string dir = media_.path().string();
  if (with_stream)
    run("-f lavfi -i testsrc2=size=640x360:rate=25:duration=" + std::to_string(kStreamSeconds) +
        " -f lavfi -i sine=frequency=330:beep_factor=4:duration=" + std::to_string(kStreamSeconds) +
        " -c:v libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -shortest -f hls -hls_time 2"
        " -hls_list_size 0 -hls_segment_filename '" +
        dir + "/seg%03d.ts' '" + dir + "/full.m3u8'");
  // The number in the file name is the title's index in kTitles, by which cover() finds the
  // picture again.
  for (std::size_t i = 0; i < kTitles.size(); ++i)
    run("-f lavfi -i " + std::string(kTitles[i].picture) + " -frames:v 1 '" + dir + "/cover" + std::to_string(i) +
        ".png'");
  for (std::size_t i = 0; i < kEmoteColours.size(); ++i)
    run("-f lavfi -i color=c=" + std::string(kEmoteColours[i]) + ":size=48x48 -frames:v 1 '" + dir + "/emote" +
        std::to_string(i) + ".png'");

  // The community host's catalogue: the bundled one, its pictures on this host.
  nlohmann::json catalogue = nlohmann::json::parse(test::read_text(source_dir / "ui/emotes.json"));
  catalogue["base_url"] = "https://" + std::string(settings::kCommunityHost) + "/static/emocache/";
  for (const auto& [code, name] : catalogue["emotes"].items()) {
    const std::string file = name.get<std::string>();
    // Hashing the file name gives each emote one of the five colours, and codes that share a file
    // get the same picture.
    const std::size_t colour = std::hash<std::string>{}(file) % kEmoteColours.size();
    files_["/static/emocache/" + file] =
        response(test::read_text(media_ / ("emote" + std::to_string(colour) + ".png")), "image/png");
  }
  files_["/static/config.json"] = response(catalogue.dump(), "application/json");
  files_["/gbentry.php"] = response("Eintrag wurde übermittelt", "text/html; charset=utf-8");
  // The release listing: the demo's signed release, or this version, with which
  // the demo finds itself up to date.
  const std::string listing = std::string(settings::kUpdatePath) + "/stable/";
  // An empty path gives an empty name here, which the branch below replaces with this version's
  // installer name. In that case the listing shows the name, but no installer or signature is put
  // into files_.
  std::string installer = release.filename().string();
  if (release.empty()) {
    installer = "VelmoChat_Duzovu_" + std::string(settings::kVersion) + std::string(settings::kInstallerSuffix);
  } else {
    files_[listing + installer] = response(test::read_text(release), "application/octet-stream");
    files_[listing + installer + ".sig"] =
        response(test::read_text(release.string() + ".sig"), "application/octet-stream");
  }
  files_[listing] = response("<html><body><a href=\"" + installer + "\">" + installer + "</a> <a href=\"" + installer +
                                 ".sig\">sig</a></body></html>",
                             "text/html; charset=utf-8");

  // The handler may be called as soon as the server exists, so everything it reads must be ready
  // by now.
  server_ =
      std::make_unique<test::TlsTestServer>([this](test::Exchange& e) { answer(e); }, "server", settings::kWebPort);
}

void DemoWeb::answer(test::Exchange& e) {
  std::string path = e.path();
  const auto query = path.find('?');
  // The keys of files_ hold no query, so a request with parameters matches only once they are cut
  // off.
  if (query != std::string::npos) path.erase(query);
  // Any playlist name under /hls/ gets the same live playlist; the full.m3u8 that ffmpeg wrote is
  // not served.
  if (path.starts_with("/hls/") && path.ends_with(".m3u8")) {
    e.send(response(playlist(), "application/vnd.apple.mpegurl"));
  } else if (path.starts_with("/hls/s") && path.ends_with(".ts")) {
    // Segment n of the endless stream is file n modulo the minute.
    const int n = std::atoi(path.c_str() + 6);
    const int files = kStreamSeconds / kSegmentSeconds;
    e.send(response(test::read_text(media_ / segment_name(n % files)), "video/mp2t"));
  } else if (path == "/listenerapi/status") {
    e.send(response(status(), "application/json"));
  } else if (path == "/listenerapi/coverpic") {
    e.send(response(cover(), "application/json"));
  } else if (const auto it = files_.find(path); it != files_.end()) {
    e.send(it->second);
  } else {
    e.send(
        "HTTP/1.1 404 Not Found\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  }
}

// A live playlist over the looping minute: the latest segments, a discontinuity
// wherever the loop starts again.
std::string DemoWeb::playlist() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
  const int files = kStreamSeconds / kSegmentSeconds;
  // The number of the oldest listed segment grows with the clock and never wraps; only answer()
  // maps it to a file. After 57 s it is 28, so s28 to s32 are listed, with the discontinuity
  // before s30.
  const int first = static_cast<int>(elapsed / kSegmentSeconds);
  std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + std::to_string(kSegmentSeconds) +
                     "\n#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) +
                     "\n#EXT-X-DISCONTINUITY-SEQUENCE:" + std::to_string(first / files) + "\n";
  for (int n = first; n < first + kPlaylistLength; ++n) {
    // Timestamps jump back where the minute starts over, and the tag tells the player to expect
    // it. Segment 0 has nothing before it and needs none.
    if (n > 0 && n % files == 0) text += "#EXT-X-DISCONTINUITY\n";
    // The name is relative, so the player resolves it next to the playlist, under /hls/.
    text += "#EXTINF:" + std::to_string(kSegmentSeconds) + ".0,\ns" + std::to_string(n) + ".ts\n";
  }
  return text;
}

std::string DemoWeb::status() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
  // Counts the titles started so far. After 100 s it is 2, which selects the third title, 54
  // listeners and 5 plays; last_played carries the count itself, so it changes with every title.
  const auto round = elapsed / kTitleSeconds;
  const Title& title = kTitles[static_cast<std::size_t>(round) % kTitles.size()];
  return nlohmann::json{
      {"artist", title.artist},        {"track", title.track},         {"listeners", 40 + (round * 7) % 23},
      {"times_played", 3 + round % 5}, {"first_played", "2019-05-01"}, {"last_played", std::to_string(round)}}
      .dump();
}

std::string DemoWeb::cover() const {
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started_).count();
  // Must stay the same calculation as in status(), or the picture would not belong to the title
  // shown.
  const std::size_t index = static_cast<std::size_t>(elapsed / kTitleSeconds) % kTitles.size();
  return nlohmann::json{{"picture", base64(test::read_text(media_ / ("cover" + std::to_string(index) + ".png")))},
                        {"year", kTitles[index].year},
                        {"genre", kTitles[index].genre}}
      .dump();
}

}  // namespace velmo::demo
