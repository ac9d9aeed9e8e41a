#include "graph/engine/parse/sequence_colour_reader.h"

#include <algorithm>
#include <array>
#include <vector>

#include "graph/engine/parse/bit_reader.h"
#include "graph/engine/parse/byte_cursor.h"

namespace quorvex::engine {
namespace {

constexpr uint8_t kH264Sps = 7;
constexpr uint8_t kHevcSps = 33;
// The largest counts the standards allow; larger ones mark a damaged set
// and would only make the walk long.
constexpr uint32_t kMostH264PocCycle = 255;
constexpr uint32_t kMostHevcSubLayers = 7;
constexpr uint32_t kMostHevcRefPicSets = 64;
constexpr uint32_t kMostHevcPicsPerSet = 16;
constexpr uint32_t kMostHevcLongTermPics = 32;
constexpr uint32_t kMostHevcPocBits = 16;
// ISO/IEC 23091-2: the highest chroma sample location type.
constexpr uint32_t kMostChromaLocation = 5;

// Fields of a parameter set's payload, with Exp-Golomb numbers; a number
// wider than 32 bits or a count beyond its bound fails the reader.
class SetReader {
 public:
  explicit SetReader(std::span<const uint8_t> payload) : bits_(payload) {}

  uint32_t Bits(int count) { return bits_.Read(count); }
  bool Flag() { return bits_.ReadBit() != 0; }
  void Skip(size_t count) { bits_.Skip(count); }

  uint32_t Ue() {
    int zeros = 0;
    while (bits_.ReadBit() == 0) {
      if (bits_.overrun() || ++zeros > 31) {
        failed_ = true;
        return 0;
      }
    }
    return zeros == 0 ? 0 : ((1u << zeros) - 1) + bits_.Read(zeros);
  }
  void SkipSe() { Ue(); }

  // Reads an Exp-Golomb count and fails the reader when it exceeds `most`.
  uint32_t Count(uint32_t most) {
    const uint32_t value = Ue();
    if (value > most) failed_ = true;
    return ok() ? value : 0;
  }

  bool ok() const { return !failed_ && !bits_.overrun(); }

 private:
  BitReader bits_;
  bool failed_ = false;
};

// The fields of the video usability information up to the chroma sample
// location; both codecs share them. A group cut short says nothing.
SequenceColour ReadUsabilityColour(SetReader& reader) {
  SequenceColour colour;
  if (reader.Flag() && reader.Bits(8) == 255) reader.Skip(32);  // aspect_ratio_idc, an explicit ratio
  if (reader.Flag()) reader.Skip(1);                            // overscan_appropriate_flag
  if (reader.Flag()) {                                          // video_signal_type_present_flag
    reader.Skip(3);                                             // video_format
    const bool fullRange = reader.Flag();
    const bool described = reader.Flag();
    const uint32_t primaries = described ? reader.Bits(8) : 0;
    const uint32_t transfer = described ? reader.Bits(8) : 0;
    const uint32_t matrix = described ? reader.Bits(8) : 0;
    if (!reader.ok()) return colour;
    colour.fullRange = fullRange;
    if (described) {
      colour.primaries = static_cast<uint8_t>(primaries);
      colour.transfer = static_cast<uint8_t>(transfer);
      colour.matrix = static_cast<uint8_t>(matrix);
    }
  }
  if (reader.Flag()) {  // chroma_loc_info_present_flag
    const uint32_t topField = reader.Ue();
    reader.Ue();  // the bottom field's
    if (reader.ok() && topField <= kMostChromaLocation) colour.chromaSampleLocation = topField;
  }
  return colour;
}

bool HasH264ChromaFormat(uint32_t profile) {
  static constexpr std::array<uint32_t, 13> kProfiles{100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
  return std::find(kProfiles.begin(), kProfiles.end(), profile) != kProfiles.end();
}

void SkipH264ScalingList(SetReader& reader, int size) {
  uint32_t last = 8;
  uint32_t next = 8;
  for (int i = 0; i < size && reader.ok(); ++i) {
    if (next != 0) {
      const uint32_t code = reader.Ue();
      // delta_scale as a signed number, modulo 256 as the list adds it.
      const uint32_t delta = (code & 1) != 0 ? (code + 1) / 2 : 0u - code / 2;
      next = (last + delta + 256) & 0xFF;
    }
    if (next != 0) last = next;
  }
}

std::optional<SequenceColour> ReadH264Set(std::span<const uint8_t> payload) {
  SetReader reader(payload);
  reader.Skip(8);  // the unit's header
  const uint32_t profile = reader.Bits(8);
  reader.Skip(16);   // constraint flags, level_idc
  reader.Count(31);  // seq_parameter_set_id
  if (HasH264ChromaFormat(profile)) {
    const uint32_t chromaFormat = reader.Count(3);
    if (chromaFormat == 3) reader.Skip(1);  // separate_colour_plane_flag
    reader.Ue();                            // bit_depth_luma_minus8
    reader.Ue();                            // bit_depth_chroma_minus8
    reader.Skip(1);                         // qpprime_y_zero_transform_bypass_flag
    if (reader.Flag()) {                    // seq_scaling_matrix_present_flag
      const int lists = chromaFormat != 3 ? 8 : 12;
      for (int i = 0; i < lists && reader.ok(); ++i) {
        if (reader.Flag()) SkipH264ScalingList(reader, i < 6 ? 16 : 64);
      }
    }
  }
  reader.Ue();  // log2_max_frame_num_minus4
  const uint32_t pocType = reader.Count(2);
  if (pocType == 0) {
    reader.Ue();  // log2_max_pic_order_cnt_lsb_minus4
  } else if (pocType == 1) {
    reader.Skip(1);   // delta_pic_order_always_zero_flag
    reader.SkipSe();  // offset_for_non_ref_pic
    reader.SkipSe();  // offset_for_top_to_bottom_field
    const uint32_t cycle = reader.Count(kMostH264PocCycle);
    for (uint32_t i = 0; i < cycle && reader.ok(); ++i) reader.SkipSe();
  }
  reader.Ue();                         // max_num_ref_frames
  reader.Skip(1);                      // gaps_in_frame_num_value_allowed_flag
  reader.Ue();                         // pic_width_in_mbs_minus1
  reader.Ue();                         // pic_height_in_map_units_minus1
  if (!reader.Flag()) reader.Skip(1);  // frame_mbs_only_flag, else mb_adaptive_frame_field_flag
  reader.Skip(1);                      // direct_8x8_inference_flag
  if (reader.Flag()) {                 // frame_cropping_flag
    for (int i = 0; i < 4; ++i) reader.Ue();
  }
  const bool usability = reader.Flag();
  if (!reader.ok()) return std::nullopt;
  return usability ? ReadUsabilityColour(reader) : SequenceColour{};
}

void SkipHevcProfileTierLevel(SetReader& reader, uint32_t subLayers) {
  reader.Skip(88);  // the general profile: space, tier, idc, compatibility and constraint flags
  reader.Skip(8);   // general_level_idc
  std::array<bool, kMostHevcSubLayers> profilePresent{};
  std::array<bool, kMostHevcSubLayers> levelPresent{};
  for (uint32_t i = 0; i < subLayers; ++i) {
    profilePresent[i] = reader.Flag();
    levelPresent[i] = reader.Flag();
  }
  if (subLayers > 0) reader.Skip(2 * (8 - subLayers));  // reserved_zero_2bits
  for (uint32_t i = 0; i < subLayers; ++i) {
    if (profilePresent[i]) reader.Skip(88);
    if (levelPresent[i]) reader.Skip(8);
  }
}

void SkipHevcScalingListData(SetReader& reader) {
  for (int size = 0; size < 4; ++size) {
    for (int matrix = 0; matrix < 6 && reader.ok(); matrix += size == 3 ? 3 : 1) {
      if (!reader.Flag()) {  // scaling_list_pred_mode_flag
        reader.Ue();         // scaling_list_pred_matrix_id_delta
        continue;
      }
      const int coefficients = std::min(64, 1 << (4 + (size << 1)));
      if (size > 1) reader.SkipSe();  // scaling_list_dc_coef_minus8
      for (int i = 0; i < coefficients && reader.ok(); ++i) reader.SkipSe();
    }
  }
}

// st_ref_pic_set of a sequence parameter set; `deltas` holds the number of
// pictures each earlier set refers to, which a predicted set builds on.
void SkipHevcRefPicSet(SetReader& reader, uint32_t index, std::vector<uint32_t>& deltas) {
  if (index != 0 && reader.Flag()) {  // inter_ref_pic_set_prediction_flag
    reader.Skip(1);                   // delta_rps_sign
    reader.Ue();                      // abs_delta_rps_minus1
    uint32_t count = 0;
    for (uint32_t j = 0; j <= deltas[index - 1] && reader.ok(); ++j) {
      const bool used = reader.Flag();
      if (used || reader.Flag()) ++count;  // used_by_curr_pic_flag, use_delta_flag
    }
    deltas[index] = count;
    return;
  }
  const uint32_t negative = reader.Count(kMostHevcPicsPerSet);
  const uint32_t positive = reader.Count(kMostHevcPicsPerSet);
  for (uint32_t i = 0; i < negative + positive && reader.ok(); ++i) {
    reader.Ue();     // delta_poc_s0_minus1 or delta_poc_s1_minus1
    reader.Skip(1);  // used_by_curr_pic_s0_flag or used_by_curr_pic_s1_flag
  }
  deltas[index] = negative + positive;
}

std::optional<SequenceColour> ReadHevcSet(std::span<const uint8_t> payload) {
  SetReader reader(payload);
  reader.Skip(16);                            // the unit's header
  reader.Skip(4);                             // sps_video_parameter_set_id
  const uint32_t subLayers = reader.Bits(3);  // sps_max_sub_layers_minus1
  if (subLayers >= kMostHevcSubLayers) return std::nullopt;
  reader.Skip(1);  // sps_temporal_id_nesting_flag
  SkipHevcProfileTierLevel(reader, subLayers);
  reader.Count(15);                          // sps_seq_parameter_set_id
  if (reader.Count(3) == 3) reader.Skip(1);  // chroma_format_idc, separate_colour_plane_flag
  reader.Ue();                               // pic_width_in_luma_samples
  reader.Ue();                               // pic_height_in_luma_samples
  if (reader.Flag()) {                       // conformance_window_flag
    for (int i = 0; i < 4; ++i) reader.Ue();
  }
  reader.Ue();  // bit_depth_luma_minus8
  reader.Ue();  // bit_depth_chroma_minus8
  const uint32_t pocBits = reader.Count(kMostHevcPocBits - 4) + 4;
  const bool orderingForEach = reader.Flag();  // sps_sub_layer_ordering_info_present_flag
  for (uint32_t i = orderingForEach ? 0 : subLayers; i <= subLayers; ++i) {
    for (int j = 0; j < 3; ++j) reader.Ue();  // max_dec_pic_buffering, num_reorder_pics, max_latency_increase
  }
  for (int i = 0; i < 6; ++i) reader.Ue();  // coding and transform block sizes, hierarchy depths
  if (reader.Flag() && reader.Flag()) SkipHevcScalingListData(reader);
  reader.Skip(2);       // amp_enabled_flag, sample_adaptive_offset_enabled_flag
  if (reader.Flag()) {  // pcm_enabled_flag
    reader.Skip(8);     // the PCM sample bit depths
    reader.Ue();        // log2_min_pcm_luma_coding_block_size_minus3
    reader.Ue();        // log2_diff_max_min_pcm_luma_coding_block_size
    reader.Skip(1);     // pcm_loop_filter_disabled_flag
  }
  const uint32_t sets = reader.Count(kMostHevcRefPicSets);
  std::vector<uint32_t> deltas(sets, 0);
  for (uint32_t i = 0; i < sets && reader.ok(); ++i) SkipHevcRefPicSet(reader, i, deltas);
  if (reader.Flag()) {  // long_term_ref_pics_present_flag
    const uint32_t pictures = reader.Count(kMostHevcLongTermPics);
    for (uint32_t i = 0; i < pictures && reader.ok(); ++i) reader.Skip(pocBits + 1);
  }
  reader.Skip(2);  // sps_temporal_mvp_enabled_flag, strong_intra_smoothing_enabled_flag
  const bool usability = reader.Flag();
  if (!reader.ok()) return std::nullopt;
  return usability ? ReadUsabilityColour(reader) : SequenceColour{};
}

bool IsSequenceSet(std::span<const uint8_t> unit, NalSyntax syntax) {
  if (unit.empty()) return false;
  return syntax == NalSyntax::kHevc ? ((unit[0] >> 1) & 0x3F) == kHevcSps : (unit[0] & 0x1F) == kH264Sps;
}

// The first sequence parameter set of a configuration record: avcC lists
// its sets after a count at byte 5, hvcC keeps arrays of units by type
// after a count at byte 22.
std::span<const uint8_t> FirstSequenceSetInRecord(std::span<const uint8_t> record, NalSyntax syntax) {
  ByteCursor cursor(record, syntax == NalSyntax::kH264 ? 5 : 22);
  const uint32_t arrays = syntax == NalSyntax::kH264 ? 1 : cursor.U8();
  for (uint32_t array = 0; array < arrays && !cursor.failed(); ++array) {
    if (syntax == NalSyntax::kHevc) cursor.Skip(1);  // array_completeness, the units' type
    const uint32_t units = syntax == NalSyntax::kH264 ? cursor.U8() & 0x1F : cursor.U16();
    for (uint32_t i = 0; i < units; ++i) {
      const size_t length = cursor.U16();
      const size_t start = cursor.position();
      cursor.Skip(length);
      if (cursor.failed()) return {};
      const std::span<const uint8_t> unit = record.subspan(start, length);
      if (IsSequenceSet(unit, syntax)) return unit;
    }
  }
  return {};
}

}  // namespace

std::optional<SequenceColour> ReadSequenceColour(std::span<const uint8_t> extradata, NalSyntax syntax) {
  std::span<const uint8_t> unit;
  if (NalLengthSize(syntax, extradata) != 0) {
    unit = FirstSequenceSetInRecord(extradata, syntax);
  } else {
    ForEachAnnexBUnit(extradata, [&](std::span<const uint8_t> found) {
      if (unit.empty() && IsSequenceSet(found, syntax)) unit = found;
    });
  }
  if (unit.empty()) return std::nullopt;
  const std::vector<uint8_t> payload = WithoutEmulationPrevention(unit);
  return syntax == NalSyntax::kHevc ? ReadHevcSet(payload) : ReadH264Set(payload);
}

}  // namespace quorvex::engine
