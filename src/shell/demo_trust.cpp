#include "shell/demo_trust.hpp"

#include "velmo/build_settings.hpp"
#include "velmo/demo_settings.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velmo::shell {

namespace {

std::string demo_file(const char* name) { return std::string(settings::kDemoTrustDir) + "/" + name; }

}  // namespace

void trust_demo_authority_in_core() {
  if (settings::kDemoTrustDir.empty()) return;
  // The core's OpenSSL reads its trusted roots from here instead of the system's.
  setenv("SSL_CERT_FILE", demo_file("ca.pem").c_str(), 1);
}

void trust_demo_authority_in_view(WebKitWebContext* context) {
  if (settings::kDemoTrustDir.empty()) return;
  GError* error = nullptr;
  GTlsCertificate* certificate = g_tls_certificate_new_from_file(demo_file("server.pem").c_str(), &error);
  if (!certificate) {
    std::fprintf(stderr, "VelmoChat: Demo-Zertifikat nicht lesbar: %s\n", error ? error->message : "");
    if (error) g_error_free(error);
    return;
  }
  // The page's own requests (radio status, covers, stream) go to these hosts.
  for (const std::string_view host : {settings::kRadioHost, settings::kListenerApiHost, settings::kCommunityHost,
                                      settings::kStreamHost, settings::kStreamFallbackHost})
    webkit_web_context_allow_tls_certificate_for_host(context, certificate, std::string(host).c_str());
  g_object_unref(certificate);
}

}  // namespace velmo::shell
