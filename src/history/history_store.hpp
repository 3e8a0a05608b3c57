#pragma once

#include "history/history_line.hpp"
#include "history/search_text.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct sqlite3;

namespace velmo::history {

// Where chat lines go as they are shown. Implementations take a line without
// waiting for a disk.
class LineRecorder {
 public:
  virtual ~LineRecorder() = default;
  // Lines the recorder `takes`, handed over together; `lines` is left empty.
  virtual void record_all(LineBatch& lines) = 0;
  // Whether a line of `conversation` would be kept now: asked first, so a line
  // that would not is never copied (under a flood the queue is full).
  virtual bool takes(std::string_view conversation) const = 0;
  // The newest server time kept for a conversation: where the server's own
  // history is asked to go on from. Answers at once, from memory.
  virtual std::optional<std::int64_t> newest_server_time(std::string_view conversation) = 0;
};

// What the listener chose to keep.
struct Limits {
  bool channels = true;
  bool private_chats = true;
  int days = 30;
  int lines_per_conversation = 50000;
};

struct StoreTiming {
  // Lines wait at most this long before their transaction commits: a killed
  // program loses no more than this.
  std::chrono::milliseconds commit_after{250};
  std::size_t batch_lines = 5000;
  // Lines added to the full-text index at a time, between batches. Indexing
  // costs most of a line's storing, so under a flood it waits until the lines
  // themselves are stored.
  std::int64_t index_lines = 2000;
  // Lines held while the disk falls behind; beyond it new lines are dropped.
  std::size_t pending_limit = 200000;
  // Lines written between two prunes of old lines.
  std::size_t prune_after_lines = 20000;
  // How soon a store that could not be opened is tried again.
  std::chrono::seconds reopen_after{30};
};

struct SearchRequest {
  std::string words;
  std::string conversation;  // empty: all
  std::string nick;          // empty: anyone
  std::size_t limit = 100;
};

struct SearchHit {
  StoredLine line;
  std::vector<TextPart> parts;
};

// The chat history in one SQLite file (WAL, mode 0600), with a full-text index.
// One thread of its own owns the database: lines are handed over and written in
// batched transactions; reads wait for the lines recorded before them.
class HistoryStore : public LineRecorder {
 public:
  // Hears the German hint when history cannot be kept, and when a damaged or
  // newer file was put aside.
  using Notice = std::function<void(const std::string& text)>;

  HistoryStore(std::filesystem::path file, Notice notice, StoreTiming timing = {});
  ~HistoryStore() override;
  HistoryStore(const HistoryStore&) = delete;
  HistoryStore& operator=(const HistoryStore&) = delete;

  static constexpr const char* kFileName = "history.sqlite3";

  // One line on its own (a batch of one), when the store `takes` its conversation.
  void record(Line line);
  void record_all(LineBatch& lines) override;
  bool takes(std::string_view conversation) const override;
  std::optional<std::int64_t> newest_server_time(std::string_view conversation) override;
  void set_limits(const Limits& limits);
  Limits limits() const;

  // The reads below block until the store's thread has answered.
  // Up to `limit` lines of a conversation before the place `before` (the newest
  // without it), oldest first.
  std::vector<StoredLine> lines_before(const std::string& conversation, std::optional<LinePlace> before,
                                       std::size_t limit);
  // Up to `limit` lines of a conversation after the place `after`, oldest first.
  std::vector<StoredLine> lines_after(const std::string& conversation, LinePlace after, std::size_t limit);
  // Line `id` with up to `each_side` lines of its conversation before and after it.
  std::vector<StoredLine> lines_around(std::int64_t id, std::size_t each_side);
  // Newest hits first.
  std::vector<SearchHit> search(const SearchRequest& request);
  // The conversations kept, by the name they were last shown under.
  std::vector<std::string> conversations();
  // Deletes every kept line; false when the store could not.
  bool erase_all();
  // Waits until everything recorded so far is written.
  void flush();
  // The lines stored, for figures and tests.
  std::int64_t line_count();

 private:
  class Database;
  void run();
  void remember_server_times(Database& db);
  // Whether the listener keeps lines of this kind of conversation.
  bool kind_kept(std::string_view conversation) const;
  // Runs `work` on the store's thread, after the lines recorded before it.
  void call(std::function<void(Database*)> work);
  // Reads on the store's thread; an empty answer while the store cannot be opened.
  template <class Read>
  auto ask(Read read) -> decltype(read(std::declval<Database&>()));

  std::filesystem::path file_;
  Notice notice_;
  StoreTiming timing_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  LineBatch pending_;
  std::deque<std::function<void(Database*)>> calls_;
  std::map<std::string, std::int64_t, std::less<>> newest_server_time_;  // conversation key → time
  Limits limits_;
  bool stopping_ = false;
  bool overflow_noticed_ = false;
  // Read without the lock by takes(): the queue is full, or a kind is not kept.
  std::atomic<bool> full_{false};
  std::atomic<bool> keep_channels_{true};
  std::atomic<bool> keep_private_{true};
  std::thread thread_;
};

}  // namespace velmo::history
