/*
 * Checks the DVD title-set reader against a built-in fixture: a whole file must give its audio
 * streams, title parts and first title's programme chain. Any damage must give nothing: an
 * overwritten field, a cut, or a byte inserted or lost. A title set lacking titles or that chain
 * must still give its audio. Other tests read single navigation sectors into VOB units, and turn
 * BCD playing times into 90 kHz ticks or reject them.
 */
#include "graph/engine/parse/dvd_ifo_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dvd_fixture.h"

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;
using test_support::Put16;
using test_support::Put32;
using test_support::TitleSet;

TEST(DvdIfoReaderTest, ReadsAudioPartsAndTheFirstTitlesChain) {
  const std::optional<DvdTitleSetInformation> information = ReadDvdTitleSetInformation(TitleSet());
  ASSERT_TRUE(information);
  ASSERT_EQ(information->audio.size(), 2u);
  EXPECT_EQ(information->audio[0].format, 0);
  EXPECT_EQ(information->audio[0].languageType, 1);
  // The language is a pair of characters with no terminator, so exactly two are taken for the
  // comparison.
  EXPECT_EQ(std::string(information->audio[0].language.data(), 2), "en");
  EXPECT_EQ(information->audio[1].format, 2);
  EXPECT_EQ(std::string(information->audio[1].language.data(), 2), "fr");

  ASSERT_EQ(information->titleParts.size(), 3u);
  EXPECT_EQ(information->titleParts[2].programChain, 1);
  EXPECT_EQ(information->titleParts[2].program, 3);

  ASSERT_TRUE(information->titleChain);
  const DvdProgramChain& chain = *information->titleChain;
  EXPECT_EQ(chain.audioControl[0], 0x8000);
  EXPECT_EQ(chain.audioControl[1], 0x8100);
  EXPECT_EQ(chain.programEntryCells, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(chain.cells.size(), 3u);
  // Playing times are kept as raw BCD bytes; the frame byte 0xD5 holds the rate in its top bits
  // and frame 15 below, the same coding the playing-time cases use (0xC0 with 29.97).
  EXPECT_EQ(chain.cells[1].playingTime.second, 0x20);
  EXPECT_EQ(chain.cells[1].playingTime.frame, 0xD5);
  // Cell sector bounds are inclusive: cell 1 spans sectors 500 to 999, 500 sectors.
  EXPECT_EQ(chain.cells[1].firstSector, 500u);
  EXPECT_EQ(chain.cells[1].lastSector, 999u);
  EXPECT_EQ(chain.cells[2].blockMode, 1);
  EXPECT_EQ(chain.cells[2].blockType, 1);
}

// A damaged file gives nothing, so its backup is read instead; no damage
// may make the reader look outside the file.
TEST(DvdIfoReaderTest, DamagedFilesGiveNothing) {
  // One overwrite of a fresh fixture: four bytes at offset `at` become `value`, and `what` labels
  // the failure.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
  };
  const Case cases[] = {
      {"another file's signature", 0, 0x41424344},
      {"nine audio streams", 0x202, 9u << 16},
      {"a table of parts past the end", 0xC8, 3},
      {"the programme chains past the end", 0xCC, 9},
      {"a title's parts before its table's header", 2048 + 8, 4},
      {"a part table ending past the table", 2048 + 4, 0x00FFFFFF},
      {"a chain before the chain table's pointers", 2 * 2048 + 12, 4},
      {"a cell table past the end", 2 * 2048 + 16 + 0xE8, 0xFFF00000u},
      {"programmes without their map", 2 * 2048 + 16 + 0xE4, 0},
  };
  for (const Case& c : cases) {
    Bytes file = TitleSet();
    // Each case starts from a new fixture, so the cases never add up.
    Put32(file, c.at, c.value);
    EXPECT_FALSE(ReadDvdTitleSetInformation(file)) << c.what;
  }
  // Cut anywhere before the last cell's end.
  const Bytes whole = TitleSet();
  // The fixture's last cell ends at 4096 + 16 + 240 + 72 = 4424 bytes: three cells of 24 bytes
  // after chain offset 0xF0.
  const size_t lastCellEnd = 2 * 2048 + 16 + 0xF0 + 3 * 24;
  // A step of 61 covers the empty file (size 0) and about 73 cut lengths below 4424 without
  // testing every one.
  for (size_t size = 0; size < lastCellEnd; size += 61) {
    EXPECT_FALSE(ReadDvdTitleSetInformation(Bytes(whole.begin(), whole.begin() + static_cast<long>(size))))
        << size << " bytes";
  }
}

TEST(DvdIfoReaderTest, ATitleSetWithoutTitlesOrWithoutTheChainStillGivesItsAudio) {
  Bytes menusOnly = TitleSet();
  // A zero at 0xC8, the field the cases above call the table of parts, leaves no titles; audio
  // must still be read and the parts left empty.
  Put32(menusOnly, 0xC8, 0);
  const std::optional<DvdTitleSetInformation> menus = ReadDvdTitleSetInformation(menusOnly);
  ASSERT_TRUE(menus);
  EXPECT_EQ(menus->audio.size(), 2u);
  EXPECT_TRUE(menus->titleParts.empty());

  Bytes otherChain = TitleSet();
  Put16(otherChain, 2048 + 12, 7);  // the first part plays a chain the table lacks
  const std::optional<DvdTitleSetInformation> lacking = ReadDvdTitleSetInformation(otherChain);
  ASSERT_TRUE(lacking);
  EXPECT_EQ(lacking->audio.size(), 2u);
  // The result exists, but with no chain, rather than the whole file failing.
  EXPECT_FALSE(lacking->titleChain);
}

TEST(DvdIfoReaderTest, VobUnitStartsComeFromNavigationPacksOnly) {
  // A 2048-byte sector with a pack start code at 0 and a private stream 2 start code (00 00 01 BF)
  // at 0x26, which makes it a navigation pack.
  Bytes sector(2048, 0);
  const uint8_t pack[] = {0, 0, 1, 0xba};
  const uint8_t control[] = {0, 0, 1, 0xbf};
  std::memcpy(sector.data(), pack, 4);
  std::memcpy(sector.data() + 0x26, control, 4);
  Put32(sector, 0x39, 183183);
  Put32(sector, 0x45, 0x000103D5);  // 1 min 3 s 15 frames into its cell
  const std::optional<DvdVobUnit> unit = ReadVobUnit(sector);
  ASSERT_TRUE(unit);
  EXPECT_EQ(unit->start, 183183u);
  // 63 s × 90000 plus 15 frames × 3003 ticks (one 29.97 frame) = 5715045.
  EXPECT_EQ(DvdPlayingTimeTicks(unit->cellElapsed), 63 * 90000 + 15 * 3003);
  // The elapsed time occupies 0x45 to 0x48, so a sector cut to 0x48 bytes lacks its last byte and
  // is refused.
  EXPECT_FALSE(ReadVobUnit(Bytes(sector.begin(), sector.begin() + 0x48)));
  // 0x29 is the stream id byte of the start code at 0x26.
  sector[0x29] = 0xe0;  // video, not a navigation pack
  EXPECT_FALSE(ReadVobUnit(sector));
}

TEST(DvdIfoReaderTest, AnInterleavedUnitsBoundsComeFromItsSearchInformation) {
  Bytes sector(2048, 0);
  const uint8_t pack[] = {0, 0, 1, 0xba};
  const uint8_t control[] = {0, 0, 1, 0xbf, 0x03, 0xfa, 0x01};
  std::memcpy(sector.data(), pack, 4);
  std::memcpy(sector.data() + 0x26, control, 4);
  std::memcpy(sector.data() + 0x400, control, 7);
  // Writes the category, the end and the next unit at 0x427, 0x429 and 0x42d of the one shared
  // sector, then rereads it. Each call overwrites the last call's values.
  const auto read = [&](uint32_t category, uint32_t end, uint32_t next) {
    Put16(sector, 0x427, category);
    Put32(sector, 0x429, end);
    Put32(sector, 0x42d, next);
    return ReadVobUnit(sector);
  };
  const std::optional<DvdVobUnit> first = read(0x6000, 311, 624);  // interleaved, begins a unit
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->beginsInterleavedUnit);
  EXPECT_EQ(first->interleavedUnitEnd, 311u);
  EXPECT_EQ(first->nextInterleavedUnit, 624u);
  // 0x7fffffff as the next unit gives no next unit at all.
  const std::optional<DvdVobUnit> last = read(0x7000, 200, 0x7fffffff);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->beginsInterleavedUnit);
  EXPECT_FALSE(last->nextInterleavedUnit);
  EXPECT_FALSE(read(0x4000, 311, 624)->beginsInterleavedUnit);  // within a unit
  EXPECT_FALSE(read(0x0000, 311, 624)->beginsInterleavedUnit);  // no angle block
  // At 0x430 bytes the next-unit field (0x42d to 0x430) is one byte short. The unit is still read,
  // but is not taken to begin an interleaved unit.
  EXPECT_FALSE(ReadVobUnit(Bytes(sector.begin(), sector.begin() + 0x430))->beginsInterleavedUnit);
}

TEST(DvdIfoReaderTest, PlayingTimesAreValidBcdOnly) {
  struct Case {
    DvdPlayingTime time;
    std::optional<int64_t> ticks;
  };
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x40 | 0x24}, (3723 * int64_t{90000}) + 24 * 3600},  // 25 frames a second
      {{0x00, 0x00, 0x10, 0xC0 | 0x29}, 10 * 90000 + 29 * 3003},               // 29.97
      {{0x00, 0x00, 0x10, 0x00}, 10 * 90000},                                  // whole seconds, no rate
      {{0xff, 0xff, 0xff, 0xff}, std::nullopt},
      {{0x00, 0x60, 0x00, 0x40}, std::nullopt},         // sixty minutes
      {{0x00, 0x00, 0x0a, 0x40}, std::nullopt},         // a nibble past 9
      {{0x00, 0x00, 0x00, 0x40 | 0x25}, std::nullopt},  // frame 25 at 25 a second
      {{0x00, 0x00, 0x00, 0x80 | 0x01}, std::nullopt},  // no such rate
      {{0x00, 0x00, 0x00, 0x01}, std::nullopt},         // frames without a rate
  };
  for (const Case& c : cases) {
    // The fields are printed as ints so the failure shows numbers, not characters.
    EXPECT_EQ(DvdPlayingTimeTicks(c.time), c.ticks) << int{c.time.minute} << ":" << int{c.time.second} << "."
                                                    << int{c.time.frame};
  }
}

// A byte inserted anywhere or lost shifts what follows while the tables'
// addresses stay: the file is damaged, never read shifted.
TEST(DvdIfoReaderTest, AByteInsertedOrLostAnywhereIsDamage) {
  const Bytes whole = TitleSet();
  // Every 97th offset gets both a zero byte inserted and a byte removed, each on its own copy.
  for (size_t at = 0; at < whole.size(); at += 97) {
    Bytes inserted = whole;
    inserted.insert(inserted.begin() + static_cast<long>(at), 0);
    EXPECT_FALSE(ReadDvdTitleSetInformation(inserted)) << at;
    Bytes lost = whole;
    lost.erase(lost.begin() + static_cast<long>(at));
    EXPECT_FALSE(ReadDvdTitleSetInformation(lost)) << at;
  }
}

}  // namespace
}  // namespace quorvex::engine
