// Thin adapters: each object of ours holds one reference to a genuine COM
// interface and forwards the calls the jobs make, converting only what the
// two sides spell differently (GUIDs, wide strings, the pin record).
#include "graph/directshow/directshow_adapters.h"

#include <dshow.h>
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/ref_counted.h"
#include "text/conversions.h"

namespace quorvex {
namespace {

// On Windows, wchar_t is 16 bits, the same width as char16_t, so the units pass through unchanged.
const wchar_t* ToWide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// Set together with stageReporter by StageSinkFileNamesIn. While it is null, sink file names go to
// the filter as given.
StagedOutputs* stagedOutputs = nullptr;
Reporter* stageReporter = nullptr;

HResult ToResult(HRESULT result) { return static_cast<HResult>(result); }

// Asks the genuine object for another interface and adapts the answer.
HResult QueryGenuine(::IUnknown* genuine, const Guid& iid, void** object) {
  // A null destination is refused before the genuine object is asked anything.
  if (object == nullptr) return kPointer;
  *object = nullptr;
  void* other = nullptr;
  const HRESULT result = genuine->QueryInterface(ToPlatformGuid(iid), &other);
  // Only S_OK counts as success. A reference handed out with any other code is released here, so
  // none is kept.
  if (result != S_OK) {
    if (other != nullptr) static_cast<::IUnknown*>(other)->Release();
    return ToResult(result);
  }
  // AdaptGenuineObject takes over the reference just obtained, either wrapping it or releasing it.
  return AdaptGenuineObject(iid, other, object);
}

// The common part: reference counting of our own, and the one genuine
// reference that goes with the last of ours.
template <class Ours, class Genuine>
class Adapter : public Ours {
 public:
  // Takes over one existing genuine reference without adding another.
  explicit Adapter(Genuine* genuine) : genuine_(genuine) {}
  // The one genuine reference goes when this adapter is destroyed.
  virtual ~Adapter() { genuine_->Release(); }
  // A copy would release the same genuine reference a second time.
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  // Answers with a new adapter around the genuine object's answer, never with this adapter itself.
  HResult QueryInterface(const Guid& iid, void** object) override { return QueryGenuine(genuine_, iid, object); }
  uint32_t AddRef() override { return count_.Increment(); }
  // The count is this adapter's own; the genuine object's count changes only when the adapter is
  // destroyed.
  uint32_t Release() override { return ReleaseReference(this, count_); }

  Genuine* genuine() const { return genuine_; }

 protected:
  Genuine* const genuine_;

 private:
  ReferenceCount count_;
};

// Wraps a fresh genuine reference as interface Ours.
template <class AdapterType, class Genuine>
auto* AdaptNew(Genuine* genuine) {
  // Whatever comes in must be a reference the caller owns, because the new adapter releases it.
  return MakeRefCounted<AdapterType>(genuine);
}

// The jobs pass no media types; ours are opaque and have no genuine form.
bool NoMediaType(const TAmMediaType* mediaType) { return mediaType == nullptr; }

class BaseFilterAdapter final : public Adapter<IBaseFilter, ::IBaseFilter> {
 public:
  using Adapter::Adapter;
  HResult EnumPins(IEnumPins** enumerator) override;
  HResult FindPin(const char16_t* id, IPin** pin) override;
};

class PinAdapter final : public Adapter<IPin, ::IPin> {
 public:
  using Adapter::Adapter;

  // Any media type is refused, because the jobs never pass one.
  HResult Connect(IPin* receivePin, const TAmMediaType* mediaType) override {
    if (!NoMediaType(mediaType)) return kNotImplemented;
    ::IPin* target = nullptr;
    if (receivePin != nullptr) {
      // Only pins of this backend can meet in its graph.
      auto* adapter = dynamic_cast<PinAdapter*>(receivePin);
      if (adapter == nullptr) return kInvalidArgument;
      target = adapter->genuine();
    }
    // A null receiving pin goes through as null, leaving its handling to the genuine pin.
    return ToResult(genuine_->Connect(target, nullptr));
  }

  HResult QueryPinInfo(TPinInfo* info) override {
    if (info == nullptr) return kPointer;
    PIN_INFO genuineInfo{};
    const HRESULT result = genuine_->QueryPinInfo(&genuineInfo);
    if (result != S_OK) {
      // On a failure, a filter reference the record may still carry is released, so none is kept.
      if (genuineInfo.pFilter != nullptr) genuineInfo.pFilter->Release();
      return ToResult(result);
    }
    // The record's filter reference is wrapped, so the caller gives it up through ours.
    info->pFilter = genuineInfo.pFilter != nullptr ? AdaptNew<BaseFilterAdapter>(genuineInfo.pFilter) : nullptr;
    info->dir = genuineInfo.dir == PINDIR_OUTPUT ? kPinOutput : kPinInput;
    // All units of the genuine name array are copied, including any after a terminator, so a name
    // that fills the record arrives whole.
    std::transform(std::begin(genuineInfo.achName), std::end(genuineInfo.achName), info->achName,
                   [](wchar_t unit) { return static_cast<char16_t>(unit); });
    return kOk;
  }
};

class EnumPinsAdapter final : public Adapter<IEnumPins, ::IEnumPins> {
 public:
  using Adapter::Adapter;

  HResult Next(uint32_t count, IPin** pins, uint32_t* fetched) override {
    if (pins == nullptr) return kPointer;
    // Genuine pins land here first; each is wrapped before it reaches the caller's array.
    std::vector<::IPin*> delivered(count, nullptr);
    ULONG got = 0;
    const HRESULT result = genuine_->Next(count, delivered.data(), &got);
    // Caps a fetched count that runs above count, so the loop never writes past the caller's count
    // entries.
    got = std::min<ULONG>(got, count);
    for (ULONG i = 0; i < got; ++i) pins[i] = AdaptNew<PinAdapter>(delivered[i]);
    if (fetched != nullptr) *fetched = got;
    // The genuine result is passed on unchanged, so a short batch keeps its code.
    return ToResult(result);
  }
};

HResult BaseFilterAdapter::EnumPins(IEnumPins** enumerator) {
  if (enumerator == nullptr) return kPointer;
  *enumerator = nullptr;
  ::IEnumPins* genuineEnumerator = nullptr;
  const HRESULT result = genuine_->EnumPins(&genuineEnumerator);
  if (result != S_OK) {
    // A reference handed out with a non-S_OK result is released, not wrapped.
    if (genuineEnumerator != nullptr) genuineEnumerator->Release();
    return ToResult(result);
  }
  *enumerator = AdaptNew<EnumPinsAdapter>(genuineEnumerator);
  return kOk;
}

HResult BaseFilterAdapter::FindPin(const char16_t* id, IPin** pin) {
  if (pin == nullptr) return kPointer;
  *pin = nullptr;
  ::IPin* genuinePin = nullptr;
  const HRESULT result = genuine_->FindPin(ToWide(id), &genuinePin);
  if (result != S_OK) {
    // A reference handed out with a non-S_OK result is released, not wrapped.
    if (genuinePin != nullptr) genuinePin->Release();
    return ToResult(result);
  }
  *pin = AdaptNew<PinAdapter>(genuinePin);
  return kOk;
}

class FileSourceFilterAdapter final : public Adapter<IFileSourceFilter, ::IFileSourceFilter> {
 public:
  using Adapter::Adapter;
  // Any media type is refused; only the file name goes to the genuine filter.
  HResult Load(const char16_t* fileName, const TAmMediaType* mediaType) override {
    if (!NoMediaType(mediaType)) return kNotImplemented;
    return ToResult(genuine_->Load(ToWide(fileName), nullptr));
  }
};

class FileSinkFilterAdapter final : public Adapter<IFileSinkFilter, ::IFileSinkFilter> {
 public:
  using Adapter::Adapter;
  HResult SetFileName(const char16_t* fileName, const TAmMediaType* mediaType) override {
    if (!NoMediaType(mediaType)) return kNotImplemented;
    // Without staging, and for a null name, the name goes straight to the genuine filter.
    if (stagedOutputs == nullptr || fileName == nullptr)
      return ToResult(genuine_->SetFileName(ToWide(fileName), nullptr));
    // The filter writes a name of the run's own; the run puts it in place.
    const std::string destination = NarrowText(fileName);
    std::string staged;
    // Stage turns the requested destination into the name the filter should write now.
    const Status status = stagedOutputs->Stage(destination, &staged);
    if (!status.ok()) {
      // A staging failure is reported with its status text and answered as kCannotCreateFile, so
      // the job writes its file-name line.
      stageReporter->Report(status.ToString());
      return kCannotCreateFile;
    }
    // The staged name is widened back to the units the genuine filter takes.
    const std::u16string wide = WidenText(staged);
    return ToResult(genuine_->SetFileName(ToWide(wide.c_str()), nullptr));
  }
};

class MediaControlAdapter final : public Adapter<IMediaControl, ::IMediaControl> {
 public:
  using Adapter::Adapter;
  HResult Run() override { return ToResult(genuine_->Run()); }
};

class MediaEventAdapter final : public Adapter<IMediaEvent, ::IMediaEvent> {
 public:
  using Adapter::Adapter;
  // A null code pointer is refused before waiting.
  HResult WaitForCompletion(int32_t timeoutMilliseconds, int32_t* eventCode) override {
    if (eventCode == nullptr) return kPointer;
    LONG code = 0;
    const HRESULT result = genuine_->WaitForCompletion(timeoutMilliseconds, &code);
    *eventCode = code;
    return ToResult(result);
  }
};

class GraphBuilderAdapter final : public Adapter<IGraphBuilder, ::IGraphBuilder> {
 public:
  using Adapter::Adapter;
  // Like Connect, only this backend's own filters can be added; a null filter passes through as
  // null.
  HResult AddFilter(IBaseFilter* filter, const char16_t* name) override {
    ::IBaseFilter* genuineFilter = nullptr;
    if (filter != nullptr) {
      auto* adapter = dynamic_cast<BaseFilterAdapter*>(filter);
      if (adapter == nullptr) return kInvalidArgument;
      genuineFilter = adapter->genuine();
    }
    return ToResult(genuine_->AddFilter(genuineFilter, ToWide(name)));
  }
};

// Stores the adapter as the interface of ours that callers asked for.
template <class AdapterType, class Ours>
HResult Store(void* genuine, void** object) {
  using Genuine = std::remove_pointer_t<decltype(std::declval<AdapterType>().genuine())>;
  // The reference is wrapped as the exact genuine type the adapter holds and stored as the
  // interface of ours that was asked for.
  Ours* adapted = AdaptNew<AdapterType>(static_cast<Genuine*>(genuine));
  *object = adapted;
  return kOk;
}

}  // namespace

// Copies the GUID field by field; Data4's eight bytes are copied in order.
GUID ToPlatformGuid(const Guid& guid) {
  GUID result{};
  result.Data1 = guid.data1;
  result.Data2 = guid.data2;
  result.Data3 = guid.data3;
  std::copy(guid.data4.begin(), guid.data4.end(), result.Data4);
  return result;
}

HResult AdaptGenuineObject(const Guid& iid, void* genuine, void** object) {
  *object = nullptr;
  // With no genuine object, nothing is wrapped and *object stays null.
  if (genuine == nullptr) return kPointer;
  if (iid == kIidGraphBuilder) return Store<GraphBuilderAdapter, IGraphBuilder>(genuine, object);
  if (iid == kIidBaseFilter) return Store<BaseFilterAdapter, IBaseFilter>(genuine, object);
  if (iid == kIidFileSourceFilter) return Store<FileSourceFilterAdapter, IFileSourceFilter>(genuine, object);
  if (iid == kIidFileSinkFilter) return Store<FileSinkFilterAdapter, IFileSinkFilter>(genuine, object);
  if (iid == kIidMediaControl) return Store<MediaControlAdapter, IMediaControl>(genuine, object);
  if (iid == kIidMediaEvent) return Store<MediaEventAdapter, IMediaEvent>(genuine, object);
  if (iid == kIidPin) return Store<PinAdapter, IPin>(genuine, object);
  if (iid == kIidEnumPins) return Store<EnumPinsAdapter, IEnumPins>(genuine, object);
  // Every genuine interface begins with IUnknown's three methods.
  static_cast<::IUnknown*>(genuine)->Release();
  return kNoInterface;
}

// Applies to every sink filter adapter from then on. Passing null outputs turns staging off, and
// the reporter must outlive any staging done with it.
void StageSinkFileNamesIn(StagedOutputs* outputs, Reporter& reporter) {
  stagedOutputs = outputs;
  stageReporter = &reporter;
}

}  // namespace quorvex
