#ifndef QUORVEX_TESTS_SUPPORT_DVD_FIXTURE_H_
#define QUORVEX_TESTS_SUPPORT_DVD_FIXTURE_H_

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvex::test_support {

// Big-endian fields written into a byte buffer, as disc files hold them.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);

// A DVD title set's information (VTS_01_0.IFO) laid out as authoring tools
// write it: the information table in sector 0, the table of parts in
// sector 1, the programme chains in sector 2. Its two audio streams are
// AC-3 "en", playing from the VOB's stream 0, and MPEG audio "fr", from
// stream 1. Its one title has three parts, each a programme of one cell of
// 500 sectors (0-499, 500-999, 1000-1499) that plays 10, 20 and 30 s and 15
// frames at 29.97; the last cell is the first of an angle block.
std::vector<uint8_t> TitleSet();

// Makes cells `cell` and `cell + 1` (numbered from 1, next to each other on
// the disc) of the first programme chain of the title set that dvdauthor
// wrote in `folder` (VIDEO_TS, one VOB file) an interleaved angle block of
// two angles, as a disc with a multi-angle scene has it: the two cells'
// VOB units laid out in turns, one unit a turn, each turn's navigation pack
// telling where it ends and where its angle's next turn begins, the cells'
// entries marking the block, and the title listing two angles. An empty
// result, else what went wrong.
std::string InterleaveAngleBlock(const std::filesystem::path& folder, int cell);

}  // namespace quorvex::test_support

#endif  // QUORVEX_TESTS_SUPPORT_DVD_FIXTURE_H_
