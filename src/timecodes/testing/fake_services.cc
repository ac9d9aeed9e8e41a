/*
 * In-memory file system, process runner and registry for tests; the file and process fakes, and
 * the sink, write to one shared event log. Files are shared records keyed by name, so a link, move
 * or exchange carries the record with its inode and version, and Put rewrites a record in place.
 * The process runner tells a capture apart by its arguments: a "timestamps_v2" extraction, a
 * listing of the last run's output path (the check), or else an identification. Registry handles
 * count open calls from 1 and index pointers into the stored keys.
 */
#include "timecodes/testing/fake_services.h"

#include "platform/testing/failure.h"

#include <algorithm>
#include <cstring>

namespace quorvex::testing {

// A failed write records nothing, not even in written().
bool RecordingSink::Write(const char* data, size_t size) {
  if (failWrites) return false;
  written_.append(data, size);
  partial_.append(data, size);
  // Only '\n' ends a line: a progress line ending in '\r' waits in partial_ until a newline
  // follows, and is then logged with the '\r' inside it.
  for (size_t end; (end = partial_.find('\n')) != std::string::npos;) {
    events_.push_back("say: " + partial_.substr(0, end));
    partial_.erase(0, end + 1);
  }
  return true;
}

// Returns the map's slot, so callers can replace or swap the record in place; the pointer holds
// until that name is erased.
std::shared_ptr<FakeFileSystem::File>* FakeFileSystem::Find(const std::string& name) {
  auto found = files_.find(name);
  return found == files_.end() ? nullptr : &found->second;
}

bool FakeFileSystem::PathExists(const std::string& name) { return Find(name) != nullptr; }

void FakeFileSystem::RemoveFile(const std::string& name) {
  if (files_.erase(name) > 0) events_.push_back("remove: " + name);
}

bool FakeFileSystem::MoveFileNoReplace(const std::string& from, const std::string& to) {
  std::shared_ptr<File>* source = Find(from);
  // Refuses without logging when the source is missing or the target is taken.
  if (source == nullptr || Find(to) != nullptr) return false;
  // The record is copied to `to` before `from` is erased; erasing first would leave `source`
  // pointing at a removed slot.
  files_[to] = *source;
  files_.erase(from);
  events_.push_back("move: " + from + " -> " + to);
  return true;
}

std::optional<FileIdentity> FakeFileSystem::Identify(const std::string& name) {
  std::shared_ptr<File>* file = Find(name);
  if (file == nullptr) return std::nullopt;
  // The device is always 1, so identities differ only by inode, size and version; a Put of
  // same-size contents still changes the version.
  return FileIdentity{1, (*file)->inode, (*file)->contents.size(), (*file)->version};
}

Status FakeFileSystem::CreateNewFile(const std::string& name, std::string_view contents) {
  // The no-space failures come before the exists check, so a full folder wins over a taken name.
  if (unwritableNames.count(name) > 0 || (failNewRunFiles && name.find(".quorvex-") != std::string::npos)) {
    return FailureOf(kErrorNoSpace, name);
  }
  // A listed device counts as taken, so no file is ever made over one.
  if (Find(name) != nullptr || devices.count(name) > 0) return FailureOf(kErrorExists, name);
  Put(name, std::string(contents));
  events_.push_back("write: " + name);
  return Status();
}

Status FakeFileSystem::ReadWholeFile(const std::string& name, std::string* contents) {
  std::shared_ptr<File>* file = Find(name);
  if (file == nullptr) return FailureOf(kErrorNoEntry, name);
  *contents = (*file)->contents;
  return Status();
}

PathKind FakeFileSystem::KindOf(const std::string& name) {
  // Devices are checked first: a name both put and listed as a device reads as kOther.
  if (devices.count(name) > 0) return PathKind::kOther;
  return Find(name) != nullptr ? PathKind::kRegularFile : PathKind::kMissing;
}

Status FakeFileSystem::MayWrite(const std::string& name) {
  if (readOnlyNames.count(name) == 0) return Status();
  return FailureOf(kErrorAccess, name);
}

Status FakeFileSystem::SyncFile(const std::string& name) {
  if (Find(name) == nullptr) return FailureOf(kErrorNoEntry, name);
  events_.push_back("sync: " + name);
  return Status();
}

Status FakeFileSystem::MoveReplacing(const std::string& from, const std::string& to) {
  std::shared_ptr<File>* source = Find(from);
  if (source == nullptr) return FailureOf(kErrorNoEntry, to);
  // Whatever `to` held is dropped, unless another name still shares its record.
  files_[to] = *source;
  files_.erase(from);
  events_.push_back("replace: " + from + " -> " + to);
  return Status();
}

Status FakeFileSystem::ExchangeFiles(const std::string& a, const std::string& b) {
  std::shared_ptr<File>* first = Find(a);
  std::shared_ptr<File>* second = Find(b);
  if (first == nullptr || second == nullptr) return FailureOf(kErrorNoEntry, b);
  // The names trade records, so each inode and version moves with its contents.
  std::swap(*first, *second);
  events_.push_back("exchange: " + a + " <-> " + b);
  return Status();
}

Status FakeFileSystem::LinkFile(const std::string& existing, const std::string& alias) {
  std::shared_ptr<File>* file = Find(existing);
  if (file == nullptr) return FailureOf(kErrorNoEntry, alias);
  if (Find(alias) != nullptr) return FailureOf(kErrorExists, alias);
  // The alias shares the record: a later Put to either name changes what both read.
  files_[alias] = *file;
  events_.push_back("link: " + existing + " -> " + alias);
  return Status();
}

// One run alone: the lock is always free.
Status FakeFileSystem::LockFolder(const std::string&, const std::function<bool()>&, std::unique_ptr<FolderLock>* lock) {
  // The pointer is left empty, so the caller holds no lock object to release.
  lock->reset();
  return Status();
}

void FakeFileSystem::Put(const std::string& name, std::string contents) {
  std::shared_ptr<File>* existing = Find(name);
  // Only a new name gets a fresh inode; an existing record keeps its inode, so linked names see
  // the new contents.
  if (existing == nullptr) {
    existing = &files_[name];
    *existing = std::make_shared<File>();
    (*existing)->inode = nextInode_++;
  }
  (*existing)->contents = std::move(contents);
  (*existing)->version = clock_++;
}

// `existing` must already name a file.
void FakeFileSystem::Link(const std::string& existing, const std::string& alias) { files_[alias] = *Find(existing); }

std::optional<std::string> FakeFileSystem::Contents(const std::string& name) const {
  auto found = files_.find(name);
  if (found == files_.end()) return std::nullopt;
  return found->second->contents;
}

std::set<std::string> FakeFileSystem::Names() const {
  std::set<std::string> names;
  for (const auto& [name, file] : files_) names.insert(name);
  return names;
}

std::optional<uint32_t> FakeProcessRunner::RunRelayingOutput(const ProcessCommand& command, OutputRelay& relay) {
  runCommands.push_back(command);
  events_.push_back("run");
  if (!exitCode) return std::nullopt;
  std::string text = printed;
  // "{input}" becomes the last argument and "{output}" the third.
  for (const auto& [placeholder, name] : {std::pair<std::string, std::string>{"{input}", command.arguments.back()},
                                          {"{output}", command.arguments[2]}}) {
    // The search resumes after the inserted name, so a name holding the placeholder is not
    // expanded again.
    for (size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + name.size())) {
      text.replace(at, placeholder.size(), name);
    }
  }
  // A 20-byte text with the default piece of 7 is relayed as 7, 7 and 6 bytes; `printedPiece` must
  // be non-zero.
  for (size_t at = 0; at < text.size(); at += printedPiece) relay.Relay(std::string_view(text).substr(at, printedPiece));
  // The hook runs after all output is relayed, and only when the run started.
  if (onRun) onRun(command);
  return exitCode;
}

std::optional<CapturedRun> FakeProcessRunner::RunCapturingOutput(const ProcessCommand& command) {
  // The fourth argument "timestamps_v2" is what marks an extraction.
  if (command.arguments.size() > 3 && command.arguments[3] == "timestamps_v2") {
    extractCommands.push_back(command);
    events_.push_back("extract");
    if (onExtract) onExtract(command);
    return CapturedRun{extractExitCode, ""};
  }
  // A listing of what the last run wrote is the check of mkvmerge's output.
  if (!runCommands.empty() && runCommands.back().arguments.size() > 2 && command.arguments.size() > 2 &&
      command.arguments[2] == runCommands.back().arguments[2]) {
    checkCommands.push_back(command);
    events_.push_back("check");
    // A set outputListing answers as it is; with neither listing set the answer is nullopt.
    if (outputListing || !listing) return outputListing;
    // mkvmerge wrote a good copy: the input's tracks, in Matroska.
    CapturedRun copy = *listing;
    // With no "container" key, one is put right after the opening brace: {"tracks":...} becomes
    // {"container":{...},"tracks":...}; an empty output is left as it is.
    if (copy.standardOutput.find("\"container\"") == std::string::npos && !copy.standardOutput.empty()) {
      copy.standardOutput.insert(1, R"("container":{"recognized":true,"supported":true,"type":"Matroska"},)");
    }
    return copy;
  }
  identifyCommands.push_back(command);
  events_.push_back("identify");
  return listing;
}

void FakeRegistryReader::SetValue(RegistryRoot root, const std::string& key, const std::string& name, Value value) {
  // A key missing so far is created by this call.
  keys_[{root, key}][name] = std::move(value);
}

void FakeRegistryReader::SetString(RegistryRoot root, const std::string& key, const std::string& name,
                                   const std::string& text) {
  // The terminating zero is stored, so "tools" is 6 bytes of data.
  SetValue(root, key, name, Value{kRegSz, text + '\0', 0, std::nullopt});
}

std::optional<RegistryReader::Key> FakeRegistryReader::OpenKey(RegistryRoot root, const std::string& path) {
  openedKeys.emplace_back(root, path);
  auto found = keys_.find({root, path});
  if (found == keys_.end()) return std::nullopt;
  // Every open adds a handle, even for a key already open, and handles are never reused; pointers
  // into the map stay valid as it grows.
  handles_.push_back(&found->second);
  ++keysOpen;
  return handles_.size();  // handles count from 1
}

const FakeRegistryReader::Value* FakeRegistryReader::Find(Key key, const std::string& valueName) const {
  // An unknown handle throws from at() rather than reading past the end.
  const Values& values = *handles_.at(key - 1);
  auto found = values.find(valueName);
  return found == values.end() ? nullptr : &found->second;
}

uint32_t FakeRegistryReader::QueryValueSize(Key key, const std::string& valueName) {
  const Value* value = Find(key, valueName);
  if (value == nullptr) return 0;
  // A reported size lets a test make the size query disagree with the data the value query copies.
  return value->reportedSize.value_or(static_cast<uint32_t>(value->data.size()));
}

RegistryQuery FakeRegistryReader::QueryValue(Key key, const std::string& valueName, uint8_t* buffer,
                                             uint32_t capacity) {
  constexpr int32_t kFileNotFound = 2;
  constexpr int32_t kMoreData = 234;
  const Value* value = Find(key, valueName);
  if (value == nullptr) return {kFileNotFound, 0, 0};
  // A set failing status is returned with the value's type and no data.
  if (value->dataQueryStatus != 0) return {value->dataQueryStatus, value->type, 0};
  const auto size = static_cast<uint32_t>(value->data.size());
  // A buffer too small gets the needed size and nothing copied.
  if (size > capacity) return {kMoreData, value->type, size};
  std::memcpy(buffer, value->data.data(), size);
  return {0, value->type, size};
}

// Only the count goes down; the handle still reads the key.
void FakeRegistryReader::CloseKey(Key) { --keysOpen; }

}  // namespace quorvex::testing
