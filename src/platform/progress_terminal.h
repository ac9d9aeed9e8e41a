#ifndef QUORVEX_PLATFORM_PROGRESS_TERMINAL_H_
#define QUORVEX_PLATFORM_PROGRESS_TERMINAL_H_

#include <string_view>

namespace quorvex {

// A self-updating line on the terminal: drawn in place, taken away around
// every other line the program writes and drawn again after it, so the two
// never share a line. The console hands one out (Console::OpenProgress).
class ProgressTerminal {
 public:
  virtual ~ProgressTerminal() = default;
  // Draws `text` in place of what was shown. Best effort: progress is a
  // courtesy, a failed write is not the run's.
  virtual void Show(std::string_view text) = 0;
  // Takes the line away, so the next line on the terminal starts clean.
  virtual void Clear() = 0;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_PROGRESS_TERMINAL_H_
