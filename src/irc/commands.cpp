#include "irc/commands.hpp"

#include "irc/connection_task.hpp"
#include "irc/outbound_text.hpp"
#include "irc/quit_slot.hpp"

namespace velmo::irc {
namespace {

constexpr const char* kNotConnected = "Nicht mit dem Server verbunden";
constexpr const char* kClosed = "Verbindung geschlossen";

// A copy of the current connection's handle, taken under the slot lock.
std::shared_ptr<ConnectionHandle> current_connection(AppState& app) {
  auto handle = app.connection();
  return handle && handle->outbound ? handle : nullptr;
}

std::map<std::string, std::string> lower_keys(const std::map<std::string, std::string>& in) {
  std::map<std::string, std::string> out;
  for (const auto& [nick, password] : in) out[ascii_lower(nick)] = password;
  return out;
}

}  // namespace

void register_commands(CommandTable& table, const CommandDeps& deps) {
  table.add("connect_irc", [deps](Args& args) -> Job {
    const Json object = args.object("config");
    std::optional<IrcConfig> config;
    if (!args.error()) {
      auto decoded = decode_irc_config(object);
      if (auto* reason = std::get_if<std::string>(&decoded))
        args.reject("config", *reason);
      else
        config = std::get<IrcConfig>(std::move(decoded));
    }
    return [deps, config = std::move(config)]() -> asio::awaitable<Outcome> {
      auto failure = co_await connect_irc(deps.runtime.io(), deps.state, deps.diagnostics, deps.events, *config);
      co_return failure ? Outcome::fail(*failure) : Outcome::ok();
    };
  });

  table.add("disconnect_irc", [deps](Args&) -> Job {
    return [deps]() -> asio::awaitable<Outcome> {
      deps.state.offer_quit(std::string(kDefaultQuitLine));
      co_return Outcome::ok();
    };
  });

  table.add("send_irc_raw", [deps](Args& args) -> Job {
    std::string line = args.string("line");
    return [deps, line = std::move(line)]() -> asio::awaitable<Outcome> {
      const std::string_view word = first_word(line);
      // QUIT never queues behind chat lines: it goes to the quit slot, as given.
      if (word.size() == 4 && ascii_lower(word) == "quit") {
        deps.state.offer_quit(line);
        co_return Outcome::ok();
      }
      if (word.empty()) co_return Outcome::ok();
      const auto sender = current_connection(deps.state);
      if (!sender) co_return Outcome::fail(kNotConnected);
      const bool handed = co_await sender->send(line);
      co_return handed ? Outcome::ok() : Outcome::fail(kClosed);
    };
  });

  table.add("send_irc_message", [deps](Args& args) -> Job {
    std::string target = args.string("target");
    std::string text = args.string("text");
    return [deps, target = std::move(target), text = std::move(text)]() -> asio::awaitable<Outcome> {
      if (!is_valid_target(target)) co_return Outcome::fail("Ungültiges Ziel");
      const auto sender = current_connection(deps.state);
      if (!sender) co_return Outcome::fail(kNotConnected);
      const auto pieces = message_pieces(text, piece_size_for(target));
      for (const auto& piece : pieces) {
        std::string privmsg = "PRIVMSG " + target + " :" + piece;
        const bool handed = co_await sender->send(std::move(privmsg));
        if (!handed) co_return Outcome::fail(kClosed);
      }
      co_return Outcome::ok();
    };
  });

  table.add("set_nickserv_passwords", [deps](Args& args) -> Job {
    auto passwords = lower_keys(args.string_map("passwords"));
    return [deps, passwords = std::move(passwords)]() mutable -> asio::awaitable<Outcome> {
      deps.state.nickserv.replace(std::move(passwords));
      co_return Outcome::ok();
    };
  });
}

}  // namespace velmo::irc
