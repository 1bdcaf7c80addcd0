// bm_comp's console: collects the text and hands it on at each line end and when a block has
// gathered, so that the per-item progress lines do not cost a system call each. Warnings go to a
// sink of their own, after what was collected before them, broken to fit 80 columns.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "common/command_line.h"
#include "compiler/compiler.h"

namespace kevo {

class BufferedConsole : public CompilerConsole {
 public:
  using Sink = std::function<void(std::string_view)>;

  // `terminal`: the lines reach a terminal (see CompilerConsole::OverwritesLines).
  BufferedConsole(Sink sink, Sink warnings, bool terminal)
      : sink_(std::move(sink)), warnings_(std::move(warnings)), terminal_(terminal) {}
  ~BufferedConsole() override { Flush(); }
  BufferedConsole(const BufferedConsole&) = delete;
  BufferedConsole& operator=(const BufferedConsole&) = delete;

  void Write(std::string_view text) override {
    pending_.append(text);
    if (text.find('\n') != std::string_view::npos || pending_.size() >= kBlock) Flush();
  }
  void Warn(std::string_view line) override {
    Flush();
    warnings_(WrapText(line, kConsoleColumns, 4));
  }
  bool OverwritesLines() const override { return terminal_; }
  void Flush() {
    if (!pending_.empty()) sink_(pending_);
    pending_.clear();
  }

 private:
  static constexpr std::size_t kBlock = 4096;

  Sink sink_;
  Sink warnings_;
  bool terminal_;
  std::string pending_;
};

}  // namespace kevo
