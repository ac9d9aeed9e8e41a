#include "graph/engine/parse/h264_frame_ends.h"

#include <bit>

#include "graph/engine/parse/zero_pairs.h"

namespace quorvex::engine {
namespace {

bool EndsFrameOnceSliceSeen(int nalType) { return nalType >= 6 && nalType <= 9; }  // SEI, SPS, PPS, AUD
bool IsSlice(int nalType) { return nalType == 1 || nalType == 2 || nalType == 5; }

// first_mb_in_slice as libavcodec reads it from the bytes after a slice's
// NAL header: an unsigned Exp-Golomb code, decided once its last bit lies
// within the bytes and not their very last.
struct FirstMb {
  bool decided = false;
  uint32_t value = 0;
};

FirstMb ReadFirstMb(const uint8_t* history, int count) {
  uint64_t bits = 0;
  for (int k = 0; k < count; ++k) bits = bits << 8 | history[k];
  const int width = 8 * count;
  const int zeros = bits == 0 ? width : std::countl_zero(bits) - (64 - width);
  const int codeLength = 2 * zeros + 1;
  if (codeLength >= width) return {};
  const uint64_t code = (bits >> (width - codeLength)) & ((uint64_t{1} << (zeros + 1)) - 1);
  return {true, static_cast<uint32_t>(code - 1)};
}

}  // namespace

H264FrameEnds::Scan H264FrameEnds::Find(std::span<const uint8_t> piece) {
  const H264FrameEnds before = *this;
  const uint8_t* const bytes = piece.data();
  const size_t size = piece.size();
  int state = state_;
  const auto found = [&](int64_t at, int endState) {
    state_ = 7;
    frameStartFound_ = false;
    return Scan{true, at - (endState & 5)};
  };
  size_t i = 0;
  while (i < size) {
    if (state == 7) {
      // A zero followed by anything but a zero leads back here, so only a
      // pair of zeros moves on (to state 1 after its second), or one zero
      // ending the piece (state 2).
      const size_t pair = FindZeroPair(piece, i);
      if (pair == size) {
        if (bytes[size - 1] == 0) state = 2;
        break;
      }
      state = 1;
      i = pair + 2;
      continue;
    }
    const uint8_t byte = bytes[i];
    if (state <= 2) {
      if (byte == 1) {
        state ^= 5;  // 2 -> 7, 1 -> 4, 0 -> 5
      } else if (byte != 0) {
        state = 7;
      } else {
        state >>= 1;
      }
      ++i;
      continue;
    }
    if (state <= 5) {
      const int nalType = byte & 0x1F;
      ++i;
      if (EndsFrameOnceSliceSeen(nalType) && frameStartFound_) return found(static_cast<int64_t>(i), state);
      state = IsSlice(nalType) ? state + 8 : 7;
      continue;
    }
    history_[historyCount_++] = byte;
    const FirstMb firstMb = ReadFirstMb(history_, historyCount_);
    if (!firstMb.decided) {
      if (historyCount_ == static_cast<int>(sizeof history_)) {
        *this = before;
        return Scan{false, kNotFound};
      }
      ++i;
      continue;
    }
    const uint32_t lastFirstMb = lastFirstMb_;
    lastFirstMb_ = firstMb.value;
    if (frameStartFound_ && firstMb.value <= lastFirstMb) {
      // The frame ends at this slice's start code, before the NAL header
      // that came before the history read; it may lie in an earlier piece.
      const int64_t historyStart = static_cast<int64_t>(i) - (historyCount_ - 1);
      historyCount_ = 0;
      return found(historyStart, state);
    }
    frameStartFound_ = true;
    historyCount_ = 0;
    state = 7;
    ++i;
  }
  state_ = state;
  return Scan{true, kNotFound};
}

}  // namespace quorvex::engine
