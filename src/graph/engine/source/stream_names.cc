/*
 * Names a stream by a kind word taken from its disposition and codec type, plus a number, for
 * example "Audio 2", as UTF-16 text.
 */
#include "graph/engine/source/stream_names.h"

namespace quorvex::engine {
namespace {

const char* KindWord(const AVStream& stream) {
  // Checked before the codec type, so cover art carried as a video stream is named Attachment.
  if ((stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) return "Attachment";
  switch (stream.codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
      return "Video";
    case AVMEDIA_TYPE_AUDIO:
      return "Audio";
    case AVMEDIA_TYPE_SUBTITLE:
      return "Subtitle";
    case AVMEDIA_TYPE_ATTACHMENT:
      return "Attachment";
    default:
      return "Data";
  }
}

}  // namespace

std::u16string NumberedName(const char* word, int number) {
  std::string text = std::string(word) + " " + std::to_string(number);
  // Widens each byte to one UTF-16 unit, which is right for ASCII text.
  return std::u16string(text.begin(), text.end());  // ASCII only
}

std::u16string OutputPinName(const AVStream& stream, int position) { return NumberedName(KindWord(stream), position); }

}  // namespace quorvex::engine
