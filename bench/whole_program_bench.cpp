// The whole program's speed and memory, each beside a bare WebKitGTK window
// (bench_bare_window) measured in the same run:
//   start-up   exec to the shown window, median of several starts of each;
//   memory     RSS and PSS of all processes (program and its web processes);
//   flood      PRIVMSG lines from a loopback server through core, bridge and page
//              into the message store and onto the screen, with the page's
//              answer time and keys pressed during the flood, and the
//              memory after it and after a second flood (the page keeps 1000
//              rows per tab, so the second leaves the memory where the first did).
// Needs a display (make bench runs it under xvfb-run).
//
//   bench_whole_program [flood lines, default 200000] [starts, default 5]
#include "history/history_store.hpp"
#include "support/irc_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/webdriver.hpp"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

namespace {

using namespace velmo::test;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Milliseconds since the epoch, the clock of the page's performance.timeOrigin.
double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// A process and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  if (DIR* proc = ::opendir("/proc")) {
    while (const dirent* entry = ::readdir(proc)) {
      const pid_t pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state;
      pid_t parent = 0;
      rest >> state >> parent;
      children.emplace(parent, pid);
    }
    ::closedir(proc);
  }
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    const auto [from, to] = children.equal_range(tree[i]);
    for (auto it = from; it != to; ++it) tree.push_back(it->second);
  }
  return tree;
}

struct Memory {
  double rss_mb = 0, pss_mb = 0;
  int processes = 0;
  std::string parts;  // "name PSS" of each process, for telling where memory went
};

Memory memory_of(pid_t root) {
  Memory total;
  for (const pid_t pid : process_tree(root)) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double kb;
    bool counted = false;
    double pss_kb = 0;
    while (rollup >> key) {
      if (key == "Rss:" && rollup >> kb) total.rss_mb += kb / 1024, counted = true;
      if (key == "Pss:" && rollup >> kb) total.pss_mb += kb / 1024, pss_kb = kb;
    }
    total.processes += counted;
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    if (counted && std::getline(comm, name)) {
      char part[96];
      std::snprintf(part, sizeof part, "%s%s %.0f", total.parts.empty() ? "" : ", ", name.c_str(), pss_kb / 1024);
      total.parts += part;
    }
  }
  return total;
}

// The one running process whose program is `path`.
pid_t find_program(const std::string& path) {
  DIR* proc = ::opendir("/proc");
  pid_t found = 0;
  while (const dirent* entry = proc ? ::readdir(proc) : nullptr) {
    char target[4096];
    const std::string link = "/proc/" + std::string(entry->d_name) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) found = std::atoi(entry->d_name);
  }
  if (proc) ::closedir(proc);
  return found;
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 250; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(20ms);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// Whether the process has a window on the screen (GTK sets _NET_WM_PID itself).
bool has_visible_window(pid_t pid) {
  const std::string command = "xdotool search --onlyvisible --pid " + std::to_string(pid) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// One start of `program` on fresh folders: seconds to its shown window, and its
// memory once its page has settled; the process is ended afterwards.
struct Start {
  double seconds = 0;
  Memory memory;
};
Start start_once(const std::string& program, bool measure_memory, const char* argument = nullptr,
                 const std::function<void(const TempDir&)>& prepare = {}) {
  TempDir home;
  if (prepare) prepare(home);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(program.c_str(), program.c_str(), argument, nullptr);
    ::_exit(127);
  }
  const auto start = Clock::now();
  Start result;
  while (!has_visible_window(pid)) {
    if (seconds_since(start) > 60 || ::waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "bench: %s showed no window\n", program.c_str());
      std::exit(1);
    }
    std::this_thread::sleep_for(5ms);
  }
  result.seconds = seconds_since(start);
  // Settled: the page's start-up work is done within a few seconds. The next
  // start waits as well, so that no start competes with the one before.
  std::this_thread::sleep_for(4s);
  if (measure_memory) result.memory = memory_of(pid);
  // The web processes end with the program; the next start waits for them.
  const std::vector<pid_t> tree = process_tree(pid);
  stop(pid);
  for (const pid_t child : tree)
    for (int i = 0; i < 250 && ::kill(child, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
  return result;
}

// A loopback IRC server: welcomes one client into #bench, floods it on request,
// as often as asked, and notes when the client answers the PING behind each
// flood. Each flood ends in its own last line, "ENDE-DER-FLUT <number>".
class FloodServer {
 public:
  explicit FloodServer(std::string flood) : flood_(std::move(flood)) {
    worker_ = std::thread([this] { serve(); });
  }
  ~FloodServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    worker_.join();
  }
  std::uint16_t port() const { return server_.port(); }
  // Sends the flood's first `lines` lines (all of them without a count); returns
  // the number its last line carries.
  int start_flood(std::size_t lines = std::string::npos) {
    std::lock_guard lock(mutex_);
    started_ = Clock::now();
    pong_.reset();
    std::size_t at = 0;
    for (std::size_t n = 0; n < lines && at < flood_.size(); ++n) at = flood_.find('\n', at) + 1;
    length_ = at;
    return ++requested_;
  }
  // Seconds from the flood's start to the PONG, once it came.
  std::optional<double> answered() {
    std::lock_guard lock(mutex_);
    return pong_;
  }

 private:
  void serve() {
    LineSocket client = server_.accept(30s);
    while (auto line = client.read_line(30s))
      if (line->starts_with("USER ")) break;
    client.send_raw(
        ":irc.bench 001 bench :Willkommen\r\n:irc.bench 376 bench :Ende\r\n"
        ":bench!b@127.0.0.1 JOIN #bench\r\n:irc.bench 353 bench = #bench :bench @flut\r\n"
        ":irc.bench 366 bench #bench :Ende\r\n");
    int sent = 0;
    for (;;) {
      int requested;
      std::size_t length;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        requested = requested_;
        length = length_;
      }
      if (requested != sent) {
        sent = requested;
        const std::string end = std::to_string(sent);
        client.send_raw(std::string_view(flood_).substr(0, length));
        client.send_raw(":anna!u@h PRIVMSG #bench :ENDE-DER-FLUT " + end + "\r\nPING :flut-ende-" + end + "\r\n");
      }
      // The program's own PINGs are answered; the flood's is noted.
      const auto line = client.read_line(20ms);
      if (!line) continue;
      if (line->starts_with("PING ")) client.send_line(":irc.bench PONG irc.bench :" + line->substr(5));
      if (line->starts_with("PONG") && line->find("flut-ende-" + std::to_string(sent)) != std::string::npos) {
        std::lock_guard lock(mutex_);
        pong_ = std::chrono::duration<double>(Clock::now() - started_).count();
      }
    }
  }

  std::string flood_;
  ScriptedServer server_;
  std::mutex mutex_;
  bool stopping_ = false;
  int requested_ = 0;  // floods asked for so far
  std::size_t length_ = 0;
  Clock::time_point started_;
  std::optional<double> pong_;
  std::thread worker_;
};

std::string make_flood(int lines) {
  static const char* const kNicks[] = {"anna", "bernd", "carla", "dieter", "emil", "frieda", "gustav", "hanna"};
  std::string flood;
  flood.reserve(static_cast<std::size_t>(lines) * 90);
  for (int i = 1; i < lines; ++i)
    flood += ":" + std::string(kNicks[i % 8]) + "!u@h PRIVMSG #bench :Zeile " + std::to_string(i) +
             " aus der Flut, mit etwas Text wie im echten Chat :)\r\n";
  return flood;
}

void print_peer_figures() {
  std::ifstream results(VELMO_BENCH_PEERS "/results/results.md");
  if (!results) return;
  std::printf("  peer clients (recorded by ../shared/bench-peers, socket to client state, not this run):\n");
  for (std::string line; std::getline(results, line);)
    if (line.find("| privmsg | 100,000 |") != std::string::npos) std::printf("    %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) try {
  // Each figure shows as soon as it is measured.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const int lines = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int starts = argc > 2 ? std::atoi(argv[2]) : 5;
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "bench_whole_program needs a display (make bench runs it under xvfb-run)\n");
    return 1;
  }

  // A data folder whose history holds 10 conversations of 1000 lines each.
  const auto with_history = [](const TempDir& home) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    velmo::history::HistoryStore store(home / "config" / "VelmoPendix" / velmo::history::HistoryStore::kFileName, {});
    for (int tab = 0; tab < 10; ++tab)
      for (int i = 0; i < 1000; ++i)
        store.record({"#raum" + std::to_string(tab), "nick" + std::to_string(i % 40),
                      "Zeile " + std::to_string(i) + " mit ein paar Worten aus dem Garten", "normal",
                      now - (1000 - i) * 1000, std::nullopt, true});
  };

  // Start-up, alternating so both see the same machine.
  std::vector<double> program_starts, bare_starts, history_starts;
  for (int i = 0; i < starts; ++i) {
    bare_starts.push_back(start_once(VELMO_BARE_WINDOW, false).seconds);
    program_starts.push_back(start_once(VELMO_PROGRAM, false).seconds);
    history_starts.push_back(start_once(VELMO_PROGRAM, false, nullptr, with_history).seconds);
  }
  const Memory bare = start_once(VELMO_BARE_WINDOW, true).memory;
  const Memory idle = start_once(VELMO_PROGRAM, true).memory;
  const double bare_start = median(bare_starts), program_start = median(program_starts);
  std::printf("whole program (median of %d starts each; baseline: bare WebKitGTK window, same run)\n", starts);
  std::printf("  start-up to the shown window: %.0f ms   bare window %.0f ms   ratio %.2f (target <= 1.30)\n",
              program_start * 1000, bare_start * 1000, program_start / bare_start);
  std::printf("  the same with 10 conversations of 1000 lines in the history: %.0f ms   ratio %.2f (target <= 1.30)\n",
              median(history_starts) * 1000, median(history_starts) / bare_start);
  std::printf(
      "  memory at rest:  PSS %.0f MB, RSS %.0f MB in %d processes   bare window PSS %.0f MB, RSS %.0f MB "
      "in %d   PSS ratio %.2f (target <= 1.15)\n",
      idle.pss_mb, idle.rss_mb, idle.processes, bare.pss_mb, bare.rss_mb, bare.processes, idle.pss_mb / bare.pss_mb);
  std::printf("    PSS by process (MB): program %s; bare window %s\n", idle.parts.c_str(), bare.parts.c_str());
  // Where no GPU driver exists the program paints in software; the bare window
  // made to paint the same way shows what that choice alone is worth.
  const Memory bare_software = start_once(VELMO_BARE_WINDOW, true, "--software").memory;
  std::printf(
      "    bare window painting in software as the program does without a GPU driver: PSS %.0f MB   ratio %.2f\n",
      bare_software.pss_mb, idle.pss_mb / bare_software.pss_mb);

  // The flood, through the real window driven by WebKitWebDriver.
  FloodServer server(make_flood(lines));
  TempDir home;
  write_text(home / "config/VelmoPendix/config.json",
             R"({"directNick": "bench", "directAutoConnect": true, "activeConnection": "znc", "zncHost": "127.0.0.1",)"
             R"( "zncPort": )" +
                 std::to_string(server.port()) + R"(, "zncSsl": false, "zncUser": "bench", "zncPass": "bench"})");
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  WebDriver driver(home / "driver.log");
  WebSession page(driver, VELMO_PROGRAM, {"--automation"});
  if (!page.wait_for("document.getElementById('statusText').dataset.state === 'connected' && "
                     "document.querySelector('#channelList [data-target=\"#bench\"]')",
                     60s)) {
    std::fprintf(stderr, "bench: the program did not join #bench\n");
    return 1;
  }
  page.click("#channelList [data-target=\"#bench\"]");
  // The driver gives up on a script after 30 s by default; a busy page may take longer.
  page.command("POST", "/timeouts", {{"script", 300000}});
  // The launcher has become the window program by now.
  const pid_t program = find_program(VELMO_WINDOW_PROGRAM);
  std::this_thread::sleep_for(2s);
  const Memory before = memory_of(program);
  // Keys go to the focused input; the page notes when each reaches it, on the
  // wall clock that the bench shares with it.
  page.click("#chatInput");
  page.script(
      "window.__keysHandled = [];"
      "document.addEventListener('keydown', (e) => {"
      "  if (e.key.length === 1) window.__keysHandled.push(performance.timeOrigin + performance.now()); }, true);"
      "return 1;");

  // First the tab is filled to its cap of 1000 rows at rest; then the same
  // flood comes twice: the first shows the speed and the page's answers, and
  // both whether a flood leaves more memory than a full tab needs.
  std::printf("  flood of %d PRIVMSG lines from a loopback server, twice:\n", lines);
  std::vector<Memory> rested;
  for (int round = 0; round <= 2; ++round) {
    const auto start = Clock::now();
    const int number = server.start_flood(round == 0 ? 999 : std::string::npos);
    const std::string last = "ENDE-DER-FLUT " + std::to_string(number);
    // While the first flood runs: keys pressed on the X server one after the
    // other, as a quick typist would, each timed from the press to the page's
    // key handler; then how long the page takes to answer a script, until the
    // flood's last line is on screen. A page that does not answer within the
    // flood's limit is a result too.
    const std::string typed = round == 1 ? "noch da?" : "";
    std::vector<double> pressed;
    for (const char key : typed) {
      pressed.push_back(epoch_ms());
      if (std::system(("xdotool type --delay 0 '" + std::string(1, key) + "'").c_str()) != 0)
        throw std::runtime_error("xdotool could not type");
      std::this_thread::sleep_for(100ms);
    }
    const double typing_ms = seconds_since(start) * 1000;
    std::vector<double> answers;
    std::optional<double> on_screen;
    while (seconds_since(start) < 300) {
      const auto asked = Clock::now();
      const bool done = page.script(
                            "const t = document.querySelectorAll('#chatContainer .msg-text');"
                            "return t.length > 0 && t[t.length - 1].textContent === '" +
                            last + "';") == true;
      answers.push_back(seconds_since(asked) * 1000);
      if (done) {
        on_screen = seconds_since(start);
        break;
      }
    }
    if (!on_screen) {
      std::fprintf(stderr, "bench: the flood's last line did not reach the screen\n");
      return 1;
    }
    while (!server.answered() && seconds_since(start) < 300) std::this_thread::sleep_for(5ms);
    const double core_seconds = server.answered().value_or(0);
    const Memory after = memory_of(program);
    std::this_thread::sleep_for(10s);
    rested.push_back(memory_of(program));
    // Counted once the flood has been quiet: the tab is drawn whole by then.
    const int rows = page.script("return document.querySelectorAll('#chatContainer .msg-text').length;").get<int>();
    if (round == 0) continue;

    std::printf("   flood %d:\n", round);
    std::printf("    socket to core (PONG behind the flood): %.2f s, %.0f lines/s\n", core_seconds,
                lines / core_seconds);
    std::printf("    socket to store and screen (last line shown): %.2f s, %.0f lines/s (target >= 100000)\n",
                *on_screen, lines / *on_screen);
    if (!pressed.empty()) {
      const WebJson handled = page.script("return window.__keysHandled;");
      std::vector<double> keys;
      for (std::size_t i = 0; i < pressed.size() && i < handled.size(); ++i)
        keys.push_back(handled[i].get<double>() - pressed[i]);
      const bool input_kept = page.script(
                                  "const i = document.getElementById('chatInput');"
                                  "return (i.value ?? i.textContent) === arguments[0];",
                                  WebJson::array({typed})) == true;
      std::printf(
          "    keys pressed during the flood, 100 ms apart, from the press to the page's handler: median %.0f ms, "
          "slowest %.0f ms (%zu of %zu handled, the last pressed %.0f ms into the flood), input %s\n",
          median(keys), keys.empty() ? 0 : *std::max_element(keys.begin(), keys.end()), keys.size(), pressed.size(),
          typing_ms, input_kept ? "kept" : "LOST");
    }
    std::printf(
        "    page's answer afterwards until the last line showed: median %.0f ms, slowest %.0f ms over %zu asks\n",
        median(answers), *std::max_element(answers.begin(), answers.end()), answers.size());
    std::printf("    rows in the tab afterwards: %d (cap 1000)\n", rows);
    std::printf("    memory: right after PSS %.0f MB / RSS %.0f MB, 10 s later PSS %.0f / RSS %.0f\n", after.pss_mb,
                after.rss_mb, rested.back().pss_mb, rested.back().rss_mb);
  }
  page.close();
  std::printf(
      "   memory at rest: empty tab PSS %.0f MB, full tab %.0f, after the first flood %.0f (%+.0f against the full "
      "tab), after the second %.0f (%+.0f; flat when the cap holds)\n",
      before.pss_mb, rested[0].pss_mb, rested[1].pss_mb, rested[1].pss_mb - rested[0].pss_mb, rested[2].pss_mb,
      rested[2].pss_mb - rested[0].pss_mb);
  std::printf("    PSS by process (MB): empty tab %s; full tab %s; after the floods %s, %s\n", before.parts.c_str(),
              rested[0].parts.c_str(), rested[1].parts.c_str(), rested[2].parts.c_str());
  print_peer_figures();
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "bench: %s\n", e.what());
  return 1;
}
