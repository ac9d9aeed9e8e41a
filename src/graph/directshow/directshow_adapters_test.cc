// The DirectShow backend on the system's own filter graph manager (Wine's
// quartz when run under Wine), through the graph interface the jobs use.
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "graph/com_ptr.h"
#include "graph/directshow/directshow_class_factory.h"
#include "platform/testing/recording_reporter.h"
#include "text/conversions.h"
#include "windows_test_support.h"

namespace quorvex {
namespace {

// Filters that ship with the system, standing in for the Haali ones.
constexpr Guid kClsidFileSource{0xE436EBB5, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr Guid kClsidNullRenderer{0xC1F400A4, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

// Each test gets a fresh reporter and a factory built with null outputs, so sink file names reach
// the filters unstaged.
class DirectShowTest : public ::testing::Test {
 protected:
  // The factory needs COM initialised on the calling thread, so COM is initialised once, before
  // the suite's first test creates anything.
  static void SetUpTestSuite() { CoInitialize(nullptr); }

  RecordingReporter reporter_;
  // The factory keeps a reference to `reporter_`, so `reporter_` must stay declared above it;
  // members are built in declaration order.
  std::unique_ptr<ClassFactory> factory_ = CreateDirectShowClassFactory(nullptr, reporter_);
};

// A short mono 16-bit PCM WAVE file of silence.
std::string WaveFile() {
  // Writes `value` lowest byte first, in `bytes` bytes; le(16000, 4) gives 0x80, 0x3E, 0x00, 0x00.
  auto le = [](uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
  };
  // At 2 bytes a sample and 8000 samples a second, 1600 bytes are 800 samples, a tenth of a
  // second.
  const uint32_t dataSize = 1600;
  // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk, 8
  // for the data chunk header, plus the samples. The fmt fields are PCM, one channel, 8000 Hz,
  // 16000 bytes a second (8000 × 2), block of 2, 16 bits.
  return "RIFF" + le(36 + dataSize, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
         le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(dataSize, 4) + std::string(dataSize, '\0');
}

// Returns a placeholder instead of failing when the pin gives no information, so the caller's
// comparison reports the mismatch.
std::string PinName(IPin* pin) {
  TPinInfo info;
  if (pin->QueryPinInfo(&info) != kOk) return "<no info>";
  // QueryPinInfo hands back a reference to the owning filter; adopting it releases it when the
  // function returns.
  ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  EXPECT_TRUE(owner);
  // `achName` is a fixed-width array, read only up to `kMaxPinName` characters.
  return NarrowText(FixedWideText(info.achName, kMaxPinName));
}

TEST_F(DirectShowTest, CreatesRegisteredClassesAndReportsMissingOnes) {
  ComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CreateInstanceOf(*factory_, kClsidFilterGraph, graph), kOk);
  EXPECT_TRUE(graph);

  // The Haali filters are not installed here.
  ComPtr<IBaseFilter> splitter;
  // A missing class must come back exactly as "not registered", and the out pointer must stay
  // null.
  EXPECT_EQ(CreateInstanceOf(*factory_, kClsidHaaliSplitter, splitter), kClassNotRegistered);
  EXPECT_FALSE(splitter);
  ComPtr<IBaseFilter> muxer;
  // For the muxer only a failure is required, whatever its code.
  EXPECT_NE(CreateInstanceOf(*factory_, kClsidHaaliMuxer, muxer), kOk);
  EXPECT_FALSE(muxer);

  // An interface the object lacks is refused, as the jobs' abnormal path expects.
  ComPtr<IFileSinkFilter> sink;
  EXPECT_EQ(QueryInterfaceFor(graph.Get(), sink), kNoInterface);
  EXPECT_FALSE(sink);
}

// The first pin a filter's enumeration delivers.
ComPtr<IPin> FirstPin(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  ComPtr<IPin> pin;
  if (filter->EnumPins(pins.Put()) == kOk) pins->Next(1, pin.Put(), nullptr);
  return pin;
}

// The result WaitForCompletion gives when the wait runs out before the stream ends.
constexpr HResult kTimedOut = static_cast<HResult>(0x80004004u);  // E_ABORT

TEST_F(DirectShowTest, BuildsConnectsAndRunsAGenuineGraph) {
  testing::ScratchFolder scratch;
  testing::WriteFileBytes(scratch / "tone.wav", WaveFile());

  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> source;
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(CreateInstanceOf(*factory_, kClsidFilterGraph, graph), kOk);
  ASSERT_EQ(CreateInstanceOf(*factory_, kClsidFileSource, source), kOk);
  ASSERT_EQ(CreateInstanceOf(*factory_, kClsidNullRenderer, renderer), kOk);
  EXPECT_EQ(graph->AddFilter(source.Get(), u"source"), kOk);
  EXPECT_EQ(graph->AddFilter(renderer.Get(), u"renderer"), kOk);

  ComPtr<IFileSourceFilter> load;
  ASSERT_EQ(QueryInterfaceFor(source.Get(), load), kOk);
  // Load wants a wide path; a null media type lets the source work out the type itself.
  EXPECT_EQ(load->Load(WidenText(scratch / "tone.wav").c_str(), nullptr), kOk);

  // The source has exactly one pin; the enumeration then answers non-zero.
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(source->EnumPins(pins.Put()), kOk);
  ComPtr<IPin> output;
  uint32_t fetched = 0;
  ASSERT_EQ(pins->Next(1, output.Put(), &fetched), kOk);
  EXPECT_EQ(fetched, 1u);
  ComPtr<IPin> none;
  // Asking past the last pin fails, reports zero fetched and leaves the out pointer null.
  EXPECT_NE(pins->Next(1, none.Put(), &fetched), kOk);
  EXPECT_EQ(fetched, 0u);
  EXPECT_FALSE(none);

  TPinInfo info;
  ASSERT_EQ(output->QueryPinInfo(&info), kOk);
  // Adopted so the owner reference from QueryPinInfo is released.
  ComPtr<IBaseFilter> owner = ComPtr<IBaseFilter>::Adopt(info.pFilter);
  EXPECT_TRUE(owner);
  EXPECT_EQ(info.dir, kPinOutput);
  EXPECT_EQ(NarrowText(FixedWideText(info.achName, kMaxPinName)), "Output");

  ComPtr<IPin> input = FirstPin(renderer.Get());
  ASSERT_TRUE(input);
  EXPECT_EQ(PinName(input.Get()), "In");
  // A null media type lets the two pins agree on a type between them.
  EXPECT_EQ(output->Connect(input.Get(), nullptr), kOk);
  EXPECT_NE(output->Connect(input.Get(), nullptr), kOk);  // already connected

  // Nothing here ever ends the stream: the graph's own answers come through
  // unchanged, the transitional start and the timed-out wait alike.
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(QueryInterfaceFor(graph.Get(), control), kOk);
  ASSERT_EQ(QueryInterfaceFor(graph.Get(), events), kOk);
  // Run may answer with a positive success code while the graph is still changing state, so any
  // non-negative result passes.
  EXPECT_GE(control->Run(), kOk);
  int32_t eventCode = -1;
  // Waits 100 ms; the timeout must pass through unchanged, with an event code of 0.
  EXPECT_EQ(events->WaitForCompletion(100, &eventCode), kTimedOut);
  EXPECT_EQ(eventCode, 0);
}

// An object that did not come from this backend.
class ForeignPin : public IPin {
 public:
  // Reference counting is a no-op because the object lives on the stack for the length of the
  // test.
  HResult QueryInterface(const Guid&, void**) override { return kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HResult Connect(IPin*, const TAmMediaType*) override { return kOk; }
  HResult QueryPinInfo(TPinInfo*) override { return kFail; }
};

class ForeignFilter : public IBaseFilter {
 public:
  HResult QueryInterface(const Guid&, void**) override { return kNoInterface; }
  uint32_t AddRef() override { return 1; }
  uint32_t Release() override { return 1; }
  HResult EnumPins(IEnumPins**) override { return kFail; }
  HResult FindPin(const char16_t*, IPin**) override { return kFail; }
};

TEST_F(DirectShowTest, ObjectsOfAnotherBackendAreRefused) {
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(CreateInstanceOf(*factory_, kClsidFilterGraph, graph), kOk);
  ASSERT_EQ(CreateInstanceOf(*factory_, kClsidNullRenderer, renderer), kOk);
  ForeignFilter filter;
  // The graph refuses a filter with no genuine object behind it and answers kInvalidArgument, not
  // a crash.
  EXPECT_EQ(graph->AddFilter(&filter, u"foreign"), kInvalidArgument);
  ComPtr<IPin> input = FirstPin(renderer.Get());
  ASSERT_TRUE(input);
  ForeignPin pin;
  // A pin of another backend is refused the same way when it is offered to a genuine pin.
  EXPECT_EQ(input->Connect(&pin, nullptr), kInvalidArgument);
}

TEST_F(DirectShowTest, FindPinAndLoadFailuresComeBackAsResults) {
  ComPtr<IBaseFilter> source;
  ASSERT_EQ(CreateInstanceOf(*factory_, kClsidFileSource, source), kOk);
  ComPtr<IPin> pin;
  // A source has no pin by that name; the failure comes back as a result and leaves `pin` null.
  EXPECT_NE(source->FindPin(u"Input", pin.Put()), kOk);
  EXPECT_FALSE(pin);
  ComPtr<IFileSourceFilter> load;
  ASSERT_EQ(QueryInterfaceFor(source.Get(), load), kOk);
  // A path that does not exist makes Load fail with a result code.
  EXPECT_NE(load->Load(u"C:\\no such folder\\film.m2ts", nullptr), kOk);
}

}  // namespace
}  // namespace quorvex
