// Preloaded into quorvex by the tests: renames that the system would refuse
// or take their time over, as a shared folder or a slow disk makes them.
//   QUORVEX_REFUSE_RENAME_TO  a rename or exchange onto a name that
//                             ends with this fails with EPERM, as onto
//                             another user's file in a sticky folder
//   QUORVEX_NO_EXCHANGE       "1": the file system knows no exchange (EINVAL)
//   QUORVEX_RENAME_DELAY_MS   each rename of a run's own file (".quorvex-")
//                             waits this long first, so concurrent runs
//                             commit at the same time
// and tells what a run asks of the disk, in order:
//   QUORVEX_DISK_LOG          each sync of a file ("fsync NAME",
//                             "fdatasync NAME", "sync_file_range NAME") and
//                             each rename ("rename FROM TO", "exchange A B")
//                             is a line of this file
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

template <class Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool EndsWith(const char* text, const char* end) {
  if (text == nullptr || end == nullptr || *end == '\0') return false;
  const size_t length = strlen(text);
  const size_t endLength = strlen(end);
  return length >= endLength && strcmp(text + length - endLength, end) == 0;
}

// Appends "what first second" to the disk log, if one is asked for. One
// write of the whole line: the engine's threads may log at once.
void Log(const char* what, const char* first, const char* second = nullptr) {
  const char* log = getenv("QUORVEX_DISK_LOG");
  if (log == nullptr) return;
  char line[2 * PATH_MAX + 64];
  const int length = snprintf(line, sizeof line, "%s %s%s%s\n", what, first != nullptr ? first : "?",
                              second != nullptr ? " " : "", second != nullptr ? second : "");
  if (length <= 0 || static_cast<size_t>(length) >= sizeof line) return;
  const int fd = open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line, static_cast<size_t>(length));
  close(fd);
}

// The name the descriptor `fd` was opened under, as the system knows it.
void LogFile(const char* what, int fd) {
  char link[64];
  char name[PATH_MAX];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, name, sizeof name - 1);
  name[length > 0 ? length : 0] = '\0';
  Log(what, name);
}

// Whether the rename onto `to` is to fail; waits first where asked.
bool Refused(const char* from, const char* to) {
  const char* delay = getenv("QUORVEX_RENAME_DELAY_MS");
  if (delay != nullptr && from != nullptr && strstr(from, "/.quorvex-") != nullptr) {
    const long milliseconds = atol(delay);
    const timespec step{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&step, nullptr);
  }
  if (EndsWith(to, getenv("QUORVEX_REFUSE_RENAME_TO"))) {
    errno = EPERM;
    return true;
  }
  return false;
}

}  // namespace

extern "C" {

int rename(const char* from, const char* to) {
  if (Refused(from, to)) return -1;
  Log("rename", from, to);
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (Refused(from, to)) return -1;
  Log("rename", from, to);
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  const char* noExchange = getenv("QUORVEX_NO_EXCHANGE");
  if ((flags & RENAME_EXCHANGE) != 0 && noExchange != nullptr && strcmp(noExchange, "1") == 0) {
    errno = EINVAL;
    return -1;
  }
  if (Refused(from, to)) return -1;
  Log((flags & RENAME_EXCHANGE) != 0 ? "exchange" : "rename", from, to);
  return Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                      flags);
}

int fsync(int fd) {
  LogFile("fsync", fd);
  return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd) {
  LogFile("fdatasync", fd);
  return Next<int (*)(int)>("fdatasync")(fd);
}

int sync_file_range(int fd, off_t offset, off_t length, unsigned int flags) {
  LogFile("sync_file_range", fd);
  return Next<int (*)(int, off_t, off_t, unsigned int)>("sync_file_range")(fd, offset, length, flags);
}

}  // extern "C"
