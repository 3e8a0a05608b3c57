#pragma once

#include "core/json.hpp"

#include <string>
#include <utility>

namespace velmo {

// What a command ends with: a JSON result, or one German text for the user.
class Outcome {
 public:
  // A null result; asio needs this to hand over a result of a job that threw.
  Outcome() : Outcome(nullptr, {}, false) {}

  static Outcome ok(Json value = nullptr) { return Outcome(std::move(value), {}, false); }
  static Outcome fail(std::string text) { return Outcome(nullptr, std::move(text), true); }

  bool failed() const { return failed_; }
  const Json& value() const { return value_; }
  const std::string& error() const { return error_; }

 private:
  Outcome(Json value, std::string error, bool failed)
      : value_(std::move(value)), error_(std::move(error)), failed_(failed) {}

  Json value_;
  std::string error_;
  bool failed_;
};

}  // namespace velmo
