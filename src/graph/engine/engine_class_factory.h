#ifndef QUORVEX_GRAPH_ENGINE_ENGINE_CLASS_FACTORY_H_
#define QUORVEX_GRAPH_ENGINE_ENGINE_CLASS_FACTORY_H_

#include <functional>
#include <memory>

#include "graph/interfaces.h"
#include "platform/interrupts.h"
#include "platform/media_file.h"
#include "platform/progress_terminal.h"
#include "platform/reporter.h"
#include "staging/staged_outputs.h"

namespace quorvex {

// What the engine needs of the platform; tests hand it doubles.
struct EngineServices {
  MediaFileSystem& files;
  Interrupts& interrupts;
  // Hears the reasons for failures, damage skipped, streams left out.
  Reporter& reporter;
  // The progress line's terminal, or nullptr for none.
  std::function<std::unique_ptr<ProgressTerminal>()> openTerminal;
  // Where the run stages what it writes until it commits; without it the
  // outputs are written under their destinations' own names.
  StagedOutputs* outputs = nullptr;
  // Off, every stream takes the general path, even where a faster one
  // writes the same file: for the tests that compare the two.
  bool fastPaths = true;
};

// The media engine on FFmpeg's libraries: graph manager, splitters, Matroska
// muxer and Dump filter, created by their class identifiers.
std::unique_ptr<ClassFactory> CreateEngineClassFactory(EngineServices services);

}  // namespace quorvex

#endif  // QUORVEX_GRAPH_ENGINE_ENGINE_CLASS_FACTORY_H_
