#ifndef QUORVEX_PLATFORM_TESTING_RECORDING_CONSOLE_H_
#define QUORVEX_PLATFORM_TESTING_RECORDING_CONSOLE_H_

#include <string>
#include <vector>

#include "platform/console.h"

namespace quorvex {

// Keeps every byte written. A terminal sees each line at once; a file or a
// pipe only what the console writes out. With `both`, the bytes also go
// where those of another stream go, as `> log 2>&1` puts them.
class RecordingOutput final : public OutputSink {
 public:
  explicit RecordingOutput(bool terminal = true, std::string* both = nullptr) : terminal_(terminal), both_(both) {}
  bool Write(const char* data, size_t size) override {
    bytes.append(data, size);
    if (both_ != nullptr) both_->append(data, size);
    return true;
  }
  bool IsTerminal() const override { return terminal_; }

  std::string bytes;

 private:
  bool terminal_;
  std::string* both_;
};

// Where a test's console puts what it does not look at.
class DiscardedOutput final : public OutputSink {
 public:
  bool Write(const char*, size_t) override { return true; }
  bool IsTerminal() const override { return false; }
};

// Splits what a stream received into its lines, without their ends.
inline std::vector<std::string> RecordedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(bytes.substr(start, end - start));
  }
  return lines;
}

// A console whose lines the test reads back: standard output a terminal,
// standard error a file, both also kept together in the order they came.
class RecordingConsole {
 public:
  Console& console() { return console_; }
  std::vector<std::string> Lines() const { return RecordedLines(output_.bytes); }
  std::vector<std::string> ErrorLines() const { return RecordedLines(errors_.bytes); }
  // Both streams as one log of them holds them.
  const std::string& Both() const { return both_; }

 private:
  std::string both_;
  // Declared before the console: it writes out into them when it goes.
  RecordingOutput output_{true, &both_};
  RecordingOutput errors_{false, &both_};
  Console console_{output_, errors_, "\n"};
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_TESTING_RECORDING_CONSOLE_H_
