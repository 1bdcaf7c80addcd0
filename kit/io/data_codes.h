// The data codes of the text macros: ^F and a letter or sign give data about the caller, mostly
// from the caller's record; ^K and a letter or digit give data about the system: the record's
// system fields, the clock, and counts and names read from the BBS's files (the message base's
// MSGINFO.BBS and USERS.BBS, the group files FGROUPS.RA and MGROUPS.RA). A file that cannot be
// opened gives "0" or nothing; a record file that opens but cannot be read is a read error.
#pragma once

#include <string>

namespace kevo {

class Kit;

// The text that the ^F or ^K code (prefix, code) gives; the code letter is taken in either case.
// An unknown code, and a ^K code that acts rather than gives a text, give "". Nothing is
// performed, so the text can also be measured.
std::string DataCodeText(Kit& kit, char prefix, char code);

}  // namespace kevo
