#include "core/command_table.hpp"

#include <asio/co_spawn.hpp>

#include <exception>
#include <stdexcept>

namespace velmo {

Args::Args(std::string_view command, const Json& object) : command_(command), object_(object) {
  if (!object_.is_object() && !object_.is_null())
    error_ = "Ungültige Argumente für " + command_ + ": ein JSON-Objekt wird erwartet.";
}

const Json* Args::find(std::string_view key, Json::value_t want, std::string_view type_text) {
  if (error_) return nullptr;
  if (!object_.is_object()) {
    reject(key, "fehlt");
    return nullptr;
  }
  const auto it = object_.find(key);
  if (it == object_.end()) {
    reject(key, "fehlt");
    return nullptr;
  }
  const bool number_wanted = want == Json::value_t::number_float;
  if (number_wanted ? !it->is_number() : it->type() != want) {
    reject(key, std::string("muss ") + std::string(type_text) + " sein");
    return nullptr;
  }
  return &*it;
}

std::string Args::string(std::string_view key) {
  const Json* v = find(key, Json::value_t::string, "eine Zeichenkette");
  return v ? v->get<std::string>() : std::string();
}

bool Args::boolean(std::string_view key) {
  const Json* v = find(key, Json::value_t::boolean, "ein Wahrheitswert");
  return v ? v->get<bool>() : false;
}

double Args::number(std::string_view key) {
  const Json* v = find(key, Json::value_t::number_float, "eine Zahl");
  return v ? v->get<double>() : 0.0;
}

Json Args::object(std::string_view key) {
  const Json* v = find(key, Json::value_t::object, "ein Objekt");
  return v ? *v : Json::object();
}

std::map<std::string, std::string> Args::string_map(std::string_view key) {
  std::map<std::string, std::string> out;
  const Json* v = find(key, Json::value_t::object, "ein Objekt");
  if (!v) return out;
  for (const auto& [name, value] : v->items()) {
    if (!value.is_string()) {
      reject(key, "darf nur Zeichenketten enthalten");
      return {};
    }
    out.emplace(name, value.get<std::string>());
  }
  return out;
}

void Args::reject(std::string_view key, std::string_view reason) {
  if (!error_)
    error_ = "Ungültiges Argument „" + std::string(key) + "“ für " + command_ + ": " + std::string(reason) + ".";
}

void CommandTable::add(std::string name, Prepare prepare) {
  if (!entries_.emplace(std::move(name), std::move(prepare)).second) throw std::logic_error("command registered twice");
}

bool CommandTable::contains(std::string_view name) const { return entries_.find(name) != entries_.end(); }

void CommandTable::invoke(asio::io_context& io, std::string_view name, const Json& args, Done done) const {
  const auto it = entries_.find(name);
  if (it == entries_.end()) {
    done(Outcome::fail("Unbekannter Befehl: " + to_valid_utf8(name)));
    return;
  }
  Args reader(name, args);
  Job job = it->second(reader);
  if (reader.error()) {
    done(Outcome::fail(*reader.error()));
    return;
  }
  asio::co_spawn(io, std::move(job),
                 [done = std::move(done), command = std::string(name)](std::exception_ptr error, Outcome outcome) {
                   if (!error) {
                     done(std::move(outcome));
                     return;
                   }
                   // A handler that throws is a bug; the page still gets an answer.
                   try {
                     std::rethrow_exception(error);
                   } catch (const std::exception& e) {
                     done(Outcome::fail("Interner Fehler in " + command + ": " + e.what()));
                   } catch (...) {
                     done(Outcome::fail("Interner Fehler in " + command + "."));
                   }
                 });
}

}  // namespace velmo
