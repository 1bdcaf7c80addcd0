// A RemoteAccess installation as a short readable description: sections named after the files,
// each holding `Field = value` lines by the fields' own names.
//
//   # a comment line
//   [Installation]        Drive (the DOS drive that stands for the installation's directory),
//                         NodeDirectory (where a multi-line BBS runs its doors)
//   [Config.RA] [Modem.RA] [ExitInfo.BBS]       one record each
//   [Limits.RA] [Language.RA] [UserOn.BBS]      each header begins one more record
//   [English.RAL]         a language text file of that name: TextCount, Text.n, Attribute.n, and
//                         BuiltInTexts = yes to start from the kit's own English texts
//   [DorInfo1.Def]        BbsName, SysopName, ComPortNumber
//
// A repeated field takes its copy's number from 1: PagingStart.1 is Sunday's, SysopCommand.1 is
// Alt-F1's, UserFlags.1 is flag set A. `kevo-bbs show` prints a file in this same form.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/value_or_reason.h"
#include "kit/call/exit_info.h"
#include "kit/call/ra_records.h"
#include "kit/call/record_field.h"
#include "kit/call/user_on_record.h"
#include "kit/control/language.h"

namespace kevo {

class Files;

struct TextFileDescription {
  std::string name;              // "ENGLISH.RAL"
  std::uint16_t text_count = 0;  // at least; the highest text given counts too
  bool built_in_texts = false;
  // By text number; an attribute alone colours the built-in text.
  std::map<std::uint16_t, std::string> characters;
  std::map<std::uint16_t, std::uint8_t> attributes;

  // Texts 1 to the count, as the file holds them.
  std::vector<RalText> Texts() const;
};

struct DorInfoDescription {
  std::string bbs_name;
  std::string sysop_name;
  std::uint8_t com_port_number = 1;
};

struct Installation {
  char drive = '\0';  // the drive letter that stands for the directory; '\0' for none
  std::string node_directory;
  ConfigRa config;
  ModemRa modem;
  std::vector<LimitsRecord> limits;
  std::vector<LanguageRecord> languages;
  std::vector<UserOnBbsRecord> users_online;
  ExitInfo exit_info;
  DorInfoDescription dor_info;
  std::vector<TextFileDescription> text_files;
};

// The installation the description sets out; the reason of its first fault as "NAME:LINE:
// message", NAME being the description's name for the sysop (its file's path).
ValueOrReason<Installation> ParseDescription(std::string_view description, std::string_view name);

// The installation that the description file at `path` sets out (read through the files port),
// or `sample` for an empty path (the sample BBS's text, named sample-bbs.txt); the reason when the
// file cannot be read or has a fault ("FILE:LINE: message").
ValueOrReason<Installation> LoadDescription(Files& files, const std::string& path,
                                            std::string_view sample);

enum class RecordFile { kConfigRa, kModemRa, kLimitsRa, kLanguageRa, kUserOnBbs, kExitInfoBbs };

// The sections of the binary files, with the record layouts they are written in.
struct RecordSection {
  RecordFile kind;
  std::string_view name;  // as a section header
  std::string_view file;  // the file's name as written
  std::span<const RecordField> fields;
  std::size_t record_size;
  bool many_records;
};
// By the section's header or the file's name, ignoring case.
const RecordSection* FindRecordSection(std::string_view name);
std::span<const RecordSection> RecordSections();

}  // namespace kevo
