#include "ts_rewrite.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace quorvex::e2e {
namespace {

constexpr size_t kTsPacket = 188;

std::vector<uint8_t> ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteBytes(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// Calls `visit` with each TS packet of the file's bytes; false when the
// bytes are no transport stream this walker follows.
template <class Visit>
bool ForEachPacket(std::vector<uint8_t>& bytes, Visit visit) {
  // An .m2ts packet has four bytes of arrival time before the TS packet.
  const size_t stride = bytes.size() % 192 == 0 && !bytes.empty() && bytes[4] == 0x47 ? 192 : kTsPacket;
  if (bytes.empty() || bytes.size() % stride != 0) return false;
  for (size_t start = 0; start < bytes.size(); start += stride) {
    uint8_t* packet = bytes.data() + start + stride - kTsPacket;
    if (packet[0] != 0x47) return false;
    visit(packet);
  }
  return true;
}

int PidOf(const uint8_t* packet) { return ((packet[1] & 0x1F) << 8) | packet[2]; }

// Where a section starting in this packet begins; 0 when none does.
size_t SectionStart(const uint8_t* packet) {
  if ((packet[1] & 0x40) == 0 || (packet[3] & 0x10) == 0) return 0;
  size_t offset = 4;
  if ((packet[3] & 0x20) != 0) offset += 1 + packet[4];
  offset += 1 + size_t{packet[offset]};  // pointer field
  return offset + 3 <= kTsPacket ? offset : 0;
}

uint32_t MpegCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFF;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

}  // namespace

int BlankPid(const std::string& file, int pid) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  int blanked = 0;
  const bool walked = ForEachPacket(bytes, [&](uint8_t* packet) {
    if (PidOf(packet) != pid) return;
    // Stuffing alone: a payload start left in place would make the demuxer
    // take the null PID for a stream of its own.
    packet[1] = 0x1F;
    packet[2] = 0xFF;
    packet[3] = 0x10;
    std::fill(packet + 4, packet + kTsPacket, uint8_t{0xFF});
    ++blanked;
  });
  return walked && WriteBytes(file, bytes) ? blanked : -1;
}

int AddStreamDescriptor(const std::string& file, int streamType, const std::vector<uint8_t>& descriptor) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  std::vector<int> mapPids;
  int changed = 0;
  const bool walked = ForEachPacket(bytes, [&](uint8_t* packet) {
    const size_t start = SectionStart(packet);
    if (start == 0) return;
    uint8_t* section = packet + start;
    const size_t length = ((section[1] & 0x0F) << 8) | section[2];
    if (start + 3 + length > kTsPacket || length < 13) return;
    if (PidOf(packet) == 0 && section[0] == 0x00) {  // the programme association table
      for (size_t at = 8; at + 4 <= 3 + length - 4; at += 4) {
        if (((section[at] << 8) | section[at + 1]) != 0) mapPids.push_back(((section[at + 2] & 0x1F) << 8) | section[at + 3]);
      }
      return;
    }
    if (section[0] != 0x02 || std::find(mapPids.begin(), mapPids.end(), PidOf(packet)) == mapPids.end()) return;
    std::vector<uint8_t> body(section, section + 3 + length - 4);  // without the CRC
    std::vector<uint8_t> rebuilt(body.begin(), body.begin() + 12);
    size_t at = 12 + (((body[10] & 0x0F) << 8) | body[11]);
    rebuilt.insert(rebuilt.end(), body.begin() + 12, body.begin() + static_cast<std::ptrdiff_t>(at));
    while (at + 5 <= body.size()) {
      size_t infoLength = ((body[at + 3] & 0x0F) << 8) | body[at + 4];
      std::vector<uint8_t> entry(body.begin() + static_cast<std::ptrdiff_t>(at),
                                 body.begin() + static_cast<std::ptrdiff_t>(std::min(body.size(), at + 5 + infoLength)));
      if (body[at] == streamType) {
        entry.insert(entry.end(), descriptor.begin(), descriptor.end());
        infoLength += descriptor.size();
        entry[3] = static_cast<uint8_t>((entry[3] & 0xF0) | (infoLength >> 8));
        entry[4] = static_cast<uint8_t>(infoLength & 0xFF);
      }
      rebuilt.insert(rebuilt.end(), entry.begin(), entry.end());
      at += 5 + (((body[at + 3] & 0x0F) << 8) | body[at + 4]);
    }
    const size_t newLength = rebuilt.size() + 4 - 3;
    if (start + rebuilt.size() + 4 > kTsPacket) return;
    rebuilt[1] = static_cast<uint8_t>((rebuilt[1] & 0xF0) | (newLength >> 8));
    rebuilt[2] = static_cast<uint8_t>(newLength & 0xFF);
    const uint32_t crc = MpegCrc32(rebuilt.data(), rebuilt.size());
    for (int shift = 24; shift >= 0; shift -= 8) rebuilt.push_back(static_cast<uint8_t>(crc >> shift));
    std::copy(rebuilt.begin(), rebuilt.end(), section);
    std::fill(section + rebuilt.size(), packet + kTsPacket, uint8_t{0xFF});
    ++changed;
  });
  return walked && WriteBytes(file, bytes) ? changed : -1;
}

int EditPesPayloadStarts(const std::string& file, int pid, const std::function<void(uint8_t*, size_t)>& edit) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  constexpr size_t kTsPacket = 188;
  // An .m2ts packet has four bytes of arrival time before the TS packet.
  const size_t stride = bytes.size() % 192 == 0 && !bytes.empty() && bytes[4] == 0x47 ? 192 : kTsPacket;
  const size_t skip = stride - kTsPacket;
  if (bytes.empty() || bytes.size() % stride != 0) return -1;
  int edited = 0;
  for (size_t start = 0; start < bytes.size(); start += stride) {
    uint8_t* packet = bytes.data() + start + skip;
    if (packet[0] != 0x47) return -1;
    const int packetPid = ((packet[1] & 0x1F) << 8) | packet[2];
    const bool payloadStart = (packet[1] & 0x40) != 0;
    const bool hasPayload = (packet[3] & 0x10) != 0;
    if (packetPid != pid || !payloadStart || !hasPayload) continue;
    size_t offset = 4;
    if ((packet[3] & 0x20) != 0) offset += 1 + packet[4];  // adaptation field
    // The PES header: start code, stream id, length, two flag bytes, and
    // the length of what follows them.
    if (offset + 9 > kTsPacket || packet[offset] != 0 || packet[offset + 1] != 0 || packet[offset + 2] != 1) return -1;
    offset += 9 + packet[offset + 8];
    if (offset >= kTsPacket) return -1;
    edit(packet + offset, kTsPacket - offset);
    ++edited;
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out ? edited : -1;
}

}  // namespace quorvex::e2e
