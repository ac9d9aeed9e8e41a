/*
 * Implements the engine's pins and the enumerator over them. A pin is either a splitter output
 * carrying an AVStream or an input whose InputPinHost judges each connection. Connect may be
 * called on either end, but the work always runs in ConnectTo on the output pin. ConnectTo
 * requires both filters to be in the same graph, links the input tentatively, asks its host, and
 * links the output only when the host accepts. The kIidEnginePin query returns the concrete pin
 * from an IPin without adding a reference, and PinEnumerator hands out pins from its snapshot,
 * resuming where the last Next stopped.
 */
#include "graph/engine/filters/engine_pin.h"

#include <algorithm>

#include "graph/engine/source/stream_names.h"

namespace quorvex::engine {

namespace {
constexpr HResult kInvalidDirection = static_cast<HResult>(0x80040208u);
}  // namespace

EnginePin::EnginePin(IBaseFilter& owner, EngineFilter& engineOwner, std::u16string name, const AVStream& stream)
    : owner_(owner), engineOwner_(engineOwner), direction_(kPinOutput), name_(std::move(name)), stream_(&stream) {}

EnginePin::EnginePin(IBaseFilter& owner, EngineFilter& engineOwner, std::u16string name, InputPinHost& host)
    : owner_(owner), engineOwner_(engineOwner), direction_(kPinInput), name_(std::move(name)), host_(&host) {}

HResult EnginePin::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kPointer;
  if (iid == kIidEnginePin) {
    *object = this;  // borrowed, see engine_filter.h
    return kOk;
  }
  if (iid == kIidUnknown || iid == kIidPin) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return kOk;
  }
  *object = nullptr;
  return kNoInterface;
}

// Gives nullptr for a null pin and for any pin that refuses kIidEnginePin; no reference is added,
// so the result is usable only while the caller still holds `pin`.
EnginePin* AsEnginePin(IPin* pin) {
  void* object = nullptr;
  if (pin == nullptr || pin->QueryInterface(kIidEnginePin, &object) != kOk) return nullptr;
  return static_cast<EnginePin*>(object);
}

HResult EnginePin::Connect(IPin* receivePin, const TAmMediaType*) {
  EnginePin* other = AsEnginePin(receivePin);
  if (receivePin == nullptr) return kPointer;
  if (other == nullptr) return kNoAcceptableTypes;  // the engine streams only to its own filters
  // Either end may start the connection; an input hands over to its output, so ConnectTo always
  // runs on the output pin with the input as its argument.
  if (direction_ == kPinInput) {
    if (other->direction_ != kPinOutput) return kInvalidDirection;
    return other->ConnectTo(*this);
  }
  if (other->direction_ != kPinInput) return kInvalidDirection;
  return ConnectTo(*other);
}

HResult EnginePin::ConnectTo(EnginePin& input) {
  // Each pin connects once: a second Connect on either end fails before anything is changed.
  if (peer_ != nullptr || input.peer_ != nullptr) return kAlreadyConnected;
  const FilterGraph* graph = engineOwner_.graph();
  if (graph == nullptr || graph != input.engineOwner_.graph()) return kNotInGraph;
  // The host may ask where the stream comes from before it accepts it.
  input.stream_ = stream_;
  input.peer_ = this;
  const HResult accepted = input.host_->AcceptConnection(input, *stream_);
  // On refusal the input goes back to unconnected; the output's peer_ was never set, so neither
  // side keeps a link.
  if (accepted != kOk) {
    input.stream_ = nullptr;
    input.peer_ = nullptr;
    return accepted;
  }
  peer_ = &input;
  return kOk;
}

HResult EnginePin::QueryPinInfo(TPinInfo* info) {
  if (info == nullptr) return kPointer;
  *info = TPinInfo{};
  // The filter pointer carries one reference, which the caller must release.
  info->pFilter = &owner_;
  owner_.AddRef();
  info->dir = direction_;
  // At most kMaxPinName - 1 characters are copied, so the zeroing above always leaves a
  // terminator; a name of exactly kMaxPinName characters loses its last one.
  const size_t length = std::min(name_.size(), static_cast<size_t>(kMaxPinName - 1));
  std::copy_n(name_.begin(), length, info->achName);
  return kOk;
}

HResult PinEnumerator::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kPointer;
  if (iid == kIidUnknown || iid == kIidEnumPins) {
    *object = static_cast<IEnumPins*>(this);
    AddRef();
    return kOk;
  }
  *object = nullptr;
  return kNoInterface;
}

HResult PinEnumerator::Next(uint32_t count, IPin** pins, uint32_t* fetched) {
  if (pins == nullptr) return kPointer;
  // Without a counter only single pins may be asked for, as on the platform.
  if (fetched == nullptr && count != 1) return kPointer;
  uint32_t delivered = 0;
  // next_ persists between calls, so each call resumes where the last stopped; with three pins,
  // Next(2) delivers two and gives kOk, then Next(2) delivers one and gives kFalse.
  while (delivered < count && next_ < pins_.size()) {
    pins[delivered++] = ComPtr<IPin>(pins_[next_++]).Detach();
  }
  if (fetched != nullptr) *fetched = delivered;
  return delivered == count ? kOk : kFalse;
}

std::u16string MuxerInputPinName(int number) { return NumberedName("Input", number); }

}  // namespace quorvex::engine
