#ifndef QUORVEX_PLATFORM_TESTING_FAILURE_H_
#define QUORVEX_PLATFORM_TESTING_FAILURE_H_

#include <string>

#include "platform/status.h"

namespace quorvex {

// A failure of `code` in the words a POSIX system uses, for the doubles
// that stand in for the system's files.
inline Status FailureOf(int code, std::string file = {}) {
  const char* reason = code == kErrorNoEntry       ? "No such file or directory"
                       : code == kErrorIsDirectory ? "Is a directory"
                       : code == kErrorNoSpace     ? "No space left on device"
                       : code == kErrorAccess      ? "Permission denied"
                       : code == kErrorExists      ? "File exists"
                                                   : "Input/output error";
  return Status::Error(code, reason, std::move(file));
}

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_TESTING_FAILURE_H_
