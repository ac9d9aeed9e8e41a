#include "graph/engine/parse/sequence_colour_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::engine {
namespace {

using Bytes = std::vector<uint8_t>;

// Sequence parameter sets as the encoders wrote them (with their
// emulation prevention bytes): x265 and x264 without colour options, and
// with BT.2020 PQ full range sited top-left (x265), BT.709 sited top-left
// (x264).
const Bytes kX265Plain{0x42, 0x01, 0x01, 0x02, 0x20, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00,
                       0x00, 0x03, 0x00, 0x3C, 0xA0, 0x0A, 0x08, 0x0F, 0x13, 0x65, 0x95, 0x95, 0x29, 0x30,
                       0xBC, 0x05, 0xA0, 0x20, 0x00, 0x00, 0x03, 0x00, 0x20, 0x00, 0x00, 0x03, 0x03, 0x01};
const Bytes kX265Hdr{0x42, 0x01, 0x01, 0x02, 0x20, 0x00, 0x00, 0x03, 0x00, 0x90, 0x00, 0x00, 0x03, 0x00, 0x00,
                     0x03, 0x00, 0x3C, 0xA0, 0x0A, 0x08, 0x0F, 0x13, 0x65, 0x95, 0x95, 0x29, 0x30, 0xBC, 0x05,
                     0xB8, 0x48, 0x80, 0x4D, 0xB0, 0x80, 0x00, 0x00, 0x03, 0x00, 0x80, 0x00, 0x00, 0x0C, 0x04};
const Bytes kX264Plain{0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xEC, 0x04, 0x40, 0x00,
                       0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x0C, 0x03, 0xC5, 0x0A, 0xA8};
const Bytes kX264Bt709{0x67, 0x42, 0xC0, 0x0D, 0xDA, 0x05, 0x07, 0xEC, 0x05, 0xA8, 0x08, 0x08, 0x0D, 0xB8,
                       0x00, 0x00, 0x03, 0x00, 0x08, 0x00, 0x00, 0x03, 0x01, 0x80, 0x78, 0xA1, 0x55};

// Writes the fields of a parameter set the way a coder does.
class SetWriter {
 public:
  SetWriter& Bits(int count, uint32_t value) {
    for (int i = count - 1; i >= 0; --i) bits_.push_back(((value >> i) & 1u) != 0);
    return *this;
  }
  SetWriter& Flag(bool value) { return Bits(1, value ? 1 : 0); }
  SetWriter& Ue(uint32_t value) {
    const uint64_t coded = uint64_t{value} + 1;
    int width = 0;
    while ((coded >> width) > 1) ++width;
    Bits(width, 0);
    for (int i = width; i >= 0; --i) bits_.push_back(((coded >> i) & 1u) != 0);
    return *this;
  }
  SetWriter& Se(int32_t value) {
    return Ue(value > 0 ? 2 * static_cast<uint32_t>(value) - 1 : 2 * static_cast<uint32_t>(-value));
  }
  // The unit: its payload with the stop bit, escaped as a coder stores it.
  Bytes Unit() const {
    std::vector<bool> bits = bits_;
    bits.push_back(true);
    while (bits.size() % 8 != 0) bits.push_back(false);
    Bytes payload(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i) {
      if (bits[i]) payload[i / 8] = static_cast<uint8_t>(payload[i / 8] | (0x80 >> (i % 8)));
    }
    Bytes unit;
    int zeros = 0;
    for (const uint8_t byte : payload) {
      if (zeros >= 2 && byte <= 3) {
        unit.push_back(3);
        zeros = 0;
      }
      unit.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return unit;
  }

 private:
  std::vector<bool> bits_;
};

// The usability fields up to the chroma location: BT.2020 PQ, limited
// range, chroma sited type 2 (top-left), after an explicit pixel shape
// and overscan information.
void WriteUsability(SetWriter& set) {
  set.Flag(true).Bits(8, 255).Bits(16, 4).Bits(16, 3);  // aspect_ratio_idc: an explicit ratio
  set.Flag(true).Flag(false);                           // overscan_info_present_flag, overscan_appropriate_flag
  set.Flag(true).Bits(3, 5).Flag(false);                // video_signal_type_present_flag, video_format, limited range
  set.Flag(true).Bits(8, 9).Bits(8, 16).Bits(8, 9);     // colour description
  set.Flag(true).Ue(2).Ue(2);                           // chroma_loc_info_present_flag
  set.Flag(false).Flag(false);                          // what follows, unread
}

// A High 4:4:4 set with scaling lists (one ending early with a zero
// scale), picture order type 1 and cropping: every branch before the
// usability information that changes where it starts.
Bytes H264SetWithEveryBranch() {
  SetWriter set;
  set.Bits(8, 0x67).Bits(8, 244).Bits(8, 0).Bits(8, 51).Ue(0);
  set.Ue(3).Flag(false).Ue(2).Ue(2).Flag(false);  // chroma 4:4:4, separate planes, depths, bypass
  set.Flag(true);                                 // seq_scaling_matrix_present_flag
  for (int i = 0; i < 12; ++i) {
    const bool present = i == 1 || i == 7;
    set.Flag(present);
    if (!present) continue;
    const int size = i < 6 ? 16 : 64;
    if (i == 1) {
      set.Se(-8);  // a zero scale: the list ends here
    } else {
      for (int j = 0; j < size; ++j) set.Se(j % 2 == 0 ? 3 : -2);
    }
  }
  set.Ue(0).Ue(1);                     // log2_max_frame_num_minus4, pic_order_cnt_type 1
  set.Flag(false).Se(-3).Se(5).Ue(3);  // offsets, three frames in the cycle
  set.Se(1).Se(-1).Se(2);
  set.Ue(4).Flag(false).Ue(119).Ue(67);    // references, gaps, size in macroblocks
  set.Flag(false).Flag(true);              // frame_mbs_only_flag, mb_adaptive_frame_field_flag
  set.Flag(true);                          // direct_8x8_inference_flag
  set.Flag(true).Ue(0).Ue(0).Ue(0).Ue(4);  // cropping
  set.Flag(true);
  WriteUsability(set);
  return set.Unit();
}

// An HEVC set with two sub-layers, scaling list data, PCM, a predicted
// reference picture set and long-term pictures.
Bytes HevcSetWithEveryBranch() {
  SetWriter set;
  set.Bits(16, 0x4201).Bits(4, 0).Bits(3, 2).Flag(true);  // header, VPS id, sub-layers minus 1, nesting
  set.Bits(32, 0x22000000).Bits(32, 0x90000000).Bits(24, 0).Bits(8, 153);  // general profile and level
  set.Flag(true).Flag(false).Flag(false).Flag(true);                       // sub-layer profile / level present
  for (int i = 2; i < 8; ++i) set.Bits(2, 0);
  set.Bits(32, 0x12345678).Bits(32, 0).Bits(24, 0);  // sub-layer 0's profile
  set.Bits(8, 90);                                   // sub-layer 1's level
  set.Ue(0).Ue(1).Ue(3840).Ue(2160);                 // SPS id, 4:2:0, size
  set.Flag(true).Ue(0).Ue(0).Ue(0).Ue(4);            // conformance window
  set.Ue(2).Ue(2).Ue(4);                             // depths, log2_max_pic_order_cnt_lsb_minus4
  set.Flag(true);                                    // ordering for each sub-layer
  for (int i = 0; i < 3; ++i) set.Ue(4).Ue(2).Ue(0);
  set.Ue(0).Ue(3).Ue(0).Ue(3).Ue(1).Ue(1);  // block sizes and depths
  set.Flag(true).Flag(true);                // scaling lists enabled, their data present
  for (int size = 0; size < 4; ++size) {
    for (int matrix = 0; matrix < 6; matrix += size == 3 ? 3 : 1) {
      const bool explicitList = (size + matrix) % 2 == 0;
      set.Flag(explicitList);
      if (!explicitList) {
        set.Ue(0);
        continue;
      }
      if (size > 1) set.Se(8);
      for (int i = 0; i < (size == 0 ? 16 : 64); ++i) set.Se(i % 3 - 1);
    }
  }
  set.Flag(true).Flag(true);                                     // amp, sao
  set.Flag(true).Bits(4, 7).Bits(4, 7).Ue(0).Ue(1).Flag(false);  // PCM
  set.Ue(3);                                                     // three short-term sets
  set.Ue(2).Ue(1);                                               // the first: two before, one after
  for (int i = 0; i < 3; ++i) set.Ue(i).Flag(i != 1);
  set.Flag(true).Flag(false).Ue(0);  // the second, predicted from the first: four flags
  set.Flag(true).Flag(false).Flag(true).Flag(false).Flag(false).Flag(true);  // three pictures
  set.Flag(false).Ue(1).Ue(1).Ue(5).Flag(true).Ue(0).Flag(true);             // the third: explicit, two pictures
  set.Flag(true).Ue(2).Bits(8, 17).Flag(true).Bits(8, 40).Flag(false);       // two long-term pictures
  set.Flag(true).Flag(true);                                                 // temporal MVP, strong intra smoothing
  set.Flag(true);
  WriteUsability(set);
  return set.Unit();
}

void ExpectColour(const std::optional<SequenceColour>& read, const SequenceColour& expected) {
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->fullRange, expected.fullRange);
  EXPECT_EQ(read->primaries, expected.primaries);
  EXPECT_EQ(read->transfer, expected.transfer);
  EXPECT_EQ(read->matrix, expected.matrix);
  EXPECT_EQ(read->chromaSampleLocation, expected.chromaSampleLocation);
}

Bytes AnnexB(const Bytes& unit) {
  Bytes out{0, 0, 0, 1};
  out.insert(out.end(), unit.begin(), unit.end());
  return out;
}

TEST(SequenceColourReaderTest, ReadsWhatTheSetStatesAndNothingElse) {
  struct Case {
    std::string name;
    NalSyntax syntax;
    Bytes unit;
    SequenceColour expected;
  };
  const SequenceColour pq{false, 9, 16, 9, 2};
  const std::vector<Case> cases = {
      {"x265 without colour options: limited range", NalSyntax::kHevc, kX265Plain, {false, {}, {}, {}, {}}},
      {"x265 HDR10", NalSyntax::kHevc, kX265Hdr, {true, 9, 16, 9, 2}},
      {"x264 without colour", NalSyntax::kH264, kX264Plain, {}},
      {"x264 BT.709", NalSyntax::kH264, kX264Bt709, {false, 1, 1, 1, 2}},
      {"H.264 through every branch", NalSyntax::kH264, H264SetWithEveryBranch(), pq},
      {"HEVC through every branch", NalSyntax::kHevc, HevcSetWithEveryBranch(), pq},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectColour(ReadSequenceColour(AnnexB(c.unit), c.syntax), c.expected);
  }
}

TEST(SequenceColourReaderTest, FindsTheSetInAConfigurationRecordOrBetweenStartCodes) {
  // avcC: version, profile, compatibility, level, length size, one SPS, one PPS.
  Bytes avcc{1, 0x42, 0xC0, 0x0D, 0xFF, 0xE1, 0, static_cast<uint8_t>(kX264Bt709.size())};
  avcc.insert(avcc.end(), kX264Bt709.begin(), kX264Bt709.end());
  avcc.insert(avcc.end(), {1, 0, 4, 0x68, 0xCE, 0x38, 0x80});
  ExpectColour(ReadSequenceColour(avcc, NalSyntax::kH264), {false, 1, 1, 1, 2});

  // hvcC: the fixed part, then a VPS array before the SPS array.
  Bytes hvcc(22, 0);
  hvcc[0] = 1;
  hvcc[21] = 0x0F;
  hvcc.insert(hvcc.end(), {2, 0xA0, 0, 1, 0, 4, 0x40, 0x01, 0x0C, 0x01});
  hvcc.insert(hvcc.end(), {0xA1, 0, 1, 0, static_cast<uint8_t>(kX265Hdr.size())});
  hvcc.insert(hvcc.end(), kX265Hdr.begin(), kX265Hdr.end());
  ExpectColour(ReadSequenceColour(hvcc, NalSyntax::kHevc), {true, 9, 16, 9, 2});

  // Start codes, the SPS after another unit.
  Bytes annexB{0, 0, 1, 0x40, 0x01, 0x0C};
  const Bytes set = AnnexB(kX265Hdr);
  annexB.insert(annexB.end(), set.begin(), set.end());
  ExpectColour(ReadSequenceColour(annexB, NalSyntax::kHevc), {true, 9, 16, 9, 2});
}

TEST(SequenceColourReaderTest, DamagedOrMissingSetsStateNothing) {
  Bytes cut = kX265Hdr;
  cut.resize(20);  // ends before the usability information
  Bytes wrongLength{1, 0x42, 0xC0, 0x0D, 0xFF, 0xE1, 0, 200};
  wrongLength.insert(wrongLength.end(), kX264Bt709.begin(), kX264Bt709.end());
  SetWriter longCycle;
  longCycle.Bits(8, 0x67).Bits(8, 66).Bits(16, 0).Ue(0).Ue(0).Ue(1).Flag(false).Se(0).Se(0).Ue(100000);
  SetWriter eightSubLayers;
  eightSubLayers.Bits(16, 0x4201).Bits(4, 0).Bits(3, 7).Flag(true);
  const std::vector<std::pair<std::string, std::optional<SequenceColour>>> read = {
      {"nothing", ReadSequenceColour({}, NalSyntax::kH264)},
      {"no SPS", ReadSequenceColour(Bytes{0, 0, 1, 0x68, 0xCE}, NalSyntax::kH264)},
      {"the other codec's SPS", ReadSequenceColour(AnnexB(kX264Bt709), NalSyntax::kHevc)},
      {"cut short", ReadSequenceColour(AnnexB(cut), NalSyntax::kHevc)},
      {"a length past the record", ReadSequenceColour(wrongLength, NalSyntax::kH264)},
      {"a cycle beyond the bound", ReadSequenceColour(AnnexB(longCycle.Unit()), NalSyntax::kH264)},
      {"eight sub-layers", ReadSequenceColour(AnnexB(eightSubLayers.Unit()), NalSyntax::kHevc)},
  };
  for (const auto& [name, colour] : read) EXPECT_FALSE(colour.has_value()) << name;
}

}  // namespace
}  // namespace quorvex::engine
