#ifndef QUORVEX_GRAPH_ENGINE_SOURCE_STREAM_NAMES_H_
#define QUORVEX_GRAPH_ENGINE_SOURCE_STREAM_NAMES_H_

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// The splitter's name for a stream: its kind and its 1-based position among
// all the source's streams, "Video 1", "Audio 2", "Subtitle 3", "Data 4".
// Cover art is an attachment, never a video the jobs would copy. Messages
// about a stream use the same name, so the user can match them to the pins.
std::u16string OutputPinName(const AVStream& stream, int position);

// "word number", the shape of every pin name.
std::u16string NumberedName(const char* word, int number);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_SOURCE_STREAM_NAMES_H_
