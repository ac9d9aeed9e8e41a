/*
 * Wires the in-memory fakes into one TimecodeServices for the re-timing job tests. The registry
 * names "tools" as mkvmerge's folder and both programs are put there, so the job finds them. Tests
 * run a job with services_, then compare Normalized() with the log they expect.
 */
#ifndef QUORVEX_TIMECODES_TESTING_JOB_FIXTURE_H_
#define QUORVEX_TIMECODES_TESTING_JOB_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>

#include "platform/native.h"
#include "platform/testing/manual_interrupts.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"
#include "staging/staged_outputs.h"
#include "timecodes/apply_timecodes.h"
#include "timecodes/mkvmerge_invocation.h"
#include "timecodes/mkvmerge_locator.h"
#include "timecodes/testing/fake_services.h"

namespace quorvex::testing {

// The re-timing jobs over in-memory services: mkvmerge is installed in
// "tools" and, when it runs, writes its output as the timecode file it was
// given followed by its input, so a test sees both. mkvextract lists
// `timestamps_`.
class TimecodeJobTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so events_ exists before files_ and the sink, and
  // errors_ before console_.
  TimecodeJobTest()
      : files_(events_),
        sink_(events_, true),
        console_(sink_, errors_, "\n"),
        processes_(events_),
        outputs_(files_),
        services_{console_, files_, processes_, registry_, outputs_, interrupts_, reporter_} {
    registry_.SetString(RegistryRoot::kCurrentUser, std::string(kMkvmergeGuiKey), std::string(kMkvmergeGuiValue),
                        "tools");
    files_.Put(kMkvmerge, "program");
    files_.Put(kMkvextract, "program");
    processes_.onRun = [this](const ProcessCommand& command) {
      const std::vector<std::string>& argv = command.arguments;
      // mkvmerge's 8 arguments: the third is the output, the fifth holds the timecode file after
      // its first ':', the last is the input.
      ASSERT_EQ(argv.size(), 8u);
      // "0:tc.txt" gives "tc.txt"; with no ':' the npos plus one is 0 and the whole argument is
      // kept.
      const std::string timecodeFile = argv[4].substr(argv[4].find(':') + 1);
      if (writesOutput_) {
        // A file that is not there reads as "<no timecodes>" or "<no input>", so the test still
        // sees which was missing.
        files_.Put(argv[2], files_.Contents(timecodeFile).value_or("<no timecodes>") +
                                files_.Contents(argv[7]).value_or("<no input>"));
      }
    };
    processes_.onExtract = [this](const ProcessCommand& command) {
      const std::string& spec = command.arguments.back();
      // The extraction's last argument names, after its ':', the file that gets timestamps_.
      files_.Put(spec.substr(spec.find(':') + 1), timestamps_);
    };
  }

  // The log with the run's own names, which are random, as ".quorvex-*".
  EventLog Normalized() const {
    EventLog normalized;
    for (std::string event : events_) {
      for (size_t at = event.find(".quorvex-"); at != std::string::npos; at = event.find(".quorvex-", at + 1)) {
        // The 8 bytes after the 9-byte ".quorvex-" become "*": ".quorvex-65e54lhf.part" reads
        // ".quorvex-*.part".
        event.replace(at + 9, 8, "*");
      }
      normalized.push_back(event);
    }
    return normalized;
  }

  // Only mkvmerge goes; mkvextract stays, and the removal is logged.
  void Uninstall() { files_.RemoveFile(kMkvmerge); }

  const std::string kMkvmerge = "tools" + std::string(1, NativePathSeparator()) + std::string(NativeMkvmergeFileName());
  const std::string kMkvextract = MkvextractBeside(kMkvmerge);
  EventLog events_;
  FakeFileSystem files_;
  RecordingSink sink_;
  DiscardedOutput errors_;
  Console console_;
  FakeProcessRunner processes_;
  FakeRegistryReader registry_;
  StagedOutputs outputs_;
  ManualInterrupts interrupts_;
  RecordingReporter reporter_;
  TimecodeServices services_;
  // When false a run writes no output file.
  bool writesOutput_ = true;
  // Frames 41.708 ms apart, as the listing's default_duration of 41708333 ns gives.
  std::string timestamps_ = "# timestamp format v2\n0\n41.708\n83.417\n";
};

}  // namespace quorvex::testing

#endif  // QUORVEX_TIMECODES_TESTING_JOB_FIXTURE_H_
