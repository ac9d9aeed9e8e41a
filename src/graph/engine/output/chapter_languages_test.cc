/*
 * Tests ReadChapterLabels and PatchChapterLanguages on Matroska files built byte by byte. El and
 * File build a small EBML header and a segment with one chapter atom per name and language pair,
 * so a patched file can be compared with one built with the expected languages. The tests run on
 * the real file system in a scratch directory and on InMemoryMediaFiles. There, injected failures
 * of opening, updating, writing and reading check that a failed patch returns the file's reason
 * and leaves the contents unchanged.
 */
#include "graph/engine/output/chapter_languages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/testing/in_memory_media_files.h"
#include "posix_test_support.h"

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

// An element with a one-byte size; `id` is written without leading zeros.
Bytes El(uint32_t id, const Bytes& data) {
  Bytes bytes;
  // Bytes are taken from the most significant down once one is non-zero: 0x437C gives 43 7C, 0xB6
  // gives B6.
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!bytes.empty() || (id >> shift) != 0) bytes.push_back(static_cast<uint8_t>(id >> shift));
  }
  // A one-byte size carries the marker bit 0x80, so it holds sizes up to 126; 5 bytes of data give
  // 0x85.
  bytes.push_back(static_cast<uint8_t>(0x80 | data.size()));
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A Matroska file whose chapters are named and languaged as given.
Bytes File(const std::vector<std::pair<std::string, std::string>>& chapters) {
  Bytes atoms;
  for (const auto& [name, language] : chapters) {
    // A ChapterAtom (0xB6) holding a ChapterDisplay (0x80) with the name (0x85) followed by the
    // language (0x437C).
    const Bytes atom = El(0xB6, El(0x80, [&] {
                            Bytes display = El(0x85, Text(name));
                            const Bytes lang = El(0x437C, Text(language));
                            display.insert(display.end(), lang.begin(), lang.end());
                            return display;
                          }()));
    atoms.insert(atoms.end(), atom.begin(), atom.end());
  }
  // An EBML header with DocType "matroska", then a Segment holding Chapters with one EditionEntry
  // of all the atoms.
  Bytes file = El(0x1A45DFA3, El(0x4282, Text("matroska")));
  const Bytes segment = El(0x18538067, El(0x1043A770, El(0x45B9, atoms)));
  file.insert(file.end(), segment.begin(), segment.end());
  return file;
}

TEST(ChapterLanguagesTest, EachUndeterminedLanguageTakesItsSourceChaptersCode) {
  test_support::ScratchDirectory work;
  const std::string output = work / "out.mkv";
  {
    const Bytes bytes = File({{"One", "und"}, {"Two", "und"}, {"Three", "und"}, {"Four", "und"}, {"Five", "jpn"}});
    std::ofstream(output, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // "Lost" made no output chapter; "Three" has no usable code; "Five" was
  // written with a language already, which stays.
  const std::vector<ChapterLabel> source = {{"One", "ger", 0},   {"Lost", "ita", 0}, {"Two", "fre", 0},
                                            {"Three", "Eng", 0}, {"Four", "spa", 0}, {"Five", "eng", 0}};
  // Traced: One takes ger; Two skips Lost and takes fre; Three matches but Eng is not all
  // lowercase; Four takes spa; Five already reads jpn.
  const Status patched = PatchChapterLanguages(SystemMediaFiles(), output, source);
  ASSERT_TRUE(patched.ok()) << patched.ToString();
  // Only the language bytes changed: the file is the one written with them.
  const Bytes expected = File({{"One", "ger"}, {"Two", "fre"}, {"Three", "und"}, {"Four", "spa"}, {"Five", "jpn"}});
  EXPECT_EQ(test_support::ReadFile(output), std::string(expected.begin(), expected.end()));
}

TEST(ChapterLanguagesTest, AFileWithoutChaptersIsLeftAlone) {
  test_support::ScratchDirectory work;
  const std::string output = work / "plain.bin";
  // Not Matroska: no chapters are found, nothing is written, and the patch succeeds.
  std::ofstream(output) << "not a Matroska file";
  EXPECT_TRUE(PatchChapterLanguages(SystemMediaFiles(), output, {{"One", "ger", 0}}).ok());
  EXPECT_EQ(test_support::ReadFile(output), "not a Matroska file");
  // A missing output fails when it is opened for update, and its code is passed through.
  EXPECT_EQ(PatchChapterLanguages(SystemMediaFiles(), work / "missing.mkv", {{"One", "ger", 0}}).code(), kErrorNoEntry);
}

TEST(ChapterLanguagesTest, ReadsTheChaptersOfAFileThroughTheFilesItIsGiven) {
  InMemoryMediaFiles files;
  const Bytes bytes = File({{"One", "ger"}, {"Two", "und"}});
  files.AddFile("in.mkv", std::string(bytes.begin(), bytes.end()));
  const std::vector<ChapterLabel> labels = ReadChapterLabels(files, "in.mkv");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].name, "One");
  EXPECT_EQ(labels[0].language, "ger");
  EXPECT_EQ(labels[1].language, "und");
  // Both an open that fails and a name never added give no chapters rather than an error.
  files.FailOpening("in.mkv");
  EXPECT_TRUE(ReadChapterLabels(files, "in.mkv").empty());
  EXPECT_TRUE(ReadChapterLabels(files, "missing.mkv").empty());
}

// A patch that cannot be made fails with the reason the file gave, and
// leaves the file as it was.
TEST(ChapterLanguagesTest, AFailedPatchIsNamed) {
  const Bytes bytes = File({{"One", "und"}, {"Two", "und"}});
  const std::string written(bytes.begin(), bytes.end());
  struct Case {
    const char* what;
    std::function<void(InMemoryMediaFiles&)> fail;
    int code;
    const char* message;
  };
  // Each case faults one step: the open for update, the write of a language, or a read the chapter
  // scan makes.
  const Case cases[] = {
      {"not writable", [](InMemoryMediaFiles& f) { f.FailUpdating("out.mkv", kErrorAccess); }, kErrorAccess,
       "out.mkv: Permission denied"},
      {"disk full", [](InMemoryMediaFiles& f) { f.FailWritesAfter(0, kErrorNoSpace); }, kErrorNoSpace,
       "out.mkv: No space left on device"},
      {"unreadable", [](InMemoryMediaFiles& f) { f.FailReadingAt("out.mkv", 0); }, kErrorIo,
       "out.mkv: Input/output error"},
  };
  for (const Case& c : cases) {
    InMemoryMediaFiles files;
    // A fresh file system for each case, so no fault carries into the next.
    files.AddFile("out.mkv", written);
    c.fail(files);
    const Status patched = PatchChapterLanguages(files, "out.mkv", {{"One", "ger", 0}, {"Two", "fre", 0}});
    EXPECT_EQ(patched.code(), c.code) << c.what;
    EXPECT_EQ(patched.ToString(), c.message) << c.what;
    EXPECT_EQ(files.ContentsOf("out.mkv"), written) << c.what;
  }
  // Without a fault the same patch succeeds, so each case fails only by its own fault.
  InMemoryMediaFiles files;
  files.AddFile("out.mkv", written);
  ASSERT_TRUE(PatchChapterLanguages(files, "out.mkv", {{"One", "ger", 0}, {"Two", "fre", 0}}).ok());
  const Bytes expected = File({{"One", "ger"}, {"Two", "fre"}});
  EXPECT_EQ(files.ContentsOf("out.mkv"), std::string(expected.begin(), expected.end()));
}

}  // namespace
}  // namespace quorvex::engine
