/*
 * Declares the POSIX implementation of the FileSystem interface, plus free functions that the
 * POSIX media file service also forwards to for identity, kind, link, replace and errno questions,
 * so both services answer those alike.
 */
#ifndef QUORVEX_PLATFORM_POSIX_FILE_SYSTEM_POSIX_H_
#define QUORVEX_PLATFORM_POSIX_FILE_SYSTEM_POSIX_H_

#include "platform/file_system.h"

namespace quorvex {

class PosixFileSystem : public FileSystem {
 public:
  bool PathExists(const std::string& name) override;
  void RemoveFile(const std::string& name) override;
  bool MoveFileNoReplace(const std::string& from, const std::string& to) override;
  std::optional<FileIdentity> Identify(const std::string& name) override;
  Status CreateNewFile(const std::string& name, std::string_view contents) override;
  Status ReadWholeFile(const std::string& name, std::string* contents) override;
  PathKind KindOf(const std::string& name) override;
  std::string FollowLinks(const std::string& name) override;
  Status MayWrite(const std::string& name) override;
  Status MayReplace(const std::string& name) override;
  Status MayCreate(const std::string& name) override;
  void CopyPermissions(const std::string& from, const std::string& to) override;
  Status SyncFile(const std::string& name) override;
  Status MoveReplacing(const std::string& from, const std::string& to) override;
  Status ExchangeFiles(const std::string& a, const std::string& b) override;
  Status LinkFile(const std::string& existing, const std::string& alias) override;
  Status LockFolder(const std::string& folder, const std::function<bool()>& giveUp,
                    std::unique_ptr<FolderLock>* lock) override;
};

// What both file services of the POSIX side answer alike.
std::optional<FileIdentity> IdentifyFile(const std::string& name);
// A regular file, a folder, a device such as /dev/null and a missing name come back as
// kRegularFile, kDirectory, kOther and kMissing.
PathKind KindOfPath(const std::string& name);
// A chain of relative links resolves to its final target; a name that is no link comes back
// unchanged.
std::string FollowSymbolicLinks(const std::string& name);
// Afterwards the source name is gone and the destination holds its bytes; a missing source fails.
Status RenameReplacing(const std::string& from, const std::string& to);
// The failure an errno value stands for, in the system's words, about `file`.
Status ErrorFromErrno(int code, const std::string& file = {});

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_POSIX_FILE_SYSTEM_POSIX_H_
