// The chat history's store with a million lines: how fast it writes them, how
// much disk they take, how long restoring ten tabs takes, and how fast the
// full-text search answers, beside a plain scan (LIKE) over the same file.
//
//   bench_history [lines, default 1000000]

#include "history/history_store.hpp"
#include "support/temp_dir.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using velmo::history::HistoryStore;
using velmo::history::Line;
using velmo::history::SearchRequest;

double millis_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Timing {
  double median_ms = 0;
  double max_ms = 0;
  std::size_t hits = 0;
};

template <class F>
Timing time_runs(int runs, F work) {
  std::vector<double> times;
  std::size_t hits = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    hits = work();
    times.push_back(millis_since(start));
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back(), hits};
}

// Chat-like text: words from a vocabulary of a few thousand, some with umlauts,
// a few rare ones the searches look for.
class ChatText {
 public:
  ChatText() {
    const char* stems[] = {"hallo", "garten", "musik",  "radio", "abend",  "morgen", "grüße", "lied",  "schön",
                           "danke", "sender", "wunsch", "jörg",  "müller", "straße", "woche", "sonne", "regen"};
    for (const char* stem : stems) words_.push_back(stem);
    std::mt19937 random(7);
    const std::string letters = "abcdefghiklmnoprstuäöüß";
    for (int i = 0; i < 3000; ++i) {
      std::string word;
      const int length = 3 + static_cast<int>(random() % 8);
      for (int j = 0; j < length; ++j) {
        const std::size_t at = random() % 23;
        word += at < 19 ? std::string(1, letters[at]) : std::string(letters.substr(19 + (at - 19) * 2, 2));
      }
      words_.push_back(word);
    }
  }

  std::string line(std::mt19937& random) const {
    std::string text;
    const int count = 3 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) {
      if (i) text += ' ';
      // The first words are far more frequent, as in real chat.
      const std::size_t index = random() % 4 == 0 ? random() % 18 : random() % words_.size();
      text += words_[index];
    }
    return text;
  }

 private:
  std::vector<std::string> words_;
};

std::uintmax_t size_of(const std::filesystem::path& file) {
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  return error ? 0 : size;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int64_t lines = argc > 1 ? std::strtoll(argv[1], nullptr, 10) : 1'000'000;
  velmo::test::TempDir dir;
  const auto file = dir / "history.sqlite3";
  const std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const ChatText chat;
  std::mt19937 random(42);

  velmo::history::StoreTiming timing;
  timing.pending_limit = static_cast<std::size_t>(lines) + 1;
  double write_seconds = 0, index_seconds = 0;
  {
    HistoryStore store(
        file, [](const std::string& text) { std::fprintf(stderr, "hint: %s\n", text.c_str()); }, timing);
    store.set_limits({true, true, 30, 1'000'000});
    const auto start = Clock::now();
    for (std::int64_t i = 0; i < lines; ++i) {
      const std::string conversation = "#kanal" + std::to_string(i % 20);
      std::string text = chat.line(random);
      if (i % (lines / 10) == 7) text += " Zauberflöte";
      store.record({conversation, "nick" + std::to_string(random() % 200), std::move(text), "normal",
                    now - (lines - i) * 100, "id" + std::to_string(i), true});
    }
    store.flush();
    write_seconds = millis_since(start) / 1000;
    // A search first indexes whatever the index still lacks.
    const auto indexing = Clock::now();
    store.search({"zauberflote", "", "", 1});
    index_seconds = millis_since(indexing) / 1000;
  }
  const auto db_bytes = size_of(file), wal_bytes = size_of(dir / "history.sqlite3-wal");

  HistoryStore store(file, {});
  std::printf("History store: %lld lines in 20 conversations\n", static_cast<long long>(lines));
  std::printf("  written:  %10.0f lines/s (recorded, then every batch committed: %.1f s)\n", lines / write_seconds,
              write_seconds);
  std::printf("  indexed:  %10.0f lines/s with the writing (the full-text index complete %.1f s after the last line)\n",
              lines / (write_seconds + index_seconds), index_seconds);
  std::printf("  on disk:  %10.1f MB per million lines (%.1f MB file, %.1f MB write-ahead log after closing)\n",
              (db_bytes + wal_bytes) / 1e6 * 1e6 / static_cast<double>(lines), db_bytes / 1e6, wal_bytes / 1e6);

  const Timing restore = time_runs(5, [&] {
    std::size_t got = 0;
    for (int tab = 0; tab < 10; ++tab)
      got += store.lines_before("#kanal" + std::to_string(tab), std::nullopt, 1000).size();
    return got;
  });
  std::printf("  restoring 10 tabs of 1000 lines: median %.1f ms, slowest %.1f ms (%zu lines)\n", restore.median_ms,
              restore.max_ms, restore.hits);

  sqlite3* plain = nullptr;
  sqlite3_open_v2(file.c_str(), &plain, SQLITE_OPEN_READONLY, nullptr);
  const auto like_scan = [plain](const std::string& pattern, const std::string& conversation) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(plain,
                       "SELECT l.id, l.text FROM lines l JOIN conversations c ON c.id = l.conversation "
                       "WHERE l.text LIKE ?1 AND (?2 = '' OR c.key = ?2) ORDER BY l.id DESC LIMIT 100",
                       -1, &query, nullptr);
    sqlite3_bind_text(query, 1, pattern.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(query, 2, conversation.c_str(), -1, SQLITE_TRANSIENT);
    std::size_t hits = 0;
    while (sqlite3_step(query) == SQLITE_ROW) ++hits;
    sqlite3_finalize(query);
    return hits;
  };

  struct Query {
    const char* name;
    SearchRequest request;
    const char* like;  // what a plain scan looks for instead
  };
  const Query queries[] = {
      {"a rare word, typed without its umlaut", {"zauberflote", "", "", 100}, "%zauberflöte%"},
      {"a frequent word", {"hallo", "", "", 100}, "%hallo%"},
      {"the start of a word", {"gar", "", "", 100}, "%gar%"},
      {"two words", {"jörg grüße", "", "", 100}, "%jörg%grüße%"},
      {"a frequent word in one conversation", {"sonne", "#kanal3", "", 100}, "%sonne%"},
      {"a frequent word of one nick", {"regen", "", "nick7", 100}, "%regen%"},
  };
  std::printf("  search (newest 100 hits; 20 runs each)        full-text index          plain scan (LIKE)\n");
  for (const Query& q : queries) {
    const Timing indexed = time_runs(20, [&] { return store.search(q.request).size(); });
    const Timing scanned = time_runs(3, [&] { return like_scan(q.like, q.request.conversation); });
    std::printf("    %-40s median %6.2f ms, max %6.2f ms   median %8.1f ms  (%zu hits)\n", q.name, indexed.median_ms,
                indexed.max_ms, scanned.median_ms, indexed.hits);
  }
  sqlite3_close(plain);
  return 0;
}
