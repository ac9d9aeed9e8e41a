#include "platform/console.h"

#include <algorithm>

#include "platform/abnormal_termination.h"

namespace quorvex {

// Hands the console's progress line to code that only draws it.
class Console::Progress final : public ProgressTerminal {
 public:
  explicit Progress(Console& console) : console_(console) {}
  void Show(std::string_view text) override { console_.ShowProgress(text); }
  void Clear() override { console_.ClearProgress(); }

 private:
  Console& console_;
};

Console::Console(OutputSink& output, OutputSink& errors, std::string_view lineEnd)
    : output_(output), errors_(errors), lineEnd_(lineEnd), lineBuffered_(output.IsTerminal()) {}

Console::~Console() { FlushQuietly(); }

void Console::WriteLine(std::string_view line) {
  const std::lock_guard lock(mutex_);
  ThrowIfOutputFailed();
  // Into a file, standard output's lines never meet the progress line.
  const bool aroundProgress = lineBuffered_ && !progress_.empty();
  if (aroundProgress) WriteErrors(ErasedProgress());
  if (midLine_) Append(lineEnd_);
  midLine_ = false;
  Append(line);
  Append(lineEnd_);
  if (lineBuffered_ && !WriteOutBuffer()) {
    throw AbnormalTermination("EInOutError", "Writing to standard output failed.");
  }
  if (aroundProgress) WriteErrors(DrawnProgress());
}

void Console::WritePassedOn(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::lock_guard lock(mutex_);
  ThrowIfOutputFailed();
  const bool aroundProgress = lineBuffered_ && !progress_.empty();
  if (aroundProgress) WriteErrors(ErasedProgress());
  Append(bytes);
  midLine_ = bytes.back() != '\n';
  if (!WriteOutBuffer()) throw AbnormalTermination("EInOutError", "Writing to standard output failed.");
  if (aroundProgress) WriteErrors(DrawnProgress());
}

void Console::WriteErrorLine(std::string_view line) noexcept {
  try {
    const std::lock_guard lock(mutex_);
    if (!WriteOutBuffer()) outputFailed_ = true;
    // Another program's unfinished line on standard output is ended first,
    // as a line of the program's own would end it: on a terminal, and in a
    // log of both streams, the two would otherwise run into one line.
    if (midLine_) {
      if (!output_.Write(lineEnd_.data(), lineEnd_.size())) outputFailed_ = true;
      midLine_ = false;
    }
    std::string bytes = ErasedProgress();
    bytes += line;
    bytes += lineEnd_;
    bytes += DrawnProgress();
    WriteErrors(bytes);
  } catch (...) {
    // Out of memory, say: a line on standard error is not worth the run.
  }
}

void Console::Flush() {
  const std::lock_guard lock(mutex_);
  ThrowIfOutputFailed();
  if (!WriteOutBuffer()) throw AbnormalTermination("EInOutError", "Writing to standard output failed.");
}

void Console::FlushQuietly() noexcept {
  const std::lock_guard lock(mutex_);
  WriteOutBuffer();
}

std::unique_ptr<ProgressTerminal> Console::OpenProgress() {
  if (!errors_.IsTerminal()) return nullptr;
  return std::make_unique<Progress>(*this);
}

void Console::Append(std::string_view bytes) {
  while (!bytes.empty()) {
    if (used_ == buffer_.size() && !WriteOutBuffer()) {
      throw AbnormalTermination("EInOutError", "Writing to standard output failed.");
    }
    const size_t take = std::min(bytes.size(), buffer_.size() - used_);
    std::copy_n(bytes.data(), take, buffer_.data() + used_);
    used_ += take;
    bytes.remove_prefix(take);
  }
}

bool Console::WriteOutBuffer() {
  if (used_ == 0) return true;
  const size_t size = used_;
  used_ = 0;  // a failed write must not be retried at exit
  return output_.Write(buffer_.data(), size);
}

void Console::ThrowIfOutputFailed() const {
  if (outputFailed_) throw AbnormalTermination("EInOutError", "Writing to standard output failed.");
}

std::string Console::ErasedProgress() const {
  if (progress_.empty()) return {};
  std::string erased(1, '\r');
  erased.append(progressWidth_, ' ');
  erased += '\r';
  return erased;
}

std::string Console::DrawnProgress() const {
  if (progress_.empty()) return {};
  return "\r" + progress_;
}

void Console::ShowProgress(std::string_view text) {
  try {
    const std::lock_guard lock(mutex_);
    if (text.empty()) {
      WriteErrors(ErasedProgress());
      progress_.clear();
      progressWidth_ = 0;
      return;
    }
    if (text == progress_) return;
    // Built by appending: GCC 12 at -O3 takes "\r" + std::string for an
    // overlapping copy (-Wrestrict), wrongly.
    std::string bytes(1, '\r');
    bytes.append(text);
    // A shorter text leaves no end of the longer one behind.
    if (text.size() < progressWidth_) bytes.append(progressWidth_ - text.size(), ' ');
    progress_ = text;
    progressWidth_ = std::max(progressWidth_, text.size());
    WriteErrors(bytes);
  } catch (...) {
    // Progress is a courtesy.
  }
}

void Console::ClearProgress() { ShowProgress({}); }

}  // namespace quorvex
