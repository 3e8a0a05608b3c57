/*
 * Builds the request texts and judges the responses as plain string work, without touching a
 * connection. The three request functions share request_head and differ in method, HTTP version
 * and header list. On the way back, header_end splits head from body, status_line and status_is_ok
 * judge the head, and content_length supplies the size to compare. parse_checked_response runs
 * these steps in order on a complete response, while header-first readers call the pieces
 * themselves.
 */
#include "web_client/http_text.hpp"

#include "core/json.hpp"
#include "core/text.hpp"
#include "velmo/build_settings.hpp"

#include <initializer_list>
#include <vector>

namespace velmo::web_client {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// Splits at runs of Unicode white space, as the status line is judged.
std::vector<std::u32string> words(std::string_view text) {
  std::vector<std::u32string> out;
  std::u32string word;
  for (char32_t c : decode_utf8(text)) {
    if (is_unicode_space(c)) {
      if (!word.empty()) out.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is emptied before the next word is
      // collected.
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // Text that does not end in white space still has its last word pending here.
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// Holds views only. The temporaries behind them, such as the result of user_agent(), live until
// the full expression calling request_head ends, so a Header must not be kept longer.
struct Header {
  std::string_view name;
  std::string_view value;
};

// The request line, Host, `headers` in the order given, "Connection: close" and
// the blank line that ends the head. Callers list the User-Agent among `headers`:
// the form post sends it after its body headers, the downloads before theirs.
std::string request_head(std::string_view method, std::string_view target, std::string_view version,
                         std::string_view host, std::initializer_list<Header> headers) {
  std::string r;
  r.append(method).append(" ").append(target).append(" ").append(version).append(kCrlf);
  r.append("Host: ").append(host).append(kCrlf);
  for (const Header& header : headers) r.append(header.name).append(": ").append(header.value).append(kCrlf);
  r.append("Connection: close").append(kCrlf);
  r.append(kCrlf);
  return r;
}

}  // namespace

std::string user_agent() { return "VelmoChat/" + std::string(settings::kVersion); }

std::string catalogue_get_request(std::string_view host, std::string_view path) {
  return request_head("GET", path, "HTTP/1.0", host,
                      {{"User-Agent", user_agent()}, {"Accept-Encoding", "identity"}, {"Cache-Control", "no-cache"}});
}

std::string greeting_post_request(std::string_view host, std::string_view form_body) {
  // Content-Length counts the bytes of `form_body`, which is appended unchanged after the blank
  // line; altering the body after this point would break the match.
  std::string r = request_head("POST", "/gbentry.php", "HTTP/1.1", host,
                               {{"Content-Type", "application/x-www-form-urlencoded"},
                                {"Content-Length", std::to_string(form_body.size())},
                                {"User-Agent", user_agent()}});
  r.append(form_body);
  return r;
}

std::string update_get_request(std::string_view host, std::string_view path) {
  return request_head("GET", path, "HTTP/1.0", host, {{"User-Agent", user_agent()}, {"Accept-Encoding", "identity"}});
}

std::optional<std::size_t> header_end(std::string_view bytes) {
  const auto at = bytes.find("\r\n\r\n");
  if (at == std::string_view::npos) return std::nullopt;
  return at + 4;
}

std::string_view status_line(std::string_view header_text) {
  // Without a line feed, find returns npos and substr yields the whole text. The result is a view
  // into `header_text`, which must outlive it.
  std::string_view line = header_text.substr(0, header_text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

bool status_is_ok(std::string_view line) {
  const auto parts = words(line);
  // The reason phrase is optional: "HTTP/1.1 200" passes, while "HTTP/1.1 2000 OK" does not
  // because the whole word is compared.
  return parts.size() >= 2 && parts[1] == U"200";
}

std::string status_line_for_message(std::string_view line) { return std::string(trim_unicode(line)); }

std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned arithmetic would wrap silently. With value
    // 1844674407370955161, digit 5 still fits and gives UINT64_MAX, while digit 6 lowers the limit
    // to 1844674407370955160 and is refused.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::uint64_t> content_length(std::string_view header_text) {
  while (!header_text.empty()) {
    const auto newline = header_text.find('\n');
    const std::string_view line = header_text.substr(0, newline);
    // Moves on before the line is judged, so that each `continue` below makes progress and the
    // loop ends.
    header_text = newline == std::string_view::npos ? std::string_view() : header_text.substr(newline + 1);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    if (!equals_ascii_nocase(trim_unicode(line.substr(0, colon)), "content-length")) continue;
    if (auto value = parse_unsigned_decimal(trim_unicode(line.substr(colon + 1)))) return value;
  }
  return std::nullopt;
}

Result<std::string> parse_checked_response(std::string_view response, std::size_t max_body) {
  // The end is sought in the raw bytes because replacing invalid sequences can change the length;
  // an offset taken from the repaired text would cut the body in the wrong place.
  const auto end = header_end(response);
  if (!end) return Failure{Stage::response, "Ungültige Antwort"};
  // Header bytes may be in any encoding; invalid sequences become U+FFFD.
  const std::string header_text = to_valid_utf8(response.substr(0, *end));
  const std::string_view body = response.substr(*end);
  const std::string_view line = status_line(header_text);
  if (!status_is_ok(line)) return Failure{Stage::response, "Server antwortet: " + status_line_for_message(line)};
  if (body.size() > max_body) return Failure{Stage::response, "Antwort zu groß"};
  // A response without a usable Content-Length is accepted at whatever size arrived. With one, the
  // sizes must be equal: 100 announced and 80 received fails, and so does 120 received.
  if (const auto announced = content_length(header_text); announced && *announced != body.size())
    return Failure{Stage::response, "Antwort unvollständig"};
  return std::string(body);
}

}  // namespace velmo::web_client
