/*
 * Prefixes each report with the program's name and writes it as one standard-error line.
 */
#include "platform/reporter.h"

#include <string>

namespace quorvex {

void ConsoleReporter::Report(std::string_view text) {
  std::string line = "quorvex: ";
  line += text;
  console_.WriteErrorLine(line);
}

}  // namespace quorvex
