/*
 * Exercises ApplyTimecodes and ApplyTimecodesInPlace against the fake files, processes, staged
 * outputs, console and reporter that TimecodeJobTest provides. A run that reaches mkvmerge first
 * identifies the input with mkvmerge -J. It then writes a timecode file beside the output and
 * stages a new version of the output. Next it runs mkvmerge on one video track and removes the
 * timecode file. Finally it checks what mkvmerge wrote before keeping it. Tests compare the
 * recorded event log, the commands handed to the process fake, the staged versions left behind and
 * the reason lines sent to the reporter. Table-driven tests reset whatever fakes a case changed,
 * because all cases share one fixture.
 */
#include "timecodes/apply_timecodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "platform/abnormal_termination.h"
#include "timecodes/mkvmerge_locator.h"
#include "timecodes/testing/job_fixture.h"

namespace quorvex {
namespace {

using testing::EventLog;

// Renders a console line the way the event log records it; later tests pick these out by the "say:
// " prefix.
std::string Say(std::string_view line) { return "say: " + std::string(line); }

// The expectations show the fake mkvmerge writes the timecode file it read followed by the input,
// so Committed() should show this ahead of "<movie>".
const std::string kTimecodes25 = "# timecode format v1\r\nassume 25.000\r\n";

class ApplyTimecodesTest : public testing::TimecodeJobTest {
 protected:
  // Every test starts with an input to identify; its contents are what the fake copies into the
  // output.
  ApplyTimecodesTest() { files_.Put("in.mkv", "<movie>"); }

  bool Run(const std::string& rate = "25.000") {
    // Cleared so expectations see only this run's events, not those of an earlier run in the same
    // test.
    events_.clear();
    return ApplyTimecodes(services_, "in.mkv", "out.mkv", rate);
  }
  // What the run would put in place now.
  std::optional<std::string> Committed(const std::string& destination = "out.mkv") {
    // Reads the newest staged version, since the job stages its result and never writes the
    // destination itself; with nothing staged, Newest returns the destination name, as the failure
    // tests expect.
    return files_.Contents(outputs_.Newest(destination));
  }
  // Every name beside the program and the input.
  std::set<std::string> OtherNames() {
    std::set<std::string> names = files_.Names();
    names.erase(kMkvmerge);
    names.erase(kMkvextract);
    names.erase("in.mkv");
    return names;
  }
};

// Events naming a staged file are expected in this pattern form after Normalized(), since the
// staged name itself is found only through outputs_.Newest.
constexpr const char* kStaged = ".quorvex-*.part";

TEST_F(ApplyTimecodesTest, SuccessRunsMkvmergeOnTheVideoTrackIntoAStagedOutput) {
  EXPECT_TRUE(Run());
  // Order matters: the timecode file and staged output exist before the please-wait line, the
  // timecode file is removed right after mkvmerge returns, and the output check comes last.
  EXPECT_EQ(Normalized(), (EventLog{"identify", "write: out.24p.txt", std::string("write: ") + kStaged,
                                    Say(kPleaseWaitLine), Say(""), "run", "remove: out.24p.txt", Say(""), "check"}));
  EXPECT_EQ(Committed(), kTimecodes25 + "<movie>");
  EXPECT_FALSE(files_.PathExists("out.mkv")) << "the run puts it in place, not the job";

  ASSERT_EQ(processes_.identifyCommands.size(), 1u);
  EXPECT_EQ(processes_.identifyCommands[0].arguments, (std::vector<std::string>{kMkvmerge, "-J", "in.mkv"}));
  ASSERT_EQ(processes_.runCommands.size(), 1u);
  const std::string staged = outputs_.Newest("out.mkv");
  // The staged name, not out.mkv, goes to -o; track 0 is both the --timecodes target and the only
  // video kept by -d.
  EXPECT_EQ(processes_.runCommands[0].arguments,
            (std::vector<std::string>{kMkvmerge, "-o", staged, "--timecodes", "0:out.24p.txt", "-d", "0", "in.mkv"}));
  // The display form quotes each path but leaves the "0:" track prefix outside the quotes.
  EXPECT_EQ(processes_.runCommands[0].commandLine,
            "\"" + kMkvmerge + "\" -o \"" + staged + "\" --timecodes 0:\"out.24p.txt\" -d 0 \"in.mkv\"");
}

TEST_F(ApplyTimecodesTest, MkvmergeReadsOneConstantRateBesideTheOutput) {
  struct Case {
    const char* rate;
    const char* output;
    const char* timecodeFile;
  };
  // The last case has no extension, so the timecode name is formed by appending rather than
  // replacing one.
  const Case cases[] = {{"23.976", "movie.mkv", "movie.24p.txt"},
                        {"29.970", "movie.new.mkv", "movie.new.24p.txt"},
                        {"25.000", "movie", "movie.24p.txt"}};
  for (const Case& c : cases) {
    processes_.runCommands.clear();
    EXPECT_TRUE(ApplyTimecodes(services_, "in.mkv", c.output, c.rate)) << c.rate;
    ASSERT_EQ(processes_.runCommands.size(), 1u);
    // arguments[4] is the --timecodes value: the track ID, a colon and the timecode file name.
    EXPECT_EQ(processes_.runCommands[0].arguments[4], std::string("0:") + c.timecodeFile);
    const std::string expected = std::string("# timecode format v1\r\nassume ") + c.rate + "\r\n";
    // 22 bytes of header, 7 of "assume ", 6 of rate and 2 of CRLF make 37, so this holds only
    // while every rate in the table has six characters.
    EXPECT_EQ(expected.size(), 37u);
    EXPECT_EQ(Committed(c.output), expected + "<movie>") << "the file as mkvmerge read it";
    // The timecode file is removed after the run whatever name it was given.
    EXPECT_FALSE(files_.PathExists(c.timecodeFile));
  }
}

TEST_F(ApplyTimecodesTest, UsesTheIdOfTheFirstVideoTrack) {
  // Audio comes first and a second video follows, so the job must pick ID 1, neither the first
  // track nor the last video.
  processes_.listing = CapturedRun{0, R"({"tracks":[{"id":0,"type":"audio"},{"id":1,"type":"video"},)"
                                      R"({"id":2,"type":"video"}]})"};
  // Only that video track is copied.
  processes_.outputListing = CapturedRun{0, R"({"container":{"recognized":true,"type":"Matroska"},)"
                                            R"("tracks":[{"id":0,"type":"audio"},{"id":1,"type":"video"}]})"};
  EXPECT_TRUE(Run());
  ASSERT_EQ(processes_.runCommands.size(), 1u);
  // Both the timecodes target and -d name the chosen ID.
  EXPECT_EQ(processes_.runCommands[0].arguments[4], "1:out.24p.txt");
  EXPECT_EQ(processes_.runCommands[0].arguments[6], "1");
}

TEST_F(ApplyTimecodesTest, VideoThatStartsLateKeepsItsStartAgainstTheOtherTracks) {
  // A minimum_timestamp of 500000000 ns is a 500 ms start, which makes the job extract frame times
  // with mkvextract instead of writing an assume line.
  processes_.listing = CapturedRun{
      0,
      R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":41708333,"minimum_timestamp":500000000}}]})"};
  // Three frames listed, so three shifted lines are expected.
  timestamps_ = "# timestamp format v2\n500\n541.708\n583.417\n";
  EXPECT_TRUE(Run("23.976"));
  ASSERT_EQ(processes_.extractCommands.size(), 1u);
  EXPECT_EQ(processes_.extractCommands[0].arguments[2], "in.mkv");
  // Each line is 500 plus i times 1000/23.976 = 41.708375 ms, giving 500.000000, 541.708375 and
  // 583.416750, so the video keeps its 500 ms start.
  EXPECT_EQ(Committed(), "# timestamp format v2\r\n500.000000\r\n541.708375\r\n583.416750\r\n<movie>");
  EXPECT_EQ(OtherNames(), std::set<std::string>{outputs_.Newest("out.mkv")}) << "the list is gone";
}

TEST_F(ApplyTimecodesTest, VerdictsFollowTheExitCodeAndTheOutput) {
  struct Case {
    uint32_t exitCode;
    bool writesOutput;
    bool result;
    EventLog tail;  // after the empty line that follows mkvmerge
    bool outputKept;
  };
  // A verdict that keeps nothing removes the staged output.
  const std::string dropped = std::string("remove: ") + kStaged;
  // Only exit 0 with an output succeeds; exit 1 with an output keeps the staged file yet fails
  // with the warnings lines; a missing output, or any code of 2 or above, drops it.
  const Case cases[] = {
      {0, true, true, {"check"}, true},
      {0, false, false, {dropped, Say(kMissingOutputLine)}, false},
      {1, false, false, {dropped, Say(kMissingOutputLine)}, false},
      {1, true, false, {"check", Say(kWarningsLine), Say(kWarningsBackupLine)}, true},
      {2, true, false, {dropped, Say(kErrorsLine)}, false},
      {2, false, false, {dropped, Say(kErrorsLine)}, false},
      // A crashed mkvmerge: the top bit makes it an error code.
      {SignalExitCode(11), true, false, {dropped, Say(kErrorsLine)}, false},
      {0xFFFFFFFFu, true, false, {dropped, Say(kErrorsLine)}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "exit code " << c.exitCode << ", output " << c.writesOutput);
    // Forgets versions staged by the previous case, so Newest reflects this run alone.
    outputs_.Discard();
    // An existing destination lets the test show it is left untouched whatever the verdict.
    files_.Put("out.mkv", "<older film>");
    processes_.exitCode = c.exitCode;
    writesOutput_ = c.writesOutput;
    EXPECT_EQ(Run(), c.result);
    EventLog expected{"identify",
                      "write: out.24p.txt",
                      std::string("write: ") + kStaged,
                      Say(kPleaseWaitLine),
                      Say(""),
                      "run",
                      "remove: out.24p.txt",
                      Say("")};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Normalized(), expected);
    // The job never touches the destination; what it keeps stays staged.
    EXPECT_EQ(files_.Contents("out.mkv"), "<older film>");
    // Newest differs from the destination name only if a staged version survived.
    EXPECT_EQ(outputs_.Newest("out.mkv") != "out.mkv", c.outputKept);
    // The two names are out.mkv and the kept staged file; the one name is out.mkv alone.
    EXPECT_EQ(OtherNames().size(), c.outputKept ? 2u : 1u);
    EXPECT_EQ(files_.Contents("in.mkv"), "<movie>");
  }
}

TEST_F(ApplyTimecodesTest, FailuresBeforeMkvmergeRunsWriteNothingAndSpeakOfNoFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    EventLog events;
  };
  const std::string notFound = FailedToLocateLine(NativeMkvmergeFileName());
  const std::string notStarted = StartingFailedLine(NativeMkvmergeFileName());
  // A missing program and a read-only destination both fail before identification, the latter with
  // the timecode-file line; the other cases fail after identify and before any run.
  const Case cases[] = {
      {"mkvmerge not installed", [this] { Uninstall(); }, {Say(notFound)}},
      {"identification cannot start", [this] { processes_.listing = std::nullopt; }, {"identify", Say(notStarted)}},
      {"no video track",
       [this] {
         processes_.listing = CapturedRun{0, R"({"tracks":[{"id":0,"type":"audio"}]})"};
       },
       {"identify", Say(kNoVideoTrackLine)}},
      {"identification fails",
       [this] {
         // Exit code 2 makes the listing count as having no video even though its JSON holds one.
         processes_.listing =
             CapturedRun{2, R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":41708333}}]})"};
       },
       {"identify", Say(kNoVideoTrackLine)}},
      {"timecode file cannot be created",
       [this] { files_.unwritableNames.insert("out.24p.txt"); },
       {"identify", Say(kTimecodeFileFailedLine)}},
      {"destination the user may not write",
       [this] {
         files_.Put("out.mkv", "<read-only film>");
         files_.readOnlyNames.insert("out.mkv");
       },
       {Say(kTimecodeFileFailedLine)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_FALSE(Run());
    EXPECT_EQ(events_, c.events);
    EXPECT_TRUE(processes_.runCommands.empty());
    EXPECT_EQ(outputs_.Newest("out.mkv"), "out.mkv") << "nothing staged";
    // Undo the arrangement for the next case.
    files_.Put(kMkvmerge, "program");
    files_.unwritableNames.clear();
    files_.readOnlyNames.clear();
    files_.RemoveFile("out.mkv");
    // The restored listing has one video with a 23.976 frame duration, so the next case fails only
    // by its own arrangement.
    processes_.listing =
        CapturedRun{0, R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":41708333}}]})"};
  }
}

TEST_F(ApplyTimecodesTest, StartFailureRemovesTheTimecodeFileBeforeItsLines) {
  // With no exit code, the process fake fails to start mkvmerge.
  processes_.exitCode = std::nullopt;
  EXPECT_FALSE(Run());
  // Both the timecode file and the staged output are removed before the starting-failed line is
  // said.
  EXPECT_EQ(Normalized(),
            (EventLog{"identify", "write: out.24p.txt", std::string("write: ") + kStaged, Say(kPleaseWaitLine), Say(""),
                      "run", "remove: out.24p.txt", std::string("remove: ") + kStaged,
                      Say(StartingFailedLine(NativeMkvmergeFileName()))}));
  EXPECT_TRUE(OtherNames().empty());
}

TEST_F(ApplyTimecodesTest, AUsersFileWithTheTimecodeFilesNameIsLeftAlone) {
  // A file already under the timecode name must survive the run.
  files_.Put("out.24p.txt", "my notes");
  EXPECT_TRUE(Run("29.970"));
  EXPECT_EQ(Committed(), "# timecode format v1\r\nassume 29.970\r\n<movie>");
  EXPECT_EQ(files_.Contents("out.24p.txt"), "my notes");
  ASSERT_EQ(processes_.runCommands.size(), 1u);
  // substr(2) drops the "0:" track prefix to get the file name the run chose instead.
  const std::string used = processes_.runCommands[0].arguments[4].substr(2);
  EXPECT_NE(used, "out.24p.txt");
  EXPECT_FALSE(files_.PathExists(used)) << "the run's own timecode file is gone";
}

TEST_F(ApplyTimecodesTest, AStopRequestWhileMkvmergeRunsEndsTheJobAndKeepsNothing) {
  // Keeps the fixture's handler so mkvmerge still writes its output before the stop is requested.
  const auto write = processes_.onRun;
  processes_.onRun = [&](const ProcessCommand& command) {
    write(command);
    interrupts_.Request();
  };
  // A signal exit code alone yields the errors line in the verdict table; here the stop request
  // makes the last line the user-aborted one instead.
  processes_.exitCode = SignalExitCode(15);
  EXPECT_FALSE(Run());
  EXPECT_EQ(events_.back(), Say(kUserAbortedLine));
  EXPECT_EQ(outputs_.Newest("out.mkv"), "out.mkv");
  EXPECT_TRUE(OtherNames().empty());
}

TEST_F(ApplyTimecodesTest, OwnLinesAreWrittenOutBeforeMkvmergeStarts) {
  // A console over a recording pipe, so the test can see what had been written when mkvmerge
  // starts.
  testing::RecordingSink pipe(events_, false);
  Console buffered(pipe, errors_, "\n");
  TimecodeServices services{buffered, files_, processes_, registry_, outputs_, interrupts_, reporter_};
  std::string seenByMkvmerge;
  // Captures the pipe contents first, then writes the output as the fixture's handler would.
  processes_.onRun = [&, writeOutput = processes_.onRun](const ProcessCommand& command) {
    seenByMkvmerge = pipe.written();
    writeOutput(command);
  };
  buffered.WriteLine("earlier line");
  EXPECT_TRUE(ApplyTimecodes(services, "in.mkv", "out.mkv", "25.000"));
  // The earlier line, the please-wait line and an empty line must all have reached the pipe before
  // the run, so mkvmerge's own output cannot come between them.
  EXPECT_EQ(seenByMkvmerge, "earlier line\n" + std::string(kPleaseWaitLine) + "\n\n");
}

TEST_F(ApplyTimecodesTest, AbnormalEndStillRemovesTheTimecodeFile) {
  // Failing console writes make the job end with AbnormalTermination, before mkvmerge runs.
  sink_.failWrites = true;
  EXPECT_THROW(Run(), AbnormalTermination);
  // The timecode file is removed even on that exceptional path.
  EXPECT_FALSE(files_.PathExists("out.24p.txt"));
  EXPECT_TRUE(processes_.runCommands.empty());
}

class ApplyTimecodesInPlaceTest : public testing::TimecodeJobTest {
 protected:
  ApplyTimecodesInPlaceTest() {
    // Stages a version of movie.mkv to stand as the remuxed file; the job reads it and must either
    // supersede it or keep it as the version to commit.
    EXPECT_TRUE(outputs_.Stage("movie.mkv", &remuxed_).ok());
    files_.Put(remuxed_, "<remuxed>");
  }

  bool Run(RateChoice choice = RateChoice::kOption) {
    events_.clear();
    // The rate is always 23.976; only how it was chosen varies.
    return ApplyTimecodesInPlace(services_, "movie.mkv", "23.976", choice);
  }
  // Where the user will stand: the remuxed file is the one to commit, and
  // nothing else of the job's is left.
  void ExpectRemuxedFileKept() {
    EXPECT_EQ(outputs_.Newest("movie.mkv"), remuxed_);
    std::set<std::string> names = files_.Names();
    names.erase(kMkvmerge);
    names.erase(kMkvextract);
    EXPECT_EQ(names, std::set<std::string>{remuxed_});
  }

  std::string remuxed_;
};

TEST_F(ApplyTimecodesInPlaceTest, SuccessReadsTheRemuxedFileAndSupersedesIt) {
  EXPECT_TRUE(Run());
  // On success the remuxed staged file is removed last, after the check, leaving the re-timed
  // version as the only one.
  EXPECT_EQ(Normalized(),
            (EventLog{"identify", "write: movie.24p.txt", std::string("write: ") + kStaged, Say(kPleaseWaitLine),
                      Say(""), "run", "remove: movie.24p.txt", Say(""), "check", std::string("remove: ") + kStaged}));
  ASSERT_EQ(processes_.runCommands.size(), 1u);
  const std::string retimed = outputs_.Newest("movie.mkv");
  // The input is the remuxed staged file, not movie.mkv, which does not exist on disk.
  EXPECT_EQ(processes_.runCommands[0].arguments, (std::vector<std::string>{kMkvmerge, "-o", retimed, "--timecodes",
                                                                           "0:movie.24p.txt", "-d", "0", remuxed_}));
  EXPECT_EQ(files_.Contents(retimed), "# timecode format v1\r\nassume 23.976\r\n<remuxed>");
  EXPECT_FALSE(files_.PathExists(remuxed_));
  EXPECT_FALSE(files_.PathExists("movie.mkv"));
}

TEST_F(ApplyTimecodesInPlaceTest, EveryFailureOfTheJobKeepsTheRemuxedFile) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string lastLine;
  };
  // Every failure keeps the remuxed file as the version to commit; the last line said tells which
  // step failed.
  const Case cases[] = {
      {"mkvmerge not installed", [this] { Uninstall(); }, std::string(kTimecodesNotSetLine)},
      {"identification cannot start", [this] { processes_.listing = std::nullopt; }, std::string(kTimecodesNotSetLine)},
      {"listing unreadable",
       [this] {
         processes_.listing = CapturedRun{0, ""};
       },
       std::string(kTimecodesNotSetLine)},
      {"timecode file cannot be created", [this] { files_.unwritableNames.insert("movie.24p.txt"); },
       std::string(kTimecodesNotSetLine)},
      {"mkvmerge not started", [this] { processes_.exitCode = std::nullopt; }, std::string(kTimecodesNotSetLine)},
      {"errors", [this] { processes_.exitCode = 2; }, std::string(kTimecodesNotSetLine)},
      {"crash", [this] { processes_.exitCode = SignalExitCode(2); }, std::string(kTimecodesNotSetLine)},
      {"missing output", [this] { writesOutput_ = false; }, std::string(kTimecodesNotSetLine)},
      // The warnings verdict drops the re-timed file as well.
      {"warnings", [this] { processes_.exitCode = 1; }, std::string(kWarningsBackupLine)},
      {"stop request", [this] { processes_.onRun = [this](const ProcessCommand&) { interrupts_.Request(); }; },
       std::string(kUserAbortedLine)},
  };
  // Kept so each case can restore the output-writing handler.
  const auto write = processes_.onRun;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    EXPECT_FALSE(Run());
    // Searches from the end for the last console line, whatever non-console events follow it.
    const auto lastSay =
        std::find_if(events_.rbegin(), events_.rend(), [](const std::string& e) { return e.rfind("say: ", 0) == 0; });
    ASSERT_NE(lastSay, events_.rend());
    EXPECT_EQ(*lastSay, Say(c.lastLine));
    ExpectRemuxedFileKept();

    files_.Put(kMkvmerge, "program");
    files_.unwritableNames.clear();
    processes_.listing =
        CapturedRun{0, R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":41708333}}]})"};
    processes_.exitCode = 0;
    processes_.onRun = write;
    writesOutput_ = true;
  }
}

TEST_F(ApplyTimecodesInPlaceTest, NoSecondVersionBesideItGivesTheRenameLines) {
  // Stops the job from making a second staged version beside the remuxed one.
  files_.failNewRunFiles = true;
  EXPECT_FALSE(Run());
  EventLog tail(events_.end() - 2, events_.end());
  // The job ends with the two rename lines and never runs mkvmerge.
  EXPECT_EQ(tail, (EventLog{Say(kRenameFailedLine), Say(kRenameFailedTrailerLine)}));
  EXPECT_TRUE(processes_.runCommands.empty());
  ExpectRemuxedFileKept();
}

TEST_F(ApplyTimecodesInPlaceTest, AbnormalEndStillKeepsTheRemuxedFile) {
  sink_.failWrites = true;
  EXPECT_THROW(Run(), AbnormalTermination);
  outputs_.DropNewest("movie.mkv");  // what the run's end does with a version made meanwhile
  EXPECT_TRUE(files_.PathExists(remuxed_));
  EXPECT_FALSE(files_.PathExists("movie.24p.txt"));
}

// The video alone is re-timed: where that moves its end away from the
// audio's, one line says by how much, for the file the user keeps.
TEST_F(ApplyTimecodesInPlaceTest, AVideoEndMovedFromTheOthersIsToldOnStandardError) {
  // 30 s of video beside 30.016 s of audio, as libav writes its statistics.
  auto listing = [](const char* frameDuration) {
    // The Lavf writer makes each tag_duration count as the track's end: video 30.000 s, audio
    // 30.016 s.
    return std::string(R"({"container":{"recognized":true,"type":"Matroska","properties":{)"
                       R"("writing_application":"Lavf59.27.100"}},"tracks":[)"
                       R"({"id":0,"type":"video","properties":{"default_duration":)") +
           frameDuration +
           R"(,"minimum_timestamp":0,"tag_duration":"00:00:30.000000000"}},)"
           R"({"id":1,"type":"audio","properties":{"minimum_timestamp":0,"tag_duration":"00:00:30.016000000"}}]})";
  };
  struct Case {
    const char* what;
    std::string listing;
    uint32_t exitCode;
    std::vector<std::string> errorLines;
  };
  // At 25 fps the 30 s video has 750 frames; re-timed to 23.976 they last 750 × 41.708375 ms ≈
  // 31.281 s, 1.265 s past the 30.016 s audio. With 41708333 the rate does not change, so there is
  // no line; on warnings the re-timed copy is dropped, so there is none either.
  const Case cases[] = {
      {"25 fps made film",
       listing("40000000"),
       0,
       {"quorvex: movie.mkv: the re-timed video ends 1.265 s after the longest other track, with which it ended "
        "before: only the video's timestamps were rewritten"}},
      {"film stays film", listing("41708333"), 0, {}},
      {"the re-timed copy is not kept on warnings", listing("40000000"), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    processes_.listing = CapturedRun{0, c.listing};
    processes_.exitCode = c.exitCode;
    // Cleared per case so each expects only its own line.
    reporter_.Clear();
    Run();
    EXPECT_EQ(reporter_.lines(), c.errorLines);
    // Restages a fresh remuxed file, since a success supersedes the one before.
    outputs_.Discard();
    ASSERT_TRUE(outputs_.Stage("movie.mkv", &remuxed_).ok());
    files_.Put(remuxed_, "<remuxed>");
  }
}

TEST_F(ApplyTimecodesInPlaceTest, DefaultRateOnlyWhereTheVideoRunsAtFilmRateWithoutGaps) {
  struct Case {
    const char* what;
    std::string listing;
    std::string timestamps;
    bool retimed;
    std::vector<std::string> lines;  // for video that keeps its timing
  };
  auto video = [](const char* duration) {
    return std::string(
               R"({"tracks":[{"id":0,"type":"audio"},{"id":1,"type":"video","properties":{"default_duration":)") +
           duration + "}}]}";
  };
  // Steps of about 42 ms stay under the 1.5-frame gap limit of about 62.56 ms at 23.976.
  const std::string steady = "# timestamp format v2\n0\n42\n83\n125\n";
  // Only a frame duration read as 23.976 with frame times free of gaps is re-timed; another rate,
  // no rate or a gap keeps the timing with one line, and no video says nothing. Every case returns
  // true. A 60 ms step is under 1.5 × 41.708 ≈ 62.56 ms, while a 1041 ms step is a gap.
  const Case cases[] = {
      {"23.976", video("41708333"), steady, true, {}},
      {"23.976 as stored in whole microseconds", video("41708000"), steady, true, {}},
      {"23.976 with a frame less than 1.5 durations late",
       video("41708333"),
       "# timestamp format v2\n0\n42\n102\n",
       true,
       {}},
      {"23.976 with a gap",
       video("41708333"),
       "# timestamp format v2\n0\n42\n1083\n1125\n",
       false,
       {std::string(kGapsLine)}},
      {"24.000", video("41666667"), steady, false, {"The video runs at 24.000 fps: its own timing is kept."}},
      {"25", video("40000000"), steady, false, {"The video runs at 25.000 fps: its own timing is kept."}},
      {"29.97", video("33366667"), steady, false, {"The video runs at 29.970 fps: its own timing is kept."}},
      {"no constant rate",
       R"({"tracks":[{"id":0,"type":"video"}]})",
       steady,
       false,
       {"The video has no constant frame rate: its own timing is kept."}},
      {"no video", R"({"tracks":[{"id":0,"type":"audio"}]})", steady, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    processes_.listing = CapturedRun{0, c.listing};
    timestamps_ = c.timestamps;
    processes_.runCommands.clear();
    const bool result = Run(RateChoice::kSourceDefault);
    EXPECT_TRUE(result);
    if (c.retimed) {
      ASSERT_EQ(processes_.runCommands.size(), 1u);
      EXPECT_EQ(processes_.runCommands[0].arguments[4], "1:movie.24p.txt");
      EXPECT_EQ(files_.Contents(outputs_.Newest("movie.mkv")), "# timecode format v1\r\nassume 23.976\r\n<remuxed>");
      // The next case starts from a remuxed file again.
      outputs_.Discard();
      ASSERT_TRUE(outputs_.Stage("movie.mkv", &remuxed_).ok());
      files_.Put(remuxed_, "<remuxed>");
    } else {
      EXPECT_TRUE(processes_.runCommands.empty());
      std::vector<std::string> said;
      for (const std::string& event : events_) {
        if (event.rfind("say: ", 0) == 0) said.push_back(event.substr(5));
      }
      EXPECT_EQ(said, c.lines);
      ExpectRemuxedFileKept();
    }
  }
}

TEST_F(ApplyTimecodesInPlaceTest, DefaultRateOnAListingThatCannotBeReadFailsAsAnOptionWould) {
  // Exit code 2 makes the listing unreadable, and the default-rate path then fails with the
  // no-video line as the option path does, rather than keeping the timing.
  processes_.listing = CapturedRun{2, "{}"};
  EXPECT_FALSE(Run(RateChoice::kSourceDefault));
  EXPECT_NE(std::find(events_.begin(), events_.end(), Say(kNoVideoTrackLine)), events_.end());
  EXPECT_TRUE(processes_.runCommands.empty());
  ExpectRemuxedFileKept();
}

TEST_F(ApplyTimecodesInPlaceTest, RateFromAnOptionIsAppliedWhateverTheVideoRuns) {
  processes_.listing =
      CapturedRun{0, R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":40000000}}]})"};
  // A 25 fps video with a 960 ms gap: with a rate option neither is checked and the assume line is
  // written anyway.
  timestamps_ = "# timestamp format v2\n0\n40\n1000\n";
  EXPECT_TRUE(Run());
  EXPECT_EQ(processes_.runCommands.size(), 1u);
  EXPECT_EQ(files_.Contents(outputs_.Newest("movie.mkv")), "# timecode format v1\r\nassume 23.976\r\n<remuxed>");
}

TEST_F(ApplyTimecodesInPlaceTest, APipeOrDeviceKeepsItsTimingAndIsNeverReadBack) {
  // A device name makes the job say one line and succeed without identifying the file.
  files_.devices.insert("fifo.mkv");
  events_.clear();
  EXPECT_TRUE(ApplyTimecodesInPlace(services_, "fifo.mkv", "23.976", RateChoice::kOption));
  EXPECT_EQ(events_, (EventLog{Say(kNotAFileLine)}));
  EXPECT_TRUE(processes_.identifyCommands.empty());
}

TEST_F(ApplyTimecodesInPlaceTest, MkvextractBesideMkvmergeElseOnThePath) {
  // Film that starts late needs its frames' times, read with mkvextract.
  processes_.listing = CapturedRun{
      0, R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":41708333,"minimum_timestamp":1}}]})"};
  // A 1 ns start counts as late, so the job needs mkvextract.
  EXPECT_TRUE(Run(RateChoice::kSourceDefault));
  ASSERT_EQ(processes_.extractCommands.size(), 1u);
  EXPECT_EQ(processes_.extractCommands[0].arguments[0], kMkvextract);

  // With the program gone from beside mkvmerge, the job finds it on the PATH, which the fake
  // resolves under /usr/bin/.
  files_.RemoveFile(kMkvextract);
  processes_.onPath.insert(MkvextractBeside(std::string(NativeMkvmergeFileName())));
  // Drops the first run's version so the second starts from the remuxed file again.
  outputs_.DropNewest("movie.mkv");
  EXPECT_TRUE(Run(RateChoice::kSourceDefault));
  ASSERT_EQ(processes_.extractCommands.size(), 2u);
  EXPECT_EQ(processes_.extractCommands[1].arguments[0],
            "/usr/bin/" + MkvextractBeside(std::string(NativeMkvmergeFileName())));
}

TEST_F(ApplyTimecodesInPlaceTest, WithoutTheFramesTimesTheVideoIsNeverRetimedBlind) {
  const std::string mkvextract = MkvextractBeside(std::string(NativeMkvmergeFileName()));
  struct Case {
    const char* name;
    std::function<void()> cannotRead;
    RateChoice choice;
    bool late;
    bool result;
    std::vector<std::string> lines;
    std::string reason;
  };
  const auto nowhere = [this] { files_.RemoveFile(kMkvextract); };
  const auto fails = [this] { processes_.extractExitCode = 2; };
  const std::string notFound = "quorvex: " + mkvextract + ": not found beside mkvmerge nor on the PATH";
  const std::string unreadable = "quorvex: " + remuxed_ + ": " + kMkvextract + " cannot read the video's frame times";
  // With the default rate, frame times are needed even without a late start, and when they are
  // missing the job keeps the timing and succeeds. With a rate option only a late start needs
  // them, and missing ones fail. Either way the reporter gets one reason naming mkvextract or the
  // file it could not read.
  const Case cases[] = {
      {"default rate, no mkvextract", nowhere, RateChoice::kSourceDefault, false, true,
       {std::string(kNoFrameTimesLine)}, notFound},
      {"default rate, late start, mkvextract fails", fails, RateChoice::kSourceDefault, true, true,
       {std::string(kNoFrameTimesLine)}, unreadable},
      {"rate option, late start, no mkvextract", nowhere, RateChoice::kOption, true, false,
       {std::string(kStartWouldMoveLine), std::string(kTimecodesNotSetLine)}, notFound},
      {"rate option, late start, mkvextract fails", fails, RateChoice::kOption, true, false,
       {std::string(kStartWouldMoveLine), std::string(kTimecodesNotSetLine)}, unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reinstalls mkvextract and clears its failure so only this case's arrangement applies.
    files_.Put(kMkvextract, "program");
    processes_.extractExitCode = 0;
    processes_.runCommands.clear();
    reporter_.Clear();
    processes_.listing = CapturedRun{0, std::string(R"({"tracks":[{"id":0,"type":"video","properties":{)") +
                                            (c.late ? R"("minimum_timestamp":500000000,)" : "") +
                                            R"("default_duration":41708333}}]})"};
    c.cannotRead();
    EXPECT_EQ(Run(c.choice), c.result);
    std::vector<std::string> said;
    for (const std::string& event : events_) {
      if (event.rfind("say: ", 0) == 0) said.push_back(event.substr(5));
    }
    EXPECT_EQ(said, c.lines);
    EXPECT_EQ(reporter_.lines(), std::vector<std::string>{c.reason});
    EXPECT_TRUE(processes_.runCommands.empty()) << "mkvmerge never ran";
    ExpectRemuxedFileKept();
  }
}

TEST_F(ApplyTimecodesInPlaceTest, WhatMkvmergeWroteIsCheckedBeforeItCanBeKept) {
  // The input lasts 10 s and has one 23.976 video and one audio track, so the output must be
  // Matroska with two tracks lasting about 10 s.
  processes_.listing = CapturedRun{0, R"({"container":{"recognized":true,"type":"Matroska","properties":)"
                                      R"({"duration":10000000000}},"tracks":[{"id":0,"type":"video","properties":)"
                                      R"({"default_duration":41708333}},{"id":1,"type":"audio"}]})"};
  struct Case {
    const char* name;
    std::optional<CapturedRun> output;
    uint32_t exitCode;
    std::string reason;
  };
  // The range 9.958 s to 10.042 s is 10 s less and more about 0.042 s. Even the exit-1 case
  // reports errors, not warnings, once the output fails the check.
  const Case cases[] = {
      {"garbage", CapturedRun{0, R"({"container":{"recognized":false,"supported":false}})"}, 0,
       "is not a Matroska file"},
      {"garbage with warnings", CapturedRun{0, R"({"container":{"recognized":false,"supported":false}})"}, 1,
       "is not a Matroska file"},
      {"unreadable", CapturedRun{2, ""}, 0, "is not a Matroska file"},
      {"audio lost",
       CapturedRun{0, R"({"container":{"recognized":true,"type":"Matroska","properties":{"duration":10000000000}},)"
                      R"("tracks":[{"id":0,"type":"video"}]})"},
       0, "has 1 tracks where its input has 2"},
      {"cut short",
       CapturedRun{0, R"({"container":{"recognized":true,"type":"Matroska","properties":{"duration":5000000000}},)"
                      R"("tracks":[{"id":0,"type":"video"},{"id":1,"type":"audio"}]})"},
       0, "lasts 5.000 s where 9.958 s to 10.042 s were expected"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    processes_.outputListing = c.output;
    processes_.exitCode = c.exitCode;
    reporter_.Clear();
    EXPECT_FALSE(Run());
    std::vector<std::string> said;
    for (const std::string& event : events_) {
      if (event.rfind("say: ", 0) == 0) said.push_back(event.substr(5));
    }
    // The two empty lines follow the please-wait line and mkvmerge's run; the errors line comes
    // next.
    EXPECT_EQ(said, (std::vector<std::string>{std::string(kPleaseWaitLine), "", "", std::string(kErrorsLine),
                                              std::string(kTimecodesNotSetLine)}));
    EXPECT_EQ(reporter_.lines(), std::vector<std::string>{"quorvex: movie.mkv: mkvmerge's output " + c.reason});
    ExpectRemuxedFileKept();
  }
}

TEST_F(ApplyTimecodesInPlaceTest, MkvmergesLinesNameTheUsersFileAndAStopStartsALineOfItsOwn) {
  // The expectation below shows both placeholders ending up as the user's movie.mkv rather than
  // the staged paths; the last printed line has no newline.
  processes_.printed =
      "'{input}': Using the demultiplexer for the format 'Matroska'.\n"
      "The file '{output}' has been opened for writing.\n"
      "Progress: 100%\rThe file is being fixed, part 2/4...";
  EXPECT_TRUE(Run());
  // The job ends mkvmerge's unfinished line with a newline before its own empty line.
  EXPECT_EQ(sink_.written(), std::string(kPleaseWaitLine) + "\n\n" +
                                 "'movie.mkv': Using the demultiplexer for the format 'Matroska'.\n"
                                 "The file 'movie.mkv' has been opened for writing.\n"
                                 "Progress: 100%\rThe file is being fixed, part 2/4...\n\n")
      << "mkvmerge's unfinished line is ended before the tool's next";

  // Stopped while mkvmerge is in the middle of a line.
  outputs_.DropNewest("movie.mkv");
  processes_.onRun = [this](const ProcessCommand&) { interrupts_.Request(); };
  const size_t before = sink_.written().size();
  EXPECT_FALSE(Run());
  // On a stop, the unfinished line is ended before the user-aborted line, with no empty line
  // between them.
  EXPECT_EQ(sink_.written().substr(before), std::string(kPleaseWaitLine) + "\n\n" +
                                                "'movie.mkv': Using the demultiplexer for the format 'Matroska'.\n"
                                                "The file 'movie.mkv' has been opened for writing.\n"
                                                "Progress: 100%\rThe file is being fixed, part 2/4...\n"
                                                "User aborted muxing.\n");
}

TEST_F(ApplyTimecodesTest, EachFailureGivesOneReasonOnStandardErrorNamingWhatFailed) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string reason;
  };
  const std::string program(NativeMkvmergeFileName());
  // Each reason names what failed: the program, the input, the timecode file or the destination,
  // with any exit code or signal number in the text.
  const Case cases[] = {
      {"not installed", [this] { Uninstall(); }, program + ": no MKVToolNix installation found"},
      {"listing cannot start", [this] { processes_.listing = std::nullopt; }, kMkvmerge + ": cannot be started"},
      {"no video",
       [this] {
         processes_.listing = CapturedRun{0, R"({"tracks":[]})"};
       },
       "in.mkv: no video track"},
      {"listing failed",
       [this] {
         processes_.listing = CapturedRun{2, ""};
       },
       "in.mkv: mkvmerge cannot list its tracks"},
      {"timecode file", [this] { files_.unwritableNames.insert("out.24p.txt"); },
       "out.24p.txt: No space left on device"},
      {"read-only destination",
       [this] {
         files_.Put("out.mkv", "<film>");
         files_.readOnlyNames.insert("out.mkv");
       },
       "out.mkv: Permission denied"},
      {"not started", [this] { processes_.exitCode = std::nullopt; }, kMkvmerge + ": cannot be started"},
      {"errors", [this] { processes_.exitCode = 2; }, "out.mkv: mkvmerge ended with exit code 2"},
      {"crash", [this] { processes_.exitCode = SignalExitCode(11); }, "out.mkv: mkvmerge ended abnormally (code 11)"},
      {"missing output", [this] { writesOutput_ = false; }, "out.mkv: mkvmerge ended without writing it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh job each time: mkvmerge installed, a listing with video, exit 0.
    files_.Put(kMkvmerge, "program");
    files_.unwritableNames.clear();
    files_.readOnlyNames.clear();
    files_.RemoveFile("out.mkv");
    processes_.listing = CapturedRun{0, R"({"tracks":[{"id":0,"type":"video"}]})"};
    processes_.exitCode = 0;
    writesOutput_ = true;
    c.arrange();
    reporter_.Clear();
    EXPECT_FALSE(Run());
    EXPECT_EQ(reporter_.lines(), std::vector<std::string>{"quorvex: " + c.reason});
    // Reasons go to the reporter only; none of their wording reaches the console sink.
    EXPECT_EQ(sink_.written().find("cannot"), std::string::npos) << "reasons never reach standard output";
  }
}

TEST(StartingFailedLineTest, NamesTheProgramFileOfEachPlatform) {
  EXPECT_EQ(StartingFailedLine("mkvmerge.exe"), "Starting \"mkvmerge.exe\" failed.");
  EXPECT_EQ(StartingFailedLine("mkvmerge"), "Starting \"mkvmerge\" failed.");
}

}  // namespace
}  // namespace quorvex
