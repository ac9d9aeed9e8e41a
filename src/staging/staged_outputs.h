#ifndef QUORVEX_STAGING_STAGED_OUTPUTS_H_
#define QUORVEX_STAGING_STAGED_OUTPUTS_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/media_file.h"

namespace quorvex {

// Every file a run writes, kept under names of its own until the run's
// verdict is known, then put in place once, each by one rename.
//
// Each output is written under a short name made for this run alone
// (created exclusively in the destination's folder, never through a link),
// so concurrent runs on one destination never share a file and any legal
// destination name works. A destination may get several versions in turn
// (a remux, then its re-timed copy); the newest is what the commit puts in
// place. Whatever is not committed is removed when the run ends, and only
// what the run created is ever removed. A destination that is a pipe or a
// device is written directly: it is never renamed or removed.
class StagedOutputs {
 public:
  explicit StagedOutputs(FileSystem& files);
  ~StagedOutputs() { Discard(); }
  StagedOutputs(const StagedOutputs&) = delete;
  StagedOutputs& operator=(const StagedOutputs&) = delete;

  // A new version of `destination`: sets `*staged` to the name to write it
  // under, or fails, about `destination`, when nothing can be written there
  // (a folder, an existing file the user may not write, a missing folder).
  Status Stage(const std::string& destination, std::string* staged);
  // The name that holds the newest version of `destination` in this run;
  // `destination` itself when the run has none.
  std::string Newest(const std::string& destination) const;
  // Whether `destination` is a pipe or a device, written as it is.
  bool WrittenDirectly(const std::string& destination) const;
  // What the commit will do with the newest version of `destination`: sync
  // it where it will take the place of a file there now, and leave it to
  // the system where it takes nobody's place, so nothing waits for its
  // data. Told as the version is staged, for whoever opens it.
  Durability DurabilityOf(const std::string& destination) const;
  // Removes the newest version of `destination`: the one before it, if
  // any, is the one to commit again.
  void DropNewest(const std::string& destination);
  // Removes every version of `destination` but the newest.
  void DropOlder(const std::string& destination);

  // Readies the newest version of each destination that will replace an
  // existing file: it takes over that file's permissions and is made
  // durable, so a crash can never leave a half-written file where the
  // user's good one was. Nothing is renamed yet, so a stop request may
  // still call the run off. On failure as Commit.
  Status MakeDurable();
  // Puts the newest version of each destination in its place, in the
  // order they were first staged, after readying it as MakeDurable does
  // where that has not been done. The set is one change: when a
  // destination cannot be put in place, every one already replaced gets its
  // earlier file back and every one that had none loses the new one; the
  // failure is about that destination, and every version is removed.
  // Runs commit into a folder one at a time: the commit waits for the
  // folders' locks, and holds them until the run ends, so its verdict is
  // told while its set is in place. Waiting for them ends with
  // kErrorInterrupted, nothing changed, once `stopRequested` answers true.
  Status Commit(const std::function<bool()>& stopRequested = {});
  // Removes every staged file; no destination changes.
  void Discard();

  // A helper file of this run beside `destination` (a timecode list, say),
  // under a name made for this run alone that ends in `suffix`, holding
  // `contents`, named in `*name`. The caller removes it.
  Status CreateRunFile(const std::string& destination, std::string_view suffix, std::string_view contents,
                       std::string* name);

  // The destination a staged name stands for, so messages name the file the
  // user asked for; any other name is given back as it is.
  std::string ShownName(const std::string& name) const;

 private:
  struct Output {
    std::string destination;
    bool direct = false;
    bool durable = false;               // the newest version is ready to replace a file
    bool replaces = false;              // a file was there when the newest version was staged
    std::vector<std::string> versions;  // oldest first
  };

  Output* Find(const std::string& destination);
  const Output* Find(const std::string& destination) const;
  Status CreateUniqueBeside(const std::string& target, std::string_view suffix, std::string_view contents,
                            std::string* name);
  // A name for this run beside `target` that nothing has yet.
  std::string UniqueNameBeside(const std::string& target, std::string_view suffix);
  Status LockFolders(const std::vector<std::string>& targets, const std::function<bool()>& stopRequested);
  // Puts `staged` in the place of the existing file `target` and keeps that
  // file under `*earlier`, a name of this run's, until the set is in place.
  Status ReplaceKeepingEarlier(const std::string& staged, const std::string& target, std::string* earlier);

  FileSystem& files_;
  std::vector<Output> outputs_;
  std::mt19937_64 random_;
  // The folders' locks, from the first commit to the end of the run.
  struct HeldLock {
    std::string folder;
    std::optional<FileIdentity> identity;
    std::unique_ptr<FolderLock> lock;
  };
  std::vector<HeldLock> locks_;
};

}  // namespace quorvex

#endif  // QUORVEX_STAGING_STAGED_OUTPUTS_H_
