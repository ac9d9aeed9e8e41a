#include "graph/engine/output/muxed_file.h"

#include "platform/diagnostics.h"

extern "C" {
#include <libavutil/error.h>
}

namespace quorvex::engine {

bool MuxedFile::Create(const OutputName& name, const char* formatName) {
  name_ = name;
  FileError error;
  file_ = files_.OpenForWriting(name_.path, error);
  if (file_ == nullptr) return Failed(error);
  channel_ = FileChannel::ForWriting(*file_);
  AVFormatContext* format = nullptr;
  if (channel_ == nullptr || avformat_alloc_output_context2(&format, nullptr, formatName, nullptr) < 0) {
    Abandon();
    return Failed(AVERROR(ENOMEM));
  }
  format_.reset(format);
  format->pb = channel_->io();
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  return true;
}

bool MuxedFile::Failed(const FileError& error) {
  if (reported_) return false;
  reported_ = true;
  Diagnose(name_.shown + ": " + error.message);
  return false;
}

bool MuxedFile::Failed(int result) {
  if (channel_ != nullptr && channel_->failed()) return Failed(channel_->error());
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(result, text, sizeof text);
  return Failed(FileError{kFileErrorIo, text});
}

bool MuxedFile::WriteHeader(AVDictionary** options) {
  const int result = avformat_write_header(format_.get(), options);
  if (result < 0 || channel_->failed()) return Failed(result);
  headerWritten_ = true;
  return true;
}

bool MuxedFile::Write(AVPacket* packet, bool interleaved) {
  const int result =
      interleaved ? av_interleaved_write_frame(format_.get(), packet) : av_write_frame(format_.get(), packet);
  if (!interleaved) av_packet_unref(packet);
  if (result < 0 || channel_->failed()) return Failed(result);
  return true;
}

bool MuxedFile::Finish(const Completion& complete) {
  if (file_ == nullptr || !headerWritten_) return false;
  const int result = av_write_trailer(format_.get());
  if (result < 0 || !channel_->Flush()) return Failed(result);
  if (complete) {
    // A pipe or a device written directly has no file to change afterwards.
    format_.reset();
    channel_.reset();
    FileError error;
    const bool closed = file_->Close(error);
    file_.reset();
    if (!closed) return Failed(error);
    if (files_.KindOf(name_.path) == PathKind::kRegularFile && !complete(files_, name_.path, error)) {
      return error.failed() ? Failed(error) : Failed(AVERROR(EIO));
    }
  }
  finished_ = true;
  return true;
}

bool MuxedFile::Close() {
  if (!finished_) return false;
  format_.reset();
  channel_.reset();
  if (file_ == nullptr) return true;  // closed when it was completed
  FileError error;
  const bool closed = file_->Close(error);
  file_.reset();
  return closed || Failed(error);
}

void MuxedFile::Abandon() {
  format_.reset();
  channel_.reset();
  if (file_ == nullptr) return;
  FileError ignored;
  file_->Close(ignored);
  file_.reset();
}

}  // namespace quorvex::engine
