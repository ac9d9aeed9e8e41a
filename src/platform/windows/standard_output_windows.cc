/*
 * Wraps the process's standard output and standard error handles, each taken once at construction,
 * as output sinks that write all given bytes through a WriteFile loop. Standard error text is
 * first converted from the ANSI code page to the OEM one, while standard output goes out
 * unchanged.
 */
#include "platform/windows/standard_output_windows.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

namespace quorvex {
namespace {

bool WriteAll(HANDLE handle, const char* data, size_t size) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  while (size > 0) {
    // WriteFile takes a DWORD count, so large buffers go in pieces of at most 1 GiB: 3 GiB is
    // written in three calls, or more if a call writes less.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    DWORD written = 0;
    // A call that writes nothing counts as failure, so the loop cannot spin forever.
    if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

// ANSI text as the console shows it: through UTF-16 into the OEM code page.
std::string ToOemText(std::string_view text) {
  // Text too long for the int-sized API, or that fails either conversion, goes out unchanged
  // rather than being lost.
  if (text.empty() || text.size() > INT_MAX) return std::string(text);
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
  if (units <= 0) return std::string(text);
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), length, wide.data(), units);
  const int bytes = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string(text);
  std::string oem(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_OEMCP, 0, wide.data(), units, oem.data(), bytes, nullptr, nullptr);
  return oem;
}

}  // namespace

WindowsStandardOutput::WindowsStandardOutput() : handle_(GetStdHandle(STD_OUTPUT_HANDLE)) {}

bool WindowsStandardOutput::Write(const char* data, size_t size) { return WriteAll(handle_, data, size); }

bool WindowsStandardOutput::IsTerminal() const {
  DWORD mode = 0;
  return GetConsoleMode(handle_, &mode) != FALSE;
}

WindowsStandardError::WindowsStandardError() : handle_(GetStdHandle(STD_ERROR_HANDLE)) {}

bool WindowsStandardError::Write(const char* data, size_t size) {
  const std::string text = ToOemText(std::string_view(data, size));
  return WriteAll(handle_, text.data(), text.size());
}

bool WindowsStandardError::IsTerminal() const {
  DWORD mode = 0;
  return GetConsoleMode(handle_, &mode) != FALSE;
}

}  // namespace quorvex
