#pragma once

#include "core/text.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmo::irc {

// A message target must be one word of at most 400 bytes: no Unicode white space,
// no control character.
bool is_valid_target(std::string_view target);

// Bytes per piece for a PRIVMSG to `target`: 400 minus the target's length, at least 100.
std::size_t piece_size_for(std::string_view target);

// Splits a user's text into the PRIVMSG texts that carry it: one per non-blank
// line, each cut into pieces of at most `piece_size` bytes, preferably at a space.
std::vector<std::string> message_pieces(std::string_view text, std::size_t piece_size);

// One line cut into pieces of at most `piece_size` bytes (the line is already trimmed).
std::vector<std::string> cut_pieces(std::string_view line, std::size_t piece_size);

// The first word of a line (split at white space).
std::string_view first_word(std::string_view line);

}  // namespace velmo::irc
