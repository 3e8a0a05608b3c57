/*
 * Drives ConfigStore through real files in temporary folders. A test builds a Profile, saves or
 * loads JSON text through a store made from it, then compares the returned Outcome with what lies
 * on disk. Passwords are the main concern: sealed in the file, plain again after loading, and
 * empty but not lost while their key is out of reach. Each store() call builds a new store with
 * its own UserKey, so a second call stands for a restart or another process. The concurrency and
 * kill tests check that a save replaces the file as a whole.
 */
#include "storage/config_store.hpp"
#include "storage/atomic_write.hpp"
#include "storage/json_text.hpp"
#include "support/fake_keyring.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <thread>

namespace velmo::storage {
namespace {

namespace fs = std::filesystem;

// Neither password occurs elsewhere in the test data, so finding one in the file means that it was
// written unsealed.
const std::string kCanary = "Kanarienvogel-7f3a91";
const std::string kCanary2 = "NickServ-Geheimnis-42";

// A user with a program folder, a config home and a data home of their own, and a
// key file in the data home (no keyring is reachable in tests).
struct Profile {
  // Must stay the first member: the paths below are initialised from it in declaration order.
  test::TempDir root;
  fs::path program = root / "program";
  fs::path config_home = root / "config";
  fs::path data_home = root / "data";

  // Only the program folder is made. The config and data homes stay missing, so the first save and
  // the first key have to create their own directories.
  Profile() { fs::create_directories(program); }

  PathEnvironment env() const {
    std::map<std::string, std::string> vars{{"XDG_CONFIG_HOME", config_home.string()},
                                            {"XDG_DATA_HOME", data_home.string()}};
    // The lambda holds a copy of the map because it outlives this call. HOME is not in the map, so
    // a lookup of it yields nullopt and the tester's real home is never used.
    return {program, [vars](const char* name) -> std::optional<std::string> {
              const auto it = vars.find(name);
              return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
            }};
  }
  fs::path config_file() const { return config_home / "VelmoPendix" / "config.json"; }
  fs::path key_path() const { return data_home / "key"; }

  // The null first argument leaves the key file as the only place for the key. Passing another
  // path plays a different user on the same config file.
  ConfigStore store(const fs::path& key_path) const {
    return ConfigStore(env(), std::make_shared<platform::UserKey>(nullptr, platform::key_file(key_path)));
  }
  ConfigStore store() const { return store(key_path()); }
};

// Folds success and failure into one string for comparing. It does not tell which of the two it
// was, so tests that care check failed() as well.
std::string text_of(const Outcome& o) { return o.failed() ? o.error() : o.value().get<std::string>(); }

// Two filled and two empty passwords among ordinary settings. The two-space layout without a final
// newline matters, because loaded text is compared with this byte for byte.
const std::string kWithPasswords = R"({
  "nick": "Bob",
  "directPass": ")" + kCanary + R"(",
  "zncPass": "",
  "nickservPasswords": {
    "Bob": ")" + kCanary2 + R"(",
    "alt": ""
  },
  "theme": "dunkel"
})";

TEST(ConfigStore, FirstStartThenSaveCreatesTheFileInTheDataDirectory) {
  Profile p;
  auto store = p.store();
  EXPECT_EQ(text_of(store.load()), "Konfigurationsdatei existiert noch nicht.");
  const auto saved = store.save("{\"nick\": \"Bob\"}\n");
  ASSERT_FALSE(saved.failed()) << saved.error();
  EXPECT_EQ(text_of(saved), "Konfiguration gespeichert in: " + p.config_file().string());
  EXPECT_EQ(test::read_text(p.config_file()), "{\"nick\": \"Bob\"}\n");
  EXPECT_EQ(text_of(store.load()), "{\"nick\": \"Bob\"}\n");
  struct stat st {};
  ASSERT_EQ(::stat(p.config_file().c_str(), &st), 0);
  // The mask drops the file type bits of st_mode; 0600 leaves reading and writing to the owner
  // alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ConfigStore, LegacyFileIsReadUntilTheFirstSave) {
  Profile p;
  auto store = p.store();
  // With no file in the config directory yet, load falls back to the one beside the program.
  test::write_text(p.program / "config.json", "{\"alt\": true}");
  EXPECT_EQ(text_of(store.load()), "{\"alt\": true}");
  ASSERT_FALSE(store.save("{\"neu\": true}").failed());
  // The save goes to the config directory and leaves the old file untouched; from then on the new
  // file wins.
  EXPECT_EQ(test::read_text(p.program / "config.json"), "{\"alt\": true}");
  EXPECT_EQ(text_of(store.load()), "{\"neu\": true}");
}

TEST(ConfigStore, PortableModeKeepsEverythingBesideTheProgram) {
  Profile p;
  auto store = p.store();
  // Written after the store was built, so the store has to look for the flag when it saves and not
  // only when it is constructed.
  test::write_text(p.program / "portable.flag", "");
  ASSERT_FALSE(store.save("[]").failed());
  EXPECT_EQ(test::read_text(p.program / "data" / "config.json"), "[]");
  EXPECT_FALSE(fs::exists(p.config_home));
}

TEST(ConfigStore, InvalidTextIsRejectedAndAcceptedTextStoredAsReceived) {
  Profile p;
  auto store = p.store();
  ASSERT_FALSE(store.save("{\"alt\": 1}").failed());
  // Empty, unclosed, followed by extra text, nested 129 deep where 128 is the limit, and nested
  // far deeper inside a member.
  for (const std::string& bad :
       std::vector<std::string>{"", "{", "{\"a\": 1} x", std::string(129, '[') + std::string(129, ']'),
                                "{\"a\":" + std::string(100'000, '[') + std::string(100'000, ']') + ",\"b\":1}"}) {
    // Shortened because the last text is over 200,000 characters long.
    SCOPED_TRACE(bad.substr(0, 20));
    const auto result = store.save(bad);
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.error().starts_with("Ungültige Konfiguration: ")) << result.error();
    EXPECT_NE(result.error().find("line "), std::string::npos);
    // Checked after each rejection: a refused save must leave the previous file as it was.
    EXPECT_EQ(test::read_text(p.config_file()), "{\"alt\": 1}");
  }
  // A number out of range is the library's other kind of error, not an internal one.
  const auto overflow = store.save("{\"a\": 1e400}");
  // 1e400 is beyond the range of a double, which ends near 1.8e308. This message carries no line
  // number, unlike those above.
  EXPECT_EQ(overflow.error(), "Ungültige Konfiguration: number overflow parsing '1e400'");
  // Trailing white space survives, which shows that text without passwords is not parsed and
  // written out anew.
  for (const std::string& good : std::vector<std::string>{"[]", "42", "{\"a\": 1}\n\t \r\n"}) {
    ASSERT_FALSE(store.save(good).failed());
    EXPECT_EQ(test::read_text(p.config_file()), good);
  }
}

TEST(ConfigStore, PasswordsAreSealedInTheFileAndComeBackPlain) {
  Profile p;
  auto store = p.store();
  ASSERT_FALSE(store.save(kWithPasswords).failed());
  const std::string file = test::read_text(p.config_file());
  EXPECT_EQ(file.find(kCanary), std::string::npos) << file;
  EXPECT_EQ(file.find(kCanary2), std::string::npos) << file;
  EXPECT_NE(file.find("velmoProtected"), std::string::npos);

  const auto loaded = store.load();
  ASSERT_FALSE(loaded.failed());
  EXPECT_EQ(text_of(loaded), kWithPasswords);  // same members, same order, same indentation

  // The key lives in the per-user data directory, readable by the user alone.
  struct stat st {};
  ASSERT_EQ(::stat(p.key_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  // A second process of the same user reads them too.
  EXPECT_EQ(text_of(p.store().load()), kWithPasswords);
}

TEST(ConfigStore, PlainPasswordsOfOlderFilesLoadAsTheyAreAndAreSealedAtTheNextSave) {
  Profile p;
  auto store = p.store();
  // Written past the store, so the passwords really are plain in the file.
  test::write_text(p.config_file(), kWithPasswords);
  EXPECT_EQ(text_of(store.load()), kWithPasswords);
  ASSERT_FALSE(store.save(text_of(store.load())).failed());
  EXPECT_EQ(test::read_text(p.config_file()).find(kCanary), std::string::npos);
}

TEST(ConfigStore, ValuesThatCannotBeOpenedLoadEmptyAndEverythingElseStays) {
  Profile p;
  ASSERT_FALSE(p.store().save(kWithPasswords).failed());

  // Another user's key (a portable folder taken elsewhere).
  Json other;
  // "other-key" does not exist, so nothing here can open the values. parse_json_text returns an
  // error or nothing; ASSERT_FALSE therefore means that the text was parsed.
  ASSERT_FALSE(parse_json_text(text_of(p.store(p.root / "other-key").load()), other));
  EXPECT_EQ(other["directPass"], "");
  EXPECT_EQ(other["nickservPasswords"]["Bob"], "");
  EXPECT_EQ(other["nick"], "Bob");
  EXPECT_EQ(other["theme"], "dunkel");

  // One flipped bit in one value spoils that value alone.
  Json stored;
  ASSERT_FALSE(parse_json_text(test::read_text(p.config_file()), stored));
  // A reference into `stored`, so the change below edits the document itself.
  std::string& data = stored["directPass"]["velmoProtected"].get_ref<std::string&>();
  // 'A' becomes 'B' and anything else becomes 'A', so the character always changes yet stays valid
  // base64. The value still decodes and must fail when it is opened.
  data[5] = data[5] == 'A' ? 'B' : 'A';
  test::write_text(p.config_file(), dump_json_pretty(stored));
  Json flipped;
  ASSERT_FALSE(parse_json_text(text_of(p.store().load()), flipped));
  EXPECT_EQ(flipped["directPass"], "");
  EXPECT_EQ(flipped["nickservPasswords"]["Bob"], kCanary2);
}

// The keyring held the key and does not answer at the next start: the passwords
// load empty with a German reason, saving the other settings keeps them sealed as
// they were, a new password cannot be sealed under a fresh key, and once the
// keyring answers again every password is back.
TEST(ConfigStore, NoPasswordIsLostWhileTheKeyringDoesNotAnswer) {
  Profile p;
  test::FakeKeyring ring;
  std::vector<std::string> notices;
  // Every call acts as a program start: a new store and UserKey, but the same keyring and the same
  // list of notices.
  const auto store = [&] {
    return ConfigStore(p.env(),
                       std::make_shared<platform::UserKey>(ring.place(), platform::key_file(p.key_path()),
                                                           p.data_home / "key.in-keyring"),
                       [&](const std::string& text) { notices.push_back(text); });
  };
  ASSERT_FALSE(store().save(kWithPasswords).failed());
  const std::string sealed = test::read_text(p.config_file());

  ring.answering = false;
  // One store does the load and both saves below, as a single run of the program would.
  auto silent = store();
  Json loaded;
  ASSERT_FALSE(parse_json_text(text_of(silent.load()), loaded));
  EXPECT_EQ(loaded["directPass"], "");
  EXPECT_EQ(loaded["nickservPasswords"]["Bob"], "");
  // Two passwords failed to open, but the user is told once.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].starts_with("Gespeicherte Passwörter konnten nicht gelesen werden. Der Schlüsselbund"))
      << notices[0];

  loaded["theme"] = "hell";
  // The passwords go back as the empty strings that load gave. For a value that could not be
  // opened, empty means unchanged and not deleted.
  ASSERT_FALSE(silent.save(dump_json_pretty(loaded)).failed());
  Json kept, before;
  ASSERT_FALSE(parse_json_text(test::read_text(p.config_file()), kept));
  ASSERT_FALSE(parse_json_text(sealed, before));
  EXPECT_EQ(kept["theme"], "hell");
  // Sealing takes a fresh nonce each time, so equal sealed values prove that the old ones were
  // carried over and not sealed again.
  EXPECT_EQ(kept["directPass"], before["directPass"]);
  EXPECT_EQ(kept["nickservPasswords"]["Bob"], before["nickservPasswords"]["Bob"]);

  // "zncPass" was empty before, so there is no sealed value to carry over and this save needs the
  // key.
  loaded["zncPass"] = "neu";
  const auto refused = silent.save(dump_json_pretty(loaded));
  EXPECT_TRUE(refused.error().starts_with("Fehler beim Speichern der Konfiguration: Der Schlüsselbund"))
      << refused.error();
  // No key file may appear as a substitute, since the values already in the file are sealed under
  // the keyring's key.
  EXPECT_FALSE(fs::exists(p.key_path()));

  ring.answering = true;
  Json back;
  ASSERT_FALSE(parse_json_text(text_of(store().load()), back));
  EXPECT_EQ(back["directPass"], kCanary);
  EXPECT_EQ(back["nickservPasswords"]["Bob"], kCanary2);
  EXPECT_EQ(back["theme"], "hell");
  // Still the one notice from the silent load: neither the saves nor the successful load added
  // another.
  EXPECT_EQ(notices.size(), 1u);
}

// Values sealed under another key stay until the user enters new ones.
TEST(ConfigStore, ValuesThatCannotBeOpenedAreKeptUntilReplaced) {
  Profile p;
  ASSERT_FALSE(p.store().save(kWithPasswords).failed());
  auto elsewhere = p.store(p.root / "other-key");
  Json loaded;
  ASSERT_FALSE(parse_json_text(text_of(elsewhere.load()), loaded));
  ASSERT_FALSE(elsewhere.save(dump_json_pretty(loaded)).failed());
  EXPECT_EQ(text_of(p.store().load()), kWithPasswords);  // the owner still reads them

  loaded["directPass"] = "neu";
  // The file now holds values under two keys: "directPass" under this store's key, Bob's password
  // still under the owner's. That is why Bob's loads empty below.
  ASSERT_FALSE(elsewhere.save(dump_json_pretty(loaded)).failed());
  Json replaced;
  ASSERT_FALSE(parse_json_text(text_of(elsewhere.load()), replaced));
  EXPECT_EQ(replaced["directPass"], "neu");
  EXPECT_EQ(replaced["nickservPasswords"]["Bob"], "");
}

TEST(ConfigStore, ReadErrorsStopTheSearch) {
  Profile p;
  auto store = p.store();
  test::write_text(p.program / "config.json", "{\"legacy\": true}");
  // A directory in the file's place exists but cannot be read as a file, which is an error and not
  // the same as missing.
  fs::create_directories(p.config_file());
  // The readable legacy file must not be used here, or old settings would silently stand in for
  // the current ones.
  EXPECT_EQ(text_of(store.load()), "Fehler beim Lesen der Konfigurationsdatei: Is a directory");
  fs::remove(p.config_file());
  // The byte 0xFF never occurs in valid UTF-8, so this file can be read but not parsed.
  test::write_text(p.config_file(), "{\"x\": \"\xFF\"}");
  EXPECT_TRUE(text_of(store.load()).starts_with("Fehler beim Lesen der Konfigurationsdatei: "));
}

TEST(ConfigStore, AReadOnlyFileIsNotReplaced) {
  Profile p;
  auto store = p.store();
  ASSERT_FALSE(store.save("{\"alt\": 1}").failed());
  // Renaming a new file over this one would need write permission on the directory only, so the
  // refusal has to come from regard for the file's own mode.
  fs::permissions(p.config_file(), fs::perms::owner_read);
  const auto result = store.save("{\"neu\": 1}");
  EXPECT_EQ(text_of(result), "Fehler beim Speichern der Konfiguration: Permission denied");
  EXPECT_EQ(text_of(store.load()), "{\"alt\": 1}");
  // The config file is the only entry: the refused save left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.config_file().parent_path()), fs::directory_iterator()), 1);
}

TEST(ConfigStore, AKeyThatCannotBeMadeStopsTheSaveBeforeWriting) {
  Profile p;
  // The key would belong in a directory named "blocker", but a regular file takes that name below,
  // so the key cannot be created.
  auto store = p.store(p.root / "blocker" / "key");
  test::write_text(p.root / "blocker", "a file where the key's directory should be");
  ASSERT_FALSE(p.store().save("{\"alt\": 1}").failed());
  // The passwords need the missing key, so the save fails while sealing and the earlier file
  // stays.
  const auto result = store.save(kWithPasswords);
  ASSERT_TRUE(result.failed());
  EXPECT_TRUE(result.error().starts_with("Fehler beim Speichern der Konfiguration: ")) << result.error();
  EXPECT_EQ(test::read_text(p.config_file()), "{\"alt\": 1}");
}

TEST(ConfigStore, ConcurrentSavesLeaveOneCompleteVersion) {
  Profile p;
  auto store = p.store();
  std::vector<std::string> texts;
  // The texts differ in "n" and are long enough that a mixture of two saves would match none of
  // them.
  for (int i = 0; i < 8; ++i)
    texts.push_back("{\"n\": " + std::to_string(i) + ", \"pad\": \"" + std::string(5000, 'x') + "\"}");
  std::vector<std::thread> threads;
  // Each thread has its own copy of the text, while all of them call save on the one shared store.
  for (const auto& t : texts) threads.emplace_back([&store, t] { EXPECT_FALSE(store.save(t).failed()); });
  for (auto& t : threads) t.join();
  const std::string final_text = test::read_text(p.config_file());
  // Which save finishes last is open, so any of the eight texts will do, provided it is complete.
  EXPECT_NE(std::find(texts.begin(), texts.end(), final_text), texts.end());
}

// A child process saves in a loop and is killed at random moments: the file must
// always be one complete version, never torn, empty or unparsable.
TEST(ConfigStore, KillDuringSavesNeverLeavesATornFile) {
  Profile p;
  std::vector<std::string> texts;
  // Each round has its own length and letter: round 0 pads with 20,000 times 'a', round 3 with
  // 80,000 times 'd'. A leftover tail or a cut would show in the size.
  for (int i = 0; i < 4; ++i)
    texts.push_back(R"({"round": )" + std::to_string(i) + R"(, "directPass": ")" + kCanary + R"(", "pad": ")" +
                    std::string(20000 * (i + 1), 'a' + i) + "\"}");
  std::set<std::string> seen_rounds;
  // A fixed seed repeats the same sequence of delays in every run.
  std::mt19937 random(12345);
  pid_t last_child = 0;
  for (int kill = 0; kill < 40; ++kill) {
    // The child reports its first finished save, so that a slow machine still
    // kills it in the middle of its loop and not before it started.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(ready[0]);
      auto store = p.store();
      // The loop has no exit, so the child never returns into the test framework; only the kill
      // ends it.
      for (unsigned n = 0;; ++n) {
        store.save(texts[n % texts.size()]);
        if (n == 0) ::close(ready[1]);
      }
    }
    ::close(ready[1]);
    // The parent has closed its own write end above. While that was open, read would not see the
    // end of the pipe when the child closes its end.
    char byte;
    (void)::read(ready[0], &byte, 1);  // returns at the child's close or death
    ::close(ready[0]);
    ::usleep(std::uniform_int_distribution<unsigned>(0, 30000)(random));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // waitpid has collected the child, so this process id no longer belongs to a running save.
    last_child = child;
    ASSERT_TRUE(fs::exists(p.config_file()));
    const std::string file = test::read_text(p.config_file());
    // Even a file left by a killed save must hold the password sealed.
    ASSERT_EQ(file.find(kCanary), std::string::npos);
    const auto loaded = p.store().load();
    ASSERT_FALSE(loaded.failed()) << loaded.error();
    Json doc;
    ASSERT_EQ(parse_json_text(text_of(loaded), doc), std::nullopt) << "after kill " << kill;
    const int round = doc["round"].get<int>();
    EXPECT_EQ(doc["directPass"], kCanary);
    // Ties the length to the round: round 2 must have exactly 60,000 characters.
    EXPECT_EQ(doc["pad"].get<std::string>().size(), 20000u * (round + 1));
    seen_rounds.insert(std::to_string(round));
  }
  EXPECT_FALSE(seen_rounds.empty());
  // What the killed saves left behind goes at the next start, and only that.
  const fs::path dir = p.config_file().parent_path();
  // The name carries this test's own process id, which is alive, so the cleanup has to spare the
  // file.
  const fs::path running = temporary_path(p.config_file(), ::getpid(), 1);
  test::write_text(running, "a save of this process, under way");
  // Guarantees one stale file even if every kill fell between two saves. The killed children may
  // have left more, hence "at least one" below.
  test::write_text(temporary_path(p.config_file(), last_child, 1000), "left by the last killed save");
  EXPECT_GE(remove_stale_temporaries(dir), 1u);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before comparing.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"config.json", running.filename().string()}));
}

}  // namespace
}  // namespace velmo::storage
