/*
 * Implements the two file sinks of the filter graph: a Matroska muxer and a dump writer, which
 * share pin handling and the file name in SinkFilterBase. Each connection records the upstream
 * stream. Open is called once the file name is set and at least one stream is connected, and hands
 * the file name and the recorded streams to the writer. The muxer also pulls chapters and
 * attachments from the splitter upstream.
 */
#include "graph/engine/sink_filters.h"

#include <string>
#include <utility>
#include <vector>

#include "graph/engine/chapter_languages.h"
#include "graph/engine/splitter_filter.h"
#include "platform/diagnostics.h"
#include "text/conversions.h"

namespace quorvex::engine {

HResult SinkFilterBase::QueryInterface(const Guid& iid, void** object) {
  return QueryFilterInterface<IFileSinkFilter>(this, iid, object);
}

HResult SinkFilterBase::EnumPins(IEnumPins** enumerator) { return EnumeratePins(pins_, enumerator); }

HResult SinkFilterBase::FindPin(const char16_t* id, IPin** pin) { return FindPinNamed(pins_, id, pin); }

HResult SinkFilterBase::SetFileName(const char16_t* fileName, const TAmMediaType*) {
  // A null name is a pointer error; a name that is empty once narrowed is refused, and fileName_
  // is left unchanged in both cases.
  if (fileName == nullptr) return kPointer;
  const std::string name = NarrowText(fileName);
  if (name.empty()) return kInvalidArgument;
  fileName_ = name;
  return kOk;
}

MatroskaMuxerFilter::MatroskaMuxerFilter(MediaFileSystem& files) : writer_(files) { AddInputPin(MuxerInputPinName(1)); }

HResult MatroskaMuxerFilter::AcceptConnection(EnginePin& input, const AVStream& stream) {
  // A stream Matroska cannot hold is refused with kNoAcceptableTypes, and no new pin is added for
  // it.
  if (!MatroskaCanHold(stream)) {
    // The job goes on without the stream, so the user hears of it here.
    Diagnose(NarrowText(OutputPinName(stream, stream.index + 1)) + " (codec " +
             avcodec_get_name(stream.codecpar->codec_id) + ") cannot be stored in Matroska; it is left out.");
    return kNoAcceptableTypes;
  }
  RecordConnection(input, stream);
  // Each accepted connection adds a fresh input pin, numbered from the pin count, so there is
  // always one free pin for the next stream.
  AddInputPin(MuxerInputPinName(static_cast<int>(pins_.size()) + 1));
  return kOk;
}

bool MatroskaMuxerFilter::Open() {
  if (fileName_.empty() || connectedStreams_.empty()) return false;
  // The source file's chapters and attachments travel on no pin; they come
  // from the splitter the inputs are connected to.
  const AVFormatContext* container = nullptr;
  // Only the first connected pin is looked at: the loop breaks there whether or not its peer is a
  // splitter.
  for (const std::unique_ptr<EnginePin>& pin : pins_) {
    if (pin->peer() == nullptr) continue;
    const SplitterFilter* splitter = pin->peer()->engineOwner().AsSplitter();
    if (splitter != nullptr && splitter->source() != nullptr) {
      container = &splitter->source()->container();
      if (container->nb_chapters > 0) {
        std::vector<ChapterLabel> labels = splitter->source()->discChapterLabels();
        // Chapter labels from the disc come first; when there are none, they are read from the
        // source file's path.
        if (labels.empty()) labels = ReadChapterLabels(splitter->source()->path());
        writer_.KeepChapterLanguages(std::move(labels));
      }
    }
    break;
  }
  // container stays null when the first connected peer is no splitter with an open source, and the
  // file is then written without chapters or attachments.
  return writer_.Open(fileName_, connectedStreams_, container);
}

DumpFilter::DumpFilter(MediaFileSystem& files) : writer_(files) { AddInputPin(u"Input"); }

HResult DumpFilter::AcceptConnection(EnginePin& input, const AVStream& stream) {
  RecordConnection(input, stream);
  return kOk;
}

bool DumpFilter::Open() {
  if (fileName_.empty() || connectedStreams_.empty()) return false;
  // The dump writes only the first connected stream.
  return writer_.Open(fileName_, *connectedStreams_.front());
}

}  // namespace quorvex::engine
