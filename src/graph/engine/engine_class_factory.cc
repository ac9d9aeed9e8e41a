/*
 * Creates the engine's objects by class identifier: the filter graph, the two splitters, the
 * Matroska muxer and the Dump filter. Each is built over the platform services held in
 * EngineServices and handed out through the interface the caller asks for. Creating the factory
 * also silences libav's logging.
 */
#include "graph/engine/engine_class_factory.h"

#include "graph/com_ptr.h"
#include "graph/engine/filters/filter_graph.h"
#include "graph/engine/filters/sink_filters.h"
#include "graph/engine/filters/splitter_filter.h"
#include "graph/ref_counted.h"

extern "C" {
#include <libavutil/log.h>
}

namespace quorvex {
namespace {

using namespace engine;

// Hands out `object`'s interface `iid`; the creation reference goes either way.
template <class T>
HResult Offer(T* created, const Guid& iid, void** object) {
  // The cast through IBaseFilter picks one IUnknown for the filter. owner takes the creation
  // reference and drops it on return, so the caller's reference comes only from a successful
  // QueryInterface, and on failure the new object is released.
  ComPtr<IUnknown> owner = ComPtr<IUnknown>::Adopt(static_cast<IBaseFilter*>(created));
  return owner->QueryInterface(iid, object);
}

class EngineClassFactory final : public ClassFactory {
 public:
  explicit EngineClassFactory(EngineServices services) : services_(std::move(services)) {}

  HResult CreateInstance(const Guid& clsid, const Guid& iid, void** object) override {
    // Clearing the out pointer first leaves it null on every failure below.
    if (object == nullptr) return kPointer;
    *object = nullptr;
    if (clsid == kClsidFilterGraph) {
      ComPtr<IGraphBuilder> graph = ComPtr<IGraphBuilder>::Adopt(MakeRefCounted<FilterGraph>(
          services_.files, services_.interrupts, services_.reporter, services_.openTerminal));
      return graph->QueryInterface(iid, object);
    }
    // The two splitters differ only in what they accept: any format found from the content, or ASF
    // alone.
    if (clsid == kClsidHaaliSplitter) return OfferSplitter(MediaSource::Formats::kAnyByContent, iid, object);
    if (clsid == kClsidWmvSplitter) return OfferSplitter(MediaSource::Formats::kAsfOnly, iid, object);
    if (clsid == kClsidHaaliMuxer)
      return Offer(MakeRefCounted<MatroskaMuxerFilter>(services_.files, services_.outputs, services_.reporter,
                                                        services_.fastPaths),
                   iid, object);
    if (clsid == kClsidDump)
      return Offer(MakeRefCounted<DumpFilter>(services_.files, services_.outputs, services_.reporter), iid, object);
    // The answer for any identifier not matched above.
    return kClassNotRegistered;
  }

 private:
  HResult OfferSplitter(MediaSource::Formats formats, const Guid& iid, void** object) {
    return Offer(MakeRefCounted<SplitterFilter>(formats, services_.files, services_.interrupts, services_.reporter,
                                                services_.fastPaths),
                 iid, object);
  }

  EngineServices services_;
};

}  // namespace

// The log level is global to the process and is set again each time a factory is created.
std::unique_ptr<ClassFactory> CreateEngineClassFactory(EngineServices services) {
  // The program speaks through its own lines; libav's warnings about damaged
  // stretches of real streams would bury them.
  av_log_set_level(AV_LOG_QUIET);
  return std::make_unique<EngineClassFactory>(std::move(services));
}

}  // namespace quorvex
