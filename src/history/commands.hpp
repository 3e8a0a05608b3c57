#pragma once

#include "core/command_table.hpp"
#include "core/runtime.hpp"
#include "history/history_store.hpp"

namespace velmo::history {

struct CommandDeps {
  Runtime& runtime;
  HistoryStore& store;
};

// history_configure, history_lines, history_search, history_around, history_clear.
void register_commands(CommandTable& table, const CommandDeps& deps);

// A stored line as the page reads it.
Json line_json(const StoredLine& line);

}  // namespace velmo::history
