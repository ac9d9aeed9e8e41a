#include "graph/engine/parse/dvd_ifo_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& bytes, size_t at, uint32_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}
void Put32(Bytes& bytes, size_t at, uint32_t value) {
  Put16(bytes, at, value >> 16);
  Put16(bytes, at + 2, value & 0xffff);
}

// A title set's information laid out as authoring tools write it: the
// information table in sector 0, the table of parts in sector 1, the
// programme chains in sector 2. Its one title has three parts, each a
// programme of one cell; the second audio stream plays from the VOB's
// stream 1 and the first from stream 0.
Bytes TitleSet() {
  Bytes file(3 * 2048, 0);
  std::memcpy(file.data(), "DVDVIDEO-VTS", 12);
  Put32(file, 0xC8, 1);  // the table of parts
  Put32(file, 0xCC, 2);  // the programme chains
  Put16(file, 0x202, 2);
  file[0x204] = 0x04;  // AC-3, a language code
  file[0x206] = 'e';
  file[0x207] = 'n';
  file[0x20C] = (2 << 5) | 0x04;  // MPEG audio
  file[0x20E] = 'f';
  file[0x20F] = 'r';

  const size_t parts = 2048;
  Put16(file, parts, 1);
  Put32(file, parts + 4, 8 + 4 + 3 * 4 - 1);
  Put32(file, parts + 8, 12);
  for (uint32_t i = 0; i < 3; ++i) {
    Put16(file, parts + 12 + 4 * i, 1);
    Put16(file, parts + 14 + 4 * i, i + 1);
  }

  const size_t chains = 2 * 2048;
  Put16(file, chains, 1);
  Put32(file, chains + 4, 2047);
  Put32(file, chains + 8 + 4, 16);
  const size_t chain = chains + 16;
  file[chain + 2] = 3;
  file[chain + 3] = 3;
  Put16(file, chain + 0x0C, 0x8000);
  Put16(file, chain + 0x0E, 0x8100);
  Put16(file, chain + 0xE6, 0xEC);
  Put16(file, chain + 0xE8, 0xF0);
  for (uint8_t i = 0; i < 3; ++i) file[chain + 0xEC + i] = static_cast<uint8_t>(i + 1);
  for (uint32_t i = 0; i < 3; ++i) {
    const size_t cell = chain + 0xF0 + 24 * i;
    file[cell] = i == 2 ? 0x50 : 0x00;                      // the last cell: first of an angle block
    file[cell + 6] = static_cast<uint8_t>(0x10 * (i + 1));  // 10, 20, 30 s
    file[cell + 7] = 0xC0 | 0x15;                           // 15 frames at 29.97
    Put32(file, cell + 8, 500 * i);
    Put32(file, cell + 20, 500 * i + 499);
  }
  return file;
}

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
