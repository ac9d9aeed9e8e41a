#ifndef QUORVEX_GRAPH_ENGINE_FILTERS_SINK_FILTERS_H_
#define QUORVEX_GRAPH_ENGINE_FILTERS_SINK_FILTERS_H_

#include <filesystem>
#include <memory>
#include <vector>

#include "graph/engine/filters/engine_filter.h"
#include "graph/engine/filters/engine_pin.h"
#include "graph/engine/output/matroska_writer.h"
#include "graph/engine/output/raw_stream_writer.h"
#include "graph/engine/streaming/packet_sink.h"
#include "graph/interfaces.h"
#include "graph/ref_counted.h"
#include "platform/reporter.h"
#include "staging/staged_outputs.h"

namespace quorvex::engine {

// What the Matroska muxer and the Dump filter share: a file name to write,
// input pins, and the interfaces through which jobs and graph reach them.
class SinkFilterBase : public IBaseFilter,
                       public IFileSinkFilter,
                       public EngineFilter,
                       public PacketSink,
                       public InputPinHost {
 public:
  HResult QueryInterface(const Guid& iid, void** object) override;
  uint32_t AddRef() override { return count_.Increment(); }
  HResult EnumPins(IEnumPins** enumerator) override;
  HResult FindPin(const char16_t* id, IPin** pin) override;
  HResult SetFileName(const char16_t* fileName, const TAmMediaType* mediaType) override;

  PacketSink* AsSink() override { return this; }
  bool HasConnectedInput() const override { return !connectedStreams_.empty(); }
  std::filesystem::path OutputPath() const override { return output_.shown; }

 protected:
  // With `outputs`, the file is written under a name the run stages for the
  // destination; without, under the destination's own name.
  SinkFilterBase(StagedOutputs* outputs, Reporter& reporter) : outputs_(outputs), reporter_(reporter) {}
  ~SinkFilterBase() = default;

  void AddInputPin(std::u16string name) {
    pins_.push_back(std::make_unique<EnginePin>(*this, *this, std::move(name), *this));
  }
  // Why an output without a name or an input cannot be opened.
  Status NothingToWrite() const;
  // Records an accepted connection and numbers the input.
  void RecordConnection(EnginePin& input, const AVStream& stream) {
    input.setInputIndex(static_cast<int>(connectedStreams_.size()));
    connectedStreams_.push_back(&stream);
  }

  ReferenceCount count_;
  StagedOutputs* outputs_;
  // Hears why a name cannot be staged and which streams are left out.
  Reporter& reporter_;
  OutputName output_;  // empty until a file name is set
  std::vector<std::unique_ptr<EnginePin>> pins_;
  std::vector<const AVStream*> connectedStreams_;  // in the order of connection
};

// Writes every connected stream into one Matroska file. Its input pins are
// "Input 1", "Input 2", ...; the last one is always free, so a fresh pin
// enumeration ends with a pin the next stream can connect to.
class MatroskaMuxerFilter final : public SinkFilterBase {
 public:
  // `fastPaths` as the Matroska writer takes it.
  MatroskaMuxerFilter(MediaFileSystem& files, StagedOutputs* outputs, Reporter& reporter, bool fastPaths = true);

  uint32_t Release() override { return ReleaseReference(this, count_); }
  HResult AcceptConnection(EnginePin& input, const AVStream& stream) override;

  Status Open() override;
  Status Write(int input, AVPacket* packet) override { return writer_.Write(input, packet); }
  Status Finish() override { return writer_.Finish(); }
  Status Close() override { return writer_.Close(); }
  void Abandon() override { writer_.Abandon(); }

 private:
  MediaFileSystem& files_;
  MatroskaWriter writer_;
};

// Writes the one stream connected to its pin "Input" as a raw elementary
// stream.
class DumpFilter final : public SinkFilterBase {
 public:
  DumpFilter(MediaFileSystem& files, StagedOutputs* outputs, Reporter& reporter);

  uint32_t Release() override { return ReleaseReference(this, count_); }
  HResult AcceptConnection(EnginePin& input, const AVStream& stream) override;

  Status Open() override;
  Status Write(int, AVPacket* packet) override;
  Status Finish() override { return leftOut_ ? Status() : writer_.Finish(); }
  Status Close() override { return leftOut_ ? Status() : writer_.Close(); }
  void Abandon() override {
    if (!leftOut_) writer_.Abandon();
  }

 private:
  RawStreamWriter writer_;
  // A stream the source gave too little of to be written: no file at all.
  bool leftOut_ = false;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_FILTERS_SINK_FILTERS_H_
