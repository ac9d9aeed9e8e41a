/*
 * Tests DemuxToRawFiles and DumpFileNameFor against scripted COM doubles, without touching a real
 * media graph. Each DemuxRig builds a scripted class factory that hands out a graph manager, a
 * splitter and up to four Dump filters. The rig runs the job and records every call, creation
 * request and reference release in the factory's ledger. Tests script one answer at a time, such
 * as a failing result, a missing interface or a pin list. They then check the console lines, the
 * order of calls and that every reference is released with the graph manager last.
 */
#include "graph/demux_job.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/testing/reference_expectations.h"
#include "graph/testing/scripted_class_factory.h"
#include "platform/abnormal_termination.h"
#include "platform/testing/recording_console.h"
#include "platform/testing/recording_reporter.h"
#include "text/conversions.h"

namespace quorvex {
namespace {

using doubles::ExpectAllReleasedGraphManagerLast;
using doubles::PinEnumerationScript;
using doubles::PinScript;
using doubles::ScriptedClassFactory;
using doubles::ScriptedFilter;
using doubles::ScriptedGraphManager;
using doubles::ScriptedPin;

// A graph manager, a splitter and as many Dump filters as a test asks for,
// each created in turn and each with its "Input" pin.
struct DemuxRig {
  // The splitter class is a parameter because the failure lines name the splitter kind, and the
  // WMV cases need the WMV class to be the one the job asks for.
  explicit DemuxRig(const Guid& splitterClass = kClsidHaaliSplitter)
      : graph(factory.AddGraphManager()), splitter(factory.AddFilter(splitterClass, "splitter")) {
    // Four Dumps are more than any test here connects; the most is three. A Dump the job never
    // asks for is simply never handed out.
    for (int i = 1; i <= 4; ++i) {
      dumps.push_back(&factory.AddFilter(kClsidDump, "Dump " + std::to_string(i)));
      dumps.back()->AddPin(u"Input");
    }
  }

  // The destination is fixed at /out/film.mkv, so every expected dump name below is
  // film.<tail>.mpv or film.<tail>.mpa in /out.
  bool Run(const std::u16string& source = u"/in/film.m2ts", bool videoOnly = false, bool audioOnly = false) {
    return DemuxToRawFiles(factory, recording.console(), reporter, source, u"/out/film.mkv", videoOnly, audioOnly);
  }
  // Keeps the ledger's order, so a test can compare one kind of call, such as every AddFilter,
  // without listing the rest.
  std::vector<std::string> CallsStartingWith(std::string_view prefix) const {
    std::vector<std::string> calls;
    for (const std::string& call : factory.ledger().calls()) {
      if (call.starts_with(prefix)) calls.push_back(call);
    }
    return calls;
  }
  // Counts how often the factory was asked for the Dump class, which is one per wanted pin the job
  // reached.
  int DumpsCreated() const {
    int created = 0;
    for (const Guid& clsid : factory.requested()) created += clsid == kClsidDump ? 1 : 0;
    return created;
  }

  // Declared before graph and splitter, which the constructor's initializer list takes from it.
  // Members are built in declaration order, so moving this field below them would use the factory
  // before it exists.
  ScriptedClassFactory factory;
  ScriptedGraphManager& graph;
  ScriptedFilter& splitter;
  std::vector<ScriptedFilter*> dumps;
  RecordingConsole recording;
  RecordingReporter reporter;
};

// Subtitle 1 is not wanted, so it gets no Dump, and the three wanted pins keep the splitter's
// order.
TEST(DemuxToRawFilesTest, WritesEachWantedStreamThroughItsOwnDump) {
  DemuxRig rig;
  for (const char16_t* name : {u"Video 1", u"Subtitle 1", u"Audio 2", u"Audio 3"}) rig.splitter.AddPin(name);
  EXPECT_TRUE(rig.Run());
  EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
  // Each Dump goes through AddFilter, SetFileName, FindPin and Connect before the next pin starts.
  // Run and the wait come only after every pin is connected.
  EXPECT_EQ(rig.factory.ledger().calls(), (std::vector<std::string>{
                                              "AddFilter splitter",
                                              "Load splitter /in/film.m2ts",
                                              "EnumPins splitter #1",
                                              "AddFilter Video 1",
                                              "SetFileName Dump 1 /out/film.1.mpv",
                                              "FindPin Dump 1 Input",
                                              "Connect splitter pin Video 1 -> Dump 1 pin Input",
                                              "AddFilter Audio 2",
                                              "SetFileName Dump 2 /out/film.2.mpa",
                                              "FindPin Dump 2 Input",
                                              "Connect splitter pin Audio 2 -> Dump 2 pin Input",
                                              "AddFilter Audio 3",
                                              "SetFileName Dump 3 /out/film.3.mpa",
                                              "FindPin Dump 3 Input",
                                              "Connect splitter pin Audio 3 -> Dump 3 pin Input",
                                              "Run",
                                              "WaitForCompletion -1",
                                          }));
  // The graph manager is requested first and then the splitter. After that comes one Dump per
  // wanted pin, three here, although the rig holds four.
  EXPECT_EQ(rig.factory.requested(),
            (std::vector<Guid>{kClsidFilterGraph, kClsidHaaliSplitter, kClsidDump, kClsidDump, kClsidDump}));
  // The filters must be released before the graph that holds them, and this check holds the job to
  // that.
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

// Each case makes exactly one step fail. The job must return false, write only that step's line,
// never wait and never reach a later pin. Where references were taken, all of them must also be
// given back.
TEST(DemuxToRawFilesTest, EverySetupAndPinFailureWritesItsLine) {
  struct Case {
    const char* what;
    std::u16string source;
    Guid splitterClass;
    std::function<void(DemuxRig&)> script;
    std::string line;
  };
  const Guid haali = kClsidHaaliSplitter;
  const Guid wmv = kClsidWmvSplitter;
  const std::u16string m2ts = u"/in/film.m2ts";
  const std::u16string wmvFile = u"/in/clip.wmV";
  // Returns the added pin so a case can script that pin's Connect answer in the same expression.
  const auto withVideoPin = [](DemuxRig& r) -> ScriptedPin& { return r.splitter.AddPin(u"Video 1"); };
  const Case cases[] = {
      {"graph manager not created", m2ts, haali,
       [](DemuxRig& r) { r.factory.AnswerCreation(kClsidFilterGraph, kClassNotRegistered); },
       "Getting IGraphBuilder instance failed."},
      {"graph manager created with a success code", m2ts, haali,
       [](DemuxRig& r) { r.factory.AnswerCreation(kClsidFilterGraph, kFalse); },
       "Getting IGraphBuilder instance failed."},
      {"splitter not created", m2ts, haali,
       [](DemuxRig& r) { r.factory.AnswerCreation(kClsidHaaliSplitter, kClassNotRegistered); },
       "Getting Haali Simple Media Splitter instance failed."},
      {"WMV splitter not created", wmvFile, wmv,
       [](DemuxRig& r) { r.factory.AnswerCreation(kClsidWmvSplitter, kClassNotRegistered); },
       "Getting WMV Splitter instance failed."},
      {"splitter not added", m2ts, haali, [](DemuxRig& r) { r.graph.addFilterAnswers[u"splitter"] = kDuplicateName; },
       "Adding Haali Media Splitter failed."},
      {"WMV splitter not added", wmvFile, wmv, [](DemuxRig& r) { r.graph.addFilterAnswers[u"splitter"] = kFail; },
       "Adding WMV Splitter failed."},
      {"source not loaded", m2ts, haali, [](DemuxRig& r) { r.splitter.loadAnswer = kFileNotFound; },
       "Loading source file failed."},
      {"loading stopped by the user", m2ts, haali, [](DemuxRig& r) { r.splitter.loadAnswer = kAbort; },
       "User aborted muxing."},
      {"splitter pins not enumerated", m2ts, haali,
       [](DemuxRig& r) { r.splitter.ScriptEnumeration(PinEnumerationScript::Failing(kFail)); },
       "Enumerating Haali Media Splitter pins failed."},
      {"WMV splitter pins enumerated with a success code", wmvFile, wmv,
       [](DemuxRig& r) { r.splitter.ScriptEnumeration(PinEnumerationScript::Failing(kFalse)); },
       "Enumerating Haali Media Splitter pins failed."},
      {"Dump not created", m2ts, haali,
       [&](DemuxRig& r) {
         // One wanted pin makes the job reach the Dump steps.
         withVideoPin(r);
         r.factory.AnswerCreation(kClsidDump, kClassNotRegistered);
       },
       "Getting \"Video 1\" Dump instance failed."},
      {"Dump without IBaseFilter", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         // A Dump that is created but refuses IBaseFilter yields the same line as one never
         // created, because the job checks both the result and the pointer.
         r.dumps[0]->interfaces.Set(kIidBaseFilter, kNoInterface);
       },
       "Getting \"Video 1\" Dump instance failed."},
      {"Dump not added", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         // The graph's answers are keyed by filter name, and the job adds each Dump under its
         // pin's name.
         r.graph.addFilterAnswers[u"Video 1"] = kFail;
       },
       "Adding \"Video 1\" Dump failed."},
      {"Dump file name refused", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         // The file name is the third Dump step, after creation and AddFilter.
         r.dumps[0]->setFileNameAnswer = kCannotCreateFile;
       },
       "Setting \"Video 1\" destination file name failed."},
      {"no input pin", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         r.dumps[0]->findPinAnswer = kNotFound;
       },
       "Getting \"Video 1\" input pin failed."},
      {"input pin found with a success code", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         // kFalse is a success code, yet the job takes only kOk as success.
         r.dumps[0]->findPinAnswer = kFalse;
       },
       "Getting \"Video 1\" input pin failed."},
      {"connection refused", m2ts, haali,
       [&](DemuxRig& r) { withVideoPin(r).script.connectAnswer = kNoAcceptableTypes; },
       "Connecting \"Video 1\" pin failed."},
      {"connected with a success code", m2ts, haali,
       [&](DemuxRig& r) { withVideoPin(r).script.connectAnswer = kFalse; }, "Connecting \"Video 1\" pin failed."},
      {"a later pin fails after an earlier one connected", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         // Video 1 is already connected when Audio 2 is refused. Audio 3 must then never be tried,
         // which the loop checks for every case.
         r.splitter.AddPin(u"Audio 2").script.connectAnswer = kAlreadyConnected;
         r.splitter.AddPin(u"Audio 3");
       },
       "Connecting \"Audio 2\" pin failed."},
      {"graph not started", m2ts, haali,
       [&](DemuxRig& r) {
         withVideoPin(r);
         // Every pin connects, so the failure comes from starting the graph, and the line comes
         // from the run step.
         r.graph.runAnswer = kFail;
       },
       "Starting muxing failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh rig per case, since each script changes the factory, graph or filters it is given.
    DemuxRig rig(c.splitterClass);
    c.script(rig);
    EXPECT_FALSE(rig.Run(c.source));
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{c.line});
    // A failed job never waits for completion, so it cannot hang on a graph it did not build in
    // full.
    EXPECT_EQ(rig.CallsStartingWith("WaitForCompletion"), std::vector<std::string>{});
    EXPECT_EQ(rig.CallsStartingWith("Connect splitter pin Audio 3"), std::vector<std::string>{});
    // When the graph manager itself is never created, no reference was handed out, so the
    // release-order check has nothing to order.
    if (rig.factory.ledger().releases().empty()) {
      EXPECT_EQ(rig.factory.ledger().LiveReferences(), 0);  // nothing was ever handed out
    } else {
      ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
    }
  }
}

// The flags choose pins by name. With videoOnly the pins whose names hold Video are kept, with
// audioOnly those holding Audio are kept, and with both no pin is kept. Audio/Video counts as both
// kinds, and Subtitle 1 and Data never get a Dump.
TEST(DemuxToRawFilesTest, MakesADumpForEachWantedPinInSplitterOrder) {
  struct Case {
    bool videoOnly;
    bool audioOnly;
    std::vector<std::string> dumped;
  };
  const Case cases[] = {
      {false, false, {"AddFilter Video 1", "AddFilter Audio 1", "AddFilter Audio/Video"}},
      {true, false, {"AddFilter Video 1", "AddFilter Audio/Video"}},
      {false, true, {"AddFilter Audio 1", "AddFilter Audio/Video"}},
      {true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "videoOnly=" << c.videoOnly << " audioOnly=" << c.audioOnly);
    DemuxRig rig;
    for (const char16_t* name : {u"Video 1", u"Subtitle 1", u"Audio 1", u"Audio/Video", u"Data"}) {
      rig.splitter.AddPin(name);
    }
    EXPECT_TRUE(rig.Run(u"/in/film.ts", c.videoOnly, c.audioOnly));
    // The splitter's own AddFilter always comes first, whatever the flags.
    std::vector<std::string> expected{"AddFilter splitter"};
    expected.insert(expected.end(), c.dumped.begin(), c.dumped.end());
    EXPECT_EQ(rig.CallsStartingWith("AddFilter"), expected);
    EXPECT_EQ(rig.DumpsCreated(), static_cast<int>(c.dumped.size()));
    // The graph runs once even when no Dump was added, as in the case with both flags set.
    EXPECT_EQ(rig.graph.runs(), 1);
    ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
  }
  // A pin wanted through "Audio" whose name also holds "Video" is written as video.
  DemuxRig rig;
  rig.splitter.AddPin(u"Audio/Video");
  // audioOnly selects Audio/Video because its name holds Audio.
  EXPECT_TRUE(rig.Run(u"/in/film.ts", false, true));
  // The pin is named from its seventh unit on, so Audio/Video gives the tail Video. It is written
  // as .mpv because the name holds Video.
  EXPECT_EQ(rig.dumps[0]->sinkFileName(), u"/out/film.Video.mpv");
}

// With both flags set, no Dump is made, yet the graph still runs. The result then follows only the
// event code that the wait reports.
TEST(DemuxToRawFilesTest, NothingWantedStillRunsAndAnswersWhatTheWaitReports) {
  struct Case {
    int32_t eventCode;
    bool result;
    std::vector<std::string> lines;
  };
  // Only kEcComplete gives true. Zero and an unlisted code such as 42 both fall to the
  // unknown-error line.
  const Case cases[] = {
      {kEcComplete, true, {}},
      {0, false, {"Unknown muxing error."}},
      {kEcUserAbort, false, {"User aborted muxing."}},
      {kEcErrorAbort, false, {"An error ocurred during muxing."}},
      {42, false, {"Unknown muxing error."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.eventCode);
    DemuxRig rig;
    rig.splitter.AddPin(u"Video 1");
    rig.splitter.AddPin(u"Audio 1");
    // The event code that the scripted WaitForCompletion hands back to the job.
    rig.graph.eventCode = c.eventCode;
    EXPECT_EQ(rig.Run(u"/in/film.ts", true, true), c.result);
    EXPECT_EQ(rig.recording.Lines(), c.lines);
    EXPECT_EQ(rig.DumpsCreated(), 0);
    EXPECT_EQ(rig.graph.runs(), 1);
    ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
  }
}

// "Done." with nothing written would leave the user guessing: standard
// error says why no file came, naming the source.
TEST(DemuxToRawFilesTest, NothingWantedSaysOnStandardErrorThatNoFileIsWritten) {
  // Each case pairs a pin list and the flags with the one reporter line that explains why nothing
  // is written.
  struct Case {
    std::vector<std::u16string> pins;
    bool videoOnly;
    bool audioOnly;
    std::vector<std::string> errorLines;
  };
  // The last case has a wanted pin, so a Dump is made and the reporter stays silent.
  const Case cases[] = {
      {{u"Audio 1"},
       true,
       false,
       {"quorvex: /in/radio.ts: no video stream to take with -videoonly; no file is written"}},
      {{u"Video 1"},
       false,
       true,
       {"quorvex: /in/radio.ts: no audio stream to take with -audioonly; no file is written"}},
      {{u"Video 1", u"Audio 2"},
       true,
       true,
       {"quorvex: /in/radio.ts: -videoonly and -audioonly together take no stream; no file is written"}},
      {{}, false, false, {"quorvex: /in/radio.ts: no video or audio stream to take; no file is written"}},
      {{u"Audio 1"}, false, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "videoOnly=" << c.videoOnly << " audioOnly=" << c.audioOnly);
    DemuxRig rig;
    for (const std::u16string& pin : c.pins) rig.splitter.AddPin(pin);
    EXPECT_TRUE(rig.Run(u"/in/radio.ts", c.videoOnly, c.audioOnly));
    // The job writes nothing to the console here; the quoted message says who writes the verdict.
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{}) << "the verdict's lines are the driver's";
    // The text differs by cause: a missing kind, both flags together, or a source with no pins at
    // all.
    EXPECT_EQ(rig.reporter.lines(), c.errorLines);
  }
}

// Pins whose QueryPinInfo answers anything but kOk are passed over. Enumeration stopping on an
// error ends the pin loop without a console line or a failed result.
TEST(DemuxToRawFilesTest, PassesOverUnreadablePinsAndEndsQuietlyOnAnEnumerationError) {
  DemuxRig rig;
  // kFail is the answer QueryPinInfo gives for this pin, and kOk its Connect answer.
  ScriptedPin& unreadable = rig.splitter.AddPin(PinScript{u"Video 1", /*queryPinInfoAnswer=*/kFail, kOk});
  // A success code that is not 0 still hands out the filter reference.
  ScriptedPin& odd = rig.splitter.AddPin(PinScript{u"Video 2", /*queryPinInfoAnswer=*/kFalse, kOk});
  ScriptedPin& audio = rig.splitter.AddPin(u"Audio 3");
  ScriptedPin& never = rig.splitter.AddPin(u"Audio 4");
  // The enumerator delivers three pins and then answers kOutOfMemory, so Audio 4 is never
  // delivered.
  rig.splitter.ScriptEnumeration(PinEnumerationScript::Delivering({&unreadable, &odd, &audio}, kOutOfMemory));
  EXPECT_TRUE(rig.Run());
  EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
  // Of the three delivered pins, only Audio 3 was readable, so it is the one connection.
  EXPECT_EQ(rig.CallsStartingWith("Connect"),
            std::vector<std::string>{"Connect splitter pin Audio 3 -> Dump 1 pin Input"});
  // Audio 4 was never delivered, so it was never tried.
  EXPECT_TRUE(never.connectAttempts().empty());
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

// The scripted graph refuses a second filter under a name it already holds. The job then fails on
// that Dump before anything runs.
TEST(DemuxToRawFilesTest, ARepeatedPinNameEndsTheJobWithThatPinsAddingLine) {
  DemuxRig rig;
  rig.splitter.AddPin(u"Audio 1");
  rig.splitter.AddPin(u"Audio 1");
  EXPECT_FALSE(rig.Run());
  EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{"Adding \"Audio 1\" Dump failed."});
  // The second Dump is still offered to the graph under the repeated name; the refusal comes from
  // the graph.
  EXPECT_EQ(rig.CallsStartingWith("AddFilter"),
            (std::vector<std::string>{"AddFilter splitter", "AddFilter Audio 1", "AddFilter Audio 1"}));
  EXPECT_EQ(rig.graph.runs(), 0);
  ExpectAllReleasedGraphManagerLast(rig.factory.ledger());
}

TEST(DemuxToRawFilesTest, AFullLengthPinNameIsAddedWhole) {
  DemuxRig rig;
  // The name has 6 + (kMaxPinName − 6) = kMaxPinName units, which fills the whole name record.
  const std::u16string name = u"Video " + std::u16string(kMaxPinName - 6, u'v');
  rig.splitter.AddPin(name + u"cut off");  // the record holds 128 units without a NUL
  EXPECT_TRUE(rig.Run());
  // Two filters are added, the splitter and one Dump.
  ASSERT_EQ(rig.graph.added().size(), 2u);
  // The Dump is added under all kMaxPinName units, with none lost to a terminator.
  EXPECT_EQ(rig.graph.added()[1].name, name);
  // The file name keeps every unit from the seventh on, the kMaxPinName − 6 v's.
  EXPECT_EQ(rig.dumps[0]->sinkFileName(), u"/out/film." + std::u16string(kMaxPinName - 6, u'v') + u".mpv");
}

// A filter that refuses an interface the job requires throws AbnormalTermination and writes no
// line. The test checks what was created before the throw and that nothing ran.
TEST(DemuxToRawFilesTest, ARefusedFileInterfaceEndsTheRunAfterEveryReferenceIsGivenUp) {
  struct Case {
    const char* what;
    std::function<void(DemuxRig&)> script;
    int dumpsCreated;
  };
  // Counts for dumpsCreated: the splitter refuses before any Dump is asked for (0). The first Dump
  // refuses as soon as it is made (1). The second refuses after the first is connected (2).
  const Case cases[] = {
      {"splitter without IFileSourceFilter",
       [](DemuxRig& r) { r.splitter.interfaces.Set(kIidFileSourceFilter, kNoInterface); }, 0},
      {"first Dump without IFileSinkFilter",
       [](DemuxRig& r) { r.dumps[0]->interfaces.Set(kIidFileSinkFilter, kNoInterface); }, 1},
      // The first Dump is connected and held in the graph's list when the second refuses.
      {"second Dump answering a success code",
       [](DemuxRig& r) { r.dumps[1]->interfaces.Set(kIidFileSinkFilter, kFalse); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DemuxRig rig;
    rig.splitter.AddPin(u"Video 1");
    rig.splitter.AddPin(u"Audio 2");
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
    EXPECT_EQ(rig.DumpsCreated(), c.dumpsCreated);
    // The throw replaces any console line.
    EXPECT_EQ(rig.recording.Lines(), std::vector<std::string>{});
    // Every throw comes before the run step.
    EXPECT_EQ(rig.graph.runs(), 0);
  }
}

// Builds a pin record by hand. It copies at most kMaxPinName units, so a name of that length fills
// every unit and leaves no terminator.
TPinInfo InfoNamed(std::u16string_view name) {
  TPinInfo info;
  for (size_t i = 0; i < name.size() && i < kMaxPinName; ++i) info.achName[i] = name[i];
  return info;
}

// Uses the POSIX rules, where "/" separates directories, so results do not depend on the host.
TEST(DumpFileNameForTest, PosixNames) {
  struct Case {
    std::u16string destFile;
    std::u16string pinName;
    std::u16string expected;
  };
  // The tail is the pin name from its seventh unit on. The kind comes from whether the name
  // contains Video. The tail replaces the extension, or is appended when the file name has none.
  const Case cases[] = {
      {u"/out/film.mkv", u"Video 1", u"/out/film.1.mpv"},
      {u"/out/film.mkv", u"Audio 2", u"/out/film.2.mpa"},
      // Six units or fewer leave nothing between the dots.
      {u"/out/film.mkv", u"Video", u"/out/film..mpv"},
      {u"/out/film.mkv", u"Audio ", u"/out/film..mpa"},
      {u"/out/film.mkv", u"V", u"/out/film..mpa"},
      {u"/out/film.mkv", u"", u"/out/film..mpa"},
      // The kind follows the name alone, whatever made the pin wanted.
      {u"/out/film.mkv", u"Audio Video", u"/out/film.Video.mpv"},
      {u"/out/film.mkv", u"Subtitle 3", u"/out/film.le 3.mpa"},
      {u"/out/film.mkv", u"stream video #2", u"/out/film. video #2.mpv"},
      // No extension: appended; a dot in a directory is no extension.
      {u"/out/film", u"Video 1", u"/out/film.1.mpv"},
      {u"/out.d/film", u"Audio 2", u"/out.d/film.2.mpa"},
      {u"film.mkv", u"Video 1", u"film.1.mpv"},
      {u"f", u"Audio 12", u"f.12.mpa"},
      {u"", u"Video 1", u".1.mpv"},
      // Two pins that agree from the seventh unit on share their file.
      {u"/out/film.mkv", u"Audio 2", u"/out/film.2.mpa"},
      {u"/out/film.mkv", u"AUDIO 2", u"/out/film.2.mpa"},
      {u"/out/film.mkv", u"Audio \u00e9", u"/out/film.\u00e9.mpa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NarrowText(c.destFile) + " + " + NarrowText(c.pinName));
    // Each case goes through InfoNamed, so the name arrives the way a splitter's pin record would
    // hold it.
    EXPECT_EQ(DumpFileNameFor(c.destFile, InfoNamed(c.pinName), PosixFileNameRules()), c.expected);
  }
}

// Under the Windows rules "\" separates directories. The dot in films.hd is then part of a
// directory and not an extension.
TEST(DumpFileNameForTest, WindowsNames) {
  const FileNameRules& windows = WindowsFileNameRules();
  EXPECT_EQ(DumpFileNameFor(u"C:\\out\\film.mkv", InfoNamed(u"Video 1"), windows), u"C:\\out\\film.1.mpv");
  EXPECT_EQ(DumpFileNameFor(u"C:\\out\\film.mkv", InfoNamed(u"Audio 2"), windows), u"C:\\out\\film.2.mpa");
  EXPECT_EQ(DumpFileNameFor(u"C:\\out\\film.mkv", InfoNamed(u"Video"), windows), u"C:\\out\\film..mpv");
  EXPECT_EQ(DumpFileNameFor(u"C:\\films.hd\\film", InfoNamed(u"Video 1"), windows), u"C:\\films.hd\\film.1.mpv");
}

// kMaxPinName units with no terminator are all read: the kMaxPinName − 6 x's after "Video " make
// the tail.
TEST(DumpFileNameForTest, FullLengthNameIsReadWithoutNul) {
  const std::u16string name = u"Video " + std::u16string(kMaxPinName - 6, u'x');
  EXPECT_EQ(DumpFileNameFor(u"/out/film.mkv", InfoNamed(name), PosixFileNameRules()),
            u"/out/film." + std::u16string(kMaxPinName - 6, u'x') + u".mpv");
}

TEST(DumpFileNameForTest, HalfCharactersDoNotEmptyTheExtension) {
  // The seventh unit is the second half of a character that starts at the sixth.
  const std::u16string cut = std::u16string(u"Video") + u"\U0001F600" + u"1";
  // The lone half converts to "?", so the tail "?1" is kept instead of being dropped.
  EXPECT_EQ(DumpFileNameFor(u"/out/film.mkv", InfoNamed(cut), PosixFileNameRules()), u"/out/film.?1.mpv");
  // A high surrogate with no low half after it sits at the seventh unit.
  const std::u16string lone{u'A', u'u', u'd', u'i', u'o', u' ', 0xD800, u'2'};
  // It too becomes "?", and the name holds Audio, not Video, so the file is .mpa.
  EXPECT_EQ(DumpFileNameFor(u"/out/film.mkv", InfoNamed(lone), PosixFileNameRules()), u"/out/film.?2.mpa");
}

}  // namespace
}  // namespace quorvex
