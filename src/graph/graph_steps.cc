/*
 * Builds and runs a job's graph one step at a time. Each function makes one call on the graph
 * manager or the splitter, writes its own failure line to the console and answers false, so a job
 * can stop at the first false. The splitter's class, and with it the wording of its failure lines,
 * follows from the source's extension alone.
 */
#include "graph/graph_steps.h"

#include "platform/run_lines.h"
#include "text/conversions.h"
#include "text/file_names.h"
#include "text/fold.h"

namespace quorvex {

Guid SplitterClsidFor(std::u16string_view sourceFile) {
  // Only the last extension counts, compared without regard to case: "film.wmv.mkv" picks Haali,
  // and "FILM.WMV" picks the WMV splitter.
  const bool isWmv = SameTextFold(ExtensionOf(NarrowText(sourceFile)), ".wmv");
  return isWmv ? kClsidWmvSplitter : kClsidHaaliSplitter;
}

// Any class other than the WMV splitter's gets the Haali lines.
SplitterLines SplitterLinesFor(const Guid& splitterClsid) {
  if (splitterClsid == kClsidWmvSplitter) {
    return {"Getting WMV Splitter instance failed.", "Adding WMV Splitter failed."};
  }
  return {"Getting Haali Simple Media Splitter instance failed.", "Adding Haali Media Splitter failed."};
}

bool CreateGraphManager(ClassFactory& factory, Console& console, ComPtr<IGraphBuilder>& graphManager) {
  // A success code with a null pointer still counts as a failure.
  if (CreateInstanceOf(factory, kClsidFilterGraph, graphManager) == kOk && graphManager) return true;
  console.WriteLine("Getting IGraphBuilder instance failed.");
  return false;
}

bool CreateSplitter(ClassFactory& factory, Console& console, const std::u16string& sourceFile,
                    ComPtr<IBaseFilter>& splitter) {
  const Guid splitterClsid = SplitterClsidFor(sourceFile);
  if (CreateInstanceOf(factory, splitterClsid, splitter) == kOk && splitter) return true;
  console.WriteLine(SplitterLinesFor(splitterClsid).creating);
  return false;
}

bool AddSplitter(IGraphBuilder& graphManager, IBaseFilter& splitter, const std::u16string& sourceFile,
                 Console& console) {
  // The class is recomputed from the file name, so the line names the same splitter that
  // CreateSplitter chose.
  if (graphManager.AddFilter(&splitter, u"splitter") == kOk) return true;
  console.WriteLine(SplitterLinesFor(SplitterClsidFor(sourceFile)).adding);
  return false;
}

bool LoadSource(IBaseFilter& splitter, const std::u16string& sourceFile, Console& console,
                ComPtr<IFileSourceFilter>& source) {
  // RequireInterface throws rather than returning null, so source is usable on the next line.
  source = RequireInterface<IFileSourceFilter>(&splitter);
  const HResult loaded = source->Load(sourceFile.c_str(), nullptr);
  if (loaded == kOk) return true;
  // A stop request while a long source is probed ends the run as the user
  // asked, as it does once the graph runs.
  console.WriteLine(loaded == kAbort ? kUserAbortedLine : "Loading source file failed.");
  return false;
}

std::string NothingWantedText(const std::u16string& sourceFile, bool videoOnly, bool audioOnly) {
  const std::string source = NarrowText(sourceFile);
  // The case of both options set is checked first, since the source's streams cannot matter then.
  if (videoOnly && audioOnly) return source + ": -videoonly and -audioonly together take no stream";
  if (videoOnly) return source + ": no video stream to take with -videoonly";
  if (audioOnly) return source + ": no audio stream to take with -audioonly";
  return source + ": no video or audio stream to take";
}

bool EnumerateSplitterPins(IBaseFilter& splitter, Console& console, ComPtr<IEnumPins>& splitterPins) {
  if (splitter.EnumPins(splitterPins.Put()) == kOk && splitterPins) return true;
  // The same line for either splitter class.
  console.WriteLine("Enumerating Haali Media Splitter pins failed.");
  return false;
}

bool RunGraphToCompletion(IGraphBuilder& graphManager, Console& console) {
  ComPtr<IMediaControl> control;
  // Both interfaces are fetched before Run, so a graph that lacks either one never starts.
  if (QueryInterfaceFor(&graphManager, control) != kOk) {
    console.WriteLine("Getting IMediaControl failed.");
    return false;
  }
  ComPtr<IMediaEvent> events;
  if (QueryInterfaceFor(&graphManager, events) != kOk) {
    console.WriteLine("Getting IMediaEvent failed.");
    return false;
  }
  const HResult started = control->Run();
  if (started != kOk) {
    // Stopped by the user before the streams ran, as in LoadSource.
    console.WriteLine(started == kAbort ? kUserAbortedLine : "Starting muxing failed.");
    return false;
  }
  int32_t eventCode = 0;
  // Only kOk counts: a success code such as kFalse from the wait is still a failure.
  if (events->WaitForCompletion(kInfiniteTimeout, &eventCode) != kOk) {
    console.WriteLine("Waiting for muxing completion failed.");
    return false;
  }
  // Any code besides the three known ones, including 0, is reported as unknown.
  switch (eventCode) {
    case kEcComplete:
      return true;
    case kEcUserAbort:
      console.WriteLine(kUserAbortedLine);
      return false;
    case kEcErrorAbort:
      console.WriteLine(kMuxingErrorLine);
      return false;
    default:
      console.WriteLine("Unknown muxing error.");
      return false;
  }
}

}  // namespace quorvex
