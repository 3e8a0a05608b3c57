// The HTTP response reader of the web client: header end, status line, the
// Content-Length rule and the body bound.
#include "fuzz_check.hpp"
#include "web_client/http_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmo::web_client;
  using velmo::fuzz::require;
  const std::string_view response = velmo::fuzz::as_text(data, size);
  constexpr std::size_t kMaxBody = 4096;

  const auto end = header_end(response);
  if (end) {
    require(*end >= 4 && *end <= response.size(), "the header end lies in the response");
    require(response.substr(*end - 4, 4) == "\r\n\r\n", "the header ends with an empty line");
    const std::string_view header = response.substr(0, *end);
    (void)status_is_ok(status_line(header));
    (void)status_line_for_message(status_line(header));
    if (const auto length = content_length(header)) (void)length;
  }
  (void)parse_unsigned_decimal(response.substr(0, 24));

  const auto checked = parse_checked_response(response, kMaxBody);
  if (checked.ok()) {
    require(end.has_value(), "an accepted response has a header");
    require(checked.value().size() <= kMaxBody, "an accepted body is within its bound");
    require(response.ends_with(checked.value()), "the body is the end of the response");
  }
  return 0;
}
