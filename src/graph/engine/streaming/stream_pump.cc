/*
 * Runs a reader thread and a writer thread around a bounded queue. The reader pulls packets from
 * the source and pushes the routed ones into the queue, while the writer pops them into their
 * sinks. When the reader stops, it records why in readEnd_ and closes the queue. When the writer's
 * loop ends, it cancels the queue if writing failed or a stop was asked, then joins the reader,
 * and only then reads readEnd_ to choose the event code. That code is published under mutex_ and
 * wakes Wait.
 */
#include "graph/engine/streaming/stream_pump.h"

#include "graph/result_codes.h"

namespace quorvex::engine {
namespace {

// Enough for several seconds of Blu-ray video, little against the 64 MB the
// whole run may use.
constexpr size_t kQueueSlots = 1024;
// With 1024 slots beside this 4 MiB budget, whichever limit is reached first holds the reader
// back.
constexpr size_t kQueueBytes = 4u << 20;

}  // namespace

StreamPump::StreamPump(MediaSource& source, std::vector<Route> routes, std::vector<PacketSink*> sinks,
                       const Interrupts& interrupts, Reporter& reporter, std::unique_ptr<ProgressTerminal> progress)
    : source_(source),
      routes_(std::move(routes)),
      sinks_(std::move(sinks)),
      interrupts_(interrupts),
      reporter_(reporter),
      progress_(std::move(progress)),
      queue_(kQueueSlots, kQueueBytes) {}

// Cancel first, so that a reader blocked in Push and a writer blocked in Pop both return. The
// writer is joined before the reader because the writer itself joins reader_, after which reader_
// is no longer joinable.
StreamPump::~StreamPump() {
  queue_.Cancel();
  if (writer_.joinable()) writer_.join();
  if (reader_.joinable()) reader_.join();
}

// The writer joins reader_, so reader_ must be assigned before the writer thread starts.
void StreamPump::Start() {
  reader_ = std::thread([this] { Read(); });
  writer_ = std::thread([this] { Write(); });
}

void StreamPump::Read() {
  try {
    ReadLoop();
  } catch (...) {
    // Closing rather than cancelling lets the writer drain what is already queued, but kError
    // makes Conclude answer an error abort.
    readEnd_ = ReadEnd::kError;
    queue_.Close();
  }
}

void StreamPump::ReadLoop() {
  PacketHandle packet = MakePacket();
  ReadEnd end = ReadEnd::kEndOfData;
  // The condition matters only on the first pass: a null packet from MakePacket skips reading and
  // is turned into kError after the loop.
  while (packet != nullptr) {
    if (interrupts_.RequestSeen()) {
      end = ReadEnd::kInterrupted;
      break;
    }
    const MediaSource::ReadResult result = source_.Read(packet.get());
    if (result == MediaSource::ReadResult::kEnd) break;
    if (result == MediaSource::ReadResult::kError) {
      source_.ReportReadFailure();
      end = ReadEnd::kError;
      break;
    }
    const auto index = static_cast<size_t>(packet->stream_index);
    // Streams that appear mid-file (a new PID in a transport stream) were
    // never connected.
    if (index >= routes_.size() || routes_[index].sink == nullptr) {
      av_packet_unref(packet.get());
      continue;
    }
    // A false Push ends reading as cancelled, and the packet keeps its data.
    if (!queue_.Push(packet.get())) {
      end = ReadEnd::kCancelled;
      break;
    }
    progress_.Update(source_.bytesRead(), source_.size());
  }
  if (packet == nullptr) end = ReadEnd::kError;
  // readEnd_ is set before Close, and the writer reads it only after joining this thread.
  readEnd_ = end;
  queue_.Close();
}

void StreamPump::Write() {
  bool writeFailed = true;
  try {
    writeFailed = !WriteLoop();
  } catch (...) {
    writeFailed = true;
  }
  // Either the reader is done, or it must stop now.
  if (writeFailed || interrupts_.Requested()) queue_.Cancel();
  // After this join, readEnd_ is final when Conclude reads it.
  reader_.join();
  int32_t code = kEcErrorAbort;
  try {
    code = Conclude(writeFailed);
  } catch (...) {
    // If Conclude throws, every sink is abandoned and the code stays kEcErrorAbort.
    for (PacketSink* sink : sinks_) sink->Abandon();
  }
  progress_.Clear();
  {
    std::lock_guard lock(mutex_);
    eventCode_ = code;
  }
  done_.notify_all();
}

bool StreamPump::WriteLoop() {
  PacketHandle packet = MakePacket();
  if (packet == nullptr) return false;
  while (queue_.Pop(packet.get())) {
    // A stop request drops the rest of the queue. Returning true keeps this from counting as a
    // write failure, and Conclude then weighs the request.
    if (interrupts_.RequestSeen()) return true;
    // No bounds check is needed here, because the reader pushes only packets whose index has a
    // route with a sink.
    const Route& route = routes_[static_cast<size_t>(packet->stream_index)];
    const Status written = route.sink->Write(route.input, packet.get());
    av_packet_unref(packet.get());
    if (!written.ok()) {
      reporter_.Report(written.ToString());
      return false;
    }
  }
  return true;
}

int32_t StreamPump::Conclude(bool writeFailed) {
  // A stop request that came before the outputs are complete wins over
  // every other outcome: the user asked for the run to end.
  int32_t code = kEcComplete;
  if (interrupts_.Requested() || readEnd_ == ReadEnd::kInterrupted) {
    code = kEcUserAbort;
  } else if (writeFailed || readEnd_ != ReadEnd::kEndOfData) {
    code = kEcErrorAbort;
  } else if (!FinishAndClose()) {
    // A stop request that arrives during Finish or Close still counts as the user's abort.
    code = interrupts_.Requested() ? kEcUserAbort : kEcErrorAbort;
  }
  // Whatever is still open is closed; the run removes what it does not keep.
  for (PacketSink* sink : sinks_) sink->Abandon();
  return code;
}

bool StreamPump::FinishAndClose() {
  for (PacketSink* sink : sinks_) {
    const Status finished = sink->Finish();
    if (!finished.ok()) {
      reporter_.Report(finished.ToString());
      return false;
    }
  }
  // Checked between the two passes, so no output is closed, and so kept, once a stop has been
  // requested.
  if (interrupts_.Requested()) return false;
  bool closed = true;
  // Every sink is closed even after one fails, so each failure gets reported.
  for (PacketSink* sink : sinks_) {
    const Status status = sink->Close();
    if (!status.ok()) reporter_.Report(status.ToString());
    closed = closed && status.ok();
  }
  return closed;
}

std::optional<int32_t> StreamPump::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // A negative count waits until Write publishes a code; otherwise nullopt comes back if no code
  // is set in time.
  if (timeout.count() < 0) {
    done_.wait(lock, [&] { return eventCode_.has_value(); });
  } else {
    done_.wait_for(lock, timeout, [&] { return eventCode_.has_value(); });
  }
  return eventCode_;
}

}  // namespace quorvex::engine
