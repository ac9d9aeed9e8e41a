// The Windows platform layer on the genuine system calls (run under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/console.h"
#include "platform/media_file.h"
#include "platform/native.h"
#include "platform/windows/file_system_windows.h"
#include "platform/windows/native_windows.h"
#include "platform/windows/process_runner_windows.h"
#include "platform/windows/registry_reader_windows.h"
#include "text/conversions.h"
#include "text/file_names.h"
#include "windows_test_support.h"

namespace quorvex {
namespace {

using testing::CopyFileTo;
using testing::FileExists;
using testing::ReadFileBytes;
using testing::ScratchFolder;
using testing::WriteFileBytes;

TEST(WindowsNativeTest, PlatformFacts) {
  EXPECT_EQ(NativeLineEnd(), "\r\n");
  EXPECT_EQ(NativePathSeparator(), '\\');
  EXPECT_EQ(NativeMkvmergeFileName(), "mkvmerge.exe");
  EXPECT_EQ(NativeOptionPrefixes(), "-/");
  // '/' is no delimiter on Windows; '\' and ':' are.
  EXPECT_EQ(ExtensionOf("C:/films.hd/file"), ".hd/file");
  // The folder keeps its trailing separator.
  EXPECT_EQ(DirectoryOf("C:\\films.hd\\file"), "C:\\films.hd\\");
  // "C:x" names x relative to drive C's current folder. ':' ends the folder part, so the extension
  // goes on after x.
  EXPECT_EQ(ReplaceExtension("C:x", ".mkv"), "C:x.mkv");
}

TEST(WindowsNativeTest, ConversionsFollowTheAnsiCodePage) {
  // The expected bytes belong to code page 1252, so the test only means something there.
  if (GetACP() != 1252) GTEST_SKIP() << "ANSI code page is " << GetACP();
  EXPECT_EQ(WidenText("a\xE4\x80"), u"a\u00E4\u20AC");
  EXPECT_EQ(NarrowText(u"a\u00E4\u20AC"), "a\xE4\x80");
  // An empty text converts to an empty one in both directions.
  EXPECT_EQ(WidenText(""), u"");
  EXPECT_EQ(NarrowText(u""), "");
  // Zero units inside the text are converted like any other.
  EXPECT_EQ(WidenText(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  // A character the code page lacks becomes the system's default character.
  EXPECT_EQ(NarrowText(u"\u4E00"), "?");
}

TEST(WindowsNativeTest, SingleByteCodePageHasNoLeadBytes) {
  const LeadByteTable table = ReadLeadByteTable(1252);
  for (unsigned byte = 0; byte < 256; ++byte) EXPECT_FALSE(table[byte]) << byte;
  if (GetACP() == 1252) {
    // Under a single-byte system code page, the rules set up at load have no lead-byte test at
    // all.
    EXPECT_EQ(NativeFileNameRules().isLeadByte, nullptr);
  }
}

// A plain function pointer cannot capture, so the table lives at namespace scope and the test
// fills it before building the rules.
LeadByteTable shiftJis;
bool IsShiftJisLeadByte(unsigned char byte) { return shiftJis[byte]; }

TEST(WindowsNativeTest, ShiftJisLeadBytesAsTheSystemReportsThem) {
  shiftJis = ReadLeadByteTable(932);
  for (unsigned byte = 0; byte < 256; ++byte) {
    // The expected ranges are written out here independently of ReadLeadByteTable, which reads
    // them from GetCPInfo.
    const bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    EXPECT_EQ(shiftJis[byte], lead) << byte;
  }
  // A double-byte character whose second byte is '\' does not end the folder.
  const FileNameRules rules = WindowsFileNameRules(&IsShiftJisLeadByte);
  // 0x95 is a lead byte, so 0x95 0x5C is one character. The last real separator is the one before
  // it.
  EXPECT_EQ(DirectoryOf("C:\\dir\\\x95\x5C", rules), "C:\\dir\\");
  EXPECT_EQ(ExtensionOf("a.b\x95\x5C", rules), ".b\x95\x5C");
}

TEST(WindowsFileSystemTest, ExistenceRemovalAndWriting) {
  ScratchFolder scratch;
  WindowsFileSystem files;
  // PathExists goes by attributes, which a folder has too.
  EXPECT_TRUE(files.PathExists(scratch.path()));  // a folder counts
  EXPECT_FALSE(files.PathExists(scratch / "absent"));

  // The bytes are written exactly; no line ends are translated.
  const Status created = files.CreateNewFile(scratch / "t.txt", "a\r\nb\r\n");
  ASSERT_TRUE(created.ok()) << created.ToString();
  // CREATE_NEW fails with ERROR_FILE_EXISTS, which maps to kErrorExists, and the first contents
  // stay.
  EXPECT_EQ(files.CreateNewFile(scratch / "t.txt", "other").code(), kErrorExists) << "never over an existing file";
  EXPECT_EQ(ReadFileBytes(scratch / "t.txt"), "a\r\nb\r\n");
  const Status noFolder = files.CreateNewFile(scratch / "no-such-folder\\t.txt", "x");
  EXPECT_FALSE(noFolder.ok());
  // The failure names the file that was asked for, not its folder.
  EXPECT_EQ(noFolder.file(), scratch / "no-such-folder\\t.txt");
  std::string contents;
  ASSERT_TRUE(files.ReadWholeFile(scratch / "t.txt", &contents).ok());
  EXPECT_EQ(contents, "a\r\nb\r\n");

  // Replacing keeps nothing of the old file but its attributes.
  WriteFileBytes(scratch / "old.mkv", "old film");
  ASSERT_TRUE(files.CreateNewFile(scratch / "new.part", "new film").ok());
  // The new file is flushed before it takes the old name.
  ASSERT_TRUE(files.SyncFile(scratch / "new.part").ok());
  ASSERT_TRUE(files.MoveReplacing(scratch / "new.part", scratch / "old.mkv").ok());
  EXPECT_EQ(ReadFileBytes(scratch / "old.mkv"), "new film");
  EXPECT_EQ(files.KindOf(scratch / "old.mkv"), PathKind::kRegularFile);
  EXPECT_EQ(files.KindOf(scratch.path()), PathKind::kDirectory);
  // NUL opens, but its type is not a disk.
  EXPECT_EQ(files.KindOf("NUL"), PathKind::kOther);
  EXPECT_TRUE(files.MayWrite(scratch / "old.mkv").ok());
  // The read-only attribute alone makes MayWrite refuse the file.
  SetFileAttributesA((scratch / "old.mkv").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(files.MayWrite(scratch / "old.mkv").code(), kErrorAccess);
  // Cleared again, because DeleteFileA refuses a read-only file and the removal would fail.
  SetFileAttributesA((scratch / "old.mkv").c_str(), FILE_ATTRIBUTE_NORMAL);
  files.RemoveFile(scratch / "old.mkv");

  files.RemoveFile(scratch / "t.txt");
  EXPECT_FALSE(FileExists(scratch / "t.txt"));
  files.RemoveFile(scratch / "t.txt");  // a missing file passes quietly
}

TEST(WindowsMediaFilesTest, WritesReplaceInOneStepAndFailuresSayWhy) {
  ScratchFolder scratch;
  MediaFileSystem& files = SystemMediaFiles();
  std::unique_ptr<MediaFile> file;
  // The durability is passed but not used on Windows.
  const Status opened = files.OpenForWriting(scratch / ".film.mkv.quorvex-part", Durability::kLeftToSystem, &file);
  ASSERT_TRUE(opened.ok()) << opened.ToString();
  ASSERT_TRUE(file->Write(reinterpret_cast<const uint8_t*>("new film"), 8).ok());
  ASSERT_TRUE(file->Close().ok());
  WriteFileBytes(scratch / "film.mkv", "old film");
  // The part file takes the name of the existing film.
  ASSERT_TRUE(files.Replace(scratch / ".film.mkv.quorvex-part", scratch / "film.mkv").ok());
  EXPECT_EQ(ReadFileBytes(scratch / "film.mkv"), "new film");
  // The move leaves nothing under the part's name.
  EXPECT_FALSE(FileExists(scratch / ".film.mkv.quorvex-part"));

  ASSERT_TRUE(files.OpenForReading(scratch / "film.mkv", &file).ok());
  EXPECT_EQ(file->Size(), 8);
  uint8_t buffer[16];
  size_t count = 0;
  // One read returns all 8 bytes, although the buffer holds 16.
  ASSERT_TRUE(file->Read(buffer, sizeof buffer, &count).ok());
  EXPECT_EQ(count, 8u);
  // A read at the end succeeds with a count of 0.
  ASSERT_TRUE(file->Read(buffer, sizeof buffer, &count).ok());
  EXPECT_EQ(count, 0u);

  EXPECT_EQ(files.KindOf(scratch / "film.mkv"), PathKind::kRegularFile);
  EXPECT_EQ(files.KindOf(scratch.path()), PathKind::kDirectory);
  EXPECT_EQ(files.KindOf(scratch / "absent.mkv"), PathKind::kMissing);
  const Status absent = files.OpenForReading(scratch / "absent.ts", &file);
  // ERROR_FILE_NOT_FOUND maps to kErrorNoEntry. The reason is the system's message, so it is not
  // empty.
  EXPECT_EQ(absent.code(), kErrorNoEntry);
  EXPECT_FALSE(absent.reason().empty());
  EXPECT_EQ(absent.file(), scratch / "absent.ts");

  std::vector<std::string> names;
  ASSERT_TRUE(files.ListFolder(scratch.path(), &names).ok());
  // The part file was moved away, and "." and ".." are left out.
  EXPECT_EQ(names, std::vector<std::string>{"film.mkv"});
  // Searching inside an absent folder fails with a not-found error, which maps to kErrorNoEntry.
  EXPECT_EQ(files.ListFolder(scratch / "absent", &names).code(), kErrorNoEntry);
  EXPECT_EQ(files.AbsoluteName(scratch / "film.mkv"), scratch / "film.mkv");
  // ".." is resolved in the text alone; the folders need not exist.
  EXPECT_EQ(files.AbsoluteName("C:\\a\\..\\b.ts"), "C:\\b.ts");
}

TEST(WindowsMediaFilesTest, AnUpdateChangesOnlyTheBytesWrittenAndNeedsAnExistingFile) {
  ScratchFolder scratch;
  MediaFileSystem& files = SystemMediaFiles();
  WriteFileBytes(scratch / "film.mkv", "chapter und");
  std::unique_ptr<MediaFile> file;
  const Status opened = files.OpenForUpdate(scratch / "film.mkv", &file);
  ASSERT_TRUE(opened.ok()) << opened.ToString();
  // Size is 11, the bytes of "chapter und".
  EXPECT_EQ(file->Size(), 11);
  // Position 8 is where "und" starts. Writing "ger" there keeps the length and the bytes around
  // it.
  ASSERT_TRUE(file->Seek(8).ok());
  ASSERT_TRUE(file->Write(reinterpret_cast<const uint8_t*>("ger"), 3).ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(ReadFileBytes(scratch / "film.mkv"), "chapter ger");
  std::unique_ptr<MediaFile> absent;
  // OpenForUpdate uses OPEN_EXISTING, so an absent file fails and is not created.
  EXPECT_EQ(files.OpenForUpdate(scratch / "absent.mkv", &absent).code(), kErrorNoEntry);
  EXPECT_FALSE(FileExists(scratch / "absent.mkv"));
}

TEST(WindowsFileSystemTest, MoveNeverReplaces) {
  ScratchFolder scratch;
  WindowsFileSystem files;
  WriteFileBytes(scratch / "a.mkv", "remuxed");
  WriteFileBytes(scratch / "a.old.mkv", "user's file");
  // The target exists, so the move fails and both files keep their contents.
  EXPECT_FALSE(files.MoveFileNoReplace(scratch / "a.mkv", scratch / "a.old.mkv"));
  EXPECT_EQ(ReadFileBytes(scratch / "a.mkv"), "remuxed");
  EXPECT_EQ(ReadFileBytes(scratch / "a.old.mkv"), "user's file");

  EXPECT_TRUE(files.MoveFileNoReplace(scratch / "a.mkv", scratch / "b.mkv"));
  EXPECT_FALSE(FileExists(scratch / "a.mkv"));
  EXPECT_EQ(ReadFileBytes(scratch / "b.mkv"), "remuxed");
}

TEST(WindowsFileSystemTest, IdentityTellsFilesApartAndSeesChanges) {
  ScratchFolder scratch;
  WindowsFileSystem files;
  WriteFileBytes(scratch / "movie.mkv", "one");
  WriteFileBytes(scratch / "other.mkv", "one");
  const auto movie = files.Identify(scratch / "movie.mkv");
  ASSERT_TRUE(movie);
  EXPECT_EQ(movie->size, 3u);
  // Another spelling of the same name is the same file.
  const auto sameByOtherName = files.Identify(scratch.path() + ".\\MOVIE.MKV");
  ASSERT_TRUE(sameByOtherName);
  EXPECT_TRUE(movie->SameFileAs(*sameByOtherName));
  // The same contents in another file give another file index.
  EXPECT_FALSE(movie->SameFileAs(*files.Identify(scratch / "other.mkv")));
  EXPECT_FALSE(files.Identify(scratch / "absent.mkv"));
  EXPECT_TRUE(files.Identify(scratch.path()));  // folders too

  WriteFileBytes(scratch / "movie.mkv", "changed");
  // The size goes from 3 bytes to 7, so the identity no longer compares equal.
  EXPECT_NE(*files.Identify(scratch / "movie.mkv"), *movie);
}

TEST(WindowsFileSystemTest, EarlierFilesAreKeptByASecondNameAndAFolderHasOneCommitAtATime) {
  ScratchFolder scratch;
  WindowsFileSystem files;
  WriteFileBytes(scratch / "film.mkv", "earlier film");
  WriteFileBytes(scratch / "new.part", "new film");
  // Windows has no swap call, so the caller must keep the earlier file another way.
  EXPECT_EQ(files.ExchangeFiles(scratch / "new.part", scratch / "film.mkv").code(), kErrorUnsupported);
  // A hard link gives the film's data a second name.
  ASSERT_TRUE(files.LinkFile(scratch / "film.mkv", scratch / "kept.part").ok());
  // A second link onto the taken name fails with kErrorExists.
  EXPECT_EQ(files.LinkFile(scratch / "film.mkv", scratch / "kept.part").code(), kErrorExists);
  // Only the name "film.mkv" moves to the new data; "kept.part" still holds the earlier film.
  ASSERT_TRUE(files.MoveReplacing(scratch / "new.part", scratch / "film.mkv").ok());
  EXPECT_EQ(ReadFileBytes(scratch / "kept.part"), "earlier film");
  EXPECT_TRUE(files.MayReplace(scratch / "film.mkv").ok());
  EXPECT_TRUE(files.MayCreate(scratch / "absent.mkv").ok());

  std::unique_ptr<FolderLock> first;
  ASSERT_TRUE(files.LockFolder(scratch.path(), {}, &first).ok());
  ASSERT_NE(first, nullptr);
  // Another run's thread waits until it gives up; the same folder by
  // another spelling is the same lock.
  Status waited;
  // A separate thread is needed: a Windows mutex does not block the thread that already owns it.
  std::thread other([&] {
    int asked = 0;
    std::unique_ptr<FolderLock> second;
    // The trailing "\\.\\" is collapsed by GetFullPathNameA and the trimming of separators, so the
    // same mutex name results. giveUp is asked after each 10 ms timeout, and returns true on the
    // third time.
    waited = files.LockFolder(scratch.path() + "\\.\\", [&] { return ++asked == 3; }, &second);
  });
  other.join();
  EXPECT_TRUE(waited.interrupted());
  // The lock is released on the thread that took it, as ReleaseMutex requires.
  first.reset();
  std::thread after([&] {
    std::unique_ptr<FolderLock> second;
    // The mutex is free now, so the wait succeeds at once without needing giveUp.
    waited = files.LockFolder(scratch.path(), {}, &second);
    EXPECT_NE(second, nullptr);
  });
  after.join();
  EXPECT_TRUE(waited.ok());
}

// A key of the test's own under HKEY_CURRENT_USER, removed afterwards.
class WindowsRegistryReaderTest : public ::testing::Test {
 protected:
  static constexpr const char* kKeyPath = "Software\\quorvex-tests\\reader";

  void SetUp() override {
    // Leftovers of an earlier run are deleted, so each test starts with an empty key.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKeyPath);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  void TearDown() override {
    // The handle is closed before the tree is deleted.
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, kKeyPath);
  }
  void SetValue(const char* name, DWORD type, const std::string& bytes) {
    ASSERT_EQ(RegSetValueExA(key_, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
  }

  HKEY key_ = nullptr;
  WindowsRegistryReader reader_;
};

TEST_F(WindowsRegistryReaderTest, ReadsSizesTypesAndBytes) {
  // The 9 bytes include the terminating zero.
  SetValue("folder", REG_SZ, std::string("C:\\Tools\0", 9));
  // REG_EXPAND_SZ is stored as given; the variable is not expanded.
  SetValue("expand", REG_EXPAND_SZ, std::string("%ProgramFiles%\\x\0", 17));
  SetValue("empty", REG_SZ, "");

  const auto key = reader_.OpenKey(RegistryRoot::kCurrentUser, kKeyPath);
  ASSERT_TRUE(key);
  EXPECT_EQ(reader_.QueryValueSize(*key, "folder"), 9u);
  EXPECT_EQ(reader_.QueryValueSize(*key, "empty"), 0u);
  // An absent value reports size 0, the same as an empty one.
  EXPECT_EQ(reader_.QueryValueSize(*key, "absent"), 0u);

  uint8_t buffer[64] = {};
  RegistryQuery query = reader_.QueryValue(*key, "folder", buffer, sizeof buffer);
  EXPECT_EQ(query.status, 0);
  EXPECT_EQ(query.type, kRegSz);
  // The bytes stored include the zero that was stored.
  EXPECT_EQ(query.bytesStored, 9u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 9), std::string("C:\\Tools\0", 9));

  query = reader_.QueryValue(*key, "expand", buffer, sizeof buffer);
  EXPECT_EQ(query.type, static_cast<uint32_t>(REG_EXPAND_SZ));
  EXPECT_EQ(query.bytesStored, 17u);

  // A buffer too small: a failure, and nothing counts as stored.
  query = reader_.QueryValue(*key, "folder", buffer, 4);
  EXPECT_NE(query.status, 0);
  EXPECT_EQ(query.bytesStored, 0u);
  reader_.CloseKey(*key);

  EXPECT_FALSE(reader_.OpenKey(RegistryRoot::kCurrentUser, "Software\\quorvex-tests\\absent"));
  // An absent key fails under either root.
  EXPECT_FALSE(reader_.OpenKey(RegistryRoot::kLocalMachine, "Software\\quorvex-tests\\absent"));
}

// mkvmerge's stand-in, copied into a scratch folder whose name has blanks.
class WindowsProcessRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The blank in the folder's name makes the quoting of the command line matter.
    folder_ = scratch_ / "with blanks\\";
    testing::MakeFolder(folder_);
    program_ = folder_ + "mkvmerge.exe";
    // The copy is named mkvmerge.exe, the name the runner's callers use.
    CopyFileTo(testing::TestProgramFolder() + "fake_mkvmerge.exe", program_);
  }
  // The program's name is quoted because its folder has a blank.
  ProcessCommand Command(const std::string& tail) { return {{}, "\"" + program_ + "\"" + tail}; }

  ScratchFolder scratch_;
  std::string folder_;
  std::string program_;
  WindowsProcessRunner runner_;
};

// Keeps what a child printed.
class Relayed final : public OutputRelay {
 public:
  void Relay(std::string_view text) override { bytes.append(text); }
  std::string bytes;
};

TEST_F(WindowsProcessRunnerTest, RunsTheExactCommandLineAndReadsTheExitCode) {
  // fake_mkvmerge.ini sets how the program behaves; here it should exit with 3.
  WriteFileBytes(folder_ + "fake_mkvmerge.ini", "exit=3\noutput=0\n");
  WriteFileBytes(folder_ + "tc.txt", "timecodes");
  const ProcessCommand command =
      Command(" -o \"" + folder_ + "out.mkv\" --timecodes 1:\"" + folder_ + "tc.txt\" -d 1 \"" + folder_ + "in.mkv\"");
  Relayed output;
  EXPECT_EQ(runner_.RunRelayingOutput(command, output), 3u);
  // The output is relayed exactly as printed, "\r\n" included.
  EXPECT_EQ(output.bytes, "mkvmerge stand-in: re-timing\r\n") << "what it printed, handed on";
  // calls.log shows the command line arrived exactly, with no quoting added or lost.
  EXPECT_EQ(ReadFileBytes(folder_ + "calls.log"), command.commandLine + "\n");
  // The program opened the timecodes file named inside the quoted argument.
  EXPECT_EQ(ReadFileBytes(folder_ + "timecodes.received"), "timecodes");
}

TEST_F(WindowsProcessRunnerTest, ExitCodesWithTheTopBitSetArriveWhole) {
  // The code has its top bit set, so the comparison with an unsigned value checks that the full 32
  // bits arrive.
  WriteFileBytes(folder_ + "fake_mkvmerge.ini", "exit=0xC0000005\noutput=0\n");
  Relayed output;
  EXPECT_EQ(runner_.RunRelayingOutput(Command(" -o \"" + folder_ + "o.mkv\" --timecodes 1:x -d 1 i"), output),
            0xC0000005u);
}

TEST_F(WindowsProcessRunnerTest, CapturesStandardOutputThroughAPipe) {
  WriteFileBytes(folder_ + "fake_mkvmerge.ini", "track=0\n");
  // "-J" asks for the JSON listing, which the runner captures through a pipe.
  const auto run = runner_.RunCapturingOutput(Command(" -J \"in.mkv\""));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->exitCode, 0u);
  EXPECT_EQ(run->standardOutput,
            "{\"container\": {\"recognized\": true, \"type\": \"Matroska\"},\r\n"
            " \"tracks\": [{\"id\": 0, \"type\": \"video\", \"properties\": {\"default_duration\": 41708333}},\r\n"
            "  {\"id\": 9, \"type\": \"audio\", \"properties\": {}}]}\r\n");
}

TEST_F(WindowsProcessRunnerTest, AProgramThatCannotStartIsNoExitCode) {
  // The program does not exist, so the process cannot be created.
  const ProcessCommand missing{{}, "\"" + folder_ + "absent.exe\" -o x"};
  Relayed output;
  // No process started, so there is no exit code: the optional result stays empty in both ways of
  // running.
  EXPECT_FALSE(runner_.RunRelayingOutput(missing, output));
  EXPECT_FALSE(runner_.RunCapturingOutput(missing));
}

}  // namespace
}  // namespace quorvex
