#ifndef QUORVEX_PLATFORM_POSIX_STANDARD_STREAMS_POSIX_H_
#define QUORVEX_PLATFORM_POSIX_STANDARD_STREAMS_POSIX_H_

#include "platform/console.h"

namespace quorvex {

// Standard output as a console sink.
class PosixStandardOutput : public OutputSink {
 public:
  bool Write(const char* data, size_t size) override;
  bool IsTerminal() const override;
};

// Standard error as a console sink, unbuffered.
class PosixStandardError : public OutputSink {
 public:
  bool Write(const char* data, size_t size) override;
  bool IsTerminal() const override;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_POSIX_STANDARD_STREAMS_POSIX_H_
