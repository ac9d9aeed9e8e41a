#ifndef QUORVEX_CLI_RUN_DRIVER_H_
#define QUORVEX_CLI_RUN_DRIVER_H_

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/reporter.h"
#include "staging/staged_outputs.h"

namespace quorvex {

// The four jobs a run can do, as the driver calls them. The program binds
// the real ones; tests bind recorders.
class Jobs {
 public:
  virtual ~Jobs() = default;
  virtual bool DemuxToRawFiles(const std::u16string& sourceFile, const std::u16string& destFile, bool videoOnly,
                               bool audioOnly) = 0;
  virtual bool RemuxToMatroska(const std::u16string& sourceFile, const std::u16string& destFile, bool videoOnly,
                               bool audioOnly) = 0;
  virtual bool ApplyTimecodes(const std::string& sourceFile, const std::string& destFile, const std::string& fps) = 0;
  // `defaultRate`: the rate is the source format's default, not an option,
  // and applies only where it fits the video.
  virtual bool ApplyTimecodesInPlace(const std::string& destFile, const std::string& fps, bool defaultRate) = 0;
};

// What the driver needs of its platform besides the jobs.
struct DriverServices {
  FileSystem& files;
  Console& console;
  // Stop requests are watched for the whole run, so one that comes between
  // two jobs, or just before the commit, is never lost.
  Interrupts& interrupts;
  // Where the jobs stage their outputs; the driver commits them once, when
  // the run's verdict is known.
  StagedOutputs& outputs;
  // Where the reason for a failed commit goes.
  Reporter& reporter;
};

// One whole run: parses the arguments, checks the names, chooses and runs
// exactly one job and answers the process exit code (0 only after "Done.").
int RunDriver(const std::vector<std::string>& arguments, Jobs& jobs, DriverServices& services);

}  // namespace quorvex

#endif  // QUORVEX_CLI_RUN_DRIVER_H_
