/*
 * Settles what a door run uses from three sources: the command-line options, the text of a
 * settings file and built-in defaults. SettingsFilePath names the file, ParseDoorSettings turns
 * its text into DoorSettings, and ApplySettings then fills the options still empty, so an earlier
 * source wins by having been there first. An empty string means "not given" throughout, which is
 * why the parser refuses a setting without a value. The functions hand back values or a reason and
 * keep no state between calls.
 */
#include "tools/adapter/door_settings.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>

#include "common/text.h"
#include "platform/environment.h"
#include "platform/link/charset_codec.h"

namespace kevo {

namespace {

namespace fs = std::filesystem;

struct Setting {
  std::string_view name;
  // The member that ReadSetting writes through, so a new string setting needs a row in the table
  // and no branch of its own.
  std::string DoorSettings::*field;
  // Whether the value must begin with '/'.
  bool path;
};
constexpr std::array kSettings{
    Setting{"door", &DoorSettings::door, true},
    Setting{"datafile", &DoorSettings::datafile, true},
    Setting{"state", &DoorSettings::state, true},
    Setting{"charset", &DoorSettings::charset, false},
    Setting{"bbs", &DoorSettings::bbs, true},
};

// The case of the name does not matter. The pointer leads into the constant table, so it stays
// valid; nullptr means no such setting.
const Setting* SettingNamed(std::string_view name) {
  for (const Setting& setting : kSettings) {
    if (UpperCase(name) == UpperCase(setting.name)) return &setting;
  }
  return nullptr;
}

DoneOrReason ReadSetting(std::string_view line, DoorSettings& settings) {
  // Only the first '=' divides the line, so "state = /srv/a=b" gives the value "/srv/a=b".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) {
    std::string text = "\"";
    text.append(line).append("\" is not a setting (name = value)");
    return Reason{text};
  }
  const std::string name = Trim(line.substr(0, equals));
  const std::string value = Trim(line.substr(equals + 1));
  const Setting* setting = SettingNamed(name);
  if (setting == nullptr) {
    return Reason{"unknown setting " + name + " (door, datafile, state, charset or bbs)"};
  }
  // This must come before the path test, because front() on an empty string is undefined.
  if (value.empty()) return Reason{name + " needs a value"};
  if (setting->path && value.front() != '/') return Reason{name + " needs a full path"};
  if (setting->field == &DoorSettings::charset && !CharsetChoiceNamed(value)) {
    return Reason{"charset takes cp437, utf-8 or auto"};
  }
  // A setting given twice keeps its last value.
  settings.*setting->field = value;
  return Done();
}

// Any failure of stat counts as absent, an unreadable parent directory included.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// A variable that names a directory, as the XDG variables must (a relative one is ignored).
std::optional<std::string> DirectoryVariable(const Environment& environment,
                                             std::string_view name) {
  std::optional<std::string> value = environment.Get(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return value;
}

ValueOrReason<std::string> DefaultStateDirectory(const Environment& environment) {
  if (std::optional<std::string> state = DirectoryVariable(environment, "XDG_STATE_HOME")) {
    return *state + "/kevo-door";
  }
  if (std::optional<std::string> home = HomeDirectory(environment)) {
    return *home + "/.local/state/kevo-door";
  }
  return Reason{"no state directory: give --state DIR, or state in kevo-door.conf"};
}

}  // namespace

ValueOrReason<DoorSettings> ParseDoorSettings(std::string_view text, std::string_view name) {
  DoorSettings settings;
  std::size_t number = 0;
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so the number in a message matches the
    // line in the file.
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string line = Trim(raw);
    // Without a final line end the whole rest is taken off, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // A '#' further along is part of the value: "door = /bin/x # y" keeps "# y".
    if (line.empty() || line.front() == '#') continue;
    if (DoneOrReason read = ReadSetting(line, settings); !read) {
      return Reason{std::string(name) + ":" + std::to_string(number) + ": " + read.reason()};
    }
  }
  return settings;
}

std::optional<std::string> SettingsFilePath(const AdapterOptions& options,
                                            const Environment& environment) {
  // Given back without a test that it exists; only the usual places are passed over when missing.
  if (!options.settings_file.empty()) return options.settings_file;
  std::optional<std::string> user_directory = DirectoryVariable(environment, "XDG_CONFIG_HOME");
  if (!user_directory) {
    if (std::optional<std::string> home = HomeDirectory(environment)) {
      user_directory = *home + "/.config";
    }
  }
  // The first file found is used alone, without merging the two. Without a home directory only
  // /etc is tried.
  for (const std::optional<std::string>& directory :
       {user_directory, std::optional<std::string>("/etc")}) {
    if (directory && Exists(*directory + "/kevo-door.conf")) return *directory + "/kevo-door.conf";
  }
  return std::nullopt;
}

ValueOrReason<std::string> StateDirectoryFor(const AdapterOptions& options,
                                             const Environment& environment) {
  std::string state = options.state_directory;
  if (state.empty()) {
    ValueOrReason<std::string> named = DefaultStateDirectory(environment);
    if (!named) return named.failure();
    state = *named;
  }
  // A relative directory counts from the current one, and ".." is resolved in the text alone,
  // without following links. From /srv, "a/../kevo/" becomes "/srv/kevo/", and the next line drops
  // the last '/'; a bare "/" stays.
  state = fs::absolute(state).lexically_normal().string();
  if (state.size() > 1 && state.back() == '/') state.pop_back();
  return state;
}

// Builds the names without looking at the disk: "/usr/bin/kevo-door" gives "/usr/bin/bmuffin" and
// "/usr/share/kevo/ITEMS.BM".
PackagedFiles PackagedFilesBeside(const std::string& program_file) {
  const fs::path directory = fs::path(program_file).parent_path();
  return {(directory / "bmuffin").string(),
          (directory / ".." / "share" / "kevo" / "ITEMS.BM").lexically_normal().string()};
}

ValueOrReason<std::optional<std::string>> ApplySettings(AdapterOptions& options,
                                                        const DoorSettings& settings,
                                                        const PackagedFiles& packaged,
                                                        const Environment& environment) {
  // The setting goes into the options first, so that StateDirectoryFor makes it absolute just as
  // it does a directory from the command line.
  if (options.state_directory.empty()) options.state_directory = settings.state;
  ValueOrReason<std::string> state_directory = StateDirectoryFor(options, environment);
  if (!state_directory) return state_directory.failure();
  const std::string& state = options.state_directory = *state_directory;
  if (options.description_path.empty()) options.description_path = settings.bbs;
  if (options.charset.empty()) options.charset = settings.charset;
  // A program from the command line replaces door and datafile together. The nullopt is a success
  // with no sample to put in place, not a failure.
  if (!options.program.empty()) return std::nullopt;
  std::optional<std::string> sample;
  std::string datafile = settings.datafile;
  if (datafile.empty()) {
    datafile = state + "/ITEMS";
    // Only the default datafile brings the sample along; a datafile named in the settings is left
    // to its owner.
    sample = packaged.sample_items;
  }
  options.program = {settings.door.empty() ? packaged.door : settings.door, datafile};
  return sample;
}

std::optional<std::string> HomeDirectory(const Environment& environment) {
  if (std::optional<std::string> home = environment.Get("HOME"); home && !home->empty()) {
    return home;
  }
  // The entry belongs to the C library and a later lookup may overwrite it, so the directory is
  // copied into a string before returning.
  const passwd* user = ::getpwuid(::geteuid());
  if (user == nullptr || user->pw_dir == nullptr || user->pw_dir[0] == '\0') return std::nullopt;
  return std::string(user->pw_dir);
}

}  // namespace kevo
