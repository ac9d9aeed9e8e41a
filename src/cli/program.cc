/*
 * Connects the command-line driver to the real jobs, and wraps a run so that an escaping error
 * becomes a one-line report and exit code 1. RunProgram builds ProgramJobs over the caller's
 * ProgramServices, hands the driver the subset of services it uses, runs it, and flushes the
 * console before answering the exit code. ProgramJobs sends demux and remux calls to the graph
 * subsystem. It sends both re-timing calls to the timecodes subsystem through one
 * TimecodeServices, built once from the same services. RunReportingAbnormalEnd is the outer layer
 * placed around such a run.
 */
#include "cli/program.h"

#include "cli/run_driver.h"
#include "graph/demux_job.h"
#include "graph/remux_job.h"
#include "platform/abnormal_termination.h"
#include "timecodes/apply_timecodes.h"

namespace quorvex {
namespace {

// Binds the driver's jobs to the graph and re-timing subsystems.
class ProgramJobs : public Jobs {
 public:
  // Gathers the references the re-timing calls need into timecodeServices_ once, so every
  // re-timing call reuses them; services_ is a reference, so the ProgramServices must outlive this
  // object.
  explicit ProgramJobs(ProgramServices& services)
      : services_(services), timecodeServices_{services.console,  services.files,   services.processes,
                                               services.registry, services.outputs, services.interrupts,
                                               services.reporter} {}

  bool DemuxToRawFiles(const std::u16string& sourceFile, const std::u16string& destFile, bool videoOnly,
                       bool audioOnly) override {
    return quorvex::DemuxToRawFiles(services_.graphObjects, services_.console, services_.reporter, sourceFile, destFile,
                                    videoOnly, audioOnly);
  }
  bool RemuxToMatroska(const std::u16string& sourceFile, const std::u16string& destFile, bool videoOnly,
                       bool audioOnly) override {
    return quorvex::RemuxToMatroska(services_.graphObjects, services_.console, services_.reporter, sourceFile, destFile,
                                    videoOnly, audioOnly);
  }
  bool ApplyTimecodes(const std::string& sourceFile, const std::string& destFile, const std::string& fps) override {
    return quorvex::ApplyTimecodes(timecodeServices_, sourceFile, destFile, fps);
  }
  // The driver's bool becomes a RateChoice: true means the rate is the source format's default
  // (the driver sets "23.976" for .m2ts and .evo), false means the user gave it as an option.
  bool ApplyTimecodesInPlace(const std::string& destFile, const std::string& fps, bool defaultRate) override {
    return quorvex::ApplyTimecodesInPlace(timecodeServices_, destFile, fps,
                                          defaultRate ? RateChoice::kSourceDefault : RateChoice::kOption);
  }

 private:
  ProgramServices& services_;
  TimecodeServices timecodeServices_;
};

}  // namespace

int RunProgram(const std::vector<std::string>& arguments, ProgramServices& services) {
  ProgramJobs jobs(services);
  // The driver gets only the services it uses; graphObjects, processes and registry reach the jobs
  // through ProgramJobs alone.
  DriverServices driverServices{services.files, services.console, services.interrupts, services.outputs,
                                services.reporter};
  const int exitCode = RunDriver(arguments, jobs, driverServices);
  services.console.Flush();  // buffered lines that cannot be written still end the run abnormally
  return exitCode;
}

int RunReportingAbnormalEnd(Console& console, const std::string& module, const std::function<int()>& run) {
  try {
    return run();
  } catch (const AbnormalTermination& error) {
    // Kept before the std::exception handler so the more specific type is matched first.
    console.WriteErrorLine(DescribeAbnormalTermination(error, module));
  } catch (const std::exception& error) {
    // Any other std::exception is wrapped as an AbnormalTermination of kind "EExternal" carrying
    // what(), so both paths print the same one-line form.
    console.WriteErrorLine(DescribeAbnormalTermination(AbnormalTermination("EExternal", error.what()), module));
  }
  // Reached only after a caught error; a run that returns normally answers run()'s own code.
  return 1;
}

}  // namespace quorvex
