// make demo: the whole program offline, on real local services. Starts the
// radio's IRC server (inspircd, TLS on the radio's port) with a second user in
// #garten, and the station's web hosts on loopback; then the program, which in
// this build trusts the demo's own authority. The release listing offers a
// newer version (this build's program, packed and signed at start), so the
// update can be tried: the program runs from a folder of its own in the demo's
// home, which the installer replaces. When the program has ended, and no
// installer or updated program of the demo runs any more (or this is
// interrupted), every service stops.
#include "demo_chatter.hpp"
#include "demo_web.hpp"
#include "support/irc_peers.hpp"
#include "support/test_ca.hpp"
#include "velmo/build_settings.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <cerrno>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
constexpr std::uint16_t kRadioIrcPort = 6697;

// The version the demo's release claims to be: newer than any build.
constexpr const char* kReleaseVersion = "9.9.9";
// How long the demo waits, after the program ended, for an installer or the
// updated program to show up before it stops the services.
constexpr auto kUpdateGrace = std::chrono::seconds(5);

volatile sig_atomic_t program_pid = 0;
volatile sig_atomic_t interrupted = 0;

// Ctrl-C or a TERM ends the program; the services stop once it has ended.
void forward_signal(int) {
  interrupted = 1;
  if (program_pid > 0) ::kill(program_pid, SIGTERM);
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

void run_tool(const std::string& command) {
  if (std::system((command + " >/dev/null").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Processes of the demo's program folder, and installers updating it.
std::vector<pid_t> demo_processes(const fs::path& program_dir) {
  std::vector<pid_t> found;
  DIR* proc = ::opendir("/proc");
  while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0 || pid == ::getpid()) continue;
    const std::string base = "/proc/" + std::string(entry->d_name);
    std::error_code ec;
    const fs::path exe = fs::read_symlink(base + "/exe", ec);
    std::ifstream in(base + "/cmdline");
    const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
    if ((!ec && exe.parent_path() == program_dir) ||
        (cmdline.find("/UPDATE") != std::string::npos && cmdline.find(program_dir.string()) != std::string::npos))
      found.push_back(pid);
  }
  if (proc) ::closedir(proc);
  return found;
}

}  // namespace

int main() {
  using namespace velmo;
  try {
    std::fprintf(stderr, "velmo-demo: starting the local services …\n");
    const test::TestCa& ca = test::TestCa::instance();
    // The program of this build trusts exactly these two files.
    fs::create_directories(VELMO_DEMO_TRUST);
    fs::copy_file(ca.ca_file(), fs::path(VELMO_DEMO_TRUST) / "ca.pem", fs::copy_options::overwrite_existing);
    fs::copy_file(ca.cert("server"), fs::path(VELMO_DEMO_TRUST) / "server.pem", fs::copy_options::overwrite_existing);

    // The program runs from a folder of its own, which an update may replace.
    const fs::path program_dir = fs::path(VELMO_DEMO_HOME) / "program";
    const fs::path program = program_dir / "velmo-chat";
    fs::create_directories(program_dir);
    fs::copy_file(VELMO_DEMO_PROGRAM, program, fs::copy_options::overwrite_existing);
    fs::copy_file(VELMO_DEMO_WINDOW_PROGRAM, program_dir / "velmo-chat-window", fs::copy_options::overwrite_existing);
    // The offered release: this program again, packed and signed with this build's key.
    test::TempDir release_dir;
    const fs::path release =
        release_dir / ("VelmoChat_Duzovu_" + std::string(kReleaseVersion) + std::string(settings::kInstallerSuffix));
    run_tool(quoted(VELMO_DEMO_PACK) + " " + quoted(VELMO_DEMO_STUB) + " " + quoted(release.string()) + " " +
             quoted("program/velmo-chat=" + std::string(VELMO_DEMO_PROGRAM)) + " " +
             quoted("program/velmo-chat-window=" + std::string(VELMO_DEMO_WINDOW_PROGRAM)));
    run_tool(quoted(VELMO_DEMO_SIGN) + " " + quoted(VELMO_DEMO_SIGNING_KEY) + " " + quoted(release.string()));

    test::Inspircd irc(/*with_tls=*/true, "", kRadioIrcPort);
    demo::DemoChatter chatter(irc.port());
    demo::DemoWeb web(VELMO_DEMO_SOURCE_DIR, /*with_stream=*/true, release);
    std::fprintf(stderr, "velmo-demo: IRC on localhost:%u (TLS), web hosts on localhost:%u; starting VelmoChat\n",
                 kRadioIrcPort, static_cast<unsigned>(settings::kWebPort));

    struct sigaction action {};
    action.sa_handler = forward_signal;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);

    // The demo's listener keeps its settings in the build folder, never the user's.
    const std::string config = std::string(VELMO_DEMO_HOME) + "/config";
    const std::string data = std::string(VELMO_DEMO_HOME) + "/data";
    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
      ::setenv("XDG_DATA_HOME", data.c_str(), 1);
      ::execl(program.c_str(), program.c_str(), nullptr);
      ::_exit(127);
    }
    program_pid = child;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    program_pid = 0;
    // An update ends the program and starts its installer, which starts the
    // new version: the services stay while any of them runs.
    auto last_seen = std::chrono::steady_clock::now();
    while (!interrupted && std::chrono::steady_clock::now() - last_seen < kUpdateGrace) {
      if (!demo_processes(program_dir).empty()) last_seen = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    for (const pid_t pid : demo_processes(program_dir)) ::kill(pid, SIGTERM);
    std::fprintf(stderr, "velmo-demo: VelmoChat ended; stopping the local services\n");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmo-demo: %s\n", e.what());
    return 1;
  }
}
