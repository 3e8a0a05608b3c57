/*
 * Runs the update check and the installation against a local fake site, from the channel listing
 * through signature and download to the start of the installer. Harness ties the pieces together:
 * it points the configuration at the site, swaps the program's exit for a recorder and counts
 * installer starts. Tests first publish files and adjust the configuration, then call check or
 * install, which block until the command has answered. What happens after the answer, the
 * installer's own output and the delayed exit, has to be polled for.
 */
#include "update/updater.hpp"
#include "support/fake_site.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"
#include "update/installer_launch.hpp"

#include <gtest/gtest.h>
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace velmo::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::Exchange;
using test::FakeSite;

const std::string kSuffix = "-x86_64.run";
// Has to equal the repository_path set in Harness plus the channel name, or the published files
// are not where the updater asks for them.
const std::string kChannelPath = "/pendixproject/velmochat/stable/";

std::string installer_name(const std::string& version) { return "VelmoChat_Duzovu_" + version + kSuffix; }

// Each version also gets a link to its signature, so the listing holds names that must not be
// taken for installers.
std::string listing(const std::vector<std::string>& versions) {
  std::string html = "<html><body><h1>Index</h1>\n";
  for (const auto& v : versions)
    html += "<a href=\"" + installer_name(v) + "\">x</a> <a href=\"" + installer_name(v) + ".sig\">s</a>\n";
  return html;
}

// A fatal assertion needs a function returning void, which is why this is a helper; on failure it
// leaves only this function, and the caller goes on. The command's output is discarded, so the
// message carries the command itself.
void run(const std::string& command) { ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command; }

// An Ed25519 key pair made with the openssl tool, signing the way a release is signed.
class TestSigner {
 public:
  TestSigner() {
    run("openssl genpkey -algorithm ed25519 -out " + (dir_ / "key.pem").string());
    run("openssl pkey -in " + (dir_ / "key.pem").string() + " -pubout -outform DER -out " +
        (dir_ / "pub.der").string());
    const std::string der = test::read_text(dir_ / "pub.der");
    static constexpr char kHex[] = "0123456789abcdef";
    // The DER form of an Ed25519 public key is a 12-byte header followed by the 32 raw key bytes,
    // so the tail is the key and yields 64 hex digits. The unsigned type matters: a negative char
    // would index outside the digit table.
    for (unsigned char c : der.substr(der.size() - 32)) {
      // High half first: the byte 0xa7 becomes 'a' and then '7'.
      public_hex_ += kHex[c >> 4];
      public_hex_ += kHex[c & 15];
    }
  }
  const std::string& public_hex() const { return public_hex_; }
  // The result is the raw 64-byte signature, not text. Each call overwrites the same two files in
  // dir_, so calls must not overlap.
  std::string sign(const std::string& content) const {
    test::write_text(dir_ / "message", content);
    run("openssl pkeyutl -sign -rawin -inkey " + (dir_ / "key.pem").string() + " -in " + (dir_ / "message").string() +
        " -out " + (dir_ / "message.sig").string());
    return test::read_text(dir_ / "message.sig");
  }

 private:
  test::TempDir dir_;
  std::string public_hex_;
};

// Made on first use and shared by all tests, which saves running openssl per test and keeps the
// public key in Harness matched to the signatures from publish.
const TestSigner& signer() {
  static const TestSigner s;
  return s;
}

// A fake installer: a shell script that writes its arguments, one per line, to
// `record` (and fills itself to `size` bytes with a comment, so the download is
// long enough for every percent).
std::string fake_installer(const fs::path& record, std::size_t size) {
  // The script ends in an open '#', so the padding that follows belongs to a comment and does not
  // change what the script does. The single quotes around the path keep spaces in it intact.
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\nexit 0\n#";
  // resize also cuts, so size must exceed the length of the script text including the record path.
  // The newline added afterwards makes the file size + 1 bytes long.
  script.resize(size, 'x');
  script += "\n";
  return script;
}

// The callbacks in the configuration capture this, so a Harness must stay where it was built and
// cannot be copied or moved into place.
struct Harness {
  Harness() {
    config.radio_host = "127.0.0.1";
    config.port = site.port();
    config.repository_path = "/pendixproject/velmochat";
    config.installer_suffix = kSuffix;
    config.public_key_hex = signer().public_hex();
    config.current = Version{0, 3, 26};
    config.temp_dir = dir / "tmp";
    // The spaces in the folder name show that the path reaches the installer as one argument.
    config.program_dir = dir / "Programme mit Leerzeichen/VelmoChat";
    // Read when asked rather than copied, so a test can switch the mode after construction.
    config.portable = [this] { return portable.load(); };
    // The real start, counted: an installer that must never run is seen not to
    // have been started the moment the command answers.
    config.start_installer = [this](const fs::path& program, const std::vector<std::string>& arguments) {
      ++start_attempts;
      return start_detached(program, arguments);
    };
    // Only records the code, since a real exit would end the test process. An exit_code of -1
    // therefore means that no exit was requested.
    config.exit_program = [this](int code) {
      exit_code = code;
      exited_at = std::chrono::steady_clock::now();
    };
    // Long enough not to interfere with ordinary exchanges; the timeout tests shorten them before
    // the call.
    config.timing.index_timeout = 3s;
    config.timing.read_timeout = 3s;
    config.timing.exit_delay = 100ms;
  }

  // Builds a new Updater for each command, so changes to config made beforehand take effect.
  // Waiting on the future keeps the updater and the references captured by check and install alive
  // until the command is done. The delayed exit can still fire on the runtime after this returns.
  Outcome call(const std::function<asio::awaitable<Outcome>(Updater&)>& command) {
    Updater updater(runtime, sink, config);
    return asio::co_spawn(runtime.io(), command(updater), asio::use_future).get();
  }
  Outcome check(const std::string& channel = "stable") {
    return call([&](Updater& u) { return u.check_update(channel); });
  }
  Outcome install(const std::string& version, const std::string& channel = "stable") {
    return call([&](Updater& u) { return u.install_update(channel, version); });
  }

  // Publishes `content` as the installer of `version`, signed unless told otherwise.
  void publish(const std::string& version, const std::string& content, std::optional<std::string> signature = {}) {
    site.set(kChannelPath + installer_name(version), content);
    // A given signature is published unchanged, which is how tests serve a broken one. To publish
    // an installer with no signature at all, a test sets the site's path directly.
    site.set(kChannelPath + installer_name(version) + ".sig", signature.value_or(signer().sign(content)));
  }

  fs::path update_folder() const { return config.temp_dir / "VelmoPendix-update"; }
  // A folder that does not exist gives an empty list just like an empty one, because errors end
  // the loop instead of throwing. Tests that expect no leftovers accept both.
  std::vector<std::string> folder_names() const {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(update_folder(), ec), end; !ec && it != end; it.increment(ec))
      names.push_back(it->path().filename().string());
    return names;
  }

  test::TempDir dir;
  FakeSite site;
  test::RecordingSink sink;
  UpdateConfig config;
  std::atomic<bool> portable{false};
  std::atomic<int> start_attempts{0};
  std::atomic<int> exit_code{-1};
  std::chrono::steady_clock::time_point exited_at;
  Runtime runtime;  // last: its tasks stop before the rest goes away
};

TEST(CheckUpdate, ReadsTheChannelListing) {
  struct Row {
    const char* name;
    std::vector<std::string> versions;
    std::string want;
  };
  // compare tells where the latest release stands relative to the running 0.3.26: 1 for newer, -1
  // for older, 0 for equal. With nothing listed, latest is null and compare is 0. In the first row
  // 0.4 is skipped for having two parts, and 0.10.0 beats 0.3.27.
  const std::vector<Row> rows = {
      {"numeric order",
       {"0.3.27", "0.4", "0.10.0"},
       R"({"channel":"stable","current":"0.3.26","latest":"0.10.0","compare":1})"},
      {"nothing listed", {}, R"({"channel":"stable","current":"0.3.26","latest":null,"compare":0})"},
      {"older only", {"0.3.20"}, R"({"channel":"stable","current":"0.3.26","latest":"0.3.20","compare":-1})"},
      {"the same", {"0.3.26"}, R"({"channel":"stable","current":"0.3.26","latest":"0.3.26","compare":0})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.site.set(kChannelPath, listing(row.versions));
    const Outcome outcome = h.check();
    ASSERT_FALSE(outcome.failed()) << outcome.error();
    EXPECT_EQ(dump_json(outcome.value()), row.want);
  }
}

TEST(CheckUpdate, FailuresNameTheUpdateServer) {
  {
    // Channel names are case-sensitive and checked before any connection, so the site has seen no
    // path after two refusals. beta is a known channel with nothing published, so it does reach
    // the server and gets the 404.
    Harness h;
    EXPECT_EQ(h.check("Stable").error(), "Unbekannter Update-Kanal.");
    EXPECT_EQ(h.check("nightly").error(), "Unbekannter Update-Kanal.");
    EXPECT_TRUE(h.site.paths().empty());
    EXPECT_EQ(h.check("beta").error(), "Update-Server antwortet: HTTP/1.1 404 Not Found");
    EXPECT_EQ(h.site.paths(), std::vector<std::string>{"/pendixproject/velmochat/beta/"});
  }
  {
    Harness h;
    h.site.hang();
    h.config.timing.index_timeout = 200ms;
    EXPECT_EQ(h.check().error(), "Zeitüberschreitung beim Update-Server.");
  }
  {
    // This site presents a certificate the updater does not accept. Only the start of the message
    // is compared, because the rest comes from the TLS layer.
    FakeSite stranger("stranger");
    Harness h;
    h.config.port = stranger.port();
    EXPECT_EQ(h.check().error().rfind("SSL-Verbindung zum Update-Server fehlgeschlagen: ", 0), 0u);
  }
  {
    Harness h;
    // Opening a site and closing it again yields a port number on which nothing listens any more,
    // so the connection is refused.
    std::uint16_t closed;
    {
      FakeSite gone;
      closed = gone.port();
    }
    h.config.port = closed;
    EXPECT_EQ(h.check().error().rfind("Update-Server nicht erreichbar: ", 0), 0u);
  }
}

TEST(InstallUpdate, DownloadsVerifiesAndStartsTheInstallerThenEndsTheProgram) {
  Harness h;
  const fs::path record = h.dir / "arguments.txt";
  // About 150 KiB sent in pieces of 1 KiB moves the progress by roughly 0.67 percent a piece, so
  // no whole percent can be skipped.
  const std::string installer = fake_installer(record, 150 * 1024);
  h.site.set(kChannelPath, listing({"0.3.20"}));  // a downgrade is the caller's choice
  // Set by hand instead of through publish, because the installer itself is served by a script
  // that controls the piece size.
  h.site.set(kChannelPath + installer_name("0.3.20") + ".sig", signer().sign(installer));
  // Records of 1 KiB: every percent is reached on its own.
  h.site.set_script(kChannelPath + installer_name("0.3.20"), [&](Exchange& e) {
    e.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(installer.size()) + "\r\n\r\n");
    e.send_in_pieces(installer, 1024);
  });

  const auto started = std::chrono::steady_clock::now();
  const Outcome outcome = h.install("0.3.20");
  ASSERT_FALSE(outcome.failed()) << outcome.error();
  EXPECT_EQ(outcome.value(), "Der Installer startet, VelmoChat wird dafür beendet.");

  std::vector<Json> want_progress;
  // 101 values, from 0 to 100, each reported once and in order.
  for (int p = 0; p <= 100; ++p) want_progress.push_back(p);
  EXPECT_EQ(h.sink.payloads("update-progress"), want_progress);

  const fs::path target = h.update_folder() / installer_name("0.3.20");
  EXPECT_EQ(test::read_text(target), installer);
  EXPECT_EQ(h.folder_names(), std::vector<std::string>{installer_name("0.3.20")});
  struct stat st {};
  // lstat does not follow links, so the mode is that of the folder itself. 0700 keeps other users
  // out of the place the installer is started from.
  ASSERT_EQ(::lstat(h.update_folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The installer runs detached and may write its file after the command has answered, so this
  // waits up to 200 times 20 ms, or 4 seconds.
  for (int i = 0; i < 200 && test::read_text(record).empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(test::read_text(record), "/UPDATE\n/MODE=standard\n/D=" + h.config.program_dir.string() + "\n");
  for (int i = 0; i < 100 && h.exit_code == -1; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_GE(h.exited_at - started, 100ms);
  // The signature is fetched before the much larger installer, so a release without one fails
  // before the download.
  EXPECT_EQ(h.site.paths(), (std::vector<std::string>{kChannelPath, kChannelPath + installer_name("0.3.20") + ".sig",
                                                      kChannelPath + installer_name("0.3.20")}));
}

TEST(InstallUpdate, PortableModeIsPassedOn) {
  Harness h;
  h.portable = true;
  const fs::path record = h.dir / "arguments.txt";
  h.site.set(kChannelPath, listing({"0.4.0"}));
  h.publish("0.4.0", fake_installer(record, 100));
  ASSERT_FALSE(h.install("0.4.0").failed());
  for (int i = 0; i < 200 && test::read_text(record).empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(test::read_text(record), "/UPDATE\n/MODE=portable\n/D=" + h.config.program_dir.string() + "\n");
}

TEST(InstallUpdate, AnInstallerThatDoesNotVerifyIsNeverStarted) {
  struct Row {
    const char* name;
    std::function<void(Harness&, const std::string& installer)> prepare;
  };
  // All rows end in the same message, whatever is wrong with the signature or the key. They differ
  // in how far the updater gets: a missing signature is noticed before the download, one made for
  // other bytes only when the content is known.
  const std::vector<Row> rows = {
      {"signature of other bytes",
       [](Harness& h, const std::string& installer) { h.publish("0.4.0", installer, signer().sign(installer + " ")); }},
      {"signature cut short",
       [](Harness& h, const std::string& installer) {
         // One byte less than the 64 an Ed25519 signature has.
         h.publish("0.4.0", installer, signer().sign(installer).substr(0, 63));
       }},
      {"signature as text",
       [](Harness& h, const std::string& installer) { h.publish("0.4.0", installer, std::string(128, 'a')); }},
      {"no signature published",
       [](Harness& h, const std::string& installer) { h.site.set(kChannelPath + installer_name("0.4.0"), installer); }},
      {"another key",
       [](Harness& h, const std::string& installer) {
         h.publish("0.4.0", installer);
         // Still 64 hex digits, so it has the form of a key but does not belong to the signer.
         h.config.public_key_hex = std::string(64, '1');
       }},
      {"a build without a key",
       [](Harness& h, const std::string& installer) {
         h.publish("0.4.0", installer);
         h.config.public_key_hex = "";
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    const fs::path record = h.dir / "arguments.txt";
    h.site.set(kChannelPath, listing({"0.4.0"}));
    row.prepare(h, fake_installer(record, 4096));
    EXPECT_EQ(h.install("0.4.0").error(), "Signatur der Update-Datei ungültig.");
    // A refused download is deleted as well, so nothing unverified stays behind to be started
    // later.
    EXPECT_TRUE(h.folder_names().empty());
    EXPECT_EQ(h.start_attempts, 0);
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(h.exit_code, -1);
  }
}

TEST(InstallUpdate, DownloadFailuresLeaveNoInstaller) {
  struct Row {
    const char* name;
    std::string response;  // served for the installer; empty: the server hangs after the header
    std::string want;
  };
  const std::string half(100000, 'h');
  // 209715201 is 200 * 1024 * 1024 + 1, one byte over the limit. 18446744073709551616 is 2 to the
  // 64th and does not fit a 64-bit number, so it is treated as no size at all rather than wrapping
  // to 0. The first row promises 200000 bytes and delivers half.
  const std::vector<Row> rows = {
      {"closes early", "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + half,
       "Download unvollständig, bitte erneut versuchen."},
      {"no size", "HTTP/1.1 200 OK\r\n\r\n" + half, "Update-Server nennt keine Dateigröße."},
      {"size zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", "Ungültige Dateigröße der Update-Datei."},
      {"over 200 MiB", "HTTP/1.1 200 OK\r\nContent-Length: 209715201\r\n\r\nx",
       "Ungültige Dateigröße der Update-Datei."},
      {"huge size", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551616\r\n\r\nx",
       "Update-Server nennt keine Dateigröße."},
      {"gone", "HTTP/1.1 410 Gone\r\n\r\n", "Update-Server antwortet: HTTP/1.1 410 Gone"},
      {"header never ends", "HTTP/1.1 200 OK\r\n" + std::string(70000, 'x'), "Ungültige Antwort vom Update-Server."},
      {"stalls", "", "Zeitüberschreitung beim Herunterladen."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Harness h;
    h.config.timing.read_timeout = 300ms;
    h.site.set(kChannelPath, listing({"0.4.0"}));
    // Has the length of a signature, which lets the updater go on to the download; the content
    // does not matter because each row fails before verification.
    h.site.set(kChannelPath + installer_name("0.4.0") + ".sig", std::string(64, 's'));
    h.site.set_script(kChannelPath + installer_name("0.4.0"), [&](Exchange& e) {
      // The comma sends first and then drops the connection, and the return skips the stalling
      // part below.
      if (!row.response.empty()) return e.send(row.response), e.drop();
      // Five of 5000 promised bytes followed by silence, so the shortened read_timeout of 300 ms
      // has to end the download.
      e.send("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n12345");
      e.hang();
    });
    EXPECT_EQ(h.install("0.4.0").error(), row.want);
    EXPECT_TRUE(h.folder_names().empty());
    EXPECT_EQ(h.start_attempts, 0);
    EXPECT_EQ(h.exit_code, -1);
  }
}

TEST(InstallUpdate, RejectsUnknownVersionsAndUnsafeFolders) {
  Harness h;
  h.site.set(kChannelPath, listing({"0.4.0"}));
  // Two parts are not a version at all, while 0.4.1 is well formed but missing from the listing;
  // the two get different messages.
  EXPECT_EQ(h.install("0.4").error(), "Ungültige Version.");
  EXPECT_EQ(h.install("0.4.1").error(), "Version 0.4.1 ist im Kanal nicht (mehr) vorhanden.");
  EXPECT_EQ(h.install("0.4.0", "alpha").error(), "Unbekannter Update-Kanal.");

  // Someone else's folder in the shared temporary directory is not used.
  fs::create_directories(h.dir / "elsewhere");
  // The parent has to exist before the link can be placed where the updater expects its own
  // folder.
  fs::create_directories(h.config.temp_dir);
  fs::create_directory_symlink(h.dir / "elsewhere", h.update_folder());
  h.publish("0.4.0", fake_installer(h.dir / "arguments.txt", 100));
  const Outcome outcome = h.install("0.4.0");
  ASSERT_TRUE(outcome.failed());
  EXPECT_NE(outcome.error().find("gehört nicht diesem Benutzer"), std::string::npos) << outcome.error();
  // Shows that nothing was written through the link.
  EXPECT_TRUE(fs::is_empty(h.dir / "elsewhere"));
}

TEST(InstallUpdate, AnInstallerThatCannotRunIsReported) {
  Harness h;
  h.site.set(kChannelPath, listing({"0.4.0"}));
  // The literal is split because \x7f would otherwise swallow the E as another hex digit. The 20
  // bytes are the 19 characters and the closing zero. The content is signed correctly, so it
  // passes verification and fails only when it is started.
  h.publish("0.4.0", std::string("\x7f"
                                 "ELF but not really",
                                 20));
  const Outcome outcome = h.install("0.4.0");
  EXPECT_EQ(outcome.error().rfind("Installer konnte nicht gestartet werden: ", 0), 0u) << outcome.error();
  // Ending the program is only ever arranged after a start that worked.
  EXPECT_EQ(h.start_attempts, 1);
  EXPECT_EQ(h.exit_code, -1);
}

}  // namespace
}  // namespace velmo::update
