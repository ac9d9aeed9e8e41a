// The in-place re-time on the genuine Windows services: the run's staged
// copy and its commit, the registry, CreateProcessA on mkvmerge's stand-in.
// quorvex.exe cannot reach this job here, since no remux succeeds without
// Haali.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/console.h"
#include "platform/testing/manual_interrupts.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"
#include "platform/windows/file_system_windows.h"
#include "platform/windows/process_runner_windows.h"
#include "platform/windows/registry_reader_windows.h"
#include "staging/staged_outputs.h"
#include "timecodes/apply_timecodes.h"
#include "windows_test_support.h"

namespace quorvex::testing {
namespace {

// Registry key whose installation_path value tells the job where mkvmerge.exe lives; SetUp deletes
// its parent key before writing it, so no registration from an earlier run survives.
const std::string kGuiKey = "HKCU\\Software\\mkvmergeGUI\\GUI";

// Collects every byte the console writes so that Lines can compare the text; a write never fails,
// and the sink reports that it is not a terminal.
class StringSink : public OutputSink {
 public:
  bool Write(const char* data, size_t size) override {
    text.append(data, size);
    return true;
  }
  bool IsTerminal() const override { return false; }
  std::string text;
};

class InPlaceTest : public ::testing::Test {
 protected:
  // Each test starts with a clean registration pointing at tools_, with the test program copied
  // there as mkvmerge.exe, and with movie.mkv holding "remuxed", so a test can tell a replaced
  // file ("retimed") from a restored one.
  void SetUp() override {
    DeleteRegistryKey("HKCU\\Software\\mkvmergeGUI");
    MakeFolder(tools_);
    CopyFileTo(TestProgramFolder() + "fake_mkvmerge.exe", tools_ + "mkvmerge.exe");
    AddRegistryString(kGuiKey, "installation_path", tools_);
    WriteFileBytes(scratch_ / "movie.mkv", "remuxed");
  }
  void TearDown() override { DeleteRegistryKey("HKCU\\Software\\mkvmergeGUI"); }

  // One in-place re-time of movie.mkv at 23.976 through the real platform services; the staged
  // outputs are committed only after the job returns, because what the job kept reaches its final
  // name only then, and the tests check files rather than the commit's status.
  bool Run() {
    DiscardedOutput errors;
    Console console(sink_, errors, "\r\n");
    StagedOutputs outputs(files_);
    TimecodeServices services{console, files_, processes_, registry_, outputs, noRequests_, reporter_};
    const bool result = ApplyTimecodesInPlace(services, scratch_ / "movie.mkv", "23.976");
    // Flushed before the commit so sink_ holds every line the job wrote.
    console.Flush();
    // As the run ends: what the job kept is put in place.
    [[maybe_unused]] const Status committed = outputs.Commit();
    return result;
  }
  // The console text with each of the test program's own lines removed, so expectations name only
  // the job's lines; the search restarts from the beginning after every erase.
  std::string Lines() const {
    std::string text = sink_.text;
    const std::string standIn = "mkvmerge stand-in: re-timing\r\n";
    for (size_t at; (at = text.find(standIn)) != std::string::npos;) text.erase(at, standIn.size());
    return text;
  }

  // scratch_ must stay declared before tools_, because members initialize in declaration order and
  // tools_ is built from it.
  ScratchFolder scratch_;
  // The trailing backslash lets file names be appended directly.
  std::string tools_ = scratch_ / "tools\\";
  StringSink sink_;
  WindowsFileSystem files_;
  WindowsProcessRunner processes_;
  WindowsRegistryReader registry_;
  ManualInterrupts noRequests_;
  RecordingReporter reporter_;
};

// Every name in the scratch folder that the run made for itself.
bool RunFilesLeft(const std::string& folder) {
  WIN32_FIND_DATAA found;
  // The folder must end in a backslash; one match is enough to prove the run left a name of its
  // own, so the search handle is closed at once.
  HANDLE search = FindFirstFileA((folder + ".quorvex-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

// After success, movie.mkv is replaced, the timecode file is gone and no run name is left; the
// call log shows mkvmerge writing to a ".quorvex-" name and reading movie.mkv itself with track
// 1's timecodes, and the rate passed to the job reappears as "assume 23.976".
TEST_F(InPlaceTest, SuccessLeavesTheRetimedFileAndNothingElse) {
  EXPECT_TRUE(Run());
  EXPECT_EQ(ReadFileBytes(scratch_ / "movie.mkv"), "retimed");
  EXPECT_FALSE(FileExists(scratch_ / "movie.24p.txt"));
  EXPECT_FALSE(RunFilesLeft(scratch_ / ""));
  // mkvmerge read the file itself and wrote a copy of the run's own beside it.
  const std::string calls = ReadFileBytes(tools_ + "calls.log");
  EXPECT_NE(calls.find("-o \"" + scratch_ / ".quorvex-"), std::string::npos) << calls;
  EXPECT_NE(calls.find("--timecodes 1:\"" + scratch_ / "movie.24p.txt\" -d 1 \"" + scratch_ / "movie.mkv\""),
            std::string::npos)
      << calls;
  EXPECT_EQ(ReadFileBytes(tools_ + "timecodes.received"), "# timecode format v1\r\nassume 23.976\r\n");
}

// Files that already sit beside the destination, one of them under the timecode file's name, keep
// their contents after a successful run.
TEST_F(InPlaceTest, UsersFilesBesideTheDestinationAreNeverTouched) {
  WriteFileBytes(scratch_ / "movie.old.mkv", "the user's own file");
  WriteFileBytes(scratch_ / "movie.24p.txt", "my notes");
  EXPECT_TRUE(Run());
  EXPECT_EQ(ReadFileBytes(scratch_ / "movie.mkv"), "retimed");
  EXPECT_EQ(ReadFileBytes(scratch_ / "movie.old.mkv"), "the user's own file");
  EXPECT_EQ(ReadFileBytes(scratch_ / "movie.24p.txt"), "my notes");
  EXPECT_FALSE(RunFilesLeft(scratch_ / ""));
}

// fake_mkvmerge.ini sets the test program's exit code and whether it writes output; each of the
// three settings must fail the job, leave movie.mkv holding "remuxed", and leave neither a run
// name nor a timecode file behind.
TEST_F(InPlaceTest, EveryFailureBringsTheRemuxedFileBack) {
  for (const char* settings : {"exit=2\noutput=1\n", "exit=1\noutput=1\n", "exit=0\noutput=0\n"}) {
    WriteFileBytes(tools_ + "fake_mkvmerge.ini", settings);
    EXPECT_FALSE(Run()) << settings;
    EXPECT_EQ(ReadFileBytes(scratch_ / "movie.mkv"), "remuxed") << settings;
    EXPECT_FALSE(RunFilesLeft(scratch_ / "")) << settings;
    EXPECT_FALSE(FileExists(scratch_ / "movie.24p.txt")) << settings;
  }
}

// With the registration removed, mkvmerge cannot be found: the console shows the not-found line
// and then the trailer, and movie.mkv still holds "remuxed".
TEST_F(InPlaceTest, WithoutMkvmergeTheRemuxedFileIsMovedBack) {
  DeleteRegistryKey("HKCU\\Software\\mkvmergeGUI");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Lines(),
            "Failed to locate \"mkvmerge.exe\". Is mkvtoolnix installed?\r\n"
            "MKV file was successfully created, but the timecodes are (probably) not set.\r\n");
  EXPECT_EQ(ReadFileBytes(scratch_ / "movie.mkv"), "remuxed");
  EXPECT_FALSE(RunFilesLeft(scratch_ / ""));
}

}  // namespace
}  // namespace quorvex::testing
