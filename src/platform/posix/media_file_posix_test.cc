// The engine's file and interrupt services on the real POSIX calls.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/interrupts.h"
#include "platform/media_file.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;

// The page cache's count of a file's dirty pages, by cachestat (Linux 6.5
// on; one number on every architecture); -1 where the system cannot tell.
int64_t DirtyPages(const std::string& name) {
#ifndef __NR_cachestat
  constexpr long kCachestat = 451;
#else
  constexpr long kCachestat = __NR_cachestat;
#endif
  struct Range {
    uint64_t offset;
    uint64_t length;  // 0: to the end
  } range{0, 0};
  struct Counts {
    uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
  } counts{};
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  const long got = ::syscall(kCachestat, fd, &range, &counts, 0);
  ::close(fd);
  return got == 0 ? static_cast<int64_t>(counts.dirty) : -1;
}

class PosixMediaFilesTest : public ::testing::Test {
 protected:
  PosixMediaFilesTest() {
    char pattern[] = "/tmp/quorvex-media-XXXXXX";
    folder_ = ::mkdtemp(pattern);
  }
  ~PosixMediaFilesTest() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  std::string Contents(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static const uint8_t* Bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

  MediaFileSystem& files_ = SystemMediaFiles();
  std::string folder_;
  std::unique_ptr<MediaFile> file_;
};

TEST_F(PosixMediaFilesTest, WrittenBytesReadBackAndReplaceTakesTheOldNameInOneStep) {
  std::ofstream(Path("part")) << "what an earlier run left, longer than what follows";
  const Status opened = files_.OpenForWriting(Path("part"), Durability::kSyncedBeforeReplacing, &file_);
  ASSERT_TRUE(opened.ok()) << opened.ToString();
  ASSERT_TRUE(file_->Write(Bytes("0123456789"), 10).ok());
  ASSERT_TRUE(file_->Seek(2).ok());
  ASSERT_TRUE(file_->Write(Bytes("ab"), 2).ok());
  ASSERT_TRUE(file_->Close().ok());
  std::ofstream(Path("movie.mkv")) << "old";
  ASSERT_TRUE(files_.Replace(Path("part"), Path("movie.mkv")).ok());
  EXPECT_EQ(Contents("movie.mkv"), "01ab456789");
  EXPECT_FALSE(fs::exists(Path("part")));

  ASSERT_TRUE(files_.OpenForReading(Path("movie.mkv"), &file_).ok());
  EXPECT_EQ(file_->Size(), 10);
  uint8_t buffer[16];
  size_t count = 0;
  ASSERT_TRUE(file_->Read(buffer, sizeof buffer, &count).ok());
  EXPECT_EQ(count, 10u);
  EXPECT_TRUE(file_->Read(buffer, sizeof buffer, &count).ok()) << "the end is no error";
  EXPECT_EQ(count, 0u);
}

TEST_F(PosixMediaFilesTest, OnlyAFileToBeSyncedHasItsDataSentToTheDiskAsItIsWritten) {
  struct statfs where {};
  constexpr long kMemoryOnly = 0x01021994;  // tmpfs keeps no page dirty for a disk
  if (::statfs(folder_.c_str(), &where) != 0 || static_cast<long>(where.f_type) == kMemoryOnly) {
    GTEST_SKIP() << "no disk behind " << folder_;
  }
  // Well past the write-back step, in the muxer's block size, with a seek
  // back to fill in a size as a trailer does.
  const std::vector<uint8_t> block(1 << 18, 0x5A);
  constexpr int kBlocks = 96;  // 24 MiB
  for (const Durability durability : {Durability::kLeftToSystem, Durability::kSyncedBeforeReplacing}) {
    const bool synced = durability == Durability::kSyncedBeforeReplacing;
    SCOPED_TRACE(synced ? "synced before replacing" : "left to the system");
    const std::string name = Path(synced ? "replacing" : "new");
    // Made empty first, as staging makes it to hold the name.
    std::ofstream{name};
    ASSERT_TRUE(files_.OpenForWriting(name, durability, &file_).ok());
    for (int i = 0; i < kBlocks; ++i) ASSERT_TRUE(file_->Write(block.data(), block.size()).ok());
    const int64_t dirty = DirtyPages(name);
    if (dirty < 0) GTEST_SKIP() << "the system does not count a file's dirty pages";
    const int64_t pages = int64_t{kBlocks} * static_cast<int64_t>(block.size()) / ::sysconf(_SC_PAGESIZE);
    if (synced) {
      // Everything before the last whole step is on its way: only what
      // follows it may still wait in memory.
      EXPECT_LE(dirty, pages / 3);
    } else {
      // Nothing sent: the system decides, long after this (a sync some
      // other program asks for meanwhile may take a part).
      EXPECT_GT(dirty, pages / 3);
    }
    ASSERT_TRUE(file_->Seek(4).ok());
    ASSERT_TRUE(file_->Write(Bytes("size"), 4).ok());
    ASSERT_TRUE(file_->Close().ok());
    // Nor does closing it send it: some systems do that for a file that
    // was emptied by the open.
    if (!synced) {
      EXPECT_GT(DirtyPages(name), pages / 3);
    }
    std::string expected(static_cast<size_t>(kBlocks) * block.size(), '\x5A');
    expected.replace(4, 4, "size");
    EXPECT_EQ(Contents(synced ? "replacing" : "new"), expected);
  }
}

TEST_F(PosixMediaFilesTest, FailuresComeBackWithTheSystemsReasonAndTheFilesName) {
  const Status missing = files_.OpenForReading(Path("missing.ts"), &file_);
  EXPECT_EQ(missing.code(), kErrorNoEntry);
  EXPECT_EQ(missing.ToString(), Path("missing.ts") + ": No such file or directory");
  EXPECT_EQ(file_, nullptr);
  // A folder is never media.
  EXPECT_EQ(files_.OpenForReading(folder_, &file_).reason(), "Is a directory");
  EXPECT_EQ(files_.OpenForWriting(Path("missing/film.mkv"), Durability::kLeftToSystem, &file_).reason(),
            "No such file or directory");
  EXPECT_FALSE(files_.Replace(Path("missing"), Path("film.mkv")).ok());
}

TEST_F(PosixMediaFilesTest, AnUpdateChangesOnlyTheBytesWrittenAndNeedsAnExistingFile) {
  std::ofstream(Path("movie.mkv")) << "chapter und";
  const Status opened = files_.OpenForUpdate(Path("movie.mkv"), &file_);
  ASSERT_TRUE(opened.ok()) << opened.ToString();
  EXPECT_EQ(file_->Size(), 11);
  uint8_t read[3];
  size_t count = 0;
  ASSERT_TRUE(file_->Seek(8).ok());
  ASSERT_TRUE(file_->Read(read, sizeof read, &count).ok());
  EXPECT_EQ(std::string(read, read + count), "und");
  ASSERT_TRUE(file_->Seek(8).ok());
  ASSERT_TRUE(file_->Write(Bytes("ger"), 3).ok());
  ASSERT_TRUE(file_->Close().ok());
  EXPECT_EQ(Contents("movie.mkv"), "chapter ger");

  std::unique_ptr<MediaFile> other;
  EXPECT_EQ(files_.OpenForUpdate(Path("missing.mkv"), &other).code(), kErrorNoEntry);
  EXPECT_FALSE(fs::exists(Path("missing.mkv")));
  EXPECT_EQ(files_.OpenForUpdate(folder_, &other).reason(), "Is a directory");
  EXPECT_EQ(other, nullptr);
}

TEST_F(PosixMediaFilesTest, KindsAndLinks) {
  std::ofstream(Path("film.mkv")) << "x";
  fs::create_directory(Path("store"));
  fs::create_symlink("../film.mkv", Path("store/one"));
  fs::create_symlink("store/one", Path("two"));
  EXPECT_EQ(files_.KindOf(Path("film.mkv")), PathKind::kRegularFile);
  EXPECT_EQ(files_.KindOf(Path("store")), PathKind::kDirectory);
  EXPECT_EQ(files_.KindOf("/dev/null"), PathKind::kOther);
  EXPECT_EQ(files_.KindOf(Path("missing")), PathKind::kMissing);
  EXPECT_EQ(fs::weakly_canonical(files_.FollowLinks(Path("two"))), fs::weakly_canonical(Path("film.mkv")));
  EXPECT_EQ(files_.FollowLinks(Path("film.mkv")), Path("film.mkv"));
  ASSERT_TRUE(files_.OpenForWriting("/dev/null", Durability::kLeftToSystem, &file_).ok());
  EXPECT_EQ(file_->Size(), -1);  // nothing to seek back into

  std::vector<std::string> names;
  ASSERT_TRUE(files_.ListFolder(folder_, &names).ok());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"film.mkv", "store", "two"}));
  EXPECT_EQ(files_.ListFolder(Path("missing"), &names).code(), kErrorNoEntry);
  EXPECT_EQ(files_.AbsoluteName("/a/b.ts"), "/a/b.ts");
  EXPECT_EQ(files_.AbsoluteName("b.ts"), fs::current_path() / "b.ts");
}

TEST_F(PosixMediaFilesTest, APipeWaitsForItsReaderAndRoomButAStopEndsEitherWait) {
  ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0600), 0);
  // A pipe that no one reads from, and one whose reader never reads.
  for (const bool reader : {false, true}) {
    SCOPED_TRACE(reader ? "a reader that never reads" : "no reader");
    const int readEnd = reader ? ::open(Path("pipe").c_str(), O_RDONLY | O_NONBLOCK) : -1;
    Status status;
    {
      const InterruptWatch watch(SystemInterrupts());
      std::thread stop([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::kill(::getpid(), SIGTERM);
      });
      const auto start = std::chrono::steady_clock::now();
      status = files_.OpenForWriting(Path("pipe"), Durability::kLeftToSystem, &file_);
      if (status.ok()) {
        const std::vector<uint8_t> block(1 << 20, 0);
        status = file_->Write(block.data(), block.size());
      }
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
      stop.join();
      EXPECT_EQ(reader, file_ != nullptr) << "opened once a reader was there";
    }
    EXPECT_TRUE(status.interrupted()) << status.ToString();
    EXPECT_EQ(status.file(), Path("pipe"));
    file_.reset();
    if (readEnd >= 0) ::close(readEnd);
  }
  // No writer: refused at once as no regular file, never waited for.
  const Status source = files_.OpenForReading(Path("pipe"), &file_);
  EXPECT_EQ(source.ToString(), Path("pipe") + ": not a regular file");
}

TEST(PosixInterruptsTest, StopSignalsAreRecordedWhileWatchedAndIgnoredOnesStayIgnored) {
  Interrupts& interrupts = SystemInterrupts();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    InterruptWatch watch(interrupts);
    EXPECT_FALSE(interrupts.Requested());
    ::raise(signal);
    EXPECT_TRUE(interrupts.Requested()) << signal;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction saved {};
  ::sigaction(SIGHUP, &ignore, &saved);
  {
    InterruptWatch watch(interrupts);
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ::raise(SIGHUP);
    EXPECT_FALSE(interrupts.Requested());
  }
  ::sigaction(SIGHUP, &saved, nullptr);
}

TEST(PosixInterruptsTest, ARequestCountsForEveryThreadFromTheMomentItIsSent) {
  Interrupts& interrupts = SystemInterrupts();
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    bool seenBySender = false;
    {
      InterruptWatch watch(interrupts);
      // As during a run: a streaming thread gives the verdict while the
      // main thread sleeps until it is given. The request is sent to the
      // process, not to a thread, and must count as soon as it is sent,
      // whichever thread's handler the system would run, and whenever.
      std::thread streaming([&] {
        ::kill(::getpid(), signal);
        seenBySender = interrupts.Requested();
      });
      streaming.join();
      EXPECT_TRUE(interrupts.Requested()) << signal;
    }
    EXPECT_TRUE(seenBySender) << signal;
    // The watch took the request with it: the process lives on, and the
    // next watch starts with no request.
    InterruptWatch next(interrupts);
    EXPECT_FALSE(interrupts.Requested()) << signal;
  }
}

}  // namespace
}  // namespace quorvex
