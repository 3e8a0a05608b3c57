// The update path end to end without the window: the updater finds a release on
// a local radio host, downloads the real installer, checks its signature made by
// the signing tool, and the installer replaces the program folder.
#include "installer/installer_harness.hpp"
#include "support/fake_site.hpp"
#include "support/recording_sink.hpp"
#include "update/updater.hpp"

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

namespace velmo::installer::test {
namespace {

using namespace std::chrono_literals;

const std::string kChannel = "/pendixproject/velmochat/stable/";
const std::string kName = "VelmoChat_Duzovu_9.0.0-x86_64.run";

// An Ed25519 key made for this test; its public half as the updater reads it.
struct TestKey {
  fs::path pem;
  std::string public_hex;

  explicit TestKey(const fs::path& dir) : pem(dir / "key.pem") {
    const fs::path der = dir / "public.der";
    EXPECT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out '" + pem.string() + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(std::system(("openssl pkey -in '" + pem.string() + "' -pubout -outform DER -out '" + der.string() +
                           "' 2>/dev/null")
                              .c_str()),
              0);
    const std::string raw = read_text(der);
    static constexpr char kHex[] = "0123456789abcdef";
    for (unsigned char c : raw.substr(raw.size() - 32)) {
      public_hex += kHex[c >> 4];
      public_hex += kHex[c & 15];
    }
  }
};

struct UpdatePath {
  velmo::test::TempDir root;
  fs::path dir = root / "Eigene Programme/lib/velmo-chat";
  fs::path started = root / "started.txt";
  TestKey trusted{root.path()};
  velmo::test::FakeSite site;
  velmo::test::RecordingSink sink;
  update::UpdateConfig config;
  std::atomic<int> exit_code{-1};
  Runtime runtime;

  UpdatePath() {
    write_text(dir / "velmo-chat", fake_program("alt", started));
    fs::permissions(dir / "velmo-chat", fs::perms(0755));
    config.radio_host = "127.0.0.1";
    config.port = site.port();
    config.repository_path = "/pendixproject/velmochat";
    config.installer_suffix = "-x86_64.run";
    config.public_key_hex = trusted.public_hex;
    config.current = update::Version{0, 3, 26};
    config.temp_dir = root / "tmp";
    config.program_dir = dir;
    config.portable = [] { return false; };
    config.exit_program = [this](int code) { exit_code = code; };
    config.timing.exit_delay = 10ms;
  }

  // Publishes the real installer, signed by the signing tool with `key`.
  void publish(const fs::path& key) {
    const fs::path work = root / "release";
    const fs::path installer = pack(work, {{"program/velmo-chat", fake_program("neu", started)}}, kName);
    const Finished signed_file = run(VELMO_SIGN_FILE, {key.string(), installer.string()}, work / "sign-output.txt");
    ASSERT_EQ(signed_file.exit_code, 0) << signed_file.output;
    site.set(kChannel, "<a href=\"" + kName + "\">i</a> <a href=\"" + kName + ".sig\">s</a>");
    site.set(kChannel + kName, read_text(installer));
    site.set(kChannel + kName + ".sig", read_text(installer.string() + ".sig"));
  }

  Outcome install() {
    update::Updater updater(runtime, sink, config);
    return asio::co_spawn(runtime.io(), updater.install_update("stable", "9.0.0"), asio::use_future).get();
  }
};

TEST(UpdatePath, ASignedReleaseReplacesTheProgramAndTheNewVersionRuns) {
  UpdatePath u;
  u.publish(u.trusted.pem);
  const Outcome outcome = u.install();
  ASSERT_FALSE(outcome.failed()) << outcome.error();
  ASSERT_TRUE(wait_for_line(u.started));
  EXPECT_EQ(read_text(u.started), "neu\n");
  EXPECT_EQ(read_text(u.dir / "velmo-chat"), fake_program("neu", u.started));
}

TEST(UpdatePath, AReleaseSignedWithAnotherKeyIsNeverStarted) {
  UpdatePath u;
  fs::create_directories(u.root / "other");
  const TestKey stranger(u.root / "other");
  u.publish(stranger.pem);
  const auto before = snapshot(u.dir);
  const Outcome outcome = u.install();
  EXPECT_EQ(outcome.error(), "Signatur der Update-Datei ungültig.");
  EXPECT_EQ(snapshot(u.dir), before);
  EXPECT_EQ(names_in(u.config.temp_dir / "VelmoPendix-update"), std::vector<std::string>{});
  EXPECT_EQ(u.exit_code.load(), -1);
  EXPECT_FALSE(fs::exists(u.started));
}

}  // namespace
}  // namespace velmo::installer::test
