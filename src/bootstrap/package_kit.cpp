#include "bootstrap/package_kit.hpp"

#include <gio/gio.h>

namespace velmo::bootstrap {

namespace {

PackageKitResult call_modify(const char* method, const std::vector<std::string>& names) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return {PackageKitResult::Outcome::no_service, {}};
  }
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
  for (const auto& name : names) g_variant_builder_add(&list, "s", name.c_str());
  // No parent window exists yet (0); "hide-finished" keeps the service's own
  // windows from lingering after the installation.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.PackageKit", "/org/freedesktop/PackageKit", "org.freedesktop.PackageKit.Modify", method,
      g_variant_new("(uass)", 0u, &list, "hide-finished"), nullptr, G_DBUS_CALL_FLAGS_NONE, G_MAXINT, nullptr, &error);
  g_object_unref(bus);
  if (reply) {
    g_variant_unref(reply);
    return {PackageKitResult::Outcome::installed, {}};
  }
  PackageKitResult result;
  gchar* remote = g_dbus_error_get_remote_error(error);
  const std::string name = remote ? remote : "";
  g_free(remote);
  g_dbus_error_strip_remote_error(error);
  result.detail = error->message;
  g_clear_error(&error);
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownObject") {
    result.outcome = PackageKitResult::Outcome::no_service;
  } else if (name.ends_with(".Cancelled") || name.ends_with(".Forbidden") || name.ends_with(".NotAuthorized")) {
    result.outcome = PackageKitResult::Outcome::refused;
  } else {
    result.outcome = PackageKitResult::Outcome::failed;
  }
  return result;
}

}  // namespace

PackageKitResult install_package_names(const std::vector<std::string>& packages) {
  return call_modify("InstallPackageNames", packages);
}

PackageKitResult install_gstreamer_resources(const std::vector<std::string>& resources) {
  return call_modify("InstallGStreamerResources", resources);
}

}  // namespace velmo::bootstrap
