/*
 * Tests Console, which writes the program's own lines, its error lines and other programs'
 * passed-on output to two OutputSinks; RecordingSink stands in for each sink and keeps every
 * write. The sink's IsTerminal answer picks the mode. A terminal gets each line in one write. A
 * file or pipe gets whole 128-byte buffers, and the rest when the Console is destroyed, so most
 * tests scope the Console and check only after it ends. A shared `both` string merges the two
 * streams into one log to check their order, and the same string given to TerminalScreen checks
 * what a terminal shows beneath an OpenProgress line.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/abnormal_termination.h"
#include "platform/testing/recording_console.h"
#include "terminal_screen.h"

namespace quorvex {
namespace {

// Each successful Write is kept as its own entry in `writes`, so a test can count writes as well
// as read their bytes.
class RecordingSink : public OutputSink {
 public:
  // With `both`, what is written also goes there, as into one log of two streams.
  explicit RecordingSink(bool terminal, size_t failAfterWrites = SIZE_MAX, std::string* both = nullptr)
      : terminal_(terminal), failAfterWrites_(failAfterWrites), both_(both) {}
  bool Write(const char* data, size_t size) override {
    // Only successful writes are counted: with failAfterWrites 0 the first write fails, and with
    // SIZE_MAX none does. A failed write records nothing, not even into `both`.
    if (writes.size() >= failAfterWrites_) return false;
    writes.emplace_back(data, size);
    if (both_ != nullptr) both_->append(data, size);
    return true;
  }
  bool IsTerminal() const override { return terminal_; }
  std::string All() const {
    std::string all;
    for (const std::string& w : writes) all += w;
    return all;
  }
  std::vector<std::string> writes;

 private:
  bool terminal_;
  size_t failAfterWrites_;
  std::string* both_;
};

TEST(ConsoleTest, TerminalSeesEveryLineAtOnce) {
  RecordingSink sink(true);
  DiscardedOutput errors;
  Console console(sink, errors, "\r\n");
  console.WriteLine("first");
  console.WriteLine("");
  // One write per line on a terminal, the empty line included, each ending in the "\r\n" given to
  // the constructor.
  ASSERT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.writes[0], "first\r\n");
  EXPECT_EQ(sink.writes[1], "\r\n");
}

TEST(ConsoleTest, FileOrPipeIsWrittenInWholeBuffersAndAtTheEnd) {
  RecordingSink sink(false);
  {
    DiscardedOutput errors;
    Console console(sink, errors, "\n");
    const std::string line(50, 'x');  // 51 bytes with its end
    console.WriteLine(line);
    console.WriteLine(line);
    EXPECT_TRUE(sink.writes.empty()) << "102 bytes fit the buffer";
    // The third line brings the total to 153 bytes: the first 128 go out as one write, and 25 stay
    // buffered.
    console.WriteLine(line);
    ASSERT_EQ(sink.writes.size(), 1u);
    EXPECT_EQ(sink.writes[0].size(), 128u);
  }
  // The 25 buffered bytes are written when the Console is destroyed at the end of the scope above.
  EXPECT_EQ(sink.All(), std::string(50, 'x') + "\n" + std::string(50, 'x') + "\n" + std::string(50, 'x') + "\n");
}

TEST(ConsoleTest, BytesAreWrittenAsTheyAre) {
  RecordingSink sink(true);
  DiscardedOutput errors;
  Console console(sink, errors, "\n");
  // The explicit length keeps the embedded zero byte, which a constructor from a C string would
  // stop at.
  const std::string bytes("\xE4\x00\xFF\x0D", 4);
  console.WriteLine(bytes);
  EXPECT_EQ(sink.All(), bytes + "\n");
}

TEST(ConsoleTest, ALineAfterAnotherProgramsUnfinishedOutputStartsALineOfItsOwn) {
  struct Case {
    const char* passedOn;
    const char* written;
  } const cases[] = {
      {"Progress: 45%\r", "Progress: 45%\r\nUser aborted muxing.\n"},
      {"The file is being fixed, part 2/4...", "The file is being fixed, part 2/4...\nUser aborted muxing.\n"},
      {"Multiplexing took 3 seconds.\n", "Multiplexing took 3 seconds.\nUser aborted muxing.\n"},
      {"", "User aborted muxing.\n"},
  };
  // Passed-on text goes out unbuffered even into a pipe. Console then adds "\n" before its own
  // line only when that text did not end with one, so a trailing "\r" still gets it, while a
  // finished or empty text gets nothing extra.
  for (const Case& c : cases) {
    RecordingSink sink(false);
    {
      DiscardedOutput errors;
      Console console(sink, errors, "\n");
      console.WritePassedOn(c.passedOn);
      EXPECT_EQ(sink.All(), c.passedOn) << "written out at once, also into a pipe";
      console.WriteLine("User aborted muxing.");
    }
    EXPECT_EQ(sink.All(), c.written);
  }
}

TEST(ConsoleTest, FailedWriteIsAbnormalTermination) {
  // A terminal sink that fails its first write: no buffer holds the line back, so the failure
  // comes from this very call.
  RecordingSink sink(true, 0);
  DiscardedOutput errors;
  Console console(sink, errors, "\n");
  try {
    console.WriteLine("lost");
    FAIL() << "a failed write must not pass silently";
  } catch (const AbnormalTermination& error) {
    // The report must be one line carrying the error's kind, the program name given here and the
    // failure message.
    const std::string report = DescribeAbnormalTermination(error, "quorvex");
    EXPECT_NE(report.find(error.kind()), std::string::npos);
    EXPECT_NE(report.find("quorvex"), std::string::npos);
    EXPECT_NE(report.find("Writing to standard output failed."), std::string::npos);
    EXPECT_EQ(report.find('\n'), std::string::npos) << "one line";
  }
}

TEST(ConsoleTest, ALogOfBothStreamsReadsInTheOrderThingsHappened) {
  std::string log;
  RecordingSink output(false, SIZE_MAX, &log);
  RecordingSink errors(false, SIZE_MAX, &log);
  {
    Console console(output, errors, "\n");
    console.WriteLine("Muxing source file to Matroska container. Please wait...");
    // Both sinks buffer, yet the merged log keeps the order of calls, so the buffered own line
    // must reach `output` before this error line is written.
    console.WriteErrorLine("quorvex: movie.ts: damaged data at byte 188 skipped");
    console.WriteLine("An error ocurred during muxing.");
    console.WriteErrorLine("quorvex: movie.ts: reading stopped at byte 376 of 564");
    console.WriteLine("Done.");
  }
  EXPECT_EQ(log,
            "Muxing source file to Matroska container. Please wait...\n"
            "quorvex: movie.ts: damaged data at byte 188 skipped\n"
            "An error ocurred during muxing.\n"
            "quorvex: movie.ts: reading stopped at byte 376 of 564\n"
            "Done.\n");
  EXPECT_EQ(errors.All(),
            "quorvex: movie.ts: damaged data at byte 188 skipped\nquorvex: movie.ts: reading stopped at byte 376 of "
            "564\n");
}

TEST(ConsoleTest, TheProgressLineNeverSharesALineWithAnother) {
  struct Case {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, which lets the cases sit in a
    // const array.
    void (*write)(Console& console);
    std::vector<std::string> screen;  // what the terminal shows at the end
  } const cases[] = {
      {"a warning while progress shows",
       [](Console& console) { console.WriteErrorLine("quorvex: long.m2ts: damaged data at byte 122544384 skipped"); },
       {"quorvex: long.m2ts: damaged data at byte 122544384 skipped", "Progress: 60%"}},
      {"a line of the program's own",
       [](Console& console) { console.WriteLine("User aborted muxing."); },
       {"User aborted muxing.", "Progress: 60%"}},
      {"another program's output",
       [](Console& console) { console.WritePassedOn("mkvmerge v74.0.0\n"); },
       {"mkvmerge v74.0.0", "Progress: 60%"}},
      {"lines of both streams",
       [](Console& console) {
         console.WriteErrorLine("quorvex: first");
         console.WriteLine("second");
         console.WriteErrorLine("quorvex: third");
       },
       {"quorvex: first", "second", "quorvex: third", "Progress: 60%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string screen;
    RecordingSink output(true, SIZE_MAX, &screen);
    RecordingSink errors(true, SIZE_MAX, &screen);
    Console console(output, errors, "\n");
    const std::unique_ptr<ProgressTerminal> progress = console.OpenProgress();
    ASSERT_NE(progress, nullptr);
    progress->Show("Progress: 9%");
    progress->Show("Progress: 60%");
    // Whatever the case writes lands above the progress line, which is drawn again beneath it, as
    // each case's last row shows.
    c.write(console);
    EXPECT_EQ(test_support::TerminalScreen(screen), c.screen);
    // Taken away at the end, the next line starts clean.
    progress->Clear();
    console.WriteLine("Done.");
    // After Clear, "Done." takes the progress line's row, and its line end leaves an empty last
    // row.
    std::vector<std::string> after = c.screen;
    after.back() = "Done.";
    after.emplace_back();
    EXPECT_EQ(test_support::TerminalScreen(screen), after);
  }
}

TEST(ConsoleTest, AShorterProgressTextLeavesNothingOfTheLongerOneBehind) {
  std::string screen;
  RecordingSink output(true, SIZE_MAX, &screen);
  RecordingSink errors(true, SIZE_MAX, &screen);
  Console console(output, errors, "\n");
  const std::unique_ptr<ProgressTerminal> progress = console.OpenProgress();
  ASSERT_NE(progress, nullptr);
  progress->Show("Progress: 100%");
  // The shorter text must fully cover the longer one, with no characters of "Progress: 100%" left
  // over.
  progress->Show("Step 2");
  EXPECT_EQ(test_support::TerminalScreen(screen), std::vector<std::string>{"Step 2"});
}

TEST(ConsoleTest, WithoutATerminalOnStandardErrorThereIsNoProgressLine) {
  std::string log;
  RecordingSink output(true, SIZE_MAX, &log);
  RecordingSink errors(false, SIZE_MAX, &log);
  Console console(output, errors, "\n");
  // Only standard error's IsTerminal counts here; a terminal on standard output is not enough.
  EXPECT_EQ(console.OpenProgress(), nullptr);
}

TEST(ConsoleTest, ProgressStaysWhereStandardOutputGoesIntoAFile) {
  RecordingSink output(false);
  RecordingSink errors(true);
  {
    Console console(output, errors, "\n");
    const std::unique_ptr<ProgressTerminal> progress = console.OpenProgress();
    ASSERT_NE(progress, nullptr);
    progress->Show("Progress: 5%");
    console.WriteLine("Muxing source file to Matroska container. Please wait...");
    progress->Clear();
  }
  // Show wrote "\r" and the text. Clear wrote "\r", then 12 spaces for the 12 characters of
  // "Progress: 5%", then "\r". The line to the file caused no redraw.
  EXPECT_EQ(errors.All(), "\rProgress: 5%\r            \r") << "no redraw for a line the terminal never sees";
  EXPECT_EQ(output.All(), "Muxing source file to Matroska container. Please wait...\n");
}

TEST(ConsoleTest, AnErrorLineAfterAnotherProgramsUnfinishedLineStartsALineOfItsOwn) {
  std::string log;
  RecordingSink output(false, SIZE_MAX, &log);
  RecordingSink errors(false, SIZE_MAX, &log);
  {
    Console console(output, errors, "\n");
    console.WritePassedOn("Progress: 45%\r");
    console.WriteErrorLine("quorvex: out.mkv: mkvmerge ended with exit code 2");
    console.WriteLine("mkvmerge reported one or more errors.");
  }
  // The "\r"-ended text gets its "\n" before an error line as well, not only before an own line.
  EXPECT_EQ(log,
            "Progress: 45%\r\nquorvex: out.mkv: mkvmerge ended with exit code 2\nmkvmerge reported one or more "
            "errors.\n");
}

TEST(ConsoleTest, AStandardOutputLostUnderAnErrorLineFailsTheNextOwnLine) {
  // Standard output fails its first write, but as no terminal it buffers the first line, so
  // nothing fails yet.
  RecordingSink output(false, 0);
  RecordingSink errors(false);
  Console console(output, errors, "\n");
  console.WriteLine("Muxing source file to Matroska container. Please wait...");
  // From a streaming thread, say: it must not throw there.
  console.WriteErrorLine("quorvex: movie.ts: damaged data at byte 188 skipped");
  // The error line still goes out although sending the buffered own line failed. The failure
  // surfaces at the next own line, which is only buffered itself, so the failure must have been
  // kept.
  EXPECT_EQ(errors.All(), "quorvex: movie.ts: damaged data at byte 188 skipped\n");
  EXPECT_THROW(console.WriteLine("Done."), AbnormalTermination);
}

TEST(ConsoleTest, LinesFromSeveralThreadsStayWholeAndInTheirOrder) {
  std::string log;
  RecordingSink output(false, SIZE_MAX, &log);
  RecordingSink errors(false, SIZE_MAX, &log);
  constexpr int kLines = 300;
  {
    Console console(output, errors, "\n");
    // Both threads spin until `go`, so all three writers start together and interleave as much as
    // possible.
    std::atomic<bool> go{false};
    auto report = [&](char thread) {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kLines; ++i)
        console.WriteErrorLine(std::string("quorvex: thread ") + thread + " line " + std::to_string(i));
    };
    std::thread first(report, 'a');
    std::thread second(report, 'b');
    go = true;
    for (int i = 0; i < kLines; ++i) console.WriteLine("own line " + std::to_string(i));
    first.join();
    second.join();
  }
  int own = 0;
  int a = 0;
  int b = 0;
  // Each line must be whole and in its source's order. A line matching neither earlier prefix is
  // compared as thread b's next line.
  for (const std::string& line : RecordedLines(log)) {
    if (line.rfind("own line ", 0) == 0) {
      EXPECT_EQ(line, "own line " + std::to_string(own++));
    } else if (line.rfind("quorvex: thread a line ", 0) == 0) {
      EXPECT_EQ(line, "quorvex: thread a line " + std::to_string(a++));
    } else {
      EXPECT_EQ(line, "quorvex: thread b line " + std::to_string(b++));
    }
  }
  EXPECT_EQ(own, kLines);
  EXPECT_EQ(a, kLines);
  EXPECT_EQ(b, kLines);
}

}  // namespace
}  // namespace quorvex
