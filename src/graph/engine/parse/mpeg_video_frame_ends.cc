#include "graph/engine/parse/mpeg_video_frame_ends.h"

#include "graph/engine/parse/zero_pairs.h"

namespace quorvex::engine {
namespace {

constexpr uint32_t kPictureStart = 0x100;
constexpr uint32_t kSequenceStart = 0x1B3;
constexpr uint32_t kExtensionStart = 0x1B5;
constexpr uint32_t kSequenceEnd = 0x1B7;

bool IsSliceStart(uint32_t code) { return code >= 0x101 && code <= 0x1AF; }
bool IsStartCode(uint32_t state) { return (state & 0xFFFFFF00) == 0x100; }

// The next start code's code byte at or after `from`, libavcodec's way:
// `state` holds the last four bytes seen, so a start code begun in the
// bytes before `from` counts. Returns the index after the code byte, with
// `state` its start code; or the piece's size when there is none, with
// `state` the piece's last four bytes.
size_t FindCode(std::span<const uint8_t> piece, size_t from, uint32_t* state) {
  const size_t size = piece.size();
  size_t at = from;
  // The three windows reaching back into the bytes before.
  for (int k = 0; k < 3; ++k) {
    if (at == size) return at;
    const uint32_t shifted = *state << 8;
    *state = shifted | piece[at++];
    if (shifted == 0x100) return at;
  }
  if (at == size) return at;
  for (size_t pair = FindZeroPair(piece, from); pair + 3 < size; pair = FindZeroPair(piece, pair + 1)) {
    if (piece[pair + 2] == 1) {
      *state = 0x100 | piece[pair + 3];
      return pair + 4;
    }
  }
  const uint8_t* const last = piece.data() + size - 4;
  *state = static_cast<uint32_t>(last[0]) << 24 | static_cast<uint32_t>(last[1]) << 16 |
           static_cast<uint32_t>(last[2]) << 8 | last[3];
  return size;
}

}  // namespace

int64_t MpegVideoFrameEnds::Find(std::span<const uint8_t> piece, std::vector<int64_t>* pictures) {
  const size_t size = piece.size();
  uint32_t state = state_;
  int frameStart = frameStart_;
  const auto end = [&](int64_t next) {
    frameStart_ = 0;
    state_ = 0xFFFFFFFF;
    return next;
  };
  size_t i = 0;
  while (i < size) {
    if ((frameStart & 1) != 0) {
      // In a picture coding extension: its identifier, then the byte with
      // the picture structure; `state` counts the bytes.
      if (state == kExtensionStart && (piece[i] & 0xF0) != 0x80) {
        --frameStart;
      } else if (state == kExtensionStart + 2) {
        frameStart = (piece[i] & 3) == 3 ? 0 : (frameStart + 1) & 3;
      }
      ++state;
      ++i;
      continue;
    }
    i = FindCode(piece, i, &state) - 1;
    const auto code = static_cast<int64_t>(i);  // where the code byte is
    if (frameStart == 0 && IsSliceStart(state)) {
      ++i;
      frameStart = 4;
    }
    if (state == kSequenceEnd) return end(code + 1);
    if (frameStart == 2 && state == kSequenceStart) frameStart = 0;
    if (frameStart < 4 && state == kExtensionStart) ++frameStart;
    if (frameStart == 4 && IsStartCode(state) && !IsSliceStart(state)) return end(code - 3);
    if (frameStart == 0 && state == kPictureStart) pictures->push_back(code - 3);
    ++i;
  }
  state_ = state;
  frameStart_ = frameStart;
  return kNotFound;
}

}  // namespace quorvex::engine
