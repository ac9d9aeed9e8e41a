#include "graph/engine/filters/sink_filters.h"

#include <string>
#include <utility>
#include <vector>

#include "graph/engine/filters/splitter_filter.h"
#include "graph/engine/output/chapter_languages.h"
#include "graph/engine/source/further_probe.h"
#include "graph/engine/source/stream_names.h"
#include "text/conversions.h"

namespace quorvex::engine {
namespace {

// Whether the splitter offering the stream looked for its packets beyond
// its first probing and found none.
bool SourceHasNoData(const EnginePin& input, const AVStream& stream) {
  if (input.peer() == nullptr) return false;
  const SplitterFilter* splitter = input.peer()->engineOwner().AsSplitter();
  return splitter != nullptr && splitter->source() != nullptr && splitter->source()->HasNoData(stream.index);
}

std::string StreamLabel(const AVStream& stream) {
  return NarrowText(OutputPinName(stream, stream.index + 1)) + " (codec " +
         avcodec_get_name(stream.codecpar->codec_id) + ")";
}

// Why a wanted stream cannot be written, when the reason lies in what the
// source gave of it; empty when the stream is fully known.
std::string SourceShortfall(const EnginePin& input, const AVStream& stream) {
  if (SourceHasNoData(input, stream)) return StreamLabel(stream) + " has no data; it is left out.";
  if (!ParametersKnown(*stream.codecpar)) return StreamLabel(stream) + ": its parameters are unknown; it is left out.";
  return {};
}

bool IsWindowsMedia(AVCodecID codec) {
  switch (codec) {
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_WMAPRO:
    case AV_CODEC_ID_WMALOSSLESS:
    case AV_CODEC_ID_WMAVOICE:
      return true;
    default:
      return false;
  }
}

}  // namespace

HResult SinkFilterBase::QueryInterface(const Guid& iid, void** object) {
  return QueryFilterInterface<IFileSinkFilter>(this, iid, object);
}

HResult SinkFilterBase::EnumPins(IEnumPins** enumerator) { return EnumeratePins(pins_, enumerator); }

HResult SinkFilterBase::FindPin(const char16_t* id, IPin** pin) { return FindPinNamed(pins_, id, pin); }

HResult SinkFilterBase::SetFileName(const char16_t* fileName, const TAmMediaType*) {
  if (fileName == nullptr) return kPointer;
  const std::string name = NarrowText(fileName);
  if (name.empty()) return kInvalidArgument;
  if (outputs_ == nullptr) {
    output_ = OutputName{name, name, Durability::kLeftToSystem};
    return kOk;
  }
  // Staged now, before any work: a destination that cannot be written is
  // refused while nothing has been read.
  std::string staged;
  const Status status = outputs_->Stage(name, &staged);
  if (!status.ok()) {
    reporter_.Report(status.ToString());
    return kCannotCreateFile;
  }
  output_ = OutputName{staged, name, outputs_->DurabilityOf(name)};
  return kOk;
}

MatroskaMuxerFilter::MatroskaMuxerFilter(MediaFileSystem& files, StagedOutputs* outputs, Reporter& reporter,
                                         bool fastPaths)
    : SinkFilterBase(outputs, reporter), files_(files), writer_(files, reporter, fastPaths) {
  AddInputPin(MuxerInputPinName(1));
}

HResult MatroskaMuxerFilter::AcceptConnection(EnginePin& input, const AVStream& stream) {
  if (!MatroskaCanHold(stream, reporter_)) {
    // The job goes on without the stream, so the user hears of it here.
    const std::string shortfall = SourceShortfall(input, stream);
    reporter_.Report(shortfall.empty() ? StreamLabel(stream) + " cannot be stored in Matroska; it is left out."
                                       : shortfall);
    return kNoAcceptableTypes;
  }
  RecordConnection(input, stream);
  AddInputPin(MuxerInputPinName(static_cast<int>(pins_.size()) + 1));
  return kOk;
}

Status MatroskaMuxerFilter::Open() {
  if (output_.path.empty() || connectedStreams_.empty()) return NothingToWrite();
  // The source file's chapters and attachments travel on no pin; they come
  // from the splitter the inputs are connected to.
  const AVFormatContext* container = nullptr;
  for (const std::unique_ptr<EnginePin>& pin : pins_) {
    if (pin->peer() == nullptr) continue;
    const SplitterFilter* splitter = pin->peer()->engineOwner().AsSplitter();
    if (splitter != nullptr && splitter->source() != nullptr) {
      container = &splitter->source()->container();
      if (container->nb_chapters > 0) {
        std::vector<ChapterLabel> labels = splitter->source()->discChapterLabels();
        if (labels.empty()) labels = ReadChapterLabels(files_, splitter->source()->path().string());
        writer_.KeepChapterLanguages(std::move(labels));
      }
    }
    break;
  }
  return writer_.Open(output_, connectedStreams_, container);
}

DumpFilter::DumpFilter(MediaFileSystem& files, StagedOutputs* outputs, Reporter& reporter)
    : SinkFilterBase(outputs, reporter), writer_(files, reporter) {
  AddInputPin(u"Input");
}

HResult DumpFilter::AcceptConnection(EnginePin& input, const AVStream& stream) {
  // A refused connection would end the whole demux: the stream stays
  // connected and is written nowhere.
  const std::string shortfall = SourceShortfall(input, stream);
  if (!shortfall.empty()) reporter_.Report(shortfall);
  leftOut_ = !shortfall.empty();
  RecordConnection(input, stream);
  return kOk;
}

Status DumpFilter::Open() {
  if (output_.path.empty() || connectedStreams_.empty()) return NothingToWrite();
  if (leftOut_) {
    // No file for a stream that is left out: not even the empty one staged
    // for it when its name was given.
    if (outputs_ != nullptr) outputs_->DropNewest(output_.shown);
    return Status();
  }
  const AVStream& stream = *connectedStreams_.front();
  if (IsWindowsMedia(stream.codecpar->codec_id)) {
    reporter_.Report(output_.shown +
                     ": raw Windows Media streams have no container, and most players cannot open them.");
  }
  return writer_.Open(output_, stream);
}

Status DumpFilter::Write(int, AVPacket* packet) {
  if (!leftOut_) return writer_.Write(packet);
  av_packet_unref(packet);
  return Status();
}

Status SinkFilterBase::NothingToWrite() const {
  return Status::Error(kErrorInvalid, output_.path.empty() ? "no file name was given" : "no stream is connected",
                       output_.shown);
}

}  // namespace quorvex::engine
