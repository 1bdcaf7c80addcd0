// How the sysop's programs report a failure: a call gives back its value or the reason it has
// none, and a call with nothing to give back is done or gives the reason it is not. The reason is
// one line for the sysop, without the program's name ("cannot open DOOR32.SYS: No such file or
// directory"); the caller adds what it knows ("line 9 (minutes left): ...") and says it.
//
//   ValueOrReason<HostDropFile> host = ReadHostDropFile(files, path);
//   if (!host) return Fail(host.reason());
//
// A failure passes up unchanged as host.failure(). Absence that is no failure (a record the host
// did not write, an option not given) stays a std::optional.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace kevo {

// Why a call failed.
struct Reason {
  std::string text;
};

template <typename T>
class [[nodiscard]] ValueOrReason {
 public:
  ValueOrReason(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  // Anything that converts to the value ("a text", std::nullopt), as a return statement gives it.
  template <std::convertible_to<T> From>
  ValueOrReason(From&& from) : outcome_(std::in_place_index<0>, std::forward<From>(from)) {}
  ValueOrReason(Reason reason) : outcome_(std::in_place_index<1>, std::move(reason)) {}

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }

  // The value; only when ok().
  T& operator*() & { return std::get<0>(outcome_); }
  const T& operator*() const& { return std::get<0>(outcome_); }
  T&& operator*() && { return std::get<0>(std::move(outcome_)); }
  T* operator->() { return &std::get<0>(outcome_); }
  const T* operator->() const { return &std::get<0>(outcome_); }

  // Why there is no value; only when not ok().
  const std::string& reason() const { return std::get<1>(outcome_).text; }
  Reason failure() const { return std::get<1>(outcome_); }

 private:
  std::variant<T, Reason> outcome_;
};

class [[nodiscard]] DoneOrReason {
 public:
  DoneOrReason() = default;
  DoneOrReason(Reason reason) : failure_(std::move(reason)) {}

  bool ok() const { return !failure_; }
  explicit operator bool() const { return ok(); }

  // Why it was not done; only when not ok().
  const std::string& reason() const { return failure_.value().text; }
  Reason failure() const { return failure_.value(); }

 private:
  std::optional<Reason> failure_;
};

inline DoneOrReason Done() {
  return {};
}

}  // namespace kevo
