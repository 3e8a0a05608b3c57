#pragma once

// A small WebDriver client for WebKitWebDriver on loopback: one blocking HTTP
// request per command, JSON in and out. Enough to drive the program's one window
// the way the W3C protocol describes it, and nothing more.

#include "support/irc_peers.hpp"

#include <openssl/evp.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace velmo::test {

using WebJson = nlohmann::json;

// A failed command, with the driver's error code and message.
struct WebDriverError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One HTTP/1.1 request over a fresh loopback connection; the body of the answer.
inline WebJson webdriver_request(std::uint16_t port, const std::string& method, const std::string& path,
                                 const WebJson& body = nullptr, std::chrono::milliseconds limit = 60s) {
  LineSocket socket(connect_loopback(port));
  if (!socket.valid()) throw WebDriverError("WebDriver: cannot reach the driver");
  const std::string payload = body.is_null() ? "" : body.dump();
  socket.send_raw(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                  std::to_string(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload);
  // The answer is read whole: the driver closes the connection after it.
  std::string answer;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{socket.fd(), POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char chunk[65536];
    const ssize_t n = ::read(socket.fd(), chunk, sizeof chunk);
    if (n <= 0) break;
    answer.append(chunk, static_cast<std::size_t>(n));
    const auto head_end = answer.find("\r\n\r\n");
    if (head_end == std::string::npos) continue;
    const auto length_at = answer.find("Content-Length: ");
    if (length_at != std::string::npos && length_at < head_end) {
      const auto length = std::stoul(answer.substr(length_at + 16));
      if (answer.size() >= head_end + 4 + length) break;
    }
  }
  const auto head_end = answer.find("\r\n\r\n");
  if (head_end == std::string::npos) throw WebDriverError("WebDriver: no answer to " + method + " " + path);
  WebJson reply = WebJson::parse(answer.substr(head_end + 4), nullptr, false);
  if (reply.is_discarded() || !reply.contains("value"))
    throw WebDriverError("WebDriver: unreadable answer to " + path + ": " + answer.substr(0, 300));
  const WebJson& value = reply["value"];
  if (value.is_object() && value.contains("error"))
    throw WebDriverError("WebDriver " + path + ": " + value["error"].get<std::string>() + ": " +
                         value.value("message", std::string()));
  return value;
}

// WebKitWebDriver as a child on a free loopback port. The program it starts
// inherits this process's environment (data folders, trusted authorities).
class WebDriver {
 public:
  explicit WebDriver(const std::filesystem::path& log) {
    port_ = free_port();
    process_.start({"/usr/bin/WebKitWebDriver", "--port=" + std::to_string(port_)}, log);
    if (!wait_for_port(port_)) throw WebDriverError("WebKitWebDriver did not start");
  }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_ = 0;
  ChildProcess process_;
};

// One session: the program started with `args`, its one window driven.
class WebSession {
 public:
  // With `accept_insecure_certs` the driver lets the view load from hosts whose
  // certificate it does not trust (the test CA's), as a test may need; the
  // program's own trust is not changed by it.
  WebSession(const WebDriver& driver, const std::string& binary, const std::vector<std::string>& args,
             bool accept_insecure_certs = false)
      : port_(driver.port()) {
    const WebJson capabilities = {{"capabilities",
                                   {{"alwaysMatch",
                                     {{"acceptInsecureCerts", accept_insecure_certs},
                                      {"webkitgtk:browserOptions", {{"binary", binary}, {"args", args}}}}}}}};
    const WebJson value = webdriver_request(port_, "POST", "/session", capabilities);
    id_ = value.at("sessionId").get<std::string>();
  }
  WebSession(const WebSession&) = delete;
  ~WebSession() {
    if (!id_.empty()) try {
        close();
      } catch (const std::exception&) {
        // The program may be gone already; the driver forgets the session either way.
      }
  }

  // Ends the session; the program closes its window as if the user had.
  void close() {
    const std::string id = std::exchange(id_, "");
    webdriver_request(port_, "DELETE", "/session/" + id);
  }

  WebJson command(const std::string& method, const std::string& path, const WebJson& body = WebJson::object(),
                  std::chrono::milliseconds limit = 60s) {
    return webdriver_request(port_, method, "/session/" + id_ + path, method == "GET" ? WebJson() : body, limit);
  }

  // Runs a synchronous script body in the page; `arguments` are its arguments.
  WebJson script(const std::string& body, const WebJson& arguments = WebJson::array(),
                 std::chrono::milliseconds limit = 60s) {
    return command("POST", "/execute/sync", {{"script", body}, {"args", arguments}}, limit);
  }

  // Waits, polling, until the script expression holds. Never a fixed sleep: the
  // limit only bounds a run that has already failed.
  bool wait_for(const std::string& expression, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (script("return Boolean(" + expression + ");") == true) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The element matching a CSS selector; throws when there is none.
  std::string element(const std::string& css) {
    const WebJson found = command("POST", "/element", {{"using", "css selector"}, {"value", css}});
    return found.begin().value().get<std::string>();
  }
  // A real click through the window's input events.
  void click(const std::string& css) { command("POST", "/element/" + element(css) + "/click"); }
  void clear(const std::string& css) { command("POST", "/element/" + element(css) + "/clear"); }
  // Typed key by key through the window's input events.
  void type(const std::string& css, const std::string& text, std::chrono::milliseconds limit = 60s) {
    command("POST", "/element/" + element(css) + "/value", {{"text", text}}, limit);
  }

  WebJson window_rect() { return command("GET", "/window/rect"); }
  void set_window_rect(int width, int height) {
    command("POST", "/window/rect", {{"width", width}, {"height", height}});
  }

  // The view's picture as PNG bytes.
  std::string screenshot_png() {
    const std::string encoded = command("GET", "/screenshot").get<std::string>();
    return base64_decode(encoded);
  }

  const std::string& id() const { return id_; }

 private:
  static std::string base64_decode(const std::string& in) {
    std::string out(in.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(in.data()), static_cast<int>(in.size()));
    if (n < 0) throw WebDriverError("WebDriver: a screenshot that is no Base64");
    // The decoder counts the padding as zero bytes.
    out.resize(static_cast<std::size_t>(n) - (in.ends_with("==") ? 2 : in.ends_with("=") ? 1 : 0));
    return out;
  }

  std::uint16_t port_;
  std::string id_;
};

}  // namespace velmo::test
