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
  bool CreateNewFile(const std::string& name, std::string_view contents, FileError& error) override;
  bool ReadWholeFile(const std::string& name, std::string& contents, FileError& error) override;
  PathKind KindOf(const std::string& name) override;
  std::string FollowLinks(const std::string& name) override;
  bool MayWrite(const std::string& name, FileError& error) override;
  void CopyPermissions(const std::string& from, const std::string& to) override;
  bool SyncFile(const std::string& name, FileError& error) override;
  bool MoveReplacing(const std::string& from, const std::string& to, FileError& error) override;
};

// What both file services of the POSIX side answer alike.
std::optional<FileIdentity> IdentifyFile(const std::string& name);
PathKind KindOfPath(const std::string& name);
std::string FollowSymbolicLinks(const std::string& name);
bool RenameReplacing(const std::string& from, const std::string& to, FileError& error);
// The error for an errno value, in the system's words.
FileError ErrorFromErrno(int code);

}  // namespace quorvex

#endif  // QUORVEX_PLATFORM_POSIX_FILE_SYSTEM_POSIX_H_
