// Names for the cases of parameterised tests, so that each case is listed and reported by what
// it shows rather than by its number or the bytes of its parameter.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace kevo {

// The description as a test name: letters and digits kept, every other character '_'.
inline std::string CaseName(std::string_view what) {
  std::string name(what);
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

// The name generator for a table whose cases carry their description in `what`.
struct NamedByWhat {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.what);
  }
};

}  // namespace kevo
