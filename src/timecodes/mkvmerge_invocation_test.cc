/*
 * Tests the mkvmerge helpers by their exact output: the re-timing command as a Windows line and as
 * an argument vector, the shielding of file names, the parsing of "mkvmerge -J" listings into
 * tracks, durations and track ends, the check of a re-timed copy against its input, and the
 * timestamp and timecode files written and read around a run. Each test builds its input inline
 * and compares whole strings or vectors, so changing a single blank or quote in a command builder
 * fails here.
 */
#include "timecodes/mkvmerge_invocation.h"

#include <gtest/gtest.h>

#include "text/file_names.h"

namespace quorvex {
namespace {

// Every name in this run holds a drive letter or a space, so the quoting of the Windows line
// shows; callers vary only the track ID.
RetimeInvocation Movie(uint32_t track) {
  return {"C:\\Program Files\\MKVToolNix\\mkvmerge.exe", "D:\\films\\movie.mkv", "D:\\films\\movie.24p.txt",
          "D:\\films\\movie.old.mkv", track};
}

// The track ID appears twice, before the timecode file and after -d, and both places follow the ID
// given, 1 or 0, rather than a fixed number.
TEST(MkvmergeInvocationTest, WindowsLineIsTheTenPiecesWithTheVideoTrack) {
  EXPECT_EQ(RetimeCommandLine(Movie(1)),
            "\"C:\\Program Files\\MKVToolNix\\mkvmerge.exe\" -o \"D:\\films\\movie.mkv\" --timecodes "
            "1:\"D:\\films\\movie.24p.txt\" -d 1 \"D:\\films\\movie.old.mkv\"");
  EXPECT_EQ(RetimeCommandLine(Movie(0)),
            "\"C:\\Program Files\\MKVToolNix\\mkvmerge.exe\" -o \"D:\\films\\movie.mkv\" --timecodes "
            "0:\"D:\\films\\movie.24p.txt\" -d 0 \"D:\\films\\movie.old.mkv\"");
}

TEST(MkvmergeInvocationTest, WindowsLineKeepsNamesAsTheyStand) {
  // Nothing is escaped: a name is put between quotes byte for byte.
  const RetimeInvocation run{"m", "a b\\c.mkv", "-t.txt", "@in \xe9.mkv", 7};
  // In the Windows line even names that the argument vector would shield, such as the "@" input
  // and the "-" timecode file, are neither escaped nor given "./".
  EXPECT_EQ(RetimeCommandLine(run), "\"m\" -o \"a b\\c.mkv\" --timecodes 7:\"-t.txt\" -d 7 \"@in \xe9.mkv\"");
}

TEST(MkvmergeInvocationTest, ArgumentsCarryEveryNameAsOneElement) {
  // Quotes and non-ASCII bytes pass through untouched because each name is its own element; the
  // timecode file is joined to its track ID as "0:" plus the name.
  const RetimeInvocation run{"/usr/bin/mkvmerge", "my \"film\".mkv", "my \"film\".24p.txt", "caf\xc3\xa9 old.mkv", 0};
  EXPECT_EQ(RetimeArguments(run),
            (std::vector<std::string>{"/usr/bin/mkvmerge", "-o", "my \"film\".mkv", "--timecodes",
                                      "0:my \"film\".24p.txt", "-d", "0", "caf\xc3\xa9 old.mkv"}));
}

TEST(MkvmergeInvocationTest, CommandCarriesBothForms) {
  const ProcessCommand command = RetimeCommand(Movie(3));
  EXPECT_EQ(command.arguments, RetimeArguments(Movie(3)));
  EXPECT_EQ(command.commandLine, RetimeCommandLine(Movie(3)));
}

TEST(MkvmergeInvocationTest, NamesThatMkvmergeWouldReadAsSyntaxAreShielded) {
  const RetimeInvocation run{"mkvmerge", "-out.mkv", "-out.24p.txt", "@in.mkv", 0};
  // Output and input names that begin with "-" or "@" get "./", while the timecode file stays as
  // it stands, its element starting with the track ID and a colon.
  EXPECT_EQ(RetimeArguments(run), (std::vector<std::string>{"mkvmerge", "-o", "./-out.mkv", "--timecodes",
                                                            "0:-out.24p.txt", "-d", "0", "./@in.mkv"}));
  struct Case {
    const char* name;
    const char* argument;
  };
  // Only the first character counts: a "-" further in, an absolute path, an empty name and a name
  // with a leading blank all come back unchanged.
  const Case cases[] = {{"-d", "./-d"},         {"@opts.json", "./@opts.json"}, {"+a.mkv", "./+a.mkv"},
                        {"=a.mkv", "./=a.mkv"}, {"(a.mkv", "./(a.mkv"},         {")", "./)"},
                        {"a-b.mkv", "a-b.mkv"}, {"/abs/-x.mkv", "/abs/-x.mkv"}, {"", ""},
                        {" -x.mkv", " -x.mkv"}};
  for (const Case& c : cases) EXPECT_EQ(ShieldFileArgument(c.name), c.argument) << c.name;
}

TEST(MkvmergeInvocationTest, IdentifyAsksForTheJsonListing) {
  // The input to -J is shielded too, while the Windows line only quotes the paths.
  const ProcessCommand command = IdentifyCommand("/usr/bin/mkvmerge", "@in put.mkv");
  EXPECT_EQ(command.arguments, (std::vector<std::string>{"/usr/bin/mkvmerge", "-J", "./@in put.mkv"}));
  EXPECT_EQ(IdentifyCommand("C:\\m.exe", "a b.mkv").commandLine, "\"C:\\m.exe\" -J \"a b.mkv\"");
}

// Trimmed from what mkvmerge 74 prints for a remuxed Blu-ray sample.
constexpr std::string_view kCurrentMkvmerge = R"({
  "container": {"recognized": true, "supported": true, "type": "Matroska"},
  "errors": [],
  "file_name": "in.mkv",
  "tracks": [
    {"codec": "MPEG-1/2", "id": 0, "type": "video",
     "properties": {"default_duration": 41708333, "pixel_dimensions": "64x48", "number": 1}},
    {"codec": "MP2", "id": 1, "type": "audio", "properties": {"audio_channels": 1, "number": 2}}
  ],
  "warnings": []
})";

// The current numbering starts at 0, and default_duration is taken as nanoseconds per frame.
TEST(MkvmergeInvocationTest, ReadsTheFirstVideoTrackAndItsFrameDuration) {
  const TrackListing listing = ReadTrackListing(kCurrentMkvmerge);
  EXPECT_TRUE(listing.readable);
  ASSERT_TRUE(listing.firstVideo);
  EXPECT_EQ(listing.firstVideo->id, 0u);
  EXPECT_EQ(listing.firstVideo->frameDuration, 41708333u);
}

TEST(MkvmergeInvocationTest, ListingsTable) {
  struct Case {
    std::string_view json;
    bool readable;
    std::optional<uint32_t> videoId;
    std::optional<uint64_t> frameDuration;
  };
  // 4294967295, the largest uint32_t, is kept, while 4294967296, -1, a string or a missing ID make
  // the whole listing unreadable; a default_duration of 0 gives no frame duration; a top level
  // that is not an object, tracks that are not an array, or no tracks key at all are unreadable;
  // an empty tracks array is readable with no video.
  const Case cases[] = {
      // The first video track wins wherever it stands; old mkvmerge numbered from 1.
      {R"({"tracks":[{"id":0,"type":"audio"},{"id":2,"type":"video","properties":{"default_duration":40000000}},)"
       R"({"id":3,"type":"video","properties":{"default_duration":41708333}}]})",
       true, 2u, 40000000u},
      {R"({"tracks":[{"id":1,"type":"video"}]})", true, 1u, std::nullopt},  // no constant rate
      {R"({"tracks":[{"id":4294967295,"type":"video","properties":{"default_duration":0}}]})", true, 4294967295u,
       std::nullopt},
      {R"({"tracks":[{"id":0,"type":"audio"},{"id":1,"type":"subtitles"}]})", true, std::nullopt, std::nullopt},
      {R"({"tracks":[]})", true, std::nullopt, std::nullopt},
      // Nothing that can be trusted.
      {"", false, std::nullopt, std::nullopt},
      {"Error: The file 'x' could not be opened for reading.", false, std::nullopt, std::nullopt},
      {R"({"tracks":[{"id":0,"type":"video"})", false, std::nullopt, std::nullopt},  // cut short
      {R"({"errors":["no file"]})", false, std::nullopt, std::nullopt},
      {R"([{"id":0,"type":"video"}])", false, std::nullopt, std::nullopt},
      {R"({"tracks":{"id":0,"type":"video"}})", false, std::nullopt, std::nullopt},
      // A first video track whose ID is unusable cannot be re-timed.
      {R"({"tracks":[{"id":4294967296,"type":"video"}]})", false, std::nullopt, std::nullopt},
      {R"({"tracks":[{"id":-1,"type":"video"}]})", false, std::nullopt, std::nullopt},
      {R"({"tracks":[{"id":"0","type":"video"}]})", false, std::nullopt, std::nullopt},
      {R"({"tracks":[{"type":"video"}]})", false, std::nullopt, std::nullopt},
      // A type spelt otherwise is no video track.
      {R"({"tracks":[{"id":0,"type":"Video"}]})", true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const TrackListing listing = ReadTrackListing(c.json);
    EXPECT_EQ(listing.readable, c.readable) << c.json;
    // Presence is compared first, and the ID and duration only where both sides have a video
    // track, so a missing track fails cleanly instead of reading an empty optional.
    EXPECT_EQ(listing.firstVideo.has_value(), c.videoId.has_value()) << c.json;
    if (listing.firstVideo && c.videoId) {
      EXPECT_EQ(listing.firstVideo->id, *c.videoId) << c.json;
      EXPECT_EQ(listing.firstVideo->frameDuration, c.frameDuration) << c.json;
    }
  }
}

TEST(MkvmergeInvocationTest, AListingTellsTheContainerTheTracksAndTheDuration) {
  // The codec comes from properties.codec_id where present, else from the top-level codec name;
  // the duration comes from container.properties.duration.
  const TrackListing listing = ReadTrackListing(R"({
    "container": {"recognized": true, "supported": true, "type": "Matroska",
                  "properties": {"duration": 2021000000, "container_type": 17}},
    "tracks": [
      {"codec": "AVC/H.264/MPEG-4p10", "id": 0, "type": "video", "properties": {"codec_id": "V_MPEG4/ISO/AVC"}},
      {"codec": "AC-3", "id": 1, "type": "audio", "properties": {"codec_id": "A_AC3"}},
      {"codec": "SubRip/SRT", "id": 2, "type": "subtitles"}
    ]})");
  EXPECT_EQ(listing.container, "Matroska");
  EXPECT_EQ(listing.duration, 2021000000u);
  ASSERT_EQ(listing.tracks.size(), 3u);
  EXPECT_EQ(listing.tracks[1].id, 1u);
  EXPECT_EQ(listing.tracks[1].type, "audio");
  EXPECT_EQ(listing.tracks[1].codec, "A_AC3");
  EXPECT_EQ(listing.tracks[2].codec, "SubRip/SRT") << "mkvmerge's name where no codec ID is given";

  // What mkvmerge says of a file it cannot read: nothing recognised.
  const TrackListing garbage =
      ReadTrackListing(R"({"container":{"recognized":false,"supported":false},"errors":[],"warnings":[]})");
  // A listing with recognized false still parses: the container stays empty and no tracks are
  // listed.
  EXPECT_EQ(garbage.container, "");
  EXPECT_TRUE(garbage.tracks.empty());
}

TEST(MkvmergeInvocationTest, TheRetimedCopyMustBeMatroskaWithTheInputsTracksAndLength) {
  // The input holds a second video track, ID 2, which the re-timed copy leaves out, so an output
  // with two tracks is what is expected although the input lists three.
  const TrackListing input = ReadTrackListing(R"({"container":{"recognized":true,"type":"Matroska",)"
                                              R"("properties":{"duration":10000000000}},"tracks":[)"
                                              R"({"id":0,"type":"video","properties":{"codec_id":"V_MPEG4/ISO/AVC"}},)"
                                              R"({"id":1,"type":"audio","properties":{"codec_id":"A_AC3"}},)"
                                              R"({"id":2,"type":"video","properties":{"codec_id":"V_MPEGH/ISO/HEVC"}}]})");
  // An empty container name also writes recognized as false, giving the unrecognised listing used
  // for garbage.
  const auto output = [](const std::string& container, const std::string& tracks, uint64_t duration) {
    return ReadTrackListing(R"({"container":{"recognized":)" + std::string(container.empty() ? "false" : "true") +
                            R"(,"type":")" + container + R"(","properties":{"duration":)" + std::to_string(duration) +
                            R"(}},"tracks":[)" + tracks + "]}");
  };
  const std::string good = R"({"id":0,"type":"video","properties":{"codec_id":"V_MPEG4/ISO/AVC"}},)"
                           R"({"id":1,"type":"audio","properties":{"codec_id":"A_AC3"}})";
  struct Case {
    const char* name;
    TrackListing output;
    std::string mismatch;
  };
  // The range 9.5 s to 10.5 s includes its ends, so 10.5 s passes; the track with ID 1 is reported
  // as track 2, and 4000000000 ns is printed in seconds with three decimals, "4.000 s".
  const Case cases[] = {
      {"as it should be: the other video track is not copied", output("Matroska", good, 10000000000), ""},
      {"at the edge of the time allowed", output("Matroska", good, 10500000000), ""},
      {"garbage", output("", "", 0), "is not a Matroska file"},
      {"another container", output("AVI", good, 10000000000), "is not a Matroska file"},
      {"a track lost",
       output("Matroska", R"({"id":0,"type":"video","properties":{"codec_id":"V_MPEG4/ISO/AVC"}})", 10000000000),
       "has 1 tracks where its input has 2"},
      {"another codec",
       output("Matroska",
              R"({"id":0,"type":"video","properties":{"codec_id":"V_MPEG4/ISO/AVC"}},)"
              R"({"id":1,"type":"audio","properties":{"codec_id":"A_DTS"}})",
              10000000000),
       "has track 2 in A_DTS where its input has A_AC3"},
      {"cut short", output("Matroska", good, 4000000000),
       "lasts 4.000 s where 9.500 s to 10.500 s were expected"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(OutputMismatch(input, 0, c.output, 9500000000, 10500000000), c.mismatch) << c.name;
  }
  // Without a duration in either listing, the length is not judged.
  TrackListing noDuration = output("Matroska", good, 1);
  // Removing the duration from the output alone is enough to skip the length check, though the
  // input still has one.
  noDuration.duration.reset();
  EXPECT_EQ(OutputMismatch(input, 0, noDuration, 9500000000, 10500000000), "");
}

TEST(MkvmergeInvocationTest, FirstTimestampAndFrameTimesAreReadAsMkvtoolnixWritesThem) {
  // minimum_timestamp of the first video track becomes its first timestamp: 464000000 ns, the 464
  // ms that opens the list below.
  const TrackListing listing = ReadTrackListing(
      R"({"tracks":[{"id":0,"type":"video","properties":{"default_duration":41708333,"minimum_timestamp":464000000}}]})");
  ASSERT_TRUE(listing.firstVideo);
  EXPECT_EQ(listing.firstVideo->firstTimestamp, 464000000u);

  // Lines may end in LF or CR LF; the v2 header is required, a header with no lines gives an empty
  // list, and one non-number or a value that overflows a double (1e999) refuses the whole list.
  EXPECT_EQ(ReadTimestampList("# timestamp format v2\n464\n505.708\r\n547.5\n"),
            (std::vector<double>{464, 505.708, 547.5}));
  EXPECT_EQ(ReadTimestampList("# timestamp format v2\n"), std::vector<double>{});
  for (const char* broken : {"", "464\n505\n", "# timestamp format v2\n464\nx\n", "# timestamp format v2\n1e999\n"}) {
    EXPECT_FALSE(ReadTimestampList(broken)) << broken;
  }

  // 1000 / 23.976 is about 41.7084 ms, so the gap limit is about 62.56 ms: 104 - 42 = 62 stays
  // under it, while 1042 - 42 = 1000 is a gap; an empty list has none.
  const double film = FrameMilliseconds("23.976");
  EXPECT_NEAR(film, 41.7084, 0.0001);
  EXPECT_FALSE(HasGaps({0, 42, 83, 125}, film));
  EXPECT_FALSE(HasGaps({0, 42, 104}, film)) << "a frame late by less than half a frame";
  EXPECT_TRUE(HasGaps({0, 42, 1042}, film));
  EXPECT_FALSE(HasGaps({}, film));

  // At 25 frames a second a frame lasts 40 ms, so three frames from 500 give 500, 540 and 580,
  // each with six decimals and a CR LF ending.
  EXPECT_EQ(ShiftedTimecodeFileContents("25.000", 500, 3),
            "# timestamp format v2\r\n500.000000\r\n540.000000\r\n580.000000\r\n");
  // The folder and the .exe extension of the mkvmerge path are kept; only the base name changes.
  EXPECT_EQ(MkvextractBeside("/usr/bin/mkvmerge"), "/usr/bin/mkvextract");
  EXPECT_EQ(MkvextractBeside("C:\\MKVToolNix\\mkvmerge.exe"), "C:\\MKVToolNix\\mkvextract.exe");
  // The input is shielded as for mkvmerge, --quiet comes first, and the output is joined to the
  // track ID as "1:t.txt".
  EXPECT_EQ(ExtractTimestampsCommand("/bin/mkvextract", "-in.mkv", 1, "t.txt").arguments,
            (std::vector<std::string>{"/bin/mkvextract", "--quiet", "./-in.mkv", "timestamps_v2", "1:t.txt"}));
}

TEST(MkvmergeInvocationTest, EachTracksEndIsReadFromItsStatisticsTag) {
  // libav writes a track's end as its duration; mkvmerge wrote the time
  // from the track's first timestamp.
  const auto listing = [](const std::string& writer) {
    return ReadTrackListing(
        R"({"container":{"recognized":true,"type":"Matroska","properties":{"writing_application":")" + writer +
        R"("}},"tracks":[)"
        R"({"id":0,"type":"video","codec":"AVC","properties":{"minimum_timestamp":2005000000,)"
        R"("tag_duration":"00:00:08.005000000"}},)"
        R"({"id":1,"type":"audio","codec":"AC-3","properties":{"minimum_timestamp":0,)"
        R"("tag_duration":"00:00:06.016000000"}},)"
        R"({"id":2,"type":"audio","codec":"AC-3","properties":{"tag_duration":"soon"}}]})");
  };
  const TrackListing byLibav = listing("Lavf59.27.100");
  ASSERT_EQ(byLibav.tracks.size(), 3u);
  EXPECT_EQ(byLibav.tracks[0].end, 8005000000u);
  EXPECT_EQ(byLibav.tracks[1].end, 6016000000u);
  EXPECT_EQ(byLibav.tracks[2].end, std::nullopt);
  const TrackListing byMkvmerge = listing("mkvmerge v40.0.0 ('Old Town Road + Pony') 64-bit");
  EXPECT_EQ(byMkvmerge.tracks[0].end, 10010000000u);
  EXPECT_EQ(byMkvmerge.tracks[1].end, 6016000000u);
}

TEST(MkvmergeInvocationTest, TagDurationsAreReadOnlyInTheirOwnForm) {
  struct Case {
    const char* text;
    std::optional<uint64_t> nanoseconds;
  };
  // Hours take up to six digits, and 999999:59:59.999999999 is 3599999999.999999999 s, still
  // inside uint64_t; seven hour digits, minutes or seconds of 60, more than nine fraction digits
  // or none after the point, only two fields, a trailing blank or a sign are refused.
  const Case cases[] = {
      {"00:00:08.005000000", 8005000000u},
      {"01:02:03.5", 3723500000000u},
      {"123:00:00", 442800000000000u},
      {"999999:59:59.999999999", 3599999999999999999u},
      {"0:0:1", 1000000000u},
      {"00:60:00.000", std::nullopt},
      {"00:00:60", std::nullopt},
      {"1000000:00:00", std::nullopt},
      {"00:00:01.0000000001", std::nullopt},
      {"00:00:01.", std::nullopt},
      {"00:00", std::nullopt},
      {"00:00:01 ", std::nullopt},
      {"-1:00:00", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadTagDuration(c.text), c.nanoseconds);
  }
}

TEST(MkvmergeInvocationTest, TimecodeFileIsByteExactForEveryRate) {
  // A six-character rate gives 22 bytes of header line, 7 of "assume ", 6 of rate and 2 of CR LF,
  // 37 in all; a shorter rate such as "50" is written as given, not padded.
  for (const char* rate : {"23.976", "25.000", "29.970"}) {
    const std::string contents = TimecodeFileContents(rate);
    EXPECT_EQ(contents, std::string("# timecode format v1\r\nassume ") + rate + "\r\n");
    EXPECT_EQ(contents.size(), 37u) << rate;
  }
  EXPECT_EQ(TimecodeFileContents("50"), "# timecode format v1\r\nassume 50\r\n");
}

TEST(MkvmergeInvocationTest, TimecodeFileNameReplacesTheOutputsExtension) {
  // Only the last extension is replaced and a name without one gets the suffix appended; a path
  // with a folder must agree with ReplaceExtension.
  EXPECT_EQ(TimecodeFileName("movie.mkv"), "movie.24p.txt");
  EXPECT_EQ(TimecodeFileName("movie.new.mkv"), "movie.new.24p.txt");
  EXPECT_EQ(TimecodeFileName("movie"), "movie.24p.txt");
  const std::string inFolder = std::string("films") + "/" + "movie.mkv";
  EXPECT_EQ(TimecodeFileName(inFolder), ReplaceExtension(inFolder, ".24p.txt"));
}

}  // namespace
}  // namespace quorvex
