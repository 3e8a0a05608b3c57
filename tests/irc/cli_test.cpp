// The headless host as a user drives it: JSON lines in, answers and events out.
#include "core/json.hpp"
#include "core/strict_json.hpp"
#include "support/irc_peers.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>

namespace velmo::test {
namespace {

// Runs the real program as a child process with its standard input and output on pipes. expect()
// reads on from where the last call stopped and drops what did not match, so expectations must
// follow the order of the output; seen() still has every line.
class CliProcess {
 public:
  CliProcess() {
    // `in` leads to the child's standard input and `out` comes from its standard output; index 0
    // is the reading end of each.
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    // The path is built before the fork, so the child only makes plain system calls until it
    // becomes the other program.
    const std::string path = std::string(VELMO_TEST_BINARY_DIR) + "/velmo-core-cli";
    pid_ = ::fork();
    // The child must close in[1]. If it held a writing end of its own input, it would never see
    // the end of input that close_input() signals. Exit code 127 tells that the program could not
    // be started.
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(path.c_str(), path.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = LineSocket(out[0]);
  }
  ~CliProcess() {
    close_input();
    // A test that stopped early leaves the child running, so it is killed and reaped. After
    // wait_exit() the pid is -1, which keeps the signal from reaching a process that has since
    // been given the same number.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void send(const std::string& line) {
    const std::string bytes = line + "\n";
    EXPECT_EQ(::write(stdin_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_input() {
    if (stdin_ >= 0) ::close(stdin_);
    // The mark of -1 makes a second call harmless; the destructor calls this again after tests
    // that closed the input themselves.
    stdin_ = -1;
  }
  // Reads output lines until one contains every member of `want`; every line must be JSON.
  std::optional<Json> expect(const Json& want, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    // One deadline covers all lines, so a steady stream of other output cannot stretch the wait
    // beyond `limit`.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      auto line = stdout_.read_line(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
      if (!line) return std::nullopt;
      seen_.push_back(*line);
      // parse() throws on a line that is not JSON and so fails the test, whichever answer was
      // awaited.
      const Json value = Json::parse(*line);
      if (contains(value, want)) return value;
    }
    return std::nullopt;
  }
  // This blocks until the child ends, so the input has to be closed first. Death by a signal gives
  // -1, which no regular exit code equals.
  int wait_exit() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::vector<std::string>& seen() const { return seen_; }

 private:
  // Objects are compared as a subset at every depth, anything else, arrays included, as a whole. A
  // wanted null needs the key to be there: `{"ok": null}` does not match an answer that has only
  // `err`.
  static bool contains(const Json& value, const Json& want) {
    if (!want.is_object()) return value == want;
    if (!value.is_object()) return false;
    for (const auto& [key, member] : want.items())
      if (!value.contains(key) || !contains(value[key], member)) return false;
    return true;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  LineSocket stdout_;
  std::vector<std::string> seen_;
};

TEST(Cli, ConnectsChatsAndDisconnectsAtEndOfInput) {
  Inspircd server;
  CliProcess cli;
  cli.send(R"({"id": 1, "cmd": "connect_irc", "args": {"config": {"host": "127.0.0.1", "port": )" +
           std::to_string(server.port()) + R"(, "nick": "Velmo", "channel": "#garten", "use_ssl": false}}})");
  ASSERT_TRUE(cli.expect({{"id", 1}, {"ok", nullptr}}));
  ASSERT_TRUE(
      cli.expect({{"event", "irc-channel-joined"}, {"payload", {{"channel", "#garten"}, {"connection_id", 1}}}}));
  IrcUser bob(server.port(), "bob");
  bob.send("JOIN #garten");
  bob.send("PRIVMSG #garten :hallo");
  EXPECT_TRUE(cli.expect({{"event", "irc-message"}, {"payload", {{"nick", "bob"}, {"text", "hallo"}}}}));
  cli.send(R"({"id": "x", "cmd": "send_irc_message", "args": {"target": "#garten", "text": "servus"}})");
  EXPECT_TRUE(cli.expect({{"id", "x"}, {"ok", nullptr}}));
  EXPECT_TRUE(bob.expect("PRIVMSG #garten :servus"));
  cli.close_input();
  // The end of input is an orderly goodbye: bob sees the QUIT, the event still comes out, and only
  // then does the process end with 0.
  EXPECT_TRUE(bob.expect("QUIT :Client beendet"));
  EXPECT_TRUE(cli.expect({{"event", "irc-message"}, {"payload", {{"text", "Verbindung zum IRC-Server getrennt."}}}}));
  EXPECT_EQ(cli.wait_exit(), 0);
}

TEST(Cli, RejectsWhatItCannotServe) {
  CliProcess cli;
  cli.send(R"({"id": 1, "cmd": "no_such_command"})");
  EXPECT_TRUE(cli.expect({{"id", 1}, {"err", "Unbekannter Befehl: no_such_command"}}));
  cli.send(R"({"id": 2, "cmd": "set_ui_zoom", "args": {"factor": 1.0}})");
  const auto window = cli.expect({{"id", 2}});
  ASSERT_TRUE(window);
  EXPECT_NE((*window)["err"].get<std::string>().find("Fenster"), std::string::npos);
  cli.send(
      R"({"id": 3, "cmd": "connect_irc", "args": {"config": {"host": "a", "host": "b", "port": 1, "nick": "n", "channel": "", "use_ssl": false}}})");
  // The repeated `host` makes the whole line unacceptable, so the answer carries a null id instead
  // of the 3 that was sent.
  const auto duplicate = cli.expect({{"id", nullptr}});
  ASSERT_TRUE(duplicate);
  EXPECT_NE((*duplicate)["err"].get<std::string>().find("doppelt"), std::string::npos);
  cli.send("not json");
  EXPECT_TRUE(cli.expect({{"id", nullptr}}));
  // Nesting that would exhaust the stack once parsed, and a number out of range.
  cli.send(R"({"id": 5, "cmd": "send_irc_raw", "args": {"line": )" + std::string(100'000, '[') +
           std::string(100'000, ']') + "}}");
  EXPECT_TRUE(cli.expect({{"id", nullptr}}));
  // A double reaches to about 1.8e308, so 1e400 cannot be represented and must be refused, not
  // turned into infinity.
  cli.send(R"({"id": 6, "cmd": "send_irc_raw", "args": {"line": 1e400}})");
  EXPECT_TRUE(cli.expect({{"id", nullptr}}));
  cli.send(R"({"id": 4, "cmd": "send_irc_raw", "args": {"line": "PRIVMSG #x :y", "unknown": true}})");
  // The id is back and the error is about the connection, so the unknown argument was passed over.
  // It also shows that the refusals before it did not stop the host.
  EXPECT_TRUE(cli.expect({{"id", 4}, {"err", "Nicht mit dem Server verbunden"}}));
  cli.close_input();
  EXPECT_EQ(cli.wait_exit(), 0);
}

TEST(StrictJson, RefusesDuplicateKeysAtAnyDepth) {
  std::string error;
  // `b` occurs three times but in three different objects, which is allowed; only a repeat within
  // one object counts.
  EXPECT_TRUE(parse_json_strict(R"({"a": {"b": 1}, "c": [{"b": 2}, {"b": 3}]})"));
  EXPECT_FALSE(parse_json_strict(R"({"a": 1, "a": 2})", &error));
  EXPECT_NE(error.find("doppelt"), std::string::npos);
  EXPECT_FALSE(parse_json_strict(R"({"x": [{"k": 1, "k": 1}]})"));
  EXPECT_FALSE(parse_json_strict("{", &error));
  EXPECT_FALSE(parse_json_strict("[1e400]", &error));
  // 200 levels are well-formed JSON, so only the depth limit can refuse them. The message must
  // name that limit, 128.
  EXPECT_FALSE(parse_json_strict(std::string(200, '[') + std::string(200, ']'), &error));
  EXPECT_NE(error.find("128"), std::string::npos) << error;
}

}  // namespace
}  // namespace velmo::test
