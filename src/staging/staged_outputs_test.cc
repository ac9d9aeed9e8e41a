/*
 * Checks StagedOutputs against an in-memory file system that records each operation the class asks
 * for (created, exchanged, replaced, removed, synced, permissionsCopied, locks) and whose switches
 * make operations fail or change how earlier files are kept aside. Most tests stage destinations
 * under /out and fill the staged files themselves with AddFile. They then commit, drop versions or
 * let the object be destroyed, and check both the files left and the order of recorded operations.
 * Rollback of a partly committed set, the folder lock's lifetime and stop requests while waiting
 * for a lock each get a test of their own.
 */
#include "staging/staged_outputs.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/testing/in_memory_file_system.h"

namespace quorvex {
namespace {

// Every test gets a fresh in-memory file system holding the folder /out, so staging beside a /out
// destination finds an existing parent.
class StagedOutputsTest : public ::testing::Test {
 protected:
  StagedOutputsTest() { files_.AddDirectory("/out"); }

  // On failure the expectation is reported without stopping the test, and the empty `staged` comes
  // back.
  std::string StageOrFail(StagedOutputs& outputs, const std::string& destination) {
    std::string staged;
    const Status status = outputs.Stage(destination, &staged);
    EXPECT_TRUE(status.ok()) << status.ToString();
    return staged;
  }

  InMemoryFileSystem files_;
};

// Twenty stagings alternate between a 250-character name and a short one. All twenty names differ,
// and each has the /out/.quorvex- prefix and 22 bytes after /out/, whatever the destination's
// length.
TEST_F(StagedOutputsTest, StagedNamesAreShortUniqueAndBesideTheDestination) {
  const std::string longName = "/out/" + std::string(250, 'x') + ".mkv";
  StagedOutputs outputs(files_);
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) names.insert(StageOrFail(outputs, i % 2 ? longName : "/out/film.mkv"));
  EXPECT_EQ(names.size(), 20u);
  for (const std::string& name : names) {
    EXPECT_EQ(name.rfind("/out/.quorvex-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("/out/").size() + 22) << name;
    EXPECT_TRUE(files_.HasFile(name));
  }
  // created records exclusive creations: one per staging, so each name was claimed by creating it,
  // not only chosen.
  EXPECT_EQ(files_.created.size(), 20u) << "every name made exclusively";
}

// film.mkv exists and film.2.mpa does not, so the commit takes both paths: keeping an earlier file
// aside, and a plain move.
TEST_F(StagedOutputsTest, NothingChangesUntilTheCommitThenEachDestinationOnce) {
  files_.AddFile("/out/film.mkv", "old");
  StagedOutputs outputs(files_);
  const std::string first = StageOrFail(outputs, "/out/film.mkv");
  const std::string audio = StageOrFail(outputs, "/out/film.2.mpa");
  // Stage only creates the staged files empty; the test writes their contents itself.
  files_.AddFile(first, "remuxed");
  files_.AddFile(audio, "audio");
  // Until Commit, the destination still holds its old contents.
  EXPECT_EQ(files_.ContentsOf("/out/film.mkv"), "old");
  EXPECT_EQ(outputs.Newest("/out/film.mkv"), first);
  EXPECT_EQ(outputs.ShownName(first), "/out/film.mkv");

  const Status committed = outputs.Commit();
  ASSERT_TRUE(committed.ok()) << committed.ToString();
  EXPECT_EQ(files_.ContentsOf("/out/film.mkv"), "remuxed");
  EXPECT_EQ(files_.ContentsOf("/out/film.2.mpa"), "audio");
  // The earlier file is swapped out, kept under the staged name while the
  // rest of the set goes in, then removed; the last one is simply moved.
  EXPECT_EQ(files_.exchanged, (std::vector<std::string>{first + " <-> /out/film.mkv"}));
  // film.2.mpa had no file to keep, so its staged file is simply renamed onto it.
  EXPECT_EQ(files_.replaced, (std::vector<std::string>{audio + " -> /out/film.2.mpa"}));
  // After the exchange, the first staged name holds the old film.mkv, so it is the only name
  // removed. The audio's staged name no longer exists once it has been renamed.
  EXPECT_EQ(files_.removed, (std::vector<std::string>{first}));
  EXPECT_EQ(files_.FileNames(), (std::set<std::string>{"/out/film.mkv", "/out/film.2.mpa"}));
  // Only the file that replaced a good one waited for the disk, and it took
  // over that file's permissions.
  EXPECT_EQ(files_.synced, (std::vector<std::string>{first}));
  // Entries read source -> target: the old destination's permissions go to the staged file before
  // the swap.
  EXPECT_EQ(files_.permissionsCopied, (std::vector<std::string>{"/out/film.mkv -> " + first}));
}

// A second Stage of one destination adds a version. DropNewest deletes that version's file and
// makes the one before it Newest again.
TEST_F(StagedOutputsTest, NewerVersionsSupersedeAndDroppedOnesGiveWayBack) {
  StagedOutputs outputs(files_);
  const std::string remuxed = StageOrFail(outputs, "/out/film.mkv");
  files_.AddFile(remuxed, "remuxed");
  const std::string retimed = StageOrFail(outputs, "/out/film.mkv");
  EXPECT_EQ(outputs.Newest("/out/film.mkv"), retimed);
  outputs.DropNewest("/out/film.mkv");
  EXPECT_FALSE(files_.HasFile(retimed));
  EXPECT_EQ(outputs.Newest("/out/film.mkv"), remuxed);

  const std::string again = StageOrFail(outputs, "/out/film.mkv");
  files_.AddFile(again, "retimed");
  ASSERT_TRUE(outputs.Commit().ok());
  EXPECT_EQ(files_.ContentsOf("/out/film.mkv"), "retimed");
  // A version left staged behind a newer one is removed at commit, not put in place.
  EXPECT_FALSE(files_.HasFile(remuxed));
}

TEST_F(StagedOutputsTest, AnUncommittedRunRemovesOnlyWhatItCreated) {
  files_.AddFile("/out/film.mkv", "old");
  // A file with the run's prefix that this run did not create must survive, so removal goes by the
  // run's own list, not by name pattern.
  files_.AddFile("/out/.quorvex-someone.part", "another run's");
  std::string staged;
  {
    // Leaving this block destroys outputs, and its destructor's Discard removes the one staged
    // file.
    StagedOutputs outputs(files_);
    staged = StageOrFail(outputs, "/out/film.mkv");
    files_.AddFile(staged, "partial");
  }
  // Exactly one removal: the run's staged file, and nothing else.
  EXPECT_EQ(files_.removed, (std::vector<std::string>{staged}));
  EXPECT_EQ(files_.ContentsOf("/out/film.mkv"), "old");
  EXPECT_TRUE(files_.HasFile("/out/.quorvex-someone.part"));
}

// Each refused destination fails with the system's reason text, and the status's file() is the
// destination as given, not a staged name.
TEST_F(StagedOutputsTest, RefusedDestinationsNameTheirReason) {
  files_.AddDirectory("/out/folder");
  files_.AddFile("/out/keep.mkv", "mine");
  files_.readOnly.insert("/out/keep.mkv");
  files_.AddFile("/out/theirs.mkv", "another user's, in a sticky folder");
  files_.othersFiles.insert("/out/theirs.mkv");
  // linkLoops makes following /out/loop.mkv fail, as a symbolic-link cycle would.
  files_.linkLoops.insert("/out/loop.mkv");
  struct Case {
    const char* destination;
    std::string reason;
  } const cases[] = {
      {"/out/folder", "Is a directory"},
      {"/out/keep.mkv", "Permission denied"},
      {"/out/theirs.mkv", "Operation not permitted"},
      {"/out/loop.mkv", "Too many levels of symbolic links"},
  };
  StagedOutputs outputs(files_);
  std::string staged;
  for (const Case& c : cases) {
    const Status status = outputs.Stage(c.destination, &staged);
    EXPECT_EQ(status.reason(), c.reason) << c.destination;
    EXPECT_EQ(status.file(), c.destination);
  }
  // With nothing writable, staging a new destination fails as out of space. created stays empty,
  // so a refused Stage leaves no file behind.
  files_.writable = false;
  const Status full = outputs.Stage("/out/new.mkv", &staged);
  EXPECT_EQ(full.code(), kErrorNoSpace);
  EXPECT_EQ(full.ToString(), "/out/new.mkv: No space left on device") << "named as the user named it";
  EXPECT_TRUE(files_.created.empty());
}

// A device destination is staged as itself. Neither Commit nor Discard renames, removes or creates
// anything for it.
TEST_F(StagedOutputsTest, PipesAndDevicesAreWrittenDirectlyAndNeverTouched) {
  files_.AddDevice("/out/fifo.mkv");
  StagedOutputs outputs(files_);
  EXPECT_EQ(StageOrFail(outputs, "/out/fifo.mkv"), "/out/fifo.mkv");
  EXPECT_TRUE(outputs.WrittenDirectly("/out/fifo.mkv"));
  EXPECT_EQ(outputs.Newest("/out/fifo.mkv"), "/out/fifo.mkv");
  EXPECT_TRUE(outputs.Commit().ok());
  outputs.Discard();
  EXPECT_TRUE(files_.replaced.empty());
  EXPECT_TRUE(files_.removed.empty());
  EXPECT_TRUE(files_.created.empty());
}

TEST_F(StagedOutputsTest, OnlyAVersionThatWillReplaceAFileIsToldItWillBeSyncedAndIs) {
  files_.AddFile("/out/film.mkv", "old");
  files_.AddDevice("/out/fifo.mkv");
  StagedOutputs outputs(files_);
  const std::string replacing = StageOrFail(outputs, "/out/film.mkv");
  const std::string fresh = StageOrFail(outputs, "/out/film.2.mpa");
  StageOrFail(outputs, "/out/fifo.mkv");
  struct Case {
    const char* destination;
    Durability durability;
  } const cases[] = {
      {"/out/film.mkv", Durability::kSyncedBeforeReplacing},
      {"/out/film.2.mpa", Durability::kLeftToSystem},  // nothing there: nothing to keep safe
      {"/out/fifo.mkv", Durability::kLeftToSystem},    // written directly, never committed
      {"/out/other.mkv", Durability::kLeftToSystem},   // not this run's
  };
  // Only a destination with a file there when it was staged is synced; direct, new or unknown ones
  // are left to the system.
  for (const Case& c : cases) EXPECT_EQ(outputs.DurabilityOf(c.destination), c.durability) << c.destination;

  // A later version of a destination that is there is told the same.
  const std::string retimed = StageOrFail(outputs, "/out/film.mkv");
  // A later version of film.mkv still replaces the old file, so it keeps kSyncedBeforeReplacing.
  EXPECT_EQ(outputs.DurabilityOf("/out/film.mkv"), Durability::kSyncedBeforeReplacing);
  ASSERT_TRUE(outputs.Commit().ok());
  // The one sync is the newest version's, the one told so; the new file
  // never waits for the disk.
  EXPECT_EQ(files_.synced, (std::vector<std::string>{retimed}));
  EXPECT_FALSE(files_.HasFile(replacing));
  EXPECT_FALSE(files_.HasFile(fresh));
  // A commit forgets its outputs, so film.mkv is no longer this run's.
  EXPECT_EQ(outputs.DurabilityOf("/out/film.mkv"), Durability::kLeftToSystem) << "nothing staged after the commit";
}

// film.mkv has no earlier file here, and the rename fails. The status names the destination, the
// staged file is gone and no destination appears.
TEST_F(StagedOutputsTest, AFailedCommitNamesTheDestinationAndLeavesNothingStaged) {
  StagedOutputs outputs(files_);
  const std::string staged = StageOrFail(outputs, "/out/film.mkv");
  files_.failReplacing = true;
  const Status committed = outputs.Commit();
  EXPECT_FALSE(committed.ok());
  EXPECT_EQ(committed.file(), "/out/film.mkv");
  EXPECT_FALSE(files_.HasFile(staged));
  EXPECT_FALSE(files_.HasFile("/out/film.mkv"));
}

TEST_F(StagedOutputsTest, WhenALaterDestinationCannotBeReplacedTheWholeSetStaysAsItWas) {
  // However the system lets the earlier files be kept aside: swapped out,
  // given a second name, or moved away.
  struct Way {
    const char* name;
    bool exchanges;
    bool links;
  } const ways[] = {{"exchange", true, true}, {"link", false, true}, {"move aside", false, false}};
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    InMemoryFileSystem files;
    files.AddDirectory("/out");
    files.exchanges = way.exchanges;
    files.links = way.links;
    files.AddFile("/out/film.1.mpv", "old video");
    files.AddFile("/out/film.3.mpa", "old second audio");
    // unreplaceable makes the third, last-staged destination fail after film.1.mpv was replaced
    // and film.2.mpa created, so both must be undone.
    files.unreplaceable.insert("/out/film.3.mpa");
    StagedOutputs outputs(files);
    // The second stream had no file before; the third cannot be replaced.
    for (const char* destination : {"/out/film.1.mpv", "/out/film.2.mpa", "/out/film.3.mpa"}) {
      std::string staged;
      ASSERT_TRUE(outputs.Stage(destination, &staged).ok());
      files.AddFile(staged, std::string("new ") + destination);
    }
    const Status committed = outputs.Commit();
    EXPECT_FALSE(committed.ok());
    EXPECT_EQ(committed.file(), "/out/film.3.mpa");
    EXPECT_EQ(files.ContentsOf("/out/film.1.mpv"), "old video");
    EXPECT_EQ(files.ContentsOf("/out/film.3.mpa"), "old second audio");
    // Only the two old files remain: the new film.2.mpa is gone, and neither a staged name nor a
    // kept-aside name is left.
    EXPECT_EQ(files.FileNames(), (std::set<std::string>{"/out/film.1.mpv", "/out/film.3.mpa"}));
  }
}

// Two commits in one run take the /out/ lock once; the unlock is recorded only when outputs is
// destroyed.
TEST_F(StagedOutputsTest, TheFoldersLockIsTakenOnceAndHeldUntilTheRunEnds) {
  {
    StagedOutputs outputs(files_);
    StageOrFail(outputs, "/out/film.1.mpv");
    StageOrFail(outputs, "/out/film.2.mpa");
    ASSERT_TRUE(outputs.Commit().ok());
    StageOrFail(outputs, "/out/film.mkv");
    ASSERT_TRUE(outputs.Commit().ok());
    EXPECT_EQ(files_.locks, (std::vector<std::string>{"lock: /out/"})) << "held, and not taken twice";
  }
  EXPECT_EQ(files_.locks, (std::vector<std::string>{"lock: /out/", "unlock: /out/"}));
}

// heldFolders keeps /out/ locked as another run would. The waiting commit gives up once the stop
// callback answers true.
TEST_F(StagedOutputsTest, WaitingForAnotherRunsCommitEndsOnAStopRequest) {
  files_.AddFile("/out/film.mkv", "old");
  files_.heldFolders.insert("/out/");
  StagedOutputs outputs(files_);
  const std::string staged = StageOrFail(outputs, "/out/film.mkv");
  int asked = 0;
  // The callback answers true on its fifth call, so the wait polls it while the lock stays held.
  // The status is interrupted and every version is removed.
  const Status committed = outputs.Commit([&] { return ++asked == 5; });
  EXPECT_TRUE(committed.interrupted());
  EXPECT_EQ(files_.ContentsOf("/out/film.mkv"), "old");
  EXPECT_FALSE(files_.HasFile(staged));
  EXPECT_TRUE(files_.replaced.empty());
}

}  // namespace
}  // namespace quorvex
