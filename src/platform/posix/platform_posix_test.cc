/*
 * Runs PosixFileSystem against real files in a temporary folder and checks what each operation
 * promises: that nothing is replaced unless asked, how symbolic links are followed or refused, how
 * identity and permissions carry across, and how the folder lock is shared. SetUp creates the
 * folder before every test and TearDown removes it with all it holds, so each test starts empty.
 * PathOf, Write and Read let a test name, write and read files inside that folder. Failures are
 * checked by their error code and by ToString, which puts the path before the system's message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/posix/file_system_posix.h"

namespace quorvex {
namespace {

class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Naming the folder by process id keeps two test processes running at once apart; tests within
    // one process reuse the name, which TearDown has emptied by then.
    dir_ = std::filesystem::temp_directory_path() / ("quorvex-fs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string PathOf(const std::string& name) { return (dir_ / name).string(); }
  // std::ofstream truncates an existing file, so Write also replaces contents, which the identity
  // test uses to change a file in place.
  void Write(const std::string& name, const std::string& contents) { std::ofstream(PathOf(name)) << contents; }
  std::string Read(const std::string& name) {
    std::ifstream file(PathOf(name));
    // Reads every byte; a POSIX stream does no line-end translation, so "\r\n" comes back as
    // written.
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::filesystem::path dir_;
  PosixFileSystem files_;
};

TEST_F(PosixFileSystemTest, ExistenceCountsDirectoriesAndRemovalIsQuiet) {
  Write("a", "x");
  EXPECT_TRUE(files_.PathExists(PathOf("a")));
  EXPECT_TRUE(files_.PathExists(dir_.string()));
  EXPECT_FALSE(files_.PathExists(PathOf("missing")));
  files_.RemoveFile(PathOf("a"));
  // A second removal of a file already gone must pass silently; RemoveFile returns nothing, so
  // only the absence of a crash and the final check show it.
  files_.RemoveFile(PathOf("a"));
  EXPECT_FALSE(files_.PathExists(PathOf("a")));
}

TEST_F(PosixFileSystemTest, MoveNeverReplacesAnExistingFile) {
  Write("from", "new");
  Write("to", "old");
  // The move refuses rather than replacing, and neither file's contents change.
  EXPECT_FALSE(files_.MoveFileNoReplace(PathOf("from"), PathOf("to")));
  EXPECT_EQ(Read("to"), "old");
  EXPECT_EQ(Read("from"), "new");
  EXPECT_TRUE(files_.MoveFileNoReplace(PathOf("from"), PathOf("free")));
  EXPECT_EQ(Read("free"), "new");
  EXPECT_FALSE(files_.PathExists(PathOf("from")));
}

TEST_F(PosixFileSystemTest, IdentityTellsLinksToOneFileAndChanges) {
  Write("a", "x");
  std::filesystem::create_symlink(PathOf("a"), PathOf("link"));
  auto a = files_.Identify(PathOf("a"));
  auto link = files_.Identify(PathOf("link"));
  ASSERT_TRUE(a && link);
  EXPECT_TRUE(a->SameFileAs(*link));
  Write("a", "longer");
  auto changed = files_.Identify(PathOf("a"));
  ASSERT_TRUE(changed);
  // Rewriting "a" from 1 byte to 6 makes its new identity unequal to the old one, so an identity
  // also records the file's state, not only which file it is.
  EXPECT_NE(*a, *changed);
  EXPECT_FALSE(files_.Identify(PathOf("missing")));
}

TEST_F(PosixFileSystemTest, NewFilesNeverReplaceAnythingNorFollowLinks) {
  ASSERT_TRUE(files_.CreateNewFile(PathOf("t.txt"), "abc\r\n").ok());
  EXPECT_EQ(Read("t.txt"), "abc\r\n");

  Write("mine.txt", "my notes");
  // The link is made before its target exists; after the loop, film.m2ts must still hold "the
  // source", so creation through a link fails instead of writing into the target.
  std::filesystem::create_symlink(PathOf("film.m2ts"), PathOf("link.txt"));
  Write("film.m2ts", "the source");
  for (const char* taken : {"mine.txt", "link.txt", "t.txt"}) {
    EXPECT_EQ(files_.CreateNewFile(PathOf(taken), "x").code(), kErrorExists) << taken;
  }
  EXPECT_EQ(Read("mine.txt"), "my notes");
  EXPECT_EQ(Read("film.m2ts"), "the source");
  const Status noFolder = files_.CreateNewFile(PathOf("no/such/dir.txt"), "x");
  EXPECT_EQ(noFolder.code(), kErrorNoEntry);
  // The message is the path, ": ", then the system's text for the error.
  EXPECT_EQ(noFolder.ToString(), PathOf("no/such/dir.txt") + ": No such file or directory");

  std::string contents;
  ASSERT_TRUE(files_.ReadWholeFile(PathOf("mine.txt"), &contents).ok());
  EXPECT_EQ(contents, "my notes");
}

TEST_F(PosixFileSystemTest, ReplacingKeepsTheOldFilesPermissionsAndKinds) {
  Write("keep.mkv", "old");
  std::filesystem::permissions(PathOf("keep.mkv"),
                               std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  Write("new.part", "new");
  // Copying the permissions and syncing before the move puts the old read-only modes on the file
  // that takes its name.
  files_.CopyPermissions(PathOf("keep.mkv"), PathOf("new.part"));
  ASSERT_TRUE(files_.SyncFile(PathOf("new.part")).ok());
  ASSERT_TRUE(files_.MoveReplacing(PathOf("new.part"), PathOf("keep.mkv")).ok());
  EXPECT_EQ(Read("keep.mkv"), "new");
  EXPECT_EQ(std::filesystem::status(PathOf("keep.mkv")).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::group_read);

  ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(PathOf("fifo"), PathOf("fifo-link"));
  // KindOf follows links, so a link to a FIFO reports the FIFO's kind, kOther.
  EXPECT_EQ(files_.KindOf(PathOf("fifo-link")), PathKind::kOther);
  EXPECT_EQ(files_.FollowLinks(PathOf("fifo-link")), PathOf("fifo"));
  EXPECT_EQ(files_.KindOf(dir_.string()), PathKind::kDirectory);
  EXPECT_EQ(files_.KindOf(PathOf("missing")), PathKind::kMissing);
}

TEST_F(PosixFileSystemTest, ExchangeSwapsTwoFilesAndALinkIsASecondName) {
  Write("new", "new");
  Write("old", "old");
  const Status exchanged = files_.ExchangeFiles(PathOf("new"), PathOf("old"));
  // tmpfs, ext4, xfs and btrfs know the exchange; other file systems say so.
  if (exchanged.code() == kErrorUnsupported) GTEST_SKIP() << "no exchange on this file system";
  ASSERT_TRUE(exchanged.ok()) << exchanged.ToString();
  EXPECT_EQ(Read("old"), "new");
  EXPECT_EQ(Read("new"), "old");
  // Exchanging with a missing file fails with kErrorNoEntry and swaps nothing.
  EXPECT_EQ(files_.ExchangeFiles(PathOf("new"), PathOf("missing")).code(), kErrorNoEntry);

  ASSERT_TRUE(files_.LinkFile(PathOf("old"), PathOf("alias")).ok());
  EXPECT_TRUE(files_.Identify(PathOf("alias"))->SameFileAs(*files_.Identify(PathOf("old"))));
  // LinkFile makes a second name for the same file and will not replace a name already taken.
  EXPECT_EQ(files_.LinkFile(PathOf("new"), PathOf("alias")).code(), kErrorExists);
}

TEST_F(PosixFileSystemTest, ALoopOfLinksLeadsNowhereAndAFileOfOnesOwnMayBeReplaced) {
  std::filesystem::create_symlink(PathOf("b"), PathOf("a"));
  std::filesystem::create_symlink(PathOf("a"), PathOf("b"));
  // Two links pointing at each other still yield a path from FollowLinks, which then counts as
  // missing and on which MayCreate reports the loop.
  const std::string end = files_.FollowLinks(PathOf("a"));
  EXPECT_EQ(files_.KindOf(end), PathKind::kMissing);
  EXPECT_EQ(files_.MayCreate(end).ToString(), end + ": Too many levels of symbolic links");
  EXPECT_TRUE(files_.MayCreate(PathOf("new.mkv")).ok());

  Write("mine.mkv", "x");
  EXPECT_TRUE(files_.MayReplace(PathOf("mine.mkv")).ok());
  // Another user's file in a sticky folder needs another user to see; the
  // end-to-end tests run as one.
}

TEST_F(PosixFileSystemTest, AFolderIsLockedByOneHolderAtATimeAndAWaitCanBeGivenUp) {
  std::unique_ptr<FolderLock> first;
  ASSERT_TRUE(files_.LockFolder(dir_.string(), {}, &first).ok());
  ASSERT_NE(first, nullptr);

  // A second holder waits until asked to give up.
  int asked = 0;
  std::unique_ptr<FolderLock> second;
  // The callback is asked repeatedly while the lock is held elsewhere; it answers true on its
  // third call, so the wait ends interrupted and no lock is handed out.
  const Status gaveUp = files_.LockFolder(dir_.string(), [&] { return ++asked == 3; }, &second);
  EXPECT_TRUE(gaveUp.interrupted());
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(asked, 3);

  // Once the first lets go, the waiting one gets it.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    first.reset();
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(files_.LockFolder(dir_.string(), {}, &second).ok());
  release.join();
  EXPECT_NE(second, nullptr);
  // The wait must have lasted roughly the release thread's 50 ms sleep; 40 ms allows for coarse
  // timers.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

  // A folder that cannot be opened is committed to without a lock.
  std::unique_ptr<FolderLock> none;
  // A folder that does not exist still gives success, but with a null lock.
  EXPECT_TRUE(files_.LockFolder(PathOf("missing"), {}, &none).ok());
  EXPECT_EQ(none, nullptr);
}

}  // namespace
}  // namespace quorvex
