#pragma once

#include "web_client/result.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmo::web_client {

// The request texts, byte for byte. `path` is inserted unchanged: callers build it
// already encoded.
std::string catalogue_get_request(std::string_view host, std::string_view path);
std::string greeting_post_request(std::string_view host, std::string_view form_body);
std::string update_get_request(std::string_view host, std::string_view path);

// "VelmoChat/{version}".
std::string user_agent();

// The offset just past the first CR LF CR LF, or nothing.
std::optional<std::size_t> header_end(std::string_view bytes);

// The first line of a header text (split at line feeds, a trailing carriage
// return dropped), untrimmed.
std::string_view status_line(std::string_view header_text);

// True when the second white-space separated word of the status line is exactly "200".
bool status_is_ok(std::string_view status_line);

// The status line as it appears in error texts: trimmed.
std::string status_line_for_message(std::string_view status_line);

// An unsigned decimal number: one optional leading "+", digits only, no overflow.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text);

// The value of the first header line whose name is "content-length" (any letter
// case) and whose value parses; lines with an unusable value are skipped.
std::optional<std::uint64_t> content_length(std::string_view header_text);

// Takes a whole catalogue response apart: header end, status 200, the body bound
// and the Content-Length rule. Failures carry Stage::response and the final text.
Result<std::string> parse_checked_response(std::string_view response, std::size_t max_body);

}  // namespace velmo::web_client
