/*
 * Serves custom URI schemes to WebKit from plain functions that map a path to a status, headers
 * and a body. register_scheme gives WebKit a heap copy of the responder as user data; respond gets
 * it back with each request and turns its answer into a WebKit response. emote_responder builds
 * one such function on top of the emote image directory.
 */
#include "shell/schemes.hpp"

#include "emotes/emote_responder.hpp"

#include <libsoup/soup.h>

namespace velmo::shell {

namespace {

void respond(WebKitURISchemeRequest* request, gpointer data) {
  const auto& responder = *static_cast<SchemeResponder*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A string_view can't be built from a null pointer, so a missing path is passed on as an empty
  // one.
  AssetResponse answer = responder(path ? path : "");

  // The stream owns the body and frees it when WebKit is done with it.
  auto* body = new std::string(std::move(answer.body));
  const auto size = body->size();
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  // The stream holds its own reference to the bytes, so the body lives as long as the stream needs
  // it.
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  // Setting headers replaces all of them, Content-Type included, so it is among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes over the headers, which is why they are not released below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_scheme(WebKitWebContext* context, const char* scheme, SchemeResponder responder) {
  // The callback frees the responder when WebKit drops the registration; whatever the responder
  // captured must stay valid until then.
  webkit_web_context_register_uri_scheme(context, scheme, respond, new SchemeResponder(std::move(responder)),
                                         [](gpointer p) { delete static_cast<SchemeResponder*>(p); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

SchemeResponder emote_responder(emotes::EmoteConfig config) {
  return [config = std::move(config)](std::string_view path) {
    emotes::EmoteAnswer answer = emotes::respond_emote(path, config.image_dir());
    AssetResponse response;
    response.status = answer.status;
    response.headers = std::move(answer.headers);
    response.body = std::move(answer.body);
    return response;
  };
}

}  // namespace velmo::shell
