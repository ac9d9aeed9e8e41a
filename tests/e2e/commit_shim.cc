// Preloaded into quorvex by the tests: renames that the system would refuse
// or take their time over, as a shared folder or a slow disk makes them.
//   QUORVEX_REFUSE_RENAME_TO  a rename or exchange onto a name that
//                             ends with this fails with EPERM, as onto
//                             another user's file in a sticky folder
//   QUORVEX_NO_EXCHANGE       "1": the file system knows no exchange (EINVAL)
//   QUORVEX_RENAME_DELAY_MS   each rename of a run's own file (".quorvex-")
//                             waits this long first, so concurrent runs
//                             commit at the same time
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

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
  return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
  if (Refused(from, to)) return -1;
  return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
  const char* noExchange = getenv("QUORVEX_NO_EXCHANGE");
  if ((flags & RENAME_EXCHANGE) != 0 && noExchange != nullptr && strcmp(noExchange, "1") == 0) {
    errno = EINVAL;
    return -1;
  }
  if (Refused(from, to)) return -1;
  return Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(fromFolder, from, toFolder, to,
                                                                                    flags);
}

}  // extern "C"
