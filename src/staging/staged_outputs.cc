#include "staging/staged_outputs.h"

#include <algorithm>
#include <utility>

#include "text/file_names.h"

namespace quorvex {
namespace {

// ".quorvex-" + 8 letters or digits + ".part": 22 bytes, whatever the
// destination's name. Helper files end in a suffix of their own.
constexpr char kPrefix[] = ".quorvex-";
constexpr char kSuffix[] = ".part";
constexpr int kRandomLetters = 8;
// Name clashes are all but impossible; a few tries cover a crowded folder.
constexpr int kTries = 16;

uint64_t Seed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

StagedOutputs::StagedOutputs(FileSystem& files) : files_(files), random_(Seed()) {}

StagedOutputs::Output* StagedOutputs::Find(const std::string& destination) {
  for (Output& output : outputs_) {
    if (output.destination == destination) return &output;
  }
  return nullptr;
}

const StagedOutputs::Output* StagedOutputs::Find(const std::string& destination) const {
  return const_cast<StagedOutputs*>(this)->Find(destination);
}

Status StagedOutputs::CreateUniqueBeside(const std::string& target, std::string_view suffix, std::string_view contents,
                                         std::string* name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::string folder = DirectoryOf(target);
  Status created;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string candidate = folder + kPrefix;
    for (int i = 0; i < kRandomLetters; ++i) candidate += kLetters[random_() % (sizeof kLetters - 1)];
    candidate += suffix;
    created = files_.CreateNewFile(candidate, contents);
    if (created.ok()) {
      *name = std::move(candidate);
      return created;
    }
    if (created.code() != kErrorExists) break;
  }
  return created;
}

Status StagedOutputs::Stage(const std::string& destination, std::string* staged) {
  Output* output = Find(destination);
  if (output != nullptr && output->direct) {
    *staged = destination;
    return Status();
  }

  const std::string target = files_.FollowLinks(destination);
  switch (files_.KindOf(target)) {
    case PathKind::kDirectory:
      return Status::Error(kErrorIsDirectory, "Is a directory", destination);
    case PathKind::kOther:
      // A pipe or a device takes the data as it comes; it has nothing to
      // keep and cannot be replaced.
      if (output == nullptr) outputs_.push_back(Output{destination, true, false, {}});
      *staged = destination;
      return Status();
    case PathKind::kRegularFile: {
      // A rename would replace a file its own permissions protect: refuse
      // as writing into it would.
      Status writable = files_.MayWrite(target);
      if (!writable.ok()) return writable.About(destination);
      break;
    }
    case PathKind::kMissing:
      break;
  }
  std::string name;
  Status created = CreateUniqueBeside(target, kSuffix, {}, &name);
  if (!created.ok()) return created.About(destination);
  if (output == nullptr) {
    outputs_.push_back(Output{destination, false, false, {}});
    output = &outputs_.back();
  }
  output->versions.push_back(name);
  output->durable = false;
  *staged = std::move(name);
  return Status();
}

Status StagedOutputs::CreateRunFile(const std::string& destination, std::string_view suffix, std::string_view contents,
                                    std::string* name) {
  return CreateUniqueBeside(files_.FollowLinks(destination), suffix, contents, name);
}

std::string StagedOutputs::Newest(const std::string& destination) const {
  const Output* output = Find(destination);
  if (output == nullptr || output->versions.empty()) return destination;
  return output->versions.back();
}

bool StagedOutputs::WrittenDirectly(const std::string& destination) const {
  const Output* output = Find(destination);
  return output != nullptr && output->direct;
}

void StagedOutputs::DropNewest(const std::string& destination) {
  Output* output = Find(destination);
  if (output == nullptr || output->versions.empty()) return;
  files_.RemoveFile(output->versions.back());
  output->versions.pop_back();
  output->durable = false;
}

void StagedOutputs::DropOlder(const std::string& destination) {
  Output* output = Find(destination);
  if (output == nullptr || output->versions.size() < 2) return;
  for (size_t i = 0; i + 1 < output->versions.size(); ++i) files_.RemoveFile(output->versions[i]);
  output->versions.erase(output->versions.begin(), output->versions.end() - 1);
}

Status StagedOutputs::MakeDurable() {
  for (Output& output : outputs_) {
    if (output.versions.empty() || output.durable) continue;
    DropOlder(output.destination);
    const std::string target = files_.FollowLinks(output.destination);
    // Only a file that takes a good one's place must be on the disk first.
    if (files_.KindOf(target) != PathKind::kRegularFile) continue;
    files_.CopyPermissions(target, output.versions.back());
    Status synced = files_.SyncFile(output.versions.back());
    if (!synced.ok()) {
      Status failure = synced.About(output.destination);
      Discard();
      return failure;
    }
    output.durable = true;
  }
  return Status();
}

Status StagedOutputs::Commit() {
  Status durable = MakeDurable();
  if (!durable.ok()) return durable;
  for (Output& output : outputs_) {
    if (output.versions.empty()) continue;
    Status moved = files_.MoveReplacing(output.versions.back(), files_.FollowLinks(output.destination));
    if (!moved.ok()) {
      // Discard empties outputs_: the name is taken first.
      Status failure = moved.About(output.destination);
      Discard();
      return failure;
    }
    output.versions.clear();
  }
  outputs_.clear();
  return Status();
}

void StagedOutputs::Discard() {
  for (Output& output : outputs_) {
    for (const std::string& staged : output.versions) files_.RemoveFile(staged);
    output.versions.clear();
  }
  outputs_.clear();
}

std::string StagedOutputs::ShownName(const std::string& name) const {
  for (const Output& output : outputs_) {
    if (std::find(output.versions.begin(), output.versions.end(), name) != output.versions.end()) {
      return output.destination;
    }
  }
  return name;
}

}  // namespace quorvex
