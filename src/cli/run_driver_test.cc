/*
 * Tests RunDriver against an in-memory file system, manual interrupts, a recording console and
 * reporter, and RecordingJobs, which log each call and answer as scripted. The fixture keeps one
 * StagedOutputs over the shared file system. Write plays a job that stages a new version of a
 * destination by putting contents at the staged name. The cases cover which single job the
 * arguments choose, usage on an empty list, when and what reaches a destination after success,
 * failure, stop requests and a failed commit, and refusing a destination that is the source.
 */
#include "cli/run_driver.h"

#include <gtest/gtest.h>

#include <memory>

#include "cli/usage.h"
#include "platform/testing/in_memory_file_system.h"
#include "platform/testing/manual_interrupts.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"
#include "text/conversions.h"

namespace quorvex {
namespace {

// Records each job call as one text and answers as scripted.
class RecordingJobs : public Jobs {
 public:
  // Each result defaults to true, so a test sets false only for the job it wants to fail.
  bool demuxResult = true, remuxResult = true, retimeResult = true, inPlaceResult = true;
  // One text per call, e.g. "remux in.ts in.mkv v" for a video-only remux; tests compare the whole
  // list in order.
  std::vector<std::string> calls;
  // Run inside the jobs, to play a muxer or mkvmerge that writes.
  std::function<void()> duringRemux;
  // duringRetime runs from both ApplyTimecodes and ApplyTimecodesInPlace, so one hook serves
  // either re-timing path.
  std::function<void()> duringRetime;

  bool DemuxToRawFiles(const std::u16string& s, const std::u16string& d, bool v, bool a) override {
    calls.push_back("demux " + NarrowText(s) + " " + NarrowText(d) + Flags(v, a));
    return demuxResult;
  }
  bool RemuxToMatroska(const std::u16string& s, const std::u16string& d, bool v, bool a) override {
    calls.push_back("remux " + NarrowText(s) + " " + NarrowText(d) + Flags(v, a));
    if (duringRemux) duringRemux();
    return remuxResult;
  }
  bool ApplyTimecodes(const std::string& s, const std::string& d, const std::string& fps) override {
    calls.push_back("retime " + s + " " + d + " " + fps);
    if (duringRetime) duringRetime();
    return retimeResult;
  }
  bool ApplyTimecodesInPlace(const std::string& d, const std::string& fps, bool defaultRate) override {
    calls.push_back("inplace " + d + " " + fps + (defaultRate ? " default" : ""));
    if (duringRetime) duringRetime();
    return inPlaceResult;
  }

 private:
  // Answers "", " v", " a" or " v a", so "-demux in.ts -videoonly -audioonly" records "demux in.ts
  // in.mkv v a".
  static std::string Flags(bool v, bool a) { return std::string(v ? " v" : "") + (a ? " a" : ""); }
};

class RunDriverTest : public ::testing::Test {
 protected:
  RunDriverTest() {
    // The mixed-case extensions check that extension tests fold case; "name with blanks.ts" checks
    // the stripping of quotes and blanks.
    for (const char* name : {"in.ts", "in.m2ts", "in.EVO", "in.mkv", "in.M2TS", "name with blanks.ts"}) {
      files.AddFile(name, "media");
    }
    // A directory: the driver only asks PathExists of a source, so a folder is accepted and named
    // "folder.mkv" by default.
    files.AddDirectory("folder");
  }
  int Run(const std::vector<std::string>& arguments) { return RunWith(arguments, out); }
  // Builds DriverServices at each call from the current members, so a test that replaces files or
  // outputs between runs is picked up.
  int RunWith(const std::vector<std::string>& arguments, RecordingConsole& console) {
    DriverServices services{files, console.console(), interrupts, *outputs, reporter};
    return RunDriver(arguments, jobs, services);
  }
  // Plays a job that writes a new version of `destination`.
  void Write(const std::string& destination, const std::string& contents) {
    std::string staged;
    // Stage answers the staged name for destination; creating the file there lets a later commit
    // rename it onto destination.
    const Status status = outputs->Stage(destination, &staged);
    ASSERT_TRUE(status.ok()) << status.ToString();
    files.AddFile(staged, contents);
  }

  InMemoryFileSystem files;
  ManualInterrupts interrupts;
  // A run's own: it holds what it committed into until it ends.
  std::unique_ptr<StagedOutputs> outputs = std::make_unique<StagedOutputs>(files);
  RecordingReporter reporter;
  RecordingJobs jobs;
  RecordingConsole out;
};

constexpr const char* kMuxing = "Muxing source file to Matroska container. Please wait...";
constexpr const char* kDemuxing = "Demuxing source file streams. Please wait...";
constexpr const char* kBadExtension = "The file extension of the destination file must be \".mkv\".";

TEST_F(RunDriverTest, ChoosesExactlyOneJob) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
    int exitCode;
  };
  // Each case lists the arguments, the job calls in order, the console lines and the exit code.
  // "in.m2ts" alone gets the default 23.976 and an in-place re-time marked default. With "-no24p"
  // before "-24p" it still re-times, unmarked, because an explicit rate disables the default.
  // "in.mkv" with no rate has nothing to do and exits 1.
  const Case cases[] = {
      {{"in.ts"}, {"remux in.ts in.mkv"}, {kMuxing, "Done."}, 0},
      {{"in.m2ts"}, {"remux in.m2ts in.mkv", "inplace in.mkv 23.976 default"}, {kMuxing, "Done."}, 0},
      {{"in.M2TS"}, {"remux in.M2TS in.mkv", "inplace in.mkv 23.976 default"}, {kMuxing, "Done."}, 0},
      {{"in.EVO"}, {"remux in.EVO in.mkv", "inplace in.mkv 23.976 default"}, {kMuxing, "Done."}, 0},
      {{"in.m2ts", "-24p"}, {"remux in.m2ts in.mkv", "inplace in.mkv 23.976"}, {kMuxing, "Done."}, 0},
      {{"in.EVO", "-no24p"}, {"remux in.EVO in.mkv"}, {kMuxing, "Done."}, 0},
      {{"-no24p", "in.m2ts", "-24p"}, {"remux in.m2ts in.mkv", "inplace in.mkv 23.976"}, {kMuxing, "Done."}, 0},
      {{"in.ts", "-25p", "out.MKV"}, {"remux in.ts out.MKV", "inplace out.MKV 25.000"}, {kMuxing, "Done."}, 0},
      {{"in.mkv"}, {}, {"Nothing to do for me..."}, 1},
      {{"in.mkv", "-30p"}, {"retime in.mkv in.new.mkv 29.970"}, {"Done."}, 0},
      {{"in.mkv", "-videoOnly"}, {"remux in.mkv in.new.mkv v"}, {kMuxing, "Done."}, 0},
      {{"in.mkv", "-audioonly", "-24p"},
       {"remux in.mkv in.new.mkv a", "inplace in.new.mkv 23.976"},
       {kMuxing, "Done."},
       0},
      {{"in.m2ts", "-demux", "-25p", "out.raw"}, {"demux in.m2ts out.raw"}, {kDemuxing, "Done."}, 0},
      {{"-demux", "in.ts", "-videoonly", "-audioonly"}, {"demux in.ts in.mkv v a"}, {kDemuxing, "Done."}, 0},
      {{"in.ts", "out.avi"}, {}, {kBadExtension}, 1},
      {{"in.ts", "out"}, {}, {kBadExtension}, 1},
      {{"\" name with blanks.ts \"", "\"  \""},
       {"remux name with blanks.ts name with blanks.mkv"},
       {kMuxing, "Done."},
       0},
      {{"folder"}, {"remux folder folder.mkv"}, {kMuxing, "Done."}, 0},
      {{" ", "in.ts"}, {}, {"No source file specified."}, 1},
      {{"-x", "-24p"}, {}, {"Unknown parameter \"x\".", "No source file specified."}, 1},
      {{"missing.ts"}, {}, {"Source file \"missing.ts\" not found."}, 1},
      {{"\"missing.ts \""}, {}, {"Source file \"missing.ts\" not found."}, 1},
      {{"-bogus", "in.ts"}, {"remux in.ts in.mkv"}, {"Unknown parameter \"bogus\".", kMuxing, "Done."}, 0},
  };
  for (const Case& c : cases) {
    RecordingJobs fresh;
    // A fresh recorder and console per case, so calls and lines from an earlier case do not pile
    // up; files and outputs are shared across cases.
    jobs = fresh;
    RecordingConsole console;
    // The first argument labels the failing case in the output.
    EXPECT_EQ(RunWith(c.arguments, console), c.exitCode) << c.arguments[0];
    EXPECT_EQ(jobs.calls, c.calls) << c.arguments[0];
    EXPECT_EQ(console.Lines(), c.lines) << c.arguments[0];
  }
}

TEST_F(RunDriverTest, EmptyArgumentListShowsUsage) {
  // Exit code 1, and the lines equal exactly what ShowUsage writes into a separate recording.
  EXPECT_EQ(Run({}), 1);
  RecordingConsole usage;
  ShowUsage(usage.console());
  EXPECT_EQ(out.Lines(), usage.Lines());
  EXPECT_TRUE(jobs.calls.empty());
}

TEST_F(RunDriverTest, FailedJobsWriteNoVerdict) {
  // The remux keeps succeeding, so "in.m2ts" reaches its in-place re-time, which then fails.
  jobs.demuxResult = jobs.retimeResult = jobs.inPlaceResult = false;
  EXPECT_EQ(Run({"in.ts", "-demux"}), 1);
  EXPECT_EQ(Run({"in.mkv", "-24p"}), 1);
  EXPECT_EQ(Run({"in.m2ts"}), 1);
  // Only the demux and the remux announce themselves; the retime-only "in.mkv -24p" run writes
  // nothing, and no failed run prints "Done." or an error line.
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{kDemuxing, kMuxing}));
  EXPECT_TRUE(files.HasFile("in.m2ts"));
  EXPECT_TRUE(files.removed.empty()) << "the jobs staged nothing, so nothing is removed";
}

TEST_F(RunDriverTest, DestinationsChangeOnlyWhenTheRunsVerdictIsKnown) {
  files.AddFile("film.mkv", "earlier film");
  // The remux and its re-timed copy are both written before anything is
  // put in place; then the newest version replaces the destination once.
  jobs.duringRemux = [this] {
    // The InterruptWatch the driver creates is alive while the jobs run, so watches() reads 1
    // here.
    Write("film.mkv", "remuxed");
    EXPECT_EQ(interrupts.watches(), 1) << "stop requests are watched through every job";
  };
  jobs.duringRetime = [this] {
    // While the re-time runs, the destination still holds its earlier contents: the remux's
    // version is only staged.
    EXPECT_EQ(files.ContentsOf("film.mkv"), "earlier film");
    Write("film.mkv", "re-timed");
  };
  EXPECT_EQ(Run({"in.m2ts", "film.mkv"}), 0);
  // Only the newest staged version is put in place, by a single rename, as checked below.
  EXPECT_EQ(files.ContentsOf("film.mkv"), "re-timed");
  EXPECT_EQ(out.Lines(), (std::vector<std::string>{kMuxing, "Done."}));
  // The watch ends when RunDriver returns.
  EXPECT_EQ(interrupts.watches(), 0);
  EXPECT_EQ(files.replaced.size(), 1u) << "one rename";
}

TEST_F(RunDriverTest, WhatAFailedRunKeeps) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void()> arrange;
    std::string destination;  // what film.mkv holds afterwards
    std::vector<std::string> lines;
  };
  // Every case exits 1; each case names the arrangement, the arguments, what film.mkv holds
  // afterwards and the console lines.
  const Case cases[] = {
      {"failed remux",
       {"in.ts", "film.mkv"},
       [this] {
         // The partial remux is discarded, so film.mkv keeps "earlier film" and only the muxing
         // line appears.
         jobs.remuxResult = false;
         jobs.duringRemux = [this] { Write("film.mkv", "partial"); };
       },
       "earlier film",
       {kMuxing}},
      {"failed demux",
       {"in.ts", "film.mkv", "-demux"},
       [this] {
         jobs.demuxResult = false;
         jobs.duringRemux = nullptr;
         // Staged before the run starts; the failed demux then discards it with anything else
         // staged.
         Write("film.1.mpv", "partial");
       },
       "earlier film",
       {kDemuxing}},
      {"re-time failed after the remux: the remuxed file is kept",
       {"in.m2ts", "film.mkv"},
       [this] {
         // The re-time fails after a successful remux: the remuxed version is committed, yet the
         // run still exits 1.
         jobs.inPlaceResult = false;
         jobs.duringRemux = [this] { Write("film.mkv", "remuxed"); };
       },
       "remuxed",
       {kMuxing}},
      {"mkvmerge's warnings: its output is kept",
       {"in.mkv", "film.mkv", "-25p"},
       [this] {
         jobs.retimeResult = false;
         // "in.mkv" with "-25p" takes the retime-only path, so no muxing line; the failed job's
         // staged output is still committed.
         jobs.duringRetime = [this] { Write("film.mkv", "with warnings"); };
       },
       "with warnings",
       {}},
      {"stop request during the re-time: nothing is kept",
       {"in.m2ts", "film.mkv"},
       [this] {
         jobs.inPlaceResult = false;
         jobs.duringRemux = [this] { Write("film.mkv", "remuxed"); };
         // The stop request arrives inside the failing re-time, so everything staged is discarded,
         // and no abort line is written on this path.
         jobs.duringRetime = [this] { interrupts.Request(); };
       },
       "earlier film",
       {kMuxing}},
      {"stop request after the jobs, before the commit",
       {"in.ts", "film.mkv"},
       [this] {
         jobs.duringRemux = [this] {
           Write("film.mkv", "remuxed");
           // The job succeeds, but the request is already pending when the commit starts, so the
           // abort line is written and the staged file is discarded.
           interrupts.Request();
         };
       },
       "earlier film",
       {kMuxing, "User aborted muxing."}},
      {"stop request while the new file is made durable, before the rename",
       {"in.ts", "film.mkv"},
       [this] {
         jobs.duringRemux = [this] { Write("film.mkv", "remuxed"); };
         // onSync fires while the new file is made durable; the check after MakeDurable catches
         // the request before any rename.
         files.onSync = [this] { interrupts.Request(); };
       },
       "earlier film",
       {kMuxing, "User aborted muxing."}},
      {"stop request while another run commits into the folder",
       {"in.ts", "film.mkv"},
       [this] {
         jobs.duringRemux = [this] { Write("film.mkv", "remuxed"); };
         // A folder is held as if by another run, so the commit waits; the request raised during
         // that wait ends the commit as interrupted.
         files.heldFolders.insert("");
         files.whileLockWaits = [this] { interrupts.Request(); };
       },
       "earlier film",
       {kMuxing, "User aborted muxing."}},
      {"the commit fails",
       {"in.ts", "film.mkv"},
       [this] {
         jobs.duringRemux = [this] { Write("film.mkv", "remuxed"); };
         // The rename fails: the reason goes to the reporter, and the console shows the muxing
         // error line.
         files.failReplacing = true;
       },
       "earlier film",
       {kMuxing, "An error ocurred during muxing."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old StagedOutputs is destroyed before the file system it refers to is replaced.
    outputs.reset();
    files = InMemoryFileSystem();
    outputs = std::make_unique<StagedOutputs>(files);
    files.AddFile("in.ts", "media");
    files.AddFile("in.m2ts", "media");
    files.AddFile("in.mkv", "media");
    files.AddFile("film.mkv", "earlier film");
    jobs = RecordingJobs();
    c.arrange();
    RecordingConsole console;
    EXPECT_EQ(RunWith(c.arguments, console), 1);
    EXPECT_EQ(console.Lines(), c.lines);
    EXPECT_EQ(files.ContentsOf("film.mkv"), c.destination);
    // Any created file that still exists and whose name contains ".quorvex-" counts as a leftover
    // staged file; none may remain after a failed run.
    for (const std::string& name : files.created) {
      EXPECT_FALSE(files.HasFile(name) && name.find(".quorvex-") != std::string::npos) << name << " left behind";
    }
  }
}

TEST_F(RunDriverTest, RefusesADestinationThatIsTheSource) {
  files.AddFile("film.mkv", "only copy");
  // The two names differ but lead to one file, so the refusal rests on file identity, not on text.
  files.AddLink("alias.mkv", "film.mkv");
  EXPECT_EQ(Run({"film.mkv", "film.mkv", "-24p"}), 1);
  // The first run would take the retime-only path and this one the remux path; both are refused
  // before any job is called.
  EXPECT_EQ(Run({"film.mkv", "alias.mkv", "-videoonly"}), 1);
  EXPECT_TRUE(jobs.calls.empty());
  EXPECT_EQ(out.Lines(), (std::vector<std::string>(2, "The destination file must not be the source file.")));
  EXPECT_TRUE(files.HasFile("film.mkv"));

  // Demux writes no file of that name.
  EXPECT_EQ(Run({"film.mkv", "film.mkv", "-demux"}), 0);
}

}  // namespace
}  // namespace quorvex
