/*
 * Tests RemuxToMatroska against scripted graph objects. Each test builds a fresh RemuxRig and
 * scripts the answers of the factory, graph manager, splitter and muxer before calling Run. The
 * job reads those scripts as it goes. Afterwards the test checks the lines written to each stream,
 * the factory's ledger of calls and connections, and that every reference handed out was released,
 * with the graph manager released last.
 */
#include "graph/remux_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/testing/reference_expectations.h"
#include "graph/testing/scripted_class_factory.h"
#include "platform/abnormal_termination.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"

namespace quorvex {
namespace {

using doubles::ExpectAllReleasedGraphManagerLast;
using doubles::PinEnumerationScript;
using doubles::PinScript;
using doubles::ScriptedClassFactory;
using doubles::ScriptedFilter;
using doubles::ScriptedGraphManager;
using doubles::ScriptedPin;

// A graph manager, a splitter and a muxer with one free input.
struct RemuxRig {
  // The references are bound from `factory`, which is declared first and so is constructed before
  // them. The WMV cases pass kClsidWmvSplitter here, and every other rig uses the Haali splitter.
  // The muxer always starts with one free pin, "Input 1".
  explicit RemuxRig(const Guid& splitterClass = kClsidHaaliSplitter)
      : graph(factory.AddGraphManager()),
        splitter(factory.AddFilter(splitterClass, "splitter")),
        muxer(factory.AddFilter(kClsidHaaliMuxer, "muxer")),
        muxerInput(muxer.AddPin(u"Input 1")) {}

  // The destination is always /out/film.mkv. With both flags false, every video and audio stream
  // is wanted.
  bool Run(const std::u16string& source = u"/in/film.m2ts", bool videoOnly = false, bool audioOnly = false) {
    return RemuxToMatroska(factory, recording.console(), reporter, source, u"/out/film.mkv", videoOnly, audioOnly);
  }
  // Lists every Connect call in ledger order, whatever the pin answered, so refused connections
  // appear here too.
  std::vector<std::string> Connections() const {
    std::vector<std::string> connections;
    for (const std::string& call : factory_calls()) {
      // Strips the eight characters of "Connect ", so "Connect splitter pin Video 1 -> muxer pin
      // Input 1" becomes "splitter pin Video 1 -> muxer pin Input 1".
      if (call.starts_with("Connect ")) connections.push_back(call.substr(8));
    }
    return connections;
  }
  const std::vector<std::string>& factory_calls() const { return factory.ledger().calls(); }

  // Must stay declared before the four reference members, whose initializers call into it.
  ScriptedClassFactory factory;
  ScriptedGraphManager& graph;
  ScriptedFilter& splitter;
  ScriptedFilter& muxer;
  ScriptedPin& muxerInput;
  // Holds what the job writes to the console. The reporter below collects the standard-error
  // reasons separately.
  RecordingConsole recording;
  RecordingReporter reporter;
};

// With one wanted pin, the muxer is enumerated once (#1). Both filters are added before the source
// is loaded and the destination is set. The wait uses the infinite timeout, -1.
TEST(RemuxToMatroskaTest, BuildsRunsAndReleasesTheGraph) {
  RemuxRig rig;
  rig.splitter.AddPin(u"Video 1");
  EXPECT_TRUE(rig.Run());
  EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
  // The graph manager is created first, then the splitter, then the muxer.
  EXPECT_EQ(rig.factory.requested(), (std::vector<Guid>{kClsidFilterGraph, kClsidHaaliSplitter, kClsidHaaliMuxer}));
  EXPECT_EQ(rig.factory_calls(), (std::vector<std::string>{
                                     "AddFilter splitter",
                                     "AddFilter muxer",
                                     "Load splitter /in/film.m2ts",
                                     "SetFileName muxer /out/film.mkv",
                                     "EnumPins splitter #1",
                                     "EnumPins muxer #1",
                                     "Connect splitter pin Video 1 -> muxer pin Input 1",
                                     "Run",
                                     "WaitForCompletion -1",
                                 }));
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

// Each case makes exactly one setup step fail, and expects exactly one line, no run, and no
// references left live.
TEST(RemuxToMatroskaTest, EverySetupFailureWritesItsLine) {
  struct Case {
    const char* what;
    std::u16string source;
    Guid splitterClass;
    std::function<void(RemuxRig&)> script;
    std::string line;
  };
  const Guid haali = kClsidHaaliSplitter;
  const Guid wmv = kClsidWmvSplitter;
  const std::u16string m2ts = u"/in/film.m2ts";
  const std::u16string wmvFile = u"/in/clip.WMV";
  // kFalse and kDuplicateName are non-negative codes that the job still treats as failure. kAbort
  // while loading is reported as the user's abort rather than a load failure. The
  // splitter-enumeration line reads the same for the WMV splitter as for the Haali one.
  const Case cases[] = {
      {"graph manager not created", m2ts, haali,
       [](RemuxRig& r) { r.factory.AnswerCreation(kClsidFilterGraph, kClassNotRegistered); },
       "Getting IGraphBuilder instance failed."},
      {"graph manager created with a success code", m2ts, haali,
       [](RemuxRig& r) { r.factory.AnswerCreation(kClsidFilterGraph, kFalse); },
       "Getting IGraphBuilder instance failed."},
      {"graph manager without IGraphBuilder", m2ts, haali,
       [](RemuxRig& r) { r.graph.interfaces.Set(kIidGraphBuilder, kNoInterface); },
       "Getting IGraphBuilder instance failed."},
      {"splitter not created", m2ts, haali,
       [](RemuxRig& r) { r.factory.AnswerCreation(kClsidHaaliSplitter, kClassNotRegistered); },
       "Getting Haali Simple Media Splitter instance failed."},
      {"splitter without IBaseFilter", m2ts, haali,
       [](RemuxRig& r) { r.splitter.interfaces.Set(kIidBaseFilter, kNoInterface); },
       "Getting Haali Simple Media Splitter instance failed."},
      {"WMV splitter not created", wmvFile, wmv,
       [](RemuxRig& r) { r.factory.AnswerCreation(kClsidWmvSplitter, kOutOfMemory); },
       "Getting WMV Splitter instance failed."},
      {"muxer not created", m2ts, haali,
       [](RemuxRig& r) { r.factory.AnswerCreation(kClsidHaaliMuxer, kClassNotRegistered); },
       "Getting Haali Matroska Muxer instance failed."},
      {"splitter added under another name", m2ts, haali,
       [](RemuxRig& r) { r.graph.addFilterAnswers[u"splitter"] = kDuplicateName; },
       "Adding Haali Media Splitter failed."},
      {"WMV splitter not added", wmvFile, wmv, [](RemuxRig& r) { r.graph.addFilterAnswers[u"splitter"] = kFail; },
       "Adding WMV Splitter failed."},
      {"muxer not added", m2ts, haali, [](RemuxRig& r) { r.graph.addFilterAnswers[u"muxer"] = kFail; },
       "Adding Haali Matroska Muxer failed."},
      {"source not loaded", m2ts, haali, [](RemuxRig& r) { r.splitter.loadAnswer = kInvalidFileFormat; },
       "Loading source file failed."},
      {"source loaded with a success code", m2ts, haali, [](RemuxRig& r) { r.splitter.loadAnswer = kFalse; },
       "Loading source file failed."},
      {"loading stopped by the user", m2ts, haali, [](RemuxRig& r) { r.splitter.loadAnswer = kAbort; },
       "User aborted muxing."},
      {"destination refused", m2ts, haali, [](RemuxRig& r) { r.muxer.setFileNameAnswer = kCannotCreateFile; },
       "Setting destination file name failed."},
      {"splitter pins not enumerated", m2ts, haali,
       [](RemuxRig& r) { r.splitter.ScriptEnumeration(PinEnumerationScript::Failing(kFail)); },
       "Enumerating Haali Media Splitter pins failed."},
      {"splitter pins enumerated with a success code", m2ts, haali,
       [](RemuxRig& r) { r.splitter.ScriptEnumeration(PinEnumerationScript::Failing(kFalse)); },
       "Enumerating Haali Media Splitter pins failed."},
      {"WMV splitter pins not enumerated", wmvFile, wmv,
       [](RemuxRig& r) { r.splitter.ScriptEnumeration(PinEnumerationScript::Failing(kOutOfMemory)); },
       "Enumerating Haali Media Splitter pins failed."},
      {"muxer pins not enumerated", m2ts, haali,
       [](RemuxRig& r) {
         // The muxer is enumerated only for a wanted splitter pin, so a video pin is needed to
         // reach that failure.
         r.splitter.AddPin(u"Video 1");
         r.muxer.ScriptEnumeration(PinEnumerationScript::Failing(kFail));
       },
       "Enumerating Haali Matroska Muxer pins failed."},
      {"muxer pins of the second stream not enumerated", m2ts, haali,
       [](RemuxRig& r) {
         // The first wanted pin meets a muxer enumeration that delivers nothing, which connects
         // nothing but is no failure. The second wanted pin meets one that answers kFalse, and
         // that ends the job.
         r.splitter.AddPin(u"Video 1");
         r.splitter.AddPin(u"Audio 1");
         r.muxer.ScriptEnumeration(PinEnumerationScript::Delivering({}));
         r.muxer.ScriptEnumeration(PinEnumerationScript::Failing(kFalse));
       },
       "Enumerating Haali Matroska Muxer pins failed."},
      {"no IMediaControl", m2ts, haali, [](RemuxRig& r) { r.graph.interfaces.Set(kIidMediaControl, kNoInterface); },
       "Getting IMediaControl failed."},
  };
  // A fresh rig per case keeps each case's scripts and ledger apart.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemuxRig rig(c.splitterClass);
    c.script(rig);
    EXPECT_FALSE(rig.Run(c.source));
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(rig.graph.runs(), 0);
    // An empty release list means no reference was ever handed out, as when the graph manager
    // itself was not created. Then only the live count can be checked.
    if (rig.factory.ledger().releases().empty()) {
      EXPECT_EQ(rig.factory.ledger().LiveReferences(), 0);  // nothing was ever handed out
    } else {
      ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
    }
  }
}

// Shows which pins count as wanted for each combination of flags, and that they are connected in
// the splitter's order.
TEST(RemuxToMatroskaTest, ConnectsTheWantedPinsInSplitterOrder) {
  struct Case {
    bool videoOnly;
    bool audioOnly;
    std::vector<std::string> connected;
  };
  // "audio/video 3" is taken under either flag alone, while Subtitle and Other pins never are.
  // With both flags set, nothing is wanted.
  const Case cases[] = {
      {false, false, {"Video 1", "Audio 1", "Audio 2", "audio/video 3"}},
      {true, false, {"Video 1", "audio/video 3"}},
      {false, true, {"Audio 1", "Audio 2", "audio/video 3"}},
      {true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "videoOnly=" << c.videoOnly << " audioOnly=" << c.audioOnly);
    RemuxRig rig;
    for (const char16_t* name : {u"Video 1", u"Audio 1", u"Subtitle 1", u"Audio 2", u"audio/video 3", u"Other"}) {
      rig.splitter.AddPin(name);
    }
    EXPECT_TRUE(rig.Run(u"/in/film.ts", c.videoOnly, c.audioOnly));
    std::vector<std::string> expected;
    for (const std::string& name : c.connected) expected.push_back("splitter pin " + name + " -> muxer pin Input 1");
    EXPECT_EQ(rig.Connections(), expected);
    // The muxer gets one fresh enumeration per wanted pin and none for skipped pins. For example,
    // the audio-only case has three wanted pins and so three enumerations.
    EXPECT_EQ(rig.muxer.enumerationsStarted(), static_cast<int>(c.connected.size()));
    EXPECT_EQ(rig.graph.runs(), 1);
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
    ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
  }
}

// When no stream is wanted, the graph still runs, and the event code from WaitForCompletion alone
// decides the result. kEcComplete gives true with no line. kEcErrorAbort and kEcUserAbort each
// give false with their own line.
TEST(RemuxToMatroskaTest, NothingWantedStillRunsAndAnswersWhatTheWaitReports) {
  struct Case {
    bool videoOnly;
    bool audioOnly;
    bool splitterHasPins;
    int32_t eventCode;
    bool result;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {true, true, true, kEcComplete, true, {}},
      {true, true, true, kEcErrorAbort, false, {"An error ocurred during muxing."}},
      {false, false, false, kEcComplete, true, {}},
      {false, false, false, kEcUserAbort, false, {"User aborted muxing."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "pins=" << c.splitterHasPins << " event=" << c.eventCode);
    RemuxRig rig;
    if (c.splitterHasPins) {
      rig.splitter.AddPin(u"Video 1");
      rig.splitter.AddPin(u"Audio 1");
    }
    rig.graph.eventCode = c.eventCode;
    EXPECT_EQ(rig.Run(u"/in/film.ts", c.videoOnly, c.audioOnly), c.result);
    EXPECT_EQ(rig.recording.Lines(), c.lines);
    EXPECT_EQ(rig.Connections(), std::vector<std::string>{});
    EXPECT_EQ(rig.muxer.enumerationsStarted(), 0);
    EXPECT_EQ(rig.graph.runs(), 1);
    ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
  }
}

// The verdict on standard output stays the graph's ("Starting muxing
// failed." where the muxer refuses to run without input); standard error
// says why, naming the source.
TEST(RemuxToMatroskaTest, NothingWantedSaysWhyOnStandardError) {
  // errorLines are what the reporter receives, in the form "quorvex: <source>: <reason>; nothing
  // to mux".
  struct Case {
    std::vector<std::u16string> pins;
    bool videoOnly;
    bool audioOnly;
    std::vector<std::string> errorLines;
  };
  // The last case has a wanted stream, so no reason goes to standard error, even though starting
  // the run still fails.
  const Case cases[] = {
      {{u"Audio 1"}, true, false, {"quorvex: /in/radio.ts: no video stream to take with -videoonly; nothing to mux"}},
      {{u"Video 1"}, false, true, {"quorvex: /in/radio.ts: no audio stream to take with -audioonly; nothing to mux"}},
      {{u"Video 1", u"Audio 2"},
       true,
       true,
       {"quorvex: /in/radio.ts: -videoonly and -audioonly together take no stream; nothing to mux"}},
      {{u"Subtitle 3"}, false, false, {"quorvex: /in/radio.ts: no video or audio stream to take; nothing to mux"}},
      {{u"Video 1"}, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "videoOnly=" << c.videoOnly << " audioOnly=" << c.audioOnly);
    RemuxRig rig;
    for (const std::u16string& pin : c.pins) rig.splitter.AddPin(pin);
    // A run that fails here produces the standard-output verdict checked below for every case.
    rig.graph.runAnswer = kNotConnected;
    EXPECT_FALSE(rig.Run(u"/in/radio.ts", c.videoOnly, c.audioOnly));
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{"Starting muxing failed."});
    EXPECT_EQ(rig.reporter.lines(), c.errorLines);
  }
}

// Traced: Video 1 takes Input 1 from {in1}. Subtitle 1 is skipped without an enumeration. Audio 1
// takes Input 2, the last pin of {in1, in2}, despite the kFail that ends that enumeration. Audio 2
// meets an empty enumeration and connects nothing. Audio 3 takes Input 3. That makes four
// enumerations for four wanted pins.
TEST(RemuxToMatroskaTest, EachWantedStreamTakesTheLastPinOfAFreshMuxerEnumeration) {
  RemuxRig rig;
  ScriptedPin& in1 = rig.muxerInput;
  ScriptedPin& in2 = rig.muxer.AddPin(u"Input 2");
  ScriptedPin& in3 = rig.muxer.AddPin(u"Input 3");
  for (const char16_t* name : {u"Video 1", u"Subtitle 1", u"Audio 1", u"Audio 2", u"Audio 3"}) {
    rig.splitter.AddPin(name);
  }
  // What the muxer offers at each moment, as a muxer that grows a free input
  // after each connection would. An enumeration that ends in an error still
  // leaves its last pin chosen; one that delivers nothing connects nothing.
  rig.muxer.ScriptEnumeration(PinEnumerationScript::Delivering({&in1}));
  rig.muxer.ScriptEnumeration(PinEnumerationScript::Delivering({&in1, &in2}, kFail));
  rig.muxer.ScriptEnumeration(PinEnumerationScript::Delivering({}));
  rig.muxer.ScriptEnumeration(PinEnumerationScript::Delivering({&in1, &in2, &in3}));

  EXPECT_TRUE(rig.Run());
  EXPECT_EQ(rig.Connections(), (std::vector<std::string>{
                                   "splitter pin Video 1 -> muxer pin Input 1",
                                   "splitter pin Audio 1 -> muxer pin Input 2",
                                   "splitter pin Audio 3 -> muxer pin Input 3",
                               }));
  EXPECT_EQ(rig.muxer.enumerationsStarted(), 4);
  EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

// A pin whose QueryPinInfo fails, even with a non-zero success code, is never offered to Connect.
// A refused Connect, including kFalse, moves on to the next pin without a line. Every reference is
// still released.
TEST(RemuxToMatroskaTest, PassesOverUnreadableAndRefusedPinsWithoutALine) {
  RemuxRig rig;
  rig.splitter.AddPin(PinScript{u"Video 1", /*queryPinInfoAnswer=*/kFail, kOk});
  // A success code that is not 0 still hands out the filter reference.
  rig.splitter.AddPin(PinScript{u"Video 2", /*queryPinInfoAnswer=*/kFalse, kOk});
  rig.splitter.AddPin(PinScript{u"Audio 1", kOk, /*connectAnswer=*/kNoAcceptableTypes});
  rig.splitter.AddPin(PinScript{u"Audio 2", kOk, /*connectAnswer=*/kFalse});
  rig.splitter.AddPin(u"Audio 3");
  EXPECT_TRUE(rig.Run());
  EXPECT_EQ(rig.Connections(), (std::vector<std::string>{
                                   "splitter pin Audio 1 -> muxer pin Input 1",
                                   "splitter pin Audio 2 -> muxer pin Input 1",
                                   "splitter pin Audio 3 -> muxer pin Input 1",
                               }));
  EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

// Video 1 is delivered before the enumeration answers kOutOfMemory. The loop stops there: Audio 1
// is never tried, no line is written, and the graph still runs and succeeds. This differs from the
// Failing script in the setup cases, which does write a line.
TEST(RemuxToMatroskaTest, AnEnumerationErrorEndsThePinLoopQuietly) {
  RemuxRig rig;
  ScriptedPin& video = rig.splitter.AddPin(u"Video 1");
  ScriptedPin& audio = rig.splitter.AddPin(u"Audio 1");
  rig.splitter.ScriptEnumeration(PinEnumerationScript::Delivering({&video}, kOutOfMemory));
  EXPECT_TRUE(rig.Run());
  EXPECT_EQ(rig.Connections(), std::vector<std::string>{"splitter pin Video 1 -> muxer pin Input 1"});
  EXPECT_TRUE(audio.connectAttempts().empty());
  EXPECT_EQ(rig.graph.runs(), 1);
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

// A filter that refuses its file interface makes the job throw AbnormalTermination instead of
// writing a line. By the time the exception reaches the catch, the references are already
// released.
TEST(RemuxToMatroskaTest, ARefusedFileInterfaceEndsTheRunAfterEveryReferenceIsGivenUp) {
  struct Case {
    const char* what;
    std::function<void(RemuxRig&)> script;
    bool loaded;
  };
  const Case cases[] = {
      {"splitter without IFileSourceFilter",
       [](RemuxRig& r) { r.splitter.interfaces.Set(kIidFileSourceFilter, kNoInterface); }, false},
      {"splitter answering a success code",
       [](RemuxRig& r) { r.splitter.interfaces.Set(kIidFileSourceFilter, kFalse); }, false},
      {"muxer without IFileSinkFilter", [](RemuxRig& r) { r.muxer.interfaces.Set(kIidFileSinkFilter, kNoInterface); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemuxRig rig;
    rig.splitter.AddPin(u"Video 1");
    c.script(rig);
    bool terminated = false;
    try {
      rig.Run();
    } catch (const AbnormalTermination&) {
      terminated = true;
      // Counted at the moment the exception arrives, before anything else runs.
      ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
    }
    EXPECT_TRUE(terminated);
    EXPECT_EQ(rig.splitter.loadedFile().has_value(), c.loaded);
    EXPECT_FALSE(rig.muxer.sinkFileName().has_value());
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
    EXPECT_EQ(rig.graph.runs(), 0);
  }
}

}  // namespace
}  // namespace quorvex
