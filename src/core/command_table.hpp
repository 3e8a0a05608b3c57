#pragma once

#include "core/json.hpp"
#include "core/outcome.hpp"

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velmo {

// Strict reader of one command's argument object. Every getter records the first
// missing or ill-typed key; the table rejects the call before the handler runs.
// Keys the command does not ask for are ignored.
class Args {
 public:
  Args(std::string_view command, const Json& object);

  std::string string(std::string_view key);
  bool boolean(std::string_view key);
  double number(std::string_view key);
  // The raw object under `key`, for commands that decode a record themselves.
  Json object(std::string_view key);
  // An object whose values are all strings.
  std::map<std::string, std::string> string_map(std::string_view key);

  // Lets a command reject a value that has the right JSON type but cannot be used.
  void reject(std::string_view key, std::string_view reason);

  const std::optional<std::string>& error() const { return error_; }

 private:
  const Json* find(std::string_view key, Json::value_t want, std::string_view type_text);

  std::string command_;
  const Json& object_;
  std::optional<std::string> error_;
};

// The work a decoded command does; it runs on the core's runtime.
using Job = std::function<asio::awaitable<Outcome>()>;

// Every command of the page, one entry each: name, decoder and handler. The
// prepare function reads its arguments through Args and returns the job; it must
// not change anything, because the job is dropped when decoding failed.
class CommandTable {
 public:
  using Prepare = std::function<Job(Args&)>;
  using Done = std::function<void(Outcome)>;

  void add(std::string name, Prepare prepare);
  bool contains(std::string_view name) const;

  // Decodes on the calling thread, then runs the job on `io`. `done` is called
  // exactly once: at once for a rejected call, else on a runtime thread.
  void invoke(asio::io_context& io, std::string_view name, const Json& args, Done done) const;

 private:
  std::map<std::string, Prepare, std::less<>> entries_;
};

}  // namespace velmo
