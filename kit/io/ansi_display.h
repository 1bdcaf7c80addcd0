// The last stage of the output chain: every byte that has gone to the caller is shown on the
// local screen as a DOS ANSI terminal shows it. Plain bytes go to the local screen (pushing the
// line right while AVATAR insert mode is on); ESC [ parameters final-byte sequences move the
// cursor, clear, insert and delete lines and set the colour. After ESC [ the parameter bytes
// 0x30-0x3F and the intermediate bytes 0x20-0x2F are collected until a final byte 0x40-0x7E
// ends the sequence; a sequence with a private marker ('<' '=' '>' '?'), a ':' or an
// intermediate byte does nothing, as does a final byte not known here, so the mode settings that
// real art opens with (ESC [ ? 7 h, ESC [ = 7 h) leave no trace. Any other byte ends a sequence
// and is taken with it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kevo {

class Screen;

class AnsiDisplayStage {
 public:
  static constexpr int kMaxParameters = 100;
  static constexpr int kMaxParameterValue = 255;

  explicit AnsiDisplayStage(Screen& screen) : screen_(screen) {}
  AnsiDisplayStage(const AnsiDisplayStage&) = delete;
  AnsiDisplayStage& operator=(const AnsiDisplayStage&) = delete;

  // Shows one byte that the caller has been sent.
  void AnsiDisplay(std::uint8_t ch);
  // Shows each byte as above; a run of text outside a sequence goes to the screen in one step.
  void AnsiDisplay(std::string_view bytes);

 private:
  enum class State : std::uint8_t { kText, kEscape, kSequence };

  void Show(std::uint8_t ch);
  std::size_t TextAndSequences(std::string_view bytes);
  std::size_t SequenceBytes(std::string_view bytes);
  std::size_t WholeSequence(std::string_view bytes);
  void StartSequence();
  void BeginParameter();
  void Sequence(std::uint8_t ch);
  void AddDigit(int digit);
  void NextParameter();
  void Perform(std::uint8_t final_byte);
  void MoveCursor(std::uint8_t direction);
  void MoveCursorTo(int column, int row);
  void SelectGraphicRendition();
  // Parameter i (1-based, at most kMaxParameters); 0 when not given.
  int Parameter(int i) const { return i <= count_ ? parameters_[i - 1] : 0; }
  // Parameter 1 with a missing list read as 1, as the cursor and line commands read it.
  int Count() const;

  Screen& screen_;
  State state_ = State::kText;
  bool ignored_ = false;  // the sequence has a byte that makes it do nothing
  int count_ = 0;         // parameters begun; may pass kMaxParameters, whose extra ones are dropped
  std::array<std::uint8_t, kMaxParameters> parameters_{};  // the first count_ of them begun
  int saved_column_ = 0, saved_row_ = 0;
};

}  // namespace kevo
