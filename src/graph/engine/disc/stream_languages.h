#ifndef QUORVEX_GRAPH_ENGINE_DISC_STREAM_LANGUAGES_H_
#define QUORVEX_GRAPH_ENGINE_DISC_STREAM_LANGUAGES_H_

#include <map>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// Gives each stream of the source its language from the best witness. A
// disc's navigation files (a Blu-ray's clip information, a DVD's IFO) are
// authored for the player's menus, so the language they give a stream id
// wins over the stream's own descriptor, for every stream on that id;
// "und" there names nothing and leaves the stream's own. Elsewhere the
// stream's own serves. The AC-3 core of a Blu-ray TrueHD track, which
// libav's transport stream reader gives as a second stream on the same PID
// without a language, is the same programme: without a language of its
// own it takes its TrueHD track's. `discLanguages` are by stream id.
void ApplyStreamLanguages(const std::map<int, std::string>& discLanguages, AVFormatContext& format);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_STREAM_LANGUAGES_H_
