// The files port. Names are DOS or POSIX paths: '\' and '/' both separate components, "X:" stands
// for the directory named by the variable KEVO_DRIVE_X (a drive without one is not found), and
// every component is resolved without regard to case: an existing entry whose name matches
// ignoring case is used; a new file takes the spelling given.
//
// The DOS sharing modes are emulated with advisory flock locks: a deny-write open takes a shared
// lock, a deny-all open an exclusive one, compatibility and deny-none opens take none. A lock that
// cannot be had at once makes the open fail as a sharing violation (EWOULDBLOCK).
//
// Only regular files open: a FIFO, socket or device at the name fails at once with ENXIO, without
// waiting for a peer, and a directory with EISDIR.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kevo {

class Environment;

enum class Access { kRead, kWrite, kReadWrite };
enum class Share { kCompatibility, kDenyAll, kDenyWrite, kDenyNone };
enum class Disposition {
  kOpenExisting,      // the file must exist
  kCreateOrTruncate,  // DOS create: a new empty file, or an existing one cut to 0 bytes
  kOpenOrCreate,      // an existing file as it is, or a new empty one
};

struct OpenMode {
  Access access = Access::kRead;
  Share share = Share::kCompatibility;
  Disposition disposition = Disposition::kOpenExisting;
  // Every write goes to the end of the file, whoever else writes to it, as one append: all of its
  // bytes or, when the file system takes only some, none (the part written is cut off again).
  bool append = false;
  // False for files made in directories that others may write: a symbolic link at the name is
  // refused (ELOOP) instead of followed, so a planted link cannot send the write elsewhere.
  bool follow_link = true;
};

// An errno value; 0 is success.
using FileError = int;

// The reason an error gives, for a message: the system's text ("not a regular file" for ENXIO,
// which is what opening a FIFO, socket or device gives).
std::string FileErrorText(FileError error);

struct IoResult {
  std::size_t count = 0;  // bytes moved; a read short of the size asked met the end of the file
  FileError error = 0;
  bool ok() const { return error == 0; }
};

struct SizeResult {
  std::int64_t size = 0;
  FileError error = 0;
  bool ok() const { return error == 0; }
};

// An open file. Operations after a failed Close, or after Close, fail with EBADF.
class File {
 public:
  virtual ~File() = default;
  // Reads up to buffer.size() bytes at the current position.
  virtual IoResult Read(std::span<std::uint8_t> buffer) = 0;
  // Writes all bytes at the current position; anything less is an error.
  virtual IoResult Write(std::span<const std::uint8_t> bytes) = 0;
  // Moves to an absolute position.
  virtual FileError Seek(std::int64_t position) = 0;
  virtual SizeResult Position() = 0;
  virtual SizeResult Size() = 0;
  // Cuts the file at the current position.
  virtual FileError Truncate() = 0;
  virtual FileError Close() = 0;

  // The same on text bytes; text becomes the bytes read.
  IoResult ReadText(std::string& text, std::size_t count) {
    text.assign(count, '\0');
    IoResult result =
        Read(std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(text.data()), count));
    text.resize(result.count);
    return result;
  }
  IoResult WriteText(std::string_view text) {
    return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               text.size()));
  }
};

struct OpenResult {
  std::unique_ptr<File> file;
  FileError error = 0;
  bool ok() const { return error == 0; }
};

// DOS file attributes, as a directory search asks for and reports them.
enum Attribute : std::uint8_t {
  kReadOnly = 0x01,
  kHidden = 0x02,
  kSystem = 0x04,
  kVolumeLabel = 0x08,
  kDirectory = 0x10,
  kArchive = 0x20,
  kAnyFile = 0x3F,
};

struct DirectoryEntry {
  std::string name;  // as stored on disk
  std::uint8_t attributes = 0;
  std::int64_t size = 0;
};

// A new file that is to take another's place by Rename(path, replaces).
struct Replacement {
  std::unique_ptr<File> file;  // open for reading and writing
  std::string path;            // the new file's name
  std::string replaces;        // the file it stands beside: the name given, its links followed
  FileError error = 0;         // why there is no new file
  FileError owner_error = 0;   // why the new file could not take the old one's owner and group
  bool ok() const { return error == 0; }
};

class Files {
 public:
  virtual ~Files() = default;
  virtual OpenResult Open(std::string_view path, OpenMode mode) = 0;
  // Creates the replacement of the named file: exclusively and never through a link, in the
  // directory of the file the name stands for once its symbolic links are followed, named as that
  // file with '.' and six characters nobody can guess appended. The new file takes the old one's
  // owner, group and mode (without its set-id bits); without an old file, the mode a new file
  // gets.
  virtual Replacement CreateReplacement(std::string_view name) = 0;
  // The entries matching the name, whose last component may hold the wildcards '*' and '?'
  // ("*.*" matches every name). As in DOS, plain files are always found; hidden, system and
  // directory entries only when the attributes ask for them.
  virtual std::vector<DirectoryEntry> Find(std::string_view name, std::uint8_t attributes) = 0;
  virtual FileError Delete(std::string_view path) = 0;
  // Renames a file; an existing target is replaced.
  virtual FileError Rename(std::string_view from, std::string_view to) = 0;
  // The current directory as an absolute POSIX path, without a trailing '/' (except "/").
  virtual std::string CurrentDirectory() = 0;
  virtual FileError ChangeDirectory(std::string_view path) = 0;
  // The name made absolute against the current directory, '\' turned to '/', "." and ".."
  // components taken out. A drive without a mapping leaves the name as it stands.
  virtual std::string FullPath(std::string_view name) = 0;
  // The POSIX path that a name resolves to; nothing for a drive without a mapping.
  virtual std::optional<std::string> HostPath(std::string_view name) = 0;
};

// The files of the machine, drives mapped through the given environment. Each directory of a name
// is resolved once and kept for the rest of the run, so a name costs one look at its last
// component (a second at its upper-case spelling, a listing of the directory only when neither is
// there); a kept directory that has gone (renamed, another case) is resolved afresh.
class PosixFiles : public Files {
 public:
  explicit PosixFiles(const Environment& environment) : environment_(environment) {}
  OpenResult Open(std::string_view path, OpenMode mode) override;
  Replacement CreateReplacement(std::string_view name) override;
  std::vector<DirectoryEntry> Find(std::string_view name, std::uint8_t attributes) override;
  FileError Delete(std::string_view path) override;
  FileError Rename(std::string_view from, std::string_view to) override;
  std::string CurrentDirectory() override;
  FileError ChangeDirectory(std::string_view path) override;
  std::string FullPath(std::string_view name) override;
  std::optional<std::string> HostPath(std::string_view name) override;

 private:
  struct HostName {
    std::string path;
    bool found = false;  // an entry was there (in the spelling given or another case)
    unsigned mode = 0;   // its type and permissions as lstat gave them; 0 when not looked at
  };
  std::optional<HostName> Resolve(std::string_view name);
  // The host path of an absolute, normalised name.
  HostName ResolveCase(std::string_view absolute);
  // The host path of a directory (absolute, without a trailing '/'): from the cache when there.
  std::string ResolveDirectory(std::string_view absolute);

  const Environment& environment_;
  // Directories as named (absolute, normalised) and as they are on disk.
  std::map<std::string, std::string> directories_;
};

// True when the name matches the DOS wildcard pattern, ignoring case.
bool WildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kevo
