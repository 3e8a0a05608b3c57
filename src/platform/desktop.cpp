/*
 * Wraps GIO and fontconfig calls and returns plain C++ values, so callers have no library objects
 * to free.
 */
#include "platform/desktop.hpp"

#include <fontconfig/fontconfig.h>
#include <gio/gio.h>

namespace velmo::platform {

std::optional<std::string> launch_default_for_uri(const std::string& uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return std::nullopt;
  // Copied before g_clear_error() frees the message it comes from.
  std::string reason = error && error->message ? error->message : "unbekannter Fehler";
  g_clear_error(&error);
  return reason;
}

std::vector<std::string> font_family_names() {
  std::vector<std::string> names;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
  // The null configuration selects fontconfig's current one. If the pattern or the field set is
  // missing, fonts stays null and the result is an empty list.
  FcFontSet* fonts = pattern && fields ? FcFontList(nullptr, pattern, fields) : nullptr;
  for (int i = 0; fonts && i < fonts->nfont; ++i) {
    // Points into memory the font set owns, hence the copy into names before the set is destroyed.
    FcChar8* family = nullptr;
    // The first family is the font's own name; further ones are translations.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family)
      names.emplace_back(reinterpret_cast<const char*>(family));
  }
  if (fonts) FcFontSetDestroy(fonts);
  if (fields) FcObjectSetDestroy(fields);
  if (pattern) FcPatternDestroy(pattern);
  return names;
}

}  // namespace velmo::platform
