#ifndef QUORVEX_TESTS_SUPPORT_TERMINAL_SCREEN_H_
#define QUORVEX_TESTS_SUPPORT_TERMINAL_SCREEN_H_

#include <cstddef>
#include <string>
#include <vector>

namespace quorvex::test_support {

// What a terminal shows of the bytes written to it, line by line: a
// carriage return goes back to the line's start, later characters
// overwrite earlier ones; trailing blanks are dropped.
inline std::vector<std::string> TerminalScreen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (const char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
  return lines;
}

}  // namespace quorvex::test_support

#endif  // QUORVEX_TESTS_SUPPORT_TERMINAL_SCREEN_H_
