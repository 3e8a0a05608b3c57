#include "history/history_store.hpp"

#include "history/sqlite.hpp"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <future>
#include <limits>
#include <map>
#include <system_error>
#include <utility>

namespace velmo::history {
namespace {

constexpr int kSchemaVersion = 1;

constexpr const char* kSchema = R"sql(
CREATE TABLE conversations(id INTEGER PRIMARY KEY, key TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
  newest_server_time INTEGER);
CREATE TABLE lines(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  conversation INTEGER NOT NULL,
  ts INTEGER NOT NULL,
  nick TEXT,
  type TEXT NOT NULL,
  text TEXT NOT NULL,
  msgid TEXT,
  fingerprint INTEGER
);
CREATE INDEX lines_by_conversation ON lines(conversation, ts, id);
CREATE UNIQUE INDEX lines_by_msgid ON lines(conversation, msgid) WHERE msgid IS NOT NULL;
CREATE UNIQUE INDEX lines_by_fingerprint ON lines(fingerprint) WHERE fingerprint IS NOT NULL;
CREATE VIRTUAL TABLE lines_text USING fts5(text, content='lines', content_rowid='id',
  tokenize='unicode61 remove_diacritics 2');
-- Lines up to this id are in the full-text index; newer ones are added when the
-- store has nothing else to do, and before a search.
CREATE TABLE indexed(up_to INTEGER NOT NULL);
INSERT INTO indexed VALUES (0);
CREATE TRIGGER lines_removed AFTER DELETE ON lines WHEN old.id <= (SELECT up_to FROM indexed) BEGIN
  INSERT INTO lines_text(lines_text, rowid, text) VALUES ('delete', old.id, old.text);
END;
PRAGMA user_version = 1;
)sql";

constexpr const char* kDropSchema = R"sql(
DROP TABLE IF EXISTS indexed;
DROP TABLE IF EXISTS lines_text;
DROP TABLE IF EXISTS lines;
DROP TABLE IF EXISTS conversations;
)sql";

constexpr const char* kLineColumns = "l.id, c.name, l.nick, l.text, l.type, l.ts, l.msgid, l.fingerprint IS NOT NULL";

// Identifies a line that carries the server's time across connections and
// playbacks (FNV-1a over conversation, time, sender and text).
std::int64_t fingerprint(const std::string& key, const LineView& line) {
  std::uint64_t hash = 14695981039346656037ull;
  const auto mix = [&hash](std::string_view bytes) {
    for (const char c : bytes) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    hash ^= 0xff;  // a separator no UTF-8 text holds
    hash *= 1099511628211ull;
  };
  mix(key);
  mix(std::to_string(line.ts));
  mix(line.nick ? *line.nick : std::string_view("\xfe"));
  mix(line.text);
  return static_cast<std::int64_t>(hash);
}

StoredLine read_line(const Statement& row) {
  return {row.integer(0), row.text(1),    row.optional_text(2), row.text(3),
          row.text(4),    row.integer(5), row.optional_text(6)};
}

std::string why_not_saved(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return "Der Datenträger ist voll.";
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
      return "Der Datenordner ist schreibgeschützt.";
    default:
      return std::string(sqlite3_errstr(code)) + ".";
  }
}

std::string moment_for_file_name() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

// The open database and every statement; lives on the store's thread only.
class HistoryStore::Database {
 public:
  Database(std::filesystem::path file, const Notice& notice) : file_(std::move(file)), notice_(notice) {}
  ~Database() { close(); }

  bool open() {
    std::error_code ignored;
    std::filesystem::create_directories(file_.parent_path(), ignored);
    // Created with the owner's rights alone before SQLite sees it; SQLite gives
    // its -wal and -shm files the same rights.
    const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return fail_open(errno == EROFS || errno == EACCES ? SQLITE_READONLY : SQLITE_CANTOPEN);
    ::close(fd);
    int code = sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) return fail_open(code);
    sqlite3_busy_timeout(db_, 2000);
    Statement version(db_, "PRAGMA user_version");
    code = version.step();
    if (code != SQLITE_ROW) {
      // Not a database at all, or one whose first page is damaged.
      if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) return put_aside(false);
      return fail_open(code);
    }
    const std::int64_t found = version.integer(0);
    version = Statement();
    if (found > kSchemaVersion) return put_aside(true);
    // Batches of thousands of lines touch many pages of the full-text index: a
    // larger page cache (16 MB) keeps them from being read again within a batch.
    if (execute(db_, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -16000;") !=
        SQLITE_OK)
      return fail_open(sqlite3_errcode(db_));
    if (found == 0 && (code = execute(db_, kSchema)) != SQLITE_OK) {
      if ((code & 0xff) == SQLITE_NOTADB || (code & 0xff) == SQLITE_CORRUPT) return put_aside(false);
      return fail_open(code);
    }
    if (!prepare()) {
      const int error = sqlite3_errcode(db_);
      if ((error & 0xff) == SQLITE_CORRUPT) return put_aside(false);
      return fail_open(error);
    }
    return true;
  }

  void write(const LineBatch& lines) {
    if (execute(db_, "BEGIN") != SQLITE_OK) return write_failed(sqlite3_errcode(db_));
    std::map<std::int64_t, std::int64_t> newest;  // conversation → newest server time in this batch
    // A flood's lines are mostly of one conversation: its key and row are looked up once.
    std::string_view last_name;
    std::string key;
    std::optional<std::int64_t> conversation;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const LineView line = lines[i];
      if (!conversation || line.conversation != last_name) {
        last_name = line.conversation;
        key = conversation_key(line.conversation);
        conversation = conversation_id(key, line.conversation);
        if (!conversation) return write_failed(sqlite3_errcode(db_));
      }
      insert_.bind(1, *conversation).bind(2, line.ts).bind_optional(3, line.nick).bind(4, line.type).bind(5, line.text);
      insert_.bind_optional(6, line.msgid);
      if (line.server_time)
        insert_.bind(7, fingerprint(key, line));
      else
        insert_.bind_null(7);
      const int code = insert_.run();
      if (code != SQLITE_DONE) return write_failed(code);
      if (line.server_time && sqlite3_changes(db_) > 0) {
        auto [it, added] = newest.try_emplace(*conversation, line.ts);
        if (!added) it->second = std::max(it->second, line.ts);
      }
    }
    // Once per conversation and batch, not once per line.
    for (const auto& [conversation, time] : newest)
      if (advance_server_time_.bind(1, conversation).bind(2, time).run() != SQLITE_DONE)
        return write_failed(sqlite3_errcode(db_));
    const int code = execute(db_, "COMMIT");
    if (code != SQLITE_OK) return write_failed(code);
    if (troubled_) {
      troubled_ = false;
      notice_("Der Verlauf wird wieder gespeichert.");
    }
    written_since_prune_ += lines.size();
  }

  bool prune_due(std::size_t after) const { return written_since_prune_ >= after; }

  // Adds up to `count` lines to the full-text index; false when none was left.
  bool index_some(std::int64_t count) {
    index_end_.bind(1, count);
    const bool found = index_end_.step() == SQLITE_ROW && !index_end_.is_null(0);
    const std::int64_t end = found ? index_end_.integer(0) : 0;
    index_end_.reset();
    if (!found) return false;
    if (execute(db_, "BEGIN") != SQLITE_OK) return false;
    if (index_next_.bind(1, end).run() != SQLITE_DONE || mark_indexed_.bind(1, end).run() != SQLITE_DONE ||
        execute(db_, "COMMIT") != SQLITE_OK) {
      execute(db_, "ROLLBACK");
      return false;
    }
    return true;
  }

  bool index_behind() {
    const bool behind = index_behind_.step() == SQLITE_ROW;
    index_behind_.reset();
    return behind;
  }

  void index_all() {
    while (index_some(20000)) {
    }
  }

  void prune(const Limits& limits, std::int64_t now_millis) {
    written_since_prune_ = 0;
    const std::int64_t oldest = now_millis - static_cast<std::int64_t>(limits.days) * 86400000;
    std::vector<std::int64_t> ids;
    Statement all(db_, "SELECT id FROM conversations");
    while (all.step() == SQLITE_ROW) ids.push_back(all.integer(0));
    if (execute(db_, "BEGIN") != SQLITE_OK) return;
    for (const std::int64_t id : ids) {
      prune_old_.bind(1, id).bind(2, oldest).run();
      prune_over_.bind(1, id).bind(2, static_cast<std::int64_t>(limits.lines_per_conversation)).run();
    }
    execute(db_,
            "DELETE FROM conversations WHERE NOT EXISTS "
            "(SELECT 1 FROM lines WHERE lines.conversation = conversations.id)");
    execute(db_, "COMMIT");
  }

  std::vector<StoredLine> lines_before(const std::string& conversation, std::optional<LinePlace> before,
                                       std::size_t limit) {
    Statement& query = before ? before_ : newest_;
    query.bind(1, conversation_key(conversation)).bind(2, static_cast<std::int64_t>(limit));
    if (before) query.bind(3, before->ts).bind(4, before->id);
    std::vector<StoredLine> lines;
    while (query.step() == SQLITE_ROW) lines.push_back(read_line(query));
    query.reset();
    return {lines.rbegin(), lines.rend()};
  }

  std::vector<StoredLine> lines_after(const std::string& conversation, LinePlace after, std::size_t limit) {
    after_.bind(1, conversation_key(conversation)).bind(2, static_cast<std::int64_t>(limit));
    after_.bind(3, after.ts).bind(4, after.id);
    std::vector<StoredLine> lines;
    while (after_.step() == SQLITE_ROW) lines.push_back(read_line(after_));
    after_.reset();
    return lines;
  }

  std::vector<StoredLine> lines_around(std::int64_t id, std::size_t each_side) {
    std::vector<StoredLine> lines;
    around_before_.bind(1, id).bind(2, static_cast<std::int64_t>(each_side + 1));
    while (around_before_.step() == SQLITE_ROW) lines.push_back(read_line(around_before_));
    around_before_.reset();
    if (lines.empty()) return lines;
    std::reverse(lines.begin(), lines.end());
    around_after_.bind(1, id).bind(2, static_cast<std::int64_t>(each_side));
    while (around_after_.step() == SQLITE_ROW) lines.push_back(read_line(around_after_));
    around_after_.reset();
    return lines;
  }

  std::vector<SearchHit> search(const SearchRequest& request) {
    index_all();
    const std::string match = full_text_query(request.words);
    std::vector<SearchHit> hits;
    if (match.empty() && request.nick.empty()) return hits;
    // Without words, the newest lines of the nick are the answer.
    Statement& query = match.empty() ? by_nick_ : search_;
    if (request.conversation.empty())
      query.bind_null(1);
    else
      query.bind(1, conversation_key(request.conversation));
    if (request.nick.empty())
      query.bind_null(2);
    else
      query.bind(2, request.nick);
    query.bind(3, static_cast<std::int64_t>(request.limit));
    if (!match.empty()) query.bind(4, match).bind(5, kHitStart).bind(6, kHitEnd);
    while (query.step() == SQLITE_ROW) {
      SearchHit hit{read_line(query), {}};
      hit.parts =
          match.empty() ? std::vector<TextPart>{{hit.line.text, false}} : marked_parts(query.text(8), hit.line.text);
      hits.push_back(std::move(hit));
    }
    query.reset();
    return hits;
  }

  std::map<std::string, std::int64_t, std::less<>> newest_server_times() {
    std::map<std::string, std::int64_t, std::less<>> times;
    Statement query(db_, "SELECT key, newest_server_time FROM conversations WHERE newest_server_time IS NOT NULL");
    while (query.step() == SQLITE_ROW) times[query.text(0)] = query.integer(1);
    return times;
  }

  std::vector<std::string> conversations() {
    std::vector<std::string> names;
    Statement query(db_, "SELECT name FROM conversations ORDER BY key");
    while (query.step() == SQLITE_ROW) names.push_back(query.text(0));
    return names;
  }

  std::int64_t line_count() {
    Statement query(db_, "SELECT count(*) FROM lines");
    return query.step() == SQLITE_ROW ? query.integer(0) : 0;
  }

  bool erase_all() {
    drop_statements();
    conversation_ids_.clear();
    // Dropped and rebuilt, then the file itself rewritten: deleted lines must not
    // linger in free pages of the file.
    const bool done = execute(db_, kDropSchema) == SQLITE_OK && execute(db_, kSchema) == SQLITE_OK &&
                      execute(db_, "VACUUM") == SQLITE_OK &&
                      execute(db_, "PRAGMA wal_checkpoint(TRUNCATE)") == SQLITE_OK;
    return prepare() && done;
  }

 private:
  bool prepare() {
    insert_ = Statement(db_,
                        "INSERT OR IGNORE INTO lines(conversation, ts, nick, type, text, msgid, fingerprint) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    find_conversation_ = Statement(db_, "SELECT id, name FROM conversations WHERE key = ?1");
    add_conversation_ = Statement(db_, "INSERT INTO conversations(key, name) VALUES (?1, ?2)");
    rename_conversation_ = Statement(db_, "UPDATE conversations SET name = ?2 WHERE id = ?1");
    advance_server_time_ = Statement(db_,
                                     "UPDATE conversations SET newest_server_time = "
                                     "max(coalesce(newest_server_time, ?2), ?2) WHERE id = ?1");
    const std::string from =
        std::string("SELECT ") + kLineColumns + " FROM lines l JOIN conversations c ON c.id = l.conversation ";
    newest_ = Statement(db_, from + "WHERE c.key = ?1 ORDER BY l.ts DESC, l.id DESC LIMIT ?2");
    before_ =
        Statement(db_, from + "WHERE c.key = ?1 AND (l.ts, l.id) < (?3, ?4) ORDER BY l.ts DESC, l.id DESC LIMIT ?2");
    after_ = Statement(db_, from + "WHERE c.key = ?1 AND (l.ts, l.id) > (?3, ?4) ORDER BY l.ts, l.id LIMIT ?2");
    around_before_ = Statement(db_, from +
                                        "WHERE l.conversation = (SELECT conversation FROM lines WHERE id = ?1) "
                                        "AND (l.ts, l.id) <= (SELECT ts, id FROM lines WHERE id = ?1) "
                                        "ORDER BY l.ts DESC, l.id DESC LIMIT ?2");
    around_after_ = Statement(db_, from +
                                       "WHERE l.conversation = (SELECT conversation FROM lines WHERE id = ?1) "
                                       "AND (l.ts, l.id) > (SELECT ts, id FROM lines WHERE id = ?1) "
                                       "ORDER BY l.ts, l.id LIMIT ?2");
    search_ =
        Statement(db_, std::string("SELECT ") + kLineColumns +
                           ", highlight(lines_text, 0, ?5, ?6) FROM lines_text "
                           "JOIN lines l ON l.id = lines_text.rowid JOIN conversations c ON c.id = l.conversation "
                           "WHERE lines_text MATCH ?4 AND (?1 IS NULL OR c.key = ?1) "
                           "AND (?2 IS NULL OR l.nick = ?2 COLLATE NOCASE) "
                           "ORDER BY lines_text.rowid DESC LIMIT ?3");
    by_nick_ = Statement(db_, from +
                                  "WHERE (?1 IS NULL OR c.key = ?1) AND l.nick = ?2 COLLATE NOCASE "
                                  "ORDER BY l.id DESC LIMIT ?3");
    prune_old_ = Statement(db_, "DELETE FROM lines WHERE conversation = ?1 AND ts < ?2");
    index_end_ = Statement(db_,
                           "SELECT max(id) FROM (SELECT id FROM lines WHERE id > (SELECT up_to FROM indexed) "
                           "ORDER BY id LIMIT ?1)");
    index_next_ = Statement(db_,
                            "INSERT INTO lines_text(rowid, text) SELECT id, text FROM lines "
                            "WHERE id > (SELECT up_to FROM indexed) AND id <= ?1");
    mark_indexed_ = Statement(db_, "UPDATE indexed SET up_to = ?1");
    index_behind_ = Statement(db_, "SELECT 1 FROM lines WHERE id > (SELECT up_to FROM indexed) LIMIT 1");
    prune_over_ = Statement(db_,
                            "DELETE FROM lines WHERE conversation = ?1 AND id IN (SELECT id FROM lines "
                            "WHERE conversation = ?1 ORDER BY ts DESC, id DESC LIMIT -1 OFFSET ?2)");
    for (const Statement* statement : statements())
      if (!statement->ready()) return false;
    return true;
  }

  // Every prepared statement, for preparing and finalizing them together.
  std::array<Statement*, 18> statements() {
    return {&insert_,
            &find_conversation_,
            &add_conversation_,
            &rename_conversation_,
            &advance_server_time_,
            &newest_,
            &before_,
            &after_,
            &around_before_,
            &around_after_,
            &search_,
            &by_nick_,
            &prune_old_,
            &prune_over_,
            &index_end_,
            &index_next_,
            &mark_indexed_,
            &index_behind_};
  }

  void drop_statements() {
    for (Statement* statement : statements()) *statement = Statement();
  }

  std::optional<std::int64_t> conversation_id(const std::string& key, std::string_view name) {
    auto known = conversation_ids_.find(key);
    if (known != conversation_ids_.end()) {
      if (known->second.second != name) {
        rename_conversation_.bind(1, known->second.first).bind(2, name).run();
        known->second.second = std::string(name);
      }
      return known->second.first;
    }
    std::int64_t id;
    find_conversation_.bind(1, key);
    if (find_conversation_.step() == SQLITE_ROW) {
      id = find_conversation_.integer(0);
      const std::string stored = find_conversation_.text(1);
      find_conversation_.reset();
      if (stored != name) rename_conversation_.bind(1, id).bind(2, name).run();
    } else {
      find_conversation_.reset();
      if (add_conversation_.bind(1, key).bind(2, name).run() != SQLITE_DONE) return std::nullopt;
      id = sqlite3_last_insert_rowid(db_);
    }
    conversation_ids_[key] = {id, std::string(name)};
    return id;
  }

  void write_failed(int code) {
    execute(db_, "ROLLBACK");
    // A rolled-back conversation row may be gone again.
    conversation_ids_.clear();
    if (troubled_) return;
    troubled_ = true;
    notice_("Der Verlauf wird gerade nicht gespeichert. " + why_not_saved(code));
  }

  bool fail_open(int code) {
    close();
    if (!troubled_) {
      troubled_ = true;
      notice_("Der Verlauf wird nicht gespeichert. " + why_not_saved(code));
    }
    return false;
  }

  // The file cannot be used: it is kept under a new name beside the old one, and
  // a fresh store is begun in its place.
  bool put_aside(bool newer) {
    close();
    const std::string suffix = (newer ? ".neuere-version-" : ".unlesbar-") + moment_for_file_name();
    const std::filesystem::path aside = file_.string() + suffix;
    std::error_code error;
    std::filesystem::rename(file_, aside, error);
    if (error) return fail_open(SQLITE_CANTOPEN);
    for (const char* companion : {"-wal", "-shm"}) {
      std::error_code ignored;
      if (std::filesystem::exists(file_.string() + companion, ignored))
        std::filesystem::rename(file_.string() + companion, aside.string() + companion, ignored);
    }
    notice_(std::string(newer ? "Der gespeicherte Verlauf stammt von einer neueren Version von VelmoChat"
                              : "Der gespeicherte Verlauf ist beschädigt") +
            " und wurde als „" + aside.filename().string() + "“ beiseitegelegt; ein neuer Verlauf wurde begonnen.");
    return open();
  }

  void close() {
    drop_statements();
    conversation_ids_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  std::filesystem::path file_;
  const Notice& notice_;
  sqlite3* db_ = nullptr;
  bool troubled_ = false;
  // Old lines are pruned with the first batch after opening, then now and then.
  std::size_t written_since_prune_ = std::numeric_limits<std::size_t>::max() / 2;
  // key → (id, name last stored)
  std::map<std::string, std::pair<std::int64_t, std::string>> conversation_ids_;
  Statement insert_, find_conversation_, add_conversation_, rename_conversation_, advance_server_time_;
  Statement newest_, before_, after_, around_before_, around_after_, search_, by_nick_, prune_old_, prune_over_;
  Statement index_end_, index_next_, mark_indexed_, index_behind_;
};

HistoryStore::HistoryStore(std::filesystem::path file, Notice notice, StoreTiming timing)
    : file_(std::move(file)), notice_(notice ? std::move(notice) : [](const std::string&) {}), timing_(timing) {
  thread_ = std::thread([this] { run(); });
}

HistoryStore::~HistoryStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void HistoryStore::record(Line line) {
  if (!kind_kept(line.conversation)) return;
  LineBatch one;
  one.add(line);
  record_all(one);
}

void HistoryStore::record_all(LineBatch& lines) {
  // The newest server time of each run of lines of one conversation, with its
  // key worked out before the lock: a flood's lines are mostly of one conversation.
  std::vector<std::pair<std::string, std::int64_t>> newest;
  std::string_view last;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineView line = lines[i];
    if (!line.server_time) continue;
    if (newest.empty() || line.conversation != last) {
      last = line.conversation;
      newest.emplace_back(conversation_key(last), line.ts);
    } else {
      newest.back().second = std::max(newest.back().second, line.ts);
    }
  }
  std::unique_lock lock(mutex_);
  if (pending_.size() >= timing_.pending_limit) {
    lines.clear();
    full_.store(true, std::memory_order_relaxed);
    if (overflow_noticed_) return;
    overflow_noticed_ = true;
    lock.unlock();
    notice_("Der Verlauf kommt mit dem Speichern nicht nach; einige Zeilen fehlen darin.");
    return;
  }
  for (const auto& [key, ts] : newest) {
    std::int64_t& kept = newest_server_time_[key];
    kept = std::max(kept, ts);
  }
  const std::size_t before = pending_.size();
  pending_.take(lines);
  // The store's thread waits for the first line of a batch, then gathers the rest.
  if (before == 0 || (before < timing_.batch_lines && pending_.size() >= timing_.batch_lines)) {
    lock.unlock();
    wake_.notify_one();
  }
}

std::optional<std::int64_t> HistoryStore::newest_server_time(std::string_view conversation) {
  const std::string key = conversation_key(conversation);
  std::lock_guard lock(mutex_);
  const auto it = newest_server_time_.find(key);
  if (it == newest_server_time_.end()) return std::nullopt;
  return it->second;
}

bool HistoryStore::takes(std::string_view conversation) const {
  return !full_.load(std::memory_order_relaxed) && kind_kept(conversation);
}

bool HistoryStore::kind_kept(std::string_view conversation) const {
  switch (conversation_kind(conversation)) {
    case ConversationKind::channel:
      return keep_channels_.load(std::memory_order_relaxed);
    case ConversationKind::private_chat:
      return keep_private_.load(std::memory_order_relaxed);
    default:
      return false;
  }
}

void HistoryStore::set_limits(const Limits& limits) {
  std::lock_guard lock(mutex_);
  limits_ = limits;
  keep_channels_.store(limits.channels);
  keep_private_.store(limits.private_chats);
}

Limits HistoryStore::limits() const {
  std::lock_guard lock(mutex_);
  return limits_;
}

void HistoryStore::remember_server_times(Database& db) {
  auto stored = db.newest_server_times();
  std::lock_guard lock(mutex_);
  for (const auto& [key, time] : stored) {
    std::int64_t& newest = newest_server_time_[key];
    newest = std::max(newest, time);
  }
}

void HistoryStore::call(std::function<void(Database*)> work) {
  std::promise<void> done;
  auto answered = done.get_future();
  {
    std::lock_guard lock(mutex_);
    calls_.push_back([&work, &done](Database* db) {
      work(db);
      done.set_value();
    });
  }
  wake_.notify_one();
  answered.wait();
}

void HistoryStore::run() {
  // Storing waits behind the chat: under a flood the lines reach the screen first
  // and the store catches up afterwards (Linux gives each thread its own nice value).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
  Database db(file_, notice_);
  bool opened = db.open();
  if (opened) remember_server_times(db);
  auto next_open = std::chrono::steady_clock::now() + timing_.reopen_after;
  LineBatch lines;
  std::deque<std::function<void(Database*)>> calls;
  bool indexing = opened && db.index_behind();
  while (true) {
    Limits limits;
    {
      std::unique_lock lock(mutex_);
      // With lines still to index, the store indexes while nothing else waits.
      if (!indexing) wake_.wait(lock, [this] { return stopping_ || !calls_.empty() || !pending_.empty(); });
      if (!stopping_ && calls_.empty() && !pending_.empty() && pending_.size() < timing_.batch_lines)
        wake_.wait_for(lock, timing_.commit_after,
                       [this] { return stopping_ || !calls_.empty() || pending_.size() >= timing_.batch_lines; });
      // One hint per flood: it may come again once the store has caught up.
      if (pending_.size() < timing_.pending_limit / 4) overflow_noticed_ = false;
      lines.take(pending_);
      full_.store(false, std::memory_order_relaxed);
      calls.swap(calls_);
      limits = limits_;
      // What is not indexed yet is indexed at the next start or search.
      if (stopping_ && lines.empty() && calls.empty()) break;
    }
    if (!opened && std::chrono::steady_clock::now() >= next_open) {
      opened = db.open();
      if (opened) remember_server_times(db);
      next_open = std::chrono::steady_clock::now() + timing_.reopen_after;
    }
    if (opened && !lines.empty()) {
      db.write(lines);
      if (db.prune_due(timing_.prune_after_lines))
        db.prune(limits, std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count());
    }
    lines.clear();
    for (auto& work : calls) work(opened ? &db : nullptr);
    calls.clear();
    indexing = opened && db.index_some(timing_.index_lines);
  }
}

template <class Read>
auto HistoryStore::ask(Read read) -> decltype(read(std::declval<Database&>())) {
  decltype(read(std::declval<Database&>())) answer{};
  call([&](Database* db) {
    if (db) answer = read(*db);
  });
  return answer;
}

std::vector<StoredLine> HistoryStore::lines_before(const std::string& conversation, std::optional<LinePlace> before,
                                                   std::size_t limit) {
  return ask([&](Database& db) { return db.lines_before(conversation, before, limit); });
}

std::vector<StoredLine> HistoryStore::lines_after(const std::string& conversation, LinePlace after, std::size_t limit) {
  return ask([&](Database& db) { return db.lines_after(conversation, after, limit); });
}

std::vector<StoredLine> HistoryStore::lines_around(std::int64_t id, std::size_t each_side) {
  return ask([&](Database& db) { return db.lines_around(id, each_side); });
}

std::vector<SearchHit> HistoryStore::search(const SearchRequest& request) {
  return ask([&](Database& db) { return db.search(request); });
}

std::vector<std::string> HistoryStore::conversations() {
  return ask([](Database& db) { return db.conversations(); });
}

bool HistoryStore::erase_all() {
  const bool erased = ask([](Database& db) { return db.erase_all(); });
  if (erased) {
    std::lock_guard lock(mutex_);
    newest_server_time_.clear();
  }
  return erased;
}

void HistoryStore::flush() {
  call([](Database*) {});
}

std::int64_t HistoryStore::line_count() {
  return ask([](Database& db) { return db.line_count(); });
}

}  // namespace velmo::history
