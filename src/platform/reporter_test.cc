/*
 * Checks that QuietAfterStopReporter passes on a report made before a stop request and drops one
 * made after it.
 */
#include "platform/reporter.h"

#include <gtest/gtest.h>

#include "platform/testing/manual_interrupts.h"
#include "platform/testing/recording_reporter.h"

namespace quorvex {
namespace {

TEST(QuietAfterStopReporterTest, ReportsPassUntilTheUserAsksToStop) {
  RecordingReporter lines;
  ManualInterrupts interrupts;
  QuietAfterStopReporter reporter(lines, interrupts);
  const InterruptWatch watch(interrupts);
  reporter.Report("film.ts: damaged data at byte 188 skipped");
  interrupts.Request();
  reporter.Report("Audio 2 (codec ac3) has no data; it is left out.");
  // Only the first report is recorded, carrying the "quorvex: " prefix.
  EXPECT_EQ(lines.lines(), (std::vector<std::string>{"quorvex: film.ts: damaged data at byte 188 skipped"}));
}

}  // namespace
}  // namespace quorvex
