#ifndef QUORVEX_GRAPH_REMUX_JOB_H_
#define QUORVEX_GRAPH_REMUX_JOB_H_

#include <string>

#include "graph/interfaces.h"
#include "platform/console.h"
#include "platform/reporter.h"

namespace quorvex {

// Copies the wanted video and audio streams of `sourceFile` into the Matroska
// file `destFile`. Writes its own failure lines; true only when the graph ran
// to completion. `reporter` hears why, when no stream is wanted.
bool RemuxToMatroska(ClassFactory& factory, Console& console, Reporter& reporter, const std::u16string& sourceFile,
                     const std::u16string& destFile, bool videoOnly, bool audioOnly);

}  // namespace quorvex

#endif  // QUORVEX_GRAPH_REMUX_JOB_H_
