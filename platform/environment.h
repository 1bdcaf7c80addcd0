// The environment port: the process's environment variables. Names compare exactly, as POSIX
// compares them; the BBS and the sysop set them in upper case (RA, COMSPEC, BMUFFIN).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kevo {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; nothing when it is unset.
  virtual std::optional<std::string> Get(std::string_view name) const = 0;
};

class ProcessEnvironment : public Environment {
 public:
  std::optional<std::string> Get(std::string_view name) const override;
};

}  // namespace kevo
