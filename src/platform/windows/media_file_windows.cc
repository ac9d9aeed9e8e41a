// The media engine's files on Win32 handles. Names are in the ANSI code page
// and reach the wide calls through the program's own conversion.
#include <windows.h>

#include <cwchar>
#include <string>
#include <vector>

#include "platform/media_file.h"
#include "platform/windows/file_system_windows.h"
#include "platform/windows/win32_handle.h"
#include "text/conversions.h"

namespace quorvex {
namespace {

// Converts through WidenText, whichever conversion is installed, then copies each UTF-16 unit into
// a wchar_t, which is 16 bits on Windows, so the wide calls see the same units.
std::wstring WideName(const std::string& name) {
  const std::u16string wide = WidenText(name);
  return std::wstring(wide.begin(), wide.end());
}

}  // namespace

// Maps the thread's last Win32 error onto the program's error numbers and takes the system's
// wording for the reason. Any code not listed becomes kErrorIo.
Status ErrorFromLastError(const std::string& file) {
  // Read first: any later system call, FormatMessageA included, may overwrite the thread's last
  // error.
  const DWORD code = GetLastError();
  int number = kErrorIo;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      number = kErrorNoEntry;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      number = kErrorNoSpace;
      break;
    case ERROR_ACCESS_DENIED:
      number = kErrorAccess;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      number = kErrorExists;
      break;
    default:
      break;
  }
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the call allocates the text itself and stores its address
  // through the pointer's address, so LocalFree below must release it.
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // If the system has no message for the code, the reason is built from the number, as "system
  // error 1234".
  std::string reason = length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
  if (text != nullptr) LocalFree(text);
  // System messages end in a full stop and "\r\n". Trimming them lets the reason sit inside a
  // longer sentence: "The system cannot find the file specified.\r\n" becomes "The system cannot
  // find the file specified".
  while (!reason.empty() &&
         (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.' || reason.back() == ' ')) {
    reason.pop_back();
  }
  return Status::Error(number, std::move(reason), file);
}

namespace {

// One open handle with its name, kept for error reports. disk_ records whether the handle is on a
// disk, which decides whether Seek and Size work.
class WindowsMediaFile final : public MediaFile {
 public:
  WindowsMediaFile(Win32Handle file, std::string name, bool disk, bool writing)
      : file_(std::move(file)), name_(std::move(name)), disk_(disk), writing_(writing) {}

  Status Read(uint8_t* buffer, size_t size, size_t* count) override {
    DWORD got = 0;
    *count = 0;
    // ReadFile takes a 32-bit count, so a larger request is capped and the caller gets fewer
    // bytes. A count of 0 with an ok status means the end.
    const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
    if (ReadFile(file_.get(), buffer, wanted, &got, nullptr) == FALSE) {
      // A pipe whose writer went away has simply ended.
      if (GetLastError() == ERROR_BROKEN_PIPE) return Status();
      return ErrorFromLastError(name_);
    }
    *count = got;
    return Status();
  }

  Status Write(const uint8_t* data, size_t size) override {
    // Loops because WriteFile may take less than the whole chunk. Each pass advances data by what
    // was actually put.
    while (size > 0) {
      DWORD put = 0;
      const DWORD chunk = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
      // A write that moves no bytes counts as a failure, so the loop cannot spin forever.
      if (WriteFile(file_.get(), data, chunk, &put, nullptr) == FALSE || put == 0) return ErrorFromLastError(name_);
      data += put;
      size -= put;
    }
    return Status();
  }

  // The offset is absolute, from the file's start.
  Status Seek(int64_t offset) override {
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    // Pipes and devices have no position, so they are refused before any system call.
    if (!disk_) return Status::Error(kErrorInvalid, "cannot seek in a pipe or a device", name_);
    if (SetFilePointerEx(file_.get(), distance, nullptr, FILE_BEGIN) == FALSE) return ErrorFromLastError(name_);
    return Status();
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    // -1 stands for "no size": a pipe or device, or a query that failed.
    if (!disk_ || GetFileSizeEx(file_.get(), &size) == FALSE) return -1;
    return size.QuadPart;
  }

  // Durability is the committing side's business: a file that replaces
  // nothing, or is abandoned, is never waited for.
  Status Close() override {
    // A handle that is no longer valid counts as closed, so an ok status is returned without a
    // system call.
    if (!file_.valid() || file_.Close()) return Status();
    return ErrorFromLastError(name_);
  }

 private:
  Win32Handle file_;
  std::string name_;
  bool disk_;
  bool writing_;
};

// Character devices such as NUL, and pipes, report other types than FILE_TYPE_DISK.
bool IsDisk(HANDLE file) { return GetFileType(file) == FILE_TYPE_DISK; }

// An existing file on a disk, never a device or a pipe.
Status OpenExisting(const std::string& name, DWORD access, DWORD sharing, DWORD flags,
                    std::unique_ptr<MediaFile>* opened) {
  // Always OPEN_EXISTING, so an absent name fails with kErrorNoEntry and nothing is created.
  Win32Handle file(CreateFileW(WideName(name).c_str(), access, sharing, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file.valid()) return ErrorFromLastError(name);
  // A device or a pipe that opened is refused here, so callers get only disk files.
  if (!IsDisk(file.get())) return Status::Error(kErrorIo, "not a file", name);
  *opened = std::make_unique<WindowsMediaFile>(std::move(file), name, true, false);
  return Status();
}

class WindowsMediaFileSystem final : public MediaFileSystem {
 public:
  Status OpenForReading(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    // Others may keep reading and writing the file while it is read. The sequential-scan flag is
    // only a caching hint.
    return OpenExisting(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_SEQUENTIAL_SCAN, file);
  }

  Status OpenForUpdate(const std::string& name, std::unique_ptr<MediaFile>* file) override {
    // Sharing read only: while the update is open, no other handle may write the file.
    return OpenExisting(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, file);
  }

  // The system's lazy writer has the data whatever the durability: a file
  // that replaces another is flushed by the commit.
  Status OpenForWriting(const std::string& name, Durability, std::unique_ptr<MediaFile>* opened) override {
    // CREATE_ALWAYS makes a new file or truncates an existing one to zero bytes. The durability
    // asked for is not used.
    Win32Handle file(CreateFileW(WideName(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return ErrorFromLastError(name);
    // A name such as NUL opens too; its file then writes, but Seek and Size refuse it.
    const bool disk = IsDisk(file.get());
    *opened = std::make_unique<WindowsMediaFile>(std::move(file), name, disk, true);
    return Status();
  }

  PathKind KindOf(const std::string& name) override {
    const std::wstring wide = WideName(name);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return PathKind::kDirectory;
    }
    // Devices such as NUL have no attributes of a file but open all the same.
    Win32Handle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    // Any name that fails to open, whatever its attributes, is reported as missing.
    if (!file.valid()) return PathKind::kMissing;
    return IsDisk(file.get()) ? PathKind::kRegularFile : PathKind::kOther;
  }

  // Links are rare on Windows media disks; the name is used as it is.
  std::string FollowLinks(const std::string& name) override { return name; }

  Status Replace(const std::string& from, const std::string& to) override {
    // MOVEFILE_WRITE_THROUGH makes the call return only once the move is on the disk. A failure
    // names the target.
    if (MoveFileExW(WideName(from).c_str(), WideName(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
        FALSE) {
      return Status();
    }
    return ErrorFromLastError(to);
  }

  // The result is ignored, so removing an absent file passes quietly.
  void Remove(const std::string& name) override { DeleteFileW(WideName(name).c_str()); }

  std::optional<FileIdentity> Identify(const std::string& name) override {
    // No access rights are asked for and every kind of sharing is allowed, so a file that another
    // handle holds open can still be identified. Backup semantics admits folders.
    Win32Handle file(CreateFileW(WideName(name).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    // The volume serial with the 64-bit file index tells files apart; the size is joined from two
    // halves the same way.
    identity.inode = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return identity;
  }

  Status ListFolder(const std::string& folder, std::vector<std::string>* names) override {
    WIN32_FIND_DATAW found{};
    const bool separated = !folder.empty() && (folder.back() == '\\' || folder.back() == '/');
    // "C:\\films" is searched as "C:\\films\\*"; "C:\\films\\" gets only the "*".
    const HANDLE search = FindFirstFileW(WideName(folder + (separated ? "*" : "\\*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return ErrorFromLastError(folder);
    // Cleared only after the search opened, so a failure leaves the caller's list as it was.
    names->clear();
    do {
      const std::u16string wide(found.cFileName, found.cFileName + wcslen(found.cFileName));
      const std::string name = NarrowText(wide);
      if (name != "." && name != "..") names->push_back(name);
    } while (FindNextFileW(search, &found) != FALSE);
    // FindNextFileW fails at the end too; only ERROR_NO_MORE_FILES means the listing is whole. The
    // error is read before FindClose, which could overwrite it.
    const bool complete = GetLastError() == ERROR_NO_MORE_FILES;
    Status status = complete ? Status() : ErrorFromLastError(folder);
    FindClose(search);
    return status;
  }

  std::string AbsoluteName(const std::string& name) override {
    const std::wstring wide = WideName(name);
    // Asked with no buffer, the call returns the length needed, counting the terminating zero.
    const DWORD length = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (length == 0) return name;
    std::wstring full(length, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    // On success the second call returns the length without the zero. A result as long as the
    // buffer means the name grew between the calls, so the name comes back as given.
    if (written == 0 || written >= length) return name;
    full.resize(written);
    return NarrowText(std::u16string(full.begin(), full.end()));
  }
};

}  // namespace

MediaFileSystem& SystemMediaFiles() {
  // One instance serves every caller. It is built on the first call, which C++ makes thread-safe
  // for a function-local static.
  static WindowsMediaFileSystem files;
  return files;
}

}  // namespace quorvex
