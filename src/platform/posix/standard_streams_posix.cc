/*
 * Writes bytes to the process's standard output and standard error descriptors until each buffer
 * is fully out, and asks isatty whether each stream is a terminal.
 */
#include "platform/posix/standard_streams_posix.h"

#include <errno.h>
#include <unistd.h>

namespace quorvex {
namespace {

// The loop keeps calling write because write may take only part of the buffer. A signal that cuts
// a call short (EINTR) is retried, and any other error returns false.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool PosixStandardOutput::Write(const char* data, size_t size) { return WriteAll(STDOUT_FILENO, data, size); }

bool PosixStandardOutput::IsTerminal() const { return ::isatty(STDOUT_FILENO) == 1; }

bool PosixStandardError::Write(const char* data, size_t size) { return WriteAll(STDERR_FILENO, data, size); }

bool PosixStandardError::IsTerminal() const { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace quorvex
