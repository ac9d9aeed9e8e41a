#ifndef QUORVEX_GRAPH_ENGINE_PARSE_H264_PARSER_REACH_H_
#define QUORVEX_GRAPH_ENGINE_PARSE_H264_PARSER_REACH_H_

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::engine {

// How many bytes of a whole Annex B access unit libavcodec's H.264 parser
// (FFmpeg 5.1) can look at when told its packet is a frame; given only
// those, it answers as it does given all of them, and it skips allocating
// and zeroing a buffer the size of the whole frame on every call.
//
// Why that holds: the parser's only uses of the packet's size are the
// bounds of its start-code search and NAL extraction, the size of that
// buffer, the "Q264" test of the first four bytes, and the size it gives
// back (its caller restores that). Its search visits every 00 00 01 in
// order: each unit's extraction stops at the first 00 00 01 or 00 00 02
// after it. At the first unit whose header says type 1 or 5 (a slice) it
// reads at most 1000 bytes of it (60 for some) and returns, whatever
// follows. So the bytes up to that header and 1000 past it, and one more so
// that the 1000 stays its bound, decide everything; reads past the end
// given land on the same bytes as before. With no such slice, the parser
// walks the whole unit, and so this is the whole size.
size_t H264ParserReach(std::span<const uint8_t> frame);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_PARSE_H264_PARSER_REACH_H_
