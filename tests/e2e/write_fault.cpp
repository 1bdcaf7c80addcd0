// A preload library for the end-to-end tests: every write to a file whose name is given in
// KEVO_FAIL_WRITES_TO (compared without regard to case, the directory left out) fails with EIO,
// as a write to a failing disk does. Opens, reads and every other file are untouched.
#include <dlfcn.h>
#include <strings.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using PwriteFunction = ssize_t (*)(int, const void*, size_t, off_t);

bool FailsWrites(int fd) {
  const char* failing = std::getenv("KEVO_FAIL_WRITES_TO");
  if (failing == nullptr || *failing == '\0') return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length <= 0) return false;
  target[length] = '\0';
  const char* slash = std::strrchr(target, '/');
  return strcasecmp(slash != nullptr ? slash + 1 : target, failing) == 0;
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  if (FailsWrites(fd)) {
    errno = EIO;
    return -1;
  }
  static const WriteFunction next = Next<WriteFunction>("write");
  return next(fd, bytes, count);
}

extern "C" ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) {
  if (FailsWrites(fd)) {
    errno = EIO;
    return -1;
  }
  static const PwriteFunction next = Next<PwriteFunction>("pwrite");
  return next(fd, bytes, count, offset);
}
