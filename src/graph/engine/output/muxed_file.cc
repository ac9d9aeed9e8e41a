/*
 * Wraps one libav output context around a file opened through the media file system. Create opens
 * the file, puts a FileChannel over it and hands that channel's I/O to a new muxer as custom I/O.
 * Calls go Create, WriteHeader, any number of Write, Finish, then Close, and Abandon may take the
 * place of the last steps at any point. After each libav call the channel's own failed state is
 * checked as well, so a failed file write is reported even when libav returned success.
 */
#include "graph/engine/output/muxed_file.h"

#include "graph/engine/libav/libav_status.h"

extern "C" {
#include <libavutil/error.h>
}

namespace quorvex::engine {

Status MuxedFile::Create(const OutputName& name, const char* formatName) {
  name_ = name;
  const Status opened = files_.OpenForWriting(name_.path, name_.durability, &file_);
  if (!opened.ok()) return opened.About(name_.shown);
  channel_ = FileChannel::ForWriting(*file_);
  AVFormatContext* format = nullptr;
  // A channel that could not be made and a muxer that could not be allocated are both reported as
  // out of memory, after the file just opened is closed again.
  if (channel_ == nullptr || avformat_alloc_output_context2(&format, nullptr, formatName, nullptr) < 0) {
    Abandon();
    return LibavFailure(AVERROR(ENOMEM), name_.shown);
  }
  format_.reset(format);
  format->pb = channel_->io();
  // With this flag libav treats pb as the caller's, so freeing the context leaves the channel to
  // be freed here.
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  return Status();
}

Status MuxedFile::Failed(int result) const {
  // The file's own reason, where it failed, says more than libav's code.
  if (channel_ != nullptr && channel_->failed()) return channel_->error().About(name_.shown);
  return LibavFailure(result, name_.shown);
}

Status MuxedFile::WriteHeader(AVDictionary** options) {
  const int result = avformat_write_header(format_.get(), options);
  if (result < 0 || channel_->failed()) return Failed(result);
  headerWritten_ = true;
  return Status();
}

Status MuxedFile::Write(AVPacket* packet, bool interleaved) {
  const int result =
      interleaved ? av_interleaved_write_frame(format_.get(), packet) : av_write_frame(format_.get(), packet);
  // Unlike the interleaved call, av_write_frame does not take the packet's reference, so it is
  // released here whatever the result.
  if (!interleaved) av_packet_unref(packet);
  if (result < 0 || channel_->failed()) return Failed(result);
  return Status();
}

Status MuxedFile::Finish(const Completion& complete) {
  // Finishing before any header, or a second time after a completion closed the file, is refused.
  if (file_ == nullptr || !headerWritten_) return Status::Error(kErrorInvalid, "nothing was written", name_.shown);
  const int result = av_write_trailer(format_.get());
  // Flush pushes the channel's buffered bytes, the trailer among them, into the file.
  if (result < 0 || !channel_->Flush()) return Failed(result);
  if (complete) {
    // A pipe or a device written directly has no file to change afterwards.
    format_.reset();
    channel_.reset();
    // The context and the channel go before the file closes, because both write into it; the
    // completion then works on the file only by its path.
    const Status closed = file_->Close();
    file_.reset();
    if (!closed.ok()) return closed.About(name_.shown);
    if (files_.KindOf(name_.path) == PathKind::kRegularFile) {
      const Status completed = complete(files_, name_.path);
      if (!completed.ok()) return completed.About(name_.shown);
    }
  }
  finished_ = true;
  return Status();
}

Status MuxedFile::Close() {
  if (!finished_) return Status::Error(kErrorInvalid, "the file was not finished", name_.shown);
  format_.reset();
  channel_.reset();
  if (file_ == nullptr) return Status();  // closed when it was completed
  const Status closed = file_->Close();
  file_.reset();
  return closed.About(name_.shown);
}

// A second call, or the destructor's after Close, finds the file gone and returns.
void MuxedFile::Abandon() {
  format_.reset();
  channel_.reset();
  if (file_ == nullptr) return;
  // Nothing of it is kept, so how it closes does not matter.
  [[maybe_unused]] const Status ignored = file_->Close();
  file_.reset();
}

}  // namespace quorvex::engine
