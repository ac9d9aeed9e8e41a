/*
 * Tests ChooseColour's field-by-field precedence through a table of cases, then ContainerColour on
 * a hand-built format context. The context test mimics the demuxer's order: stream colours are set
 * as the container reader would, a ContainerColour snapshot is taken, the analysis is imitated by
 * overwriting the colours and adding a stream, and Restore is called last. The results show which
 * streams Restore touches.
 */
#include "graph/engine/source/container_colour.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graph/engine/libav/libav_handles.h"

namespace quorvex::engine {
namespace {

// Default members make every field "unspecified", the value ChooseColour treats as stating
// nothing.
constexpr ColourValues kUnspecified{};
// A Matroska HDR10 track's colour elements: BT.2020, PQ, limited range,
// chroma sited top-left.
constexpr ColourValues kHdr10{AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL,
                              AVCHROMA_LOC_TOPLEFT};
// What the HEVC decoder makes of a stream that states nothing: its
// defaults for range and chroma siting.
constexpr ColourValues kHevcDefaults{AVCOL_RANGE_MPEG, AVCOL_PRI_UNSPECIFIED, AVCOL_TRC_UNSPECIFIED,
                                     AVCOL_SPC_UNSPECIFIED, AVCHROMA_LOC_LEFT};
// Full range and centre siting, so each field differs from both kHdr10 and kHevcDefaults and the
// winner of every field is visible.
constexpr ColourValues kBt709{AVCOL_RANGE_JPEG, AVCOL_PRI_BT709, AVCOL_TRC_BT709, AVCOL_SPC_BT709, AVCHROMA_LOC_CENTER};

// Field by field, so a failure names the field that came from the wrong source.
void ExpectColour(const ColourValues& chosen, const ColourValues& expected) {
  EXPECT_EQ(chosen.range, expected.range);
  EXPECT_EQ(chosen.primaries, expected.primaries);
  EXPECT_EQ(chosen.transfer, expected.transfer);
  EXPECT_EQ(chosen.matrix, expected.matrix);
  EXPECT_EQ(chosen.chromaLocation, expected.chromaLocation);
}

TEST(ContainerColourTest, TheStreamsOwnStatementWinsThenTheContainers) {
  struct Case {
    std::string name;
    ColourValues container;
    ColourValues decoded;
    std::optional<SequenceColour> stream;
    ColourValues expected;
  };
  const SequenceColour saysBt709{true, 1, 1, 1, 1};
  // Only the range; 2 (unspecified) and 3 (reserved) state nothing.
  const SequenceColour saysLittle{true, 2, 3, 2, std::nullopt};
  // Worked case "only a full range": range is JPEG from the set, the other four fields are
  // kHdr10's, and the decoder's LEFT siting is ignored because a set was read.
  const std::vector<Case> cases = {
      {"a set stating nothing", kHdr10, kHevcDefaults, SequenceColour{}, kHdr10},
      {"a set stating its own colour", kHdr10, kBt709, saysBt709, kBt709},
      {"a set stating only a full range",
       kHdr10,
       kHevcDefaults,
       saysLittle,
       {AVCOL_RANGE_JPEG, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, AVCHROMA_LOC_TOPLEFT}},
      {"no container colour", kUnspecified, kHevcDefaults, SequenceColour{}, kHevcDefaults},
      {"no set to read: the decoder's values count", kHdr10, kBt709, std::nullopt, kBt709},
      {"no set to read, the decoder found nothing", kHdr10, kUnspecified, std::nullopt, kHdr10},
      {"no set to read, nothing anywhere", kUnspecified, kUnspecified, std::nullopt, kUnspecified},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectColour(ChooseColour(c.container, c.decoded, c.stream), c.expected);
  }
}

struct FormatDeleter {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};

void SetColour(AVCodecParameters& codec, const ColourValues& colour) {
  codec.color_range = colour.range;
  codec.color_primaries = colour.primaries;
  codec.color_trc = colour.transfer;
  codec.color_space = colour.matrix;
  codec.chroma_location = colour.chromaLocation;
}

// Both streams start with kHdr10, so anything Restore leaves alone keeps the analysis values.
TEST(ContainerColourTest, RestoresWhatTheAnalysisReplacedOnVideoStreamsOnly) {
  std::unique_ptr<AVFormatContext, FormatDeleter> format(avformat_alloc_context());
  ASSERT_NE(format, nullptr);
  for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO}) {
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    ASSERT_NE(stream, nullptr);
    stream->codecpar->codec_type = type;
    stream->codecpar->codec_id = type == AVMEDIA_TYPE_VIDEO ? AV_CODEC_ID_HEVC : AV_CODEC_ID_AC3;
    SetColour(*stream->codecpar, kHdr10);
  }
  // The snapshot must come before the overwrite, as the header's order requires.
  const ContainerColour container(*format);
  // The analysis: the decoders' view, and a stream found only now.
  for (unsigned i = 0; i < 2; ++i) SetColour(*format->streams[i]->codecpar, kHevcDefaults);
  // Added after the snapshot, so the snapshot has no entry for its index.
  AVStream* late = avformat_new_stream(format.get(), nullptr);
  ASSERT_NE(late, nullptr);
  late->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  SetColour(*late->codecpar, kHevcDefaults);

  container.Restore(*format);
  // No parameter set to read: the decoder's range and siting count as the
  // stream's, the rest is the container's.
  ExpectColour(ColourOf(*format->streams[0]->codecpar),
               {AVCOL_RANGE_MPEG, AVCOL_PRI_BT2020, AVCOL_TRC_SMPTE2084, AVCOL_SPC_BT2020_NCL, AVCHROMA_LOC_LEFT});
  // The audio stream keeps the analysis values: only video streams are restored.
  ExpectColour(ColourOf(*format->streams[1]->codecpar), kHevcDefaults);
  // The late stream is also left as the analysis set it.
  ExpectColour(ColourOf(*late->codecpar), kHevcDefaults);
}

}  // namespace
}  // namespace quorvex::engine
