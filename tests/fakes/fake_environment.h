// Environment variables set by the test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/environment.h"

namespace kevo {

// Answers lookups from a map that Set and Unset change, so the process's real environment is never
// read. A name that isn't set gives nothing, while one set to an empty string gives that empty
// string.
class FakeEnvironment : public Environment {
 public:
  void Set(std::string name, std::string value) { variables_[std::move(name)] = std::move(value); }
  void Unset(const std::string& name) { variables_.erase(name); }

  std::optional<std::string> Get(std::string_view name) const override {
    auto found = variables_.find(std::string(name));
    if (found == variables_.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, std::string> variables_;
};

}  // namespace kevo
