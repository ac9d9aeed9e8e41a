#ifndef QUORVEX_GRAPH_DIRECTSHOW_DIRECTSHOW_CLASS_FACTORY_H_
#define QUORVEX_GRAPH_DIRECTSHOW_DIRECTSHOW_CLASS_FACTORY_H_

#include <memory>

#include "graph/interfaces.h"
#include "platform/reporter.h"
#include "staging/staged_outputs.h"

namespace quorvex {

// The system's registered COM classes (filter graph manager, splitters,
// muxer, Dump), created with CoCreateInstance and handed out behind the
// graph interface. COM must be initialised on the calling thread. With
// `outputs`, every file name given to a muxer or a Dump filter is staged
// there first, and the filter writes the staged name; `reporter` hears why
// a name cannot be staged.
std::unique_ptr<ClassFactory> CreateDirectShowClassFactory(StagedOutputs* outputs, Reporter& reporter);

}  // namespace quorvex

#endif  // QUORVEX_GRAPH_DIRECTSHOW_DIRECTSHOW_CLASS_FACTORY_H_
