// The drop files that the BBS leaves for a door: EXITINFO.BBS, the caller's record (kept in
// Kit::exit_info for the whole call and written back whole), and DORINFO1.DEF, of which only the
// serial port on its fourth line is used.
//
// On a multi-line BBS every node runs its doors in a directory of its own and both files are
// taken from the start directory; otherwise from the BBS system directory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kevo {

class File;
class Kit;

// The port digit of an open DORINFO1.DEF: the fourth character of its fourth line, less '0', in 8
// bits ("COM2" gives 2). Nothing when the fourth line has no fourth character. A read error is
// fatal.
std::optional<std::uint8_t> ReadDorInfoPort(File& file);

// The kit holds one as Kit::drop_files.
class DropFiles {
 public:
  explicit DropFiles(Kit& kit) : kit_(kit) {}
  DropFiles(const DropFiles&) = delete;
  DropFiles& operator=(const DropFiles&) = delete;

  // Reads EXITINFO.BBS into the record; a shorter file leaves the bytes beyond its end as they
  // were. Sets UseAnsi and UseAvatar from the caller's terminal flags. Ends the program when the
  // file cannot be opened.
  void LoadExitInfo();
  // UseAnsi and UseAvatar from the record's terminal flags. AVATAR's ^Y and ^V^M carry a code
  // page 437 character as a parameter, which a UTF-8 link cannot tell from the command's other
  // bytes: a caller on a UTF-8 link gets ANSI instead of AVATAR. The record keeps its flags.
  void TakeTerminalFlags();
  // Writes the whole record, stamped with the time, over the start of the existing file. Ends the
  // program when the file cannot be opened for writing (the caller is told the file's name, not
  // where it lies on the host), and silently when it was never read. WriteBackFailure says why
  // the record did not go back.
  void SaveExitInfo();
  // Takes ComPortNumber from the fourth line of DORINFO1.DEF ("COM2" gives 2). A missing file, or
  // a fourth line without a fourth character, leaves ComPortNumber as it was.
  void LoadDorInfo();

  // The full path of EXITINFO.BBS, fixed at start-up and used for every read and write.
  std::string ExitInfoPath;
  // EXITINFO.BBS has been read once.
  bool ExitInfoRead = false;
  // Why SaveExitInfo could not write the record back: "<path>: <reason>"; empty while it could.
  std::string WriteBackFailure;

 private:
  Kit& kit_;
};

}  // namespace kevo
