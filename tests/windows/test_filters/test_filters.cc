// Stand-ins for the splitter, muxer and Dump filters that quorvex.exe creates
// by class identifier, so that its graph jobs run end to end under the
// system's own filter graph manager. The splitter reads a small text file that
// names its output pins and the packets to send; the muxer and the Dump filter
// write what they receive. Every step and every object's end is appended to
// the log file named by QUORVEX_TEST_FILTER_LOG, and the DLL's unloading
// reports how many of its objects are still alive, so tests see leaks.
//
// Source file format, one item a line, fields split by tabs:
//   quorvex test source              first line, or Load fails
//   pin    NAME    [refuse]          an output pin; "refuse" fails every Connect
//   packet PIN-NUMBER PAYLOAD        sent on that pin (numbered from 1), in file order
//   end    errorabort|userabort      the graph ends with that event instead of end of stream
#include <dshow.h>
#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/ref_counted.h"

namespace {

using quorvex::MakeRefCounted;
using quorvex::ReferenceCount;
using quorvex::ReleaseReference;

// Number of Counted objects alive, changed with interlocked calls; both DllCanUnloadNow and the
// unload log line read it.
LONG g_liveObjects = 0;
// Serializes appends to the log across the graph's threads; DllMain creates it at process attach
// and deletes it at detach.
CRITICAL_SECTION g_logLock;

// {8F43B7D9-9D6B-4F48-BE18-4D787C795EEA}, {187463A0-5BB7-11D3-ACBE-0080C75E246E},
// {A28F324B-DDC5-4999-AA25-D3A7E25EF7A8}, {36A5F770-FE4C-11CE-A8ED-00AA002FEAB5}
constexpr GUID kSplitterClsid{0x8F43B7D9, 0x9D6B, 0x4F48, {0xBE, 0x18, 0x4D, 0x78, 0x7C, 0x79, 0x5E, 0xEA}};
// Both splitter identifiers create the same source filter; only the kind written to the log tells
// them apart.
constexpr GUID kWmvSplitterClsid{0x187463A0, 0x5BB7, 0x11D3, {0xAC, 0xBE, 0x00, 0x80, 0xC7, 0x5E, 0x24, 0x6E}};
constexpr GUID kMuxerClsid{0xA28F324B, 0xDDC5, 0x4999, {0xAA, 0x25, 0xD3, 0xA7, 0xE2, 0x5E, 0xF7, 0xA8}};
// CreateInstance builds a Dump filter for every identifier other than the first three, and
// DllGetClassObject admits only these four.
constexpr GUID kDumpClsid{0x36A5F770, 0xFE4C, 0x11CE, {0xA8, 0xED, 0x00, 0xAA, 0x00, 0x2F, 0xEA, 0xB5}};

// Converts text to UTF-8 for the log. The first call measures the result and the second fills it;
// empty text returns at once, since the measuring call would otherwise give zero.
std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string result(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length, nullptr,
                      nullptr);
  return result;
}

// The reverse of Narrow: it turns source-file pin names into wide strings, with the same
// measure-then-fill steps and the same early return.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), length);
  return result;
}

// CREATE_ALWAYS replaces any earlier file; the result is true only when the write succeeds and
// every byte is written.
bool WriteWholeFile(const std::wstring& name, const std::string& bytes) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

// Appends to bytes rather than replacing them. The loop ends when ReadFile fails or returns zero
// bytes at end of file.
bool ReadWholeFile(const std::wstring& name, std::string& bytes) {
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(file);
  return true;
}

// One line appended to the log; the file is opened for each line so that a
// process that is stopped loses nothing already said.
void Log(const std::string& line) {
  // With the variable unset, or its value longer than the buffer (the call then returns the size
  // it needs), nothing is logged at all.
  char path[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableA("QUORVEX_TEST_FILTER_LOG", path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  EnterCriticalSection(&g_logLock);
  // FILE_APPEND_DATA puts every write at the current end, OPEN_ALWAYS creates the log with its
  // first line, and read and write sharing lets other openers of the log keep it open meanwhile.
  HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0,
                            nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  LeaveCriticalSection(&g_logLock);
}

// Counts this DLL's objects from construction to destruction.
class Counted {
 public:
  // Each constructor increment pairs with one destructor decrement, so g_liveObjects falls to zero
  // only when every counted object is gone. Pins derive from neither this nor a count of their
  // own; they live inside their filter.
  Counted() { InterlockedIncrement(&g_liveObjects); }
  ~Counted() { InterlockedDecrement(&g_liveObjects); }
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;
};

// Scoped hold of a critical section. The same thread may enter it again, which pins rely on when
// they call back into their filter under its lock.
class Lock {
 public:
  explicit Lock(CRITICAL_SECTION& section) : section_(section) { EnterCriticalSection(&section_); }
  ~Lock() { LeaveCriticalSection(&section_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  CRITICAL_SECTION& section_;
};

// The one media type a splitter pin offers: no format block, so a plain copy
// is a whole copy.
AM_MEDIA_TYPE MediaTypeFor(const std::wstring& pinName) {
  // A pin name containing "Video" gives the video major type and any other name gives audio: for
  // example, "Video 1" is video and "Audio" is audio.
  AM_MEDIA_TYPE type{};
  type.majortype = pinName.find(L"Video") != std::wstring::npos ? MEDIATYPE_Video : MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_None;
  type.bFixedSizeSamples = FALSE;
  type.bTemporalCompression = TRUE;
  type.lSampleSize = 0;
  type.formattype = FORMAT_None;
  return type;
}

// Hands out copies of a fixed list of media types from a cursor; Clone copies both the list and
// the cursor's position.
class MediaTypeEnumerator final : public IEnumMediaTypes, private Counted {
 public:
  explicit MediaTypeEnumerator(std::vector<AM_MEDIA_TYPE> types, size_t position = 0)
      : types_(std::move(types)), position_(position) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
      *out = static_cast<IEnumMediaTypes*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(this, references_); }
  STDMETHODIMP Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    if (types == nullptr) return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < types_.size()) {
      // Each type goes to the caller in CoTaskMemAlloc memory for the caller to free; a plain
      // struct copy is complete because these types have no format block.
      auto* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (copy == nullptr) break;
      *copy = types_[position_++];
      types[given++] = copy;
    }
    if (fetched != nullptr) *fetched = given;
    // With two types asked for and one left, fetched becomes 1 and the result is S_FALSE.
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    position_ += count;
    // Skip may move the cursor past the end; it then returns S_FALSE, and Next gives nothing until
    // Reset.
    return position_ <= types_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumMediaTypes** out) override {
    if (out == nullptr) return E_POINTER;
    *out = MakeRefCounted<MediaTypeEnumerator>(types_, position_);
    return S_OK;
  }

 private:
  ReferenceCount references_;
  std::vector<AM_MEDIA_TYPE> types_;
  size_t position_;
};

class Filter;

// A pin lives as long as its filter and counts its references there, as
// DirectShow pins do.
class Pin : public IPin {
 public:
  // owner_ must outlive the pin; the filter guarantees this because it owns its pins.
  Pin(Filter& owner, std::wstring name, PIN_DIRECTION direction)
      : owner_(owner), name_(std::move(name)), direction_(direction) {}
  // Drops the reference the connection held on the peer pin.
  virtual ~Pin() { ReleaseConnection(); }
  Pin(const Pin&) = delete;
  Pin& operator=(const Pin&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP ConnectedTo(IPin** pin) override;
  STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  STDMETHODIMP QueryPinInfo(PIN_INFO* info) override;
  STDMETHODIMP QueryDirection(PIN_DIRECTION* direction) override {
    if (direction == nullptr) return E_POINTER;
    *direction = direction_;
    return S_OK;
  }
  // Returns the pin name as its id, terminator included, in CoTaskMemAlloc memory; FindPin matches
  // on that same name.
  STDMETHODIMP QueryId(LPWSTR* id) override {
    if (id == nullptr) return E_POINTER;
    const size_t bytes = (name_.size() + 1) * sizeof(wchar_t);
    *id = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (*id == nullptr) return E_OUTOFMEMORY;
    CopyMemory(*id, name_.c_str(), bytes);
    return S_OK;
  }
  // Any media type is acceptable.
  STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE*) override { return S_OK; }
  STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** types) override {
    if (types == nullptr) return E_POINTER;
    *types = MakeRefCounted<MediaTypeEnumerator>(OfferedTypes());
    return S_OK;
  }
  STDMETHODIMP QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  STDMETHODIMP NewSegment(REFERENCE_TIME, REFERENCE_TIME, double) override { return S_OK; }

  const std::wstring& name() const { return name_; }
  bool connected() const { return connected_ != nullptr; }

 protected:
  // The base class offers no types; output pins override this to offer MediaTypeFor their name.
  virtual std::vector<AM_MEDIA_TYPE> OfferedTypes() const { return {}; }
  virtual HRESULT QueryOther(REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // connected_ is cleared before the peer is released, and the stored type is reset so it
  // describes no connection.
  void ReleaseConnection() {
    if (connected_ != nullptr) std::exchange(connected_, nullptr)->Release();
    connectedType_ = AM_MEDIA_TYPE{};
  }

  Filter& owner_;
  const std::wstring name_;
  const PIN_DIRECTION direction_;
  IPin* connected_ = nullptr;
  AM_MEDIA_TYPE connectedType_{};
};

// Base of the source and sink filters. It tracks the filter state, the clock and graph membership,
// and owns pins_; subclasses react through OnStart, OnRun and OnStop, which run after the state
// change and outside the lock.
class Filter : public IBaseFilter, public IAMFilterMiscFlags, private Counted {
 public:
  Filter(std::string kind, const CLSID& clsid, bool renderer)
      : kind_(std::move(kind)), clsid_(clsid), renderer_(renderer) {
    InitializeCriticalSection(&lock_);
  }
  virtual ~Filter() {
    Log("destroy " + kind_);
    if (clock_ != nullptr) clock_->Release();
    DeleteCriticalSection(&lock_);
  }
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // One pointer answers for all four interfaces, since IBaseFilter derives from IMediaFilter,
    // which derives from IPersist.
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == IID_IMediaFilter || iid == IID_IBaseFilter) {
      *out = static_cast<IBaseFilter*>(this);
    } else if (iid == IID_IAMFilterMiscFlags && renderer_) {
      // The graph waits for an end-of-stream event from each renderer.
      *out = static_cast<IAMFilterMiscFlags*>(this);
    } else {
      return QueryOther(iid, out);
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(this, references_); }

  STDMETHODIMP GetClassID(CLSID* clsid) override {
    if (clsid == nullptr) return E_POINTER;
    *clsid = clsid_;
    return S_OK;
  }
  // OnStop runs only after the lock is released. The source's OnStop waits for its streaming
  // thread, and that thread takes this same lock in ConnectedTo, so waiting while holding the lock
  // would deadlock. A second Stop returns early, so OnStop runs once per stop.
  STDMETHODIMP Stop() override {
    {
      Lock hold(lock_);
      if (state_ == State_Stopped) return S_OK;
      state_ = State_Stopped;
    }
    Log("stop " + kind_);
    OnStop();
    return S_OK;
  }
  // Only leaving the stopped state counts as starting, so OnStart runs once per start whether
  // Pause or Run comes first.
  STDMETHODIMP Pause() override {
    bool starting = false;
    {
      Lock hold(lock_);
      starting = state_ == State_Stopped;
      state_ = State_Paused;
    }
    if (starting) OnStart();
    return S_OK;
  }
  // Run straight from stopped performs the start as well; from paused it calls only OnRun. Running
  // again returns early, so the source never starts a second thread.
  STDMETHODIMP Run(REFERENCE_TIME) override {
    bool starting = false;
    {
      Lock hold(lock_);
      if (state_ == State_Running) return S_OK;
      starting = state_ == State_Stopped;
      state_ = State_Running;
    }
    if (starting) OnStart();
    Log("run " + kind_);
    OnRun();
    return S_OK;
  }
  STDMETHODIMP GetState(DWORD, FILTER_STATE* state) override {
    if (state == nullptr) return E_POINTER;
    Lock hold(lock_);
    *state = state_;
    return S_OK;
  }
  // The new clock is added before the old one is released, so setting the same clock again keeps
  // it alive.
  STDMETHODIMP SetSyncSource(IReferenceClock* clock) override {
    Lock hold(lock_);
    if (clock != nullptr) clock->AddRef();
    if (clock_ != nullptr) clock_->Release();
    clock_ = clock;
    return S_OK;
  }
  STDMETHODIMP GetSyncSource(IReferenceClock** clock) override {
    if (clock == nullptr) return E_POINTER;
    Lock hold(lock_);
    *clock = clock_;
    if (clock_ != nullptr) clock_->AddRef();
    return S_OK;
  }

  STDMETHODIMP EnumPins(IEnumPins** pins) override;
  // The id is the pin's name; the reference handed out is taken on the filter, because pins count
  // their references there.
  STDMETHODIMP FindPin(LPCWSTR id, IPin** pin) override {
    if (id == nullptr || pin == nullptr) return E_POINTER;
    *pin = nullptr;
    Lock hold(lock_);
    for (const auto& candidate : pins_) {
      if (candidate->name() == id) {
        *pin = candidate.get();
        AddRef();
        return S_OK;
      }
    }
    return VFW_E_NOT_FOUND;
  }
  // The graph pointer is given to the caller with a reference added; lstrcpynW cuts the name to
  // MAX_FILTER_NAME characters.
  STDMETHODIMP QueryFilterInfo(FILTER_INFO* info) override {
    if (info == nullptr) return E_POINTER;
    Lock hold(lock_);
    *info = FILTER_INFO{};
    lstrcpynW(info->achName, graphName_.c_str(), MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_ != nullptr) graph_->AddRef();
    return S_OK;
  }
  STDMETHODIMP JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    Lock hold(lock_);
    // The graph holds the filter; the filter only knows the graph.
    graph_ = graph;
    graphName_ = name != nullptr ? name : L"";
    // Like the graph itself, its event sink is known without a reference:
    // one held by the streaming thread could outlive the application's last.
    eventSink_ = nullptr;
    // QueryInterface adds a reference that is dropped at once, leaving eventSink_ as an uncounted
    // pointer just like graph_.
    if (graph != nullptr && SUCCEEDED(graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&eventSink_)))) {
      eventSink_->Release();
    }
    if (graph != nullptr) {
      Log("join " + kind_ + " as " + Narrow(graphName_));
    } else {
      // How many references the filter has as the graph lets it go: one, the
      // graph's own, when the application gave up its references first.
      const ULONG held = AddRef() - 1;
      Release();
      Log("leave " + kind_ + " held=" + std::to_string(held));
    }
    return S_OK;
  }
  STDMETHODIMP QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  STDMETHODIMP_(ULONG) GetMiscFlags() override { return renderer_ ? AM_FILTER_MISC_FLAGS_IS_RENDERER : 0; }

  // Pins lock through this, so a filter and its pins share a single section.
  CRITICAL_SECTION& lock() { return lock_; }
  FILTER_STATE state() {
    Lock hold(lock_);
    return state_;
  }
  const std::string& kind() const { return kind_; }

  // Hands an event to the graph manager, as filters report the end of a run.
  void Notify(long code, LONG_PTR first, LONG_PTR second) {
    // The sink is read under the lock but called outside it, so the graph manager's handling never
    // runs while this filter's lock is held.
    IMediaEventSink* sink = nullptr;
    {
      Lock hold(lock_);
      sink = eventSink_;
    }
    if (sink == nullptr) {
      Log(kind_ + " has no event sink");
      return;
    }
    Log("notify " + kind_ + " " + std::to_string(code));
    sink->Notify(code, first, second);
  }

 protected:
  virtual HRESULT QueryOther(REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Stopped to paused or running; entering running; back to stopped.
  virtual void OnStart() {}
  virtual void OnRun() {}
  virtual void OnStop() {}

  // Owned here and only ever appended to, never removed, so raw pin pointers stay valid as long as
  // the filter lives.
  std::vector<std::unique_ptr<Pin>> pins_;

 private:
  const std::string kind_;
  const CLSID clsid_;
  const bool renderer_;
  ReferenceCount references_;
  CRITICAL_SECTION lock_;
  FILTER_STATE state_ = State_Stopped;
  IFilterGraph* graph_ = nullptr;
  IMediaEventSink* eventSink_ = nullptr;
  std::wstring graphName_;
  IReferenceClock* clock_ = nullptr;
};

STDMETHODIMP Pin::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  return QueryOther(iid, out);
}
// A reference on a pin is a reference on its filter, so holding any pin keeps the whole filter and
// all its pins alive.
STDMETHODIMP_(ULONG) Pin::AddRef() { return owner_.AddRef(); }
STDMETHODIMP_(ULONG) Pin::Release() { return owner_.Release(); }

// *pin is set even when unconnected, to null, before VFW_E_NOT_CONNECTED is returned.
STDMETHODIMP Pin::ConnectedTo(IPin** pin) {
  if (pin == nullptr) return E_POINTER;
  Lock hold(owner_.lock());
  *pin = connected_;
  if (connected_ == nullptr) return VFW_E_NOT_CONNECTED;
  connected_->AddRef();
  return S_OK;
}

// The stored type has no format block, so copying it allocates nothing. When unconnected, the copy
// is an empty type.
STDMETHODIMP Pin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  Lock hold(owner_.lock());
  *type = connectedType_;
  return connected_ != nullptr ? S_OK : VFW_E_NOT_CONNECTED;
}

STDMETHODIMP Pin::QueryPinInfo(PIN_INFO* info) {
  if (info == nullptr) return E_POINTER;
  *info = PIN_INFO{};
  // The caller receives a counted reference to the filter.
  info->pFilter = &owner_;
  owner_.AddRef();
  info->dir = direction_;
  lstrcpynW(info->achName, name_.c_str(), MAX_PIN_NAME);
  return S_OK;
}

// Works on a snapshot of pin pointers. The reference it holds on the filter keeps those pins
// alive, since pins are never removed from a filter.
class PinEnumerator final : public IEnumPins, private Counted {
 public:
  // Holds the filter, and so its pins, while it lives.
  PinEnumerator(Filter& owner, std::vector<IPin*> pins, size_t position = 0)
      : owner_(owner), pins_(std::move(pins)), position_(position) {
    owner_.AddRef();
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IEnumPins) {
      *out = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(this, references_); }
  STDMETHODIMP Next(ULONG count, IPin** pins, ULONG* fetched) override {
    if (pins == nullptr) return E_POINTER;
    ULONG given = 0;
    while (given < count && position_ < pins_.size()) {
      // Each pin handed out gets a reference, and that reference lands on the filter.
      pins[given] = pins_[position_++];
      pins[given++]->AddRef();
    }
    if (fetched != nullptr) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  STDMETHODIMP Skip(ULONG count) override {
    position_ += count;
    return position_ <= pins_.size() ? S_OK : S_FALSE;
  }
  STDMETHODIMP Reset() override {
    position_ = 0;
    return S_OK;
  }
  STDMETHODIMP Clone(IEnumPins** out) override {
    if (out == nullptr) return E_POINTER;
    *out = MakeRefCounted<PinEnumerator>(owner_, pins_, position_);
    return S_OK;
  }

  ~PinEnumerator() { owner_.Release(); }

 private:
  ReferenceCount references_;
  Filter& owner_;
  std::vector<IPin*> pins_;
  size_t position_;
};

// The list is copied under the lock, so a pin added later (the muxer adds one per connection)
// appears only in a new enumerator.
STDMETHODIMP Filter::EnumPins(IEnumPins** pins) {
  if (pins == nullptr) return E_POINTER;
  std::vector<IPin*> current;
  {
    Lock hold(lock_);
    for (const auto& pin : pins_) current.push_back(pin.get());
  }
  *pins = MakeRefCounted<PinEnumerator>(*this, std::move(current));
  return S_OK;
}

// ---------------------------------------------------------------- sinks ----

class SinkFilter;

// Input of both sinks. It accepts any connection while stopped, keeps each sample's bytes, and on
// end of stream lets the SinkFilter decide whether to write.
class InputPin final : public Pin, public IMemInputPin {
 public:
  InputPin(SinkFilter& owner, std::wstring name);
  ~InputPin() override {
    if (allocator_ != nullptr) allocator_->Release();
  }

  // IPin and IMemInputPin both derive from IUnknown, so these overrides settle both bases on Pin's
  // versions, which count references on the filter.
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Pin::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Pin::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Pin::Release(); }

  // Input pins never start a connection; the output pin calls ReceiveConnection.
  STDMETHODIMP Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  STDMETHODIMP Disconnect() override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override { return S_OK; }
  STDMETHODIMP EndFlush() override { return S_OK; }

  // Having no allocator of its own makes the output pin create a memory allocator in
  // OutputPin::Connect.
  STDMETHODIMP GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  // Keeps a reference to the allocator chosen upstream; the new one is added before the old one is
  // released.
  STDMETHODIMP NotifyAllocator(IMemAllocator* allocator, BOOL) override {
    if (allocator == nullptr) return E_POINTER;
    Lock hold(owner_.lock());
    allocator->AddRef();
    if (allocator_ != nullptr) allocator_->Release();
    allocator_ = allocator;
    return S_OK;
  }
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  STDMETHODIMP Receive(IMediaSample* sample) override;
  // Stops at the first result other than S_OK; processed counts only the samples accepted before
  // it.
  STDMETHODIMP ReceiveMultiple(IMediaSample** samples, long count, long* processed) override {
    if (processed != nullptr) *processed = 0;
    for (long i = 0; i < count; ++i) {
      const HRESULT result = Receive(samples[i]);
      if (result != S_OK) return result;
      if (processed != nullptr) ++*processed;
    }
    return S_OK;
  }
  // Receive only copies bytes, so it never waits.
  STDMETHODIMP ReceiveCanBlock() override { return S_FALSE; }

  // What arrived, under the filter's lock.
  std::wstring upstreamName;
  // One entry per sample in arrival order; cleared when a connection is made.
  std::vector<std::string> payloads;
  // Set by EndOfStream and cleared by ReceiveConnection.
  bool ended = false;

 protected:
  HRESULT QueryOther(REFIID iid, void** out) override {
    if (iid == IID_IMemInputPin) {
      *out = static_cast<IMemInputPin*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }

 private:
  // The same object as owner_, but typed as SinkFilter so that Connected and Ended can be called
  // without a cast.
  SinkFilter& sink_;
  IMemAllocator* allocator_ = nullptr;
};

// The muxer and the Dump filter: renderers that keep what each input pin
// receives and write it to their file once every connected input has ended.
class SinkFilter final : public Filter, public IFileSinkFilter {
 public:
  // The muxer (growsPins) starts with "Input 1" and adds pins as they connect; the Dump filter
  // keeps one pin, "Input".
  SinkFilter(std::string kind, const CLSID& clsid, bool growsPins)
      : Filter(std::move(kind), clsid, true), growsPins_(growsPins) {
    pins_.push_back(std::make_unique<InputPin>(*this, growsPins_ ? L"Input 1" : L"Input"));
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Filter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Filter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Filter::Release(); }

  // The last name set wins; the file is written only later, by WriteOutput.
  STDMETHODIMP SetFileName(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    if (name == nullptr) return E_POINTER;
    Lock hold(lock());
    fileName_ = name;
    Log("file " + kind() + " " + Narrow(fileName_));
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override {
    if (name == nullptr) return E_POINTER;
    Lock hold(lock());
    const size_t bytes = (fileName_.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*name == nullptr) return E_OUTOFMEMORY;
    CopyMemory(*name, fileName_.c_str(), bytes);
    if (type != nullptr) *type = AM_MEDIA_TYPE{};
    return S_OK;
  }

  // An input was connected: the muxer offers a fresh one for the next stream.
  void Connected(InputPin& pin) {
    Log("connect " + kind() + " " + Narrow(pin.name()) + " from " + Narrow(pin.upstreamName));
    // Only connecting the last pin adds another, so one input always stays free: connecting "Input
    // 1" adds "Input 2", while reconnecting "Input 1" once "Input 2" exists adds nothing.
    if (growsPins_ && pin.name() == pins_.back()->name()) {
      pins_.push_back(std::make_unique<InputPin>(*this, L"Input " + std::to_wstring(pins_.size() + 1)));
    }
  }

  // Called on each end of stream. The file is written once, when every connected input has ended.
  // EC_COMPLETE is sent here only while running; if the filter is paused, OnRun sends it later.
  // notified_ keeps it to a single event.
  void Ended() {
    bool complete = false;
    {
      Lock hold(lock());
      if (!AllEnded() || written_) return;
      WriteOutput();
      complete = state() == State_Running && !notified_;
      notified_ = notified_ || complete;
    }
    // The filter itself goes as the event's second parameter, naming which renderer completed.
    if (complete) Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }

 protected:
  HRESULT QueryOther(REFIID iid, void** out) override {
    if (iid == IID_IFileSinkFilter) {
      *out = static_cast<IFileSinkFilter*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // AllEnded is true when no input is connected, so such a sink writes and completes as soon as it
  // runs.
  void OnRun() override {
    // Streams that ended while the graph was paused complete it now; a sink
    // with nothing connected has nothing to wait for.
    bool complete = false;
    {
      Lock hold(lock());
      if (AllEnded() && !written_) WriteOutput();
      complete = AllEnded() && !notified_;
      notified_ = notified_ || complete;
    }
    if (complete) Notify(EC_COMPLETE, S_OK, reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this)));
  }
  // An early stop writes whatever arrived; inputs that did not end get " (no end)" in the muxer's
  // lines.
  void OnStop() override {
    Lock hold(lock());
    // A run that ends early leaves what arrived, as a muxer would.
    if (!written_ && Received()) WriteOutput();
  }

 private:
  // Unconnected pins are skipped, so the muxer's spare input never holds back completion.
  bool AllEnded() {
    for (const auto& pin : pins_) {
      const auto& input = static_cast<InputPin&>(*pin);
      if (input.connected() && !input.ended) return false;
    }
    return true;
  }
  bool Received() {
    for (const auto& pin : pins_) {
      if (!static_cast<InputPin&>(*pin).payloads.empty()) return true;
    }
    return false;
  }
  // The Dump filter writes the bytes as they came; the muxer one line a
  // stream, in the order its inputs were connected: "NAME=P1,P2" and
  // " (no end)" after a stream that did not end.
  void WriteOutput() {
    // written_ is set first, so a sink with no file name also counts as written and is not tried
    // again.
    written_ = true;
    std::string bytes;
    for (const auto& pin : pins_) {
      const auto& input = static_cast<InputPin&>(*pin);
      if (!input.connected()) continue;
      std::string received;
      for (size_t i = 0; i < input.payloads.size(); ++i) {
        if (growsPins_ && i > 0) received += ",";
        received += input.payloads[i];
      }
      // For example, pin "Video" with payloads "a" and "b", ended, gives "Video=a,b"; not ended,
      // it gives "Video=a,b (no end)".
      const std::string line = Narrow(input.upstreamName) + "=" + received + (input.ended ? "" : " (no end)");
      Log("received " + kind() + " " + line);
      // The Dump filter writes only the payloads, joined with no separator: "ab" in that example.
      bytes += growsPins_ ? line + "\n" : received;
    }
    if (fileName_.empty()) {
      Log("write " + kind() + " without a file name");
      return;
    }
    const bool ok = WriteWholeFile(fileName_, bytes);
    Log("write " + kind() + " " + Narrow(fileName_) + (ok ? "" : " failed"));
  }

  const bool growsPins_;
  std::wstring fileName_;
  bool written_ = false;
  bool notified_ = false;
};

InputPin::InputPin(SinkFilter& owner, std::wstring name) : Pin(owner, std::move(name), PINDIR_INPUT), sink_(owner) {}

// Refused when already connected or when the filter is not stopped.
STDMETHODIMP InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  if (connector == nullptr || type == nullptr) return E_POINTER;
  Lock hold(owner_.lock());
  if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
  if (owner_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
  // Any media type is taken; its format block is not kept.
  connectedType_ = *type;
  // The format pointers are dropped, so the stored type owns nothing that needs freeing.
  connectedType_.cbFormat = 0;
  connectedType_.pbFormat = nullptr;
  connectedType_.pUnk = nullptr;
  connected_ = connector;
  connected_->AddRef();
  PIN_INFO info{};
  // QueryPinInfo hands back a filter reference, released at once; only the upstream pin's name is
  // kept, as the key of the muxer's line.
  if (SUCCEEDED(connector->QueryPinInfo(&info))) {
    if (info.pFilter != nullptr) info.pFilter->Release();
    upstreamName = info.achName;
  }
  // A reconnection starts with nothing received and not ended.
  payloads.clear();
  ended = false;
  // Called under the filter's lock, which the same thread may enter again; this may add a pin to
  // pins_.
  sink_.Connected(*this);
  return S_OK;
}

// The allocator is dropped too, so the next connection is given a new one.
STDMETHODIMP InputPin::Disconnect() {
  Lock hold(owner_.lock());
  if (connected_ == nullptr) return S_FALSE;
  ReleaseConnection();
  if (allocator_ != nullptr) std::exchange(allocator_, nullptr)->Release();
  return S_OK;
}

// ended is set under the lock, and Ended is called after it is released; Ended takes the lock
// itself and calls Notify outside it.
STDMETHODIMP InputPin::EndOfStream() {
  {
    Lock hold(owner_.lock());
    if (connected_ == nullptr) return VFW_E_NOT_CONNECTED;
    ended = true;
  }
  sink_.Ended();
  return S_OK;
}

// Refused while stopped. The bytes are copied out, so the sender may release the sample as soon as
// Receive returns.
STDMETHODIMP InputPin::Receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  Lock hold(owner_.lock());
  if (owner_.state() == State_Stopped) return VFW_E_WRONG_STATE;
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data))) return E_FAIL;
  const long length = sample->GetActualDataLength();
  payloads.emplace_back(reinterpret_cast<const char*>(data), static_cast<size_t>(length));
  return S_OK;
}

// ------------------------------------------------------------- splitter ----

class SourceFilter;

// Splitter output; Connect drives the whole handshake with the downstream input pin.
class OutputPin final : public Pin {
 public:
  OutputPin(Filter& owner, std::wstring name, bool refuses)
      : Pin(owner, std::move(name), PINDIR_OUTPUT), refuses_(refuses) {}
  ~OutputPin() override { ReleaseTransport(); }

  // Order: ReceiveConnection, then IMemInputPin, then an allocator (the downstream one, or a new
  // system memory allocator), its properties, and NotifyAllocator. Any failure disconnects the
  // receiver and drops the transport, so neither side stays half connected.
  STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* type) override {
    if (receiver == nullptr) return E_POINTER;
    Lock hold(owner_.lock());
    if (connected_ != nullptr) return VFW_E_ALREADY_CONNECTED;
    if (owner_.state() != State_Stopped) return VFW_E_NOT_STOPPED;
    // A "refuse" pin in the source file makes this pin impossible to connect.
    if (refuses_) {
      Log("refuse " + Narrow(name_));
      return VFW_E_NO_ACCEPTABLE_TYPES;
    }
    // A type given by the caller is used as it is; otherwise the pin offers its own.
    AM_MEDIA_TYPE offered = type != nullptr ? *type : MediaTypeFor(name_);
    HRESULT result = receiver->ReceiveConnection(this, &offered);
    if (FAILED(result)) return result;
    result = receiver->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&input_));
    // These sinks' GetAllocator always fails, so against them a new memory allocator is always
    // created.
    if (SUCCEEDED(result) && FAILED(input_->GetAllocator(&allocator_))) {
      result = CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                reinterpret_cast<void**>(&allocator_));
    }
    if (SUCCEEDED(result)) {
      // Asks for four buffers of 65536 bytes, alignment 1 and no prefix; Deliver copies one
      // packet's payload into each buffer it takes.
      ALLOCATOR_PROPERTIES wanted{4, 65536, 1, 0};
      ALLOCATOR_PROPERTIES actual{};
      result = allocator_->SetProperties(&wanted, &actual);
    }
    if (SUCCEEDED(result)) result = input_->NotifyAllocator(allocator_, FALSE);
    if (FAILED(result)) {
      receiver->Disconnect();
      ReleaseTransport();
      return result;
    }
    // Set only after every step has succeeded, so a failed Connect leaves the pin unconnected.
    connected_ = receiver;
    connected_->AddRef();
    connectedType_ = offered;
    Log("connect splitter " + Narrow(name_));
    return S_OK;
  }
  STDMETHODIMP ReceiveConnection(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  STDMETHODIMP Disconnect() override {
    Lock hold(owner_.lock());
    if (connected_ == nullptr) return S_FALSE;
    ReleaseConnection();
    ReleaseTransport();
    return S_OK;
  }
  // Stream and flush calls flow downstream, so an output pin never receives them.
  STDMETHODIMP EndOfStream() override { return E_UNEXPECTED; }
  STDMETHODIMP BeginFlush() override { return E_UNEXPECTED; }
  STDMETHODIMP EndFlush() override { return E_UNEXPECTED; }

  // Used by the streaming thread while the graph runs, when the connection
  // cannot change.
  IMemInputPin* input() const { return input_; }
  // Null until connected; Deliver and OnStart check for it.
  IMemAllocator* allocator() const { return allocator_; }

 protected:
  std::vector<AM_MEDIA_TYPE> OfferedTypes() const override { return {MediaTypeFor(name_)}; }

 private:
  // Releases what Connect took from the receiver, clearing each pointer before its Release.
  void ReleaseTransport() {
    if (input_ != nullptr) std::exchange(input_, nullptr)->Release();
    if (allocator_ != nullptr) std::exchange(allocator_, nullptr)->Release();
  }

  const bool refuses_;
  IMemInputPin* input_ = nullptr;
  IMemAllocator* allocator_ = nullptr;
};

// pin is a zero-based index into pins_, one less than the number in the source file.
struct Packet {
  size_t pin;
  std::string payload;
};

// The splitter. Load reads the source file and creates its output pins; OnStart commits the
// allocators, OnRun starts the streaming thread, and OnStop signals that thread and waits for it.
class SourceFilter final : public Filter, public IFileSourceFilter {
 public:
  SourceFilter(std::string kind, const CLSID& clsid) : Filter(std::move(kind), clsid, false) {
    // Manual reset, created unsignaled; StopStreaming signals it and OnRun resets it before each
    // new thread.
    stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  ~SourceFilter() override {
    // The thread runs on this object, so it must have ended before the members go.
    StopStreaming();
    CloseHandle(stopEvent_);
  }

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override { return Filter::QueryInterface(iid, out); }
  STDMETHODIMP_(ULONG) AddRef() override { return Filter::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return Filter::Release(); }

  STDMETHODIMP Load(LPCOLESTR name, const AM_MEDIA_TYPE*) override {
    if (name == nullptr) return E_POINTER;
    Lock hold(lock());
    // A second Load is refused, because the first one has already created the pins.
    if (!fileName_.empty()) return E_UNEXPECTED;
    Log("load " + kind() + " " + Narrow(name));
    std::string text;
    // Any read failure is reported as file not found.
    if (!ReadWholeFile(name, text)) {
      Log("load failed: cannot read");
      return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    }
    if (!Parse(text)) {
      Log("load failed: not a test source");
      return VFW_E_INVALID_FILE_FORMAT;
    }
    fileName_ = name;
    return S_OK;
  }
  STDMETHODIMP GetCurFile(LPOLESTR* name, AM_MEDIA_TYPE* type) override {
    if (name == nullptr) return E_POINTER;
    Lock hold(lock());
    const size_t bytes = (fileName_.size() + 1) * sizeof(wchar_t);
    *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (*name == nullptr) return E_OUTOFMEMORY;
    CopyMemory(*name, fileName_.c_str(), bytes);
    if (type != nullptr) *type = AM_MEDIA_TYPE{};
    return S_OK;
  }

 protected:
  HRESULT QueryOther(REFIID iid, void** out) override {
    if (iid == IID_IFileSourceFilter) {
      *out = static_cast<IFileSourceFilter*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Committing makes GetBuffer usable for the run; unconnected pins have no allocator to commit.
  void OnStart() override {
    for (OutputPin* pin : Outputs()) {
      if (pin->allocator() != nullptr) pin->allocator()->Commit();
    }
  }
  // The thread_ check keeps a single streaming thread; the event is reset first so the new thread
  // does not see an earlier stop.
  void OnRun() override {
    Lock hold(lock());
    if (thread_ != nullptr) return;
    ResetEvent(stopEvent_);
    thread_ = CreateThread(nullptr, 0, &SourceFilter::Stream, this, 0, nullptr);
  }
  void OnStop() override { StopStreaming(); }

 private:
  // Every pin of a source is an OutputPin, since Parse creates nothing else; the list is copied
  // under the lock.
  std::vector<OutputPin*> Outputs() {
    std::vector<OutputPin*> outputs;
    Lock hold(lock());
    for (const auto& pin : pins_) outputs.push_back(static_cast<OutputPin*>(pin.get()));
    return outputs;
  }

  // Order matters: the event stops the loop between packets, decommitting fails a pending
  // GetBuffer, and only then is the thread joined, outside the lock the thread needs.
  void StopStreaming() {
    SetEvent(stopEvent_);
    // Decommitting wakes a thread that waits for a buffer.
    for (OutputPin* pin : Outputs()) {
      if (pin->allocator() != nullptr) pin->allocator()->Decommit();
    }
    HANDLE thread = nullptr;
    {
      Lock hold(lock());
      thread = std::exchange(thread_, nullptr);
    }
    if (thread != nullptr) {
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
  }

  // Splits the text at '\n', drops one trailing '\r' per line, then splits at tabs, so every line
  // has at least one field: "packet\t2\tabc" gives {"packet","2","abc"}. A final newline adds no
  // empty line, and blank lines later in the file are allowed.
  bool Parse(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> fields;
      size_t from = 0;
      for (;;) {
        const size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) break;
        from = tab + 1;
      }
      lines.push_back(std::move(fields));
      start = end + 1;
    }
    if (lines.empty() || lines[0].size() != 1 || lines[0][0] != "quorvex test source") return false;
    for (size_t i = 1; i < lines.size(); ++i) {
      const auto& fields = lines[i];
      // Fields after the third are ignored; "refuse" counts only as the third field.
      if (fields[0] == "pin" && fields.size() >= 2) {
        const bool refuses = fields.size() >= 3 && fields[2] == "refuse";
        pins_.push_back(std::make_unique<OutputPin>(*this, Widen(fields[1]), refuses));
      } else if (fields[0] == "packet" && fields.size() == 3) {
        const size_t pin = static_cast<size_t>(std::stoul(fields[1]));
        // A packet may name only a pin declared above it: with two pins declared, "packet\t3\tx"
        // makes Load fail.
        if (pin == 0 || pin > pins_.size()) return false;
        packets_.push_back({pin - 1, fields[2]});
      } else if (fields[0] == "end" && fields.size() == 2) {
        // If several end lines appear, the last one wins.
        ending_ = fields[1];
      } else if (!(fields.size() == 1 && fields[0].empty())) {
        return false;
      }
    }
    return true;
  }

  // Thread entry point; the SourceFilter outlives the thread, because StopStreaming joins it
  // before destruction.
  static DWORD WINAPI Stream(void* self) {
    static_cast<SourceFilter*>(self)->Deliver();
    return 0;
  }

  // The streaming thread: every packet of a connected pin in file order, then
  // the end of each connected stream, or the ending the source asks for.
  void Deliver() {
    const std::vector<OutputPin*> outputs = Outputs();
    for (const Packet& packet : packets_) {
      // A stop is noticed before each packet is sent.
      if (WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0) return;
      OutputPin* pin = outputs[packet.pin];
      // Packets for unconnected pins are skipped.
      if (pin->input() == nullptr) continue;
      IMediaSample* sample = nullptr;
      // After Decommit, GetBuffer fails, so a stop also ends the thread here, with no end of
      // stream sent.
      if (FAILED(pin->allocator()->GetBuffer(&sample, nullptr, nullptr, 0))) return;
      BYTE* data = nullptr;
      sample->GetPointer(&data);
      CopyMemory(data, packet.payload.data(), packet.payload.size());
      sample->SetActualDataLength(static_cast<long>(packet.payload.size()));
      sample->SetSyncPoint(TRUE);
      const HRESULT delivered = pin->input()->Receive(sample);
      sample->Release();
      // A sink that is stopped answers VFW_E_WRONG_STATE; the thread then gives up without sending
      // end of stream.
      if (delivered != S_OK) {
        Log("delivery failed on " + Narrow(pin->name()));
        return;
      }
    }
    // Both abort endings skip end of stream, so the sinks never complete on their own and write
    // what arrived only when they are stopped.
    if (ending_ == "errorabort") {
      Notify(EC_ERRORABORT, E_FAIL, 0);
      return;
    }
    if (ending_ == "userabort") {
      Notify(EC_USERABORT, 0, 0);
      return;
    }
    // ConnectedTo adds a reference to the downstream pin, which is released after EndOfStream.
    for (OutputPin* pin : outputs) {
      IPin* downstream = nullptr;
      if (pin->ConnectedTo(&downstream) == S_OK) {
        downstream->EndOfStream();
        downstream->Release();
      }
    }
  }

  std::wstring fileName_;
  std::vector<Packet> packets_;
  std::string ending_;
  HANDLE stopEvent_ = nullptr;
  HANDLE thread_ = nullptr;
};

// -------------------------------------------------------- class objects ----

class ClassObject final : public IClassFactory, private Counted {
 public:
  // Remembers which identifier it was created for; CreateInstance picks the filter from it.
  explicit ClassObject(const CLSID& clsid) : clsid_(clsid) {}

  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return references_.Increment(); }
  STDMETHODIMP_(ULONG) Release() override { return ReleaseReference(this, references_); }
  // The new filter starts with the reference MakeRefCounted gives it. QueryInterface adds the
  // caller's, and Release drops the creator's, so when the interface is unknown the filter is
  // destroyed again.
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Aggregation is not supported.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Filter* filter = nullptr;
    if (clsid_ == kSplitterClsid) {
      filter = MakeRefCounted<SourceFilter>("splitter", clsid_);
    } else if (clsid_ == kWmvSplitterClsid) {
      filter = MakeRefCounted<SourceFilter>("wmv-splitter", clsid_);
    } else if (clsid_ == kMuxerClsid) {
      filter = MakeRefCounted<SinkFilter>("muxer", clsid_, true);
    } else {
      filter = MakeRefCounted<SinkFilter>("dump", clsid_, false);
    }
    Log("create " + filter->kind());
    const HRESULT result = filter->QueryInterface(iid, out);
    filter->Release();
    return result;
  }
  // Unloading depends only on the live count, so locking the server has no effect.
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  ReferenceCount references_;
  const CLSID clsid_;
};

}  // namespace

extern "C" {

// The log lock exists from attach until detach, and the last line is logged before the lock is
// deleted.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    InitializeCriticalSection(&g_logLock);
  } else if (reason == DLL_PROCESS_DETACH) {
    // Whatever is still alive here was never released.
    Log("unload live=" + std::to_string(g_liveObjects));
    DeleteCriticalSection(&g_logLock);
  }
  return TRUE;
}

HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  // Only the four identifiers above are served.
  if (clsid != kSplitterClsid && clsid != kWmvSplitterClsid && clsid != kMuxerClsid && clsid != kDumpClsid) {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  auto* object = MakeRefCounted<ClassObject>(clsid);
  const HRESULT result = object->QueryInterface(iid, out);
  object->Release();
  return result;
}

// Class objects are counted too, so an unreleased factory also keeps the DLL loaded.
HRESULT WINAPI DllCanUnloadNow() { return g_liveObjects == 0 ? S_OK : S_FALSE; }

}  // extern "C"
