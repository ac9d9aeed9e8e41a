/*
 * Checks that ShownNames turns mkvmerge's staged ".part" names into the user's file name, fed
 * through Rewrite in pieces and ended with Finish, the order the class needs. The tests cover
 * every way the pieces can fall, which text is held back and for how long, and a longer name
 * winning over one that begins it.
 */
#include "timecodes/shown_names.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// mkvmerge's lines for a re-time in place, as it prints them.
constexpr std::string_view kMkvmergeLines =
    "'/out/.quorvex-65e54lhf.part': Using the demultiplexer for the format 'Matroska'.\n"
    "The file '/out/.quorvex-tky1cyqd.part' has been opened for writing.\n"
    "Progress: 100%\r";
// The same lines with both staged names rewritten; the progress line passes unchanged.
constexpr std::string_view kUsersNames =
    "'/out/film.mkv': Using the demultiplexer for the format 'Matroska'.\n"
    "The file '/out/film.mkv' has been opened for writing.\n"
    "Progress: 100%\r";

ShownNames ForTheRetime() {
  // Were the empty name kept, it would match at every position without moving past any byte; here
  // it must simply never show.
  return ShownNames({{"/out/.quorvex-65e54lhf.part", "/out/film.mkv"},
                     {"/out/.quorvex-tky1cyqd.part", "/out/film.mkv"},
                     {"", "never matched"}});
}

TEST(ShownNamesTest, EachStagedNameReadsAsTheDestinationHoweverThePiecesFall) {
  // Whole, and in pieces of every size up to the length of a name and more.
  for (size_t size = 1; size <= kMkvmergeLines.size(); size += size < 40 ? 1 : 17) {
    // Sizes 1 to 39 cut each 27-byte name at every point; past 40 the step is 17.
    SCOPED_TRACE(size);
    ShownNames names = ForTheRetime();
    std::string shown;
    for (size_t at = 0; at < kMkvmergeLines.size(); at += size) shown += names.Rewrite(kMkvmergeLines.substr(at, size));
    shown += names.Finish();
    EXPECT_EQ(shown, kUsersNames);
  }
}

TEST(ShownNamesTest, OnlyWhatMayBeginANameIsHeldBack) {
  ShownNames names = ForTheRetime();
  EXPECT_EQ(names.Rewrite("Progress: 45%\r"), "Progress: 45%\r") << "nothing held: no name begins so";
  // "/out/.quo" could begin either staged name, so only what comes before it is shown.
  EXPECT_EQ(names.Rewrite("The file '/out/.quo"), "The file '");
  // Once the text goes on past where the names part, no name fits, so the held bytes and the new
  // ones pass as they are.
  EXPECT_EQ(names.Rewrite("rvex-other.part'"), "/out/.quorvex-other.part'") << "not one of the names after all";
  EXPECT_EQ(names.Rewrite("'/out/.quorvex-65e5"), "'");
  EXPECT_EQ(names.Finish(), "/out/.quorvex-65e5") << "the end of the stream gives back what was held";
  EXPECT_EQ(names.Rewrite("'/out/.quorvex-65e54lhf.par"), "'");
  EXPECT_EQ(names.Finish(), "/out/.quorvex-65e54lhf.par");
}

TEST(ShownNamesTest, ALongerNameWinsOverOneThatBeginsIt) {
  ShownNames names({{"a.part", "short"}, {"a.part.more", "long"}});
  // The listed order is reversed by length, so "a.part.more" matches first; the trailing "a.part"
  // is held because it may still grow into the longer name.
  EXPECT_EQ(names.Rewrite("a.part.more a.part"), "long ");
  EXPECT_EQ(names.Finish(), "short");
  // Also when a piece ends where the shorter one does.
  ShownNames pieces({{"a.part", "short"}, {"a.part.more", "long"}});
  EXPECT_EQ(pieces.Rewrite("a.part"), "");
  EXPECT_EQ(pieces.Rewrite(".more a.part"), "long ");
  EXPECT_EQ(pieces.Finish(), "short") << "at the stream's end it can be no longer name";
}

}  // namespace
}  // namespace quorvex
