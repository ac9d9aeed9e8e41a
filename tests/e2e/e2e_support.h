#ifndef QUORVEX_TESTS_E2E_E2E_SUPPORT_H_
#define QUORVEX_TESTS_E2E_E2E_SUPPORT_H_

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "posix_test_support.h"

namespace quorvex::e2e {

using test_support::CommandResult;
using test_support::Lines;
using test_support::ReadFile;
using test_support::RunCommand;
using test_support::RunFfmpeg;
using test_support::ScratchDirectory;

// The quorvex binary under test (from QUORVEX_BINARY, set by the build).
std::string QuorvexBinary();

// What `mkvmerge -J` says of a file; fails the current test when it cannot say.
nlohmann::json Identify(const std::string& file);
// Each track's language as mkvmerge reads it; "" where none is given.
std::vector<std::string> TrackLanguages(const std::string& file);

// The names in `folder`, without its path.
std::set<std::string> NamesIn(const std::filesystem::path& folder);
// Creates or replaces `path` holding `text`; fails the current test when it cannot.
void WriteText(const std::string& path, const std::string& text);

// A small tmpfs mounted for one test; a full or read-only disk cannot be had
// otherwise. Mounting needs root with CAP_SYS_ADMIN, which a CI container may
// lack: `mounted()` tells.
class TinyMount {
 public:
  TinyMount(const std::filesystem::path& at, const std::string& options);
  ~TinyMount();
  TinyMount(const TinyMount&) = delete;
  TinyMount& operator=(const TinyMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

// Runs quorvex with the given arguments.
CommandResult RunQuorvex(const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extraEnvironment = {},
                         const std::function<void(int processId)>& whileRunning = {});

}  // namespace quorvex::e2e

#endif  // QUORVEX_TESTS_E2E_E2E_SUPPORT_H_
