#ifndef QUORVEX_TESTS_E2E_TS_REWRITE_H_
#define QUORVEX_TESTS_E2E_TS_REWRITE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorvex::e2e {

// Lets `edit` change the start of every PES payload of one stream of a
// transport stream file (188-byte packets, or 192-byte ones as in .m2ts),
// in place: the bytes after the PES header in each packet that starts a PES
// packet. Answers how many payloads were handed over, or -1 when the file
// is no transport stream this walker follows.
int EditPesPayloadStarts(const std::string& file, int pid, const std::function<void(uint8_t*, size_t)>& edit);

// Turns every packet of stream `pid` into a null packet (PID 0x1FFF), so the
// programme still declares the stream but carries none of its data.
// Answers how many packets were changed, or -1 as above.
int BlankPid(const std::string& file, int pid);

// Appends `descriptor` (tag, length, body) to the descriptors of every
// stream of type `streamType` in each programme map table, with the
// section's CRC made anew. Answers how many tables were changed, or -1 as
// above; a table that would outgrow its packet is left as it is.
int AddStreamDescriptor(const std::string& file, int streamType, const std::vector<uint8_t>& descriptor);

// Sets the code of the ISO 639 language descriptor of stream `pid` in each
// programme map table to `code` (three bytes, as broadcasts may fill them:
// "de" and a zero byte), with the section's CRC made anew. Answers how many
// tables were changed, or -1 as above.
int SetLanguageCode(const std::string& file, int pid, const std::string& code);

// Moves the AC-3 stream `ac3Pid` onto the PID of the TrueHD stream
// `trueHdPid` as a Blu-ray carries a TrueHD track's AC-3 core: each PES
// packet of either stream, in the order they began, as a PES packet of its
// own on `trueHdPid`, with stream id 0xFD and the stream id extension of
// TrueHD (0x72) or of its AC-3 core (0x76); the programme map tables no
// longer list `ac3Pid`. Other packets stay as they are. Answers how many
// PES packets were written, or -1 as above.
int InterleaveAc3CoreWithTrueHd(const std::string& file, int trueHdPid, int ac3Pid);

}  // namespace quorvex::e2e

#endif  // QUORVEX_TESTS_E2E_TS_REWRITE_H_
