// The Door's operations, each a call of the kit behind it. Whatever the kit does to end the call
// inside one (a lost carrier, the time used up, the sysop's keys) ends the process there, through
// the exit handler.
#include <algorithm>
#include <limits>
#include <string>

#include "api/data_file_access.h"
#include "api/door_call.h"
#include "common/text.h"
#include "common/timers.h"
#include "kit/call/display_files.h"
#include "kit/call/exit_info.h"
#include "kit/call/log.h"
#include "kit/call/node_files.h"
#include "kit/control/call_watch.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/control/pause.h"
#include "kit/control/prompts.h"
#include "kit/control/status_line.h"
#include "kit/io/fossil.h"
#include "kit/io/macro_codes.h"
#include "kit/io/screen.h"
#include "platform/link/caller_link.h"

namespace kevo {
namespace {

constexpr std::uint16_t kTextYes = 1, kTextNo = 2, kTextPressEnter = 258;
constexpr char kEnterKey = '\r';

// Runs the operation on the kit; an end of the call inside it ends the process (a test's kit gets
// the kit's own exceptions instead).
template <typename Operation>
decltype(auto) Guarded(Door::Call& call, Operation&& operation) {
  // Without a machine the exceptions pass through to the kit's owner. With one,
  // EndingOfCurrentException rethrows what was caught, so it must be called inside the handler;
  // EndProcess does not return, so no result is needed after it.
  if (!call.machine) return operation();
  try {
    return operation();
  } catch (...) {
    call.EndProcess(EndingOfCurrentException());
  }
}

char LowerAscii(char c) {
  // Only ASCII letters change; the other bytes of code page 437 stay as they are.
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::int32_t TenthsOf(std::chrono::milliseconds time) {
  // Rounds up, so that a short wait does not become 0, which means no limit to ReadLine and Menu:
  // 1 ms gives 1 tenth, 250 ms give 3. Negative times become 0, and long ones stop one tenth short
  // of a day.
  const std::int64_t tenths = (time.count() + 99) / 100;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(tenths, 0, kTenthsPerDay - 1));
}

Key PublicKey(const PcKey& key) {
  return Key{key.key, key.scan_code};
}

// The language's text of a yes or no answer, "Y Yes": the key and the word.
struct Answer {
  char key;
  std::string word;
};
Answer AnswerOf(Kit& kit, std::uint16_t text, char fallback) {
  const std::string answer = kit.language.GetText(text);
  // "Y Yes" splits into the key 'Y' and, past the blank, the word "Yes". A text of fewer than
  // three characters has no word, so the fallback letter serves as both.
  if (answer.size() < 3) return {fallback, std::string(1, fallback)};
  return {answer.front(), answer.substr(2)};
}

// A line for the log: what others typed has no control character that could forge a line or
// reach the sysop's terminal raw.
std::string LogText(std::string_view line) {
  std::string text(line);
  // Each control character becomes one blank, so "A\r\nB" is logged as "A  B". The cast matters
  // where char is signed: bytes from 0x80 up would otherwise compare below ' ' and be blanked too.
  std::replace_if(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; }, ' ');
  return text;
}

}  // namespace

namespace detail {

// Lets the formatter in the public header reach the kit's PlainText without including a kit
// header.
std::string PlainText(std::string_view text) {
  return kevo::PlainText(text);
}

}  // namespace detail

// Takes Print's arguments with their types erased, so the formatting itself is not a template. The
// format string keeps its codes; the arguments were wrapped by Print, and their formatters make
// them plain.
std::string Door::FormatPlain(fmt::string_view format, fmt::format_args arguments) {
  return fmt::vformat(format, arguments);
}

void Door::Write(std::string_view text) {
  Guarded(*call_, [&] { call_->kit.Write(text); });
}

void Door::WriteLine(std::string_view text) {
  Guarded(*call_, [&] { call_->kit.WriteLine(text); });
}

void Door::WritePlain(std::string_view text) {
  // The text still passes through the code reader in Write, which is why PlainText doubles each
  // backquote.
  Write(kevo::PlainText(text));
}

void Door::Clear() {
  Guarded(*call_, [&] { call_->kit.screen.ClearScreen(); });
}

void Door::ClearToEndOfLine() {
  Guarded(*call_, [&] { call_->kit.screen.ClearToEndOfLine(); });
}

void Door::GotoXY(int column, int row) {
  Guarded(*call_, [&] { call_->kit.screen.GotoXY(column, row); });
}

int Door::Column() const {
  return call_->kit.screen.CurrentColumn();
}

int Door::Row() const {
  return call_->kit.screen.CurrentRow();
}

// As the colour code does: a caller who can show no colour gets none.
void Door::SetColour(Colour foreground, Colour background) {
  Guarded(*call_, [&] {
    Kit& kit = call_->kit;
    if (!kit.state.UseAnsi && !kit.state.UseAvatar) return;
    // The foreground fills the low four bits and the background bits 4 to 6: kYellow (14) on kBlue
    // (1) gives 0x1E. The mask with 7 turns a bright background into its dark form, kLightBlue (9)
    // into kBlue, and keeps bit 7 clear.
    kit.screen.CurrentAttribute = static_cast<std::uint8_t>(
        static_cast<std::uint8_t>(foreground) | (static_cast<std::uint8_t>(background) & 7) << 4);
    kit.screen.SendAttribute();
  });
}

ShowFileResult Door::ShowFile(std::string_view name, const ShowFileOptions& options) {
  return Guarded(*call_, [&] {
    const std::uint8_t shown =
        call_->kit.display_files.ShowDisplayFile(name, options.stop_keys, options.pause ? 1 : 0);
    // The byte is either one of the three result codes or the stop key itself, so the codes are
    // sorted out first and any other value is returned as the key.
    switch (shown) {
      case kDisplayShown:
        return ShowFileResult{};
      case kDisplayNotFound:
        return ShowFileResult{ShowFileResult::How::kNotFound};
      case kDisplayAnsweredStop:
        return ShowFileResult{ShowFileResult::How::kStopped};
      default:
        return ShowFileResult{ShowFileResult::How::kStopKey, static_cast<char>(shown)};
    }
  });
}

void Door::Delay(std::chrono::milliseconds time) {
  Guarded(*call_, [&] {
    constexpr std::int64_t kLongestPause = std::numeric_limits<std::uint16_t>::max();
    // The kit's Pause takes 16 bits, so a long wait is cut into pieces: 70000 ms become 65535 and
    // 4465. A zero or negative time does not wait at all.
    for (std::int64_t left = time.count(); left > 0; left -= kLongestPause) {
      kevo::Pause(call_->kit, static_cast<std::uint16_t>(std::min(left, kLongestPause)));
    }
  });
}

void Door::Pause() {
  Guarded(*call_, [&] {
    Kit& kit = call_->kit;
    kit.Write(kit.language.GetText(kTextPressEnter));
    kit.keys.WaitForKeyIn(std::string(1, kEnterKey));
    // Back to the first column without a line feed, so that the clearing which follows erases the
    // whole prompt.
    kit.Write("\r");
    kit.screen.ClearToEndOfLine();
  });
}

bool Door::KeyWaiting() {
  return Guarded(*call_, [&] { return call_->kit.keys.KitKeyPressed(); });
}

Key Door::ReadKey() {
  return Guarded(*call_, [&] { return PublicKey(call_->kit.keys.ReadPcKey()); });
}

std::optional<Key> Door::ReadKey(std::chrono::milliseconds timeout) {
  return Guarded(*call_, [&]() -> std::optional<Key> {
    Kit& kit = call_->kit;
    std::optional<PcKey> key;
    // Without a positive timeout this must not wait: ReadPcKey is called only once KitKeyPressed
    // has reported a key.
    if (timeout.count() > 0) {
      key = WaitKeyTimed(kit, TenthsOf(timeout));
    } else if (kit.keys.KitKeyPressed()) {
      key = kit.keys.ReadPcKey();
    }
    if (!key) return std::nullopt;
    return PublicKey(*key);
  });
}

void Door::FlushKeys() {
  Guarded(*call_, [&] { call_->kit.keys.KitFlushKeys(); });
}

std::optional<std::string> Door::ReadLine(const LineOptions& options) {
  return Guarded(*call_, [&] {
    return kevo::ReadLine(call_->kit,
                          {options.max_length, TenthsOf(options.timeout), options.mask});
  });
}

std::optional<char> Door::Menu(std::string_view prompt, std::string_view keys,
                               std::chrono::milliseconds timeout) {
  return Guarded(*call_, [&] {
    Kit& kit = call_->kit;
    kit.Write(prompt);
    const std::optional<char> key = ChooseKey(kit, keys, TenthsOf(timeout));
    // The chosen key goes through PlainText so that a backquote among the keys is shown and not
    // read as the start of a code. After a timeout the line end is still written, which leaves the
    // cursor below the prompt.
    kit.Write((key ? kevo::PlainText(std::string_view(&*key, 1)) : std::string()) + "\r\n");
    return key;
  });
}

bool Door::YesNo(std::string_view question, bool default_answer) {
  return Guarded(*call_, [&] {
    Kit& kit = call_->kit;
    const Answer yes = AnswerOf(kit, kTextYes, 'Y'), no = AnswerOf(kit, kTextNo, 'N');
    // The default's key in capitals, the other's in small letters.
    const char shown_yes = default_answer ? UpCaseChar(yes.key) : LowerAscii(yes.key);
    const char shown_no = default_answer ? LowerAscii(no.key) : UpCaseChar(no.key);
    kit.Write(std::string(question) + " [" + shown_yes + "/" + shown_no + "] ");
    // The result is used without a test because a time of 0 sets no limit to the wait; a timeout
    // added here would need its own answer.
    const char key = *ChooseKey(kit, std::string{yes.key, no.key, kEnterKey}, 0);
    // ChooseKey returns the key as it stands in the list, so a typed 'y' matches a yes.key of 'Y'.
    const bool answer = key == kEnterKey ? default_answer : key == yes.key;
    kit.WriteLine(answer ? yes.word : no.word);
    return answer;
  });
}

CallerInfo Door::Caller() const {
  const ExitInfo& record = call_->kit.exit_info;
  return CallerInfo{record.UserName(), record.UserHandle(), record.UserLocation(),
                    record.SecurityLevel(), record.ScreenLength()};
}

int Door::MinutesLeft() const {
  return call_->kit.exit_info.TimeLimit();
}

void Door::AddMinutes(int minutes) {
  Guarded(*call_, [&] {
    constexpr int kStep = std::numeric_limits<std::int16_t>::max();
    // AdjustTime takes a signed 16-bit count, so larger changes go in steps: 40000 minutes become
    // 32767 and 7233. Clamping to the same size on both sides lets negative counts run down to 0
    // in the same way.
    while (minutes != 0) {
      const int step = std::clamp(minutes, -kStep, kStep);
      call_->kit.call_watch.AdjustTime(static_cast<std::int16_t>(step));
      minutes -= step;
    }
  });
}

int Door::Node() const {
  return call_->kit.state.NodeNumber;
}

bool Door::LocalCall() const {
  return call_->kit.state.LocalCall;
}

Terminal Door::CallerTerminal() const {
  // The kit's enumeration needs its kevo:: here, since the plain name means this member function.
  switch (call_->kit.screen.Terminal()) {
    case kevo::CallerTerminal::kAvatar:
      return Terminal::kAvatar;
    case kevo::CallerTerminal::kAnsi:
      return Terminal::kAnsi;
    case kevo::CallerTerminal::kPlain:
      break;
  }
  return Terminal::kPlain;
}

bool Door::Utf8() const {
  return call_->kit.fossil.Charset() == LinkCharset::kUtf8;
}

int Door::StatusPage() const {
  return call_->kit.exit_info.StatusLinePage();
}

void Door::ShowStatusPage(int page) {
  Guarded(*call_, [&] {
    // Checked before the cast, which would wrap a number outside 0 to 255 onto another page: 257
    // would become 1.
    if (page >= 0 && page <= std::numeric_limits<std::uint8_t>::max()) {
      call_->kit.status_line.ShowStatusPage(static_cast<std::uint8_t>(page));
    }
  });
}

void Door::SetActivity(std::string_view text) {
  Guarded(*call_, [&] {
    if (text.empty()) {
      call_->kit.node_files.ClearUserDoes();
    } else {
      call_->kit.node_files.SetUserDoes(text);
    }
  });
}

void Door::Log(std::string_view line) {
  Guarded(*call_, [&] { WriteLogLine(call_->kit, LogText(line)); });
}

bool Door::FileExists(std::string_view name) {
  // Unqualified, the name would find this member instead of the kit's function.
  return Guarded(*call_, [&] { return kevo::FileExists(call_->kit.ports.files, name); });
}

std::string Door::ProgramDirectory() const {
  return call_->kit.state.ProgramDirectory;
}

std::string Door::HomeDirectory(std::string_view variable) const {
  Kit& kit = call_->kit;
  return kevo::HomeDirectory(kit.ports.environment, kit.ports.files, variable,
                             kit.state.ProgramDirectory);
}

DataFile Door::OpenDataFile(std::string_view name, DataFile::Mode mode) {
  // A file that does not open does not end the call: the reason travels in the returned DataFile,
  // and the door asks OpenError for it.
  return DataFileAccess::Open(call_->kit.ports.files, name, mode);
}

}  // namespace kevo
