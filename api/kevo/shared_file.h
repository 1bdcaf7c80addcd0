// A door's data file that the door on every node reads and changes: the lines of a one-liner
// wall, a table of high scores. A change is a locked read-modify-write: the node takes the file's
// lock (waiting while another node holds it), reads the contents, changes them and puts a new
// file with the new contents in the old one's place in one rename. So a reader always gets a whole
// file, the old one or the new one, never half of each, and two nodes that change the file at the
// same moment both keep their change, one after the other.
//
// The path is a Linux path. The new file keeps the old one's owner, group and mode; a path that is
// a symbolic link has the file it links to replaced.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

namespace kevo {

class Door;

class SharedFile {
 public:
  // For a door: while it waits for another node's lock, the call stays watched (a lost carrier
  // or the sysop's keys act meanwhile).
  SharedFile(Door& door, std::string path);
  // For a program without a call: the waits are plain sleeps.
  explicit SharedFile(std::string path);
  ~SharedFile();
  SharedFile(SharedFile&&) noexcept;
  SharedFile& operator=(SharedFile&&) noexcept;

  const std::string& Path() const;

  // The whole contents as they are now: empty when the file does not exist yet.
  std::error_code Read(std::string& contents) const;
  // Under the lock: `change` gets the contents (empty for a file that does not exist yet) and
  // changes them, and the new contents replace the file. Nothing is written when `change` leaves
  // them as they were. The error of the first step that failed; std::errc::timed_out when
  // another node held the lock for longer than the lock timeout.
  std::error_code Update(const std::function<void(std::string& contents)>& change);
  // Replaces the contents under the lock.
  std::error_code Replace(std::string contents);

  // How long Update waits for another node's lock before it gives up; 10 seconds unless set.
  void SetLockTimeout(std::chrono::milliseconds timeout);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace kevo
