/*
 * Opens one media file through MediaSource and gives the splitter one output pin per stream; the
 * filter-interface calls hand its pin list to shared helpers. Load runs at most once per splitter,
 * and pins exist only after it succeeds, so enumerating earlier finds none.
 */
#include "graph/engine/filters/splitter_filter.h"

#include "graph/engine/filters/engine_pin.h"
#include "graph/engine/source/stream_names.h"
#include "text/conversions.h"

namespace quorvex::engine {

HResult SplitterFilter::QueryInterface(const Guid& iid, void** object) {
  return QueryFilterInterface<IFileSourceFilter>(this, iid, object);
}

HResult SplitterFilter::EnumPins(IEnumPins** enumerator) { return EnumeratePins(pins_, enumerator); }

HResult SplitterFilter::FindPin(const char16_t* id, IPin** pin) { return FindPinNamed(pins_, id, pin); }

HResult SplitterFilter::Load(const char16_t* fileName, const TAmMediaType*) {
  if (fileName == nullptr) return kPointer;
  if (source_ != nullptr) return kWrongState;  // one file per splitter
  const std::string path = NarrowText(fileName);
  if (path.empty()) return kFileNotFound;
  // Made once, before the first read, so a stop request during probing is held for the run instead
  // of ending the process.
  if (watch_ == nullptr) watch_ = std::make_unique<InterruptWatch>(interrupts_);
  const Status opened = MediaSource::Open(files_, interrupts_, reporter_, path, formats_, fastPaths_, &source_);
  if (!opened.ok()) {
    // A read refused for a stop request needs no words: the user knows.
    if (!opened.interrupted()) reporter_.Report(opened.ToString());
    return interrupts_.Requested() ? kAbort : kInvalidFileFormat;
  }
  for (int i = 0; i < source_->streamCount(); ++i) {
    // Pin names count from 1: stream index 0 gets OutputPinName(stream, 1).
    pins_.push_back(
        std::make_unique<EnginePin>(*this, *this, OutputPinName(source_->stream(i), i + 1), source_->stream(i)));
  }
  return kOk;
}

}  // namespace quorvex::engine
