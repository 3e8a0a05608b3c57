#pragma once

#include "web_client/result.hpp"
#include "web_client/tls_connection.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velmo::web_client {

// A web host and its HTTPS port (the build's web port; tests use their own).
struct WebHost {
  std::string host;
  std::uint16_t port;
};

// Room for the header in front of a bounded body, and the header-first bound.
inline constexpr std::size_t kHeaderRoom = 65536;
// The greeting box reads at most this much of its response.
inline constexpr std::size_t kGreetingResponseBound = 65536;
// Header-first reading takes pieces of this size.
inline constexpr std::size_t kHeaderPiece = 8192;

// Catalogue GET, read whole: the body when the status is 200, it fits `max_body`
// and matches any Content-Length.
asio::awaitable<Result<std::string>> fetch_checked(WebHost host, std::string path, std::size_t max_body);

// Greeting POST: the whole response text (invalid UTF-8 replaced), unjudged.
asio::awaitable<Result<std::string>> post_form(WebHost host, std::string form_body);

// An update GET whose header has been read and whose status is 200. `body` holds
// the bytes that arrived with the header; the rest is still on `connection`.
struct OpenedResponse {
  std::unique_ptr<TlsConnection> connection;
  std::string header_text;
  std::string body;
};

// Header-first reading: "Update-Server hat die Verbindung beendet.",
// "Ungültige Antwort vom Update-Server." and "Update-Server antwortet: {line}"
// carry Stage::response.
asio::awaitable<Result<OpenedResponse>> open_update_get(WebHost host, std::string path);

// An update GET read to the end, its body cut at `max_body` bytes without an error.
asio::awaitable<Result<std::string>> fetch_update_body(WebHost host, std::string path, std::size_t max_body);

}  // namespace velmo::web_client
