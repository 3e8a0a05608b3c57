#pragma once

#include "platform/user_key.hpp"

#include <memory>
#include <optional>
#include <string>

namespace velmo::test {

// A keyring the test can switch off: while `answering` is false every call fails
// as a silent Secret Service does. Several places may share one keyring.
struct FakeKeyring {
  bool answering = true;
  std::optional<std::string> stored;

  std::unique_ptr<platform::KeyPlace> place() {
    struct Place final : platform::KeyPlace {
      explicit Place(FakeKeyring& ring) : ring_(ring) {}
      platform::KeyRead read() override {
        if (!ring_.answering) return {std::nullopt, "Der Schlüsselbund antwortet nicht."};
        return {ring_.stored, std::nullopt};
      }
      std::optional<std::string> write(std::string_view key) override {
        if (!ring_.answering) return "Der Schlüsselbund antwortet nicht.";
        if (!ring_.stored) ring_.stored = std::string(key);
        return std::nullopt;
      }
      FakeKeyring& ring_;
    };
    return std::make_unique<Place>(*this);
  }
};

}  // namespace velmo::test
