#include "staging/staged_outputs.h"

#include <algorithm>
#include <optional>
#include <tuple>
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
  Status created;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    std::string candidate = UniqueNameBeside(target, suffix);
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
  const PathKind kind = files_.KindOf(target);
  switch (kind) {
    case PathKind::kDirectory:
      return Status::Error(kErrorIsDirectory, "Is a directory", destination);
    case PathKind::kOther:
      // A pipe or a device takes the data as it comes; it has nothing to
      // keep and cannot be replaced.
      if (output == nullptr) outputs_.push_back(Output{destination, true, false, false, {}});
      *staged = destination;
      return Status();
    case PathKind::kRegularFile: {
      // A rename would replace a file its own permissions protect: refuse
      // as writing into it would. And one the rename could not replace
      // (another user's in a sticky folder) is refused now, not once the
      // whole job is done.
      Status writable = files_.MayWrite(target);
      if (writable.ok()) writable = files_.MayReplace(target);
      if (!writable.ok()) return writable.About(destination);
      break;
    }
    case PathKind::kMissing: {
      const Status creatable = files_.MayCreate(target);
      if (!creatable.ok()) return creatable.About(destination);
      break;
    }
  }
  std::string name;
  Status created = CreateUniqueBeside(target, kSuffix, {}, &name);
  if (!created.ok()) return created.About(destination);
  if (output == nullptr) {
    outputs_.push_back(Output{destination, false, false, false, {}});
    output = &outputs_.back();
  }
  output->versions.push_back(name);
  output->durable = false;
  output->replaces = kind == PathKind::kRegularFile;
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

Durability StagedOutputs::DurabilityOf(const std::string& destination) const {
  const Output* output = Find(destination);
  const bool replaces = output != nullptr && !output->direct && !output->versions.empty() && output->replaces;
  return replaces ? Durability::kSyncedBeforeReplacing : Durability::kLeftToSystem;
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

std::string StagedOutputs::UniqueNameBeside(const std::string& target, std::string_view suffix) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string candidate = DirectoryOf(target) + kPrefix;
  for (int i = 0; i < kRandomLetters; ++i) candidate += kLetters[random_() % (sizeof kLetters - 1)];
  candidate += suffix;
  return candidate;
}

Status StagedOutputs::LockFolders(const std::vector<std::string>& targets,
                                  const std::function<bool()>& stopRequested) {
  const auto sameFolder = [](const HeldLock& a, const HeldLock& b) {
    return a.identity && b.identity ? a.identity->SameFileAs(*b.identity) : a.folder == b.folder;
  };
  std::vector<HeldLock> wanted;
  for (const std::string& target : targets) {
    HeldLock folder{DirectoryOf(target), std::nullopt, nullptr};
    folder.identity = files_.Identify(folder.folder.empty() ? "." : folder.folder);
    // A folder this run holds already is not waited for again.
    const auto known = [&](const HeldLock& other) { return sameFolder(folder, other); };
    if (std::none_of(wanted.begin(), wanted.end(), known) && std::none_of(locks_.begin(), locks_.end(), known)) {
      wanted.push_back(std::move(folder));
    }
  }
  // Every run takes the locks in one order, by the folders' identities, so
  // two runs that share more than one folder never wait for each other.
  const auto order = [](const HeldLock& f) {
    return std::make_tuple(f.identity.has_value(), f.identity ? f.identity->device : 0,
                           f.identity ? f.identity->inode : 0, f.folder);
  };
  std::sort(wanted.begin(), wanted.end(), [&](const HeldLock& a, const HeldLock& b) { return order(a) < order(b); });
  for (HeldLock& folder : wanted) {
    const Status locked = files_.LockFolder(folder.folder, stopRequested, &folder.lock);
    if (!locked.ok()) return locked;
    locks_.push_back(std::move(folder));
  }
  return Status();
}

Status StagedOutputs::ReplaceKeepingEarlier(const std::string& staged, const std::string& target,
                                            std::string* earlier) {
  // Swapped in one step, the earlier file takes the staged name.
  Status exchanged = files_.ExchangeFiles(staged, target);
  if (exchanged.ok()) {
    *earlier = staged;
    return exchanged;
  }
  if (exchanged.code() != kErrorUnsupported) return exchanged;
  // Else the earlier file gets a second name first, so no moment passes
  // without a file under the destination's name.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string candidate = UniqueNameBeside(target, kSuffix);
    const Status linked = files_.LinkFile(target, candidate);
    if (linked.code() == kErrorExists) continue;
    if (!linked.ok()) break;
    const Status moved = files_.MoveReplacing(staged, target);
    if (!moved.ok()) {
      files_.RemoveFile(candidate);
      return moved;
    }
    *earlier = candidate;
    return moved;
  }
  // A file system without links: the earlier file is moved aside, and back
  // when the new one cannot take its place.
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const std::string candidate = UniqueNameBeside(target, kSuffix);
    if (files_.PathExists(candidate)) continue;
    if (!files_.MoveFileNoReplace(target, candidate)) break;
    const Status moved = files_.MoveReplacing(staged, target);
    if (!moved.ok()) {
      files_.MoveFileNoReplace(candidate, target);
      return moved;
    }
    *earlier = candidate;
    return moved;
  }
  return files_.MoveReplacing(staged, target);
}

Status StagedOutputs::Commit(const std::function<bool()>& stopRequested) {
  Status durable = MakeDurable();
  if (!durable.ok()) return durable;
  std::vector<Output*> pending;
  std::vector<std::string> targets;
  for (Output& output : outputs_) {
    if (output.versions.empty()) continue;
    pending.push_back(&output);
    targets.push_back(files_.FollowLinks(output.destination));
  }
  if (!pending.empty()) {
    Status locked = LockFolders(targets, stopRequested);
    if (!locked.ok()) {
      Discard();
      return locked;
    }
  }

  // What each destination held before, for as long as the set may still
  // have to be taken back: the name of its earlier file, or empty where
  // it had none. The last one placed is never taken back.
  struct Placed {
    std::string target;
    std::string earlier;
  };
  std::vector<Placed> placed;
  for (size_t i = 0; i < pending.size(); ++i) {
    Output& output = *pending[i];
    const std::string& target = targets[i];
    const bool last = i + 1 == pending.size();
    Placed record{target, {}};
    Status moved = !last && files_.KindOf(target) == PathKind::kRegularFile
                       ? ReplaceKeepingEarlier(output.versions.back(), target, &record.earlier)
                       : files_.MoveReplacing(output.versions.back(), target);
    if (!moved.ok()) {
      // Discard empties outputs_: the name is taken first.
      Status failure = moved.About(output.destination);
      for (auto undo = placed.rbegin(); undo != placed.rend(); ++undo) {
        if (undo->earlier.empty()) {
          files_.RemoveFile(undo->target);
        } else {
          [[maybe_unused]] const Status restored = files_.MoveReplacing(undo->earlier, undo->target);
        }
      }
      locks_.clear();
      Discard();
      return failure;
    }
    output.versions.clear();
    placed.push_back(std::move(record));
  }
  for (const Placed& done : placed) {
    if (!done.earlier.empty()) files_.RemoveFile(done.earlier);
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
