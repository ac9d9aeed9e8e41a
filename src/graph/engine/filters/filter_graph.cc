/*
 * Implements the engine's graph manager. Only engine filters are accepted, each under a unique
 * name, and each records the graph it joined, so ConnectTo links pins only within one graph. Run
 * looks for the single splitter that has connected output pins and maps each of those pins to the
 * sink and input index behind it. It then checks that every sink is connected and does not write
 * over the source, opens all the sinks, and starts a StreamPump over them. WaitForCompletion
 * returns either a result fixed at start or the pump's event code.
 */
#include "graph/engine/filters/filter_graph.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "graph/engine/filters/splitter_filter.h"
#include "graph/engine/streaming/packet_sink.h"

namespace quorvex::engine {
namespace {

// No reference is taken; the pointer stays valid while the graph holds the member's ComPtr.
EngineFilter* AsEngineFilter(IBaseFilter* filter) {
  void* object = nullptr;
  if (filter->QueryInterface(kIidEngineFilter, &object) != kOk) return nullptr;
  return static_cast<EngineFilter*>(object);
}

}  // namespace

HResult FilterGraph::QueryInterface(const Guid& iid, void** object) {
  if (object == nullptr) return kPointer;
  if (iid == kIidUnknown || iid == kIidGraphBuilder) {
    *object = static_cast<IGraphBuilder*>(this);
  } else if (iid == kIidMediaControl) {
    *object = static_cast<IMediaControl*>(this);
  } else if (iid == kIidMediaEvent) {
    *object = static_cast<IMediaEvent*>(this);
  } else {
    *object = nullptr;
    return kNoInterface;
  }
  AddRef();
  return kOk;
}

bool FilterGraph::NameInUse(const std::u16string& name) const {
  for (const Member& member : filters_) {
    if (member.name == name) return true;
  }
  return false;
}

HResult FilterGraph::AddFilter(IBaseFilter* filter, const char16_t* name) {
  if (filter == nullptr) return kPointer;
  if (running_) return kWrongState;
  EngineFilter* engine = AsEngineFilter(filter);
  if (engine == nullptr) return kInvalidArgument;  // only the engine's filters stream here
  // A filter that has already joined this graph or another one is refused.
  if (engine->graph() != nullptr) return kInvalidArgument;
  std::u16string unique = name != nullptr ? name : u"";
  HResult result = kOk;
  // A taken name gets the first free suffix " 1", " 2" and so on; if "Mux" and "Mux 1" are taken,
  // the filter joins as "Mux 2" and the call returns kDuplicateName. A null name counts as the
  // empty name.
  if (NameInUse(unique)) {
    result = kDuplicateName;
    const std::u16string base = unique;
    for (int number = 1; NameInUse(unique); ++number) {
      const std::string digits = std::to_string(number);
      unique = base;
      unique += u' ';
      unique.append(digits.begin(), digits.end());
    }
  }
  engine->JoinGraph(this);
  filters_.push_back(Member{ComPtr<IBaseFilter>::Share(filter), std::move(unique), engine});
  return result;
}

HResult FilterGraph::Run() {
  // A second Run does nothing and succeeds; a failed start leaves running_ false, so
  // WaitForCompletion then answers kWrongState.
  if (running_) return kOk;
  const HResult result = StartStreaming();
  if (result == kOk) running_ = true;
  return result;
}

bool FilterGraph::SameFile(const std::filesystem::path& a, const std::filesystem::path& b) const {
  const std::optional<FileIdentity> first = files_.Identify(a.string());
  const std::optional<FileIdentity> second = files_.Identify(b.string());
  return first.has_value() && second.has_value() && first->SameFileAs(*second);
}

HResult FilterGraph::StartStreaming() {
  // A stop request that came while the source was probed or the graph
  // built ends the run as the user's abort, whatever that work found.
  if (interrupts_.Requested()) return kAbort;
  SplitterFilter* splitter = nullptr;
  std::vector<Route> routes;
  for (const Member& member : filters_) {
    SplitterFilter* candidate = member.engine->AsSplitter();
    if (candidate == nullptr || candidate->source() == nullptr) continue;
    // Routes are indexed by output pin position; unconnected pins keep a default Route.
    std::vector<Route> candidateRoutes(candidate->pins().size());
    bool connected = false;
    for (size_t i = 0; i < candidate->pins().size(); ++i) {
      const EnginePin* input = candidate->pins()[i]->peer();
      if (input == nullptr) continue;
      candidateRoutes[i] = Route{input->engineOwner().AsSink(), input->inputIndex()};
      connected = true;
    }
    // A splitter with no connected output is ignored; a second one with connections makes the
    // whole start fail.
    if (!connected) continue;
    if (splitter != nullptr) return kNotImplemented;  // one source per graph
    splitter = candidate;
    routes = std::move(candidateRoutes);
  }

  std::vector<PacketSink*> sinks;
  for (const Member& member : filters_) {
    PacketSink* sink = member.engine->AsSink();
    if (sink == nullptr) continue;
    // Every sink must have an input connected, or nothing starts.
    if (!sink->HasConnectedInput()) return kNotConnected;
    // Writing over the file being read would destroy the source.
    if (SameFile(sink->OutputPath(), splitter->source()->path())) {
      reporter_.Report(sink->OutputPath().string() + ": it is the source file, which is never written");
      return kInvalidArgument;
    }
    sinks.push_back(sink);
  }
  // With no sinks the run still counts as started, and WaitForCompletion reports kEcComplete
  // without any pump.
  if (sinks.empty()) {
    immediateResult_ = kEcComplete;  // nothing wanted, nothing to do
    return kOk;
  }
  for (size_t i = 0; i < sinks.size(); ++i) {
    const Status opened = sinks[i]->Open();
    if (!opened.ok()) {
      // Waiting for a pipe's reader, say, the user asked to stop.
      if (!opened.interrupted()) reporter_.Report(opened.ToString());
      // The sinks opened before the failing one and the failing sink itself are abandoned (j <=
      // i); later sinks were never opened.
      for (size_t j = 0; j <= i; ++j) sinks[j]->Abandon();
      return opened.interrupted() ? kAbort : kCannotCreateFile;
    }
  }
  // The watch exists only once all the sinks are open, and lasts until WaitForCompletion receives
  // an event code.
  watch_ = std::make_unique<InterruptWatch>(interrupts_);
  pump_ = std::make_unique<StreamPump>(*splitter->source(), std::move(routes), std::move(sinks), interrupts_, reporter_,
                                       openTerminal_ ? openTerminal_() : nullptr);
  pump_->Start();
  return kOk;
}

HResult FilterGraph::WaitForCompletion(int32_t timeoutMilliseconds, int32_t* eventCode) {
  if (eventCode == nullptr) return kPointer;
  *eventCode = 0;
  if (!running_) return kWrongState;
  if (immediateResult_.has_value()) {
    *eventCode = *immediateResult_;
    return kOk;
  }
  // A timeout leaves the watch and the pump in place, so the caller may wait again.
  const std::optional<int32_t> code = pump_->Wait(std::chrono::milliseconds(timeoutMilliseconds));
  if (!code.has_value()) return kAbort;  // timed out
  // Past the run, Ctrl+C ends the process as usual again.
  watch_.reset();
  *eventCode = *code;
  return kOk;
}

}  // namespace quorvex::engine
