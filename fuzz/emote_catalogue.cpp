// The emote catalogue scanner over a whole fetched document: every accepted
// entry has a valid code and an image name that cannot leave the cache, and the
// image location always points at the community's web host.
#include "emotes/catalogue_scanner.hpp"
#include "emotes/image_name.hpp"
#include "fuzz_check.hpp"
#include "irc/line_codec.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmo;
  using velmo::fuzz::require;
  const std::string_view document = velmo::fuzz::as_text(data, size);

  const auto table = emotes::scan_emote_table(document);
  if (table.ok()) {
    require(!table.value().empty() && table.value().size() <= emotes::kMaxEmotes,
            "a table has 1 to kMaxEmotes entries");
    for (const auto& [code, file] : table.value()) {
      require(emotes::is_valid_emote_code(code) && is_valid_utf8(code), "codes are valid");
      require(emotes::is_valid_image_name(file), "file names are valid image names");
      require(file.find('/') == std::string::npos && !file.starts_with('.'), "a file name never leaves its folder");
    }
  }

  const std::string location = emotes::emoji_location(document, "www.velmochat.de", "velmochat.de");
  require(location.starts_with("https://") && location.ends_with('/'), "the location is an https folder");
  const std::string_view host = std::string_view(location).substr(8, location.find('/', 8) - 8);
  require(host == "velmochat.de" || host.ends_with(".velmochat.de"), "the location stays on the community domain");
  require(location.find("..") == std::string::npos, "the location never climbs up");

  // The image-name rule on its own: what it accepts is one plain file name.
  if (emotes::is_valid_image_name(document))
    require(document.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
                !document.starts_with('.') && document.find("..") == std::string_view::npos,
            "a valid image name is one plain file name");
  return 0;
}
