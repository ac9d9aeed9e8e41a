/*
 * Shared helpers for the end-to-end tests: finding the binary under test and running it through
 * RunCommand, reading mkvmerge's JSON identification of an output, listing a folder, writing a
 * file, and mounting a small tmpfs for one test. WriteText reports failure with a fatal gtest
 * assertion, which returns only from WriteText, so a caller goes on unless it checks
 * HasFatalFailure. Identify reports failure with a non-fatal one.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace quorvex::e2e {

std::string QuorvexBinary() {
  const char* binary = std::getenv("QUORVEX_BINARY");
  // When the variable is unset, the bare name is used.
  return binary != nullptr ? binary : "quorvex";
}

std::set<std::string> NamesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

void WriteText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

TinyMount::TinyMount(const std::filesystem::path& at, const std::string& options) : at_(at) {
  std::filesystem::create_directory(at_);
  // A failed mount leaves mounted_ false and the directory in place; the test reads mounted() to
  // decide whether to skip.
  mounted_ = RunCommand({"mount", "-t", "tmpfs", "-o", options, "tmpfs", at_.string()}).exitCode == 0;
}

TinyMount::~TinyMount() {
  // A lazy unmount is tried only after a plain one fails, for example while something inside is
  // still busy.
  if (mounted_ && RunCommand({"umount", at_.string()}).exitCode != 0) RunCommand({"umount", "-l", at_.string()});
}

nlohmann::json Identify(const std::string& file) {
  const CommandResult identified = RunCommand({"mkvmerge", "-J", file});
  EXPECT_EQ(identified.exitCode, 0) << file << ": " << identified.output;
  // Parsing with exceptions off gives a discarded value for output that is not JSON, so
  // TrackLanguages' contains("tracks") answers false instead of throwing.
  return nlohmann::json::parse(identified.output, nullptr, false);
}

std::vector<std::string> TrackLanguages(const std::string& file) {
  std::vector<std::string> languages;
  const nlohmann::json identified = Identify(file);
  if (!identified.contains("tracks")) return languages;
  for (const nlohmann::json& track : identified["tracks"]) {
    languages.push_back(track["properties"].value("language", ""));
  }
  return languages;
}

CommandResult RunQuorvex(const std::vector<std::string>& arguments, const std::vector<std::string>& extraEnvironment,
                         const std::function<void(int processId)>& whileRunning) {
  std::vector<std::string> argv{QuorvexBinary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunCommand(argv, extraEnvironment, whileRunning);
}

}  // namespace quorvex::e2e
