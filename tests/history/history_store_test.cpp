#include "history/history_store.hpp"

#include "support/eventually.hpp"
#include "support/temp_dir.hpp"
#include "support/unprivileged.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

namespace velmo::history {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Collects the store's hints; they come from the store's own thread.
struct Notices {
  std::mutex mutex;
  std::vector<std::string> texts;
  HistoryStore::Notice sink() {
    return [this](const std::string& text) {
      std::lock_guard lock(mutex);
      texts.push_back(text);
    };
  }
  std::vector<std::string> taken() {
    std::lock_guard lock(mutex);
    return texts;
  }
};

Line chat(std::string conversation, std::string nick, std::string text, std::int64_t ts, bool server_time = false,
          std::optional<std::string> msgid = std::nullopt) {
  return {std::move(conversation), std::move(nick), std::move(text), "normal", ts, std::move(msgid), server_time};
}

std::vector<std::string> texts(const std::vector<StoredLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(line.text);
  return out;
}

std::vector<std::string> hit_texts(const std::vector<SearchHit>& hits) {
  std::vector<std::string> out;
  for (const auto& hit : hits) out.push_back(hit.line.text);
  return out;
}

// Lines of today: older ones would fall to the store's pruning.
const std::int64_t kNow =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();

TEST(HistoryStore, KeepsLinesPerConversationAndPagesThroughTime) {
  test::TempDir dir;
  {
    HistoryStore store(dir / "history.sqlite3", {});
    for (int i = 0; i < 5; ++i) store.record(chat("#Garten", "Jörg", "Zeile " + std::to_string(i), kNow + i * 1000));
    store.record(chat("Jörg", "Jörg", "privat", kNow));
    // A line played back later with an older time stands where its time puts it.
    store.record(chat("#garten", "Anna", "nachgeliefert", kNow + 2500, true));
  }
  HistoryStore store(dir / "history.sqlite3", {});
  const auto newest = store.lines_before("#GARTEN", std::nullopt, 3);
  EXPECT_THAT(texts(newest), ElementsAre("nachgeliefert", "Zeile 3", "Zeile 4"));
  // The conversation is shown under the spelling it was last seen with.
  EXPECT_EQ(newest.front().conversation, "#garten");
  const auto older = store.lines_before("#garten", place_of(newest.front()), 10);
  EXPECT_THAT(texts(older), ElementsAre("Zeile 0", "Zeile 1", "Zeile 2"));
  EXPECT_TRUE(store.lines_before("#garten", place_of(older.front()), 10).empty());
  // Forward again from the oldest, and from a line shown live that has no id
  // yet: it stands before the kept lines of its millisecond.
  EXPECT_THAT(texts(store.lines_after("#garten", place_of(older[1]), 3)),
              ElementsAre("Zeile 2", "nachgeliefert", "Zeile 3"));
  EXPECT_THAT(texts(store.lines_after("#garten", {kNow + 4000, 0}, 10)), ElementsAre("Zeile 4"));
  EXPECT_THAT(texts(store.lines_before("#garten", LinePlace{kNow + 1000, 0}, 10)), ElementsAre("Zeile 0"));
  EXPECT_THAT(texts(store.lines_before("jörg", std::nullopt, 10)), ElementsAre("privat"));
  EXPECT_THAT(store.conversations(), ElementsAre("#garten", "Jörg"));

  const auto around = store.lines_around(newest[1].id, 1);
  EXPECT_THAT(texts(around), ElementsAre("nachgeliefert", "Zeile 3", "Zeile 4"));
}

TEST(HistoryStore, ALinePlayedBackAgainIsKeptOnce) {
  test::TempDir dir;
  HistoryStore store(dir / "history.sqlite3", {});
  store.record(chat("#garten", "Anna", "mit Kennung", kNow, true, "id-1"));
  store.record(chat("#garten", "Anna", "mit Kennung, andere Zeit", kNow + 5, true, "id-1"));
  store.record(chat("#garten", "Anna", "Servers Zeit", kNow + 10, true));
  store.record(chat("#garten", "Anna", "Servers Zeit", kNow + 10, true));
  // The same words of another sender, or at another time, are another line.
  store.record(chat("#garten", "Bernd", "Servers Zeit", kNow + 10, true));
  store.record(chat("#garten", "Anna", "Servers Zeit", kNow + 11, true));
  // Without the server's time, equal lines are equal only by chance: both stay.
  store.record(chat("#garten", "Anna", "lol", kNow + 20));
  store.record(chat("#garten", "Anna", "lol", kNow + 20));
  // The same message id in another conversation is another line.
  store.record(chat("#wiese", "Anna", "mit Kennung", kNow, true, "id-1"));
  EXPECT_THAT(texts(store.lines_before("#garten", std::nullopt, 100)),
              ElementsAre("mit Kennung", "Servers Zeit", "Servers Zeit", "Servers Zeit", "lol", "lol"));
  EXPECT_EQ(store.line_count(), 7);
}

TEST(HistoryStore, SearchFindsWordsWithoutTheirAccentsAndMarksTheHits) {
  test::TempDir dir;
  HistoryStore store(dir / "history.sqlite3", {});
  store.record(chat("#garten", "Anna", "Grüße an Jörg aus dem Garten", kNow));
  store.record(chat("#garten", "Bernd", "Jörg spielt heute Abend", kNow + 1));
  store.record(chat("#wiese", "Anna", "jorg ohne Umlaut", kNow + 2));
  store.record(chat("Jörg", "Jörg", "Gartenzwerge sind toll", kNow + 3));

  struct Case {
    const char* name;
    SearchRequest request;
    std::vector<std::string> want;  // newest first
  };
  const Case cases[] = {
      {"without umlaut",
       {"jorg", "", "", 100},
       {"jorg ohne Umlaut", "Jörg spielt heute Abend", "Grüße an Jörg aus dem Garten"}},
      {"with umlaut",
       {"JÖRG", "", "", 100},
       {"jorg ohne Umlaut", "Jörg spielt heute Abend", "Grüße an Jörg aus dem Garten"}},
      {"start of a word", {"gart", "", "", 100}, {"Gartenzwerge sind toll", "Grüße an Jörg aus dem Garten"}},
      {"every word must occur", {"jörg garten", "", "", 100}, {"Grüße an Jörg aus dem Garten"}},
      {"in one conversation", {"jorg", "#WIESE", "", 100}, {"jorg ohne Umlaut"}},
      {"by one nick", {"jorg", "", "bernd", 100}, {"Jörg spielt heute Abend"}},
      {"a nick alone", {"", "", "anna", 100}, {"jorg ohne Umlaut", "Grüße an Jörg aus dem Garten"}},
      {"limited", {"jorg", "", "", 1}, {"jorg ohne Umlaut"}},
      {"nothing asked", {"  ", "", "", 100}, {}},
      // What the index would read as its own syntax is looked for as words.
      {"quotes and stars",
       {"\"jörg*\"", "#garten", "", 100},
       {"Jörg spielt heute Abend", "Grüße an Jörg aus dem Garten"}},
      {"operators", {"Umlaut) OR NEAR(", "", "", 100}, {}},
      {"a bracket", {"Umlaut)", "", "", 100}, {"jorg ohne Umlaut"}},
      {"a minus and a colon", {"-abend text:", "", "", 100}, {}},
      {"a minus", {"-abend", "", "", 100}, {"Jörg spielt heute Abend"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hit_texts(store.search(c.request)), c.want);
  }

  const auto hits = store.search({"gruss jorg", "", "", 10});
  ASSERT_EQ(hits.size(), 0u) << "\"Grüße\" is not a word that starts with \"gruss\"";
  const auto marked = store.search({"grüß jörg", "", "", 10});
  ASSERT_EQ(marked.size(), 1u);
  EXPECT_EQ(marked[0].line.conversation, "#garten");
  EXPECT_EQ(marked[0].line.nick, "Anna");
  EXPECT_EQ(marked[0].line.ts, kNow);
  EXPECT_THAT(marked[0].parts, ElementsAre(TextPart{"Grüße", true}, TextPart{" an ", false}, TextPart{"Jörg", true},
                                           TextPart{" aus dem Garten", false}));
}

TEST(HistoryStore, ALineHoldingTheMarkCharactersComesBackWhole) {
  test::TempDir dir;
  HistoryStore store(dir / "history.sqlite3", {});
  store.record(chat("#garten", "Mallory", "Jörg \x10versteckt\x12 hier", kNow));
  const auto hits = store.search({"jörg", "", "", 10});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_THAT(hits[0].parts, ElementsAre(TextPart{"Jörg \x10versteckt\x12 hier", false}));
}

TEST(HistoryStore, KeepsOnlyWhatTheListenerChose) {
  test::TempDir dir;
  StoreTiming timing;
  timing.prune_after_lines = 1;
  HistoryStore store(dir / "history.sqlite3", {}, timing);
  const std::int64_t now = kNow;
  store.set_limits({true, false, 2, 100});
  store.record(chat("#garten", "Anna", "vor drei Tagen", now - 3 * 86400000));
  store.record(chat("Anna", "Anna", "privat, aber nicht gewollt", now));
  store.record(chat("*server*", std::string(), "Serverzeile", now));
  for (int i = 0; i < 150; ++i) store.record(chat("#garten", "Anna", "Zeile " + std::to_string(i), now + i));
  store.flush();
  // One more batch: the prune follows a written batch.
  store.record(chat("#garten", "Anna", "Zeile 150", now + 150));
  store.flush();
  const auto kept = store.lines_before("#garten", std::nullopt, 1000);
  ASSERT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.front().text, "Zeile 51");
  EXPECT_EQ(kept.back().text, "Zeile 150");
  EXPECT_TRUE(store.lines_before("Anna", std::nullopt, 10).empty());
  EXPECT_THAT(store.conversations(), ElementsAre("#garten"));

  store.set_limits({false, true, 30, 50000});
  store.record(chat("#garten", "Anna", "nicht mehr gewollt", now + 200));
  store.record(chat("Anna", "Anna", "jetzt gewollt", now + 200));
  EXPECT_EQ(store.lines_before("#garten", std::nullopt, 1).at(0).text, "Zeile 150");
  EXPECT_THAT(texts(store.lines_before("anna", std::nullopt, 10)), ElementsAre("jetzt gewollt"));
}

TEST(HistoryStore, ErasingLeavesNoWordOfItInTheFiles) {
  test::TempDir dir;
  HistoryStore store(dir / "history.sqlite3", {});
  for (int i = 0; i < 2000; ++i) store.record(chat("#garten", "Anna", "Zauberwort " + std::to_string(i), kNow + i));
  store.flush();
  ASSERT_TRUE(store.erase_all());
  EXPECT_EQ(store.line_count(), 0);
  EXPECT_TRUE(store.conversations().empty());
  for (const char* name : {"history.sqlite3", "history.sqlite3-wal"})
    EXPECT_THAT(test::read_text(dir / name), ::testing::Not(HasSubstr("Zauberwort"))) << name;
  // The store goes on keeping lines afterwards.
  store.record(chat("#garten", "Anna", "danach", kNow));
  EXPECT_THAT(texts(store.lines_before("#garten", std::nullopt, 10)), ElementsAre("danach"));
}

TEST(HistoryStore, OnlyTheOwnerMayReadTheFile) {
  test::TempDir dir;
  HistoryStore store(dir / "history.sqlite3", {});
  store.record(chat("#garten", "Anna", "hallo", kNow));
  store.flush();
  for (const char* name : {"history.sqlite3", "history.sqlite3-wal"}) {
    struct stat info {};
    ASSERT_EQ(::stat((dir / name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
}

// A file the store cannot use is put aside under a new name, never deleted, and a
// fresh store begins.
TEST(HistoryStore, AnUnusableFileIsPutAsideWithAHint) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    const char* hint;
  };
  const Case cases[] = {
      {"not a database", [](const fs::path& file) { test::write_text(file, std::string(8192, 'x')); },
       "ist beschädigt"},
      {"written by a newer version",
       [](const fs::path& file) {
         sqlite3* db = nullptr;
         sqlite3_open(file.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE t(x); PRAGMA user_version = 7;", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "stammt von einer neueren Version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path file = dir / "history.sqlite3";
    c.spoil(file);
    const std::string before = test::read_text(file);
    Notices notices;
    {
      HistoryStore store(file, notices.sink());
      store.record(chat("#garten", "Anna", "neu", kNow));
      EXPECT_THAT(texts(store.lines_before("#garten", std::nullopt, 10)), ElementsAre("neu"));
    }
    const auto hints = notices.taken();
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_THAT(hints[0], HasSubstr(c.hint));
    std::vector<fs::path> aside;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("history.sqlite3.")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_THAT(hints[0], HasSubstr(aside[0].filename().string()));
    EXPECT_EQ(test::read_text(aside[0]), before);
  }
}

TEST(HistoryStore, AReadOnlyDataFolderGivesOneHintAndTheChatGoesOn) {
  test::TempDir dir;
  fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
  const int result = test::as_nobody(dir.path(), [&dir] {
    Notices notices;
    {
      HistoryStore store(dir / "history.sqlite3", notices.sink());
      for (int i = 0; i < 100; ++i) store.record(chat("#garten", "Anna", "hallo", kNow + i));
      store.flush();
      if (!store.search({"hallo", "", "", 10}).empty()) return 3;
    }
    const auto hints = notices.taken();
    if (hints.size() != 1 || hints[0].find("Der Datenordner ist schreibgeschützt.") == std::string::npos) return 4;
    return 0;
  });
  fs::permissions(dir.path(), fs::perms::owner_all);
  EXPECT_EQ(result, 0) << "2: could not give up root, 3: lines were kept, 4: not the one hint";
}

TEST(HistoryStore, AFullDiskGivesOneHintAndKeepsWhatWasStored) {
  test::SmallDisk disk("400k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here";
  Notices notices;
  {
    HistoryStore store(disk / "history.sqlite3", notices.sink());
    store.record(chat("#garten", "Anna", "vorher", kNow));
    store.flush();
    for (int i = 0; i < 40; ++i) {
      for (int j = 0; j < 100; ++j)
        store.record(chat("#garten", "Anna", std::string(200, 'a' + j % 26) + std::to_string(i * 100 + j), kNow + 1));
      store.flush();
    }
    EXPECT_EQ(store.lines_before("#garten", std::nullopt, 1000).front().text, "vorher");
  }
  const auto hints = notices.taken();
  ASSERT_FALSE(hints.empty());
  EXPECT_EQ(hints[0], "Der Verlauf wird gerade nicht gespeichert. Der Datenträger ist voll.");
  EXPECT_EQ(std::count(hints.begin(), hints.end(), hints[0]), 1);
}

// The program killed while it writes: the file always opens, everything stored
// before stays, and at most the last moments are missing.
TEST(HistoryStore, SurvivesBeingKilledWhileItWrites) {
  test::TempDir dir;
  const fs::path file = dir / "history.sqlite3";
  std::int64_t kept_before = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipe_fds[0]);
      HistoryStore store(file, {});
      for (std::int64_t i = 0;; ++i) {
        store.record(chat("#garten", "Anna", "Runde " + std::to_string(round) + " Zeile " + std::to_string(i),
                          kNow + round * 1'000'000 + i));
        // The parent learns which line has just been handed over.
        if (::write(pipe_fds[1], &i, sizeof i) != sizeof i) ::_exit(1);
        ::usleep(2000);
      }
    }
    ::close(pipe_fds[1]);
    std::int64_t last = -1, read_value = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500 + round * 230);
    while (std::chrono::steady_clock::now() < until && ::read(pipe_fds[0], &read_value, sizeof read_value) > 0)
      last = read_value;
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(pipe_fds[0]);

    HistoryStore store(file, {});
    const auto newest = store.lines_before("#garten", std::nullopt, 1);
    ASSERT_EQ(newest.size(), 1u);
    const std::int64_t newest_index = newest[0].ts - kNow - round * 1'000'000;
    // A line every 2 ms or slower: a second is at most 500 lines.
    EXPECT_GE(newest_index, last - 500) << "more than the last second is missing";
    EXPECT_EQ(store.line_count(), kept_before + newest_index + 1) << "a line in the middle is missing";
    kept_before = store.line_count();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
  }
}

}  // namespace
}  // namespace velmo::history
