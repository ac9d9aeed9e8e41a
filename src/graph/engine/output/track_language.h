#ifndef QUORVEX_GRAPH_ENGINE_OUTPUT_TRACK_LANGUAGE_H_
#define QUORVEX_GRAPH_ENGINE_OUTPUT_TRACK_LANGUAGE_H_

#include "platform/reporter.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace quorvex::engine {

// Gives the Matroska track the language of its source stream as the code
// Matroska's Language element holds: ISO 639-2/B in small letters. Sources
// tag languages in every form ("fra", "de", "ITA", a DVB stream's "Oth");
// the ISO 639 ones are written as their ISO 639-2/B code, and anything else
// as "und", with one line to `reporter` naming the track and the code. A
// stream without a language tag gets none (libav writes "und").
void WriteTrackLanguage(const AVStream& source, AVStream& target, Reporter& reporter);

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_OUTPUT_TRACK_LANGUAGE_H_
