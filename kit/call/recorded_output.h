// The door's standard output kept as text, for tests and fuzzers that run the kit's routines.
#pragma once

#include <string>
#include <string_view>

#include "kit/io/output_sink.h"
#include "kit/kit.h"

namespace kevo {

class RecordedOutput : public OutputSink {
 public:
  void Write(std::string_view text) override { text_ += text; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace kevo
