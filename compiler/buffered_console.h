// bm_comp's console: collects the text and hands it on at each line end and when a block has
// gathered, so that the per-item progress lines do not cost a system call each.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/compiler.h"

namespace kevo {

class BufferedConsole : public CompilerConsole {
 public:
  using Sink = std::function<void(std::string_view)>;

  explicit BufferedConsole(Sink sink) : sink_(std::move(sink)) {}
  ~BufferedConsole() override { Flush(); }
  BufferedConsole(const BufferedConsole&) = delete;
  BufferedConsole& operator=(const BufferedConsole&) = delete;

  void Write(std::string_view text) override {
    pending_.append(text);
    if (text.find('\n') != std::string_view::npos || pending_.size() >= kBlock) Flush();
  }
  void Flush() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 4096;

  Sink sink_;
  std::string pending_;
};

}  // namespace kevo
