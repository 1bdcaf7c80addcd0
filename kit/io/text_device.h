// The kit's text device: once the kit has started, the door's standard output and standard input.
// Every write call is delivered through the output chain
//   AvatarFilter -> ExpandMacroChar -> SendString (caller) -> AnsiDisplay (local screen)
// one character at a time, or a run of characters at a time where neither filter stage acts on
// them, so the local screen shows exactly the bytes the caller receives. A write call is one
// delivery, or one per 128 characters of a longer one, and pieces of 128 that neither stage acts
// on go through the chain together; the caller's bytes are queued in the link and reach the
// caller in large writes, and all of them before the door waits. A delivery that starts with the
// centring code "`C:" first moves the cursor so that what it shows is centred on the row. While
// output flows the call is watched by time: the key poll after a delivery, and while stop keys
// are set the look for a stop key before each run of characters, come at most once a
// millisecond. A stop key discards the output that follows until the keys are cleared. A line
// read takes keys from either keyboard and echoes them on both screens.
//
// What runs inside a delivery, and the guard each relies on. Output that any of these writes is
// a nested delivery: Deliver empties the buffer before it delivers, so the nested output goes
// out first and whole, and the outer delivery goes on after it.
//   - The key poll (KeyInput::KitKeyPressed), at the end of a delivery and before a run of
//     characters while stop keys are set, each at most once a millisecond, and between the slices
//     of a send that waits for the caller's line (Fossil's LineWait, kit/io/line_wait.h). It runs
//     the call monitor, whose warnings write and poll again (CallWatch::running_: the monitor does
//     not re-enter itself), the sysop's hotkeys (KeyInput::HotkeysEnabled and HotkeyScope: hotkeys
//     do not nest, and a hotkey runs with the stop keys set aside), the status pages (drawn on the
//     local screen only, outside the chain) and the inactivity warnings. The exit handler's waits
//     for the line run none of it (Fossil::call_ending_).
//   - ^V^Y of the AVATAR stage writes its pattern through the whole chain again; a ^V^Y inside
//     the pattern is dropped (AvatarFilterStage::repeating_).
//   - The macro stage's codes: a display file that a code shows while another is shown is nested
//     in it, keeping its stop keys and option and not ending it (DisplayFiles::Displaying), and
//     such codes go at most MacroCodes::kMaxDisplayNesting deep; every collector is emptied before
//     its code acts, so the code's own output is not read as more of it. A clear screen shows the
//     node's messages (NodeFiles::AfterClearScreen), which clear the screen again once their file
//     is gone, or skip the next look when it could not be deleted; their codes can neither show a
//     file nor run a program (MacroCodes::UntrustedText). ^A and ^W wait with key polls, and ^X
//     runs a program through the shell, all within the delivery.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "kit/io/output_sink.h"

namespace kevo {

class Kit;

// The length that centring measures for a delivery that starts with the centring code: the
// characters before the first line end, without backquote codes, with each ^F and ^K code
// counted as the text it gives.
std::size_t CentredLength(std::string_view text, Kit& kit);

// The column at which a text of that length starts when centred on the 80-column screen.
int CentredColumn(std::size_t length);

// The last two stages of the output chain: the bytes its filter stages let through go to the
// caller and, the same bytes, to the local screen.
void SendAndDisplay(Kit& kit, std::string_view shown);

// The kit holds one as Kit::text_device; start-up installs it as Kit::standard_output.
class KitTextDevice final : public OutputSink {
 public:
  static constexpr std::size_t kBufferSize = 128;
  // A line read holds at most this many characters (the buffer less CR and LF); keys typed
  // beyond it are neither echoed nor stored.
  static constexpr std::size_t kLineCapacity = kBufferSize - 2;
  static constexpr std::size_t kStopKeysCapacity = 255;
  // The most plain characters that go through the chain in one step.
  static constexpr std::size_t kLargestRun = 64 * 1024;

  explicit KitTextDevice(Kit& kit) : kit_(kit) { buffer_.reserve(kBufferSize); }
  KitTextDevice(const KitTextDevice&) = delete;
  KitTextDevice& operator=(const KitTextDevice&) = delete;

  // One write call. Output written while it is delivered (by a code inside it) is delivered by a
  // nested delivery first, so the order of output is kept.
  void Write(std::string_view text) override;

  // Everything written so far reaches the caller and the local screen: the link writes what it
  // holds and the console draws what it put off. Runs before every wait of the kit and the door.
  void FlushWritten();

  // Reads a line typed by the caller or the sysop, up to Enter, with echo; the line is returned
  // without its line end.
  std::string ReadLine();

  // The keys that stop output, cut to kStopKeysCapacity; none (the default): output is never
  // stopped. Setting them, none included, lets stopped output flow again.
  void SetStopKeys(std::string_view keys);
  std::string_view StopKeys() const;
  // A stop key has come: the output that follows is discarded until the keys are set again.
  bool OutputStopped() const;
  // A stop key waits, or output has been stopped; with no stop keys set, any key that waits
  // counts. The stop key stays in front of its buffer for the door to read; a key that waits and
  // is no stop key is read and dropped, an extended key with its scan code.
  bool StopKeyPressed();

  // The stop keys and whether output has been stopped, set aside while a sysop's hotkey runs (it
  // shows what it shows whole) and put back afterwards as they were.
  class SavedStopKeys {
    friend class KitTextDevice;
    std::string keys_;
  };
  SavedStopKeys SetStopKeysAside();
  void PutStopKeysBack(SavedStopKeys saved);

 private:
  std::size_t DeliverPlainPieces(std::string_view text);
  void Deliver();
  void DeliverText(std::string_view text);
  void DeliverRun(std::string_view run);
  bool StopsHere();
  std::size_t PlainRun(std::string_view text) const;
  void DeliverChar(char ch);
  // One key, if one waits: true when it is a stop key, put back for the door to read.
  bool StopKeyWaiting();
  // True when a stop key has just stopped the output.
  bool WatchStopKeys();
  void Centre(std::string_view text);
  void EndOfDelivery();

  Kit& kit_;
  std::string buffer_;
  // The stop keys; a leading NUL marks output that has been stopped, as the keys' short string
  // held it, so that 255 keys lose their last one once output stops.
  std::string stop_keys_;
};

}  // namespace kevo
