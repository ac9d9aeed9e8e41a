#include "graph/engine/source/source_channel.h"

#include <array>
#include <cstdint>
#include <span>

#include "graph/engine/parse/transport_packets.h"

namespace quorvex::engine {
namespace {

// Enough packets of any layout to tell it.
constexpr size_t kHeadBytes = 2048;

}  // namespace

std::unique_ptr<FileChannel> OpenSourceChannel(MediaFile& file, const Interrupts& interrupts) {
  std::array<uint8_t, kHeadBytes> head;
  size_t got = 0;
  for (size_t count = 1; got < head.size() && count > 0;) {
    // A file that cannot be read fails again, with its reason, when libav reads it.
    if (!file.Read(head.data() + got, head.size() - got, &count).ok()) break;
    got += count;
  }
  int64_t start = static_cast<int64_t>(TsReadStart(std::span(head).first(got)));
  if (!file.Seek(start).ok() && start != 0) {
    start = 0;
    // Where this fails too, libav's first read meets the fault.
    static_cast<void>(file.Seek(0));
  }
  return FileChannel::ForReading(file, &interrupts, start);
}

}  // namespace quorvex::engine
