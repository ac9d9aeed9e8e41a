#ifndef QUORVEX_GRAPH_ENGINE_PARSE_BYTE_CURSOR_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_BYTE_CURSOR_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace quorvex::engine {

// Big-endian fields of a byte range; any read past its end fails the
// cursor, and a failed cursor reads zeros.
class ByteCursor {
 public:
  ByteCursor(std::span<const uint8_t> bytes, size_t position) : bytes_(bytes), position_(position) {
    if (position > bytes.size()) failed_ = true;
  }

  uint32_t U8() { return Take(1) ? bytes_[position_ - 1] : 0; }
  uint32_t U16() { return Take(2) ? (uint32_t{bytes_[position_ - 2]} << 8) | bytes_[position_ - 1] : 0; }
  uint32_t U32() {
    const uint32_t high = U16();
    return (high << 16) | U16();
  }
  std::string Text(size_t size) {
    if (!Take(size)) return {};
    return std::string(bytes_.begin() + static_cast<std::ptrdiff_t>(position_ - size),
                       bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
  }
  void Skip(size_t size) { Take(size); }
  // Moves to `position`, which must lie within the bytes.
  void Seek(size_t position) {
    if (position > bytes_.size()) failed_ = true;
    if (!failed_) position_ = position;
  }
  size_t position() const { return position_; }
  bool failed() const { return failed_; }

 private:
  bool Take(size_t size) {
    if (failed_ || size > bytes_.size() - position_) {
      failed_ = true;
      return false;
    }
    position_ += size;
    return true;
  }

  std::span<const uint8_t> bytes_;
  size_t position_;
  bool failed_ = false;
};

// Whether `bytes` begin with the text `magic`, as a file's signature does.
inline bool BytesStartWith(std::span<const uint8_t> bytes, std::string_view magic) {
  if (bytes.size() < magic.size()) return false;
  for (size_t i = 0; i < magic.size(); ++i) {
    if (bytes[i] != static_cast<uint8_t>(magic[i])) return false;
  }
  return true;
}

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_BYTE_CURSOR_H_
