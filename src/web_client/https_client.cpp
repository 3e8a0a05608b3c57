/*
 * Runs complete HTTPS exchanges, each on a new connection that carries a single request.
 * connect_and_send opens the connection and writes the request, then each function reads in its
 * own way: whole and checked, whole and unjudged, or header first. open_update_get hands the live
 * connection to its caller, and fetch_update_body builds on it to collect a bounded body. Failures
 * from the connection are passed up unchanged.
 */
#include "web_client/https_client.hpp"

#include "core/json.hpp"
#include "web_client/http_text.hpp"

namespace velmo::web_client {

namespace {

// Connects and sends `request`: the start of every exchange.
asio::awaitable<Result<std::unique_ptr<TlsConnection>>> connect_and_send(const WebHost& host,
                                                                         const std::string& request) {
  // Both parameters are references held across suspension, so callers must await this in the same
  // expression that creates the request text.
  auto opened = co_await TlsConnection::open(host.host, host.port);
  if (!opened.ok()) co_return opened.failure();
  if (auto failed = co_await opened.value()->write_all(request)) co_return *failed;
  co_return std::move(opened.value());
}

}  // namespace

asio::awaitable<Result<std::string>> fetch_checked(WebHost host, std::string path, std::size_t max_body) {
  auto connection = co_await connect_and_send(host, catalogue_get_request(host.host, path));
  if (!connection.ok()) co_return connection.failure();
  std::string response;
  // Reading stops at the bound without an error, so the extra room lets parse_checked_response see
  // an oversized body. With `max_body` 1000 and a 300-byte header, up to 66236 body bytes can
  // arrive, and more than 1000 are rejected.
  if (auto failed = co_await connection.value()->read_to_end(response, max_body + kHeaderRoom)) co_return *failed;
  // Closes the connection before parsing, as nothing more is read from it.
  connection.value().reset();
  co_return parse_checked_response(response, max_body);
}

asio::awaitable<Result<std::string>> post_form(WebHost host, std::string form_body) {
  auto connection = co_await connect_and_send(host, greeting_post_request(host.host, form_body));
  if (!connection.ok()) co_return connection.failure();
  std::string response;
  if (auto failed = co_await connection.value()->read_to_end(response, kGreetingResponseBound)) co_return *failed;
  co_return to_valid_utf8(response);
}

asio::awaitable<Result<OpenedResponse>> open_update_get(WebHost host, std::string path) {
  auto connection = co_await connect_and_send(host, update_get_request(host.host, path));
  if (!connection.ok()) co_return connection.failure();
  std::string buffer;
  std::optional<std::size_t> end;
  while (!end) {
    auto got = co_await connection.value()->read_some(buffer, kHeaderPiece);
    if (!got.ok()) co_return got.failure();
    // The whole buffer is searched again after each piece, so an end marker split across two
    // pieces is found. The size limit comes later, so a header completed by the piece that crosses
    // it still counts.
    if (buffer.size() >= 4) end = header_end(buffer);
    if (end) break;
    if (got.value() == 0) co_return Failure{Stage::response, "Update-Server hat die Verbindung beendet."};
    if (buffer.size() > kHeaderRoom) co_return Failure{Stage::response, "Ungültige Antwort vom Update-Server."};
  }
  OpenedResponse opened;
  opened.header_text = to_valid_utf8(std::string_view(buffer).substr(0, *end));
  const std::string_view line = status_line(opened.header_text);
  if (!status_is_ok(line))
    co_return Failure{Stage::response, "Update-Server antwortet: " + status_line_for_message(line)};
  // These bytes have already left the connection and cannot be read again, so the caller must put
  // them before the rest.
  opened.body = buffer.substr(*end);
  opened.connection = std::move(connection.value());
  co_return std::move(opened);
}

asio::awaitable<Result<std::string>> fetch_update_body(WebHost host, std::string path, std::size_t max_body) {
  auto opened = co_await open_update_get(std::move(host), std::move(path));
  if (!opened.ok()) co_return opened.failure();
  std::string body = std::move(opened.value().body);
  // One header piece may already bring more than `max_body` bytes; after the cut, read_to_end
  // finds the bound reached and reads nothing.
  if (body.size() > max_body) body.resize(max_body);
  if (auto failed = co_await opened.value().connection->read_to_end(body, max_body)) co_return *failed;
  co_return std::move(body);
}

}  // namespace velmo::web_client
