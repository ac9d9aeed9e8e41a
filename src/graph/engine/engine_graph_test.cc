// The engine's objects driven through the graph interface, as the remux and
// demux jobs drive them, on small files made with ffmpeg.
#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "graph/com_ptr.h"
#include "graph/demux_job.h"
#include "graph/engine/engine_class_factory.h"
#include "graph/remux_job.h"
#include "platform/testing/in_memory_media_files.h"
#include "platform/testing/manual_interrupts.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"
#include "posix_test_support.h"
#include "text/conversions.h"

namespace quorvex {
namespace {

namespace fs = std::filesystem;
using test_support::RunFfmpeg;
using test_support::ScratchDirectory;

// Runs the engine over real files on disk, made once with ffmpeg, and drives the filters through
// the graph interfaces.
class EngineGraphTest : public ::testing::Test {
 protected:
  // The fixtures are built once for the whole suite and shared read-only; each test writes only
  // under its own work_.
  static void SetUpTestSuite() {
    fixtures_ = std::make_unique<ScratchDirectory>();
    // Video, AAC, Blu-ray LPCM, AC-3 and SMPTE 302M audio (which Matroska
    // cannot hold).
    RunFfmpeg({"-f",
               "lavfi",
               "-i",
               "testsrc2=duration=1:size=96x64:rate=25",
               "-f",
               "lavfi",
               "-i",
               "sine=duration=1:sample_rate=48000",
               "-map",
               "0:v",
               "-map",
               "1:a",
               "-map",
               "1:a",
               "-map",
               "1:a",
               "-map",
               "1:a",
               "-c:v",
               "libx264",
               "-c:a:0",
               "aac",
               "-c:a:1",
               "pcm_bluray",
               "-c:a:2",
               "ac3",
               "-c:a:3",
               "s302m",
               "-ac:a:3",
               "2",
               "-strict",
               "-2",
               "-mpegts_m2ts_mode",
               "1",
               "-f",
               "mpegts",
               (*fixtures_) / "movie.ts"});
    // A file that exists but is not media, for the splitter to refuse.
    std::ofstream((*fixtures_) / "notes.txt") << "not media at all\n";
    // An existing file of zero bytes, also to be refused.
    std::ofstream((*fixtures_) / "empty.ts");
    // Far more than a pipe holds, once muxed.
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=duration=20:size=96x64:rate=25", "-c:v", "libx264", "-g", "25", "-f",
               "mpegts", (*fixtures_) / "long.ts"});
  }
  static void TearDownTestSuite() { fixtures_.reset(); }

  // Paths are widened because the graph interfaces take UTF-16 names.
  static std::u16string Fixture(const std::string& name) { return WidenText((*fixtures_) / name); }
  std::u16string Output(const std::string& name) const { return WidenText(work_ / name); }

  // A failed creation fails the test but still returns the empty pointer.
  template <class T>
  ComPtr<T> Create(const Guid& clsid) {
    ComPtr<T> object;
    EXPECT_EQ(CreateInstanceOf(*factory_, clsid, object), kOk);
    return object;
  }

  // Collects every pin in the filter's enumeration order.
  static std::vector<ComPtr<IPin>> Pins(IBaseFilter* filter) {
    ComPtr<IEnumPins> pins;
    EXPECT_EQ(filter->EnumPins(pins.Put()), kOk);
    std::vector<ComPtr<IPin>> result;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.Put(), nullptr) == kOk) result.push_back(pin);
    return result;
  }

  // QueryPinInfo hands back a reference to the owning filter; adopting it releases that reference
  // when NameOf returns. The name is read from a fixed-size field of kMaxPinName.
  static std::u16string NameOf(IPin* pin) {
    TPinInfo info;
    EXPECT_EQ(pin->QueryPinInfo(&info), kOk);
    ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
    return FixedWideText(info.achName, kMaxPinName);
  }

  // Asks for the splitter's file source interface and loads the file with no media type given.
  static HResult Load(IBaseFilter* splitter, const std::u16string& file) {
    ComPtr<IFileSourceFilter> source;
    EXPECT_EQ(QueryInterfaceFor(splitter, source), kOk);
    return source->Load(file.c_str(), nullptr);
  }

  static HResult SetFileName(IBaseFilter* sink, const std::u16string& file) {
    ComPtr<IFileSinkFilter> target;
    EXPECT_EQ(QueryInterfaceFor(sink, target), kOk);
    return target->SetFileName(file.c_str(), nullptr);
  }

  // Connects to the last pin of a fresh enumeration, as the remux job does.
  static HResult ConnectToMuxer(IPin* pin, IBaseFilter* muxer) {
    // The muxer always has one free pin, its last, so a new enumeration's back() is the one to
    // connect.
    return pin->Connect(Pins(muxer).back().Get(), nullptr);
  }

  // Starts the graph, waits with no timeout for it to finish, and returns the completion code.
  static int32_t RunToEnd(IGraphBuilder* graph) {
    ComPtr<IMediaControl> control;
    ComPtr<IMediaEvent> events;
    EXPECT_EQ(QueryInterfaceFor(graph, control), kOk);
    EXPECT_EQ(QueryInterfaceFor(graph, events), kOk);
    EXPECT_EQ(control->Run(), kOk);
    int32_t code = 0;
    EXPECT_EQ(events->WaitForCompletion(kInfiniteTimeout, &code), kOk);
    return code;
  }

  // Starts the graph without waiting, for tests where Run itself is expected to fail.
  static HResult Run(IGraphBuilder* graph) {
    ComPtr<IMediaControl> control;
    EXPECT_EQ(QueryInterfaceFor(graph, control), kOk);
    return control->Run();
  }

  static std::unique_ptr<ScratchDirectory> fixtures_;
  RecordingReporter reporter_;
  // Built on the real file system and interrupts, with no progress terminal and no staged outputs,
  // so files are written under their destinations' own names.
  std::unique_ptr<ClassFactory> factory_ =
      CreateEngineClassFactory(EngineServices{SystemMediaFiles(), SystemInterrupts(), reporter_, nullptr, nullptr});
  // A fresh scratch directory for each test's outputs.
  ScratchDirectory work_;
};

std::unique_ptr<ScratchDirectory> EngineGraphTest::fixtures_;

// A pin's interface identifier is no class, so the factory must refuse it.
TEST_F(EngineGraphTest, UnknownClassIsNotRegistered) {
  ComPtr<IBaseFilter> nothing;
  EXPECT_EQ(CreateInstanceOf(*factory_, kIidPin, nothing), kClassNotRegistered);
}

// Filter names must be unique within a graph.
TEST_F(EngineGraphTest, AddFilterAnswersDuplicateNameForANameInUse) {
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
  ComPtr<IBaseFilter> first = Create<IBaseFilter>(kClsidDump);
  ComPtr<IBaseFilter> second = Create<IBaseFilter>(kClsidDump);
  EXPECT_EQ(graph->AddFilter(first.Get(), u"Video 1"), kOk);
  EXPECT_EQ(graph->AddFilter(second.Get(), u"Video 1"), kDuplicateName);
}

// Refused inputs: a text file, an empty file, a directory and a missing path. None of them leaves
// any pin behind.
TEST_F(EngineGraphTest, SplitterRefusesWhatIsNotMedia) {
  for (const std::u16string& file :
       {Fixture("notes.txt"), Fixture("empty.ts"), WidenText(fixtures_->path().string()), Fixture("missing.ts")}) {
    ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
    EXPECT_NE(Load(splitter.Get(), file), kOk) << NarrowText(file);
    EXPECT_TRUE(Pins(splitter.Get()).empty());
  }
  ComPtr<IBaseFilter> wmv = Create<IBaseFilter>(kClsidWmvSplitter);
  EXPECT_NE(Load(wmv.Get(), Fixture("movie.ts")), kOk);  // ASF only
}

// Pins are named by kind and numbered across all streams in stream order, so the first audio is
// Audio 2.
TEST_F(EngineGraphTest, SplitterPinsFollowTheStreamOrder) {
  ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
  ASSERT_EQ(Load(splitter.Get(), Fixture("movie.ts")), kOk);
  std::vector<std::u16string> names;
  for (const ComPtr<IPin>& pin : Pins(splitter.Get())) names.push_back(NameOf(pin.Get()));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Video 1", u"Audio 2", u"Audio 3", u"Audio 4", u"Audio 5"}));
  ComPtr<IPin> found;
  EXPECT_EQ(splitter->FindPin(u"Audio 3", found.Put()), kOk);
}

// The muxer starts with a single pin and gains one with each connection. Four streams connect
// without any report. SMPTE 302M is refused with one reported line, and its refusal adds no pin:
// four connections leave Input 5 free.
TEST_F(EngineGraphTest, MuxerKeepsOneFreePinAndRefusesWhatItCannotHold) {
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
  ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
  ComPtr<IBaseFilter> muxer = Create<IBaseFilter>(kClsidHaaliMuxer);
  ASSERT_EQ(graph->AddFilter(splitter.Get(), u"splitter"), kOk);
  ASSERT_EQ(graph->AddFilter(muxer.Get(), u"muxer"), kOk);
  ASSERT_EQ(Load(splitter.Get(), Fixture("movie.ts")), kOk);
  ASSERT_EQ(SetFileName(muxer.Get(), Output("movie.mkv")), kOk);
  const std::vector<ComPtr<IPin>> pins = Pins(splitter.Get());

  ASSERT_EQ(Pins(muxer.Get()).size(), 1u);
  EXPECT_EQ(NameOf(Pins(muxer.Get()).back().Get()), u"Input 1");
  EXPECT_EQ(ConnectToMuxer(pins[0].Get(), muxer.Get()), kOk);
  EXPECT_EQ(ConnectToMuxer(pins[1].Get(), muxer.Get()), kOk);
  EXPECT_EQ(ConnectToMuxer(pins[2].Get(), muxer.Get()), kOk);  // Blu-ray LPCM, repacked
  EXPECT_EQ(ConnectToMuxer(pins[3].Get(), muxer.Get()), kOk);
  EXPECT_TRUE(reporter_.lines().empty());
  EXPECT_NE(ConnectToMuxer(pins[4].Get(), muxer.Get()), kOk);  // SMPTE 302M
  EXPECT_EQ(reporter_.lines(),
            std::vector<std::string>{"quorvex: Audio 5 (codec s302m) cannot be stored in Matroska; it is left out."});
  std::vector<std::u16string> names;
  for (const ComPtr<IPin>& pin : Pins(muxer.Get())) names.push_back(NameOf(pin.Get()));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Input 1", u"Input 2", u"Input 3", u"Input 4", u"Input 5"}));
  // Neither a connected muxer pin nor a connected splitter pin connects again.
  EXPECT_EQ(pins[4]->Connect(Pins(muxer.Get()).front().Get(), nullptr), kAlreadyConnected);
  EXPECT_EQ(ConnectToMuxer(pins[0].Get(), muxer.Get()), kAlreadyConnected);

  // The refused stream does not stop the run; the four connected ones are muxed.
  EXPECT_EQ(RunToEnd(graph.Get()), kEcComplete);
  EXPECT_GT(fs::file_size(work_ / "movie.mkv"), 0u);
}

// Two ways for Run to fail: a muxer with nothing connected, and a connected muxer whose
// destination folder does not exist.
TEST_F(EngineGraphTest, RunFailsWithoutAnythingToMuxOrWhereNoFileCanBeMade) {
  for (const std::string& destination : {std::string("movie.mkv"), std::string("missing/movie.mkv")}) {
    // Only the destination in a missing folder gets a connection, so each case fails for its own
    // reason.
    const bool connect = destination != "movie.mkv";
    ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
    ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
    ComPtr<IBaseFilter> muxer = Create<IBaseFilter>(kClsidHaaliMuxer);
    ASSERT_EQ(graph->AddFilter(splitter.Get(), u"splitter"), kOk);
    ASSERT_EQ(graph->AddFilter(muxer.Get(), u"muxer"), kOk);
    ASSERT_EQ(Load(splitter.Get(), Fixture("movie.ts")), kOk);
    ASSERT_EQ(SetFileName(muxer.Get(), Output(destination)), kOk);
    if (connect) {
      ASSERT_EQ(ConnectToMuxer(Pins(splitter.Get()).front().Get(), muxer.Get()), kOk);
    }
    EXPECT_NE(Run(graph.Get()), kOk) << destination;
    // In neither case is a file left behind.
    EXPECT_FALSE(fs::exists(work_ / destination)) << destination;
  }
}

// The Dump's destination is the splitter's own source, so Run must fail before writing; the
// unchanged size shows the source was not touched.
TEST_F(EngineGraphTest, RunRefusesToWriteOverItsSource) {
  const fs::path source = work_ / "movie.ts";
  fs::copy_file((*fixtures_) / "movie.ts", source);
  const auto size = fs::file_size(source);
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
  ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
  ComPtr<IBaseFilter> dump = Create<IBaseFilter>(kClsidDump);
  ASSERT_EQ(graph->AddFilter(splitter.Get(), u"splitter"), kOk);
  ASSERT_EQ(graph->AddFilter(dump.Get(), u"Video 1"), kOk);
  ASSERT_EQ(Load(splitter.Get(), WidenText(source.string())), kOk);
  ASSERT_EQ(SetFileName(dump.Get(), WidenText(source.string())), kOk);
  ComPtr<IPin> input;
  ASSERT_EQ(dump->FindPin(u"Input", input.Put()), kOk);
  ASSERT_EQ(Pins(splitter.Get()).front()->Connect(input.Get(), nullptr), kOk);
  EXPECT_NE(Run(graph.Get()), kOk);
  EXPECT_EQ(fs::file_size(source), size);
}

// A graph with a loaded splitter and no sinks has nothing to do and completes at once.
TEST_F(EngineGraphTest, DemuxGraphWithNothingWantedCompletesAtOnce) {
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
  ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
  ASSERT_EQ(graph->AddFilter(splitter.Get(), u"splitter"), kOk);
  ASSERT_EQ(Load(splitter.Get(), Fixture("movie.ts")), kOk);
  EXPECT_EQ(RunToEnd(graph.Get()), kEcComplete);
}

// Writing to /dev/full fails with "no space left on device", so one output of two fails partway
// through the run.
TEST_F(EngineGraphTest, WriteFailureOfOneOutputEndsTheRunWithAnError) {
  // Some sandboxes have no /dev/full, or a plain file of that name.
  if (!fs::is_character_file("/dev/full")) GTEST_SKIP() << "no /dev/full device here";
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
  ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
  ASSERT_EQ(graph->AddFilter(splitter.Get(), u"splitter"), kOk);
  ASSERT_EQ(Load(splitter.Get(), Fixture("movie.ts")), kOk);
  const std::vector<ComPtr<IPin>> pins = Pins(splitter.Get());
  // One Dump writes to a disk that is full: the whole run fails. (Removing
  // what the run wrote is the run's own business, not the engine's.)
  const std::u16string targets[] = {Output("movie.1.mpv"), u"/dev/full"};
  for (size_t i = 0; i < 2; ++i) {
    ComPtr<IBaseFilter> dump = Create<IBaseFilter>(kClsidDump);
    ASSERT_EQ(graph->AddFilter(dump.Get(), NameOf(pins[i].Get()).c_str()), kOk);
    ASSERT_EQ(SetFileName(dump.Get(), targets[i]), kOk);
    ComPtr<IPin> input;
    ASSERT_EQ(dump->FindPin(u"Input", input.Put()), kOk);
    ASSERT_EQ(pins[i]->Connect(input.Get(), nullptr), kOk);
  }
  // One failing output ends the whole run with an error abort, not a completion.
  EXPECT_EQ(RunToEnd(graph.Get()), kEcErrorAbort);
  // The run's failure does not remove the destination it could not write.
  EXPECT_TRUE(fs::exists("/dev/full"));
}

// The muxer writes into a FIFO. Its reader opens the pipe but does not drain it until the
// interrupt has been sent, so the muxer blocks on a full pipe while long.ts is still far from its
// end.
TEST_F(EngineGraphTest, InterruptEndsTheRunAsUserAbortAndLeavesNoFile) {
  // The Matroska file goes into a pipe that nobody drains until the
  // interrupt has come, so the run is surely still going when it does.
  const fs::path pipe = work_.path() / "movie.mkv";
  test_support::MakeFifo(pipe.string());
  std::promise<void> interrupted;
  // The future is moved into the thread; the thread opens the pipe for reading, which lets the
  // muxer's open for writing go ahead.
  std::thread drain([&, held = interrupted.get_future()]() mutable {
    std::ifstream in(pipe, std::ios::binary);
    held.wait();
    in.ignore(std::numeric_limits<std::streamsize>::max());
  });
  ComPtr<IGraphBuilder> graph = Create<IGraphBuilder>(kClsidFilterGraph);
  ComPtr<IBaseFilter> splitter = Create<IBaseFilter>(kClsidHaaliSplitter);
  ComPtr<IBaseFilter> muxer = Create<IBaseFilter>(kClsidHaaliMuxer);
  ASSERT_EQ(graph->AddFilter(splitter.Get(), u"splitter"), kOk);
  ASSERT_EQ(graph->AddFilter(muxer.Get(), u"muxer"), kOk);
  ASSERT_EQ(Load(splitter.Get(), Fixture("long.ts")), kOk);
  ASSERT_EQ(SetFileName(muxer.Get(), WidenText(pipe.string())), kOk);
  ASSERT_EQ(ConnectToMuxer(Pins(splitter.Get()).front().Get(), muxer.Get()), kOk);
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(QueryInterfaceFor(graph.Get(), control), kOk);
  ASSERT_EQ(QueryInterfaceFor(graph.Get(), events), kOk);
  // The result is checked only after the thread has been joined, so a failed ASSERT cannot return
  // while the thread still runs.
  const HResult started = control->Run();
  // To the process, as the terminal sends Ctrl+C, not to one thread.
  ::kill(::getpid(), SIGINT);
  // Letting the pipe drain unblocks the muxer's write so it can see the interrupt.
  interrupted.set_value();
  int32_t code = 0;
  const HResult waited = events->WaitForCompletion(kInfiniteTimeout, &code);
  // The graph and the muxer are released before the join so the pipe's writer closes and the drain
  // reaches end of file; otherwise join could wait forever.
  graph.Reset();
  muxer.Reset();  // closes the pipe, should the muxer still hold it
  drain.join();
  ASSERT_EQ(started, kOk);
  ASSERT_EQ(waited, kOk);
  EXPECT_EQ(code, kEcUserAbort);
  // Nothing was left beside the destination, and the destination, a pipe
  // that is not the run's to delete, is still the pipe it was.
  std::vector<std::string> left;
  // Lists what the run left in the work folder.
  for (const fs::directory_entry& entry : fs::directory_iterator(work_.path())) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"movie.mkv"});
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// The engine over files in memory that fail the ways disks do, driven by
// the remux and demux jobs as the program drives it.
class EngineFaultTest : public ::testing::Test {
 protected:
  // The source is made once in a scratch folder that is deleted at the end of this function. Only
  // its bytes are kept, and every test copies them into its own in-memory file system.
  static void SetUpTestSuite() {
    ScratchDirectory scratch;
    RunFfmpeg({"-f",
               "lavfi",
               "-i",
               "testsrc2=duration=12:size=320x240:rate=25",
               "-f",
               "lavfi",
               "-i",
               "sine=duration=12:sample_rate=48000",
               "-c:v",
               "libx264",
               "-preset",
               "ultrafast",
               "-b:v",
               "2M",
               "-g",
               "25",
               "-c:a",
               "ac3",
               "-f",
               "mpegts",
               scratch / "movie.ts"});
    // Kept as bytes so each test and each table case can put it into a fresh in-memory file
    // system.
    movie_ = std::make_unique<std::string>(test_support::ReadFile(scratch / "movie.ts"));
  }
  static void TearDownTestSuite() { movie_.reset(); }

  // Every test starts with the source and an older Matroska destination, so each test can check
  // whether the old file survived.
  EngineFaultTest() {
    files_.AddDirectory("/media");
    files_.AddFile("/media/movie.ts", *movie_);
    files_.AddFile("/media/movie.mkv", kOldFilm);
  }

  // Runs a remux the way the program does and then concludes it. The result is true only if the
  // job succeeded and the commit succeeded.
  bool Remux(const std::string& destination = "/media/movie.mkv") {
    return Conclude(outputs_, RemuxToMatroska(*factory_, console_.console(), reporter_, u"/media/movie.ts",
                                              WidenText(destination), false, false));
  }
  // As the run ends a job: what succeeded is put in place, the rest goes.
  static bool Conclude(StagedOutputs& outputs, bool succeeded) {
    // Only a successful job commits its staged outputs; a failed commit still counts as failure.
    if (succeeded) return outputs.Commit().ok();
    // A failed job discards everything it staged, leaving the destinations as they were.
    outputs.Discard();
    return false;
  }
  std::vector<std::string> Diagnostics() const { return reporter_.lines(); }

  // The old destination's contents, easy to recognise after a run.
  static constexpr const char* kOldFilm = "last week's film";
  static std::unique_ptr<std::string> movie_;
  InMemoryMediaFiles files_;
  ManualInterrupts interrupts_;
  // Declared after files_ and before factory_: members are built in declaration order, and
  // outputs_ needs files_, as factory_ needs files_, interrupts_, reporter_ and outputs_.
  StagedOutputs outputs_{files_};
  // Cleared for each case of a table, so each case sees only its own lines.
  RecordingReporter reporter_;
  std::unique_ptr<ClassFactory> factory_ =
      CreateEngineClassFactory(EngineServices{files_, interrupts_, reporter_, nullptr, &outputs_});
  RecordingConsole console_;
};

std::unique_ptr<std::string> EngineFaultTest::movie_;

// The destination now holds Matroska, and no staged file is left beside it.
TEST_F(EngineFaultTest, SuccessfulRemuxReplacesTheDestinationAndLeavesNoPartialFile) {
  ASSERT_TRUE(Remux());
  EXPECT_NE(files_.ContentsOf("/media/movie.mkv"), kOldFilm);
  // Every Matroska file begins with the four-byte EBML header identifier.
  EXPECT_EQ(files_.ContentsOf("/media/movie.mkv").substr(0, 4), "\x1A\x45\xDF\xA3");  // EBML
  EXPECT_EQ(files_.Names(), (std::vector<std::string>{"/media", "/media/movie.mkv", "/media/movie.ts"}));
  // After the run, no interrupt watch is left registered.
  EXPECT_EQ(interrupts_.watches(), 0);
}

// A new file that replaces an existing one must be synced before it replaces it, so the old film
// is not lost in a crash. A file with no old one to replace is left to the system and never
// synced.
TEST_F(EngineFaultTest, OnlyAnOutputThatReplacesAFileIsWrittenBackEarlyAndSynced) {
  struct Case {
    std::string destination;
    Durability durability;
    bool synced;
  };
  const Case cases[] = {
      {"/media/movie.mkv", Durability::kSyncedBeforeReplacing, true},  // last week's film must survive a crash
      {"/media/new.mkv", Durability::kLeftToSystem, false},            // nothing to lose: nothing waits
  };
  // Each case gets its own file system, outputs and factory, so each one's openings and syncs are
  // its alone.
  for (const Case& c : cases) {
    InMemoryMediaFiles files;
    files.AddDirectory("/media");
    files.AddFile("/media/movie.ts", *movie_);
    files.AddFile("/media/movie.mkv", kOldFilm);
    StagedOutputs outputs(files);
    std::unique_ptr<ClassFactory> factory =
        CreateEngineClassFactory(EngineServices{files, interrupts_, reporter_, nullptr, &outputs});
    RecordingConsole console;
    ASSERT_TRUE(Conclude(outputs, RemuxToMatroska(*factory, console.console(), reporter_, u"/media/movie.ts",
                                                  WidenText(c.destination), false, false)))
        << c.destination;
    // The run opens exactly one file for writing, its staged output, and the case's durability is
    // checked on that opening.
    const std::vector<InMemoryMediaFiles::Opening> openings = files.Openings();
    ASSERT_EQ(openings.size(), 1u) << c.destination;
    EXPECT_EQ(openings[0].durability, c.durability) << c.destination;
    EXPECT_EQ(files.Synced(), c.synced ? std::vector<std::string>{openings[0].name} : std::vector<std::string>{})
        << c.destination << ": one sync, of the new file, and only where it replaces one";
    EXPECT_EQ(files.ContentsOf(c.destination).substr(0, 4), "\x1A\x45\xDF\xA3") << c.destination;
  }
}

// When the source cannot be opened, loading fails, the cause is reported with the file's name, and
// the old destination stays.
TEST_F(EngineFaultTest, UnreadableSourceFailsToLoadWithItsReason) {
  files_.FailOpening("/media/movie.ts");
  EXPECT_FALSE(Remux());
  EXPECT_EQ(console_.Lines().back(), "Loading source file failed.");
  EXPECT_EQ(Diagnostics(), (std::vector<std::string>{"quorvex: /media/movie.ts: Input/output error"}));
  EXPECT_EQ(files_.ContentsOf("/media/movie.mkv"), kOldFilm);
}

// Each fault hits a different point: reading the source halfway through, or writing partway into
// the output with an I/O error or a full disk. Every one ends in the muxing error line, one report
// naming the file and its cause, and the old destination with no leftovers.
TEST_F(EngineFaultTest, FailureDuringTheRunIsAnErrorThatKeepsTheOldDestination) {
  struct Case {
    std::string name;
    std::function<void(InMemoryMediaFiles&)> fault;
    std::string reason;
  };
  // Far from both ends, which probing reads.
  const int64_t middle = static_cast<int64_t>(movie_->size() / 2);
  // Each case names the file at fault in its report: the source for the read fault, the
  // destination for the write faults.
  const Case cases[] = {
      {"read error mid-stream", [&](InMemoryMediaFiles& f) { f.FailReadingAt("/media/movie.ts", middle); },
       "quorvex: /media/movie.ts: Input/output error"},
      {"short write", [](InMemoryMediaFiles& f) { f.FailWritesAfter(20000, kErrorIo); },
       "quorvex: /media/movie.mkv: Input/output error"},
      {"disk full", [](InMemoryMediaFiles& f) { f.FailWritesAfter(20000, kErrorNoSpace); },
       "quorvex: /media/movie.mkv: No space left on device"},
  };
  for (const Case& c : cases) {
    InMemoryMediaFiles files;
    files.AddDirectory("/media");
    files.AddFile("/media/movie.ts", *movie_);
    files.AddFile("/media/movie.mkv", kOldFilm);
    c.fault(files);
    StagedOutputs outputs(files);
    std::unique_ptr<ClassFactory> factory =
        CreateEngineClassFactory(EngineServices{files, interrupts_, reporter_, nullptr, &outputs});
    RecordingConsole console;
    // Cleared per case because reporter_ is shared across the cases.
    reporter_.Clear();
    EXPECT_FALSE(Conclude(outputs, RemuxToMatroska(*factory, console.console(), reporter_, u"/media/movie.ts",
                                                   u"/media/movie.mkv", false, false)))
        << c.name;
    EXPECT_EQ(console.Lines().back(), "An error ocurred during muxing.") << c.name;
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{c.reason}) << c.name;
    EXPECT_EQ(files.ContentsOf("/media/movie.mkv"), kOldFilm) << c.name;
    EXPECT_EQ(files.Names(), (std::vector<std::string>{"/media", "/media/movie.mkv", "/media/movie.ts"})) << c.name;
  }
}

// A stop requested at the muxer's last seek, just before its trailer is finished, still counts as
// the user's abort. The old destination stays and nothing staged remains.
TEST_F(EngineFaultTest, StopRequestBeforeTheOutputIsInPlaceIsTheUsersAbort) {
  // The muxer goes back to fill in sizes only while it writes its trailer:
  // the very last moment before the verdict.
  files_.OnWriterSeek([&] { interrupts_.Request(); });
  EXPECT_FALSE(Remux());
  EXPECT_EQ(console_.Lines().back(), "User aborted muxing.");
  EXPECT_EQ(files_.ContentsOf("/media/movie.mkv"), kOldFilm);
  EXPECT_EQ(files_.Names(), (std::vector<std::string>{"/media", "/media/movie.mkv", "/media/movie.ts"}));
}

// A destination that is a directory, or one in a missing folder, is refused when its name is set,
// and the report gives the reason.
TEST_F(EngineFaultTest, DestinationThatCannotBeWrittenSaysWhy) {
  struct Case {
    std::string destination;
    std::string reason;
  };
  // Both cases share the fixture's outputs_ and factory_; neither stages anything, so nothing
  // carries over between them.
  for (const Case& c : {Case{"/media", "quorvex: /media: Is a directory"},
                        Case{"/missing/film.mkv", "quorvex: /missing/film.mkv: No such file or directory"}}) {
    reporter_.Clear();
    RecordingConsole console;
    EXPECT_FALSE(Conclude(outputs_, RemuxToMatroska(*factory_, console.console(), reporter_, u"/media/movie.ts",
                                                    WidenText(c.destination), false, false)));
    // Refused when the name is given, before anything is read.
    EXPECT_EQ(console.Lines().back(), "Setting destination file name failed.") << c.destination;
    EXPECT_EQ(Diagnostics(), std::vector<std::string>{c.reason});
  }
}

// A demux that runs out of space after part of its output is written commits nothing. The existing
// movie.1.mpv keeps its old contents, and no new or staged files remain.
TEST_F(EngineFaultTest, DemuxOutputsAreAllOrNothing) {
  files_.AddFile("/media/movie.1.mpv", kOldFilm);
  files_.FailWritesAfter(30000, kErrorNoSpace);
  EXPECT_FALSE(Conclude(outputs_, DemuxToRawFiles(*factory_, console_.console(), reporter_, u"/media/movie.ts",
                                                  u"/media/movie", false, false)));
  EXPECT_EQ(console_.Lines().back(), "An error ocurred during muxing.");
  EXPECT_EQ(files_.ContentsOf("/media/movie.1.mpv"), kOldFilm);
  EXPECT_EQ(files_.Names(),
            (std::vector<std::string>{"/media", "/media/movie.1.mpv", "/media/movie.mkv", "/media/movie.ts"}));
}

}  // namespace
}  // namespace quorvex
