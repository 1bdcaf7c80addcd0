// Running another program in the middle of a call: the sysop's DOS shell, the sysop's command
// keys and the ^X command code in texts. RunExternal hands the BBS files and the modem to the
// program, stops the call clock, runs it, and takes everything back, including what the program
// changed in the caller's record.
//
// The command line may hold the "*" codes of the BBS's own door command lines, replaced by values
// of the call before the program starts:
//   *B baud rate (0 local)   *C COMSPEC          *F first name     *L rest of the name
//   *G 1 with ANSI, else 0   *N node number      *P COM port digit  *R user record number
//   *T minutes left          *H keep the modem link open for the program
//   *# clear the caller's chat request afterwards               *! *0 *1 *A *D *M nothing
// The code letter is matched without regard to case; a "*" before anything else stays.
//
// The program is the first word of the line, and the rest is split at blanks into separate
// arguments; nothing is ever given to a shell to parse, so a caller's name put in by *F or *L is
// one argument and never a command.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kevo {

class Kit;

// Each value that a code puts in holds at most this many characters.
constexpr std::size_t kCommandCodeValueCapacity = 40;

struct ExpandedCommand {
  std::string line;         // at most 255 characters
  bool keep_link = false;   // *H
  bool clear_chat = false;  // *#
};

// Replaces the codes, left to right; a value put in is not scanned again and a "*" at the end of
// the line is kept.
ExpandedCommand ExpandCommandCodes(Kit& kit, std::string_view line);

struct CommandSplit {
  std::string program;     // up to the first space, leading spaces taken off
  std::string parameters;  // everything after that space
};
CommandSplit SplitCommandLine(std::string_view line);

// The parameters as the program's arguments: the words between blanks.
std::vector<std::string> ParameterWords(std::string_view parameters);

// Runs the command line and gives the call back to the door. The program's exit code and a failure
// to start it are not reported; an empty program runs nothing. Ends the program when the record
// cannot be saved or the modem link cannot be opened again; a failing change of directory is
// fatal.
void RunExternal(Kit& kit, std::string_view command_line);

// Lets the ^X command code run its command through RunExternal (kit initialisation).
void ConnectCommandCode(Kit& kit);

}  // namespace kevo
