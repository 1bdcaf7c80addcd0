// The door's standard output as the kit sees it: the plain console before start-up, the kit's text
// device afterwards, or whatever a test puts in its place.
#pragma once

#include <string_view>

namespace kevo {

// A text channel that takes the door's standard output.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  virtual void Write(std::string_view text) = 0;
};

}  // namespace kevo
