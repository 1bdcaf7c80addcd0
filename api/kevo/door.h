// KEVO, the door kit: a BBS door on Linux in the door author's terms.
//
//   #include <kevo/door.h>
//
//   int main(int argc, char** argv) {
//     kevo::Door door(argc, argv);  // the drop file named on the command line, or --local
//     door.Print("`A14:Hello, {}!`A7: You have {} minutes.\r\n", door.Caller().name,
//                door.MinutesLeft());
//     door.Pause();
//   }  // the caller's record goes back to the BBS however the door ends
//
// One Door object is the call. It reads the drop file that the BBS wrote, takes the caller's link
// (a socket handed down, standard input and output, a serial line, a telnet client), shows every
// byte the caller gets on the sysop's local screen, keeps the sysop's status line on lines 24 and
// 25, runs the sysop's hotkeys and watches the call: a lost carrier, the end of the caller's
// time, four minutes without a key, the sysop's quit, hang-up and lock-out keys and SIGTERM all
// end it.
//
// Ending. Any call of a Door that writes or waits may end the call. The Door then writes the
// caller's record back, releases the link and the sysop's terminal and ends the process with the
// exit code the end sets (0 for all of the above; the number of a run-time error after a fault,
// such as 203 when memory ran out). Such a call does not return and objects on the stack are not
// destroyed: keep what must last in files (SharedFile's updates are whole when they return). When
// the door's own code ends (main returns, the Door is destroyed, or End is called), the same
// happens with the door's exit code. An exception that nothing catches ends the call the same way,
// as a run-time error.
//
// Text. Everything written to the caller is code page 437, and so is everything read: the kit
// converts for a caller whose terminal shows UTF-8. Text given to Write and the format strings of
// Print may hold the kit's codes: backquote codes ("`A14:" colour 14, "`G10,5:" to column 10 of
// row 5, "`S:" clear screen, "`C:" at the start centres the text on its row, "``" one backquote)
// and the control codes of the BBS's display files. Text that a caller or a file supplied is never
// taken as codes: Print's arguments and WritePlain show it as it stands.
//
// The API is stable within a major version (kApiVersionMajor).
#pragma once

#include <fmt/format.h>
#include <kevo/data_file.h>
#include <kevo/shared_file.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kevo {

inline constexpr int kApiVersionMajor = 1;
inline constexpr int kApiVersionMinor = 0;

// How the Door reads its command line.
struct DoorOptions {
  // For --help and --version: the door's name (the program file's name when empty), its version,
  // and the door's own arguments as a usage text shows them ("[ROUNDS]").
  std::string name{};
  std::string version{};
  std::string usage{};
  // True: the kit takes its own options and the drop file from the front of the command line,
  //   [--local [NAME]] [--node N] [--state DIR] [--bbs DESCRIPTION] [--telnet] [--link LINK]
  //   [--charset SET] [DROPFILE] [the door's own arguments...]
  // (and answers --help and --version). Without a drop file or --local the call is the one of
  // the RemoteAccess installation the door runs in, as below.
  // False: every argument is the door's own, and the call is the one of the RemoteAccess
  // installation the door runs in (EXITINFO.BBS in the current directory, CONFIG.RA there or in
  // the directory named by RA), as a door that the BBS starts with a command line of its own.
  bool kit_arguments = true;
  // False: the Door is made but the call not yet taken over; the door calls Start() once it has
  // looked at its arguments. Until then output reaches the local console only.
  bool start = true;
};

// A key in the PC convention: a character, or an extended key (function, cursor and Alt keys)
// given by its scan code. The caller's terminal keys arrive as the same extended keys.
struct Key {
  char character = '\0';       // '\0' for an extended key
  std::uint8_t scan_code = 0;  // an extended key's; 0 for a character
  bool Extended() const { return character == '\0'; }

  static constexpr std::uint8_t kF1 = 59, kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75,
                                kRight = 77, kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82,
                                kDelete = 83;
};

// The caller, as the BBS's record has them.
struct CallerInfo {
  std::string name{};    // the caller's real name
  std::string handle{};  // the alias, when the BBS has one
  std::string location{};
  int security_level = 0;
  int screen_length = 24;  // lines of the caller's screen
};

// What the caller's terminal takes: AVATAR, ANSI (colours and cursor codes) or plain text.
enum class Terminal { kPlain, kAnsi, kAvatar };

// The PC's sixteen colours: 0 to 7, and 8 to 15 their bright forms.
enum class Colour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGrey,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

struct LineOptions {
  std::size_t max_length = 78;  // keys typed beyond it are neither shown nor kept
  // The longest wait for each key; zero waits for as long as the call lasts.
  std::chrono::milliseconds timeout{0};
  char mask = '\0';  // shown in place of each character typed ('*' for a password)
};

struct ShowFileOptions {
  std::string_view stop_keys{};  // keys that break the display off (the door still reads the key)
  bool pause = false;            // the "more" prompt after each screenful of the caller's screen
};

// The result of ShowFile: shown to its end, no such file, the caller answered the "more" prompt
// with stop, or broken off by one of the stop keys (stop_key holds it).
struct ShowFileResult {
  enum class How { kShown, kNotFound, kStopped, kStopKey } how = How::kShown;
  char stop_key = '\0';
};

// Text for Print's arguments that is to be taken as codes after all.
struct Codes {
  std::string_view text{};
};

class Door {
 public:
  // Reads the command line (see DoorOptions) and, unless options.start is false, takes the call
  // over. A command line the kit cannot use (an unknown option, a drop file that cannot be read)
  // ends the process with a line on standard error and exit code 1 (2 for a wrong option); --help
  // and --version print their lines and end with 0.
  Door(int argc, char** argv, DoorOptions options = {});
  // The end of the door's own code: the caller's record goes back to the BBS, the link and the
  // sysop's terminal are released, and main's exit code stands.
  ~Door();
  Door(Door&&) noexcept;
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // Takes the call over: the BBS's files, the caller's link, the status line, a first clear
  // screen. Once; the constructor does it unless told not to.
  void Start();
  bool Started() const;
  // The door's own arguments.
  const std::vector<std::string>& Arguments() const;
  // Ends the call and the process with the exit code.
  [[noreturn]] void End(int exit_code = 0);

  // Output: one call is one piece of output, shown to the caller and the sysop at once.
  void Write(std::string_view text);  // codes taken
  void WriteLine(std::string_view text = {});
  void WritePlain(std::string_view text);  // no codes: shown as it stands
  // fmt's (std::format's) replacement fields; what they put in is shown as it stands unless it is
  // wrapped in Codes.
  template <typename... Args>
  void Print(fmt::format_string<Args...> format, Args&&... arguments);

  void Clear();
  void ClearToEndOfLine();
  void GotoXY(int column, int row);  // 1-based, as the codes count
  int Column() const;
  int Row() const;
  // The colour of what follows; a caller without ANSI or AVATAR gets no colour.
  void SetColour(Colour foreground, Colour background = Colour::kBlack);
  // A display file of the BBS by its base name ("News" finds NEWS.ANS for an ANSI caller, and
  // .AVT, .ASC, .KVO and .RIP as they suit), in the language's, the program's, the current and the
  // BBS's display directory.
  ShowFileResult ShowFile(std::string_view name, const ShowFileOptions& options = {});
  // Waits about that long while the call stays watched.
  void Delay(std::chrono::milliseconds time);
  // The language's "Press (Enter) to continue:" prompt, until Enter; the prompt is erased.
  void Pause();

  // Input from either keyboard, the caller's or the sysop's.
  bool KeyWaiting();
  Key ReadKey();
  // Nothing when no key came in time.
  std::optional<Key> ReadKey(std::chrono::milliseconds timeout);
  void FlushKeys();
  // A line up to Enter; nothing when a key did not come within the timeout.
  std::optional<std::string> ReadLine(const LineOptions& options = {});
  // Writes the prompt and waits for one of the keys (upper and lower case alike); the key is
  // shown after the prompt with a line end and returned as it stands in `keys`. Nothing when no
  // such key came within the timeout.
  std::optional<char> Menu(std::string_view prompt, std::string_view keys,
                           std::chrono::milliseconds timeout = {});
  // Writes the question with the language's yes and no keys and waits for one: Enter takes the
  // default.
  bool YesNo(std::string_view question, bool default_answer = true);

  // The caller and the call.
  CallerInfo Caller() const;
  int MinutesLeft() const;
  // Gives the caller minutes more (or takes them away with a negative count; at 0 the call ends).
  void AddMinutes(int minutes);
  int Node() const;
  bool LocalCall() const;  // the sysop at the local keyboard is the caller
  Terminal CallerTerminal() const;
  bool Utf8() const;  // the caller's terminal shows UTF-8 (the kit converts)

  // The sysop. The status line shows page 1 to 9, or no page (kNoStatusLine: the door then has
  // all 25 lines); F1 to F10 choose it. ShowStatusPage of 11 to 20 draws page p - 10 again even
  // when it is shown; other numbers do nothing. Alt-C opens a chat between sysop and caller.
  static constexpr int kNoStatusLine = 10;
  int StatusPage() const;
  void ShowStatusPage(int page);
  // The node's line in the BBS's who-is-online list ("Playing Tetris"); empty removes it.
  void SetActivity(std::string_view text);
  // One line in the BBS's log, with the date, time and node.
  void Log(std::string_view line);

  // Files, as the BBS names them (see DataFile).
  bool FileExists(std::string_view name);  // the wildcards * and ? allowed
  // The directory of the program file, ending in '/'.
  std::string ProgramDirectory() const;
  // The directory named by the environment variable, or the program's when it is not set;
  // ending in '/'.
  std::string HomeDirectory(std::string_view variable) const;
  DataFile OpenDataFile(std::string_view name, DataFile::Mode mode = DataFile::Mode::kReadWrite);

  struct Call;  // the kit behind the Door

 private:
  friend struct DoorAccess;
  explicit Door(std::unique_ptr<Call> call);
  std::string FormatPlain(fmt::string_view format, fmt::format_args arguments);

  std::unique_ptr<Call> call_;
};

namespace detail {

// An argument of Print: its formatted text is shown as it stands.
template <typename T>
struct PlainArgument {
  const T& value;
};

// The text with each backquote doubled and every control character but CR and LF left out.
std::string PlainText(std::string_view text);

}  // namespace detail

template <typename... Args>
void Door::Print(fmt::format_string<Args...> format, Args&&... arguments) {
  const auto formatted = [this, &format](const auto&... plains) {
    return FormatPlain(format, fmt::make_format_args(plains...));
  };
  Write(formatted(detail::PlainArgument<std::decay_t<Args>>{arguments}...));
}

}  // namespace kevo

template <typename T>
struct fmt::formatter<kevo::detail::PlainArgument<T>> : fmt::formatter<T> {
  auto format(const kevo::detail::PlainArgument<T>& argument, fmt::format_context& context) const {
    fmt::memory_buffer text;
    fmt::format_context inner(fmt::appender(text), context.args(), context.locale());
    fmt::formatter<T>::format(argument.value, inner);
    const std::string plain = kevo::detail::PlainText(std::string_view(text.data(), text.size()));
    return std::copy(plain.begin(), plain.end(), context.out());
  }
};

template <>
struct fmt::formatter<kevo::Codes> : fmt::formatter<std::string_view> {
  auto format(const kevo::Codes& codes, fmt::format_context& context) const {
    return fmt::formatter<std::string_view>::format(codes.text, context);
  }
};

template <>
struct fmt::formatter<kevo::detail::PlainArgument<kevo::Codes>> : fmt::formatter<kevo::Codes> {
  auto format(const kevo::detail::PlainArgument<kevo::Codes>& argument,
              fmt::format_context& context) const {
    return fmt::formatter<kevo::Codes>::format(argument.value, context);
  }
};
