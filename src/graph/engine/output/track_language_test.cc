/*
 * Tests WriteTrackLanguage through a recording reporter. Each case tags the second audio stream of
 * a fresh source context, writes the language onto a fresh output track, and checks both the code
 * written and the single reported line, if any.
 */
#include "graph/engine/output/track_language.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

#include "platform/testing/recording_reporter.h"

namespace quorvex::engine {
namespace {

struct FormatDeleter {
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
using Format = std::unique_ptr<AVFormatContext, FormatDeleter>;

// Only the media type is set. The second stream added has index 1, which WriteTrackLanguage passes
// on as 1 + 1, giving the "Audio 2" seen in the expected lines.
AVStream* AddAudio(AVFormatContext* format) {
  AVStream* stream = avformat_new_stream(format, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
  return stream;
}

TEST(TrackLanguageTest, EveryTrackGetsAnIso6392BibliographicCodeOrUndWithALine) {
  struct Case {
    std::string tag;
    std::string written;
    std::string line;  // empty: none
  };
  // The text shared by every report line after the tag as shown.
  const std::string undetermined = "\" is not an ISO 639 code; it is written as und.";
  // "Oth,eng" is judged by its first code alone, but the line shows the whole tag. In "e\"\x01",
  // the quote and the control byte are escaped as \x22 and \x01. An empty tag is stored as it is
  // and also becomes und.
  const std::vector<Case> cases = {
      {"fre", "fre", ""},
      {"fra", "fre", ""},
      {"deu", "ger", ""},
      {"ces", "cze", ""},
      {"de", "ger", ""},
      {"ITA", "ita", ""},
      {"und", "und", ""},
      {"mul", "mul", ""},
      {"qab", "qab", ""},
      // A descriptor listing several languages, and padding.
      {"eng,ger", "eng", ""},
      {"de ", "ger", ""},
      {"Oth", "und", "quorvex: Audio 2: language code \"Oth" + undetermined},
      {"xx", "und", "quorvex: Audio 2: language code \"xx" + undetermined},
      {"q12", "und", "quorvex: Audio 2: language code \"q12" + undetermined},
      {"", "und", "quorvex: Audio 2: language code \"" + undetermined},
      {"Oth,eng", "und", "quorvex: Audio 2: language code \"Oth,eng" + undetermined},
      {"e\"\x01", "und", "quorvex: Audio 2: language code \"e\\x22\\x01" + undetermined},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    const Format source(avformat_alloc_context());
    const Format output(avformat_alloc_context());
    AddAudio(source.get());
    AVStream* stream = AddAudio(source.get());  // "Audio 2"
    av_dict_set(&stream->metadata, "language", c.tag.c_str(), 0);
    AVStream* track = AddAudio(output.get());
    RecordingReporter reporter;
    WriteTrackLanguage(*stream, *track, reporter);
    const AVDictionaryEntry* written = av_dict_get(track->metadata, "language", nullptr, 0);
    // Every tagged source gets a language written, und included, so a missing entry stops the case
    // here.
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->value, c.written);
    // Either exactly one line or none at all.
    EXPECT_EQ(reporter.lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

TEST(TrackLanguageTest, AStreamWithoutALanguageGetsNoneAndNoLine) {
  const Format source(avformat_alloc_context());
  const Format output(avformat_alloc_context());
  const AVStream* stream = AddAudio(source.get());
  AVStream* track = AddAudio(output.get());
  RecordingReporter reporter;
  WriteTrackLanguage(*stream, *track, reporter);
  // With no source tag the function returns before writing anything, so the track has no entry;
  // what libav writes in its place is not tested here.
  EXPECT_EQ(av_dict_get(track->metadata, "language", nullptr, 0), nullptr);
  EXPECT_TRUE(reporter.lines().empty());
}

}  // namespace
}  // namespace quorvex::engine
