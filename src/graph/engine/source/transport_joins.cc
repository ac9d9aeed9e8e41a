#include "graph/engine/source/transport_joins.h"

#include <algorithm>
#include <span>
#include <vector>

#include "graph/engine/parse/continuity_break.h"

namespace quorvex::engine {
namespace {

// The first read: most breaks lie within the packet's own PES span.
constexpr size_t kFirstWindow = 256 << 10;

}  // namespace

bool TransportJoins::JoinFollows(int64_t offset, uint16_t pid) {
  if (offset < 0 || unreadable_ || damageFound_ >= kMaxDamageFound) return false;
  if (file_ == nullptr && !files_.OpenForReading(name_, &file_).ok()) {
    unreadable_ = true;
    return false;
  }
  const int64_t begin = std::max<int64_t>(offset - kLookBack, 0);
  if (!file_->Seek(begin).ok()) return false;
  const auto from = static_cast<size_t>(offset - begin);
  std::vector<uint8_t> window;
  bool toTheEnd = false;
  ContinuityBreak found = ContinuityBreak::kNotYet;
  // The window grows by doubling and is walked anew each time: each byte is
  // read once and walked at most about three times.
  for (size_t size = from + kFirstWindow; found == ContinuityBreak::kNotYet && window.size() < size;
       size = std::min<size_t>(2 * size, from + kSearchLimit)) {
    const size_t had = window.size();
    window.resize(size);
    size_t got = 0;
    while (had + got < size) {
      size_t count = 0;
      if (!file_->Read(window.data() + had + got, size - had - got, &count).ok()) return false;
      if (count == 0) {
        toTheEnd = true;
        break;
      }
      got += count;
    }
    window.resize(had + got);
    found = FindContinuityBreak(window, from, pid, toTheEnd);
  }
  if (found != ContinuityBreak::kJoin) ++damageFound_;
  return found == ContinuityBreak::kJoin;
}

}  // namespace quorvex::engine
