#pragma once

#include <string>
#include <utility>
#include <variant>

namespace velmo::web_client {

// Where an exchange failed. Callers put their own prefix in front of the system's
// text for some stages (the greeting box and the updater name the server).
enum class Stage {
  tls_setup,  // building the TLS configuration
  connect,    // name resolution or TCP connection
  handshake,  // TLS handshake, certificate validation included
  transfer,   // writing the request or reading the response
  response,   // the response itself is unusable; the message is final
};

struct Failure {
  Stage stage;
  std::string message;
};

// A value or the failure that prevented it.
template <class T>
class Result {
 public:
  // Only for frameworks that need a default; reads as an internal failure.
  Result() : state_(Failure{Stage::transfer, "kein Ergebnis"}) {}
  Result(T value) : state_(std::move(value)) {}
  Result(Failure failure) : state_(std::move(failure)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const Failure& failure() const { return std::get<1>(state_); }

 private:
  std::variant<T, Failure> state_;
};

}  // namespace velmo::web_client
