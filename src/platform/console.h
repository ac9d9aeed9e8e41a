#ifndef QUORVEX_PLATFORM_CONSOLE_H_
#define QUORVEX_PLATFORM_CONSOLE_H_

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/progress_terminal.h"

namespace quorvex {

// Where console bytes finally go: standard output or standard error, or a
// test's buffer.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Writes all bytes; false on any failure.
  virtual bool Write(const char* data, size_t size) = 0;
  // A terminal sees each line at once; a file or pipe only when the buffer fills.
  virtual bool IsTerminal() const = 0;
};

// The program's two streams, written in the order things happened: whole
// lines of 8-bit text on standard output through a 128-byte buffer, lines on
// standard error, and the progress line on a terminal. Every write passes
// through here, so a log of both streams reads in order (standard output's
// buffer is written out before each line on standard error) and the
// progress line never shares a line with another (it is taken away before
// each one and drawn again after it).
//
// Standard output is the channel of the program's own lines: a failed write
// there throws AbnormalTermination, since nothing sensible can be reported
// once it is gone. Standard error carries reasons and warnings, from any
// thread; its failures are ignored, there being nowhere left to report them.
class Console {
 public:
  Console(OutputSink& output, OutputSink& errors, std::string_view lineEnd);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Starts on a line of its own: after bytes passed on by WritePassedOn
  // that did not end a line (another program's unfinished progress), the
  // line end comes first.
  void WriteLine(std::string_view line);
  // Bytes another program wrote, passed on as they are and written out at
  // once, so its progress shows as it comes.
  void WritePassedOn(std::string_view bytes);
  // One line on standard error, after everything standard output holds.
  // Never throws: a standard output that fails here fails the next write
  // of the program's own lines instead, on the thread that writes them.
  void WriteErrorLine(std::string_view line) noexcept;
  // Writes out what is buffered; throws on failure.
  void Flush();
  // Writes out what is buffered and ignores failures; for the exit paths.
  void FlushQuietly() noexcept;

  // The progress line on standard error, or nullptr when standard error is
  // no terminal: a log should not fill with carriage returns. It must not
  // outlive the console.
  std::unique_ptr<ProgressTerminal> OpenProgress();

 private:
  class Progress;

  void Append(std::string_view bytes);
  // Writes out standard output's buffer; false when that failed.
  bool WriteOutBuffer();
  void ThrowIfOutputFailed() const;
  // The bytes that take the progress line away, and that draw it again.
  std::string ErasedProgress() const;
  std::string DrawnProgress() const;
  void WriteErrors(const std::string& bytes) {
    if (!bytes.empty()) errors_.Write(bytes.data(), bytes.size());
  }
  void ShowProgress(std::string_view text);
  void ClearProgress();

  std::mutex mutex_;  // lines come from the run's thread and the engine's
  OutputSink& output_;
  OutputSink& errors_;
  std::string lineEnd_;
  bool lineBuffered_;
  bool midLine_ = false;       // what was passed on last did not end its line
  bool outputFailed_ = false;  // a write out of the buffer failed where it could not throw
  std::array<char, 128> buffer_{};
  size_t used_ = 0;
  std::string progress_;      // the progress line's text; empty when none is shown
  size_t progressWidth_ = 0;  // how many columns the line took when last drawn
};

// The line end of the platform's text files and console: LF on POSIX, CR LF on Windows.
std::string_view NativeLineEnd();

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_CONSOLE_H_
