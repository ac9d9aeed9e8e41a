#ifndef QUORVEX_PLATFORM_STATUS_H_
#define QUORVEX_PLATFORM_STATUS_H_

#include <string>
#include <utility>

namespace quorvex {

// errno-style codes the callers tell apart, the same numbers on every side.
inline constexpr int kErrorNoEntry = 2;       // ENOENT
inline constexpr int kErrorInterrupted = 4;   // EINTR: the user asked to stop
inline constexpr int kErrorIo = 5;            // EIO
inline constexpr int kErrorNoMemory = 12;     // ENOMEM
inline constexpr int kErrorAccess = 13;       // EACCES
inline constexpr int kErrorExists = 17;       // EEXIST
inline constexpr int kErrorIsDirectory = 21;  // EISDIR
inline constexpr int kErrorInvalid = 22;      // EINVAL: data or a request the code cannot take
inline constexpr int kErrorNoSpace = 28;      // ENOSPC
inline constexpr int kErrorUnsupported = 95;  // EOPNOTSUPP: the system cannot do this here

// The outcome of an operation of the platform or the engine: success, or a
// failure with an errno-style code, the system's own words for it ("No
// space left on device") and the file it concerns. Every failure the
// program detects below its console lines travels as one of these, so the
// line that reports it is written once, by the caller that decides.
class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  static Status Error(int code, std::string reason, std::string file = {}) {
    return Status(code == 0 ? kErrorIo : code, std::move(reason), std::move(file));
  }
  // A read or write that failed with no reason of the system's own.
  static Status IoError(std::string file = {}) { return Error(kErrorIo, "Input/output error", std::move(file)); }
  // An allocation that failed.
  static Status OutOfMemory(std::string file = {}) { return Error(kErrorNoMemory, "out of memory", std::move(file)); }

  // Stopped at the user's request: the user knows, so nothing is reported.
  static Status Interrupted(std::string file = {}) { return Error(kErrorInterrupted, "interrupted", std::move(file)); }

  bool ok() const { return code_ == 0; }
  bool interrupted() const { return code_ == kErrorInterrupted; }
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }
  const std::string& file() const { return file_; }

  // The same failure told about `file`: the name the user knows where the
  // system saw another (a staged name, say). Success stays success.
  Status About(std::string file) const {
    Status named = *this;
    if (!ok()) named.file_ = std::move(file);
    return named;
  }

  // "file: reason", or the reason alone when no file is known.
  std::string ToString() const { return file_.empty() ? reason_ : file_ + ": " + reason_; }

 private:
  Status(int code, std::string reason, std::string file)
      : code_(code), reason_(std::move(reason)), file_(std::move(file)) {}

  int code_ = 0;
  std::string reason_;
  std::string file_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_STATUS_H_
