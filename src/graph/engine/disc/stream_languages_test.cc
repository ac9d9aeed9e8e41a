/*
 * Builds probed-looking format contexts in memory, with no file behind them, and checks the
 * language each stream ends up with after ApplyStreamLanguages. One table covers the disc's
 * languages, the streams' own, and the pairing of an AC-3 core with its TrueHD track.
 */
#include "graph/engine/disc/stream_languages.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/dict.h>
}

namespace quorvex::engine {
namespace {

// One stream of a built source: its id, which the disc's languages are keyed by, its codec, and
// its own language tag.
struct Stream {
  int id;
  AVCodecID codec;
  const char* language;  // the stream's own; nullptr for none
};

struct ContextDeleter {
  // No reader ever opened the context, so none may close it.
  void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
using Context = std::unique_ptr<AVFormatContext, ContextDeleter>;

// A source as the splitter holds it after probing, read by `reader`.
Context Source(const char* reader, const std::vector<Stream>& streams) {
  // Nothing is opened or read; only the reader and the streams are set.
  Context format(avformat_alloc_context());
  // The reader matters because only "mpegts" makes ApplyStreamLanguages pair cores with TrueHD
  // tracks by shared id.
  format->iformat = av_find_input_format(reader);
  for (const Stream& s : streams) {
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    stream->id = s.id;
    // Only H.264 is given the video type; every other codec in the table is audio.
    stream->codecpar->codec_type = s.codec == AV_CODEC_ID_H264 ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
    stream->codecpar->codec_id = s.codec;
    // With nullptr the stream has no language entry at all, which is not the same as an empty one.
    if (s.language != nullptr) av_dict_set(&stream->metadata, "language", s.language, 0);
  }
  return format;
}

// Each stream's language; "" for none.
std::vector<std::string> Languages(const AVFormatContext& format) {
  // Collects the languages in stream order, so they compare directly with each case's expected
  // list.
  std::vector<std::string> languages;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVDictionaryEntry* entry = av_dict_get(format.streams[i]->metadata, "language", nullptr, 0);
    languages.push_back(entry == nullptr ? "" : entry->value);
  }
  return languages;
}

TEST(StreamLanguagesTest, TheDiscWinsThenTheStreamThenTheTrueHdTrackForItsCore) {
  constexpr AVCodecID kVideo = AV_CODEC_ID_H264;
  constexpr AVCodecID kAc3 = AV_CODEC_ID_AC3;
  constexpr AVCodecID kTrueHd = AV_CODEC_ID_TRUEHD;
  struct Case {
    const char* name;
    const char* reader;
    std::vector<Stream> streams;
    std::map<int, std::string> disc;
    std::vector<std::string> languages;
  };
  // Each case gives a reader, the streams with their own languages, the disc's languages by id,
  // and the expected language of each stream. A disc entry for an id with no stream (0x1200)
  // changes nothing, and a disc "" or "und" leaves the stream's own. When two streams share a
  // disc-named id, both take the disc's language. The "avi" case shows that a shared id pairs
  // nothing outside a transport stream.
  const std::vector<Case> cases = {
      {"a Blu-ray clip's information over its descriptors",
       "mpegts",
       {{0x1011, kVideo, nullptr}, {0x1100, kAc3, "eng"}, {0x1101, kAc3, "eng"}, {0x1102, kAc3, "eng"}},
       {{0x1100, "fre"}, {0x1101, "ger"}, {0x1102, "jpn"}},
       {"", "fre", "ger", "jpn"}},
      {"the disc fills in and leaves the streams it does not name",
       "mpegts",
       {{0x1100, kAc3, nullptr}, {0x1101, kAc3, "und"}, {0x1102, kAc3, "spa"}},
       {{0x1100, "fre"}, {0x1101, "ger"}, {0x1200, "ita"}},
       {"fre", "ger", "spa"}},
      {"the disc's und names nothing",
       "mpegts",
       {{0x1100, kAc3, "eng"}, {0x1101, kAc3, nullptr}},
       {{0x1100, "und"}, {0x1101, ""}},
       {"eng", ""}},
      {"the disc's language for a TrueHD PID is its core's too",
       "mpegts",
       {{0x1100, kTrueHd, "eng"}, {0x1100, kAc3, nullptr}},
       {{0x1100, "fre"}},
       {"fre", "fre"}},
      {"without a disc, the core takes its TrueHD track's",
       "mpegts",
       {{0x1011, kVideo, nullptr}, {0x1100, kTrueHd, "eng"}, {0x1100, kAc3, nullptr}, {0x1101, kAc3, "ger"}},
       {},
       {"", "eng", "eng", "ger"}},
      {"a core saying und takes its track's",
       "mpegts",
       {{0x1100, kTrueHd, "eng"}, {0x1100, kAc3, "und"}},
       {},
       {"eng", "eng"}},
      {"a core with a language of its own keeps it",
       "mpegts",
       {{0x1100, kTrueHd, "eng"}, {0x1100, kAc3, "spa"}},
       {},
       {"eng", "spa"}},
      {"AC-3 on a PID of its own is no core",
       "mpegts",
       {{0x1100, kTrueHd, "eng"}, {0x1101, kAc3, nullptr}},
       {},
       {"eng", ""}},
      {"a TrueHD track without a language gives none",
       "mpegts",
       {{0x1100, kTrueHd, nullptr}, {0x1100, kAc3, nullptr}},
       {},
       {"", ""}},
      {"outside a transport stream a shared id is no PID",
       "avi",
       {{0, kTrueHd, "eng"}, {0, kAc3, nullptr}},
       {},
       {"eng", ""}},
      {"a DVD's IFO by start code",
       "mpeg",
       {{0x1e0, kVideo, nullptr}, {0x80, kAc3, nullptr}, {0x81, kAc3, "eng"}},
       {{0x80, "eng"}, {0x81, "fre"}},
       {"", "eng", "fre"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Context format = Source(c.reader, c.streams);
    // Without the named reader in this libavformat, the case would test nothing.
    ASSERT_NE(format->iformat, nullptr);
    ApplyStreamLanguages(c.disc, *format);
    EXPECT_EQ(Languages(*format), c.languages);
  }
}

}  // namespace
}  // namespace quorvex::engine
