/*
 * Writes diagnostics to a size-limited log file without making the recording side wait for the
 * disk. Records enter a bounded queue, and the writer loop takes them out in batches, appends them
 * and flushes after each round. A full file is renamed to its predecessor and a new one begun. The
 * first file error ends the loop.
 */
#include "connection/debug_log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace velmo::connection {

namespace fs = std::filesystem;

namespace {

std::string system_text(int error) { return std::generic_category().message(error); }

}  // namespace

std::string debug_log_line(const DiagnosticRecord& record) {
  std::string line = record.time + " [" + record.phase + "] ";
  if (record.error) line += "FEHLER: ";
  // Each break character is replaced singly, so "a\r\nb" gets two spaces.
  for (const char c : record.message) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  return line;
}

fs::path debug_predecessor_path(const fs::path& log) {
  fs::path older = log;
  // Only the last extension is replaced, which is why "log" appears again in the new one.
  older.replace_extension("log.1");
  return older;
}

bool DebugQueue::try_push(const DiagnosticRecord& record) {
  {
    std::lock_guard lock(mutex_);
    if (closed_ || records_.size() >= capacity_) return false;
    records_.push_back(record);
  }
  changed_.notify_one();
  return true;
}

void DebugQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  changed_.notify_all();
}

DebugQueue::Wait DebugQueue::pop(std::chrono::milliseconds timeout, DiagnosticRecord& out) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [this] { return closed_ || !records_.empty(); });
  // Waiting records come before the closed state, so closing loses nothing already queued.
  if (!records_.empty()) {
    out = std::move(records_.front());
    records_.pop_front();
    return Wait::record;
  }
  return closed_ ? Wait::closed : Wait::timeout;
}

bool DebugQueue::try_pop(DiagnosticRecord& out) {
  std::lock_guard lock(mutex_);
  if (records_.empty()) return false;
  out = std::move(records_.front());
  records_.pop_front();
  return true;
}

DebugLogFile::~DebugLogFile() { close(); }

void DebugLogFile::close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::optional<std::string> DebugLogFile::open(const fs::path& path) {
  close();
  path_ = path;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  if (ec) return ec.message();
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return system_text(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // errno is saved first because ::close may overwrite it.
    const int error = errno;
    ::close(fd);
    return system_text(error);
  }
  // From here the stream owns the descriptor, and fclose closes both.
  file_ = ::fdopen(fd, "a");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    return system_text(error);
  }
  // The buffer must be set before the stream is first used.
  std::setvbuf(file_, nullptr, _IOFBF, kDebugBufferSize);
  // Counting starts at the existing length, so the size limit holds across restarts.
  size_ = static_cast<std::uintmax_t>(st.st_size);
  return std::nullopt;
}

std::optional<std::string> DebugLogFile::rotate() {
  // Flushing first reports a write error that close() would swallow.
  if (auto error = flush()) return error;
  close();
  const fs::path older = debug_predecessor_path(path_);
  // A missing predecessor is normal at the first rotation.
  if (::unlink(older.c_str()) != 0 && errno != ENOENT) return system_text(errno);
  if (::rename(path_.c_str(), older.c_str()) != 0) return system_text(errno);
  return open(path_);
}

std::optional<std::string> DebugLogFile::append(const DiagnosticRecord& record) {
  if (!file_) return "Log closed";
  // The size is checked before writing, so a file at 1048575 bytes still takes one whole line and
  // the next append rotates.
  if (size_ >= kDebugRotateSize)
    if (auto error = rotate()) return error;
  const std::string line = debug_log_line(record);
  // A short write need not set errno; clearing it keeps an older error from being reported, and
  // EIO stands in.
  errno = 0;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) return system_text(errno ? errno : EIO);
  size_ += line.size();
  return std::nullopt;
}

std::optional<std::string> DebugLogFile::flush() {
  if (!file_) return "Log closed";
  errno = 0;
  if (std::fflush(file_) != 0) return system_text(errno ? errno : EIO);
  return std::nullopt;
}

void run_debug_writer(DebugQueue& queue, DebugLogFile& file, DebugTiming timing,
                      const std::function<void(const std::string&)>& failed) {
  DiagnosticRecord record;
  for (;;) {
    // The wait is bounded by `timing.batch`, so the loop also comes round when nothing is
    // recorded.
    const auto got = queue.pop(timing.batch, record);
    std::optional<std::string> error;
    if (got == DebugQueue::Wait::record) {
      error = file.append(record);
      while (!error && queue.try_pop(record)) error = file.append(record);
    }
    if (!error) error = file.flush();
    if (error) {
      failed(*error);
      return;
    }
    // Checked after the flush, so the last records reach the file before the writer ends.
    if (got == DebugQueue::Wait::closed) return;
  }
}

}  // namespace velmo::connection
