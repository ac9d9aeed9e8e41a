// Program entry on POSIX: builds the platform's services and runs the program.
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/program.h"
#include "graph/engine/engine_class_factory.h"
#include "platform/posix/allocator_posix.h"
#include "platform/posix/file_system_posix.h"
#include "platform/posix/mkvmerge_path_search.h"
#include "platform/posix/process_runner_posix.h"
#include "platform/posix/standard_streams_posix.h"

int main(int argc, char** argv) {
  using namespace quorvex;
  // A closed pipe must come back as a failed write, which the program
  // reports, not as a silent death by signal.
  ::signal(SIGPIPE, SIG_IGN);
  SetUpAllocator();

  // Empty elements are the pairs of quotes that make no argument.
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '\0') arguments.emplace_back(argv[i]);
  }

  PosixStandardOutput standardOutput;
  PosixStandardError standardError;
  Console console(standardOutput, standardError, NativeLineEnd());
  return RunReportingAbnormalEnd(console, "quorvex", [&] {
    PosixFileSystem files;
    Interrupts& interrupts = SystemInterrupts();
    // Before the graph objects, which write into it, and gone after them.
    StagedOutputs outputs(files);
    PosixProcessRunner processes(&interrupts);
    MkvmergePathSearch registry;
    ConsoleReporter standardErrorLines(console);
    QuietAfterStopReporter reporter(standardErrorLines, interrupts);
    EngineServices engine{
        SystemMediaFiles(), interrupts, reporter, [&console] { return console.OpenProgress(); }, &outputs};
    // For the tests that compare the engine's fast paths with its general
    // path on the same source; no option of the user's.
    engine.fastPaths = std::getenv("QUORVEX_GENERAL_PATH") == nullptr;
    std::unique_ptr<ClassFactory> graphObjects = CreateEngineClassFactory(std::move(engine));
    ProgramServices services{console, files, processes, registry, *graphObjects, interrupts, outputs, reporter};
    return RunProgram(arguments, services);
  });
}
