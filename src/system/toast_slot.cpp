/*
 * Holds at most one waiting notification and a flag for its worker, both under one mutex. A submit
 * fills or overwrites the slot and claims the flag if it was clear; the worker then takes until
 * nothing is left, which releases the flag.
 */
#include "system/toast_slot.hpp"

#include "core/text.hpp"

#include <utility>

namespace velmo::system {

std::string cut_characters(std::string_view text, std::size_t max_chars) {
  return std::string(first_characters(text, max_chars));
}

ToastText toast_text(const PendingToast& pending) {
  if (pending.count < 2) return {pending.title, pending.body};
  // The prefix counts towards the limit: "(4 Meldungen) " takes 14 characters and leaves 186 of
  // 200.
  const std::string prefixed = "(" + std::to_string(pending.count) + " Meldungen) " + pending.body;
  return {pending.title, cut_characters(prefixed, kToastBodyChars)};
}

bool ToastSlot::submit(std::string_view title, std::string_view body) {
  std::string cut_title = cut_characters(title, kToastTitleChars);
  std::string cut_body = cut_characters(body, kToastBodyChars);
  std::lock_guard lock(mutex_);
  if (pending_) {
    pending_->title = std::move(cut_title);
    pending_->body = std::move(cut_body);
    ++pending_->count;
  } else {
    pending_ = PendingToast{std::move(cut_title), std::move(cut_body), 1};
  }
  if (worker_running_) return false;
  // Claimed under the lock, so two simultaneous calls cannot both start a worker.
  worker_running_ = true;
  return true;
}

std::optional<PendingToast> ToastSlot::take() {
  std::lock_guard lock(mutex_);
  if (!pending_) {
    worker_running_ = false;
    return std::nullopt;
  }
  return std::exchange(pending_, std::nullopt);
}

bool ToastSlot::worker_running() {
  std::lock_guard lock(mutex_);
  return worker_running_;
}

}  // namespace velmo::system
