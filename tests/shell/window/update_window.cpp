// An update from the real window: the page finds a newer version on a loopback
// radio host, downloads it with progress, the core checks its signature, starts
// the real installer and ends the program, and the installer replaces the
// program folder and starts the new version. The program is a copy of this test
// in a folder whose path holds spaces, run as a child process, because ending
// it and replacing its folder are part of what is tested.
#include "installer/installer_harness.hpp"
#include "support/fake_site.hpp"
#include "support/irc_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/web_view_calls.hpp"
#include "support/window_suite.hpp"
#include "velmo/build_settings.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace velmo::shell {
namespace {

using test::call;
using test::spin_until;
namespace fs = std::filesystem;

const std::string kNewVersion = "9.0.0";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string installer_name() { return "VelmoChat_Duzovu_" + kNewVersion + std::string(settings::kInstallerSuffix); }

// The child: the program's window, driven by the page as a user would.
[[noreturn]] void run_program(const fs::path& home) {
  setenv("TMPDIR", (home / "tmp").c_str(), 1);
  if (!gtk_init_check(nullptr, nullptr)) _exit(10);
  // The program keeps its folders in its own temporary directory.
  auto* program = new test::WindowProgram<test::NoCompanion>;
  test::write_text(program->dir / "config/VelmoPendix/config.json", R"({"directNick": "Lena"})");
  // The updater ends this process before the folder is cleaned up: the parent does it.
  test::write_text(home / "program-dir.txt", program->dir.path().string());
  register_window_commands(program->app, program->window);
  std::string error;
  if (!program->window.set_up(error) || !test::wait_for_page(program->window.view())) _exit(11);
  WebKitWebView* view = program->window.view();
  if (!spin_until([&] { return call(view, "return document.getElementById('displayNick').textContent") == "Lena"; }))
    _exit(12);
  // Connected when the update comes: the new version is to connect again.
  if (!spin_until([&] { return fs::exists(home / "irc-port.txt"); })) _exit(16);
  call(view, "await window.__VELMO_IPC__.invoke('connect_irc', {config: {host: '127.0.0.1', port: " +
                 test::read_text(home / "irc-port.txt") +
                 ", nick: 'Lena', channel: '#garten', use_ssl: false}});"
                 "return ''");
  if (!spin_until(
          [&] { return call(view, "return document.getElementById('statusText').dataset.state") == "connected"; }))
    _exit(17);
  call(view,
       "document.getElementById('btnSettings').click();"
       "document.querySelector('[data-tab-target=\"secAbout\"]').click();"
       "document.getElementById('btnCheckUpdate').click(); return ''");
  if (!spin_until(
          [&] { return call(view, "return String(!document.getElementById('btnInstallUpdate').hidden)") == "true"; }))
    _exit(13);
  call(view,
       "window.__progress = [];"
       "window.__VELMO_IPC__.listen('update-progress', (e) => window.__progress.push(e.payload));"
       "document.getElementById('btnInstallUpdate').click(); return ''");
  // The download reports its progress up to 100 %; the child writes down what
  // the page saw, because the updater ends this process right after.
  if (spin_until([&] { return call(view, "return String(window.__progress.includes(100))") == "true"; },
                 std::chrono::seconds(30)))
    test::write_text(home / "progress.txt", call(view, "return window.__progress.join(' ')"));
  // The updater ends this process with 0 once the installer runs; anything
  // else is a failure.
  spin_until([] { return false; }, std::chrono::seconds(60));
  _exit(14);
}

TEST(UpdateWindow, ANewerSignedVersionIsDownloadedInstalledAndRunning) {
  // The copy of this test that plays the installed program runs the child's part.
  if (const char* home = std::getenv("VELMO_UPDATE_WINDOW_HOME")) run_program(home);
  ASSERT_EQ(settings::kUpdatePublicKey.size(), 64u) << "the loopback build has no update key";
  test::TempDir dir;
  fs::create_directories(dir / "home/tmp");
  // The installed program: this test's own executable in a folder with spaces.
  const fs::path program_dir = dir / "Meine Programme/lib/velmo-chat";
  fs::create_directories(program_dir);
  fs::copy_file("/proc/self/exe", program_dir / "velmo-chat");
  fs::permissions(program_dir / "velmo-chat", fs::perms(0755));
  // The new version only writes down that it runs.
  const fs::path started = dir / "started.txt";
  const std::string new_program = installer::test::fake_program("9.0.0", started);
  const fs::path release =
      installer::test::pack(dir / "release", {{"program/velmo-chat", new_program}}, installer_name());
  const auto signed_file = installer::test::run(
      VELMO_SIGN_FILE, {VELMO_TEST_BINARY_DIR "/update-key/private.pem", release.string()}, dir / "sign-output.txt");
  ASSERT_EQ(signed_file.exit_code, 0) << signed_file.output;
  test::TestCa::instance();  // the core's web client trusts it through SSL_CERT_FILE

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv("VELMO_UPDATE_WINDOW_HOME", (dir / "home").c_str(), 1);
    const std::string program = (program_dir / "velmo-chat").string();
    execl(program.c_str(), program.c_str(), nullptr);
    _exit(15);
  }

  // The IRC server and the radio host, started after the fork so the child
  // holds none of their threads.
  test::Inspircd irc;
  test::write_text(dir / "home/irc-port.txt", std::to_string(irc.port()));
  test::FakeSite radio("server", settings::kWebPort);
  const std::string channel = std::string(settings::kUpdatePath) + "/stable/";
  radio.set(channel, "<html><body><a href=\"" + installer_name() + "\">i</a> <a href=\"" + installer_name() +
                         ".sig\">s</a></body></html>");
  radio.set(channel + installer_name(), read_file(release));
  radio.set(channel + installer_name() + ".sig", read_file(release.string() + ".sig"));

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10 no display, 11 no page, 12 not started, 13 no offer, 14 not ended, 16 no server, 17 not connected";
  const std::string progress = read_file(dir / "home/progress.txt");
  // The page saw the download grow step by step to 100 %.
  std::istringstream steps(progress);
  std::vector<int> percents;
  for (int p = 0; steps >> p;) percents.push_back(p);
  EXPECT_GE(percents.size(), 3u) << progress;
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << progress;
  EXPECT_EQ(percents.empty() ? 0 : percents.back(), 100) << progress;
  // Saved before the installer took over: the next start connects again.
  const fs::path program_home = read_file(dir / "home/program-dir.txt");
  const std::string config = read_file(program_home / "config/VelmoPendix/config.json");
  EXPECT_NE(config.find("\"reconnectAfterUpdate\": true"), std::string::npos) << config;
  // The old program's web process may still be removing its own files meanwhile.
  std::error_code still_in_use;
  fs::remove_all(program_home, still_in_use);
  // The installer replaced the program once it had ended, and started the new one.
  ASSERT_TRUE(installer::test::wait_for_line(started)) << "the new version did not start";
  EXPECT_EQ(read_file(started), "9.0.0\n");
  EXPECT_EQ(read_file(program_dir / "velmo-chat"), new_program);
  EXPECT_EQ(installer::test::names_in(program_dir.parent_path()), std::vector<std::string>{"velmo-chat"});
}

}  // namespace
}  // namespace velmo::shell
