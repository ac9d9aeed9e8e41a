#include "graph/engine/parse/hdr_sei_reader.h"

#include <vector>

namespace quorvex::engine {
namespace {

constexpr int kMasteringDisplayPayload = 137;
constexpr int kContentLightLevelPayload = 144;
constexpr uint8_t kHevcPrefixSei = 39;
constexpr uint8_t kH264Sei = 6;

// The unit's payload without the bytes that keep start codes out of it.
std::vector<uint8_t> WithoutEmulationPrevention(std::span<const uint8_t> unit) {
  std::vector<uint8_t> payload;
  payload.reserve(unit.size());
  int zeros = 0;
  for (const uint8_t byte : unit) {
    if (zeros >= 2 && byte == 3) {
      zeros = 0;
      continue;
    }
    zeros = byte == 0 ? zeros + 1 : 0;
    payload.push_back(byte);
  }
  return payload;
}

class ByteCursor {
 public:
  explicit ByteCursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool Has(size_t count) const { return bytes_.size() - at_ >= count; }
  uint8_t Byte() { return bytes_[at_++]; }
  uint16_t Read16() {
    const uint16_t high = Byte();
    return static_cast<uint16_t>((high << 8) | Byte());
  }
  uint32_t Read32() {
    const uint32_t high = Read16();
    return (high << 16) | Read16();
  }
  size_t left() const { return bytes_.size() - at_; }
  std::span<const uint8_t> Take(size_t count) {
    const std::span<const uint8_t> taken = bytes_.subspan(at_, count);
    at_ += count;
    return taken;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// payloadType and payloadSize: runs of 0xFF, each adding 255, then a last byte.
bool ReadSeiNumber(ByteCursor& cursor, size_t& value) {
  value = 0;
  while (cursor.Has(1)) {
    const uint8_t byte = cursor.Byte();
    value += byte;
    if (byte != 0xFF) return true;
    if (value > (1u << 20)) return false;  // no real message is this large
  }
  return false;
}

void ReadMessage(int type, std::span<const uint8_t> payload, HdrSei& found) {
  ByteCursor cursor(payload);
  if (type == kMasteringDisplayPayload && !found.masteringDisplay && cursor.Has(24)) {
    MasteringDisplaySei display;
    for (auto& primary : display.primaries) {
      primary[0] = cursor.Read16();
      primary[1] = cursor.Read16();
    }
    display.whitePoint[0] = cursor.Read16();
    display.whitePoint[1] = cursor.Read16();
    display.maxLuminance = cursor.Read32();
    display.minLuminance = cursor.Read32();
    found.masteringDisplay = display;
  } else if (type == kContentLightLevelPayload && !found.contentLightLevel && cursor.Has(4)) {
    ContentLightLevelSei level;
    level.maxContentLight = cursor.Read16();
    level.maxFrameAverageLight = cursor.Read16();
    found.contentLightLevel = level;
  }
}

void ReadSeiUnit(std::span<const uint8_t> rbsp, HdrSei& found) {
  ByteCursor cursor(rbsp);
  // Messages follow one another up to the closing stop bit (0x80).
  while (cursor.left() > 1 || (cursor.left() == 1 && rbsp.back() != 0x80)) {
    size_t type = 0;
    size_t size = 0;
    if (!ReadSeiNumber(cursor, type) || !ReadSeiNumber(cursor, size) || !cursor.Has(size)) return;
    ReadMessage(static_cast<int>(type), cursor.Take(size), found);
  }
}

void ReadUnit(std::span<const uint8_t> unit, NalSyntax syntax, HdrSei& found) {
  const size_t headerSize = syntax == NalSyntax::kHevc ? 2 : 1;
  if (unit.size() <= headerSize) return;
  const bool sei =
      syntax == NalSyntax::kHevc ? ((unit[0] >> 1) & 0x3F) == kHevcPrefixSei : (unit[0] & 0x1F) == kH264Sei;
  if (!sei) return;
  ReadSeiUnit(WithoutEmulationPrevention(unit.subspan(headerSize)), found);
}

// Calls `visit` with each unit between start codes (00 00 01).
template <class Visit>
void ForEachAnnexBUnit(std::span<const uint8_t> data, Visit visit) {
  bool begun = false;
  size_t start = 0;
  size_t zeros = 0;
  for (size_t i = 0; i < data.size(); ++i) {
    if (data[i] == 0) {
      ++zeros;
      continue;
    }
    if (data[i] == 1 && zeros >= 2) {
      // The zeros before the 01 belong to the start code, not to the unit.
      if (begun) visit(data.subspan(start, i - zeros - start));
      begun = true;
      start = i + 1;
    }
    zeros = 0;
  }
  if (begun) visit(data.subspan(start));
}

template <class Visit>
void ForEachLengthPrefixedUnit(std::span<const uint8_t> data, int lengthSize, Visit visit) {
  ByteCursor cursor(data);
  const size_t width = static_cast<size_t>(lengthSize);
  while (cursor.Has(width)) {
    size_t length = 0;
    for (size_t i = 0; i < width; ++i) length = (length << 8) | cursor.Byte();
    if (!cursor.Has(length)) return;
    visit(cursor.Take(length));
  }
}

}  // namespace

int NalLengthSize(NalSyntax syntax, std::span<const uint8_t> extradata) {
  // Both records start with configurationVersion 1; start codes never do.
  if (extradata.empty() || extradata[0] != 1) return 0;
  if (syntax == NalSyntax::kH264) return extradata.size() >= 7 ? (extradata[4] & 3) + 1 : 0;
  return extradata.size() >= 23 ? (extradata[21] & 3) + 1 : 0;
}

void ReadHdrSei(std::span<const uint8_t> data, NalSyntax syntax, int lengthSize, HdrSei& found) {
  const auto read = [&](std::span<const uint8_t> unit) { ReadUnit(unit, syntax, found); };
  if (lengthSize <= 0) {
    ForEachAnnexBUnit(data, read);
  } else if (lengthSize <= 4) {
    ForEachLengthPrefixedUnit(data, lengthSize, read);
  }
}

}  // namespace quorvex::engine
