// make demo: the whole program offline, on real local services. Starts the
// radio's IRC server (inspircd, TLS on the radio's port) with a second user in
// #garten, and the station's web hosts on loopback; then the program, which in
// this build trusts the demo's own authority. When the program ends (or this
// is interrupted), every service stops with it.
#include "demo_chatter.hpp"
#include "demo_web.hpp"
#include "support/irc_peers.hpp"
#include "support/test_ca.hpp"
#include "velmo/build_settings.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
constexpr std::uint16_t kRadioIrcPort = 6697;

volatile sig_atomic_t program_pid = 0;

// Ctrl-C or a TERM ends the program; the services stop once it has ended.
void forward_signal(int) {
  if (program_pid > 0) ::kill(program_pid, SIGTERM);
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

    test::Inspircd irc(/*with_tls=*/true, "", kRadioIrcPort);
    demo::DemoChatter chatter(irc.port());
    demo::DemoWeb web(VELMO_DEMO_SOURCE_DIR);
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
      ::execl(VELMO_DEMO_PROGRAM, VELMO_DEMO_PROGRAM, nullptr);
      ::_exit(127);
    }
    program_pid = child;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    program_pid = 0;
    std::fprintf(stderr, "velmo-demo: VelmoChat ended; stopping the local services\n");
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velmo-demo: %s\n", e.what());
    return 1;
  }
}
