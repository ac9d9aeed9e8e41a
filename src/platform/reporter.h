#ifndef QUORVEX_PLATFORM_REPORTER_H_
#define QUORVEX_PLATFORM_REPORTER_H_

#include <string_view>

#include "platform/console.h"
#include "platform/interrupts.h"

namespace quorvex {

// Where the program tells the user what they should know beyond its own
// lines on standard output: the system's reason for a failure, a warning
// about a stream left out, damage skipped. The code that finds such a thing
// is handed a reporter with its other services; nothing reports through a
// global. Calls may come from any thread.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // `text` is one line's text, without "quorvex: " or a line end.
  virtual void Report(std::string_view text) = 0;
};

// Passes each report on to `next` until the user asks the run to stop.
// From then on a report can only be about the work the stop cut short (a
// stream that seems empty because its reading was broken off, a write that
// was abandoned), and the run's one verdict, "User aborted muxing.", says
// all there is to say.
class QuietAfterStopReporter final : public Reporter {
 public:
  QuietAfterStopReporter(Reporter& next, const Interrupts& interrupts) : next_(next), interrupts_(interrupts) {}
  void Report(std::string_view text) override {
    if (!interrupts_.Requested()) next_.Report(text);
  }

 private:
  Reporter& next_;
  const Interrupts& interrupts_;
};

// Each report as one line on the console's standard error, "quorvex: "
// followed by the text, so standard output stays exactly as scripts expect
// it; the console keeps the lines of both streams in order, and lines from
// several threads whole.
class ConsoleReporter final : public Reporter {
 public:
  explicit ConsoleReporter(Console& console) : console_(console) {}
  void Report(std::string_view text) override;

 private:
  Console& console_;
};

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_REPORTER_H_
