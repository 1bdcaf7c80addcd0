// The door's standard output kept as the write calls it got, for tests and fuzzers that run the
// kit's routines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kit/io/output_sink.h"

namespace kevo {

class RecordedOutput : public OutputSink {
 public:
  void Write(std::string_view text) override { writes.emplace_back(text); }

  // Everything written, in order.
  std::string text() const {
    std::string all;
    for (const std::string& write : writes) all += write;
    return all;
  }

  std::vector<std::string> writes;  // one entry per write call
};

}  // namespace kevo
