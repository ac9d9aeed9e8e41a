#ifndef QUORVEX_GRAPH_ENGINE_OUTPUT_MUXED_FILE_H_
#define QUORVEX_GRAPH_ENGINE_OUTPUT_MUXED_FILE_H_

#include <functional>
#include <memory>
#include <string>

#include "graph/engine/libav/file_channel.h"
#include "graph/engine/libav/libav_handles.h"
#include "platform/media_file.h"

namespace quorvex::engine {

// Where an output goes: the name written, and the name messages give it,
// which is the destination the user asked for when the run writes that
// under a name of its own until it commits.
struct OutputName {
  std::string path;
  std::string shown;
  // What the run will do with the finished file; the run says, as only it
  // knows whether the file will replace another.
  Durability durability = Durability::kLeftToSystem;
};

// One output file written by a libav muxer. The file is written under the
// name it is given and never renamed or deleted here: putting it in place,
// or removing it after a failure, is the run's business. Every failure
// comes back about the name messages give the file.
class MuxedFile {
 public:
  explicit MuxedFile(MediaFileSystem& files) : files_(files) {}
  ~MuxedFile() { Abandon(); }
  MuxedFile(const MuxedFile&) = delete;
  MuxedFile& operator=(const MuxedFile&) = delete;

  // Opens the file and a muxer of the named libav format.
  Status Create(const OutputName& name, const char* formatName);
  AVFormatContext* format() const { return format_.get(); }

  Status WriteHeader(AVDictionary** options);
  Status Write(AVPacket* packet, bool interleaved);
  // Writes the trailer and everything still buffered.
  // `complete`, when given, may still change a regular file (in place, by
  // its name, through the files it is handed) once everything is written;
  // its failure, with the reason it gives, fails the finish.
  using Completion = std::function<Status(MediaFileSystem& files, const std::string& path)>;
  Status Finish(const Completion& complete = {});
  // Closes a finished file; fails when what was written did not reach it.
  Status Close();
  // Closes the file, whatever it holds.
  void Abandon();

 private:
  // Why the libav call that gave `result` failed.
  Status Failed(int result) const;

  MediaFileSystem& files_;
  OutputName name_;
  std::unique_ptr<MediaFile> file_;
  // Declared after the file so it goes first: it writes into the file.
  std::unique_ptr<FileChannel> channel_;
  OutputFormatHandle format_;
  bool headerWritten_ = false;
  bool finished_ = false;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_OUTPUT_MUXED_FILE_H_
