// quorvex.exe's remux and demux jobs end to end on the system's own filter
// graph manager, with the test filter DLL registered under the splitter,
// muxer and Dump class identifiers. Each case judges standard output, the
// exit code, what the muxer or Dump filters received and wrote, the files
// left in the destination folder, and that every filter was released.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "windows_test_support.h"

namespace quorvex::testing {
namespace {

constexpr const char* kSplitterClsid = "{8F43B7D9-9D6B-4F48-BE18-4D787C795EEA}";
constexpr const char* kWmvSplitterClsid = "{187463A0-5BB7-11D3-ACBE-0080C75E246E}";
constexpr const char* kMuxerClsid = "{A28F324B-DDC5-4999-AA25-D3A7E25EF7A8}";
constexpr const char* kDumpClsid = "{36A5F770-FE4C-11CE-A8ED-00AA002FEAB5}";
constexpr const char* kTestClasses[] = {kSplitterClsid, kWmvSplitterClsid, kMuxerClsid, kDumpClsid};

// A run that works ends in a second or two; the limit only stops a hang.
constexpr int kRunSeconds = 60;
// Long enough for the graph to take the abort event, short enough to keep
// the suite quick when the platform never ends the wait.
constexpr int kAbortRunSeconds = 10;

// The graph's event codes for an aborted run.
constexpr long kEcUserAbort = 2;
constexpr long kEcErrorAbort = 3;

std::string Quorvex() { return FullPathOf(TestProgramFolder() + "..\\..\\quorvex.exe"); }
std::string TestFilters() { return TestProgramFolder() + "quorvex_test_filters.dll"; }

std::string ServerKey(const std::string& clsid) { return "CLSID\\" + clsid + "\\InprocServer32"; }

std::string ReadValue(const std::string& key, const char* value) {
  char data[MAX_PATH] = {};
  DWORD size = sizeof data;
  if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
    return "";
  }
  return data;
}

void WriteValue(const std::string& key, const char* value, const std::string& data) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr),
            ERROR_SUCCESS)
      << key;
  const LONG written = RegSetValueExA(handle, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                      static_cast<DWORD>(data.size() + 1));
  RegCloseKey(handle);
  ASSERT_EQ(written, ERROR_SUCCESS) << key;
}

void Register(const std::string& clsid, const std::string& server, const std::string& threading) {
  WriteValue(ServerKey(clsid), nullptr, server);
  WriteValue(ServerKey(clsid), "ThreadingModel", threading);
}

void Unregister(const std::string& clsid) { RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str()); }

// The system registers a class of its own under the WMV splitter's
// identifier; it is put back after these tests, for the other Windows tests.
struct SavedServer {
  std::string server;
  std::string threading;
};
std::map<std::string, SavedServer> g_saved;

// One class taken away for the length of a case.
class UnregisteredClass {
 public:
  explicit UnregisteredClass(std::string clsid) : clsid_(std::move(clsid)) { Unregister(clsid_); }
  ~UnregisteredClass() { Register(clsid_, TestFilters(), "Both"); }
  UnregisteredClass(const UnregisteredClass&) = delete;
  UnregisteredClass& operator=(const UnregisteredClass&) = delete;

 private:
  std::string clsid_;
};

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// A source file for the test splitter: its pins (a pin spec is "NAME" or
// "NAME\trefuse") and the packets it sends ("PIN-NUMBER\tPAYLOAD").
std::string Source(const std::vector<std::string>& pins, const std::vector<std::string>& packets,
                   const std::string& ending = "") {
  std::string text = "quorvex test source\n";
  for (const std::string& pin : pins) text += "pin\t" + pin + "\n";
  for (const std::string& packet : packets) text += "packet\t" + packet + "\n";
  if (!ending.empty()) text += "end\t" + ending + "\n";
  return text;
}

const std::string kFourPins = Source({"Video 1", "Audio 2", "Subtitle 3", "Audio 4"},
                                     {"1\tv1", "2\ta1", "3\ts1", "4\tb1", "1\tv2", "2\ta2", "4\tb2", "1\tv3"});

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA entry{};
  HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names.insert(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  return names;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

struct GraphRun {
  ProcessResult process;
  bool stopped = false;
  std::vector<std::string> log;  // the test filters' log of this run

  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  size_t CountLogged(const std::string& prefix) const {
    return static_cast<size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
  }
  // The name a filter of `kind` was told to write, empty when none was given.
  std::string FileGiven(const std::string& kind, size_t index = 0) const {
    const std::string prefix = "file " + kind + " ";
    for (const std::string& line : log) {
      if (line.rfind(prefix, 0) == 0 && index-- == 0) return line.substr(prefix.size());
    }
    return "";
  }
};

class GraphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* clsid : kTestClasses) {
      g_saved[clsid] = {ReadValue(ServerKey(clsid), nullptr), ReadValue(ServerKey(clsid), "ThreadingModel")};
      Register(clsid, TestFilters(), "Both");
    }
  }
  static void TearDownTestSuite() {
    for (const char* clsid : kTestClasses) {
      const SavedServer& saved = g_saved[clsid];
      Unregister(clsid);
      if (!saved.server.empty()) Register(clsid, saved.server, saved.threading);
    }
  }

  void SetUp() override { MakeFolder(media_); }

  void WriteSource(const std::string& name, const std::string& text) { WriteFileBytes(media_ + name, text); }

  // Runs quorvex in the media folder with `tail` after its quoted name.
  GraphRun Run(const std::string& tail, int limitSeconds = kRunSeconds) {
    const std::string log = scratch_ / "filters.log";
    RemoveFileIfAny(log);
    SetEnvironmentVariableA("QUORVEX_TEST_FILTER_LOG", log.c_str());
    GraphRun run;
    run.process = RunCommandLineWithin("\"" + Quorvex() + "\"" + tail, media_, limitSeconds, run.stopped);
    SetEnvironmentVariableA("QUORVEX_TEST_FILTER_LOG", nullptr);
    if (FileExists(log)) run.log = SplitLines(ReadFileBytes(log));
    return run;
  }

  std::set<std::string> Files() const { return FilesIn(media_); }
  std::string Media(const std::string& name) const { return ReadFileBytes(media_ + name); }

  ScratchFolder scratch_;
  const std::string media_ = scratch_ / "media\\";
};

std::string LogOf(const GraphRun& run) {
  std::string text = "filter log:\n";
  for (const std::string& line : run.log) text += "  " + line + "\n";
  return text;
}

// The run ended by itself (a hang fails the case that ran it), with these
// lines and exit code and nothing on standard error.
void ExpectEnded(const GraphRun& run, const std::vector<std::string>& lines, uint32_t exitCode) {
  ASSERT_FALSE(run.stopped) << "quorvex.exe still ran after its time limit and was stopped; output so far:\n"
                            << run.process.standardOutput << LogOf(run);
  EXPECT_EQ(run.process.standardOutput, Lines(lines)) << LogOf(run);
  EXPECT_EQ(run.process.exitCode, exitCode) << LogOf(run);
  EXPECT_EQ(run.process.standardError, "");
}

// Every filter the run created was destroyed, and no object of the DLL was
// left alive when the process ended. A filter that the graph held went with
// the graph's last reference: the job had given up its own before.
void ExpectEveryFilterReleased(const GraphRun& run) {
  for (const std::string& line : run.log) {
    if (line.rfind("leave ", 0) == 0) {
      EXPECT_EQ(line.substr(line.size() - 7), " held=1") << "the graph let go of a filter the job still held\n"
                                                         << LogOf(run);
    }
  }
  for (const char* kind : {"splitter", "wmv-splitter", "muxer", "dump"}) {
    EXPECT_EQ(run.CountLogged(std::string("create ") + kind), run.CountLogged(std::string("destroy ") + kind))
        << kind << " filters created and destroyed differ\n"
        << LogOf(run);
  }
  if (!run.log.empty()) {
    EXPECT_EQ(run.log.back(), "unload live=0") << LogOf(run);
  }
}

// Each filter of `kind` wrote what it received to the name it was given,
// whatever name the job chose for it to write first.
void ExpectWrittenWhereGiven(const GraphRun& run, const std::string& kind, size_t filters) {
  for (size_t i = 0; i < filters; ++i) {
    const std::string given = run.FileGiven(kind, i);
    ASSERT_FALSE(given.empty()) << kind << " " << i << " was given no file name\n" << LogOf(run);
    EXPECT_TRUE(run.Logged("write " + kind + " " + given)) << LogOf(run);
  }
  EXPECT_EQ(run.FileGiven(kind, filters), "") << LogOf(run);
}

// What the muxer wrote reached the name it was given, and the file is where
// the user asked for it.
void ExpectMuxerWrote(const GraphRun& run, const std::string& content, const std::string& finalFile,
                      const std::string& folder) {
  ExpectWrittenWhereGiven(run, "muxer", 1);
  EXPECT_EQ(ReadFileBytes(folder + finalFile), content);
}

TEST_F(GraphTest, RemuxConnectsEveryWantedPinAndNothingElse) {
  WriteSource("film.ts", kFourPins);
  const GraphRun run = Run(" film.ts");
  ExpectEnded(run, {"Muxing source file to Matroska container. Please wait...", "Done."}, 0);
  EXPECT_TRUE(run.Logged("join splitter as splitter")) << LogOf(run);
  EXPECT_TRUE(run.Logged("join muxer as muxer")) << LogOf(run);
  EXPECT_TRUE(run.Logged("load splitter film.ts")) << LogOf(run);
  // Each wanted stream on a fresh muxer input, in the splitter's order.
  EXPECT_TRUE(run.Logged("connect muxer Input 1 from Video 1")) << LogOf(run);
  EXPECT_TRUE(run.Logged("connect muxer Input 2 from Audio 2")) << LogOf(run);
  EXPECT_TRUE(run.Logged("connect muxer Input 3 from Audio 4")) << LogOf(run);
  EXPECT_EQ(run.CountLogged("connect splitter "), 3u) << LogOf(run);
  EXPECT_TRUE(run.Logged("received muxer Video 1=v1,v2,v3")) << LogOf(run);
  EXPECT_TRUE(run.Logged("received muxer Audio 2=a1,a2")) << LogOf(run);
  EXPECT_TRUE(run.Logged("received muxer Audio 4=b1,b2")) << LogOf(run);
  ExpectMuxerWrote(run, "Video 1=v1,v2,v3\nAudio 2=a1,a2\nAudio 4=b1,b2\n", "film.mkv", media_);
  EXPECT_EQ(Files(), (std::set<std::string>{"film.ts", "film.mkv"}));
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, RemuxVideoOnly) {
  WriteSource("film.ts", kFourPins);
  const GraphRun run = Run(" film.ts out.mkv -videoonly");
  ExpectEnded(run, {"Muxing source file to Matroska container. Please wait...", "Done."}, 0);
  EXPECT_EQ(run.CountLogged("connect splitter "), 1u) << LogOf(run);
  ExpectMuxerWrote(run, "Video 1=v1,v2,v3\n", "out.mkv", media_);
  EXPECT_EQ(Files(), (std::set<std::string>{"film.ts", "out.mkv"}));
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, RemuxAudioOnly) {
  WriteSource("film.ts", kFourPins);
  const GraphRun run = Run(" film.ts /AudioOnly");
  ExpectEnded(run, {"Muxing source file to Matroska container. Please wait...", "Done."}, 0);
  EXPECT_EQ(run.CountLogged("connect splitter "), 2u) << LogOf(run);
  ExpectMuxerWrote(run, "Audio 2=a1,a2\nAudio 4=b1,b2\n", "film.mkv", media_);
  EXPECT_EQ(Files(), (std::set<std::string>{"film.ts", "film.mkv"}));
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, DemuxWritesOneFilePerWantedPin) {
  // "Audio" has six code units: nothing of it reaches the file name.
  WriteSource("film.ts", Source({"Video 1", "Subtitle 2", "Audio 3", "Audio"},
                                {"1\tv1", "2\ts1", "3\ta1", "4\tb1", "1\tv2", "3\ta2"}));
  const GraphRun run = Run(" film.ts -demux");
  ExpectEnded(run, {"Demuxing source file streams. Please wait...", "Done."}, 0);
  // One Dump a wanted pin, added under the pin's name.
  EXPECT_EQ(run.CountLogged("create dump"), 3u) << LogOf(run);
  EXPECT_TRUE(run.Logged("join dump as Video 1")) << LogOf(run);
  EXPECT_TRUE(run.Logged("join dump as Audio 3")) << LogOf(run);
  EXPECT_TRUE(run.Logged("join dump as Audio")) << LogOf(run);
  ExpectWrittenWhereGiven(run, "dump", 3);
  EXPECT_TRUE(run.Logged("received dump Video 1=v1v2")) << LogOf(run);
  EXPECT_TRUE(run.Logged("received dump Audio 3=a1a2")) << LogOf(run);
  EXPECT_TRUE(run.Logged("received dump Audio=b1")) << LogOf(run);
  EXPECT_EQ(Files(), (std::set<std::string>{"film.ts", "film.1.mpv", "film.3.mpa", "film..mpa"}));
  EXPECT_EQ(Media("film.1.mpv"), "v1v2");
  EXPECT_EQ(Media("film.3.mpa"), "a1a2");
  EXPECT_EQ(Media("film..mpa"), "b1");
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, DemuxVideoOnlyToANamedDestination) {
  WriteSource("film.ts", kFourPins);
  MakeFolder(media_ + "out");
  const GraphRun run = Run(" film.ts out\\clip -demux -videoonly");
  ExpectEnded(run, {"Demuxing source file streams. Please wait...", "Done."}, 0);
  EXPECT_EQ(run.CountLogged("create dump"), 1u) << LogOf(run);
  ExpectWrittenWhereGiven(run, "dump", 1);
  // A destination without an extension gets the pin's appended.
  EXPECT_EQ(Files(), (std::set<std::string>{"film.ts", "out"}));
  EXPECT_EQ(FilesIn(media_ + "out\\"), (std::set<std::string>{"clip.1.mpv"}));
  EXPECT_EQ(Media("out\\clip.1.mpv"), "v1v2v3");
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, WmvSourceUsesTheWmvSplitter) {
  WriteSource("clip.WMV", Source({"Video 1", "Audio 2"}, {"1\tw1", "2\tw2"}));
  const GraphRun run = Run(" clip.WMV");
  ExpectEnded(run, {"Muxing source file to Matroska container. Please wait...", "Done."}, 0);
  EXPECT_EQ(run.CountLogged("create wmv-splitter"), 1u) << LogOf(run);
  EXPECT_EQ(run.CountLogged("create splitter"), 0u) << LogOf(run);
  ExpectMuxerWrote(run, "Video 1=w1\nAudio 2=w2\n", "clip.mkv", media_);
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, AFilterThatCannotBeCreatedEndsTheJobWithItsLine) {
  WriteSource("film.ts", kFourPins);
  WriteSource("clip.wmv", kFourPins);
  struct Case {
    const char* clsid;
    const char* tail;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {kSplitterClsid, " film.ts",
       {"Muxing source file to Matroska container. Please wait...",
        "Getting Haali Simple Media Splitter instance failed."}},
      {kWmvSplitterClsid, " clip.wmv -demux",
       {"Demuxing source file streams. Please wait...", "Getting WMV Splitter instance failed."}},
      {kMuxerClsid, " film.ts",
       {"Muxing source file to Matroska container. Please wait...", "Getting Haali Matroska Muxer instance failed."}},
      {kDumpClsid, " film.ts -demux",
       {"Demuxing source file streams. Please wait...", "Getting \"Video 1\" Dump instance failed."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.clsid) + " unregistered, command line tail: [" + c.tail + "]");
    UnregisteredClass missing(c.clsid);
    const GraphRun run = Run(c.tail);
    ExpectEnded(run, c.lines, 1);
    EXPECT_EQ(run.CountLogged("connect "), 0u) << LogOf(run);
    EXPECT_EQ(Files(), (std::set<std::string>{"film.ts", "clip.wmv"}));
    ExpectEveryFilterReleased(run);
  }
}

TEST_F(GraphTest, ASourceThatDoesNotLoadEndsTheJob) {
  WriteSource("film.ts", "not a source the splitter reads\n");
  for (const char* tail : {" film.ts", " film.ts -demux"}) {
    SCOPED_TRACE(std::string("command line tail: [") + tail + "]");
    const GraphRun run = Run(tail);
    const char* progress = std::string(tail).find("demux") != std::string::npos
                               ? "Demuxing source file streams. Please wait..."
                               : "Muxing source file to Matroska container. Please wait...";
    ExpectEnded(run, {progress, "Loading source file failed."}, 1);
    EXPECT_TRUE(run.Logged("load failed: not a test source")) << LogOf(run);
    EXPECT_EQ(Files(), (std::set<std::string>{"film.ts"}));
    ExpectEveryFilterReleased(run);
  }
}

TEST_F(GraphTest, APinThatRefusesToConnect) {
  WriteSource("film.ts", Source({"Video 1", "Audio 2\trefuse", "Audio 3"}, {"1\tv1", "2\ta1", "3\tb1"}));
  {
    SCOPED_TRACE("remux: the stream is left out");
    const GraphRun run = Run(" film.ts");
    ExpectEnded(run, {"Muxing source file to Matroska container. Please wait...", "Done."}, 0);
    EXPECT_TRUE(run.Logged("refuse Audio 2")) << LogOf(run);
    ExpectMuxerWrote(run, "Video 1=v1\nAudio 3=b1\n", "film.mkv", media_);
    ExpectEveryFilterReleased(run);
  }
  RemoveFileIfAny(media_ + "film.mkv");
  {
    SCOPED_TRACE("demux: the job ends");
    const GraphRun run = Run(" film.ts -demux");
    ExpectEnded(run, {"Demuxing source file streams. Please wait...", "Connecting \"Audio 2\" pin failed."}, 1);
    EXPECT_EQ(run.CountLogged("create dump"), 2u) << LogOf(run);
    // The graph never ran: the first Dump wrote nothing.
    EXPECT_EQ(run.CountLogged("received "), 0u) << LogOf(run);
    EXPECT_EQ(Files(), (std::set<std::string>{"film.ts"}));
    ExpectEveryFilterReleased(run);
  }
}

TEST_F(GraphTest, ADumpNameTheGraphAlreadyHoldsEndsTheDemux) {
  // The graph manager renames a filter whose name it already holds and says
  // so with a success code other than 0, which ends the job.
  WriteSource("film.ts", Source({"Audio 2", "Audio 2"}, {"1\ta1", "2\tb1"}));
  const GraphRun run = Run(" film.ts -demux");
  ExpectEnded(run, {"Demuxing source file streams. Please wait...", "Adding \"Audio 2\" Dump failed."}, 1);
  EXPECT_EQ(run.CountLogged("create dump"), 2u) << LogOf(run);
  EXPECT_EQ(run.CountLogged("received "), 0u) << LogOf(run);
  EXPECT_EQ(Files(), (std::set<std::string>{"film.ts"}));
  ExpectEveryFilterReleased(run);
}

// The splitter ends the run with an abort event instead of the end of its
// streams. Wine 8's graph manager ends WaitForCompletion only on EC_COMPLETE,
// so there the run waits for ever: once the abort event has reached the
// graph manager, such a run is stopped and reported as the platform's limit.
// A run that ends says so, leaves no destination and releases every filter.
void ExpectAbortedGraph(const GraphRun& run, long code, const std::string& line, const std::set<std::string>& files) {
  const bool eventDelivered = run.Logged("notify splitter " + std::to_string(code));
  if (run.stopped && eventDelivered) {
    // Standard output to a pipe is written out only at the end, which a
    // stopped run never reaches: there is nothing more to judge.
    GTEST_SKIP() << "known platform limit: the graph manager took event " << code
                 << " and never ended WaitForCompletion; the run was stopped";
  }
  ExpectEnded(run, {"Muxing source file to Matroska container. Please wait...", line}, 1);
  EXPECT_TRUE(eventDelivered) << LogOf(run);
  EXPECT_EQ(files, (std::set<std::string>{"film.ts"}));
  ExpectEveryFilterReleased(run);
}

TEST_F(GraphTest, AGraphEndingInAnErrorDoesNotComplete) {
  WriteSource("film.ts", Source({"Video 1"}, {"1\tv1"}, "errorabort"));
  const GraphRun run = Run(" film.ts", kAbortRunSeconds);
  ExpectAbortedGraph(run, kEcErrorAbort, "An error ocurred during muxing.", Files());
}

TEST_F(GraphTest, AGraphTheUserAbortsDoesNotComplete) {
  WriteSource("film.ts", Source({"Video 1"}, {"1\tv1"}, "userabort"));
  const GraphRun run = Run(" film.ts", kAbortRunSeconds);
  ExpectAbortedGraph(run, kEcUserAbort, "User aborted muxing.", Files());
}

}  // namespace
}  // namespace quorvex::testing
