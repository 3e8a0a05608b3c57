#pragma once

#include "connection/diagnostics.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace velmo::connection {

inline constexpr std::size_t kDebugQueueSize = 500;
inline constexpr std::size_t kDebugBufferSize = 8192;
inline constexpr std::uintmax_t kDebugRotateSize = 1024 * 1024;

// "2026-01-31T18:05:09.123Z [TLS] FEHLER: text\n"; a line break inside the message
// becomes a space, so one record is always one line.
std::string debug_log_line(const DiagnosticRecord& record);

// `connection-debug.log` → `connection-debug.log.1`.
std::filesystem::path debug_predecessor_path(const std::filesystem::path& log);

// The bounded queue between recording and the writer. Offering never waits.
class DebugQueue {
 public:
  explicit DebugQueue(std::size_t capacity = kDebugQueueSize) : capacity_(capacity) {}

  // False when the queue is full or closed; the record is then dropped.
  bool try_push(const DiagnosticRecord& record);
  // Ends the writer once it has taken what is waiting.
  void close();

  enum class Wait { record, timeout, closed };
  // Waits up to `timeout` for a record; a closed queue still hands out what it holds.
  Wait pop(std::chrono::milliseconds timeout, DiagnosticRecord& out);
  bool try_pop(DiagnosticRecord& out);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<DiagnosticRecord> records_;
  std::size_t capacity_;
  bool closed_ = false;
};

// The open log file with its write buffer and running size. Only the writer
// thread touches it while debug mode is on.
class DebugLogFile {
 public:
  ~DebugLogFile();
  // Opens for appending, creating the directory and file; returns the error text.
  std::optional<std::string> open(const std::filesystem::path& path);
  // Rotates first when the file has reached the size limit; returns the error text.
  std::optional<std::string> append(const DiagnosticRecord& record);
  std::optional<std::string> flush();

 private:
  std::optional<std::string> rotate();
  void close();

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uintmax_t size_ = 0;
};

// The writer thread's body: takes records in batches, flushes when the queue is
// idle or closed, and calls `failed` once with the error text when the file fails.
void run_debug_writer(DebugQueue& queue, DebugLogFile& file, DebugTiming timing,
                      const std::function<void(const std::string&)>& failed);

}  // namespace velmo::connection
