#include "staging/staged_outputs.h"

#include <algorithm>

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

std::optional<std::string> StagedOutputs::CreateUniqueBeside(const std::string& target, std::string_view suffix,
                                                             std::string_view contents, FileError& error) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::string folder = DirectoryOf(target);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string name = folder + kPrefix;
    for (int i = 0; i < kRandomLetters; ++i) name += kLetters[random_() % (sizeof kLetters - 1)];
    name += suffix;
    error = FileError{};
    if (files_.CreateNewFile(name, contents, error)) return name;
    if (error.code != kFileErrorExists) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> StagedOutputs::Stage(const std::string& destination, FileError& error) {
  Output* output = Find(destination);
  if (output != nullptr && output->direct) return destination;

  const std::string target = files_.FollowLinks(destination);
  switch (files_.KindOf(target)) {
    case PathKind::kDirectory:
      error = FileError{kFileErrorIsDirectory, "Is a directory"};
      return std::nullopt;
    case PathKind::kOther:
      // A pipe or a device takes the data as it comes; it has nothing to
      // keep and cannot be replaced.
      if (output == nullptr) outputs_.push_back(Output{destination, true, false, {}});
      return destination;
    case PathKind::kRegularFile:
      // A rename would replace a file its own permissions protect: refuse
      // as writing into it would.
      if (!files_.MayWrite(target, error)) return std::nullopt;
      break;
    case PathKind::kMissing:
      break;
  }
  std::optional<std::string> staged = CreateUniqueBeside(target, kSuffix, {}, error);
  if (!staged) return std::nullopt;
  if (output == nullptr) {
    outputs_.push_back(Output{destination, false, false, {}});
    output = &outputs_.back();
  }
  output->versions.push_back(*staged);
  output->durable = false;
  return staged;
}

std::optional<std::string> StagedOutputs::CreateRunFile(const std::string& destination, std::string_view suffix,
                                                        std::string_view contents, FileError& error) {
  return CreateUniqueBeside(files_.FollowLinks(destination), suffix, contents, error);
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

bool StagedOutputs::MakeDurable(FileError& error, std::string& failedDestination) {
  for (Output& output : outputs_) {
    if (output.versions.empty() || output.durable) continue;
    DropOlder(output.destination);
    const std::string target = files_.FollowLinks(output.destination);
    // Only a file that takes a good one's place must be on the disk first.
    if (files_.KindOf(target) != PathKind::kRegularFile) continue;
    files_.CopyPermissions(target, output.versions.back());
    if (!files_.SyncFile(output.versions.back(), error)) {
      failedDestination = output.destination;
      Discard();
      return false;
    }
    output.durable = true;
  }
  return true;
}

bool StagedOutputs::Commit(FileError& error, std::string& failedDestination) {
  if (!MakeDurable(error, failedDestination)) return false;
  for (Output& output : outputs_) {
    if (output.versions.empty()) continue;
    if (!files_.MoveReplacing(output.versions.back(), files_.FollowLinks(output.destination), error)) {
      failedDestination = output.destination;
      Discard();
      return false;
    }
    output.versions.clear();
  }
  outputs_.clear();
  return true;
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
