#include "graph/engine/parse/dvd_ifo_reader.h"

#include <gtest/gtest.h>

#include <cstring>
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
  EXPECT_EQ(std::string(information->audio[0].language.data(), 2), "en");
  EXPECT_EQ(information->audio[1].format, 2);
  EXPECT_EQ(std::string(information->audio[1].language.data(), 2), "fr");

  ASSERT_EQ(information->firstTitleParts.size(), 3u);
  EXPECT_EQ(information->firstTitleParts[2].programChain, 1);
  EXPECT_EQ(information->firstTitleParts[2].program, 3);

  ASSERT_TRUE(information->firstTitleChain);
  const DvdProgramChain& chain = *information->firstTitleChain;
  EXPECT_EQ(chain.audioControl[0], 0x8000);
  EXPECT_EQ(chain.audioControl[1], 0x8100);
  EXPECT_EQ(chain.programEntryCells, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(chain.cells.size(), 3u);
  EXPECT_EQ(chain.cells[1].playingTime.second, 0x20);
  EXPECT_EQ(chain.cells[1].playingTime.frame, 0xD5);
  EXPECT_EQ(chain.cells[1].firstSector, 500u);
  EXPECT_EQ(chain.cells[1].lastSector, 999u);
  EXPECT_EQ(chain.cells[2].blockMode, 1);
  EXPECT_EQ(chain.cells[2].blockType, 1);
}

// A damaged file gives nothing, so its backup is read instead; no damage
// may make the reader look outside the file.
TEST(DvdIfoReaderTest, DamagedFilesGiveNothing) {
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
    Put32(file, c.at, c.value);
    EXPECT_FALSE(ReadDvdTitleSetInformation(file)) << c.what;
  }
  // Cut anywhere before the last cell's end.
  const Bytes whole = TitleSet();
  const size_t lastCellEnd = 2 * 2048 + 16 + 0xF0 + 3 * 24;
  for (size_t size = 0; size < lastCellEnd; size += 61) {
    EXPECT_FALSE(ReadDvdTitleSetInformation(Bytes(whole.begin(), whole.begin() + static_cast<long>(size))))
        << size << " bytes";
  }
}

TEST(DvdIfoReaderTest, ATitleSetWithoutTitlesOrWithoutTheChainStillGivesItsAudio) {
  Bytes menusOnly = TitleSet();
  Put32(menusOnly, 0xC8, 0);
  const std::optional<DvdTitleSetInformation> menus = ReadDvdTitleSetInformation(menusOnly);
  ASSERT_TRUE(menus);
  EXPECT_EQ(menus->audio.size(), 2u);
  EXPECT_TRUE(menus->firstTitleParts.empty());

  Bytes otherChain = TitleSet();
  Put16(otherChain, 2048 + 12, 7);  // the first part plays a chain the table lacks
  const std::optional<DvdTitleSetInformation> lacking = ReadDvdTitleSetInformation(otherChain);
  ASSERT_TRUE(lacking);
  EXPECT_EQ(lacking->audio.size(), 2u);
  EXPECT_FALSE(lacking->firstTitleChain);
}

TEST(DvdIfoReaderTest, VobUnitStartsComeFromNavigationPacksOnly) {
  Bytes sector(2048, 0);
  const uint8_t pack[] = {0, 0, 1, 0xba};
  const uint8_t control[] = {0, 0, 1, 0xbf};
  std::memcpy(sector.data(), pack, 4);
  std::memcpy(sector.data() + 0x26, control, 4);
  Put32(sector, 0x39, 183183);
  EXPECT_EQ(ReadVobUnitStart(sector), 183183u);
  EXPECT_FALSE(ReadVobUnitStart(Bytes(sector.begin(), sector.begin() + 0x3C)));
  sector[0x29] = 0xe0;  // video, not a navigation pack
  EXPECT_FALSE(ReadVobUnitStart(sector));
}

}  // namespace
}  // namespace quorvex::engine
