#include "ts_rewrite.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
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

// Hands each programme map table section of the file's bytes to `edit`,
// without its CRC, and puts back what `edit` made of it with its length
// and CRC made anew, when `edit` answers true and the section still fits
// its packet. Answers how many sections were changed; -1 when the bytes
// are no transport stream this walker follows.
int EditProgramMaps(std::vector<uint8_t>& bytes, const std::function<bool(std::vector<uint8_t>&)>& edit) {
  std::vector<int> mapPids;
  int changed = 0;
  const bool walked = ForEachPacket(bytes, [&](uint8_t* packet) {
    const size_t start = SectionStart(packet);
    if (start == 0) return;
    uint8_t* section = packet + start;
    const size_t length = ((section[1] & 0x0F) << 8) | section[2];
    if (start + 3 + length > kTsPacket || length < 13) return;
    if (PidOf(packet) == 0 && section[0] == 0x00) {
      for (size_t at = 8; at + 4 <= 3 + length - 4; at += 4) {
        if (((section[at] << 8) | section[at + 1]) != 0) mapPids.push_back(((section[at + 2] & 0x1F) << 8) | section[at + 3]);
      }
      return;
    }
    if (section[0] != 0x02 || std::find(mapPids.begin(), mapPids.end(), PidOf(packet)) == mapPids.end()) return;
    std::vector<uint8_t> body(section, section + 3 + length - 4);
    if (!edit(body) || start + body.size() + 4 > kTsPacket) return;
    const size_t newLength = body.size() + 4 - 3;
    body[1] = static_cast<uint8_t>((body[1] & 0xF0) | (newLength >> 8));
    body[2] = static_cast<uint8_t>(newLength & 0xFF);
    const uint32_t crc = MpegCrc32(body.data(), body.size());
    for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<uint8_t>(crc >> shift));
    std::copy(body.begin(), body.end(), section);
    std::fill(section + body.size(), packet + kTsPacket, uint8_t{0xFF});
    ++changed;
  });
  return walked ? changed : -1;
}

// Calls `visit(entryStart, entryEnd)` for each stream entry of a programme
// map section (without its CRC); entries end where their descriptors do.
template <class Visit>
void ForEachMapEntry(const std::vector<uint8_t>& body, Visit visit) {
  size_t at = 12 + (((body[10] & 0x0F) << 8) | body[11]);
  while (at + 5 <= body.size()) {
    const size_t end = std::min(body.size(), at + 5 + (((body[at + 3] & 0x0F) << 8) | body[at + 4]));
    visit(at, end);
    at = end;
  }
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
  const int changed = EditProgramMaps(bytes, [&](std::vector<uint8_t>& body) {
    std::vector<uint8_t> rebuilt(body.begin(), body.begin() + 12 + (((body[10] & 0x0F) << 8) | body[11]));
    ForEachMapEntry(body, [&](size_t at, size_t end) {
      std::vector<uint8_t> entry(body.begin() + static_cast<std::ptrdiff_t>(at),
                                 body.begin() + static_cast<std::ptrdiff_t>(end));
      if (body[at] == streamType) {
        entry.insert(entry.end(), descriptor.begin(), descriptor.end());
        const size_t infoLength = entry.size() - 5;
        entry[3] = static_cast<uint8_t>((entry[3] & 0xF0) | (infoLength >> 8));
        entry[4] = static_cast<uint8_t>(infoLength & 0xFF);
      }
      rebuilt.insert(rebuilt.end(), entry.begin(), entry.end());
    });
    body = std::move(rebuilt);
    return true;
  });
  return changed >= 0 && WriteBytes(file, bytes) ? changed : -1;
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

namespace quorvex::e2e {
namespace {

int EntryPid(const std::vector<uint8_t>& body, size_t entry) { return ((body[entry + 1] & 0x1F) << 8) | body[entry + 2]; }

// A PES packet as it began in the file: the index of its first TS packet
// and its bytes.
struct PesPacket {
  size_t firstPacket;
  int pid;
  std::vector<uint8_t> bytes;
};

// The PES packet rebuilt with stream id 0xFD and the given stream id
// extension (PES extension 2), keeping its PTS and DTS and its data.
std::vector<uint8_t> WithStreamIdExtension(const std::vector<uint8_t>& pes, uint8_t extension) {
  const uint8_t timeFlags = pes[7] & 0xC0;
  const size_t timeBytes = (timeFlags & 0x80 ? 5 : 0) + (timeFlags & 0x40 ? 5 : 0);
  const size_t dataStart = 9 + size_t{pes[8]};
  std::vector<uint8_t> rebuilt = {0x00, 0x00, 0x01, 0xFD, 0, 0, 0x81, static_cast<uint8_t>(timeFlags | 0x01),
                                  static_cast<uint8_t>(timeBytes + 3)};
  rebuilt.insert(rebuilt.end(), pes.begin() + 9, pes.begin() + 9 + static_cast<std::ptrdiff_t>(timeBytes));
  // No private data, pack header, sequence counter or buffer size; then
  // one byte of extension 2: the stream id extension.
  rebuilt.insert(rebuilt.end(), {0x0F, 0x81, extension});
  rebuilt.insert(rebuilt.end(), pes.begin() + static_cast<std::ptrdiff_t>(dataStart), pes.end());
  const size_t length = rebuilt.size() - 6;
  if (length <= 0xFFFF) {
    rebuilt[4] = static_cast<uint8_t>(length >> 8);
    rebuilt[5] = static_cast<uint8_t>(length & 0xFF);
  }
  return rebuilt;
}

}  // namespace

int SetLanguageCode(const std::string& file, int pid, const std::string& code) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  const int changed = EditProgramMaps(bytes, [&](std::vector<uint8_t>& body) {
    bool set = false;
    ForEachMapEntry(body, [&](size_t entry, size_t end) {
      if (EntryPid(body, entry) != pid) return;
      for (size_t at = entry + 5; at + 2 <= end; at += 2 + size_t{body[at + 1]}) {
        if (body[at] != 0x0A || body[at + 1] < 4 || at + 5 > end) continue;  // ISO 639 language descriptor
        std::copy(code.begin(), code.begin() + 3, body.begin() + static_cast<std::ptrdiff_t>(at + 2));
        set = true;
      }
    });
    return set;
  });
  return changed >= 0 && WriteBytes(file, bytes) ? changed : -1;
}

int InterleaveAc3CoreWithTrueHd(const std::string& file, int trueHdPid, int ac3Pid) {
  std::vector<uint8_t> bytes = ReadBytes(file);
  if (EditProgramMaps(bytes, [&](std::vector<uint8_t>& body) {
        std::vector<uint8_t> kept(body.begin(), body.begin() + 12 + (((body[10] & 0x0F) << 8) | body[11]));
        ForEachMapEntry(body, [&](size_t entry, size_t end) {
          if (EntryPid(body, entry) != ac3Pid) kept.insert(kept.end(), body.begin() + entry, body.begin() + end);
        });
        body = kept;
        return true;
      }) < 0) {
    return -1;
  }
  // Each PES packet of the two streams, gathered whole.
  const size_t stride = bytes.size() % 192 == 0 && bytes.size() > 4 && bytes[4] == 0x47 ? 192 : kTsPacket;
  const size_t prefix = stride - kTsPacket;
  std::vector<PesPacket> packets;
  std::vector<size_t> open = {SIZE_MAX, SIZE_MAX};  // the PES packet each stream is in
  for (size_t index = 0; index * stride < bytes.size(); ++index) {
    const uint8_t* packet = bytes.data() + index * stride + prefix;
    const int pid = PidOf(packet);
    if (pid != trueHdPid && pid != ac3Pid) continue;
    size_t& current = open[pid == ac3Pid];
    if ((packet[1] & 0x40) != 0) {
      current = packets.size();
      packets.push_back({index, pid, {}});
    }
    if (current == SIZE_MAX || (packet[3] & 0x10) == 0) continue;
    const size_t start = (packet[3] & 0x20) != 0 ? 5 + size_t{packet[4]} : 4;
    if (start < kTsPacket) packets[current].bytes.insert(packets[current].bytes.end(), packet + start, packet + kTsPacket);
  }
  // Written where each began; a PES packet is never interleaved with
  // another on one PID.
  std::vector<uint8_t> rewritten;
  size_t next = 0;
  uint8_t continuity = 0;
  for (size_t index = 0; index * stride < bytes.size(); ++index) {
    const uint8_t* whole = bytes.data() + index * stride;
    const int pid = PidOf(whole + prefix);
    if (pid != trueHdPid && pid != ac3Pid) {
      rewritten.insert(rewritten.end(), whole, whole + stride);
      continue;
    }
    if (next >= packets.size() || packets[next].firstPacket != index) continue;
    const PesPacket& pes = packets[next++];
    if (pes.bytes.size() < 9 || pes.bytes[0] != 0 || pes.bytes[1] != 0 || pes.bytes[2] != 1) return -1;
    const std::vector<uint8_t> data = WithStreamIdExtension(pes.bytes, pes.pid == trueHdPid ? 0x72 : 0x76);
    for (size_t at = 0; at < data.size();) {
      rewritten.insert(rewritten.end(), whole, whole + prefix);  // the arrival time of the first
      const size_t left = data.size() - at;
      const bool first = at == 0;
      const bool full = left >= kTsPacket - 4;
      rewritten.insert(rewritten.end(), {0x47, static_cast<uint8_t>((first ? 0x40 : 0) | (trueHdPid >> 8)),
                                         static_cast<uint8_t>(trueHdPid & 0xFF),
                                         static_cast<uint8_t>((full ? 0x10 : 0x30) | continuity)});
      if (!full) {
        // The adaptation field fills what the data leaves.
        const size_t fill = kTsPacket - 4 - left;
        rewritten.push_back(static_cast<uint8_t>(fill - 1));
        if (fill > 1) {
          rewritten.push_back(0x00);
          rewritten.insert(rewritten.end(), fill - 2, 0xFF);
        }
      }
      const size_t taken = std::min(left, kTsPacket - 4);
      rewritten.insert(rewritten.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + taken));
      at += taken;
      continuity = static_cast<uint8_t>((continuity + 1) & 0x0F);
    }
  }
  return WriteBytes(file, rewritten) ? static_cast<int>(next) : -1;
}

}  // namespace quorvex::e2e
