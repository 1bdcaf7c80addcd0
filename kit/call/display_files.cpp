#include "kit/call/display_files.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/program_end.h"
#include "common/text.h"
#include "kit/call/bbs_file.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/control/key_input.h"
#include "kit/control/language.h"
#include "kit/io/fossil.h"
#include "kit/io/screen.h"
#include "kit/io/text_device.h"
#include "kit/kit.h"
#include "platform/files.h"
#include "platform/link/caller_link.h"

namespace kevo {
namespace {

constexpr std::size_t kBlockSize = 128;
// The file is read this much at a time and shown one block at a time; a file shown without pauses
// and stop keys, whose blocks nothing comes between, is written a whole piece at a time, which
// the text device delivers as it would the blocks.
constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::size_t kSauceSize = 128;
constexpr std::size_t kSauceCommentCount = 104;  // offset in the record
constexpr std::size_t kCommentLineSize = 64;
constexpr std::string_view kCommentId = "COMNT";
constexpr std::uint16_t kMorePromptText = 68;
constexpr int kLastColumn = 80;
// The answer keys of a "more" prompt text too short to name its own: continue, stop, nonstop.
constexpr std::string_view kDefaultAnswerKeys = "YN=";

bool HasDirectoryOrExtension(std::string_view name) {
  return name.find_first_of("\\/.") != std::string_view::npos;
}

std::int64_t CheckedSize(File& file) {
  SizeResult size = file.Size();
  if (!size.ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
  return size.size;
}

std::string ReadAt(File& file, std::int64_t position, std::size_t count) {
  if (file.Seek(position) != 0) RaiseFatal(RunError::kReadError, KEVO_HERE);
  std::string bytes;
  if (!file.ReadText(bytes, count).ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
  return bytes;
}

// Hands the displayed part of a file out in blocks, reading it in large pieces.
class BlockReader {
 public:
  BlockReader(File& file, std::int64_t length) : file_(file), left_(length) {}

  // The next block of at most count bytes; empty at the end, or where the file ends sooner. A
  // block that is a whole piece changes places with it instead of being copied.
  void Next(std::string& block, std::size_t count) {
    if (taken_ == piece_.size()) ReadPiece();
    const std::size_t size = std::min(count, piece_.size() - taken_);
    if (taken_ == 0 && size == piece_.size()) {
      block.swap(piece_);
      piece_.clear();
      return;
    }
    block.assign(piece_, taken_, size);
    taken_ += size;
  }

 private:
  void ReadPiece() {
    const auto count = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(kReadSize), left_));
    if (!file_.ReadText(piece_, count).ok()) RaiseFatal(RunError::kReadError, KEVO_HERE);
    left_ -= static_cast<std::int64_t>(piece_.size());
    taken_ = 0;
  }

  File& file_;
  std::int64_t left_;
  std::string piece_;
  std::size_t taken_ = 0;
};

}  // namespace

std::size_t PageCounter::Fit(std::string_view text) {
  std::size_t fitted = 0;
  for (; fitted < text.size() && line_ < screen_length_; ++fitted) Move(text[fitted]);
  return fitted;
}

void PageCounter::Move(char c) {
  if (column_ == kLastColumn) {
    ++line_;
    column_ = 0;
    return;
  }
  switch (c) {
    case '\a':
      break;
    case '\b':
      if (column_ > 1) --column_;
      break;
    case '\n':
      ++line_;
      break;
    case '\f':
      line_ = column_ = 0;
      break;
    case '\r':
      column_ = 1;
      break;
    default:
      ++column_;
  }
}

std::int64_t DisplayedLength(File& file) {
  const std::int64_t size = CheckedSize(file);
  if (size < static_cast<std::int64_t>(kSauceSize)) return size;
  std::int64_t end = size - static_cast<std::int64_t>(kSauceSize);
  std::string record = ReadAt(file, end, kSauceSize);
  if (record.rfind("SAUCE", 0) != 0) return size;
  auto comments = static_cast<std::uint8_t>(record[kSauceCommentCount]);
  std::int64_t comment_block =
      static_cast<std::int64_t>(kCommentId.size() + comments * kCommentLineSize);
  if (comments > 0 && end >= comment_block &&
      ReadAt(file, end - comment_block, kCommentId.size()) == kCommentId) {
    end -= comment_block;
  }
  if (end > 0 && ReadAt(file, end - 1, 1) == "\x1A") --end;
  return end;
}

std::uint8_t DisplayFiles::ShowDisplayFile(std::string_view name, std::string_view stop_keys,
                                           std::uint8_t option) {
  const bool nested = Displaying;
  Displaying = true;
  DisplayOption = option;
  std::unique_ptr<File> file = FindDisplayFile(name);
  if (!file) {
    Displaying = nested;
    return kDisplayNotFound;
  }
  return ShowOpenFile(*file, CutTo(stop_keys, kShortStringCapacity), option, nested);
}

std::unique_ptr<File> DisplayFiles::FindDisplayFile(std::string_view name) {
  std::unique_ptr<File> file;
  // Names that did not open in this search, which the language's directory and the current one
  // (the same directory when the language has none of its own) would otherwise both try.
  std::vector<std::string> missing;
  // Each try replaces the file of the try before: "found" is the outcome of the latest try.
  auto try_open = [&](const std::string& path) {
    if (file) file->Close();
    file.reset();
    if (std::find(missing.begin(), missing.end(), path) != missing.end()) return false;
    file = OpenSharedForReading(kit_.ports.files, path);
    if (file == nullptr) missing.push_back(path);
    return file != nullptr;
  };
  if (HasDirectoryOrExtension(name)) {
    try_open(std::string(name));
    return file;
  }
  const std::string base(name);
  const CallState& state = kit_.state;

  // The language's own directory: a RIP file wins for a RIP caller and a plain one for a caller
  // without ANSI and AVATAR, even over a file found before them.
  const std::string language = DirWithBackslash(kit_.language.LanguageTextPath()) + base;
  bool found = try_open(language + ".KVO");
  if (kit_.exit_info.RipMode()) found = try_open(language + ".RIP");
  if (state.UseAvatar && !found) found = try_open(language + ".AVT");
  if (state.UseAnsi && !found) found = try_open(language + ".ANS");
  if ((!state.UseAnsi && !state.UseAvatar) || !found) found = try_open(language + ".ASC");

  std::vector<std::string> extensions = {".KVO"};
  if (state.UseAvatar) extensions.push_back(".AVT");
  if (state.UseAnsi) extensions.push_back(".ANS");
  extensions.push_back(".ASC");
  const std::array<std::string, 3> directories = {state.ProgramDirectory, std::string(),
                                                  DirWithBackslash(kit_.config_ra.DisplayPath())};
  for (const std::string& directory : directories) {
    for (const std::string& extension : extensions) {
      if (!found) found = try_open(directory + base + extension);
    }
  }
  if (!found) try_open(base);
  return file;
}

std::uint8_t DisplayFiles::ShowOpenFile(File& file, std::string_view stop_keys, std::uint8_t option,
                                        bool nested) {
  std::string prompt = kit_.language.GetText(kMorePromptText);
  if (!nested) SetStopKeys(stop_keys);
  // A screen of fewer than two lines leaves no room to page in: such a file is shown whole.
  const int screen_length = kit_.exit_info.ScreenLength();
  if (screen_length < 2) option = 0;

  const std::int64_t length = DisplayedLength(file);
  if (file.Seek(0) != 0) RaiseFatal(RunError::kReadError, KEVO_HERE);
  BlockReader reader(file, length);
  std::int64_t position = 0;
  std::string pending;
  PageCounter page(screen_length);
  for (;;) {
    if (position >= length && pending.empty()) break;
    if (!stop_keys.empty() && kit_.text_device.StopKeyPressed()) break;
    if (pending.empty()) {
      const std::size_t block = option == 0 && stop_keys.empty() ? kReadSize : kBlockSize;
      std::size_t count = static_cast<std::size_t>(
          std::min<std::int64_t>(static_cast<std::int64_t>(block), length - position));
      reader.Next(pending, count);
      if (pending.empty()) break;  // the file became shorter while it was shown
      position += static_cast<std::int64_t>(pending.size());
    }
    if (option == 0) {
      kit_.Write(pending);
      pending.clear();
      continue;
    }
    const std::size_t counted = page.Fit(pending);
    kit_.Write(std::string_view(pending).substr(0, counted));
    pending.erase(0, counted);
    if (page.Full() && !MorePrompt(prompt, page, option)) {
      if (file.Close() != 0) RaiseFatal(RunError::kReadError, KEVO_HERE);
      if (!nested) EndOuterDisplay();
      return kDisplayAnsweredStop;
    }
  }
  if (file.Close() != 0) RaiseFatal(RunError::kReadError, KEVO_HERE);

  std::uint8_t result = kDisplayShown;
  if (!nested && !stop_keys.empty() && kit_.text_device.StopKeyPressed())
    result = static_cast<std::uint8_t>(WaitStopKey());
  if (!nested) {
    WaitForModem(stop_keys);
    if (kit_.text_device.StopKeyPressed()) result = static_cast<std::uint8_t>(WaitStopKey());
    EndOuterDisplay();
  }
  return result;
}

// The outermost display leaves no stop keys and no keys typed during it behind.
void DisplayFiles::EndOuterDisplay() {
  SetStopKeys("");
  kit_.keys.KitFlushKeys();
  Displaying = false;
}

// The "more" prompt: its first three characters are the keys to continue, to stop and to show the
// rest without pauses; the text shown starts at its fifth. False when the caller chose to stop.
bool DisplayFiles::MorePrompt(const std::string& prompt, PageCounter& page, std::uint8_t& option) {
  std::string keys = prompt.size() >= 3 ? prompt.substr(0, 3) : std::string(kDefaultAnswerKeys);
  for (char& key : keys) key = UpCaseChar(key);
  const std::string shown = prompt.size() > 4 ? prompt.substr(4) : std::string();

  const std::uint8_t attribute = kit_.screen.CurrentAttribute;
  kit_.Write("`A7:" + shown);
  char key;
  do {
    key = kit_.keys.ReadPcKey().key;  // an extended key counts as #0
    key = key == '\r' ? keys[0] : UpCaseChar(key);
    if (key == keys[0]) page.NextPage();
    if (key == keys[2]) option = 0;
  } while (keys.find(key) == std::string::npos);
  std::string erase;
  for (std::size_t i = 0; i < shown.size(); ++i) erase += "\b \b";
  kit_.Write("`A" + std::to_string(attribute) + ":" + erase);
  return key != keys[1];
}

// Waits until the modem has sent what the display wrote, unless a stop key comes first.
void DisplayFiles::WaitForModem(std::string_view stop_keys) {
  while ((kit_.fossil.FossilStatus() & (kStatusCarrier | kStatusTransmitEmpty)) == kStatusCarrier) {
    if (!stop_keys.empty() && kit_.text_device.StopKeyPressed()) return;
    kit_.fossil.DrainOutput();
  }
}

void DisplayFiles::SetStopKeys(std::string_view keys) {
  kit_.text_device.SetStopKeys(keys);
  if (!kit_.state.LocalCall) kit_.fossil.DrainOutput();
}

char DisplayFiles::WaitStopKey() {
  while (!kit_.text_device.StopKeyPressed()) kit_.keys.ReleaseTimeSlice();
  char key = kit_.keys.KitReadKey();
  if (!kit_.state.LocalCall) kit_.fossil.PurgeOutput();
  kit_.text_device.SetStopKeys("");
  return key;
}

}  // namespace kevo
