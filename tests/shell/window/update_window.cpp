// An update from the real window: the page finds a newer version on a loopback
// radio host, downloads it with progress, and the core starts its signed
// installer and ends the program. The program runs in a child process, because
// ending it is part of what is tested.
#include "support/fake_site.hpp"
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

// Signs with the key the loopback build trusts; the key lives in the build folder.
std::string sign(const fs::path& dir, const std::string& content) {
  test::write_text(dir / "message", content);
  const std::string command = "openssl pkeyutl -sign -rawin -inkey '" VELMO_TEST_BINARY_DIR
                              "/update-key/private.pem' -in '" +
                              (dir / "message").string() + "' -out '" + (dir / "signature").string() + "'";
  if (std::system(command.c_str()) != 0) return {};
  return read_file(dir / "signature");
}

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

TEST(UpdateWindow, ANewerSignedVersionIsDownloadedAndItsInstallerStarted) {
  ASSERT_EQ(settings::kUpdatePublicKey.size(), 64u) << "the loopback build has no update key";
  test::TempDir dir;
  fs::create_directories(dir / "home/tmp");
  const fs::path record = dir / "installer-arguments.txt";
  std::string installer = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\nexit 0\n#";
  installer.resize(200 * 1024, 'x');
  installer += "\n";
  const std::string signature = sign(dir.path(), installer);
  ASSERT_EQ(signature.size(), 64u);
  test::TestCa::instance();  // the core's web client trusts it through SSL_CERT_FILE

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) run_program(dir / "home");

  // The radio host, started after the fork so the child holds none of its threads.
  test::FakeSite radio("server", settings::kWebPort);
  const std::string channel = std::string(settings::kUpdatePath) + "/stable/";
  radio.set(channel, "<html><body><a href=\"" + installer_name() + "\">i</a> <a href=\"" + installer_name() +
                         ".sig\">s</a></body></html>");
  radio.set(channel + installer_name(), installer);
  radio.set(channel + installer_name() + ".sig", signature);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10 no display, 11 no page, 12 not started, 13 no offer, 14 not ended";
  const std::string progress = read_file(dir / "home/progress.txt");
  // The page saw the download grow step by step to 100 %.
  std::istringstream steps(progress);
  std::vector<int> percents;
  for (int p = 0; steps >> p;) percents.push_back(p);
  EXPECT_GE(percents.size(), 3u) << progress;
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << progress;
  EXPECT_EQ(percents.empty() ? 0 : percents.back(), 100) << progress;
  fs::remove_all(read_file(dir / "home/program-dir.txt"));
  // The installer runs on its own after the program ended.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::string arguments = read_file(record);
  EXPECT_EQ(arguments.rfind("/UPDATE\n", 0), 0u) << arguments;
  EXPECT_NE(arguments.find("/MODE=standard\n"), std::string::npos) << arguments;
  EXPECT_NE(arguments.find("/D="), std::string::npos) << arguments;
}

}  // namespace
}  // namespace velmo::shell
