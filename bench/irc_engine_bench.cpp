// Inbound throughput of the IRC engine through a real loopback socket, the
// session and the dispatcher into a counting event sink, against a null reader
// (socket read and line split only) fed the same bytes by the same server.
//
//   bench_irc_engine [privmsg lines, default 2000000] [churn lines, default 1000000]

#include "app/app.hpp"
#include "connection/diagnostics.hpp"
#include "core/event_buffer.hpp"
#include "irc/line_codec.hpp"
#include "support/irc_peers.hpp"
#include "support/temp_dir.hpp"
#include "support/test_desktop.hpp"

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The program's own event path: every event serialised on the engine's thread
// into the bounded event buffer, and a reader thread that takes finished batches
// as the window's main loop does, counting what arrives.
class CountingSink final : public velmo::EventSink {
 public:
  void emit(const std::string& event, velmo::Json payload) override { buffer_.emit(event, std::move(payload)); }
  void emit_json(std::string_view event, std::string_view payload) override { buffer_.emit_json(event, payload); }
  void close() override { buffer_.close(); }
  void begin_burst() override { buffer_.begin_burst(); }
  void end_burst() override { buffer_.end_burst(); }

  std::atomic<std::uint64_t> messages{0};
  std::atomic<std::uint64_t> names{0};
  std::atomic<std::uint64_t> batches{0};
  std::atomic<std::size_t> largest_batch{0};
  std::atomic<bool> registered{false};
  std::mutex mutex;
  // When each channel's last list arrived, and the shortest time between two lists of one channel.
  std::map<std::string, Clock::time_point> last_names;
  Clock::duration shortest_names_gap = Clock::duration::max();

 private:
  void read(const velmo::EventBuffer::Batch& batch) {
    batches.fetch_add(1, std::memory_order_relaxed);
    if (batch.text.size() > largest_batch.load()) largest_batch.store(batch.text.size());
    for (const auto& record : batch.records) count(record);
  }
  void count(const velmo::EventBuffer::Record& record) {
    if (record.event_json == "\"irc-message\"") {
      messages.fetch_add(1, std::memory_order_relaxed);
      return;
    }
    const velmo::Json payload = velmo::Json::parse(record.payload);
    if (record.event_json == "\"irc-names\"") {
      names.fetch_add(1, std::memory_order_relaxed);
      const auto now = Clock::now();
      const auto channel = payload["channel"].get<std::string>();
      std::lock_guard lock(mutex);
      if (const auto last = last_names.find(channel); last != last_names.end())
        shortest_names_gap = std::min(shortest_names_gap, now - last->second);
      last_names[channel] = now;
    } else if (record.event_json == "\"irc-status\"" && payload["connected"] == true) {
      registered.store(true);
    } else if (record.event_json == "\"irc-diagnostic\"" || record.event_json == "\"irc-status\"") {
      // A run that stalls says why.
      std::fprintf(stderr, "%.*s %.*s\n", static_cast<int>(record.event_json.size()), record.event_json.data(),
                   static_cast<int>(record.payload.size()), record.payload.data());
    }
  }

  velmo::EventBuffer buffer_;
  velmo::EventReader reader_{buffer_, [this](const velmo::EventBuffer::Batch& batch) { read(batch); }};
};

// Resident memory of this process, in kB.
long resident_kb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmRSS: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

// Listens on loopback; for one client, reads the registration, welcomes it and
// then writes `flood` as fast as the socket takes it.
class FloodServer {
 public:
  FloodServer() { fd_ = velmo::test::listen_loopback(4, port_); }
  ~FloodServer() {
    if (worker_.joinable()) worker_.join();
    if (client_ >= 0) ::close(client_);
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }

  // Serves one client in a thread. `prelude` is sent after the welcome; the
  // flood waits for `go`, so the caller can take its baseline first.
  void serve(std::string prelude, const std::string& flood, bool irc_client, std::shared_future<void> go) {
    worker_ = std::thread([this, prelude, &flood, irc_client, go] {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (irc_client) {
        std::string seen;
        char buf[4096];
        while (seen.find("USER ") == std::string::npos || seen.find('\n', seen.find("USER ")) == std::string::npos) {
          const ssize_t n = ::recv(client, buf, sizeof buf, 0);
          if (n <= 0) break;
          seen.append(buf, static_cast<std::size_t>(n));
        }
        send_all(client, ":srv 001 bench :Welcome\r\n" + prelude);
      }
      go.wait();
      send_all(client, flood);
      client_ = client;
    });
  }

 private:
  static void send_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  int fd_ = -1;
  int client_ = -1;
  std::uint16_t port_ = 0;
  std::thread worker_;
};

// Socket read with an 8 KiB buffer and line split, nothing else.
double null_reader_lines_per_second(const std::string& flood, std::uint64_t lines) {
  FloodServer server;
  std::promise<void> go;
  server.serve("", flood, false, go.get_future().share());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  velmo::irc::LineSplitter splitter;
  std::uint64_t seen = 0;
  const auto start = Clock::now();
  go.set_value();
  char buf[8192];
  while (seen < lines) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    splitter.feed(std::string_view(buf, static_cast<std::size_t>(n)), [&](std::string_view) { ++seen; });
  }
  const auto end = Clock::now();
  ::close(fd);
  const double seconds = std::chrono::duration<double>(end - start).count();
  return static_cast<double>(seen) / seconds;
}

struct EngineRun {
  double lines_per_second = 0;
  double seconds = 0;
  std::uint64_t names_events = 0;
  std::size_t channels = 0;
  double shortest_names_gap_ms = 0;  // 0 with fewer than two lists of one channel
  std::uint64_t batches = 0;
  std::size_t largest_batch = 0;
  long rss_before_kb = 0;
  long rss_after_kb = 0;
  long rss_trimmed_kb = 0;
  std::int64_t stored_lines = 0;
  double store_catch_up_seconds = 0;  // after the flood, until every kept line was written
};

// The whole engine: connect_irc through the command table, a real session.
EngineRun engine_lines_per_second(const std::string& prelude, const std::string& flood, std::uint64_t lines,
                                  bool keep_history) {
  FloodServer server;
  CountingSink sink;
  velmo::test::TempDir home;
  velmo::app::App app(sink, velmo::test::private_desktop(home.path()));
  {
    std::promise<void> configured;
    app.invoke(
        "history_configure",
        velmo::Json{{"channels", keep_history}, {"private_chats", keep_history}, {"days", 30}, {"lines", 1000000}},
        [&](velmo::Outcome) { configured.set_value(); });
    configured.get_future().wait();
  }
  std::promise<void> go;
  server.serve(prelude, flood, true, go.get_future().share());
  std::promise<void> connected;
  app.invoke(
      "connect_irc",
      velmo::Json{
          {"config",
           {{"host", "127.0.0.1"}, {"port", server.port()}, {"nick", "bench"}, {"channel", ""}, {"use_ssl", false}}}},
      [&](velmo::Outcome) { connected.set_value(); });
  connected.get_future().wait();
  // The welcome line is the last message before the flood; then the counts are
  // settled and the flood may start.
  while (!sink.registered.load() || sink.messages.load() == 0) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(300ms);
  const std::uint64_t base = sink.messages.load();
  const std::uint64_t batches_before = sink.batches.load();
  const long rss_before = resident_kb();
  const auto start = Clock::now();
  go.set_value();
  const std::uint64_t names_before = sink.names.load();
  const std::uint64_t want = base + lines;
  // A run that stops making progress is reported instead of waiting forever.
  std::uint64_t last_seen = 0;
  auto last_progress = Clock::now();
  while (true) {
    const std::uint64_t seen = sink.messages.load(std::memory_order_relaxed);
    if (seen >= want) break;
    if (seen != last_seen) {
      last_seen = seen;
      last_progress = Clock::now();
    } else if (Clock::now() - last_progress > 5s) {
      std::fprintf(stderr, "stalled: %llu of %llu messages\n", static_cast<unsigned long long>(seen - base),
                   static_cast<unsigned long long>(lines));
      std::exit(1);
    }
    std::this_thread::sleep_for(1ms);
  }
  const auto end = Clock::now();
  EngineRun run;
  run.seconds = std::chrono::duration<double>(end - start).count();
  run.lines_per_second = static_cast<double>(lines) / run.seconds;
  run.names_events = sink.names.load() - names_before;
  run.batches = sink.batches.load() - batches_before;
  run.largest_batch = sink.largest_batch.load();
  run.rss_before_kb = rss_before;
  run.rss_after_kb = resident_kb();
  // What the allocator keeps of freed memory is not the engine's: given back, the rest is.
  ::malloc_trim(0);
  run.rss_trimmed_kb = resident_kb();
  const auto flushed_from = Clock::now();
  app.history().flush();
  run.store_catch_up_seconds = std::chrono::duration<double>(Clock::now() - flushed_from).count();
  run.stored_lines = app.history().line_count();
  std::lock_guard lock(sink.mutex);
  run.channels = sink.last_names.size();
  if (sink.shortest_names_gap != Clock::duration::max())
    run.shortest_names_gap_ms = std::chrono::duration<double, std::milli>(sink.shortest_names_gap).count();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t privmsg_lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2'000'000;
  const std::uint64_t churn_lines = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000;

  // Lines of today, so the history keeps every one of them.
  const std::string today = velmo::connection::rfc3339_millis(std::chrono::system_clock::now());
  std::string flood;
  flood.reserve(privmsg_lines * 90);
  for (std::uint64_t i = 0; i < privmsg_lines; ++i)
    flood += "@time=" + today + ";msgid=m" + std::to_string(i) + " :nick" + std::to_string(i % 50) +
             "!u@host.example PRIVMSG #garten :Hallo zusammen, Zeile " + std::to_string(i) + "\r\n";

  const double null_rate = null_reader_lines_per_second(flood, privmsg_lines);
  // Runs with and without the history take turns, so neither gets the warmer
  // machine; the medians are compared.
  constexpr int kPairs = 3;
  std::vector<EngineRun> without, with;
  for (int pair = 0; pair < kPairs; ++pair) {
    if (pair % 2 == 0) without.push_back(engine_lines_per_second("", flood, privmsg_lines, false));
    with.push_back(engine_lines_per_second("", flood, privmsg_lines, true));
    if (pair % 2 == 1) without.push_back(engine_lines_per_second("", flood, privmsg_lines, false));
  }
  const auto by_rate = [](const EngineRun& a, const EngineRun& b) { return a.lines_per_second < b.lines_per_second; };
  std::sort(without.begin(), without.end(), by_rate);
  std::sort(with.begin(), with.end(), by_rate);
  const EngineRun& engine = without[kPairs / 2];
  const EngineRun& kept = with[kPairs / 2];
  std::printf("PRIVMSG flood: %llu lines\n", static_cast<unsigned long long>(privmsg_lines));
  std::printf("  engine (socket, session, dispatch, JSON events): %12.0f lines/s (median of %d runs: %.0f to %.0f)\n",
              engine.lines_per_second, kPairs, without.front().lines_per_second, without.back().lines_per_second);
  std::printf("  null reader (socket read and line split only):   %12.0f lines/s\n", null_rate);
  std::printf("  engine / null reader:                            %12.3f\n", engine.lines_per_second / null_rate);
  std::printf(
      "  engine with the history kept:                    %12.0f lines/s (median of %d runs: %.0f to %.0f; %.1f %% of "
      "the median without, target >= 90 %%)\n",
      kept.lines_per_second, kPairs, with.front().lines_per_second, with.back().lines_per_second,
      100.0 * kept.lines_per_second / engine.lines_per_second);
  std::printf("    history: %lld lines kept, written %.2f s after the flood's last line; without: %lld kept\n",
              static_cast<long long>(kept.stored_lines), kept.store_catch_up_seconds,
              static_cast<long long>(engine.stored_lines));
  std::printf("  batches taken by the reader: %llu, largest %zu bytes (buffer bound %zu)\n",
              static_cast<unsigned long long>(engine.batches), engine.largest_batch, velmo::EventBuffer::kDefaultLimit);
  std::printf(
      "  resident memory: %ld kB before the flood, %ld kB after (%+ld kB), %ld kB once the allocator "
      "gave freed memory back (%+ld kB)\n",
      engine.rss_before_kb, engine.rss_after_kb, engine.rss_after_kb - engine.rss_before_kb, engine.rss_trimmed_kb,
      engine.rss_trimmed_kb - engine.rss_before_kb);

  // Churn: a 2000-member channel, then JOIN/PART/NICK/MODE as fast as the socket goes.
  std::string prelude;
  for (int line = 0; line < 10; ++line) {
    prelude += ":srv 353 bench = #garten :";
    for (int i = 0; i < 200; ++i)
      prelude += (i % 10 == 0 ? "@" : "") + std::string("m") + std::to_string(line * 200 + i) + " ";
    prelude += "\r\n";
  }
  prelude += ":srv 366 bench #garten :End of /NAMES list.\r\n";
  std::string churn;
  churn.reserve(churn_lines * 60);
  // Groups of four lines for one nick; each line shows exactly one system line.
  for (std::uint64_t i = 0; i < churn_lines; ++i) {
    const std::string nick = "c" + std::to_string((i / 4) % 500);
    switch (i % 4) {
      case 0:
        churn += ":" + nick + "!u@h JOIN #garten\r\n";
        break;
      case 1:
        churn += ":srv MODE #garten +v " + nick + "\r\n";
        break;
      case 2:
        churn += ":" + nick + "!u@h NICK " + nick + "x\r\n";
        break;
      default:
        churn += ":" + nick + "x!u@h PART #garten\r\n";
        break;
    }
  }
  const EngineRun churn_run = engine_lines_per_second(prelude, churn, churn_lines, true);
  std::printf("Churn on a 2000-member channel: %llu lines\n", static_cast<unsigned long long>(churn_lines));
  std::printf("  engine:                                          %12.0f lines/s\n", churn_run.lines_per_second);
  // The member tick runs on a fixed 200 ms grid, so one list per tick allows
  // floor(seconds / 0.2) + 1 lists of one channel in a run.
  const auto allowed = static_cast<unsigned long long>(churn_run.seconds / 0.2) + 1;
  std::printf("  irc-names events per channel:                    %12.1f in %.2f s (one per 200 ms tick allows %llu)\n",
              churn_run.channels ? static_cast<double>(churn_run.names_events) / churn_run.channels : 0.0,
              churn_run.seconds, allowed);
  std::printf("  shortest time between two lists of one channel: %12.1f ms (the tick's rhythm, as they arrive)\n",
              churn_run.shortest_names_gap_ms);
  return 0;
}
