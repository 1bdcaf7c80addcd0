#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace kevo {
namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

bool HasDrive(std::string_view name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

// Joins components below "/", taking "." and ".." out as DOS does when it expands a name.
std::string JoinNormalised(const std::vector<std::string>& parts) {
  std::vector<std::string_view> kept;
  for (const std::string& part : parts) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  if (kept.empty()) return "/";
  std::string joined;
  for (std::string_view part : kept) joined.append(1, '/').append(part);
  return joined;
}

std::string WorkingDirectory() {
  std::string buffer(PATH_MAX, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "/";
  buffer.resize(buffer.find('\0'));
  return buffer;
}

// The name as an absolute, normalised POSIX path; nothing for a drive without a mapping. A path
// on a drive that does not start at its root is taken from the root, since a mapped drive has no
// current directory of its own; as in DOS, no ".." climbs above a drive's root.
std::optional<std::string> AbsolutePath(const Environment& environment, std::string_view name) {
  std::string base;
  std::string below;  // a drive's part, kept inside the drive: ".." at its root stays there
  if (HasDrive(name)) {
    std::optional<std::string> root =
        environment.Get(std::string("KEVO_DRIVE_") + AsciiUpper(name[0]));
    if (!root || root->empty()) return std::nullopt;
    base = *root;
    below = JoinNormalised(Components(name.substr(2)));
    name = below;
  } else if (name.empty() || !IsSeparator(name.front())) {
    base = WorkingDirectory();
  }
  std::vector<std::string> parts = Components(base);
  std::vector<std::string> rest = Components(name);
  parts.insert(parts.end(), rest.begin(), rest.end());
  return JoinNormalised(parts);
}

// The entry's type and permission bits as lstat gives them; nothing when there is no entry.
std::optional<mode_t> EntryMode(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mode;
}

std::string UpperCased(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = AsciiUpper(c);
  return upper;
}

// Whether the entry is a directory, or a link to one; the mode that lstat gave (0 for none) spares
// a second look at an entry that is no link.
bool IsDirectory(const std::string& path, mode_t looked) {
  if (looked != 0 && !S_ISLNK(looked)) return S_ISDIR(looked);
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A directory's entry whose name matches ignoring case: the smallest such name when several
// differ only in case, so that the choice does not depend on the directory's order.
struct CaseBlindMatch {
  bool listed = false;  // the directory could be read
  std::optional<std::string> name;
};

CaseBlindMatch FindIgnoringCase(const std::string& directory, std::string_view name) {
  DIR* dir = opendir(directory.empty() ? "/" : directory.c_str());
  if (dir == nullptr) return {};
  CaseBlindMatch found{true, std::nullopt};
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (SameIgnoringCase(candidate, name) && (!found.name || candidate < *found.name)) {
      found.name = std::string(candidate);
    }
  }
  closedir(dir);
  return found;
}

class PosixFile : public File {
 public:
  PosixFile(int fd, bool append) : fd_(fd), append_(append) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  IoResult Read(std::span<std::uint8_t> buffer) override {
    IoResult result;
    while (result.count < buffer.size()) {
      ssize_t got = ::read(fd_, buffer.data() + result.count, buffer.size() - result.count);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return {result.count, errno};
      if (got == 0) break;
      result.count += static_cast<std::size_t>(got);
    }
    return result;
  }

  IoResult Write(std::span<const std::uint8_t> bytes) override {
    if (append_) return AppendWhole(bytes);
    IoResult result;
    while (result.count < bytes.size()) {
      ssize_t put = ::write(fd_, bytes.data() + result.count, bytes.size() - result.count);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return {result.count, errno};
      if (put == 0) return {result.count, ENOSPC};
      result.count += static_cast<std::size_t>(put);
    }
    return result;
  }

  FileError Seek(std::int64_t position) override {
    if (position < 0) return EINVAL;
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0 ? errno : 0;
  }

  SizeResult Position() override {
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) return {0, errno};
    return {static_cast<std::int64_t>(position), 0};
  }

  SizeResult Size() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) return {0, errno};
    return {static_cast<std::int64_t>(info.st_size), 0};
  }

  FileError Truncate() override {
    SizeResult position = Position();
    if (!position.ok()) return position.error;
    return ::ftruncate(fd_, static_cast<off_t>(position.size)) != 0 ? errno : 0;
  }

  FileError Close() override {
    if (fd_ < 0) return EBADF;
    int fd = fd_;
    fd_ = -1;
    return ::close(fd) != 0 ? errno : 0;
  }

 private:
  // One write, so that what others append cannot come between its bytes. A file system that takes
  // only part of them (a full disk) gets that part cut off again, unless another writer has
  // appended after it meanwhile.
  IoResult AppendWhole(std::span<const std::uint8_t> bytes) {
    ssize_t put;
    do {
      put = ::write(fd_, bytes.data(), bytes.size());
    } while (put < 0 && errno == EINTR);
    if (put < 0) return {0, errno};
    if (static_cast<std::size_t>(put) == bytes.size()) return {bytes.size(), 0};
    off_t end = ::lseek(fd_, 0, SEEK_CUR);
    struct stat info {};
    if (end >= put && ::fstat(fd_, &info) == 0 && info.st_size == end) {
      if (::ftruncate(fd_, end - put) != 0) return {static_cast<std::size_t>(put), ENOSPC};
    }
    return {0, ENOSPC};
  }

  int fd_;
  bool append_;
};

// Opens wait for nothing (a FIFO without a peer) and never take a terminal as the controlling
// one; the file is made blocking again once it is known to be a regular file.
constexpr int kOpenWithoutWaiting = O_NONBLOCK | O_NOCTTY;

// Why an entry of this kind is not opened as a file: a directory, or anything but a regular file.
FileError KindError(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return S_ISREG(info.st_mode) ? 0 : ENXIO;
}

// The look before the open: opening a device acts on it. A missing entry passes; the open says
// what it is. The resolution's own look at the entry (lstat's mode, 0 for none) serves unless a
// link at it is to be followed.
FileError RefusedBeforeOpening(const std::string& path, bool follow_link, mode_t looked) {
  struct stat info {};
  if (looked != 0 && !(follow_link && S_ISLNK(looked))) {
    info.st_mode = looked;
  } else if ((follow_link ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0) {
    return 0;
  }
  if (S_ISLNK(info.st_mode)) return ELOOP;
  return KindError(info);
}

// The file that the path stands for once a symbolic link at it, and one at what that names, and
// so on, is followed; the path itself when it is no link.
std::string FollowLinks(std::string path) {
  constexpr int kMostLinks = 40;  // as the kernel follows
  for (int hop = 0; hop < kMostLinks; ++hop) {
    std::string target(PATH_MAX, '\0');
    ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    if (length <= 0) break;
    target.resize(static_cast<std::size_t>(length));
    if (target.front() != '/') target = path.substr(0, path.find_last_of('/') + 1) + target;
    path = std::move(target);
  }
  return path;
}

mode_t NewFileMode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Gives the new file the old one's owner, group and mode; the group alone when the owner cannot
// be given (a user who is not root may give a group of theirs). The error of the owner's change.
FileError TakeOwnerAndMode(int fd, const struct stat& old, FileError& mode_error) {
  FileError owner_error = 0;
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    owner_error = errno;
    if (old.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      owner_error = errno;
    }
  }
  mode_error = ::fchmod(fd, old.st_mode & 0777) != 0 ? errno : 0;
  return owner_error;
}

int OpenFlags(const OpenMode& mode) {
  int flags = O_CLOEXEC | kOpenWithoutWaiting;
  if (!mode.follow_link) flags |= O_NOFOLLOW;
  switch (mode.access) {
    case Access::kRead:
      flags |= O_RDONLY;
      break;
    case Access::kWrite:
      flags |= O_WRONLY;
      break;
    case Access::kReadWrite:
      flags |= O_RDWR;
      break;
  }
  if (mode.disposition != Disposition::kOpenExisting) flags |= O_CREAT;
  if (mode.append) flags |= O_APPEND;
  return flags;
}

// The lock that stands for the sharing mode; 0 for none.
int LockFor(Share share) {
  switch (share) {
    case Share::kDenyAll:
      return LOCK_EX;
    case Share::kDenyWrite:
      return LOCK_SH;
    case Share::kCompatibility:
    case Share::kDenyNone:
      return 0;
  }
  return 0;
}

std::uint8_t AttributesOf(std::string_view name, const struct stat& info) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    attributes |= kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    attributes |= kArchive;
  } else {
    attributes |= kSystem;
  }
  if ((info.st_mode & S_IWUSR) == 0) attributes |= kReadOnly;
  if (!name.empty() && name.front() == '.') attributes |= kHidden;
  return attributes;
}

// DOS finds entries with these attributes only when the search asks for them.
bool Wanted(std::uint8_t entry_attributes, std::uint8_t asked) {
  constexpr std::uint8_t kOnlyWhenAsked = kHidden | kSystem | kDirectory;
  return (entry_attributes & kOnlyWhenAsked & ~asked) == 0;
}

std::optional<DirectoryEntry> EntryAt(const std::string& path, std::string_view name,
                                      std::uint8_t asked) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  DirectoryEntry entry{std::string(name), AttributesOf(name, info),
                       S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_size) : 0};
  if (!Wanted(entry.attributes, asked)) return std::nullopt;
  return entry;
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != name.npos;
}

bool GlobMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  if (GlobMatch(pattern, name)) return true;
  // "NAME.*" also finds a NAME without an extension, as in DOS ("*.*" finds every name).
  return pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
         name.find('.') == name.npos && GlobMatch(pattern.substr(0, pattern.size() - 2), name);
}

std::optional<std::string> PosixFiles::HostPath(std::string_view name) {
  std::optional<HostName> host = Resolve(name);
  if (!host) return std::nullopt;
  return std::move(host->path);
}

std::optional<PosixFiles::HostName> PosixFiles::Resolve(std::string_view name) {
  if (name.empty()) return HostName{};
  std::optional<std::string> absolute = AbsolutePath(environment_, name);
  if (!absolute) return std::nullopt;
  return ResolveCase(*absolute);
}

// The directory part through the cache, then the last component: the entry of that spelling, or
// else the one that matches ignoring case, or else the spelling given. Of the names that match
// ignoring case the upper-case one is the smallest, so it is looked for before the directory is
// listed: DOS names are mostly stored so. A cached directory that cannot be read any more
// (renamed, removed) leaves the cache and the name is resolved afresh.
PosixFiles::HostName PosixFiles::ResolveCase(std::string_view absolute) {
  if (absolute == "/") return {"/", true};
  const std::size_t cut = absolute.rfind('/');
  const std::string_view directory = absolute.substr(0, cut);
  const std::string_view last = absolute.substr(cut + 1);
  const std::string host_directory = ResolveDirectory(directory);
  std::string exact = host_directory + '/';
  exact += last;
  if (std::optional<mode_t> mode = EntryMode(exact)) return {std::move(exact), true, *mode};
  if (std::string upper = host_directory + '/' + UpperCased(last); upper != exact) {
    if (std::optional<mode_t> mode = EntryMode(upper)) return {std::move(upper), true, *mode};
  }
  const CaseBlindMatch match = FindIgnoringCase(host_directory, last);
  if (!match.listed && directories_.erase(std::string(directory)) > 0) {
    return ResolveCase(absolute);
  }
  if (!match.name) return {std::move(exact), false};
  return {host_directory + '/' + *match.name, true};
}

// Only a directory that exists is kept, so one that appears later is looked for when it is next
// named; "" is the root.
std::string PosixFiles::ResolveDirectory(std::string_view absolute) {
  if (absolute.empty()) return {};
  std::string key(absolute);
  if (auto cached = directories_.find(key); cached != directories_.end()) return cached->second;
  HostName resolved = ResolveCase(absolute);
  if (IsDirectory(resolved.path, resolved.mode))
    directories_.emplace(std::move(key), resolved.path);
  return std::move(resolved.path);
}

std::string PosixFiles::FullPath(std::string_view name) {
  std::optional<std::string> absolute = AbsolutePath(environment_, name);
  if (!absolute) {
    std::string kept(name);
    std::replace(kept.begin(), kept.end(), '\\', '/');
    return kept;
  }
  return *absolute;
}

std::string FileErrorText(FileError error) {
  if (error == ENXIO) return "not a regular file";
  return std::strerror(error);
}

// A file that the name's resolution did not find is missing for an open that needs one, without
// asking again.
OpenResult PosixFiles::Open(std::string_view path, OpenMode mode) {
  std::optional<HostName> resolved = Resolve(path);
  if (!resolved || resolved->path.empty()) return {nullptr, ENOENT};
  if (!resolved->found && mode.disposition == Disposition::kOpenExisting) return {nullptr, ENOENT};
  const std::string& host = resolved->path;
  if (FileError refused = RefusedBeforeOpening(host, mode.follow_link, resolved->mode)) {
    return {nullptr, refused};
  }
  int fd;
  do {
    fd = ::open(host.c_str(), OpenFlags(mode), 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {nullptr, errno};
  auto file = std::make_unique<PosixFile>(fd, mode.append);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return {nullptr, errno};
  // Looked at again on what was opened: the entry may have changed since the look before.
  if (FileError refused = KindError(info)) return {nullptr, refused};
  // F_SETFL takes the status flags of the open's own (O_APPEND), without O_NONBLOCK.
  if (::fcntl(fd, F_SETFL, OpenFlags(mode) & ~O_NONBLOCK) != 0) return {nullptr, errno};
  if (int lock = LockFor(mode.share); lock != 0 && ::flock(fd, lock | LOCK_NB) != 0) {
    return {nullptr, errno};
  }
  // Truncated only once the lock is held, so that a refused open leaves the file alone; and only
  // when there is something to cut, since some file systems flush a file on its close after a
  // cut to zero.
  if (mode.disposition == Disposition::kCreateOrTruncate && info.st_size > 0 &&
      ::ftruncate(fd, 0) != 0) {
    return {nullptr, errno};
  }
  return {std::move(file), 0};
}

Replacement PosixFiles::CreateReplacement(std::string_view name) {
  Replacement made;
  std::optional<std::string> host = HostPath(name);
  if (!host || host->empty()) {
    made.error = ENOENT;
    return made;
  }
  made.replaces = FollowLinks(*host);
  std::string path = made.replaces + ".XXXXXX";
  // mkostemp creates with O_EXCL, which never follows a link at the name.
  int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    made.error = errno;
    return made;
  }
  made.file = std::make_unique<PosixFile>(fd, false);
  made.path = std::move(path);
  struct stat old {};
  FileError mode_error = 0;
  if (::stat(made.replaces.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    made.owner_error = TakeOwnerAndMode(fd, old, mode_error);
  } else {
    mode_error = ::fchmod(fd, NewFileMode()) != 0 ? errno : 0;
  }
  if (mode_error != 0) {
    made.file.reset();
    ::unlink(made.path.c_str());
    made.error = mode_error;
  }
  return made;
}

std::vector<DirectoryEntry> PosixFiles::Find(std::string_view name, std::uint8_t attributes) {
  std::vector<DirectoryEntry> found;
  std::size_t cut = name.find_last_of("/\\");
  if (cut == name.npos && HasDrive(name)) cut = 1;
  std::string_view directory = cut == name.npos ? std::string_view() : name.substr(0, cut + 1);
  std::string_view pattern = cut == name.npos ? name : name.substr(cut + 1);
  if (pattern.empty()) return found;
  std::optional<std::string> host_directory =
      HostPath(directory.empty() ? std::string_view(".") : directory);
  if (!host_directory) return found;
  if (!HasWildcards(pattern)) {
    std::optional<std::string> host = HostPath(name);
    if (!host) return found;
    std::string stored = host->substr(host->find_last_of('/') + 1);
    if (auto entry = EntryAt(*host, stored, attributes)) found.push_back(*entry);
    return found;
  }
  DIR* dir = opendir(host_directory->c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = readdir(dir)) {
    std::string_view candidate = entry->d_name;
    if (candidate == "." || candidate == ".." || !WildcardMatch(pattern, candidate)) continue;
    std::string path = *host_directory == "/" ? std::string() : *host_directory;
    path.append(1, '/').append(candidate);
    if (auto match = EntryAt(path, candidate, attributes)) found.push_back(*match);
  }
  closedir(dir);
  std::sort(found.begin(), found.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return found;
}

FileError PosixFiles::Delete(std::string_view path) {
  std::optional<std::string> host = HostPath(path);
  if (!host || host->empty()) return ENOENT;
  return ::unlink(host->c_str()) != 0 ? errno : 0;
}

FileError PosixFiles::Rename(std::string_view from, std::string_view to) {
  std::optional<std::string> host_from = HostPath(from);
  std::optional<std::string> host_to = HostPath(to);
  if (!host_from || !host_to || host_from->empty() || host_to->empty()) return ENOENT;
  return ::rename(host_from->c_str(), host_to->c_str()) != 0 ? errno : 0;
}

std::string PosixFiles::CurrentDirectory() {
  return WorkingDirectory();
}

FileError PosixFiles::ChangeDirectory(std::string_view path) {
  std::optional<std::string> host = HostPath(path);
  if (!host || host->empty()) return ENOENT;
  return ::chdir(host->c_str()) != 0 ? errno : 0;
}

}  // namespace kevo
