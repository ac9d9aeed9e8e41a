#ifndef QUORVEX_TESTS_SUPPORT_TRANSPORT_FIXTURE_H_
#define QUORVEX_TESTS_SUPPORT_TRANSPORT_FIXTURE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvex::test_support {

// MPEG transport packets written one by one as a muxer writes them, each
// stream's continuity counter kept, so that tests can join, drop or garble
// them and lay them out in any packet size.
class TransportWriter {
 public:
  using Packet = std::array<uint8_t, 188>;
  static constexpr uint16_t kTablePid = 0;

  // Counters of a new recording start at `firstContinuity`.
  explicit TransportWriter(uint8_t firstContinuity = 0) : firstContinuity_(firstContinuity) {}

  // A programme association table naming one programme.
  void Table();
  // One PES packet of stream `pid` carrying `size` bytes after its 6-byte
  // start, in as many packets as it takes, the last one filled out with
  // adaptation stuffing. Audio states its PES_packet_length; video may
  // leave it 0.
  void Pes(uint16_t pid, size_t size, bool statesLength);
  // A recording of `count` video PES packets (stream 0x1011, no length
  // stated) and audio ones (0x1100, length stated) after a table, and
  // with a table before each video one when `tableEachFrame`.
  void Recording(int count, bool tableEachFrame = false);

  std::vector<Packet>& packets() { return packets_; }
  const std::vector<Packet>& packets() const { return packets_; }
  // The index of the last packet that starts a PES packet of `pid`.
  size_t LastStartOf(uint16_t pid) const;

  // The packets laid out `extra.size()` bytes apart more than 188: after a
  // 4-byte header (192-byte packets) or before a 16-byte trailer (204).
  std::vector<uint8_t> Bytes(std::span<const uint8_t> extra = {}) const;

  static constexpr uint16_t kVideoPid = 0x1011;
  static constexpr uint16_t kAudioPid = 0x1100;

 private:
  void Write(uint16_t pid, bool unitStart, std::span<const uint8_t> payload);

  uint8_t firstContinuity_;
  std::array<int, 0x2000> continuity_{};
  std::array<bool, 0x2000> used_{};
  std::vector<Packet> packets_;
};

// Joins the packets of recordings end to end, as `cat` joins their files.
std::vector<TransportWriter::Packet> Joined(const TransportWriter& first, const TransportWriter& second);
// Lays out packets as TransportWriter::Bytes does.
std::vector<uint8_t> LaidOut(const std::vector<TransportWriter::Packet>& packets, std::span<const uint8_t> extra = {});

}  // namespace quorvex::test_support

#endif  // QUORVEX_TESTS_SUPPORT_TRANSPORT_FIXTURE_H_
