#ifndef QUORVEX_GRAPH_ENGINE_DISC_TITLE_FILES_H_
#define QUORVEX_GRAPH_ENGINE_DISC_TITLE_FILES_H_

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "graph/engine/disc/disc_context.h"
#include "platform/media_file.h"

namespace quorvex::engine {

// The media file system as the reading of a disc's title sees it: the
// source's name opens the title's stretches of its stream files as one
// file, so that every reader of the source (the demuxer, the further
// probing) reads the title; every other name is the system's.
class TitleFiles final : public MediaFileSystem {
 public:
  TitleFiles(MediaFileSystem& files, std::string sourceName, DiscTitle title)
      : files_(files), sourceName_(std::move(sourceName)), title_(std::move(title)) {}

  Status OpenForReading(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    if (name != sourceName_) return files_.OpenForReading(name, file);
    return JoinedFile::Open(files_, title_.files, title_.stretches, file);
  }
  Status OpenForWriting(const std::string& name, Durability durability, std::unique_ptr<MediaFile>* file) override {
    return files_.OpenForWriting(name, durability, file);
  }
  Status OpenForUpdate(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    return files_.OpenForUpdate(name, file);
  }
  PathKind KindOf(const std::string& name) override {
    return name == sourceName_ ? PathKind::kRegularFile : files_.KindOf(name);
  }
  std::string FollowLinks(const std::string& name) override { return files_.FollowLinks(name); }
  Status Replace(const std::string& from, const std::string& to) override { return files_.Replace(from, to); }
  void Remove(const std::string& name) override { files_.Remove(name); }
  std::optional<FileIdentity> Identify(const std::string& name) override { return files_.Identify(name); }
  Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
    return files_.ListFolder(folder, names);
  }
  std::string AbsoluteName(const std::string& name) override { return files_.AbsoluteName(name); }

  const DiscTitle& title() const { return title_; }

 private:
  MediaFileSystem& files_;
  std::string sourceName_;
  DiscTitle title_;
};

}  // namespace quorvex::engine

#endif  // QUORVEX_GRAPH_ENGINE_DISC_TITLE_FILES_H_
