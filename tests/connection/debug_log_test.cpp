/*
 * Exercises the optional debug log through the diagnostics object that owns it. Records always go
 * to memory and to the event sink; while debug mode is on they are also queued for a writer thread
 * that appends them to a file. The tests cover what may reach that file, rotation, clearing, and
 * the ways in which the log fails without holding up recording. Switching debug mode off finishes
 * the writer, so tests do that before they read the file, or else poll for the text.
 */
#include "connection/debug_log.hpp"
#include "connection/diagnostics.hpp"
#include "support/recording_sink.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

namespace velmo::connection {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Stands for private message content: it goes in through protocol lines and must not come out in
// the file, the records or the events.
const std::string kCanary = "Kanarienvogel-0xC0FFEE";

struct DebugFixture {
  test::TempDir dir;
  test::RecordingSink sink;
  Diagnostics diag{sink, std::chrono::system_clock::now, [this] { return dir.path(); }, DebugTiming{20ms}};

  fs::path log() const { return dir / "connection-debug.log"; }
  std::string log_text() const { return test::read_text(log()); }
  std::vector<Json> disabled() const { return sink.payloads("irc-debug-disabled"); }
  // Polls because the writer works on its own thread. Gives up after 400 pauses of 10 ms, about
  // four seconds.
  bool wait_for_log(const std::string& needle) {
    for (int i = 0; i < 400; ++i) {
      if (log_text().find(needle) != std::string::npos) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }
};

// Linux lists one entry per thread of the process in this folder.
std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

TEST(DebugLog, LineLayout) {
  EXPECT_EQ(debug_log_line({"2026-01-31T18:05:09.123Z", "TLS", "Handshake kaputt", true}),
            "2026-01-31T18:05:09.123Z [TLS] FEHLER: Handshake kaputt\n");
  EXPECT_EQ(debug_log_line({"2026-01-31T18:05:09.123Z", "TCP", "TCP verbunden.", false}),
            "2026-01-31T18:05:09.123Z [TCP] TCP verbunden.\n");
  // Carriage return and line feed each become one space, hence two spaces here; a record thus
  // cannot forge a second log line.
  EXPECT_EQ(debug_log_line({"t", "IRC", "zwei\r\nZeilen", false}), "t [IRC] zwei  Zeilen\n");
  EXPECT_EQ(debug_predecessor_path("/d/connection-debug.log"), fs::path("/d/connection-debug.log.1"));
}

TEST(DebugLog, KeepsOnlyCommandWordsAndFlushesWhenIdle) {
  DebugFixture f;
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  f.diag.log_line("Senden", "PRIVMSG #garten :" + kCanary);
  f.diag.log_line("Empfangen", "@time=2026-01-01T00:00:00.000Z;msgid=1 :eva!e@host PRIVMSG #garten :" + kCanary);
  f.diag.log_line("Senden", "PASS " + kCanary);
  f.diag.log_line("Senden", "TOPIC #garten :" + kCanary);
  f.diag.record("TLS", "Handshake fehlgeschlagen", true);
  // Still on: the idle writer has flushed by itself.
  ASSERT_TRUE(f.wait_for_log("FEHLER: Handshake fehlgeschlagen"));

  const std::string text = f.log_text();
  const char* const wanted[] = {
      "[Diagnose] Debugmodus eingeschaltet.\n", "[Protokoll] Senden PRIVMSG (Inhalt ausgeblendet)\n",
      "[Protokoll] Empfangen PRIVMSG (Inhalt ausgeblendet)\n", "[Protokoll] Senden PASS (Inhalt ausgeblendet)\n",
      "[TLS] FEHLER: Handshake fehlgeschlagen\n"};
  // Each search starts at the previous hit, so the lines must also appear in this order.
  std::size_t at = 0;
  for (const char* line : wanted) {
    const auto found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    at = found;
  }
  EXPECT_EQ(text.find("TOPIC"), std::string::npos);
  // Five lines for six events, the switch-on included: the TOPIC line leaves no trace, not even
  // its command word.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);

  ASSERT_EQ(f.diag.set_debug(false), std::nullopt);
  EXPECT_EQ(f.diag.records().back().message, "Debugmodus ausgeschaltet.");
  f.diag.log_line("Senden", "PRIVMSG #garten :aus");
  // Neither the switch-off message nor the line sent afterwards reaches the file; the former is
  // kept as a record only.
  EXPECT_EQ(f.log_text(), text);
  EXPECT_EQ(f.log_text().find(kCanary), std::string::npos);
  for (const auto& r : f.diag.records()) EXPECT_EQ(r.message.find(kCanary), std::string::npos);
  for (const auto& [name, payload] : f.sink.events()) EXPECT_EQ(dump_json(payload).find(kCanary), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(f.log().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(DebugLog, SwitchingOnTwiceLeavesOneWriter) {
  DebugFixture f;
  // Taken after the fixture exists, so the difference counts nothing but the writer.
  const std::size_t before = thread_count();
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  EXPECT_EQ(thread_count(), before + 1);
  f.diag.record("TCP", "einmal", false);
  ASSERT_EQ(f.diag.set_debug(false), std::nullopt);
  EXPECT_EQ(thread_count(), before);
  const std::string text = f.log_text();
  std::size_t switches = 0;
  for (auto at = text.find("Debugmodus eingeschaltet."); at != std::string::npos;
       at = text.find("Debugmodus eingeschaltet.", at + 1))
    ++switches;
  // The second call announces itself again but does not add a thread, and the record in between is
  // still written.
  EXPECT_EQ(switches, 2u);
  EXPECT_NE(text.find("[TCP] einmal\n"), std::string::npos);
  EXPECT_TRUE(f.disabled().empty());
}

TEST(DebugLog, RotatesAtOneMebibyteReplacingTheOlderPredecessor) {
  DebugFixture f;
  // Exactly at the limit already rotates, while one byte less, tested below, does not.
  const std::string full(kDebugRotateSize, 'a');
  test::write_text(f.log(), full);
  test::write_text(f.dir / "connection-debug.log.1", "noch älter");
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  f.diag.record("TCP", "danach", false);
  ASSERT_EQ(f.diag.set_debug(false), std::nullopt);
  EXPECT_EQ(test::read_text(f.dir / "connection-debug.log.1"), full);
  const std::string text = f.log_text();
  EXPECT_NE(text.find("Debugmodus eingeschaltet."), std::string::npos);
  EXPECT_NE(text.find("[TCP] danach"), std::string::npos);
  EXPECT_LT(text.size(), 200u);

  // Just below the limit nothing rotates.
  DebugFixture g;
  test::write_text(g.log(), std::string(kDebugRotateSize - 1, 'b'));
  ASSERT_EQ(g.diag.set_debug(true), std::nullopt);
  ASSERT_EQ(g.diag.set_debug(false), std::nullopt);
  EXPECT_FALSE(fs::exists(g.dir / "connection-debug.log.1"));
  // The first new line takes the file past the limit without moving it: the size found at
  // switch-on decides here.
  EXPECT_GT(fs::file_size(g.log()), kDebugRotateSize);
}

// The log is a pipe nobody reads: the writer blocks, the queue fills, debug mode
// switches itself off, and recording never waits.
TEST(DebugLog, AWriterThatFallsBehindSwitchesDebugOffWhileRecordingGoesOn) {
  ::signal(SIGPIPE, SIG_IGN);
  DebugFixture f;
  ASSERT_EQ(::mkfifo(f.log().c_str(), 0600), 0);
  // Non-blocking, so this open succeeds without a writer. It must happen before debug mode starts,
  // because opening a pipe for writing would otherwise wait for a reader.
  const int reader = ::open(f.log().c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  const std::string padding(300, 'x');
  // More than 900,000 bytes in total, far beyond the usual 64 KiB that a Linux pipe holds, so the
  // writer is stuck long before the end.
  for (int i = 0; i < 3000; ++i) f.diag.record("TCP", "Eintrag " + std::to_string(i) + " " + padding, false);
  ASSERT_FALSE(f.disabled().empty());
  EXPECT_EQ(f.disabled().front(), "Debugwarteschlange voll oder geschlossen.");
  EXPECT_FALSE(f.diag.debug_enabled());
  // 3000 entries plus the one for switching on: none is lost when the log gives up.
  EXPECT_EQ(f.sink.payloads("irc-diagnostic").size(), 3001u);
  EXPECT_EQ(f.diag.records().back().message.substr(0, 13), "Eintrag 2999 ");

  // Drain the pipe so the old writer can finish what it took, then switch off.
  std::thread drain([reader] {
    ::fcntl(reader, F_SETFL, 0);
    // Clearing the non-blocking flag above makes read wait for data; it returns 0 and ends the
    // loop once the writer has closed its end.
    char buffer[65536];
    while (::read(reader, buffer, sizeof buffer) > 0) {
    }
  });
  // Has to run while the other thread drains, since the writer may still be blocked; only after it
  // closes the pipe can the join return.
  ASSERT_EQ(f.diag.set_debug(false), std::nullopt);
  drain.join();
  ::close(reader);
}

TEST(DebugLog, AnUnwritableLogSwitchesDebugOffWithItsText) {
  DebugFixture f;
  // On Linux this device opens normally but fails every write with \"No space left on device\".
  fs::create_symlink("/dev/full", f.log());
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  // The failure occurs later on the writer's thread, which is why switching on still succeeded and
  // the test has to wait for the event.
  ASSERT_TRUE(f.sink.wait_for([](const auto& events) {
    return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.first == "irc-debug-disabled"; });
  }));
  EXPECT_EQ(f.disabled().front(), "Debugdatei nicht schreibbar: No space left on device");
  EXPECT_FALSE(f.diag.debug_enabled());
  f.diag.record("TCP", "geht weiter", false);
  EXPECT_EQ(f.diag.records().back().message, "geht weiter");

  DebugFixture g;
  // A directory at the log's path already fails on opening, so the error comes back from the call
  // itself and nothing is recorded.
  fs::create_directories(g.log());
  EXPECT_EQ(g.diag.set_debug(true), "Is a directory");
  EXPECT_FALSE(g.diag.debug_enabled());
  EXPECT_TRUE(g.diag.records().empty());
}

TEST(DebugLog, ClearingWhileOnStartsANewFile) {
  DebugFixture f;
  test::write_text(f.dir / "connection-debug.log.1", "alt");
  ASSERT_EQ(f.diag.set_debug(true), std::nullopt);
  f.diag.record("TCP", "vorher", false);
  // Clearing removes the records and both files but leaves debug mode on, so later records go into
  // a new file.
  ASSERT_EQ(f.diag.clear(), std::nullopt);
  EXPECT_TRUE(f.diag.records().empty());
  EXPECT_TRUE(f.diag.debug_enabled());
  EXPECT_FALSE(fs::exists(f.dir / "connection-debug.log.1"));
  f.diag.record("TCP", "nachher", false);
  // Finishes the writer, so that everything queued is in the file before it is read.
  ASSERT_EQ(f.diag.set_debug(false), std::nullopt);
  const std::string text = f.log_text();
  EXPECT_EQ(text.find("vorher"), std::string::npos);
  EXPECT_NE(text.find("[TCP] nachher"), std::string::npos);

  // Off: both files go and nothing new is started.
  ASSERT_EQ(f.diag.clear(), std::nullopt);
  EXPECT_FALSE(fs::exists(f.log()));
  EXPECT_FALSE(f.diag.debug_enabled());
}

}  // namespace
}  // namespace velmo::connection
