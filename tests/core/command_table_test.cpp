#include "core/command_table.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <optional>

namespace velmo {
namespace {

// Runs one invoke to completion on a private io_context.
struct Harness {
  CommandTable table;
  asio::io_context io;
  int runs = 0;
  std::string last_line;

  Harness() {
    table.add("send_irc_raw", [this](Args& a) -> Job {
      auto line = a.string("line");
      return [this, line]() -> asio::awaitable<Outcome> {
        ++runs;
        last_line = line;
        co_return Outcome::ok();
      };
    });
    table.add("set_ui_zoom", [this](Args& a) -> Job {
      const double factor = a.number("factor");
      return [this, factor]() -> asio::awaitable<Outcome> {
        ++runs;
        co_return Outcome::ok(factor);
      };
    });
    table.add("explode", [](Args&) -> Job {
      return []() -> asio::awaitable<Outcome> {
        throw std::runtime_error("boom");
        co_return Outcome::ok();
      };
    });
  }

  Outcome call(std::string_view name, const Json& args) {
    std::optional<Outcome> got;
    table.invoke(io, name, args, [&](Outcome o) { got = std::move(o); });
    io.run();
    io.restart();
    EXPECT_TRUE(got.has_value());
    return got.value_or(Outcome::fail("no answer"));
  }
};

TEST(CommandTable, DecodesStrictlyBeforeTheHandlerRuns) {
  struct Case {
    const char* name;
    const char* command;
    Json args;
    bool ok;
    const char* error_part;
  };
  const Case cases[] = {
      {"unknown extra key still runs", "send_irc_raw", {{"line", "PING x"}, {"extra", 1}}, true, ""},
      {"missing key", "send_irc_raw", Json::object(), false, "„line“ für send_irc_raw: fehlt"},
      {"no argument object at all", "send_irc_raw", nullptr, false, "fehlt"},
      {"wrong type", "send_irc_raw", {{"line", 5}}, false, "muss eine Zeichenkette sein"},
      {"arguments not an object", "send_irc_raw", Json::array({"x"}), false, "JSON-Objekt"},
      {"integer accepted as number", "set_ui_zoom", {{"factor", 2}}, true, ""},
      {"string is not a number", "set_ui_zoom", {{"factor", "2"}}, false, "muss eine Zahl sein"},
      {"unknown command", "Send_Irc_Raw", {{"line", "x"}}, false, "Unbekannter Befehl: Send_Irc_Raw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    const Outcome out = h.call(c.command, c.args);
    EXPECT_EQ(out.failed(), !c.ok) << out.error();
    EXPECT_EQ(h.runs, c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_NE(out.error().find(c.error_part), std::string::npos) << out.error();
    }
  }
}

TEST(CommandTable, AThrowingHandlerStillAnswersWithText) {
  Harness h;
  const Outcome out = h.call("explode", Json::object());
  ASSERT_TRUE(out.failed());
  EXPECT_NE(out.error().find("boom"), std::string::npos);
}

TEST(CommandTable, ResultsTravelAsJson) {
  Harness h;
  const Outcome out = h.call("set_ui_zoom", {{"factor", 1.25}});
  ASSERT_FALSE(out.failed());
  EXPECT_EQ(out.value(), Json(1.25));
}

TEST(CommandTable, StringMapRejectsNonStringValues) {
  const Json good = {{"passwords", {{"Max", "pw"}}}};
  const Json bad = {{"passwords", {{"Max", 1}}}};
  Args a("set_nickserv_passwords", good);
  EXPECT_EQ(a.string_map("passwords").at("Max"), "pw");
  EXPECT_FALSE(a.error());
  Args b("set_nickserv_passwords", bad);
  b.string_map("passwords");
  ASSERT_TRUE(b.error());
  EXPECT_NE(b.error()->find("Zeichenketten"), std::string::npos);
}

}  // namespace
}  // namespace velmo
