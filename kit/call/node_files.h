// The small files through which the nodes of a multi-node BBS know about each other:
//   USERON.BBS     (system directory) who is online on which line: the kit finds its node number
//                  there and refreshes the caller's entry around external programs;
//   UserDoes.<n>   (node-files directory) one line of what the caller on node n is doing;
//   PageStat.RA    (system directory) the paging switch: 1 paging hours, 2 off, 3 on;
//   NODE<n>.RA     (node-files directory) messages that other nodes leave for node n; ^A in a
//                  line waits for Enter.
// The node-files directory is CONFIG.RA's, or the system directory when that entry is empty. All
// of these files are optional and shared with the BBS and the other nodes; none of them is ever
// reported missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/call/user_on_record.h"

namespace kevo {

class ConfigRa;
class Files;
class Kit;

// An activity text in UserDoes.<n> holds at most this many characters.
constexpr std::size_t kUserDoesCapacity = 70;

// The values of the paging switch in PageStat.RA.
constexpr std::uint8_t kPagingHours = 1, kPagingOff = 2, kPagingOn = 3;

// The kit holds one as Kit::node_files.
class NodeFiles {
 public:
  explicit NodeFiles(Kit& kit) : kit_(kit) {}
  NodeFiles(const NodeFiles&) = delete;
  NodeFiles& operator=(const NodeFiles&) = delete;

  // Scans USERON.BBS for the caller's name (exact, case-sensitive; the last match wins) and takes
  // its line as NodeNumber. Without the file or a match the node stays 1.
  void FindUserOnRecord();
  // Writes the caller's name, handle and location from the record into the caller's USERON.BBS
  // entry found at start-up, every other byte of it as it was then. Nothing without an entry.
  void UpdateUserOnRecord();

  // Writes the activity text (cut to 70 characters) as UserDoes.<node>, on a multi-line BBS only,
  // and tells it to the sysop's viewers. A file that cannot be written is passed over.
  void SetUserDoes(std::string_view text);
  // Deletes UserDoes.<node>, if there is one; the viewers hear the caller does nothing now.
  void ClearUserDoes();

  // The paging switch; 1 when PageStat.RA is missing or its first line is not a number.
  std::uint8_t ReadPageStatus();
  // A PageStat.RA that cannot be written is a fatal error.
  void WritePageStatus(std::uint8_t value);
  // Whether the sysop may be paged now: never with paging off, always with it on, otherwise
  // strictly between today's paging start and end times (over midnight when the end comes first).
  bool SysopAvailable();

  // Shows the messages of NODE<n>.RA through the kit's output, deletes the file and clears the
  // screen, on a multi-line BBS only.
  void ShowNodeMessages();
  // The look for messages at the end of a clear screen. The first clear after start-up does not
  // look, nor does the clear after messages whose file could not be deleted, so that one file is
  // not shown over and over.
  void AfterClearScreen();

  std::int32_t UserOnIndex = 0;  // 0-based record of the caller in USERON.BBS
  bool UserOnFound = false;
  UserOnBbsRecord UserOnRecord;  // the caller's record as read at start-up

 private:
  std::string NodeFilesDirectory() const;
  std::string UserDoesPath() const;
  std::string NodeMessagesPath() const;
  std::string UserOnPath() const;
  std::string PageStatPath() const;
  void WriteMessageLine(std::string_view line);

  Kit& kit_;
  bool skip_next_clear_look_ = true;
};

}  // namespace kevo
