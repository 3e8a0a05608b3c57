// The release listing of an update channel and the version rule: only exact
// installer names count, each version once, newest first.
#include "update/release_listing.hpp"
#include "fuzz_check.hpp"
#include "update/version.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmo::update;
  using velmo::fuzz::require;
  const std::string_view html = velmo::fuzz::as_text(data, size);
  constexpr std::string_view kSuffix = "-x86_64.run";

  const auto releases = parse_release_listing(html, kSuffix);
  for (std::size_t i = 0; i < releases.size(); ++i) {
    const auto& name = releases[i].file_name;
    require(name.starts_with(kInstallerPrefix) && name.ends_with(kSuffix), "only installer names count");
    const std::string_view middle =
        std::string_view(name).substr(kInstallerPrefix.size(), name.size() - kInstallerPrefix.size() - kSuffix.size());
    require(parse_version(middle) == releases[i].version, "the listed version is the name's");
    if (i > 0) require(releases[i - 1].version > releases[i].version, "newest first, each version once");
  }

  if (const auto version = parse_version(html)) {
    require(parse_version(to_string(*version)) == version, "a version survives its text form");
    require(html.size() <= 20, "a version is at most three six-digit parts");
  }
  return 0;
}
