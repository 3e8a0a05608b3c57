/*
 * Extracts installer releases from the HTML of a directory page by plain text search, without an
 * HTML parser. Links that fail a test are skipped; the rest are sorted by version and thinned to
 * one per version.
 */
#include "update/release_listing.hpp"

#include <algorithm>

namespace velmo::update {

std::vector<Release> parse_release_listing(std::string_view html, std::string_view suffix) {
  constexpr std::string_view kHref = "href=\"";
  std::vector<Release> releases;
  auto at = html.find(kHref);
  while (at != std::string_view::npos) {
    const auto start = at + kHref.size();
    const auto next = html.find(kHref, start);
    const std::string_view piece = html.substr(start, next == std::string_view::npos ? next : next - start);
    // Advanced before the checks, so that each continue below moves on to the next link.
    at = next;
    const auto quote = piece.find('"');
    if (quote == std::string_view::npos) continue;
    const std::string_view link = piece.substr(0, quote);
    if (link.substr(0, kInstallerPrefix.size()) != kInstallerPrefix) continue;
    std::string_view rest = link.substr(kInstallerPrefix.size());
    // A rest equal to the suffix alone is refused too, as it leaves no version to parse.
    if (rest.size() <= suffix.size() || rest.substr(rest.size() - suffix.size()) != suffix) continue;
    rest.remove_suffix(suffix.size());
    if (const auto version = parse_version(rest)) releases.push_back({*version, std::string(link)});
  }
  // Newest first; of equal versions the first listed stays.
  std::stable_sort(releases.begin(), releases.end(),
                   [](const Release& a, const Release& b) { return a.version > b.version; });
  // unique drops only neighbours, which is why the sort must come first.
  releases.erase(std::unique(releases.begin(), releases.end(),
                             [](const Release& a, const Release& b) { return a.version == b.version; }),
                 releases.end());
  return releases;
}

}  // namespace velmo::update
