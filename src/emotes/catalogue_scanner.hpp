#pragma once

#include "web_client/result.hpp"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace velmo::emotes {

// Code → image file name, in ascending byte order of the code.
using EmoteTable = std::map<std::string, std::string>;

inline constexpr std::size_t kMaxEmotes = 2000;

// Reads the emote table from the site's configuration document, which resembles
// JSON but may hold comments, single-quoted strings and stray commas. Entries
// that break the table rules are skipped; the failures are the German texts the
// page may show behind its own prefix.
web_client::Result<EmoteTable> scan_emote_table(std::string_view document);

// Where the images live on the web, from the document's emojiLocation: a
// location on the community domain, or a relative one below the community web
// host; anything else falls back to the default folder. Always ends in "/".
std::string emoji_location(std::string_view document, std::string_view community_host,
                           std::string_view community_domain);

// A code after entity decoding: 1 to 32 characters, none of them white space.
bool is_valid_emote_code(std::string_view code);

// Replaces the five HTML entities, one pass each, "&amp;" last.
std::string decode_code_entities(std::string code);

}  // namespace velmo::emotes
