#include "platform/windows/file_system_windows.h"

#include <windows.h>

#include <cstdio>

#include "platform/windows/win32_handle.h"
#include "text/fold.h"

namespace quorvex {
namespace {

uint64_t Combine(DWORD high, DWORD low) { return (static_cast<uint64_t>(high) << 32) | low; }

// A folder cannot be locked as a file can; a mutex named after the
// folder's full name serves the runs of one session instead.
class WindowsFolderLock final : public FolderLock {
 public:
  explicit WindowsFolderLock(Win32Handle mutex) : mutex_(std::move(mutex)) {}
  // Released by the thread that took it, which is the run's one thread.
  ~WindowsFolderLock() override { ReleaseMutex(mutex_.get()); }
  WindowsFolderLock(const WindowsFolderLock&) = delete;
  WindowsFolderLock& operator=(const WindowsFolderLock&) = delete;

 private:
  Win32Handle mutex_;
};

// "Local\\quorvex-commit-" and a hash of the folder's full name, folded
// as Windows folds names, so every spelling of one folder meets one mutex.
std::string FolderMutexName(const std::string& folder) {
  char full[MAX_PATH * 2];
  const DWORD length = GetFullPathNameA(folder.empty() ? "." : folder.c_str(), sizeof full, full, nullptr);
  std::string name = length > 0 && length < sizeof full ? std::string(full, length) : folder;
  // "C:\\films\\" and "C:\\films" are one folder; "C:\\" keeps its separator.
  while (name.size() > 3 && (name.back() == '\\' || name.back() == '/')) name.pop_back();
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  for (char c : name) {
    char folded = static_cast<char>(LowerFold1252[static_cast<unsigned char>(c)]);
    if (folded == '/') folded = '\\';
    hash = (hash ^ static_cast<unsigned char>(folded)) * 1099511628211ull;
  }
  char text[64];
  std::snprintf(text, sizeof text, "Local\\quorvex-commit-%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

bool WindowsFileSystem::PathExists(const std::string& name) {
  return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WindowsFileSystem::RemoveFile(const std::string& name) { DeleteFileA(name.c_str()); }

bool WindowsFileSystem::MoveFileNoReplace(const std::string& from, const std::string& to) {
  // MoveFileA never replaces: it fails when the target name exists.
  return MoveFileA(from.c_str(), to.c_str()) != FALSE;
}

std::optional<FileIdentity> WindowsFileSystem::Identify(const std::string& name) {
  // No access rights are asked for, so a file that another program holds
  // open can still be identified; the backup-semantics flag admits folders.
  Win32Handle file(CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  FileIdentity identity;
  identity.device = info.dwVolumeSerialNumber;
  identity.inode = Combine(info.nFileIndexHigh, info.nFileIndexLow);
  identity.size = Combine(info.nFileSizeHigh, info.nFileSizeLow);
  // FILETIME counts 100-nanosecond steps.
  identity.modifiedNanoseconds =
      static_cast<int64_t>(Combine(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)) * 100;
  return identity;
}

Status WindowsFileSystem::CreateNewFile(const std::string& name, std::string_view contents) {
  // CREATE_NEW fails on any existing name: the file made is always ours.
  Win32Handle file(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ErrorFromLastError(name);
  DWORD written = 0;
  const bool complete = contents.size() <= MAXDWORD &&
                        (contents.empty() || WriteFile(file.get(), contents.data(), static_cast<DWORD>(contents.size()),
                                                       &written, nullptr) != FALSE) &&
                        written == contents.size();
  Status failure;
  if (!complete) failure = ErrorFromLastError(name);
  if (!file.Close() || !complete) {
    if (failure.ok()) failure = ErrorFromLastError(name);
    DeleteFileA(name.c_str());
    return failure;
  }
  return Status();
}

Status WindowsFileSystem::ReadWholeFile(const std::string& name, std::string* contents) {
  Win32Handle file(CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return ErrorFromLastError(name);
  contents->clear();
  char buffer[65536];
  DWORD got = 0;
  for (;;) {
    if (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) == FALSE) return ErrorFromLastError(name);
    if (got == 0) return Status();
    contents->append(buffer, got);
  }
}

PathKind WindowsFileSystem::KindOf(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return PathKind::kDirectory;
  }
  // Devices such as NUL and named pipes have no attributes of a file but
  // open all the same.
  Win32Handle file(CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return attributes == INVALID_FILE_ATTRIBUTES ? PathKind::kMissing : PathKind::kRegularFile;
  return GetFileType(file.get()) == FILE_TYPE_DISK ? PathKind::kRegularFile : PathKind::kOther;
}

// Links are rare on Windows media disks; the name is used as it is.
std::string WindowsFileSystem::FollowLinks(const std::string& name) { return name; }

Status WindowsFileSystem::MayWrite(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return Status::Error(kErrorAccess, "Access is denied", name);
  }
  return Status();
}

// A file the user may write, Windows lets the user replace: there is no
// sticky folder, and a read-only file is refused by MayWrite.
Status WindowsFileSystem::MayReplace(const std::string&) { return Status(); }

// Links are not followed (see FollowLinks), so no chain of them can loop.
Status WindowsFileSystem::MayCreate(const std::string&) { return Status(); }

void WindowsFileSystem::CopyPermissions(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesA(from.c_str());
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(to.c_str(), attributes & kKept);
}

Status WindowsFileSystem::SyncFile(const std::string& name) {
  Win32Handle file(
      CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid() || FlushFileBuffers(file.get()) == FALSE) return ErrorFromLastError(name);
  return Status();
}

Status WindowsFileSystem::MoveReplacing(const std::string& from, const std::string& to) {
  if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE) return Status();
  return ErrorFromLastError(to);
}

// Windows has no call that swaps two names.
Status WindowsFileSystem::ExchangeFiles(const std::string&, const std::string& b) {
  return Status::Error(kErrorUnsupported, "The request is not supported", b);
}

Status WindowsFileSystem::LinkFile(const std::string& existing, const std::string& alias) {
  if (CreateHardLinkA(alias.c_str(), existing.c_str(), nullptr) != FALSE) return Status();
  return ErrorFromLastError(alias);
}

Status WindowsFileSystem::LockFolder(const std::string& folder, const std::function<bool()>& giveUp,
                                     std::unique_ptr<FolderLock>* lock) {
  lock->reset();
  Win32Handle mutex(CreateMutexA(nullptr, FALSE, FolderMutexName(folder).c_str()));
  if (!mutex.valid()) return Status();
  for (;;) {
    // An abandoned mutex (its run ended without releasing it) is ours now.
    const DWORD waited = WaitForSingleObject(mutex.get(), 10);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) break;
    if (waited != WAIT_TIMEOUT) return Status();
    if (giveUp && giveUp()) return Status::Interrupted(folder);
  }
  *lock = std::make_unique<WindowsFolderLock>(std::move(mutex));
  return Status();
}

}  // namespace quorvex
