// A registered session fed arbitrary server lines: member lists, modes with and
// without arguments, PREFIX and CHANMODES, CAP, CTCP, tags and batches. Every event must
// serialise to valid UTF-8, every line the session wants written must stay one
// line, and the member lists must stay consistent.
#include "connection/diagnostics.hpp"
#include "core/event_sink.hpp"
#include "fuzz_check.hpp"
#include "irc/session_logic.hpp"

#include <atomic>

namespace {

using namespace velmo;
using velmo::fuzz::require;

class CheckingSink : public EventSink {
 public:
  void emit(const std::string& event, Json payload) override {
    // Received text is decoded with replacement characters before it becomes an
    // event, so even the strict serialiser (which throws on invalid UTF-8) passes.
    try {
      (void)payload.dump();
    } catch (const Json::exception&) {
      require(false, "event texts are valid UTF-8");
    }
    if (event == "irc-names")
      for (const auto& user : payload["users"])
        require(!user["nick"].get_ref<const std::string&>().empty(), "a listed member has a nick");
  }
};

void check_outbox(irc::SessionLogic& logic) {
  for (const auto& out : logic.outbox()) {
    const std::string wire = irc::wire_line(out.line);
    require(wire.size() <= irc::kMaxWireLine + 2, "written lines hold at most 510 bytes");
    require(wire.find_first_of(std::string_view("\r\n\0", 3)) == wire.size() - 2, "written lines stay one line");
  }
  logic.outbox().clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = velmo::fuzz::as_text(data, size);
  const bool registered = velmo::fuzz::take_byte(input) % 4 != 0;

  CheckingSink sink;
  connection::Diagnostics diagnostics{sink};
  irc::NickservPasswords passwords;
  passwords.replace({{"me", "geheim"}});
  std::atomic<bool> silenced{false};
  irc::EventEmitter events{sink, 1, silenced};
  irc::Timing timing;
  auto now = irc::SessionLogic::Instant{} + std::chrono::hours(1);
  constexpr std::int64_t kWall = 1'800'000'000'000;
  irc::SessionSettings settings;
  settings.nick = "me";
  settings.host_text = "irc.example:6697";
  settings.channel_list = "#c,#d";
  irc::SessionLogic logic(settings, passwords, diagnostics, events, timing, now);
  logic.start(now);
  if (registered) logic.on_line(":irc.example 001 me :Welcome\r\n", now, kWall);
  check_outbox(logic);

  while (!input.empty() && !logic.ended()) {
    const std::size_t lf = input.find('\n');
    const std::string line(input.substr(0, lf == std::string_view::npos ? input.size() : lf + 1));
    input.remove_prefix(line.size());
    now += std::chrono::milliseconds(250);
    logic.on_line(line, now, kWall);
    // Whatever came due meanwhile (a batch that never ended, say).
    logic.on_timer(now, kWall);
    logic.on_send_tick(now);
    logic.on_member_tick();
    logic.on_who_tick();
    check_outbox(logic);
  }
  logic.on_keepalive(now, kWall);
  check_outbox(logic);

  for (const auto& [channel, nicks] : logic.members()) {
    require(!channel.empty(), "no channel without a name");
    for (const auto& [nick, prefix] : nicks) {
      require(!nick.empty(), "no member without a nick");
      require(prefix.size() <= 1, "a member has at most one prefix symbol");
    }
  }
  return 0;
}
