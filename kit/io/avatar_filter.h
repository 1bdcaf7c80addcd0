// The first stage of the output chain: AVATAR commands that the door writes are collected here,
// performed on the local screen and forwarded to the caller as they are; every other character
// goes on to the macro stage. The repeat-pattern command ^V^Y is the exception: its pattern is
// written again through the text device, so both screens get the repeated characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/byte_set.h"

namespace kevo {

class Fossil;
class OutputSink;
class Screen;

class AvatarFilterStage {
 public:
  static constexpr std::size_t kSequenceCapacity = 255;
  // A ^V^Y pattern longer than this cannot be collected with its header and count.
  static constexpr std::size_t kLongestPattern = kSequenceCapacity - 4;

  // `chain` is the output whose chain this stage heads: the text device.
  AvatarFilterStage(Screen& screen, Fossil& fossil, OutputSink& chain)
      : screen_(screen), fossil_(fossil), chain_(&chain) {
    sequence_.reserve(kSequenceCapacity);
  }
  AvatarFilterStage(const AvatarFilterStage&) = delete;
  AvatarFilterStage& operator=(const AvatarFilterStage&) = delete;

  // Takes one character the door writes and returns what goes on to the macro stage: the
  // character itself, nothing while it belongs to a command, or the bytes of a command given up.
  std::string AvatarFilter(std::uint8_t ch);
  // The bytes that start a command (^L, ^V, ^Y); while no command is being collected
  // (PassesOthers) every other byte goes on unchanged.
  static constexpr ByteSet kCommandStarts{"\x0c\x16\x19"};
  bool PassesOthers() const { return sequence_.empty(); }

  // Puts another chain in the text device's place, such as a test's chain without a macro stage.
  void HeadChain(OutputSink& chain) { chain_ = &chain; }

 private:
  // The length at which the collected command is complete; 0 while that is not known yet.
  std::size_t CompleteLength() const;
  // True when the collected bytes can never become a command and go on as text.
  bool Abandoned() const;
  void Perform(const std::string& command);
  void PerformVideoCommand(const std::string& command);
  void ScrollArea(const std::string& command);
  void FillArea(std::uint8_t attribute, std::uint8_t ch, int rows, int columns);
  void DeleteCharacter();
  void RepeatPattern(const std::string& command);

  Screen& screen_;
  Fossil& fossil_;
  OutputSink* chain_;       // where a ^V^Y pattern is written again
  std::string sequence_;    // the command being collected
  bool repeating_ = false;  // a ^V^Y pattern is being written
};

}  // namespace kevo
