#include "history/commands.hpp"

#include <cmath>
#include <functional>

namespace velmo::history {
namespace {

// Reads a whole number in [low, high]; anything else rejects the call.
std::int64_t whole_number(Args& args, std::string_view key, std::int64_t low, std::int64_t high) {
  const double value = args.number(key);
  if (args.error()) return low;
  if (value != std::floor(value) || value < static_cast<double>(low) || value > static_cast<double>(high)) {
    args.reject(key, "muss eine ganze Zahl von " + std::to_string(low) + " bis " + std::to_string(high) + " sein");
    return low;
  }
  return static_cast<std::int64_t>(value);
}

constexpr std::int64_t kMaxPage = 1000;
// The largest whole number a page's number carries exactly.
constexpr std::int64_t kMaxTime = INT64_C(1) << 53;

// The store's reads wait for its thread: they run on the blocking pool.
Job on_blocking_pool(Runtime& runtime, std::function<Outcome()> work) {
  return [&runtime, work = std::move(work)]() -> asio::awaitable<Outcome> {
    // A named local, not a temporary inside the co_await: GCC 12 destroys such
    // temporaries twice.
    auto task = work;
    Outcome result = co_await run_blocking(runtime.blocking(), std::move(task));
    co_return result;
  };
}

Json lines_json(const std::vector<StoredLine>& lines) {
  Json out = Json::array();
  for (const StoredLine& line : lines) out.push_back(line_json(line));
  return out;
}

}  // namespace

Json line_json(const StoredLine& line) {
  Json out = Json::object();
  out["id"] = line.id;
  out["channel"] = line.conversation;
  out["nick"] = line.nick ? Json(*line.nick) : Json(nullptr);
  out["text"] = line.text;
  out["type"] = line.type;
  out["ts"] = line.ts;
  if (line.msgid) out["msgid"] = *line.msgid;
  // The time is the server's own, so the same line coming again is known.
  if (line.server_time) out["server_time"] = true;
  return out;
}

void register_commands(CommandTable& table, const CommandDeps& deps) {
  Runtime& runtime = deps.runtime;
  HistoryStore& store = deps.store;

  table.add("history_configure", [&store](Args& args) -> Job {
    Limits limits;
    limits.channels = args.boolean("channels");
    limits.private_chats = args.boolean("private_chats");
    limits.days = static_cast<int>(whole_number(args, "days", 1, 3650));
    limits.lines_per_conversation = static_cast<int>(whole_number(args, "lines", 100, 1000000));
    return [&store, limits]() -> asio::awaitable<Outcome> {
      store.set_limits(limits);
      co_return Outcome::ok();
    };
  });

  // A page of a conversation: the newest lines (ts 0), or the lines before or
  // after the place (ts, id) of a line the page shows.
  table.add("history_lines", [&runtime, &store](Args& args) -> Job {
    std::string conversation = args.string("conversation");
    const LinePlace place{whole_number(args, "ts", 0, kMaxTime), whole_number(args, "id", 0, kMaxTime)};
    const bool newer = args.boolean("newer");
    const auto limit = static_cast<std::size_t>(whole_number(args, "limit", 1, kMaxPage));
    return on_blocking_pool(runtime, [&store, conversation = std::move(conversation), place, newer, limit] {
      if (place.ts == 0) return Outcome::ok(lines_json(store.lines_before(conversation, std::nullopt, limit)));
      return Outcome::ok(lines_json(newer ? store.lines_after(conversation, place, limit)
                                          : store.lines_before(conversation, place, limit)));
    });
  });

  table.add("history_search", [&runtime, &store](Args& args) -> Job {
    SearchRequest request;
    request.words = args.string("words");
    request.conversation = args.string("conversation");
    request.nick = args.string("nick");
    request.limit = static_cast<std::size_t>(whole_number(args, "limit", 1, kMaxPage));
    return on_blocking_pool(runtime, [&store, request = std::move(request)] {
      Json hits = Json::array();
      for (const SearchHit& hit : store.search(request)) {
        Json entry = line_json(hit.line);
        Json parts = Json::array();
        for (const TextPart& part : hit.parts) parts.push_back({{"text", part.text}, {"hit", part.hit}});
        entry["parts"] = std::move(parts);
        hits.push_back(std::move(entry));
      }
      return Outcome::ok(std::move(hits));
    });
  });

  table.add("history_around", [&runtime, &store](Args& args) -> Job {
    const std::int64_t id = whole_number(args, "id", 1, kMaxTime);
    const std::int64_t count = whole_number(args, "count", 0, kMaxPage);
    return on_blocking_pool(runtime, [&store, id, count] {
      return Outcome::ok(lines_json(store.lines_around(id, static_cast<std::size_t>(count))));
    });
  });

  table.add("history_clear", [&runtime, &store](Args&) -> Job {
    return on_blocking_pool(runtime, [&store] {
      return store.erase_all() ? Outcome::ok() : Outcome::fail("Der Verlauf konnte nicht gelöscht werden.");
    });
  });
}

}  // namespace velmo::history
